/*
 * Builds the main window and runs its commands: an MDI area, a menu bar and a toolbar, whose named
 * actions are kept in m_items. A click either goes to the active child window through forward,
 * opens a window registered under a text name through openWindow, or is handled by a method here.
 * Errors are caught in these handlers, and where one is shown, a trail naming the command is added
 * first. The constructor must have built the menus and the toolbar before MainLoadProcedure runs,
 * since that reads the settings, applies them to both, puts the data files in order and opens the
 * start-up windows.
 */
#include "app/frmMain.h"

#include "engine/Engine.h"
#include "maint/FileSafety.h"
#include "maint/MaintenanceWindow.h"
#include "datastore/frmCfg.h"
#include "settings/DateOrderSetting.h"
#include "datastore/frmCreateDatabases.h"
#include "datastore/frmLocDatabases.h"
#include "msgbox/MessageBox.h"
#include "widgets/ChildCommands.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "views/MenuMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "base/TextKeys.h"
#include "app/frmAbout.h"
#include "app/frmSplash.h"
#include "app/Startup.h"
#include "app/WindowRegistry.h"
#include "snapshot/SnapshotService.h"
#include "tools/Recovered.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolBar>

namespace {

// The map is a local static, built at the first call, so registration doesn't depend on the order
// in which source files initialise their globals. It belongs to the process and not to one main
// window.
QHash<QString, frmMain::Opener>& openers()
{
    static QHash<QString, frmMain::Opener> map;
    return map;
}
// Starts out empty, and an empty check tests false, so MainLoadProcedure tests it before calling
// it.
frmMain::Opener& dueReminderCheck()
{
    static frmMain::Opener check;
    return check;
}

using MessageBox::MsgBox;

// Shortens the calls to MsgBox by fixing the arguments that are the same for every message here.
// It returns the user's answer, which the yes/no questions compare with vbYes; plain notices pass
// 0 for the buttons and ignore the result.
int box(const QString& text, int buttons, const QString& title, int kind = MessageBox::Ordinary)
{
    return MsgBox(text, buttons, title, QString(), 0, true, MessageBox::AlignLeft, kind);
}

// The nine toolbar images, drawn rather than shipped: a magnifier, two
// arrows, five letters and a question mark, 16 by 16 logical pixels, drawn
// at device pixel ratios 1 to 3 so that they stay sharp on HiDPI screens.
void drawToolbarImage(QPixmap& pm, const QString& key);

// Makes one icon out of three pixmaps of 16, 32 and 48 device pixels, from which Qt picks the one
// that suits the screen.
QIcon toolbarImage(const QString& key)
{
    QIcon icon;
    for (int ratio = 1; ratio <= 3; ++ratio) {
        QPixmap pm(16 * ratio, 16 * ratio);
        // The ratio must be set before the drawing starts: the painter then works in logical
        // units, so the same coordinates from 0 to 16 fill the 32-pixel pixmap as well as the
        // 16-pixel one.
        pm.setDevicePixelRatio(ratio);
        drawToolbarImage(pm, key);
        icon.addPixmap(pm);
    }
    return icon;
}

// Chooses the drawing by the key. Any key other than Find, Undo and Redo gets a rounded box with
// the key itself as its text, except Help, which gets a question mark, so a new one-letter button
// needs no drawing code of its own.
void drawToolbarImage(QPixmap& pm, const QString& key)
{
    // A new pixmap holds undefined pixels; without this fill they would show around the shapes.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QLatin1String("Find")) {
        p.setPen(QPen(QColor(30, 30, 30), 2));
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.drawLine(QPointF(9, 9), QPointF(14, 14));
    } else if (key == QLatin1String("Undo") || key == QLatin1String("Redo")) {
        p.setPen(QPen(QColor(0, 70, 160), 2));
        // Redo is Undo mirrored in the 16-unit square: each x becomes 16 minus x. The curve's
        // start at 13 becomes 3, its end at 4 becomes 12, and the tip of the arrow moves from 1 to
        // 15. A change to one arrow needs the mirrored change to the other.
        const bool undo = key == QLatin1String("Undo");
        QPainterPath path;
        path.moveTo(undo ? 13 : 3, 12);
        path.cubicTo(undo ? 13 : 3, 4, undo ? 6 : 10, 4, undo ? 4 : 12, 6);
        p.drawPath(path);
        // Set only after the curve is drawn, because drawPath fills the path with the current
        // brush and would turn the open curve into a solid shape.
        p.setBrush(QColor(0, 70, 160));
        QPolygonF head;
        if (undo)
            head << QPointF(1, 5) << QPointF(7, 3) << QPointF(6, 9);
        else
            head << QPointF(15, 5) << QPointF(9, 3) << QPointF(10, 9);
        p.drawPolygon(head);
    } else {
        const bool help = key == QLatin1String("Help");
        p.setBrush(help ? QColor(255, 255, 128) : QColor(0, 96, 64));
        p.setPen(QPen(QColor(40, 40, 40), 1));
        // The half-unit offset centres the one-unit outline on whole units: the edges run from 0.5
        // to 15.5, so the line covers exactly 0 to 16 and isn't cut off or blurred at ratio 1.
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(help ? QColor(40, 40, 40) : Qt::white);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, help ? QStringLiteral("?") : key);
    }
}

} // namespace

// The menu state is reset before any menu is made, so nothing kept from an earlier main window is
// applied to the new actions. The windows may be registered after the menus are built because the
// handlers look up their opener at the click.
frmMain::frmMain(QWidget* parent) : MainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quillbox"));
    // No Alt combination types into any text of any window.
    CodeMod::EnforceTextKeyRule();
    // The menu snapshot and saves belong to this window's menus.
    state().menus = MenuState{};

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setBackground(Qt::black);
    setCentralArea(m_mdi);

    buildToolbar();
    buildMenus();
    RegisterProgramWindows();

    // Top left, the size of the desktop's work area; then maximised.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        setGeometry(s->availableGeometry());
        // Only the screen that is the primary one at this moment is watched.
        connect(s, &QScreen::geometryChanged, this, &frmMain::displayChanged);
    }
    setWindowState(Qt::WindowMaximized);
}

frmMain::~frmMain()
{
    // A snapshot still being taken at start-up ends before the program does.
    Snapshots::WaitForBackground(false);
}

// The cast isn't checked at run time: it relies on the registered MainWindow being a frmMain. A
// null pointer stays null.
frmMain* frmMain::instance() { return static_cast<frmMain*>(MainWindow::instance()); }

// Registering a name again replaces its earlier opener.
void frmMain::RegisterOpener(const QString& windowName, Opener opener) { openers().insert(windowName, std::move(opener)); }

QStringList frmMain::RegisteredWindows()
{
    QStringList names = openers().keys();
    // A hash returns its keys in no fixed order; sorting makes the list the same on every call.
    names.sort();
    return names;
}
void frmMain::RegisterDueReminderCheck(Opener check) { dueReminderCheck() = std::move(check); }
// ---------------------------------------------------------------- building

QAction* frmMain::addCommand(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key)
{
    QAction* a = menu->addAction(caption);
    // The object name is the key under which the rest of the class finds the action, so two
    // commands must not share one: the later would take the earlier one's place in m_items.
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // With Qt's default context the key would work only while the main window is active; this
        // one makes it work from the program's other windows too.
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    // The list keeps the controls in the order they were made; the hash finds one by its name.
    m_menuControls << a;
    m_items.insert(a->objectName(), a);
    return a;
}

QMenu* frmMain::addMenu(QMenu* parent, const char* name, const QString& caption)
{
    // Without a parent the menu goes onto the menu bar, otherwise it becomes a submenu.
    QMenu* m = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    // The plain name is left for the menu's action, because showing and enabling are done through
    // the action: "mnuFile" is the action and "mnuFileMenu" the menu itself.
    m->setObjectName(QString::fromLatin1(name) + QStringLiteral("Menu"));
    if (!parent) {
        // A menu of the menu bar that is hidden or disabled gives up its
        // access key (Alt+letter), which then reaches the window's own
        // controls; the menu bar would otherwise take it and do nothing.
        QAction* a = m->menuAction();
        // setText emits changed again and so calls this handler a second time; the comparison of
        // the texts ends the round there. The full caption is captured, so the access key returns
        // once the menu is visible and enabled again.
        connect(a, &QAction::changed, this, [a, caption] {
            // A doubled ampersand stands for a real one and must survive the removal, so it is
            // parked as a control character meanwhile. "&File" becomes "File", while "R&&D &Files"
            // would become "R&&D Files".
            QString shown = caption;
            if (!a->isVisible() || !a->isEnabled())
                shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QStringLiteral("\x01"), QStringLiteral("&&"));
            if (a->text() != shown)
                a->setText(shown);
        });
    }
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    m_menuControls << m->menuAction();
    m_items.insert(QString::fromLatin1(name), m->menuAction());
    return m;
}

void frmMain::addSeparator(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    // Separators get names and entries like the commands, so they can be found by name as well.
    a->setObjectName(QString::fromLatin1(name));
    m_menuControls << a;
    m_items.insert(a->objectName(), a);
}

// Creates the items first, then disables those that need a record window, then connects the
// commands. The helpers find their action by name through item(), so a command must be added
// before it can be switched off or connected. The sort items are the exception: they are connected
// as they are made.
void frmMain::buildMenus()
{
    auto on = [this](const char* name, auto fn) { connect(item(QString::fromLatin1(name)), &QAction::triggered, this, fn); };
    auto off = [this](const char* name) { item(QString::fromLatin1(name))->setEnabled(false); };

    QMenu* file = addMenu(nullptr, "mnuFile", QStringLiteral("&File"));
    addCommand(file, "mnuFilePrint", QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
    addCommand(file, "mnuFilePrintSetup", QStringLiteral("Print &Setup"));
    addCommand(file, "mnuFilePrintLabels", QStringLiteral("Print &Labels"), QKeySequence(Qt::CTRL | Qt::Key_L));
    addSeparator(file, "mnuFileSeparatorExchange");
    addCommand(file, "mnuFileExport", QStringLiteral("&Export..."));
    addCommand(file, "mnuFileImport", QStringLiteral("&Import..."));
    addSeparator(file, "mnuFileSeparator");
    addCommand(file, "mnuFileExit", QStringLiteral("E&xit"));

    QMenu* edit = addMenu(nullptr, "mnuEdit", QStringLiteral("&Edit"));
    addCommand(edit, "mnuEditUndo", QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_U));
    addCommand(edit, "mnuEditRedo", QStringLiteral("&Redo"), QKeySequence(Qt::CTRL | Qt::Key_R));
    addSeparator(edit, "mnuEditSeparator1");
    addCommand(edit, "mnuEditRestoreRecord", QStringLiteral("Re&store Record"));
    addCommand(edit, "mnuEditTransferRecord", QStringLiteral("&Transfer Record"), QKeySequence(Qt::CTRL | Qt::Key_T));
    addSeparator(edit, "mnuEditSeparator2");
    addCommand(edit, "mnuEditFind", QStringLiteral("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F));
    addCommand(edit, "mnuEditInsertTodaysDate", QStringLiteral("&Insert Today's Date"), QKeySequence(Qt::CTRL | Qt::Key_I));
    addSeparator(edit, "mnuEditSeparator3");
    addCommand(edit, "mnuEditReminders", QStringLiteral("Re&minders"), QKeySequence(Qt::CTRL | Qt::Key_M));
    addCommand(edit, "mnuEditNotepad", QStringLiteral("&Notepad"), QKeySequence(Qt::CTRL | Qt::Key_N));

    QMenu* view = addMenu(nullptr, "mnuView", QStringLiteral("&View"));
    addCommand(view, "mnuViewAllRecords", QStringLiteral("&All Records"));
    addCommand(view, "mnuViewOnlySubmittedRecords", QStringLiteral("Only &Submitted Records"));
    addCommand(view, "mnuViewOnlyCompleteRecords", QStringLiteral("Only &Complete Records"));
    addCommand(view, "mnuViewOnlyIncompleteRecords", QStringLiteral("Only &Incomplete Records"));
    // Qt flips the mark of a checkable action itself before triggered arrives. The four aren't
    // joined in an action group, so marking one doesn't clear the others by itself.
    for (const char* n : {"mnuViewAllRecords", "mnuViewOnlySubmittedRecords", "mnuViewOnlyCompleteRecords", "mnuViewOnlyIncompleteRecords"})
        item(QString::fromLatin1(n))->setCheckable(true);
    addSeparator(view, "mnuViewSeparator1");
    addCommand(view, "mnuViewDatabaseStatistics", QStringLiteral("&Database Statistics"), QKeySequence(Qt::Key_F4));
    addCommand(view, "mnuViewOutNow", QStringLiteral("&Out Now"));
    addSeparator(view, "mnuViewSeparator2");
    QAction* toolbarItem = addCommand(view, "mnuViewToolbar", QStringLiteral("&Toolbar"));
    toolbarItem->setCheckable(true);
    toolbarItem->setChecked(true);

    QMenu* dbs = addMenu(nullptr, "mnuDatabases", QStringLiteral("&Databases"));
    // One submenu of sort choices. The name is also the prefix of its items' names, cfg tells
    // which settings list receives the chosen field, and window is the name of the opener to run
    // afterwards.
    struct SortMenu {
        const char* name;
        QString caption;
        Cfg cfg;
        QString window;
        QList<QPair<QString, QString>> items; // caption, field
    };
    // The second text of each pair is the field name exactly as it is stored in the settings, so
    // the space at the end of "Date " belongs to it. It is removed only for the item's name, which
    // becomes "mnuDatabasesCurrentDate".
    const QList<SortMenu> sortMenus = {
        {"mnuDatabasesCurrent", QStringLiteral("&Current"), Cfg::Current, QStringLiteral("frmCurrent"),
         {{"&Date", "Date "}, {"&Title", "Title"}, {"&Subject", "Subject"}, {"Sub&mitted", "Submitted"}, {"&Genre", "Genre"}}},
        {"mnuDatabasesResources", QStringLiteral("&Resources"), Cfg::Resource, QStringLiteral("frmResources"),
         {{"&Date", "Date "}, {"&Major", "Major"}, {"Mi&nor", "Minor"}, {"&Reference", "Reference"}}},
        {"mnuDatabasesMarkets", QStringLiteral("&Markets"), Cfg::Markets, QStringLiteral("frmMarkets"),
         {{"Business &Name", "Business Name"}, {"&Publisher", "Publisher"}, {"&Mail Address", "Mail Address"},
          {"&Street Address", "Street Address"}, {"&City", "City"}, {"Sta&te", "State"}}},
    };
    auto addSortMenu = [&](const SortMenu& sm) {
        QMenu* sub = addMenu(dbs, sm.name, sm.caption);
        for (const auto& [caption, field] : sm.items) {
            // Each item is named after its field: "mnuDatabasesMarketsBusinessName".
            const QByteArray itemName = QByteArray(sm.name) + QString(field).remove(QLatin1Char(' ')).toLatin1();
            QAction* a = addCommand(sub, itemName.constData(), caption);
            // The handler outlives this loop and the list of submenus, so it gets copies of the
            // values and no references to them.
            const Cfg cfg = sm.cfg;
            const QString window = sm.window;
            const QString f = field;
            const QString trail = QStringLiteral("frmMain.") + QString::fromLatin1(itemName) + QStringLiteral("_Click");
            connect(a, &QAction::triggered, this, [this, cfg, f, window, trail] { sortAndOpen(int(cfg), f, window, trail); });
        }
    };
    for (const SortMenu& sm : sortMenus)
        addSortMenu(sm);
    addCommand(dbs, "mnuDatabasesAddressbook", QStringLiteral("&Addressbook"));
    // Added apart from the other sort menus because items appear in the order they are added, and
    // this one follows the Addressbook.
    addSortMenu({"mnuDatabasesHistorical", QStringLiteral("&Historical"), Cfg::Historic, QStringLiteral("frmHistorical"),
                 {{"&Date", "Date "}, {"&Title", "Title"}, {"&Subject", "Subject"}, {"Sub&mitted", "Submitted"}, {"&Genre", "Genre"}}});
    addSeparator(dbs, "mnuDatabasesSeparator");
    addCommand(dbs, "mnuDatabasesContacts", QStringLiteral("Contacts   [Read &Only]"));

    QMenu* tools = addMenu(nullptr, "mnuTools", QStringLiteral("&Tools"));
    addCommand(tools, "mnuToolsBackupFiles", QStringLiteral("&Backup Files"), QKeySequence(Qt::Key_F8));
    addCommand(tools, "mnuToolsRestoreFiles", QStringLiteral("&Restore Files"));
    addSeparator(tools, "mnuToolsSeparator");
    addCommand(tools, "mnuToolsCompactDatabases", QStringLiteral("&Compact Databases"));
    addCommand(tools, "mnuToolsSnapshots", QStringLiteral("&Snapshots"));
    addSeparator(tools, "mnuToolsSeparator2");
    addCommand(tools, "mnuToolsMarketStatistics", QStringLiteral("&Market Statistics"));
    addCommand(tools, "mnuToolsLedger", QStringLiteral("&Ledger"));

    QMenu* setup = addMenu(nullptr, "mnuSetup", QStringLiteral("&Setup"));
    addCommand(setup, "mnuSetupSaveGridParameters", QStringLiteral("&Save Grid Parameters"));
    addSeparator(setup, "mnuSetupSeparator");
    addCommand(setup, "mnuSetupDefaults", QStringLiteral("&Defaults"));

    QMenu* help = addMenu(nullptr, "mnuHelp", QStringLiteral("&Help"));
    addCommand(help, "mnuHelpInstructionBook", QStringLiteral("&Instruction Book"), QKeySequence(Qt::Key_F1));
    addCommand(help, "mnuHelpTableOfContents", QStringLiteral("Table of &Contents"));
    addCommand(help, "mnuHelpSearchForHelpOn", QStringLiteral("&Search For Help On..."));
    addCommand(help, "mnuHelpTutorial", QStringLiteral("&Tutorial"));
    addSeparator(help, "mnuHelpSeparator1");
    addCommand(help, "mnuHelpAbout", QStringLiteral("&About "));
    addCommand(help, "mnuHelpDisplaySplashScreen", QStringLiteral("Display Splash Screen"));
    addSeparator(help, "mnuHelpSeparator2");
    addCommand(help, "mnuHelpOnUsingTheHelpSystem", QStringLiteral("On Using The Help System"));
    addSeparator(help, "mnuHelpSeparator3");
    QMenu* support = addMenu(help, "mnuHelpSupportOptions", QStringLiteral("Support &Options"));
    addCommand(support, "mnuHelpSupportOptionsPreEmail", QStringLiteral("E-Mail Support  (&Preformatted )"), QKeySequence(Qt::Key_F5));
    addCommand(support, "mnuHelpSupportOptionsLinks", QStringLiteral("E-Mail and Internet &Links"), QKeySequence(Qt::Key_F6));

    QMenu* emergency = addMenu(nullptr, "mnuEmergencyHelp", QStringLiteral("Emergency Help"));
    addCommand(emergency, "mnuEmergencyHelpTS", QStringLiteral("Troubleshooting"));
    item(QStringLiteral("mnuEmergencyHelp"))->setVisible(false);

    QMenu* maint = addMenu(nullptr, "mnuMaintenance", QStringLiteral("&Maintenance"));
    addCommand(maint, "mnuMaintenanceToggleColumnDisplay", QStringLiteral("Toggle Maintenance Columns"));
    addCommand(maint, "mnuMaintenanceCreateNewCfgFiles", QStringLiteral("Create New Configuration Files"));
    addCommand(maint, "mnuMaintenanceCreateEmptyDatabases", QStringLiteral("Create Empty Databases"));
    addCommand(maint, "mnuMaintenanceDisplaySampleWMsg", QStringLiteral("Display Sample Warning Msg"));
    // Hiding the action also triggers the handler set in addMenu, which takes the ampersand out of
    // the caption, so Alt+M isn't held by a menu nobody can see.
    item(QStringLiteral("mnuMaintenance"))->setVisible(false);

    // Designed start-up states.
    for (const char* n : {"mnuFilePrint", "mnuFilePrintLabels", "mnuEditUndo", "mnuEditRedo", "mnuEditRestoreRecord",
                          "mnuEditTransferRecord", "mnuEditFind", "mnuEditInsertTodaysDate", "mnuViewAllRecords",
                          "mnuViewOnlySubmittedRecords", "mnuViewOnlyCompleteRecords", "mnuViewOnlyIncompleteRecords",
                          "mnuSetupSaveGridParameters"})
        off(n);

    // Commands.
    auto fwd = [this](const char* name, std::function<void(ChildCommands&)> cmd) {
        const QString trail = QStringLiteral("frmMain.") + QString::fromLatin1(name) + QStringLiteral("_Click");
        // The active window is looked up at each click, so one connection serves whichever child
        // is active then. The trail and the command are copied because they must last longer than
        // buildMenus.
        connect(item(QString::fromLatin1(name)), &QAction::triggered, this, [this, trail, cmd] { forward(trail, cmd); });
    };
    fwd("mnuFilePrint", [](ChildCommands& c) { c.PrintData(); });
    fwd("mnuFilePrintLabels", [](ChildCommands& c) { c.PrintLabels(); });
    fwd("mnuEditUndo", [](ChildCommands& c) { c.Undo(); });
    fwd("mnuEditRedo", [](ChildCommands& c) { c.Redo(); });
    fwd("mnuEditRestoreRecord", [](ChildCommands& c) { c.RestoreRecord(); });
    fwd("mnuEditTransferRecord", [](ChildCommands& c) { c.TransferRecord(); });
    fwd("mnuEditFind", [](ChildCommands& c) { c.Find(); });
    fwd("mnuEditInsertTodaysDate", [](ChildCommands& c) { c.InsertDateIntoField(); });
    fwd("mnuViewAllRecords", [](ChildCommands& c) { c.ViewAllRecords(); });
    fwd("mnuViewOnlySubmittedRecords", [](ChildCommands& c) { c.ViewOnlySubmittedRecords(); });
    // The argument chooses the view: 2 for the complete records, 1 for the incomplete ones.
    fwd("mnuViewOnlyCompleteRecords", [](ChildCommands& c) { c.ViewIncompleteOrCompleteRecords(2); });
    fwd("mnuViewOnlyIncompleteRecords", [](ChildCommands& c) { c.ViewIncompleteOrCompleteRecords(1); });
    fwd("mnuSetupSaveGridParameters", [](ChildCommands& c) { c.SaveGridParameters(); });

    // The trail names the menu item; a few items' handlers have names of
    // their own.
    // A window that reads the records opens once the row being edited is
    // stored; the settings, reminders and support windows don't read them.
    auto opens = [this](const char* name, const QString& window, const char* handler = nullptr, bool readsRecords = true) {
        // The handler name changes only the trail; the action is still found by its own name. An
        // error from "mnuToolsBackupFiles" is reported as "frmMain.mnuToolsBackupDatabases_Click".
        const QString trail = QStringLiteral("frmMain.") + QString::fromLatin1(handler ? handler : name) + QStringLiteral("_Click");
        connect(item(QString::fromLatin1(name)), &QAction::triggered, this, [this, window, trail, readsRecords] {
            try {
                if (readsRecords)
                    openWithTheRowStored(window);
                else
                    openWindow(window);
            } catch (...) {
                QbxError e = currentError();
                e.trail(trail);
                MessageBox::DisplayErrorMessage(e);
            }
        });
    };
    opens("mnuFilePrintSetup", QStringLiteral("SetupPrinterDefaults"), nullptr, false);
    opens("mnuFileExport", QStringLiteral("frmExport"));
    opens("mnuFileImport", QStringLiteral("frmImport"));
    opens("mnuEditReminders", QStringLiteral("frmReminders"), nullptr, false);
    opens("mnuViewDatabaseStatistics", QStringLiteral("frmDatabaseStats"));
    opens("mnuViewOutNow", QStringLiteral("frmOutNow"));
    opens("mnuDatabasesAddressbook", QStringLiteral("frmAddressbook"), "mnuDatabasesAddressbookName");
    opens("mnuDatabasesContacts", QStringLiteral("frmContacts"));
    opens("mnuToolsBackupFiles", QStringLiteral("frmBackup"), "mnuToolsBackupDatabases");
    opens("mnuToolsRestoreFiles", QStringLiteral("frmRestore"), "mnuToolsRestoreDatabases");
    opens("mnuToolsCompactDatabases", QStringLiteral("frmCompactRepair"));
    opens("mnuToolsSnapshots", QStringLiteral("frmSnapshots"));
    opens("mnuToolsMarketStatistics", QStringLiteral("frmMarketStats"));
    opens("mnuToolsLedger", QStringLiteral("frmLedger"));
    opens("mnuSetupDefaults", QStringLiteral("frmDefaults"), nullptr, false);
    opens("mnuHelpSupportOptionsPreEmail", QStringLiteral("frmSupport"), nullptr, false);
    opens("mnuHelpSupportOptionsLinks", QStringLiteral("frmLinks"), nullptr, false);

    on("mnuFileExit", [this] { close(); });
    on("mnuEditNotepad", [this] { notepadCommand(); });
    on("mnuViewToolbar", [this] { toggleToolbar(); });
    on("mnuHelpInstructionBook", [this] { instructionBook(QStringLiteral("frmMain.mnuHelpInstructionBook_Click")); });
    on("mnuHelpTableOfContents", [] {
        try { CodeMod::ShowHelpContents(state().helpFilePath); }
        catch (...) { MessageBox::DisplayErrorMessage(currentError().trail(QStringLiteral("frmMain.mnuHelpTableOfContents_Click"))); }
    });
    on("mnuHelpSearchForHelpOn", [] {
        try { CodeMod::ShowHelpSearch(state().helpFilePath); }
        catch (...) { MessageBox::DisplayErrorMessage(currentError().trail(QStringLiteral("frmMain.mnuHelpSearchForHelpOn_Click"))); }
    });
    on("mnuHelpTutorial", [] {
        try { CodeMod::CallForHelp(state().helpFilePath, 1300); }
        catch (...) { MessageBox::DisplayErrorMessage(currentError().trail(QStringLiteral("frmMain.mnuHelpTutorial_Click"))); }
    });
    on("mnuHelpOnUsingTheHelpSystem", [] {
        try { CodeMod::ShowHelpOnHelp(); }
        catch (...) { MessageBox::DisplayErrorMessage(currentError().trail(QStringLiteral("frmMain.mnuHelpOnUsingTheHelpSystem_Click"))); }
    });
    on("mnuHelpAbout", [] {
        try { frmAbout::DisplayForm(); }
        catch (...) { MessageBox::DisplayErrorMessage(currentError().trail(QStringLiteral("frmMain.mnuHelpAbout_Click"))); }
    });
    on("mnuHelpDisplaySplashScreen", [] {
        try { frmSplash::DisplayForm(false); } catch (...) { } // errors ignored
    });
    on("mnuEmergencyHelpTS", [this] { troubleshooting(); });
    on("mnuMaintenanceToggleColumnDisplay", [this] { toggleMaintenanceColumns(); });
    on("mnuMaintenanceCreateNewCfgFiles", [this] {
        try {
            // The callback closes the main window the ordinary way, through closeEvent, which may
            // still refuse while another window is open.
            DatabaseMod::CreateNewConfigurationFiles([this] { close(); });
        } catch (...) {
            MessageBox::DisplayErrorMessage(currentError().trail(QStringLiteral("frmMain.mnuMaintenanceCreateCfgDatabase_Click")));
        }
    });
    on("mnuMaintenanceCreateEmptyDatabases", [this] {
        try {
            frmCreateDatabases::ShowCreateDatabasesForm(this);
        } catch (...) {
            MessageBox::DisplayErrorMessage(currentError().trail(QStringLiteral("frmMain.mnuMaintenanceCreateEmptyDatabases_Click")));
        }
    });
    on("mnuMaintenanceDisplaySampleWMsg", [] {
        try { MessageBox::DisplaySampleWarningMessage(); } catch (...) { } // errors ignored
    });
}

// Adds the buttons from left to right with gaps between them. Each is named "tlb" plus its key, as
// in "tlbFind" or "tlbC", and SetToolTipsDisplay relies on these names. Errors from any button
// carry the same trail, since the buttons stand for one toolbar control.
void frmMain::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("tlbMain"));
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(16, 16));
    auto space = [this](double twips) {
        auto* w = new QWidget(m_toolbar);
        // The gaps are given in twips and converted, so their width in pixels follows the
        // conversion used for the other layout values.
        w->setFixedWidth(CodeMod::TwipsToPixelsX(twips));
        QAction* a = m_toolbar->addWidget(w);
        // The spacers and the separator go into the list too, which therefore mirrors the
        // toolbar's full order and not just its buttons.
        m_toolbarButtons << a;
    };
    auto button = [this](const QString& key, std::function<void()> fn) {
        // The action has no text, so Qt has nothing to derive a tool tip from; one appears only
        // when SetToolTipsDisplay sets it.
        QAction* a = m_toolbar->addAction(toolbarImage(key), QString());
        a->setObjectName(QStringLiteral("tlb") + key);
        a->setData(key);
        m_items.insert(a->objectName(), a);
        m_toolbarButtons << a;
        connect(a, &QAction::triggered, this, [fn] { fn(); });
        return a;
    };
    auto forwarded = [this](std::function<void(ChildCommands&)> cmd) {
        return [this, cmd] { forward(QStringLiteral("frmMain.tlbMain_ButtonClick"), cmd); };
    };
    auto opener = [this](const QString& window) {
        return [this, window] {
            try {
                openWithTheRowStored(window);
            } catch (...) {
                MessageBox::DisplayErrorMessage(currentError().trail(QStringLiteral("frmMain.tlbMain_ButtonClick")));
            }
        };
    };
    space(456);
    QAction* sep = m_toolbar->addSeparator();
    m_toolbarButtons << sep;
    // Find, Undo and Redo start disabled, like the menu items with the same commands.
    button(QStringLiteral("Find"), forwarded([](ChildCommands& c) { c.Find(); }))->setEnabled(false);
    space(300);
    button(QStringLiteral("Undo"), forwarded([](ChildCommands& c) { c.Undo(); }))->setEnabled(false);
    button(QStringLiteral("Redo"), forwarded([](ChildCommands& c) { c.Redo(); }))->setEnabled(false);
    space(300);
    button(QStringLiteral("C"), opener(QStringLiteral("frmCurrent")));
    button(QStringLiteral("R"), opener(QStringLiteral("frmResources")));
    button(QStringLiteral("M"), opener(QStringLiteral("frmMarkets")));
    button(QStringLiteral("A"), opener(QStringLiteral("frmAddressbook")));
    button(QStringLiteral("H"), opener(QStringLiteral("frmHistorical")));
    space(300);
    button(QStringLiteral("Help"), [this] { instructionBook(QStringLiteral("frmMain.tlbMain_ButtonClick")); });
}

// ---------------------------------------------------------------- commands

void frmMain::openWindow(const QString& windowName)
{
    // A name without an opener, or with an empty one, is passed over without an error, so a
    // misspelt name shows itself only as a command that does nothing. Errors thrown by the opener
    // itself go on to the caller.
    auto it = openers().constFind(windowName);
    if (it != openers().constEnd() && *it)
        (*it)();
}

// Returns true when the caller may go on: either no child window is active, so there is nothing to
// store, or the active one has stored its edits. False means that StoreEdits refused, and the
// callers then leave everything as it is.
bool frmMain::storeTheActiveWindow()
{
    ChildCommands* child = activeChild();
    return !child || child->StoreEdits();
}

// A window that reads the records would otherwise miss the row still being edited. When the row
// can't be stored, the new window simply doesn't open; this method shows no message of its own.
void frmMain::openWithTheRowStored(const QString& windowName)
{
    if (storeTheActiveWindow())
        openWindow(windowName);
}

// Serves every item of the sort menus. Choosing City under Markets, for example, puts "City" into
// element 0 of the Markets settings and then opens "frmMarkets".
void frmMain::sortAndOpen(int cfgIndex, const QString& field, const QString& windowName, const QString& trail)
{
    try {
        if (!storeTheActiveWindow())
            return;
        // Set after the edits are stored, so a refusal leaves the sort order unchanged, and before
        // the window opens, so the new order is already in place for it. The change is made in
        // memory only; nothing is written to a file here.
        state().cfg(static_cast<Cfg>(cfgIndex), 0) = field;
        openWindow(windowName);
    } catch (...) {
        QbxError e = currentError();
        e.trail(trail);
        MessageBox::DisplayErrorMessage(e);
    }
}

// Runs one command on the active child window. Without an active child it raises the
// object-not-set error, which is caught below and shown like an error from the command itself.
void frmMain::forward(const QString& trail, const std::function<void(ChildCommands&)>& command)
{
    try {
        ChildCommands* child = activeChild();
        if (!child)
            throw QbxError::objectNotSet();
        command(*child);
    } catch (...) {
        QbxError e = currentError();
        e.trail(trail);
        MessageBox::DisplayErrorMessage(e);
    }
}

// Shows the topic of the active child window, or the main window's own topic when there is none.
// The test for a child is needed besides the count, because a counted window may be a separate
// top-level one, and then there is no active child to ask.
void frmMain::instructionBook(const QString& trail)
{
    try {
        if (otherLoadedWindows() == 0 || !activeChild()) {
            HelpForThisForm();
        } else {
            activeChild()->HelpForThisForm();
        }
    } catch (...) {
        QbxError e = currentError();
        e.trail(trail).sentence(QStringLiteral("The ''Instruction Book'' couldn't find the applicable topic for this form."), true);
        MessageBox::DisplayErrorMessage(e);
    }
}

void frmMain::HelpForThisForm()
{
    withTrail(QStringLiteral("frmMain.HelpForThisForm"), QString(), [] { CodeMod::CallForHelp(state().helpFilePath, 21900); });
}

void frmMain::toggleToolbar()
{
    try {
        QAction* a = item(QStringLiteral("mnuViewToolbar"));
        // The item is checkable: the triggered action has already inverted the mark.
        m_toolbar->setVisible(a->isChecked());
        // Written at once, so that SetToolbarState finds the same choice at the next start.
        state().cfg(Cfg::Misc, MiscCfg::ShowToolbar) = flagText(a->isChecked());
        frmCfg::WriteMiscCfg();
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmMain.mnuViewToolbar_Click"));
        MessageBox::DisplayErrorMessage(e);
    }
}

void frmMain::notepadCommand()
{
    try {
        // An empty font name means that no printer font has been chosen yet. Answering anything
        // but yes ends the command without opening the notepad.
        if (state().cfg(Cfg::Printer, PrinterCfg::FontName).isEmpty()) {
            const int answer = box(QStringLiteral("       A printer's font must be selected and saved before you may use the ''Notepad.''\n       Would you like to select one now?"),
                                   MessageBox::vbYesNo, QStringLiteral("Printer Font Not Selected"));
            if (answer != MessageBox::vbYes)
                return;
            openWindow(QStringLiteral("SetupPrinterDefaults"));
        }
        // Tested a second time because the font dialog may have been left without a choice; the
        // name is then still empty and the notepad stays closed.
        if (!state().cfg(Cfg::Printer, PrinterCfg::FontName).isEmpty())
            openWindow(QStringLiteral("frmNotepad"));
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmMain.mnuEditNotepad_Click"));
        MessageBox::DisplayErrorMessage(e);
    }
}

void frmMain::toggleMaintenanceColumns()
{
    try {
        // Changes the flag in memory only; grids already on the screen keep their columns until
        // they are displayed again.
        state().gShowMaintColumns = !state().gShowMaintColumns;
        box(QStringLiteral("      The change will become effective the next time the grid is displayed."), 0, QString());
    } catch (...) {
        // errors ignored
    }
}

void frmMain::troubleshooting()
{
    try {
        box(QStringLiteral("       The help file will stress several things, but none are any more important than for you to remember that all of the databases are intricately linked to each other.\n"
                           "       Each database is part of a set and all the parts of the set must be present.\n"),
            0, QStringLiteral("Critical Situation"), MessageBox::Warning);
        CodeMod::CallForHelp(state().helpFilePath, 11000);
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmMain.mnuEmergencyHelpTS_Click"))
            .sentence(QStringLiteral("The ''Emergency Help'' has encountered a problem it didn't anticipate.  Very sorry."), true);
        MessageBox::DisplayErrorMessage(e);
    }
}

// Applies the stored choice to the menu mark and the toolbar together. A text that isn't a flag
// raises an error that is caught and shown here, so start-up continues with the toolbar as it was.
void frmMain::SetToolbarState()
{
    try {
        bool ok = false;
        const bool show = parseFlag(state().cfg(Cfg::Misc, MiscCfg::ShowToolbar), &ok);
        if (!ok)
            throw QbxError(13, QStringLiteral("Type mismatch"));
        // setChecked doesn't emit triggered, so toggleToolbar isn't run and the setting isn't
        // written back.
        item(QStringLiteral("mnuViewToolbar"))->setChecked(show);
        m_toolbar->setVisible(show);
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmCfg.SetToolbarState"))
            .sentence(QStringLiteral("The error affects the display of the toolbar, which, because of the error, may or may not be shown.  It doesn't affect your data."), true);
        MessageBox::DisplayErrorMessage(e);
    }
}

// Gives the toolbar buttons their tool tips or clears them, according to the setting. Unlike
// SetToolbarState it reports no error for an unreadable value.
void frmMain::SetToolTipsDisplay()
{
    try {
        bool ok = false;
        const bool show = parseFlag(state().cfg(Cfg::Misc, MiscCfg::ShowToolTips), &ok);
        if (!ok)
            return; // anything but true or false leaves the tool tips as they are
        // The names must match those that buildToolbar makes out of "tlb" and the key; a new
        // button needs a row here to get a tool tip.
        static const QList<QPair<const char*, const char*>> tips = {
            {"tlbFind", "Find"}, {"tlbUndo", "Undo"}, {"tlbRedo", "Redo"},
            {"tlbC", "Current Database"}, {"tlbR", "Resources Database"}, {"tlbM", "Markets Database"},
            {"tlbA", "Addressbook Database"}, {"tlbH", "Historical Database"}, {"tlbHelp", "Instruction Book"}};
        for (const auto& [name, tip] : tips)
            item(QString::fromLatin1(name))->setToolTip(show ? QString::fromLatin1(tip) : QString());
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmCfg.SetToolTipsDisplay"))
            .sentence(QStringLiteral("The error affects the display of the ToolTips, which, because of the error, may or may not be shown.  It doesn't affect your data."), true);
        MessageBox::DisplayErrorMessage(e);
    }
}

// ---------------------------------------------------------------- start-up

void frmMain::MainLoadProcedure()
{
    // The order of the steps matters. The settings come first, because later steps read them;
    // interrupted maintenance and restores are finished before the databases are located; and the
    // upgrade comes before the background snapshot, which thus starts on files in their present
    // layout. An exception skips all the remaining steps and ends in failStartup.
    try {
        frmSplash::CloseSplash();
        MenuMod::ManageInitialMenuDefaults(1);
        CodeMod::CreateHelpPathname();
        CodeMod::ConfirmWritableDataFolder();
        {
            // The printer settings are missing from this list on purpose of the loop below: a file
            // that can't be read is replaced by defaults here, while the printer font has to be
            // chosen by the user.
            static const Cfg order[] = {Cfg::Current, Cfg::Resource, Cfg::Markets, Cfg::Contacts, Cfg::Historic,
                                        Cfg::MktAssoc, Cfg::ResAssoc, Cfg::DataFont, Cfg::Misc};
            for (Cfg c : order)
                if (!frmCfg::ReadCfgFile(c))
                    frmCfg::WriteDefaultCfg(c);
            // Needs the Misc settings read just above; true is passed as the fallback.
            state().warningColour = state().cfgFlag(Cfg::Misc, MiscCfg::MonitorDisplaysColor, true);
            Settings::LoadDateOrder();
            // Repeats until the printer settings can be read. Cancelling the font dialog writes
            // nothing, so the message comes up again; the other way out is an exception from
            // GetPrinterFont, for instance when no font is installed, which ends the loading.
            while (!frmCfg::ReadCfgFile(Cfg::Printer)) {
                box(QStringLiteral("         Please select a printer-font from the font dialog box which follows."), 0,
                    QStringLiteral("Printer Font Not Found"));
                GetPrinterFont();
            }
            SetToolbarState();
            SetToolTipsDisplay();
        }
        // Copies that compact and repair left unfinished when the program
        // was cut short; every database is whole under its own name.
        Maintenance::FinishInterruptedMaintenance(CodeMod::CreateDataFolderPathname(QString()),
                                                  CodeMod::CreateEmergencyFolderPathname(QString()));
        // A restore of a snapshot that was cut short is finished.
        Snapshots::FinishInterruptedRestore(QDir::cleanPath(CodeMod::CreateDataFolderPathname(QString())));
        {
            // The block destroys the helper window before the next steps work on the data files.
            frmLocDatabases loc;
            loc.LocateRemindersDatabase();
            loc.LocateTheDatabases();
        }
        // Leftovers of multi-file transactions cut short by a crash.
        Engine::RemoveOrphanSuperJournals(CodeMod::CreateDataFolderPathname(QString()));
        // Files of an earlier layout are upgraded (after a snapshot of their own).
        CodeMod::UpgradeDataFiles();
        // Text that couldn't be stored when the program was last ended from
        // outside is offered back.
        Personal::OfferRecoveredTexts();
        // A verified snapshot of the data files, taken while the program runs on.
        Snapshots::StartInBackground();
        bool ok = false;
        // A value of 1 opens the reminders window, and 2 runs only the check for due reminders.
        // Any other number, or text that isn't a number, does neither.
        const int reminders = state().cfg(Cfg::Misc, MiscCfg::RemindersAtStartup).trimmed().toInt(&ok);
        if (ok && reminders == 1)
            openWindow(QStringLiteral("frmReminders"));
        else if (ok && reminders == 2 && dueReminderCheck())
            dueReminderCheck()();
        if (state().cfgFlag(Cfg::Misc, MiscCfg::ShowNotepadAtStartup))
            openWindow(QStringLiteral("frmNotepad"));
        // Done before the tutorial question, so that the user doesn't answer it under a waiting
        // cursor. Qt ignores the call when no override cursor is set.
        QApplication::restoreOverrideCursor();
        if (state().cfgFlag(Cfg::Misc, MiscCfg::OfferTutorial))
            IntroduceTheInstructionBook();
    } catch (...) {
        failStartup(currentError());
    }
}

// Ends a failed start-up without ending the program. The flag and the reduced menus are set before
// the message appears, so they already hold while it is on the screen. The error is copied because
// the caller's is constant and the trail and the sentence are added to it.
void frmMain::failStartup(const QbxError& error)
{
    m_startupFailed = true;
    MenuMod::FailedStartupMenuControl();
    QbxError e(error);
    e.trail(QStringLiteral("frmMain.MainLoadProcedure"))
        .sentence(QStringLiteral("      The program couldn't complete its loading process, but it should startup and give you access to the ''Help'' menu so that you may resolve the problem.\n"
                                 "       If the program doesn't run at all, you may wish to manually locate and run the ''Quillbox'' help file in an attempt to resolve the problem.\n"
                                 "       If you do, locate the folder in which you installed the ''Quillbox'' files.  Within that folder is a file named ''Qbx.hlp'' and that's the file which is needed.\n"
                                 "        Double-click onto that file and select the ''Index'' tab.  When the index page appears, type in the word ''Troubleshooting'' and follow the suggestions to get the program started."),
                  true);
    MessageBox::DisplayErrorMessage(e, QStringLiteral("Error"), QString(), 0, true);
}

void frmMain::GetPrinterFont()
{
    try {
        if (QFontDatabase::families().isEmpty()) {
            box(PrinterNotInstalledText(true),
                0, QStringLiteral("Printer Not Installed"), MessageBox::Warning);
            // The message has been shown already; the exception stops the caller as well, which
            // would otherwise ask for a font again and again.
            throw QbxError(QbxError::Internal, QStringLiteral("No printer is installed."));
        }
        const std::optional<QFont> chosen = ChoosePrinterFont(QFont(), this);
        if (!chosen)
            return; // cancelled: nothing changed
        QStringList& printer = state().cfg(Cfg::Printer);
        // Clears the entries from FontName to Size, which relies on those indexes following one
        // another. If the choice below isn't accepted, they stay empty and nothing is written, and
        // an empty name counts as no font chosen.
        for (int i = PrinterCfg::FontName; i <= PrinterCfg::Size; ++i)
            printer[i].clear();
        const QString name = chosen->family();
        // The chosen family is accepted only if it is among the installed ones under exactly the
        // same name.
        for (const QString& family : QFontDatabase::families()) {
            if (family != name)
                continue;
            // Qt returns -1 here for a font whose size was set in pixels; such a font is not
            // stored.
            if (chosen->pointSizeF() > 0) {
                printer[PrinterCfg::FontName] = name;
                printer[PrinterCfg::Italic] = flagText(chosen->italic());
                printer[PrinterCfg::Bold] = flagText(chosen->bold());
                // Written without needless decimals: 12 points become "12" and 10.5 become "10.5".
                printer[PrinterCfg::Size] = QString::number(float(chosen->pointSizeF()));
                frmCfg::WritePrinterCfg();
            }
            break;
        }
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmMain.GetPrinterFont"));
        // Throws the copy with the longer trail, where a bare throw would pass on the original
        // exception without it.
        throw e;
    }
}

void frmMain::IntroduceTheInstructionBook()
{
    try {
        const int answer = box(QStringLiteral("              Would you care to view the ''Instruction Book Tutorial'' for the program?"),
                               MessageBox::vbYesNo, QString());
        if (answer == MessageBox::vbYes)
            CodeMod::CallForHelp(state().helpFilePath, 1300);
        else
            box(QStringLiteral("        If you should need the ''Instruction Book Tutorial,'' it may be accessed via the Help menu."), 0, QString());
        // The question is put away whether the answer was yes or no. If opening the help throws,
        // this line is not reached, so the tutorial is offered again at the next start.
        state().cfg(Cfg::Misc, MiscCfg::OfferTutorial) = flagText(false);
        frmCfg::WriteMiscCfg();
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmMain.IntroduceTheInstructionBook"));
        MessageBox::DisplayErrorMessage(e);
    }
}

// ---------------------------------------------------------------- closing

int frmMain::otherLoadedWindows() const
{
    // The MDI children aren't top-level widgets, so they are counted here and the separate windows
    // in the loop below. One child, one visible dialog and an open help window give 2.
    int count = m_mdi->subWindowList().size();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible())
            continue;
        // The help window is recognised by its title and left out, so it never keeps the program
        // from closing; closeEvent closes it itself.
        if (w->windowTitle() == QLatin1String(CodeMod::HelpWindowTitle))
            continue;
        // Qt treats open menus and tool tips as top-level widgets too; without this test they
        // would count as forms.
        if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        ++count;
    }
    return count;
}

void frmMain::closeEvent(QCloseEvent* event)
{
    try {
        // In development mode this check is skipped, and closing goes straight on to the record
        // windows.
        if (otherLoadedWindows() > 0 && !state().developmentMode) {
            box(QStringLiteral("       Before quitting, please close the form which is displayed."), 0,
                QStringLiteral("A Form Is Still Open"));
            event->ignore();
            return;
        }
        // The record windows close as the user closes them, each storing
        // what was typed (and asking about a new record) first; one that
        // stays keeps the program running.
        if (!Maintenance::CloseRecordWindows()) {
            event->ignore();
            return;
        }
        // Comes after the record windows have agreed to close, so a refusal leaves the help window
        // open.
        CodeMod::CloseTheHelpWindow();
        QApplication::restoreOverrideCursor();
        event->accept();
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmMain.frmMain.MDIForm_QueryUnload"));
        MessageBox::DisplayErrorMessage(e);
        // An error while closing is shown but doesn't hold the window open; otherwise a lasting
        // fault would make it impossible to quit.
        event->accept();
    }
}

// Runs when the watched screen's geometry changes, and determines the resolution anew. Errors are
// shown here, because a slot must not let an exception escape into Qt's event loop.
void frmMain::displayChanged()
{
    try {
        CodeMod::DeterminePresentResolution();
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError().trail(QStringLiteral("frmMain.SysInfo_DisplayChanged")));
    }
}
