/*
 * Runs the modal window in which the program's defaults are viewed and changed. Open builds it,
 * fills its pages from the stored settings and waits until it closes. The controls hold the user's
 * edits until a save copies them into the program's configuration arrays and writes the files as
 * one group; a chosen printer font goes into its array at once. m_changed decides whether closing
 * asks to save, m_loading keeps texts set by the window itself from counting as edits, and
 * m_searching marks a disk search whose matches arrive by signal.
 */
#include "settings/frmDefaults.h"

#include "base/CfgTable.h"
#include "datastore/Schema.h"
#include "datastore/frmCfg.h"
#include "msgbox/MessageBox.h"
#include "settings/ProgramSearch.h"
#include "settings/SnapshotSetting.h"
#include "settings/DateOrderSetting.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/ToolWindow.h"
#include "widgets/MainWindow.h"
#include "grid/RecordSet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Settings {

namespace {

// The window now open, or null. The constructor sets it as its last step and the destructor clears
// it; Open refuses to build a second window while it's set.
frmDefaults* g_instance = nullptr;
// Holds the replacement for the search roots. While it's empty, cmdFindProgram_Click walks the
// machine's own volumes.
frmDefaults::SearchRoots& searchRoots()
{
    // A static inside the function is built on first use, so it exists whenever it's first set or
    // read.
    static frmDefaults::SearchRoots roots;
    return roots;
}

const QString Title = QStringLiteral("Setup Defaults");

// Gives the name that goes into an error's trail, for example "frmDefaults.cmdSetFont_Click".
QString name(const char* procedure) { return QStringLiteral("frmDefaults.") + QLatin1String(procedure); }

// The help topic of each option.
constexpr std::array<int, 7> HelpTopics{7100, 7200, 7300, 7500, 7800, 7850, 7860};

// How many fields of each database's table the Databases frame lists.
int FieldsShown(const QString& file)
{
    static const QHash<QString, int> counts{{"Current.mdb", 7},  {"Historic.mdb", 7}, {"Resource.mdb", 5},
                                            {"Markets.mdb", 11}, {"Contacts.mdb", 11}, {"MktAssoc.mdb", 7},
                                            {"ResAssoc.mdb", 5}, {"Reminder.mdb", 3}};
    // A file not in the table gives 0, so its field list stays empty. The caller also limits the
    // count to the fields the table really has.
    return counts.value(file, 0);
}

// The slot of a kind in m_chosenPaths: Backup 0, Browser 1, Email 2. GetValuesFromTheForm lists
// its Misc elements in this order as well, so a change to the enum must be carried over there.
int kindIndex(ProgramKind kind) { return static_cast<int>(kind); }

QPushButton* makeButton(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // Push buttons in a dialog are auto-default unless told otherwise. One that had the focus
    // would then take the Return key from Save And Exit, which the constructor makes the default
    // button.
    button->setAutoDefault(false);
    CodeMod::ApplyCommandButtonDefaults(button);
    return button;
}

QGroupBox* makeFrame(QWidget* parent, const QString& objectName, const QString& caption)
{
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(objectName);
    CodeMod::SetFontBold(frame, 1);
    return frame;
}

// Clears every button of an exclusive group (a group may show no selection).
void clearGroup(QButtonGroup* group)
{
    // An exclusive group doesn't let its checked button be unchecked, so exclusivity is lifted
    // while the buttons are cleared and put back afterwards.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

// Shows an error of a window operation, with the operation's sentence.
template <typename F>
bool reported(const QString& procedure, const QString& sentence, F&& body, bool afterLineBreak = true)
{
    // An error that comes out of the body is shown here and turned into false, so a caller that
    // ignores the result simply goes on with its next step. What the body did before the error
    // stays done.
    try {
        withTrail(procedure, sentence, std::forward<F>(body), afterLineBreak);
        return true;
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        return false;
    }
}

} // namespace

// The replacement holds for the whole process: later windows use it too, until another is set.
void frmDefaults::SetSearchRootsForTesting(SearchRoots roots) { searchRoots() = std::move(roots); }

// Creates the controls and their connections but loads no stored settings; Open does that
// afterwards. The display frames are made before the build methods run, because each of those
// fills one of them by its index.
frmDefaults::frmDefaults(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmDefaults"));
    CodeMod::BuildToolWindowFrame(this, lblControlBar, cmdExit);

    // The options on the left, the window's buttons under them.
    fraOptionButtons = makeFrame(this, QStringLiteral("fraOptionButtons"), QStringLiteral("  Options  "));
    auto* options = new QVBoxLayout(fraOptionButtons);
    m_optionGroup = new QButtonGroup(this);
    const QStringList optionCaptions{"&General", "&Printer", "&Reminders", "&Backup", "&Databases", "Bro&wser", "&E-Mail"};
    for (int i = 0; i < int(optDefault.size()); ++i) {
        auto* b = makeButton(fraOptionButtons, QStringLiteral("optDefault(%1)").arg(i), optionCaptions[i]);
        b->setCheckable(true);
        m_optionGroup->addButton(b, i);
        options->addWidget(b);
        optDefault[size_t(i)] = b;
        // The index passed on is the caption's position. optDefault_Click compares it with the
        // option constants and HelpTopics is indexed by it, so captions, constants and topics must
        // keep one order.
        connect(b, &QPushButton::clicked, this, [this, i] { optDefault_Click(i); });
    }
    const QStringList buttonCaptions{"&Save", "Save &And Exit", "&Help"};
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(fraOptionButtons);
    leftColumn->addStretch(1);
    for (int i = 0; i < int(cmdButton.size()); ++i) {
        auto* b = makeButton(this, QStringLiteral("cmdButton(%1)").arg(i), buttonCaptions[i]);
        cmdButton[size_t(i)] = b;
        leftColumn->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] { cmdButton_Click(i); });
    }
    cmdButton[1]->setDefault(true);

    auto* right = new QVBoxLayout;
    // Five frames serve seven options: the one at index 3 is shared by Backup, Browser and E-Mail,
    // and UpdateProgramFrame gives it the caption of the kind shown.
    const QStringList frameCaptions{" General ", " Printer ", " Reminders ", "  Default Backup Program  ",
                                    "  Database Fields and Their Lengths  (View Only)  "};
    for (int i = 0; i < int(fraDisplay.size()); ++i) {
        fraDisplay[size_t(i)] = makeFrame(this, QStringLiteral("fraDisplay(%1)").arg(i), frameCaptions[i]);
        fraDisplay[size_t(i)]->hide();
        right->addWidget(fraDisplay[size_t(i)]);
    }
    buildGeneralFrame();
    buildPrinterFrame();
    buildRemindersFrame();
    buildProgramFrame();
    buildDatabasesFrame();

    auto* body = new QHBoxLayout(this);
    body->setContentsMargins(12, 32, 12, 12);
    body->setSpacing(12);
    body->addLayout(leftColumn, 0);
    body->addLayout(right, 1);

    MakeAdjustmentsToForm();
    g_instance = this;
}

frmDefaults::~frmDefaults()
{
    // The pointer is cleared only by the window it names, so destroying another one wouldn't
    // unregister the window that is open.
    if (g_instance == this)
        g_instance = nullptr;
}

frmDefaults* frmDefaults::instance() { return g_instance; }

void frmDefaults::MakeAdjustmentsToForm()
{
    CodeMod::SizeFromLayout(this);
}

void frmDefaults::buildGeneralFrame()
{
    QGroupBox* frame = fraDisplay[General];
    auto* column = new QVBoxLayout(frame);
    // The reference parameter fills the member itself. The connection copies the pointer, so the
    // box has to be created before connect is called.
    auto add = [&](QCheckBox*& box, const char* objectName, const char* caption) {
        box = new QCheckBox(QString::fromLatin1(caption), frame);
        box->setObjectName(QString::fromLatin1(objectName));
        column->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this, box] { generalBox_Click(box); });
    };
    add(chkWarnBeforeTransferring, "chkWarnBeforeTransferring", "Warn Before Transferring Record");
    add(chkShowNotepad, "chkShowNotepad", "Show Notepad At Startup");
    add(chkShowToolbar, "chkShowToolbar", "Show Toolbar");
    add(chkAllowGridResizing, "chkAllowGridResizing", "Allow Grid-Column Resizing");
    add(chkWarnBeforeDeleting, "chkWarnBeforeDeleting", "Warn Before Deleting A Record");
    add(chkShowToolTips, "chkShowToolTips", "Show ToolTips");
    add(chkMonitorStyle, "chkMonitorStyle", "Monitor Displays Color");
    // A setting beside its caption; a change the user makes marks the window changed.
    auto addSetting = [&](const QString& caption, QWidget* field) {
        auto* line = new QHBoxLayout;
        auto* label = new QLabel(caption, frame);
        label->setBuddy(field);
        line->addWidget(label);
        line->addWidget(field);
        line->addStretch(1);
        column->addLayout(line);
    };
    // Shared by the snapshot number and the date list. LoadGeneralFrame sets both with their
    // signals blocked, so showing a stored value doesn't come through here.
    auto userChange = [this] {
        if (!m_loading)
            m_changed = true;
    };
    // How many snapshots of the data files are kept.
    spnSnapshotsKept = new QSpinBox(frame);
    spnSnapshotsKept->setObjectName(QStringLiteral("spnSnapshotsKept"));
    // The same limits that SnapshotsKept accepts, so a number saved from this box is read back
    // unchanged.
    spnSnapshotsKept->setRange(MinimumSnapshotsKept, MaximumSnapshotsKept);
    addSetting(QStringLiteral("Snapshots Kept:"), spnSnapshotsKept);
    // The retention rule in words, following the number.
    auto* rule = new QLabel(SnapshotRuleInWords(DefaultSnapshotsKept), frame);
    rule->setObjectName(QStringLiteral("lblSnapshotRule"));
    rule->setWordWrap(true);
    column->addWidget(rule);
    connect(spnSnapshotsKept, &QSpinBox::valueChanged, this, [rule, userChange](int kept) {
        rule->setText(SnapshotRuleInWords(kept));
        userChange();
    });
    // The order dates are shown and typed in; the first choice names the
    // locale's order as it is on this computer.
    cboDateOrder = new QComboBox(frame);
    cboDateOrder->setObjectName(QStringLiteral("cboDateOrder"));
    // Each item carries its choice as data, which loading looks up and saving reads, so the texts
    // can change freely. The locale's item must stay first, because LoadGeneralFrame falls back to
    // index 0 when it finds no match.
    cboDateOrder->addItem(QStringLiteral("In The Locale's Order (") + CodeMod::LocaleDateForm(QLocale()).pattern() + QLatin1Char(')'),
                          int(CodeMod::DateOrderChoice::Locale));
    cboDateOrder->addItem(QStringLiteral("Month/Day/Year (mm/dd/yyyy)"), int(CodeMod::DateOrderChoice::MonthDayYear));
    cboDateOrder->addItem(QStringLiteral("Year-Month-Day (yyyy-mm-dd)"), int(CodeMod::DateOrderChoice::YearMonthDay));
    addSetting(QStringLiteral("Dates:"), cboDateOrder);
    // Connected after the items are added: the first addItem moves the index from -1 to 0, which
    // would otherwise already count as a change.
    connect(cboDateOrder, &QComboBox::currentIndexChanged, this, userChange);
    column->addStretch(1);
}

void frmDefaults::buildPrinterFrame()
{
    QGroupBox* frame = fraDisplay[Printer];
    auto* column = new QVBoxLayout(frame);
    auto* fontRow = new QHBoxLayout;
    cmdSetFont = makeButton(frame, QStringLiteral("cmdSetFont"), QStringLiteral("Set Font"));
    connect(cmdSetFont, &QPushButton::clicked, this, [this] { cmdSetFont_Click(); });
    lblPrinterFont = new QLabel(frame);
    lblPrinterFont->setObjectName(QStringLiteral("lblPrinterFont"));
    fontRow->addWidget(cmdSetFont);
    fontRow->addWidget(lblPrinterFont, 1);
    column->addLayout(fontRow);

    auto* margins = makeFrame(frame, QStringLiteral("fraMargins"), QStringLiteral("  Margins  "));
    auto* groups = new QHBoxLayout(margins);
    const QStringList sides{"Top", "Left", "Right", "Bottom"};
    // The four member arrays in the order of the sides. Loading and saving use the same index as
    // an offset from TopMargin, so 0 is the top margin and 3 the bottom one in the stored array
    // too.
    std::array<std::array<QRadioButton*, 6>*, 4> buttons{&optMarginTop, &optMarginLeft, &optMarginRight, &optMarginBottom};
    const QStringList choices = MarginChoices();
    for (int g = 0; g < 4; ++g) {
        auto* side = makeFrame(margins, QStringLiteral("fraMargin") + sides[g], sides[g]);
        auto* list = new QVBoxLayout(side);
        m_marginGroups[size_t(g)] = new QButtonGroup(this);
        for (int i = 0; i < int(choices.size()); ++i) {
            auto* b = new QRadioButton(choices[i], side);
            b->setObjectName(QStringLiteral("optMargin%1(%2)").arg(sides[g]).arg(i));
            // The id is the position among the margin choices, the number MarginChoiceFor returns.
            // The button's text is what a save stores.
            m_marginGroups[size_t(g)]->addButton(b, i);
            (*buttons[size_t(g)])[size_t(i)] = b;
            list->addWidget(b);
            connect(b, &QRadioButton::clicked, this, [this] { m_changed = true; });
        }
        groups->addWidget(side);
    }
    column->addWidget(margins);
    auto* note = new QLabel(QStringLiteral("Defaults apply to the printer and the Notepad."), frame);
    note->setObjectName(QStringLiteral("lblMarginNote"));
    column->addWidget(note);
    column->addStretch(1);
}

void frmDefaults::buildRemindersFrame()
{
    QGroupBox* frame = fraDisplay[Reminders];
    auto* column = new QVBoxLayout(frame);
    auto* startup = makeFrame(frame, QStringLiteral("fraUponStartup"), QStringLiteral("  Upon Startup  "));
    auto* list = new QVBoxLayout(startup);
    m_remindersGroup = new QButtonGroup(this);
    const QStringList captions{"Don't Automatically Display Reminders", "Always Display Reminders",
                               "Always Check Reminders And Display As Needed"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(captions[i], startup);
        b->setObjectName(QStringLiteral("optReminders(%1)").arg(i));
        // The id is the very number saved for the option, so putting the captions in another order
        // would change the meaning of settings already stored.
        m_remindersGroup->addButton(b, i);
        optReminders[size_t(i)] = b;
        list->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this] { m_changed = true; });
    }
    column->addWidget(startup);
    column->addStretch(1);
}

void frmDefaults::buildProgramFrame()
{
    QGroupBox* frame = fraDisplay[3];
    auto* grid = new QGridLayout(frame);
    auto* label = new QLabel(QStringLiteral("Suggested Program"), frame);
    label->setObjectName(QStringLiteral("lblSuggestedProgram"));
    txtSuggestedProgram = new QLineEdit(frame);
    txtSuggestedProgram->setObjectName(QStringLiteral("txtSuggestedProgram"));
    // textChanged also fires when the program sets the text. That is wanted in
    // optSuggestion_Click, where a new suggestion clears the old results as typing does;
    // UpdateProgramFrame holds it off with m_loading.
    connect(txtSuggestedProgram, &QLineEdit::textChanged, this, [this] { txtSuggestedProgram_Change(); });
    auto* nameColumn = new QVBoxLayout;
    nameColumn->addWidget(label);
    nameColumn->addWidget(txtSuggestedProgram);
    nameColumn->addStretch(1);
    grid->addLayout(nameColumn, 0, 0);

    auto* suggestions = new QVBoxLayout;
    m_suggestionGroup = new QButtonGroup(this);
    for (int i = 0; i < int(optSuggestion.size()); ++i) {
        auto* b = new QRadioButton(frame);
        b->setObjectName(QStringLiteral("optSuggestion(%1)").arg(i));
        // Stays hidden and without a caption until UpdateProgramFrame gives it a suggestion of the
        // kind shown.
        b->hide();
        m_suggestionGroup->addButton(b, i);
        optSuggestion[size_t(i)] = b;
        suggestions->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this, i] { optSuggestion_Click(i); });
    }
    grid->addLayout(suggestions, 0, 1);

    lvwBox = new QTreeWidget(frame);
    lvwBox->setObjectName(QStringLiteral("lvwBox"));
    lvwBox->setRootIsDecorated(false);
    lvwBox->setHeaderLabels({QStringLiteral("Path To The File")});
    lvwBox->header()->setStretchLastSection(true);
    // Lets eventFilter see the list's key presses before the list itself does.
    lvwBox->installEventFilter(this);
    connect(lvwBox, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { lvwBox_ItemClick(item); });
    grid->addWidget(lvwBox, 1, 0, 1, 2);

    prgBar = new QProgressBar(frame);
    prgBar->setObjectName(QStringLiteral("prgBar"));
    prgBar->setRange(0, 20);
    prgBar->setTextVisible(false);
    prgBar->hide();
    grid->addWidget(prgBar, 2, 0, 1, 2);
    tmrProgressBar = new QTimer(this);
    tmrProgressBar->setObjectName(QStringLiteral("tmrProgressBar"));
    tmrProgressBar->setInterval(100);
    // The bar measures nothing, it only moves while a search runs. Each 100 ms tick adds 1 and the
    // tick after 20 goes back to 0, so one sweep takes 21 ticks, about 2.1 seconds.
    connect(tmrProgressBar, &QTimer::timeout, this,
            [this] { prgBar->setValue(prgBar->value() >= prgBar->maximum() ? 0 : prgBar->value() + 1); });

    auto* buttons = new QHBoxLayout;
    const QStringList captions{"Search System Drive", "Search All Folders"};
    for (int i = 0; i < 2; ++i) {
        cmdFindProgram[size_t(i)] = makeButton(frame, QStringLiteral("cmdFindProgram(%1)").arg(i), captions[i]);
        buttons->addWidget(cmdFindProgram[size_t(i)]);
        connect(cmdFindProgram[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdFindProgram_Click(i); });
    }
    cmdCancelFind = makeButton(frame, QStringLiteral("cmdCancelFind"), QStringLiteral("Cancel"));
    cmdCancelFind->setEnabled(false);
    connect(cmdCancelFind, &QPushButton::clicked, this, [this] { cmdCancelFind_Click(); });
    buttons->addWidget(cmdCancelFind);
    grid->addLayout(buttons, 3, 0, 1, 2);

    auto* present = new QLabel(QStringLiteral("Present Default Pathname"), frame);
    present->setObjectName(QStringLiteral("lblPresentDefaultPathname"));
    txtPresentDefaultPathname = new QLineEdit(frame);
    txtPresentDefaultPathname->setObjectName(QStringLiteral("txtPresentDefaultPathname"));
    txtPresentDefaultPathname->setReadOnly(true);
    grid->addWidget(present, 4, 0, 1, 2);
    grid->addWidget(txtPresentDefaultPathname, 5, 0, 1, 2);

    m_search = new ProgramSearch(this);
    // The count decides which message searchFinished shows. The new item belongs to the list it's
    // created in, so clearing the list deletes it and no pointer needs keeping.
    connect(m_search, &ProgramSearch::found, this, [this](const QString& path) {
        ++m_found;
        new QTreeWidgetItem(lvwBox, {path});
    });
    connect(m_search, &ProgramSearch::finished, this, [this](bool cancelled) { searchFinished(cancelled); });
}

void frmDefaults::buildDatabasesFrame()
{
    QGroupBox* frame = fraDisplay[Databases];
    auto* column = new QVBoxLayout(frame);
    cboDbNames = new QComboBox(frame);
    cboDbNames->setObjectName(QStringLiteral("cboDbNames"));
    // activated comes from the user's choice alone, not from filling the list or setting its
    // index, so the fields aren't read again for each step of LoadDatabasesFrame.
    connect(cboDbNames, &QComboBox::activated, this, [this] { cboDbNames_Click(); });
    lvwDbFields = new QTreeWidget(frame);
    lvwDbFields->setObjectName(QStringLiteral("lvwDbFields"));
    lvwDbFields->setRootIsDecorated(false);
    column->addWidget(cboDbNames);
    column->addWidget(lvwDbFields, 1);
}

// ---------------------------------------------------------------- opening

void frmDefaults::DisplayForm() { Open(General); }
void frmDefaults::SetupPrinterDefaults() { Open(Printer); }

void frmDefaults::Open(int option)
{
    // Declared outside the try so that the window is deleted at the end whether it closed normally
    // or an error cut the set-up short. It's still null if none was built, and deleting null does
    // nothing.
    frmDefaults* form = nullptr;
    try {
        withTrail(name("DisplayForm"), QStringLiteral("The ''Setup-Defaults'' form can't be displayed."), [&] {
            // Refused before anything is built, so the window already open isn't touched; the
            // caller's user just sees the message.
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The Defaults window is already showing"));
            form = new frmDefaults(MainWindow::instance());
            CodeMod::PlaceLabelControlBar(form, QStringLiteral("Setup Program Defaults"));
            if (QLayout* l = form->layout())
                l->activate();
            // Every page is filled from the stored settings before any is
            // shown: a save writes every page, so a page the user never
            // opened must hold what is stored, not empty controls.
            form->LoadGeneralFrame();
            form->LoadMarginSettings();
            form->LoadRemindersFrame();
            form->optDefault[size_t(option)]->setChecked(true);
            // setChecked doesn't emit clicked, so the page has to be brought up by a direct call.
            form->optDefault_Click(option);
            // Whatever the set-up did to the flag is dropped here. From now on it stands for the
            // user's changes, and done asks about those.
            form->m_changed = false;
            CodeMod::CenterForm(form, 1.0);
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    delete form;
}

int frmDefaults::visibleFrame() const
{
    // isHidden looks at the frame's own state. isVisible would be false for every frame as long as
    // the window itself isn't on the screen. The result is 3 for all three program options and -1
    // when no frame is shown.
    for (int i = 0; i < int(fraDisplay.size()); ++i)
        if (!fraDisplay[size_t(i)]->isHidden())
            return i;
    return -1;
}

// The path picked in this window, not the stored one: it's empty until the user picks one, and
// again after a new search for that kind has begun.
QString frmDefaults::chosenPath(ProgramKind kind) const { return m_chosenPaths[size_t(kindIndex(kind))]; }

// ---------------------------------------------------------------- options

void frmDefaults::optDefault_Click(int index)
{
    // Kept for the Help button, which shows the topic of the page being viewed.
    m_option = index;
    optDefault[size_t(index)]->setChecked(true);
    reported(name("optDefault_Click"), QStringLiteral("Error encountered while attempting to hide a frame."), [this] {
        for (QGroupBox* frame : fraDisplay)
            frame->hide();
        // The suggestion buttons are emptied along with the frames, as they're set up anew for
        // whichever program kind comes next.
        for (QRadioButton* b : optSuggestion) {
            b->hide();
            b->setText(QString());
        }
    }, false);
    // A page is filled again from the stored settings each time its option is chosen. Databases is
    // left for the end, since its columns need the frame to be shown first.
    switch (index) {
    case General:
        LoadGeneralFrame();
        break;
    case Printer:
        LoadMarginSettings();
        break;
    case Reminders:
        LoadRemindersFrame();
        break;
    case Backup:
        UpdateProgramFrame(ProgramKind::Backup);
        break;
    case Browser:
        UpdateProgramFrame(ProgramKind::Browser);
        break;
    case Email:
        UpdateProgramFrame(ProgramKind::Email);
        break;
    default:
        break;
    }
    // The three program options share frame 3; the others show the frame with their own number.
    const int frame = (index == Backup || index == Browser || index == Email) ? 3 : index;
    fraDisplay[size_t(frame)]->show();
    // The field list's columns take their share of the list's width, so
    // the list is laid out first.
    if (index == Databases) {
        if (QLayout* l = layout())
            l->activate();
        LoadDatabasesFrame();
    }
}

void frmDefaults::LoadGeneralFrame()
{
    reported(name("LoadGeneralFrame"),
             QStringLiteral("        Because of the error, the values shown for the checkboxes may or may not be correct.\n"
                            "        You should set them to suit your own needs and ''save'' them."),
             [this] {
                 // A box's position here is the Misc element it shows. GetValuesFromTheForm has
                 // the same list, and the two must keep the same order, or a save would store one
                 // setting in another's place.
                 const std::array<QCheckBox*, 7> boxes{chkWarnBeforeTransferring, chkShowNotepad, chkShowToolbar, chkAllowGridResizing,
                                                       chkWarnBeforeDeleting, chkShowToolTips, chkMonitorStyle};
                 for (int i = 0; i < 7; ++i)
                     boxes[size_t(i)]->setChecked(StoredFlagChecked(state().cfg(Cfg::Misc, i)));
                 // Blocking the signals keeps the stored number from marking the window changed.
                 // It also silences the handler that words the rule, so the label is set directly
                 // below.
                 const QSignalBlocker quiet(spnSnapshotsKept);
                 spnSnapshotsKept->setValue(SnapshotsKept());
                 if (auto* rule = findChild<QLabel*>(QStringLiteral("lblSnapshotRule")))
                     rule->setText(SnapshotRuleInWords(spnSnapshotsKept->value()));
                 const QSignalBlocker quietDates(cboDateOrder);
                 // The order comes from its file, not from the program's state. findData gives -1
                 // for a choice no item carries, and qMax turns that into 0, the locale's order.
                 cboDateOrder->setCurrentIndex(qMax(0, cboDateOrder->findData(int(StoredDateOrder()))));
             });
}

void frmDefaults::generalBox_Click(QCheckBox* box)
{
    m_changed = true;
    try {
        // A note appears for just two clicks: turning resizing on and turning the delete warning
        // off. It informs only; the box keeps its new state whatever happens here.
        if (box == chkAllowGridResizing && box->isChecked()) {
            MessageBox::MsgBox(QStringLiteral("     If you choose to allow cell-resizing, remember this:   If you decrease the width of a cell to zero, it vanishes from the screen but it will  never disappear from the database proper.\n"
                                              "      For further information, examine the entry, ''Resizing,'' in the help file."),
                               0, QStringLiteral("Cautionary Note"));
        } else if (box == chkWarnBeforeDeleting && !box->isChecked()) {
            MessageBox::MsgBox(QStringLiteral("       Whenever you run the program with this option ''unchecked,'' there is always the possibility that you may inadvertantly delete a record without intending to do so.  With this option ''unchecked,'' a press of the ''Delete'' button banishes the record forever.\n"
                                              "       The recommendation from here is that you leave it ''checked,'' but it's up to you."),
                               0, QStringLiteral("Caution"));
        }
    } catch (...) {
        // A note that can't be shown changes nothing.
    }
}

void frmDefaults::LoadMarginSettings()
{
    showPrinterFont();
    reported(name("LoadMarginSettings"),
             QStringLiteral("       Because of the error, the values shown for the printer's margins may or may not be correct.\n"
                            "       You should set them to suit your needs and ''save'' them."),
             [this] {
                 QStringList& printer = state().cfg(Cfg::Printer);
                 for (int g = 0; g < 4; ++g) {
                     QString& stored = printer[PrinterCfg::TopMargin + g];
                     // stored is a reference into the program's own array, so an empty margin
                     // becomes 1 inch there as well as on the page. "1" then selects the button
                     // "1.0".
                     if (stored.isEmpty())
                         stored = QStringLiteral("1");
                     QButtonGroup* group = m_marginGroups[size_t(g)];
                     clearGroup(group);
                     // A stored value such as "0.7" matches no choice and gives -1, which leaves
                     // the side without a selection. The group was cleared first because otherwise
                     // the button from an earlier load would stay checked.
                     const int choice = MarginChoiceFor(stored);
                     if (choice >= 0)
                         group->button(choice)->setChecked(true);
                 }
             });
}

void frmDefaults::showPrinterFont()
{
    const QStringList& printer = state().cfg(Cfg::Printer);
    // value() gives an empty string when the element doesn't exist, so an array that is too short
    // reads as having no font.
    const QString font = printer.value(PrinterCfg::FontName);
    if (font.isEmpty()) {
        lblPrinterFont->setText(QStringLiteral("No printer font is selected."));
        return;
    }
    // Builds a text such as "Serif, 12 pt, bold".
    QString text = font + QStringLiteral(", ") + printer.value(PrinterCfg::Size) + QStringLiteral(" pt");
    if (StoredFlagChecked(printer.value(PrinterCfg::Bold)))
        text += QStringLiteral(", bold");
    if (StoredFlagChecked(printer.value(PrinterCfg::Italic)))
        text += QStringLiteral(", italic");
    lblPrinterFont->setText(text);
}

void frmDefaults::LoadRemindersFrame()
{
    reported(name("LoadRemindersFrame"), QString(), [this] {
        // RemindersOptionFor gives 0, 1 or 2 whatever is stored, so the index always fits the
        // three buttons.
        optReminders[size_t(RemindersOptionFor(state().cfg(Cfg::Misc, MiscCfg::RemindersAtStartup)))]->setChecked(true);
    });
}

void frmDefaults::LoadDatabasesFrame()
{
    reported(name("LoadDatabasesFrame"), QString(), [this] {
        // The numbers are the two columns' shares of the list's width, 65 and 35 parts of 100.
        CodeMod::AddColumnsToViewBox(lvwDbFields, {QStringLiteral("Field Name"), 65, QStringLiteral("Field Length"), 35});
        cboDbNames->clear();
        cboDbNames->addItems(Schema::DatabaseList());
        cboDbNames->setCurrentIndex(0);
    });
    // Needed because setting the index doesn't emit activated. It stands outside the block above
    // as it reports its own errors, and it copes with an empty list of names.
    cboDbNames_Click();
}

void frmDefaults::cboDbNames_Click()
{
    reported(name("cboDbNames_Click"), QString(), [this] {
        lvwDbFields->clear();
        const QString file = cboDbNames->currentText();
        if (file.isEmpty())
            return;
        // Override cursors stack, so this one has to be taken off again on every way out. Restore
        // does so in its destructor, also when an error is thrown below, and the error message
        // then appears with the normal cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        const QString path = CodeMod::CreateDataFolderPathname(file);
        // Checked before the table is opened, so that the message can name the path that wasn't
        // found.
        if (!QFileInfo::exists(path))
            throw QbxError(QbxError::FileNotFound, QStringLiteral("File not found:  ") + path);
        const QList<Views::FieldInfo> fields = Views::RecordSet::TableFields(path, Schema::TableNameFor(file));
        // The smaller of the two numbers, so the loop can't run past the end: for Current.mdb, a
        // table of 12 fields shows 7 and one of 4 shows 4.
        const int shown = std::min<int>(FieldsShown(file), int(fields.size()));
        for (int i = 0; i < shown; ++i)
            new QTreeWidgetItem(lvwDbFields, {fields[i].name, QStringLiteral("        ") + QString::number(fields[i].size)});
        if (QTreeWidgetItem* first = lvwDbFields->topLevelItem(0))
            lvwDbFields->setCurrentItem(first);
        // isVisible is false while Open is still preparing the window, and the list then leaves
        // the focus alone.
        if (lvwDbFields->isVisible())
            lvwDbFields->setFocus();
    });
}

// ---------------------------------------------------------------- font

void frmDefaults::cmdSetFont_Click()
{
    reported(name("cmdSetFont_Click"), QString(), [this] {
        // Without a font family there is nothing to choose from, and the note about the printer
        // takes the place of the font dialog.
        if (QFontDatabase::families().isEmpty()) {
            MessageBox::MsgBox(MainWindow::PrinterNotInstalledText(false), 0, QStringLiteral("Printer Not Installed"), QString(), 0, true,
                               MessageBox::AlignLeft, MessageBox::Warning);
            return;
        }
        // A reference to the program's own array: the chosen font takes effect there at once,
        // where printerFontMissing looks for it, and only the file waits for a save.
        QStringList& printer = state().cfg(Cfg::Printer);
        QFont preset;
        if (!printer[PrinterCfg::FontName].isEmpty())
            preset.setFamily(printer[PrinterCfg::FontName]);
        preset.setItalic(StoredFlagChecked(printer[PrinterCfg::Italic]));
        preset.setBold(StoredFlagChecked(printer[PrinterCfg::Bold]));
        if (const double size = printer[PrinterCfg::Size].toDouble(); size > 0)
            preset.setPointSizeF(size);
        const std::optional<QFont> chosen = MainWindow::ChoosePrinterFont(preset, this);
        if (!chosen)
            return; // cancelled: nothing changed, nothing said
        printer[PrinterCfg::FontName] = chosen->family();
        printer[PrinterCfg::Italic] = FlagToStore(chosen->italic());
        printer[PrinterCfg::Bold] = FlagToStore(chosen->bold());
        // A font sized in pixels reports a point size of -1. Its size is stored as empty, and the
        // check below then discards the font. Sizes are written in short form, such as "12" or
        // "10.5".
        printer[PrinterCfg::Size] = chosen->pointSizeF() > 0 ? QString::number(float(chosen->pointSizeF())) : QString();
        if (printer[PrinterCfg::FontName].isEmpty() || printer[PrinterCfg::Size].isEmpty()) {
            // A font without a name or a size counts as none, so all elements from FontName to
            // Size are cleared together and no half-set font remains. printerFontMissing then
            // holds back a save until another is chosen.
            for (int i = PrinterCfg::FontName; i <= PrinterCfg::Size; ++i)
                printer[i].clear();
        } else {
            m_changed = true;
        }
        showPrinterFont();
    });
}

// ---------------------------------------------------------------- saving

bool frmDefaults::printerFontMissing()
{
    // Asked before each save made from this window. Without a font it tells the user, turns to the
    // Printer page and returns true, and the caller leaves out the save.
    if (!state().cfg(Cfg::Printer, PrinterCfg::FontName).isEmpty())
        return false;
    MessageBox::MsgBox(QStringLiteral("       A printer's font must be selected before saving the data."), 0, MessageBox::ApplicationTitle());
    optDefault_Click(Printer);
    return true;
}

void frmDefaults::cmdButton_Click(int index)
{
    // Help stores nothing, so it's dealt with before the font is asked for.
    if (index == 2) {
        reported(name("cmdButton_Click"), QStringLiteral("Can't show the appropriate help for the ''Setup Defaults'' form."),
                 [this] { CodeMod::CallForHelp(state().helpFilePath, HelpTopics[size_t(m_option)]); });
        return;
    }
    if (printerFontMissing())
        return;
    const bool saved = SaveDefaultsFormData();
    // The window stays open when the files couldn't be written, so that
    // nothing the user set is lost with it.
    if (index == 1 && saved)
        accept();
}

void frmDefaults::GetValuesFromTheForm()
{
    // Copies the controls into the program's arrays, in four separate blocks: an error in one is
    // shown and the others still run. The caller isn't told of it and goes on to write the files.
    reported(name("GetValuesFromTheForm"), QStringLiteral("The ''General'' options may be invalid."), [this] {
        QStringList& misc = state().cfg(Cfg::Misc);
        const std::array<QCheckBox*, 7> boxes{chkWarnBeforeTransferring, chkShowNotepad, chkShowToolbar, chkAllowGridResizing,
                                              chkWarnBeforeDeleting, chkShowToolTips, chkMonitorStyle};
        for (int i = 0; i < 7; ++i)
            misc[i] = FlagToStore(boxes[size_t(i)]->isChecked());
        // The monitor setting is held twice in the state, as text in Misc and as this flag, and
        // the two are set together.
        state().warningColour = chkMonitorStyle->isChecked();
    });
    reported(name("GetValuesFromTheForm"), QStringLiteral("       The selections relating to the printer may be invalid."), [this] {
        QStringList& printer = state().cfg(Cfg::Printer);
        for (int g = 0; g < 4; ++g) {
            QAbstractButton* selected = m_marginGroups[size_t(g)]->checkedButton();
            // A side without a selection is stored as an empty text, which LoadMarginSettings
            // turns into 1 inch the next time it runs.
            printer[PrinterCfg::TopMargin + g] = selected ? selected->text() : QString();
        }
    });
    reported(name("GetValuesFromTheForm"), QStringLiteral("The ''Reminders'' value shown may be invalid."), [this] {
        // checkedId is -1 when no button is selected; 0, don't display reminders, is stored then.
        const int selected = m_remindersGroup->checkedId();
        state().cfg(Cfg::Misc)[MiscCfg::RemindersAtStartup] = QString::number(selected >= 0 ? selected : 0);
    });
    reported(name("GetValuesFromTheForm"), QString(), [this] {
        QStringList& misc = state().cfg(Cfg::Misc);
        // In the order of ProgramKind, as m_chosenPaths is. An empty slot means nothing was picked
        // for that kind in this window, and its stored path is left as it is.
        const std::array<int, 3> elements{MiscCfg::BackupProgram, MiscCfg::BrowserProgram, MiscCfg::EmailProgram};
        for (size_t k = 0; k < elements.size(); ++k)
            if (!m_chosenPaths[k].isEmpty())
                misc[elements[k]] = m_chosenPaths[k];
    });
}

bool frmDefaults::SaveDefaultsFormData()
{
    const bool saved = reported(name("SaveDefaultsFormData"), QStringLiteral("Saving the defaults failed."), [this] {
        // Must come before the writers, which are given no values and so store what the arrays
        // hold by then.
        GetValuesFromTheForm();
        // Without a main window there is no toolbar to refresh, and the save goes on.
        if (MainWindow* main = MainWindow::instance()) {
            main->SetToolbarState();
            main->SetToolTipsDisplay();
        }
        // The three files change together or not at all.
        CodeMod::FileGroup group;
        frmCfg::WriteMiscCfg();
        frmCfg::WritePrinterCfg();
        frmCfg::WriteDataFontCfgAsStored();
        // Joins the group with the number and the date order too, so an error in any of these
        // writes skips the commit for all of them.
        StoreSnapshotsKept(spnSnapshotsKept->value());
        // Read once from the item's data, so that the file and the program's state get the same
        // choice.
        const auto dateOrder = static_cast<CodeMod::DateOrderChoice>(cboDateOrder->currentData().toInt());
        StoreDateOrder(dateOrder);
        // Has to come before the state takes the new date order: if it throws, the lines below are
        // skipped and the program goes on with the old order.
        group.commit();
        // Every date shown from now on takes the order, the open grids too.
        state().dateOrder = int(dateOrder);
        // Goes through every widget of the program, not just this window's. update only queues a
        // repaint, so none is drawn inside the loop.
        for (QWidget* w : QApplication::allWidgets())
            w->update();
    });
    if (!saved)
        return false;
    MessageBox::MsgBox(QStringLiteral("Data has been saved."), 0, Title, QString(), 0, false, MessageBox::AlignCentre);
    // Reached only after a successful save, so after a failed one closing still asks. With Save
    // And Exit, this is what keeps done from asking again.
    m_changed = false;
    return true;
}

// ---------------------------------------------------------------- closing

void frmDefaults::done(int result)
{
    // Accepting, rejecting and closing the dialog all end up here. The question below handles
    // events while it waits, so a second call could come in; the flag makes it return at once. It
    // isn't reset, because Open deletes the window after exec returns.
    if (m_closing)
        return;
    m_closing = true;
    if (m_searching) {
        // cancel doesn't wait for the walk to end. If finished still arrives afterwards,
        // searchFinished sees m_closing and leaves out its message and the change of focus.
        m_stop = true;
        m_search->cancel();
    }
    if (m_changed) {
        try {
            const int answer = MessageBox::MsgBox(QStringLiteral("Data appears to have been changed.  Save it?"), MessageBox::vbYesNo, Title);
            if (answer == MessageBox::vbYes && !printerFontMissing())
                SaveDefaultsFormData();
        } catch (...) {
            MessageBox::DisplayErrorMessage(currentError().trail(name("Form_QueryUnload")));
        }
    }
    // Has a try of its own, as the question above does: an error is shown, and the steps that
    // follow still run, so the dialog does close.
    try {
        CodeMod::CloseTheHelpWindow();
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError().trail(name("Form_Unload")));
    }
    // Each setOverrideCursor adds a cursor to a stack, so one call may not be enough. The loop
    // empties the stack, and no wait cursor outlives the window.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::done(result);
}

bool frmDefaults::eventFilter(QObject* watched, QEvent* event)
{
    // Return or the space bar on a path picks it, as a click does.
    if (watched == lvwBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key, Key_Enter the one on the keypad. Without a current item the
        // key is passed on as usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && lvwBox->currentItem()) {
            lvwBox_ItemClick(lvwBox->currentItem());
            // Ends the event here. Passed on, a Return could reach the dialog and press its
            // default button, Save And Exit.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- programs

void frmDefaults::UpdateProgramFrame(ProgramKind kind)
{
    reported(name("UpdateProgramFrame"), QString(), [this, kind] {
        // The three kinds share this frame's controls, so the handlers rely on this to know whose
        // suggestions to use and which slot of m_chosenPaths to fill.
        m_programKind = kind;
        const ProgramFrameInfo info = ProgramFrame(kind);
        fraDisplay[3]->setTitle(info.caption);
        clearGroup(m_suggestionGroup);
        for (int i = 0; i < int(optSuggestion.size()); ++i) {
            QRadioButton* b = optSuggestion[size_t(i)];
            // A kind may have fewer suggestions than there are buttons; the spare ones lose their
            // text and are hidden.
            const bool used = i < info.suggestions.size();
            b->setText(used ? info.suggestions[i].caption : QString());
            b->setVisible(used);
        }
        // With -1 no button is selected, which holds only because the group was cleared above.
        // setChecked doesn't emit clicked, so the name comes from namePreset below and not from
        // optSuggestion_Click.
        if (info.suggestionSelected >= 0)
            optSuggestion[size_t(info.suggestionSelected)]->setChecked(true);
        // Keeps txtSuggestedProgram_Change from taking the preset for the user's typing, which
        // would mark the window changed on merely viewing the page.
        m_loading = true;
        txtSuggestedProgram->setText(info.namePreset);
        lvwBox->clear();
        txtPresentDefaultPathname->setText(state().cfg(Cfg::Misc, info.miscElement));
        m_loading = false;
        txtSuggestedProgram->setFocus();
    });
}

void frmDefaults::optSuggestion_Click(int index)
{
    reported(name("optSuggestion_Click"), QString(), [this, index] {
        const ProgramFrameInfo info = ProgramFrame(m_programKind);
        if (index >= info.suggestions.size())
            return;
        // "Other" has an empty program, so the box is emptied for the user to type in. If the text
        // really changes, txtSuggestedProgram_Change clears the earlier results.
        txtSuggestedProgram->setText(info.suggestions[index].program);
        txtSuggestedProgram->setFocus();
    });
}

void frmDefaults::txtSuggestedProgram_Change()
{
    if (m_loading)
        return;
    reported(name("txtSuggestedProgram_Change"), QString(), [this] {
        // The listed paths were found for the old name, so they go with it. Only the display is
        // cleared here; cmdFindProgram_Click drops the chosen path itself.
        lvwBox->clear();
        txtPresentDefaultPathname->clear();
        m_changed = true;
    });
}

void frmDefaults::setSearchControlsEnabled(bool enabled)
{
    // Disabling the frame disables the option buttons in it. The user then can't turn to another
    // program kind during a search, and the matches stay with the kind they were sought for.
    fraOptionButtons->setEnabled(enabled);
    txtSuggestedProgram->setEnabled(enabled);
    for (QRadioButton* b : optSuggestion)
        b->setEnabled(enabled);
    for (QPushButton* b : cmdFindProgram)
        b->setEnabled(enabled);
    for (QPushButton* b : cmdButton)
        b->setEnabled(enabled);
    // The reverse of all the others: Cancel can be pressed exactly while they can't.
    cmdCancelFind->setEnabled(!enabled);
}

void frmDefaults::cmdFindProgram_Click(int button)
{
    reported(name("cmdFindProgram_Click"), QString(), [this, button] {
        if (m_searching)
            return;
        if (txtSuggestedProgram->text().isEmpty()) {
            MessageBox::MsgBox(QStringLiteral("          Please enter the name of a program to use for this default.  Don't include a path (to the program) in the program's name."),
                               0, MessageBox::ApplicationTitle());
            txtSuggestedProgram->setFocus();
            return;
        }
        lvwBox->clear();
        prgBar->setValue(0);
        prgBar->show();
        // Kept in a member because the search goes on after this method returns, and
        // searchFinished names it in its message even if nothing was found.
        m_searchName = txtSuggestedProgram->text().trimmed();
        txtPresentDefaultPathname->clear();
        // Drops the earlier pick of this kind. If the user picks nothing from the new results, a
        // save leaves the stored path alone.
        m_chosenPaths[size_t(kindIndex(m_programKind))].clear();

        // The controls, flags and counter are set before the search starts, since the handlers of
        // found and finished rely on them as soon as it reports.
        setSearchControlsEnabled(false);
        m_stop = false;
        m_searching = true;
        m_found = 0;
        tmrProgressBar->start();

        QStringList roots;
        // A replacement set for testing serves both buttons and is told which was pressed.
        // Otherwise button 0 walks the system's root volume and button 1 every local volume.
        if (searchRoots())
            roots = searchRoots()(button);
        else if (button == 0)
            roots << SystemRootVolume();
        else
            roots = LocalVolumeRoots();
        m_search->start(roots, m_searchName);
    });
}

void frmDefaults::cmdCancelFind_Click()
{
    // Set in addition to cancelling, because the walk may reach its end by itself just before it
    // notices and report that it wasn't cancelled. searchFinished checks both and stays silent.
    m_stop = true;
    m_search->cancel();
}

void frmDefaults::searchFinished(bool cancelled)
{
    tmrProgressBar->stop();
    prgBar->hide();
    // The user gets a message only for a search that ran to its end; after a cancel, or while the
    // window closes, just the controls are restored.
    if (!cancelled && !m_stop && !m_closing) {
        if (m_found > 0)
            MessageBox::MsgBox(QStringLiteral("           Finished searching.  Select the appropriate program file to use for your default file."), 0,
                               MessageBox::ApplicationTitle());
        else
            MessageBox::MsgBox(QStringLiteral("           Searching is finished, but ''") + m_searchName + QStringLiteral("'' wasn't found."), 0,
                               MessageBox::ApplicationTitle());
    }
    setSearchControlsEnabled(true);
    // lvwBox_ItemClick ignores the list until this is cleared, so a path can be picked only once
    // the search is over.
    m_searching = false;
    // With the focus on the list, Return and the space bar pick a path straight away through
    // eventFilter.
    if (!m_closing)
        lvwBox->setFocus();
}

void frmDefaults::lvwBox_ItemClick(QTreeWidgetItem* item)
{
    if (!item || m_searching)
        return;
    reported(name("lvwBox_ItemClick"), QString(), [this, item] {
        const QString path = item->text(0);
        // Kept for the kind shown, to be copied into Misc by the next save. After a No below the
        // pick therefore isn't lost: a later save stores it, and m_changed makes closing ask.
        m_chosenPaths[size_t(kindIndex(m_programKind))] = path;
        m_loading = true;
        txtPresentDefaultPathname->setText(path);
        m_loading = false;
        m_changed = true;
        const int answer = MessageBox::MsgBox(QStringLiteral("Do you want to ''save'' your selection?"), MessageBox::vbYesNo,
                                              MessageBox::ApplicationTitle());
        // Yes saves the whole window and not the path alone, as SaveDefaultsFormData collects the
        // values of every page.
        if (answer == MessageBox::vbYes && !printerFontMissing())
            SaveDefaultsFormData();
    });
}

} // namespace Settings
