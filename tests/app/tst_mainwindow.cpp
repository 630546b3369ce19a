// The main window's menus and toolbar, the menu-state machinery, forwarding
// of commands to the active child window, and quitting.
#include "TestSupport.h"
#include "widgets/ChildCommands.h"
#include "views/MenuMod.h"
#include "app/frmMain.h"
#include "widgets/NoticeBar.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// A child window that records the commands it receives.
class FakeChild : public QWidget, public ChildCommands {
public:
    // Keeps the commands in the order they arrive, repeats included, so a test can compare the
    // whole list at once.
    QStringList calls;
    void Find() override { calls << "Find"; }
    // The argument becomes part of the recorded text, so a call with 2 is kept as "View2" and one
    // with 1 as "View1".
    void ViewIncompleteOrCompleteRecords(int which) override { calls << QString("View%1").arg(which); }
    void HelpForThisForm() override { calls << "Help"; }
};

// Makes the configuration arrays as start-up leaves them.
void defaults(ProgramState& st)
{
    // Entry 2 starts as "True", so the "False" that the toolbar test later finds on the third line
    // of Misc.dat must come from the command and not from these defaults.
    st.cfg(Cfg::Misc) = QStringList({"True", "False", "True", "True", "True", "True", "True", "0", "True", "", "", "", ""});
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Each test makes its TestProgram before its frmMain, so the
// window is built on fresh program state and is destroyed before that state.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void menuTree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("enabled");
        // The item name serves twice, as the row's tag in the test output and as the key by which
        // the test looks the item up.
        auto row = [](const char* n, const char* c, const char* k, bool e) { QTest::newRow(n) << QString(n) << QString(c) << QString(k) << e; };
        // An empty key means the item must have no shortcut at all. The last value is the enabled
        // state in a window just built, before any MenuMod call has changed it.
        row("mnuFilePrint", "&Print...", "Ctrl+P", false);
        row("mnuFilePrintSetup", "Print &Setup", "", true);
        row("mnuFilePrintLabels", "Print &Labels", "Ctrl+L", false);
        row("mnuFileExit", "E&xit", "", true);
        row("mnuEditUndo", "&Undo", "Ctrl+U", false);
        row("mnuEditRedo", "&Redo", "Ctrl+R", false);
        row("mnuEditRestoreRecord", "Re&store Record", "", false);
        row("mnuEditTransferRecord", "&Transfer Record", "Ctrl+T", false);
        row("mnuEditFind", "&Find", "Ctrl+F", false);
        row("mnuEditInsertTodaysDate", "&Insert Today's Date", "Ctrl+I", false);
        row("mnuEditReminders", "Re&minders", "Ctrl+M", true);
        row("mnuEditNotepad", "&Notepad", "Ctrl+N", true);
        row("mnuViewAllRecords", "&All Records", "", false);
        row("mnuViewOnlySubmittedRecords", "Only &Submitted Records", "", false);
        row("mnuViewOnlyCompleteRecords", "Only &Complete Records", "", false);
        row("mnuViewOnlyIncompleteRecords", "Only &Incomplete Records", "", false);
        row("mnuViewDatabaseStatistics", "&Database Statistics", "F4", true);
        row("mnuViewToolbar", "&Toolbar", "", true);
        row("mnuDatabasesCurrent", "&Current", "", true);
        row("mnuDatabasesContacts", "Contacts   [Read &Only]", "", true);
        row("mnuToolsBackupFiles", "&Backup Files", "F8", true);
        row("mnuSetupSaveGridParameters", "&Save Grid Parameters", "", false);
        row("mnuHelpInstructionBook", "&Instruction Book", "F1", true);
        // The blank at the end belongs to the caption. The comparison is exact, so trimming it on
        // either side fails the row.
        row("mnuHelpAbout", "&About ", "", true);
        row("mnuHelpSupportOptionsPreEmail", "E-Mail Support  (&Preformatted )", "F5", true);
        row("mnuHelpSupportOptionsLinks", "E-Mail and Internet &Links", "F6", true);
        row("mnuEmergencyHelpTS", "Troubleshooting", "", true);
        row("mnuMaintenanceDisplaySampleWMsg", "Display Sample Warning Msg", "", true);
    }
    // Builds a new window for every row, so no row can be affected by what an earlier one did.
    void menuTree()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, key);
        QFETCH(bool, enabled);
        TestProgram p;
        frmMain w;
        QAction* a = w.item(name);
        // A failed QVERIFY returns from the test at once, so a misspelt or missing item is
        // reported here and never dereferenced below.
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        // toString gives the portable form by default, so "Ctrl+P" matches on every platform, and
        // an item without a shortcut gives the empty string expected by its row.
        QCOMPARE(a->shortcut().toString(), key);
        QCOMPARE(a->isEnabled(), enabled);
    }

    void designedVisibilityAndToolbar()
    {
        TestProgram p;
        frmMain w;
        QCOMPARE(w.windowTitle(), QString("Quillbox"));
        // An action has its own visible flag, so this can be checked although the window has never
        // been shown.
        QVERIFY(!w.item("mnuEmergencyHelp")->isVisible());
        QVERIFY(!w.item("mnuMaintenance")->isVisible());
        QVERIFY(w.item("mnuViewToolbar")->isChecked());
        QCOMPARE(w.toolbarButtons().size(), 14);
        const QStringList keys = {"Find", "Undo", "Redo", "C", "R", "M", "A", "H", "Help"};
        for (const QString& k : keys)
            QVERIFY2(w.item("tlb" + k), qPrintable(k));
        // Fixes positions as well as presence: Find must be at index 2, and Help at index 13, the
        // last of the 14.
        QCOMPARE(w.toolbarButtons()[2], w.item("tlbFind"));
        QCOMPARE(w.toolbarButtons()[13], w.item("tlbHelp"));
        QVERIFY(!w.item("tlbFind")->isEnabled());
        QVERIFY(!w.item("tlbUndo")->isEnabled());
        QVERIFY(w.item("tlbC")->isEnabled());
        QVERIFY(w.item("tlbHelp")->isEnabled());
        // The submenu is found by its object name. Separators would count among the six actions,
        // and the sort test further down picks an action from this same menu by index.
        QCOMPARE(w.findChild<QMenu*>("mnuDatabasesMarketsMenu")->actions().size(), 6);
    }

    void toolTipsFollowTheSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("findTip");
        QTest::newRow("on") << "True" << "Find";
        QTest::newRow("off") << "false" << "";
        // A value that is neither true nor false must leave the existing tips alone, so the
        // expected tip is the one the test sets beforehand.
        QTest::newRow("garbage") << "maybe" << "previous";
    }
    void toolTipsFollowTheSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, findTip);
        TestProgram p;
        MsgRecorder boxes;
        frmMain w;
        // The marker text tells the three outcomes apart: replaced by the real tip, cleared, or
        // not touched.
        w.item("tlbFind")->setToolTip("previous");
        w.item("tlbC")->setToolTip("previous");
        // The setting has to be in place before SetToolTipsDisplay is called, since that call is
        // what applies it to the buttons.
        p.st().cfg(Cfg::Misc, 5) = setting;
        w.SetToolTipsDisplay();
        QCOMPARE(w.item("tlbFind")->toolTip(), findTip);
        if (findTip == "Find")
            QCOMPARE(w.item("tlbC")->toolTip(), QString("Current Database"));
        // Holds for the unreadable setting too: it is passed over without a message box.
        QCOMPARE(boxes.shown.size(), 0);
    }

    void toolbarCommandWritesMisc()
    {
        TestProgram p;
        defaults(p.st());
        frmMain w;
        // A toolbar inside a hidden window counts as not visible, so the window must be shown for
        // the later visibility check to prove anything.
        w.show();
        // The item starts checked, so one trigger unchecks it, hides the toolbar and writes the
        // setting to disk.
        w.item("mnuViewToolbar")->trigger();
        QVERIFY(!w.item("mnuViewToolbar")->isChecked());
        QVERIFY(!w.toolbar()->isVisible());
        QFile f(p.dataPath("Misc.dat"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Lines in the file end in CR LF, so splitting at LF leaves the CR on each piece. value(2)
        // gives an empty array when the file is too short, which fails the comparison instead of
        // going out of range.
        QCOMPARE(f.readAll().split('\n').value(2), QByteArray("False\r"));
    }

    void snapshotAndWindowStates()
    {
        TestProgram p;
        frmMain w;
        // Takes the snapshot that ResetMenuDefaults later goes back to, so it must come before any
        // call that changes the menus. It is allowed once per window state; the next call throws.
        MenuMod::ManageInitialMenuDefaults(1);
        QVERIFY_THROWS_EXCEPTION(QbxError, MenuMod::ManageInitialMenuDefaults(1));
        // The macro above proves that the repeat throws the right type. This further repeat
        // catches the exception to look at its number and text.
        try {
            MenuMod::ManageInitialMenuDefaults(1);
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 17);
            QCOMPARE(e.description(), QString("Repeat attempt to retrieve defaults."));
        }

        MenuMod::SetMarketsMenuOptons();
        for (const char* off : {"mnuView", "mnuDatabases", "mnuTools", "tlbC", "tlbR", "tlbM", "tlbA", "tlbH"})
            QVERIFY2(!w.item(off)->isEnabled(), off);
        QVERIFY(w.item("mnuEditFind")->isEnabled());
        QVERIFY(w.item("tlbFind")->isEnabled());
        QVERIFY(w.item("mnuFilePrintLabels")->isEnabled());
        // Restores in both directions: tlbC, switched off by the Markets state, comes back on, and
        // tlbFind, switched on by it, goes off again as designed.
        MenuMod::ResetMenuDefaults();
        QVERIFY(w.item("tlbC")->isEnabled());
        QVERIFY(!w.item("tlbFind")->isEnabled());
        QVERIFY(w.item("mnuDatabases")->isEnabled());

        MenuMod::SetHistoricalMenuOptions();
        QVERIFY(!w.item("mnuEditInsertTodaysDate")->isEnabled());
        QVERIFY(!w.item("mnuFilePrintLabels")->isEnabled());
        QVERIFY(w.item("mnuViewAllRecords")->isChecked());
        QVERIFY(!w.item("mnuViewOnlySubmittedRecords")->isChecked());
        // Set by hand to differ from the state just checked, so that the reset would show if it
        // touched check marks.
        w.item("mnuViewOnlySubmittedRecords")->setChecked(true);
        MenuMod::ResetMenuDefaults();
        // Check marks are not part of the snapshot.
        QVERIFY(w.item("mnuViewOnlySubmittedRecords")->isChecked());
        QVERIFY(!w.item("mnuViewOnlySubmittedRecords")->isEnabled());
    }

    // SetAssociationsMenuOptions works as a toggle: the first call narrows the menus and the
    // second brings back what was there before it.
    void associationsToggleRestoresItems()
    {
        TestProgram p;
        frmMain w;
        MenuMod::ManageInitialMenuDefaults(1);
        // Gives the toggle a state that differs from the designed one. Find is disabled in a new
        // window but enabled here, so finding it enabled at the end shows that the toggle returned
        // to this state and not to the snapshot.
        MenuMod::SetCurrentMenuOptions();
        MenuMod::SetAssociationsMenuOptions();
        QVERIFY(!w.item("mnuEditTransferRecord")->isEnabled());
        QVERIFY(!w.item("mnuEditFind")->isEnabled());
        // The View menu offers only Out Now over the associations.
        QVERIFY(w.item("mnuView")->isEnabled());
        QVERIFY(w.item("mnuViewOutNow")->isEnabled());
        for (const char* item : {"mnuViewAllRecords", "mnuViewOnlySubmittedRecords", "mnuViewOnlyCompleteRecords", "mnuViewOnlyIncompleteRecords",
                                 "mnuViewDatabaseStatistics", "mnuViewToolbar"})
            QVERIFY2(!w.item(item)->isEnabled(), item);
        QVERIFY(w.item("mnuFilePrintLabels")->isEnabled());
        MenuMod::SetAssociationsMenuOptions();
        QVERIFY(w.item("mnuViewAllRecords")->isEnabled());
        QVERIFY(w.item("mnuEditTransferRecord")->isEnabled());
        QVERIFY(w.item("mnuEditFind")->isEnabled());
        QVERIFY(w.item("tlbFind")->isEnabled());
        QVERIFY(w.item("mnuView")->isEnabled());
        QVERIFY(!w.item("mnuFilePrintLabels")->isEnabled());
    }

    void modalImitation()
    {
        TestProgram p;
        MsgRecorder boxes;
        frmMain w;
        // The first call with a form name switches the menus and toolbar off, and the second call
        // with the same name switches them on again. Help stays usable throughout.
        MenuMod::ModalFormMenuSimulation("frmPrint");
        for (const char* m : {"mnuFile", "mnuEdit", "mnuView", "mnuDatabases", "mnuTools", "mnuSetup"})
            QVERIFY2(!w.item(m)->isEnabled(), m);
        QVERIFY(!w.toolbar()->isEnabled());
        QVERIFY(w.item("mnuHelp")->isEnabled());
        int ended = -1;
        // Takes the place of the real program end, so the fatal error only records its exit code
        // and the test goes on. The start value of -1 shows whether it was called at all.
        MessageBox::SetTerminator([&](int code) { ended = code; });
        MenuMod::ModalFormMenuSimulation("frmOther");
        QCOMPARE(ended, 1);
        QCOMPARE(boxes.shown.last().title, QString("Fatal Error"));
        QCOMPARE(boxes.shown.last().message, QString("Procedure-call error in:  ''ModalFormMenuSimulation''."));
        // The terminator holds a reference to a local variable, so it must be removed before the
        // function returns.
        MessageBox::SetTerminator(nullptr);
        // Also shows that the rejected name left the pending "frmPrint" state intact, as this call
        // still counts as its closing half.
        MenuMod::ModalFormMenuSimulation("frmPrint");
        QVERIFY(w.item("mnuFile")->isEnabled());
        QVERIFY(w.toolbar()->isEnabled());
    }

    // Notices of work on a worker: they stack in the bar above the child
    // windows, the keyboard stays in the child's text and the window stays
    // as it was (nothing raised or activated), and the close button empties
    // and hides the bar, also without taking the keyboard.
    void noticesNeverTakeTheKeyboard()
    {
        TestProgram p;
        MsgRecorder boxes;
        frmMain w;
        w.show();
        w.activateWindow();
        // Keyboard focus is only reported for an active window, so the test waits for activation
        // before it gives focus to the text.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* child = new FakeChild;
        auto* text = new QPlainTextEdit(child);
        w.mdiArea()->addSubWindow(child)->show();
        text->setFocus();
        QTest::keyClicks(text, "Dear");
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(text));

        MainWindow::PostNotice("       The first notice.\n       Its second line.", "Snapshot Failed");
        MainWindow::PostError(QbxError(QbxError::FileAccess, "The figures couldn't be read").trail("frmLedger.Form_Load"));
        NoticeBar* bar = w.noticeBar();
        QVERIFY(bar->isVisible());
        // Each notice becomes one line of title, colon and text. Leading blanks go and the line
        // break turns into two spaces, so the two-line notice reads "The first notice.  Its second
        // line."; the error's trail is not shown.
        QCOMPARE(bar->notices(), QStringList({"Snapshot Failed:  The first notice.  Its second line.", "Error:  The figures couldn't be read"}));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(text));
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&w));
        // Types into whatever holds the focus and not into the text directly, so a notice that
        // took the keyboard would leave the text at "Dear".
        QTest::keyClicks(QApplication::focusWidget(), " editor");
        QCOMPARE(text->toPlainText(), QString("Dear editor"));
        QCOMPARE(boxes.shown.size(), 0);

        QTest::mouseClick(bar->cmdClose, Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        QCOMPARE(bar->notices(), QStringList());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(text));
    }

    void commandsGoToTheActiveChild()
    {
        TestProgram p;
        MsgRecorder boxes;
        frmMain w;
        w.show();
        // Without a child window the command fails through its error path.
        for (const char* n : {"mnuEditFind", "mnuEditUndo", "mnuViewOnlyCompleteRecords", "mnuViewOnlyIncompleteRecords"})
            w.item(n)->setEnabled(true);
        // trigger does nothing on a disabled action, which is why the items were enabled by hand
        // first.
        w.item("mnuEditFind")->trigger();
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(boxes.shown[0].message.startsWith("Call Sequence:\n    frmMain.mnuEditFind_Click\n"));
        boxes.shown.clear();

        auto* child = new FakeChild;
        w.mdiArea()->addSubWindow(child)->show();
        // Commands follow the active subwindow, so it is set explicitly and does not depend on how
        // the platform activates new windows.
        w.mdiArea()->setActiveSubWindow(w.mdiArea()->subWindowList().first());
        w.item("mnuEditFind")->trigger();
        w.item("mnuViewOnlyCompleteRecords")->trigger();
        w.item("mnuViewOnlyIncompleteRecords")->trigger();
        w.item("mnuHelpInstructionBook")->trigger();
        // Shows the number each View command passes on: Complete sends 2 and Incomplete sends 1.
        // The Instruction Book item reaches the child as Help.
        QCOMPARE(child->calls, QStringList({"Find", "View2", "View1", "Help"}));
        // A command the child does not offer is reported, not ignored.
        w.item("mnuEditUndo")->trigger();
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(boxes.shown[0].message.contains("    frmMain.mnuEditUndo_Click\n"));
        // The error number closes the message, set off by an empty line.
        QVERIFY(boxes.shown[0].message.endsWith("\n\n438"));
    }

    void sortCommandStoresFieldAndOpens()
    {
        TestProgram p;
        frmMain w;
        QString opened;
        // Openers are registered on the class and not on this window, so they outlive it. This one
        // refers to a local variable and is therefore removed at the end of the test.
        frmMain::RegisterOpener("frmMarkets", [&] { opened = "frmMarkets"; });
        // A start value other than "City" makes the change visible.
        p.st().cfg(Cfg::Markets, 0) = "Business Name";
        QMenu* markets = w.findChild<QMenu*>("mnuDatabasesMarketsMenu");
        markets->actions()[4]->trigger(); // "&City"
        QCOMPARE(p.st().cfg(Cfg::Markets, 0), QString("City"));
        QCOMPARE(opened, QString("frmMarkets"));
        // The letter button keeps the stored sort field.
        opened.clear();
        w.item("tlbM")->trigger();
        QCOMPARE(opened, QString("frmMarkets"));
        QCOMPARE(p.st().cfg(Cfg::Markets, 0), QString("City"));
        frmMain::RegisterOpener("frmMarkets", nullptr);
    }

    // A failure while opening a window names the command's own handler.
    void handlerTrailNames()
    {
        TestProgram p;
        MsgRecorder boxes;
        frmMain w;
        // Each text packs the item name and the expected trail, divided by '|'. The trail can't be
        // derived from the item name: mnuToolsBackupFiles, for instance, reports
        // mnuToolsBackupDatabases_Click.
        const QList<QPair<QString, QString>> cases = {
            {"frmAddressbook", "mnuDatabasesAddressbook|frmMain.mnuDatabasesAddressbookName_Click"},
            {"frmBackup", "mnuToolsBackupFiles|frmMain.mnuToolsBackupDatabases_Click"},
            {"frmRestore", "mnuToolsRestoreFiles|frmMain.mnuToolsRestoreDatabases_Click"},
            {"frmMarkets", "mnuDatabasesMarketsCity|frmMain.mnuDatabasesMarketsCity_Click"},
            {"frmCurrent", "mnuDatabasesCurrentDate|frmMain.mnuDatabasesCurrentDate_Click"},
        };
        for (const auto& [window, itemAndTrail] : cases) {
            // The opener stands in for the window and fails at once, so the message box shows the
            // trail the command's handler adds.
            frmMain::RegisterOpener(window, [] { throw QbxError(5); });
            boxes.shown.clear();
            QAction* item = w.item(itemAndTrail.section('|', 0, 0));
            QVERIFY2(item, qPrintable(itemAndTrail));
            item->setEnabled(true);
            item->trigger();
            QCOMPARE(boxes.shown.size(), 1);
            // The four blanks and the line end make the name match as a whole line of the call
            // sequence, not as part of a longer name.
            QVERIFY2(boxes.shown[0].message.contains("    " + itemAndTrail.section('|', 1) + "\n"), qPrintable(boxes.shown[0].message));
            // Without this, a later test that opens the same window would run into the throwing
            // opener.
            frmMain::RegisterOpener(window, nullptr);
        }
    }

    void quittingRefusedWhileAWindowIsOpen()
    {
        TestProgram p;
        MsgRecorder boxes;
        frmMain w;
        w.show();
        auto* child = new FakeChild;
        w.mdiArea()->addSubWindow(child)->show();
        // close() returns false when the window refuses the close event, so the refusal is seen
        // here as well as in the message box.
        QVERIFY(!w.close());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].title, QString("A Form Is Still Open"));
        QVERIFY(w.isVisible());
        // In development mode the window closes although the child is still open.
        p.st().developmentMode = true;
        QVERIFY(w.close());
    }

    void notepadWithoutPrinterFontAsks()
    {
        TestProgram p;
        MsgRecorder boxes;
        frmMain w;
        bool opened = false;
        frmMain::RegisterOpener("frmNotepad", [&] { opened = true; });
        // The answer must be set before the trigger, because the box asks for it while the command
        // is running.
        boxes.answer(MessageBox::vbNo);
        w.item("mnuEditNotepad")->trigger();
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].title, QString("Printer Font Not Selected"));
        QCOMPARE(boxes.shown[0].buttons, 4);
        QVERIFY(!opened);
        // With a printer font stored, the same command goes on to open the window.
        p.st().cfg(Cfg::Printer, 0) = "DejaVu Sans";
        w.item("mnuEditNotepad")->trigger();
        QVERIFY(opened);
        frmMain::RegisterOpener("frmNotepad", nullptr);
    }

    void toggleMaintenanceColumns()
    {
        TestProgram p;
        MsgRecorder boxes;
        frmMain w;
        QVERIFY(!p.st().gShowMaintColumns);
        w.item("mnuMaintenanceToggleColumnDisplay")->trigger();
        QVERIFY(p.st().gShowMaintColumns);
        // The flag changes at once, but a grid already on screen keeps its columns, which is what
        // the message tells the user.
        QCOMPARE(boxes.shown[0].message, QString("      The change will become effective the next time the grid is displayed."));
    }
};

// Supplies main() with a QApplication, which the widgets need before any of them is made.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
