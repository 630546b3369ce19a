/*
 * Runs a modal window that turns selected grid rows into printed labels or envelopes. DisplayForm
 * creates the window, load fills it from the record set, the address file and the stored settings,
 * and exec then holds control until done saves the choices and puts the report margins back. While
 * the window is open, four entries of the printer configuration hold the label margins: load swaps
 * them in, frmLabelMargins edits them in place, and currentSettings reads them, so they must be
 * saved first and restored last. PrintLabels steps through the list entries, gathers text into a
 * document and passes it to PrintMod::PrintRTF once a page has its number of sets.
 */
#include "print/frmLabels.h"

#include "base/CfgTable.h"
#include "msgbox/MessageBox.h"
#include "print/PrintMod.h"
#include "print/ReportText.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/ToolWindow.h"
#include "widgets/MainWindow.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Printing {

namespace {

// These point to the open windows and are null otherwise. The constructors set them and the
// destructors clear them; neither pointer owns its window.
frmLabels* g_labels = nullptr;
frmLabelMargins* g_margins = nullptr;


QString name(const char* procedure) { return QStringLiteral("frmLabels.") + QLatin1String(procedure); }

// Runs a handler's body and shows a failure as a message instead of letting it travel on. Qt
// doesn't support exceptions that leave a slot, so handlers that can throw go through here. The
// caller carries on after a failure, which done relies on.
template <typename F>
void reported(const QString& procedure, F&& body)
{
    try {
        withTrail(procedure, QString(), std::forward<F>(body));
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

QPushButton* makeButton(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // In a QDialog a push button is an auto-default button unless told otherwise, and Enter in
    // another widget could then click it.
    button->setAutoDefault(false);
    CodeMod::ApplyCommandButtonDefaults(button);
    return button;
}

// The return address as the file holds it, line breaks and all.
QString readAddressFile()
{
    QFile file(CodeMod::CreateDataFolderPathname(QStringLiteral("Address.txt")));
    // A missing file is an empty address, not an error. A file that exists but won't open throws
    // instead, so it can't be mistaken for an empty one.
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        throw QbxError(QbxError::FileAccess, QStringLiteral("Path/File access error:  ''Address.txt'' couldn't be read."));
    return CodeMod::DecodeText(file.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The window's own keys: Ctrl+P and F1.
bool isLabelsKey(const QKeyEvent* key)
{
    // Only Ctrl, Alt and Shift count, so Ctrl+Shift+P is not a match, while other flags such as
    // the keypad's are ignored.
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    return (mods == Qt::ControlModifier && key->key() == Qt::Key_P) || (mods == Qt::NoModifier && key->key() == Qt::Key_F1);
}

// Gives the position of the first checked button, which for the placement buttons is also the
// number of steps. With none checked the answer is 0, the same as no steps.
int checkedIndex(const auto& buttons)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return int(i);
    return 0;
}

} // namespace

frmLabels* frmLabels::instance() { return g_labels; }

// Builds the widgets and connects their signals, but puts in no record or setting; load does that
// afterwards. As the signals are live by then, load has to hold m_loading while it sets the
// widgets.
frmLabels::frmLabels() : QDialog(MainWindow::instance(), Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmLabels"));
    CodeMod::BuildToolWindowFrame(this, lblControlBar, cmdExit);

    auto* body = new QGridLayout(this);
    body->setContentsMargins(12, 32, 12, 12);
    body->setHorizontalSpacing(12);

    // The return address and its options.
    auto* from = new QGroupBox(QStringLiteral("  Return Address  "), this);
    from->setObjectName(QStringLiteral("fraFromAddress"));
    auto* fromLayout = new QVBoxLayout(from);
    rtfFromAddress = new QTextEdit(from);
    rtfFromAddress->setObjectName(QStringLiteral("rtfFromAddress"));
    // Pasted text arrives without formatting, so the box's own font is the only one in play and
    // toPlainText loses no styling the user saw.
    rtfFromAddress->setAcceptRichText(false);
    chkIncludeFromAddress = new QCheckBox(QStringLiteral("Include Return Address"), from);
    chkIncludeFromAddress->setObjectName(QStringLiteral("chkIncludeFromAddress"));
    auto* fromOptions = new QHBoxLayout;
    auto* fromGroup = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        optFromFont[size_t(i)] = new QRadioButton(i == 0 ? QStringLiteral("10 Point") : QStringLiteral("12 Point"), from);
        optFromFont[size_t(i)]->setObjectName(QStringLiteral("optFromFont(%1)").arg(i));
        fromGroup->addButton(optFromFont[size_t(i)], i);
        fromOptions->addWidget(optFromFont[size_t(i)]);
    }
    chkBold[0] = new QCheckBox(QStringLiteral("Bold"), from);
    chkBold[0]->setObjectName(QStringLiteral("chkBold(0)"));
    fromOptions->addWidget(chkBold[0]);
    fromLayout->addWidget(rtfFromAddress, 1);
    fromLayout->addWidget(chkIncludeFromAddress);
    fromLayout->addLayout(fromOptions);

    // The list of selected records and the mailing address.
    auto* to = new QGroupBox(QStringLiteral("  Mailing Address  "), this);
    to->setObjectName(QStringLiteral("fraToAddress"));
    auto* toLayout = new QVBoxLayout(to);
    lstAddresses = new QListWidget(to);
    lstAddresses->setObjectName(QStringLiteral("lstAddresses"));
    rtfToAddress = new QTextEdit(to);
    rtfToAddress->setObjectName(QStringLiteral("rtfToAddress"));
    rtfToAddress->setAcceptRichText(false);
    auto* toOptions = new QHBoxLayout;
    auto* toGroup = new QButtonGroup(this);
    const QStringList toSizes{"10 Point", "12 Point", "14 Point"};
    for (int i = 0; i < 3; ++i) {
        optToFont[size_t(i)] = new QRadioButton(toSizes[i], to);
        optToFont[size_t(i)]->setObjectName(QStringLiteral("optToFont(%1)").arg(i));
        toGroup->addButton(optToFont[size_t(i)], i);
        toOptions->addWidget(optToFont[size_t(i)]);
    }
    chkBold[1] = new QCheckBox(QStringLiteral("Bold"), to);
    chkBold[1]->setObjectName(QStringLiteral("chkBold(1)"));
    toOptions->addWidget(chkBold[1]);
    toLayout->addWidget(lstAddresses, 1);
    toLayout->addWidget(rtfToAddress, 2);
    toLayout->addLayout(toOptions);

    // Placing: steps across and down, sets per page, and the preview sheet.
    auto* place = new QGroupBox(QStringLiteral("  Placement  "), this);
    place->setObjectName(QStringLiteral("fraPlacement"));
    auto* placeLayout = new QGridLayout(place);
    placeLayout->addWidget(new QLabel(QStringLiteral("Across"), place), 0, 0);
    // Across and down each need their own group: radio buttons with the same parent are otherwise
    // exclusive as one set, and choosing a step down would clear the step across.
    auto* across = new QButtonGroup(this);
    for (int i = 0; i < 9; ++i) {
        optHorizontal[size_t(i)] = new QRadioButton(QString::number(i), place);
        optHorizontal[size_t(i)]->setObjectName(QStringLiteral("optHorizontal(%1)").arg(i));
        across->addButton(optHorizontal[size_t(i)], i);
        placeLayout->addWidget(optHorizontal[size_t(i)], 0, i + 1);
    }
    placeLayout->addWidget(new QLabel(QStringLiteral("Down"), place), 1, 0);
    auto* down = new QButtonGroup(this);
    for (int i = 0; i < 7; ++i) {
        optVertical[size_t(i)] = new QRadioButton(QString::number(i), place);
        optVertical[size_t(i)]->setObjectName(QStringLiteral("optVertical(%1)").arg(i));
        down->addButton(optVertical[size_t(i)], i);
        placeLayout->addWidget(optVertical[size_t(i)], 1, i + 1);
    }
    cboSets = new QComboBox(place);
    cboSets->setObjectName(QStringLiteral("cboSets"));
    cboSets->setEditable(false);
    placeLayout->addWidget(new QLabel(QStringLiteral("Sets Per Page"), place), 2, 0, 1, 3);
    placeLayout->addWidget(cboSets, 2, 3, 1, 7);

    picSheet = new QFrame(this);
    picSheet->setObjectName(QStringLiteral("picSheet"));
    picSheet->setFrameShape(QFrame::Box);
    // A child widget normally lets its parent's background show through, so without this the white
    // of the palette wouldn't be painted.
    picSheet->setAutoFillBackground(true);
    QPalette sheet = picSheet->palette();
    sheet.setColor(QPalette::Window, Qt::white);
    sheet.setColor(QPalette::WindowText, Qt::black);
    picSheet->setPalette(sheet);
    picSheet->setMinimumSize(CodeMod::TwipsToPixelsX(4200), CodeMod::TwipsToPixelsY(2100));
    lblFromSample = new QLabel(QStringLiteral("Return\nAddress"), picSheet);
    lblFromSample->setObjectName(QStringLiteral("lblFromSample"));
    lblFromSample->move(CodeMod::TwipsToPixelsX(120), CodeMod::TwipsToPixelsY(120));
    lblToSample = new QLabel(QStringLiteral("Mailing\nAddress"), picSheet);
    lblToSample->setObjectName(QStringLiteral("lblToSample"));
    // The samples sit on the sheet without a layout, so they must be resized by hand once the
    // smaller font is set. Their positions are set by move.
    for (QLabel* sample : {lblFromSample, lblToSample}) {
        QFont f = sample->font();
        f.setPointSizeF(6);
        sample->setFont(f);
        sample->adjustSize();
    }

    auto* buttons = new QHBoxLayout;
    cmdPrint[0] = makeButton(this, QStringLiteral("cmdPrint(0)"), QStringLiteral("Print &Single"));
    cmdPrint[1] = makeButton(this, QStringLiteral("cmdPrint(1)"), QStringLiteral("Print &All"));
    cmdMargins = makeButton(this, QStringLiteral("cmdMargins"), QStringLiteral("Set &Margins"));
    cmdHelp = makeButton(this, QStringLiteral("cmdHelp"), QStringLiteral("&Help"));
    for (QPushButton* b : {cmdPrint[0], cmdPrint[1], cmdMargins, cmdHelp})
        buttons->addWidget(b);
    // Stays hidden until load finds more than one address in the list.
    cmdPrint[1]->hide();

    body->addWidget(from, 0, 0);
    body->addWidget(to, 0, 1, 2, 1);
    body->addWidget(place, 1, 0);
    body->addWidget(picSheet, 2, 0);
    body->addLayout(buttons, 2, 1, Qt::AlignBottom);

    // Row -1 means no current entry. During load the signal is ignored, and load picks the first
    // address itself at the end.
    connect(lstAddresses, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_loading && row >= 0)
            reported(name("lstAddresses_Click"), [this, row] { chooseAddress(row); });
    });
    connect(chkIncludeFromAddress, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            reported(name("chkIncludeFromAddress_Click"), [this, on] { includeFromAddress(on); });
    });
    // A change of radio button sends toggled twice, once for the button going off and once for the
    // one going on; testing `on` lets just the new size through. There is no m_loading test here,
    // so load sets the exact size after checking a button.
    for (int i = 0; i < 2; ++i)
        connect(optFromFont[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                setBoxSize(rtfFromAddress, i == 0 ? 10 : 12);
        });
    // The index gives the size: 0 is 10 points, 1 is 12 and 2 is 14.
    for (int i = 0; i < 3; ++i)
        connect(optToFont[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                setBoxSize(rtfToAddress, 10 + 2 * i);
        });
    // Index 0 is the return address and 1 the mailing address. The handler is quiet during load,
    // which sets bold on both fonts directly.
    for (int i = 0; i < 2; ++i)
        connect(chkBold[size_t(i)], &QCheckBox::toggled, this, [this, i](bool on) {
            if (m_loading)
                return;
            QTextEdit* box = i == 0 ? rtfFromAddress : rtfToAddress;
            QFont f = box->font();
            f.setBold(on);
            box->setFont(f);
        });
    // moveSample runs for both the button going off and the one going on. It works out the whole
    // position from the current state each time, so the last call settles it.
    for (QRadioButton* b : optHorizontal)
        connect(b, &QRadioButton::toggled, this, [this] { moveSample(); });
    for (QRadioButton* b : optVertical)
        connect(b, &QRadioButton::toggled, this, [this] { moveSample(); });
    connect(cmdPrint[0], &QPushButton::clicked, this, [this] { PrintLabels(false); });
    connect(cmdPrint[1], &QPushButton::clicked, this, [this] { PrintLabels(true); });
    connect(cmdMargins, &QPushButton::clicked, this, [this] { frmLabelMargins::DisplayForm(this); });
    connect(cmdHelp, &QPushButton::clicked, this,
            [] { reported(name("cmdHelp_Click"), [] { CodeMod::CallForHelp(state().helpFilePath, 21600); }); });

    MakeAdjustmentsToForm();
    // Set last, because a constructor that throws never gets its destructor run, and a pointer set
    // earlier would be left dangling.
    g_labels = this;
}

frmLabels::~frmLabels()
{
    if (g_labels == this)
        g_labels = nullptr;
}

void frmLabels::MakeAdjustmentsToForm()
{
    CodeMod::SizeFromLayout(this);
}

// Owns the window from creation to the delete at the end. `form` is declared outside the try so
// that the error path can still reach a window that was only partly loaded.
void frmLabels::DisplayForm(Views::DataSource& dataControl, Views::DataGrid& grid, int typeOfRecords)
{
    frmLabels* form = nullptr;
    try {
        withTrail(name("DisplayForm"), QStringLiteral("Can't display the ''Print Labels'' form."), [&] {
            if (grid.selectedRows().isEmpty()) {
                MessageBox::MsgBox(QStringLiteral("No records have been selected for printing."), 0, QStringLiteral("Print Records"),
                                   QString(), 0, true, MessageBox::AlignCentre);
                return;
            }
            // Only one window may be open, since a second would save the label margins as if they
            // were the report margins. `form` is still null when this throws, so the error path
            // leaves the open window's margins alone.
            if (g_labels)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The labels window is already showing"));
            form = new frmLabels;
            form->load(dataControl, grid, typeOfRecords);
            CodeMod::PlaceLabelControlBar(form, QStringLiteral("Print Labels/Envelopes"));
            CodeMod::CenterForm(form, 1.3);
            // Blocks until the window closes. By then done has saved the settings and restored the
            // margins.
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        // m_savedMargins is empty if the failure came before load saved the margins, and then
        // there is nothing to put back. Once filled, it has at least four entries, so the indexing
        // below stays in range.
        if (form) {
            // What the window changed is put back even when it didn't open.
            if (!form->m_savedMargins.isEmpty())
                for (int i = 0; i < 4; ++i)
                    state().cfg(Cfg::Printer, PrinterCfg::TopMargin + i) = form->m_savedMargins[i];
            form->hide();
        }
    }
    delete form;
}

// Fills the window in a fixed order: save the report margins, set fonts and addresses, apply the
// stored settings, then show the first record. A throw leaves m_loading set, which doesn't matter
// because DisplayForm then deletes the window.
void frmLabels::load(Views::DataSource& dataControl, Views::DataGrid& grid, int typeOfRecords)
{
    m_loading = true;
    m_source = &dataControl;
    m_type = typeOfRecords;
    QStringList& printer = state().cfg(Cfg::Printer);
    // Must come before the label margins are written over these entries further down. A short list
    // is padded with empty strings so that there are four values to restore.
    m_savedMargins = printer.mid(PrinterCfg::TopMargin, 4);
    while (m_savedMargins.size() < 4)
        m_savedMargins << QString();

    // Both boxes show the data font's name and italic flag.
    const QFont dataFont = CodeMod::DataFont();
    for (QTextEdit* box : {rtfFromAddress, rtfToAddress}) {
        QFont f = box->font();
        f.setFamily(dataFont.family());
        f.setItalic(dataFont.italic());
        box->setFont(f);
    }
    rtfFromAddress->setPlainText(readAddressFile());

    const Views::RecordSet* rs = dataControl.recordset();
    if (!rs)
        throw QbxError::objectNotSet(QStringLiteral("DataControl"));
    for (int row : grid.selectedRows()) {
        lstAddresses->addItem(LabelListEntry(*rs, row, typeOfRecords));
        // List entry i and m_bookmarks[i] belong to the same record, so the two must grow
        // together. A bookmark is kept rather than the row number, and chooseAddress looks the row
        // up again when it needs it.
        m_bookmarks << rs->bookmark(row);
    }
    cmdPrint[1]->setVisible(lstAddresses->count() > 1);

    const LabelSettings s = ReadLabelSettings();
    QFont fromFont = rtfFromAddress->font();
    fromFont.setBold(s.fromBold);
    rtfFromAddress->setFont(fromFont);
    QFont toFont = rtfToAddress->font();
    toFont.setBold(s.toBold);
    rtfToAddress->setFont(toFont);
    // Checks the nearest button at or above the stored size, or the largest. Checking it also sets
    // the box to the button's size, so setBoxSize must follow to bring back the exact value: a
    // stored 11 checks 12 Point, sets 12, then returns to 11.
    optFromFont[s.fromSize <= 10 ? 0 : 1]->setChecked(true);
    optToFont[s.toSize <= 10 ? 0 : (s.toSize <= 12 ? 1 : 2)]->setChecked(true);
    setBoxSize(rtfFromAddress, s.fromSize);
    setBoxSize(rtfToAddress, s.toSize);
    // The steps index fixed arrays without a bounds test, so the settings must hold 0 to 8 across
    // and 0 to 6 down.
    optHorizontal[size_t(s.stepsAcross)]->setChecked(true);
    optVertical[size_t(s.stepsDown)]->setChecked(true);
    // The toggled handler is silent during load, so the unchecked case is applied by hand. The
    // checked case needs nothing more, as the address text is already in the box.
    chkIncludeFromAddress->setChecked(s.includeFrom);
    if (!s.includeFrom)
        includeFromAddress(false);
    // From here until done, the printer configuration holds the label margins. They are written
    // only after the old values are in m_savedMargins.
    printer[PrinterCfg::TopMargin] = s.top;
    printer[PrinterCfg::LeftMargin] = s.left;
    printer[PrinterCfg::RightMargin] = s.right;
    printer[PrinterCfg::BottomMargin] = s.bottom;
    chkBold[0]->setChecked(s.fromBold);
    chkBold[1]->setChecked(s.toBold);

    // The position in this list plus one is the number of sets per page, so index 0 is 1 and index
    // 5 is 6. PrintLabels depends on that order.
    cboSets->addItem(QStringLiteral("1 Label or Envelope"));
    for (int n = 2; n <= 6; ++n)
        cboSets->addItem(QString::number(n) + QStringLiteral(" Labels"));
    cboSets->setCurrentIndex(0);
    m_loading = false;

    lstAddresses->setCurrentRow(0);
    // Called directly because currentRowChanged fires only when the row really changes. An error
    // here also leaves load and stops the window from opening, whereas the signal handler would
    // just report it.
    chooseAddress(0);
    moveSample();
}

// Changes the size alone and keeps family, bold and italic. The box's font is where the size is
// kept: PrintLabels and currentSettings both read it back from there.
void frmLabels::setBoxSize(QTextEdit* box, double points)
{
    QFont f = box->font();
    f.setPointSizeF(points);
    box->setFont(f);
}

void frmLabels::chooseAddress(int index)
{
    // m_source is a QPointer and turns null if the data source is destroyed, so it is tested on
    // each call along with the index. An empty list also ends here, with the box unchanged.
    if (index < 0 || index >= m_bookmarks.size() || !m_source || !m_source->recordset())
        return;
    const Views::RecordSet& rs = *m_source->recordset();
    const int row = rs.rowOfBookmark(m_bookmarks[index]);
    // The bookmark no longer leads to a row, so the error is raised before the box is touched.
    if (row < 0)
        throw QbxError(QbxError::NoCurrentRecord, QStringLiteral("No current record:  the record is no longer in the list."));
    rtfToAddress->setPlainText(LabelAddress(rs, row, m_type));
}

// Clearing and disabling the box belong together: done writes the address file only when the box
// is enabled, so an enabled but cleared box would save an empty address. Switching back on reads
// the file again, so text typed before switching off isn't kept.
void frmLabels::includeFromAddress(bool on)
{
    if (on) {
        rtfFromAddress->setEnabled(true);
        rtfFromAddress->setPlainText(readAddressFile());
        lblFromSample->show();
    } else {
        rtfFromAddress->clear();
        rtfFromAddress->setEnabled(false);
        lblFromSample->hide();
    }
    moveSample();
}

int frmLabels::stepsAcross() const { return checkedIndex(optHorizontal); }
int frmLabels::stepsDown() const { return checkedIndex(optVertical); }

// Places the mailing sample in twips from the sheet's top left corner. With the return address
// shown, 3 steps across and 2 down give left 120 + 960 = 1080 and top 720 + 320 = 1040; without
// it, top is 440. The furthest position is 2680 by 1680, inside the sheet's minimum of 4200 by
// 2100.
void frmLabels::moveSample()
{
    const int left = 120 + 320 * stepsAcross();
    const int top = (chkIncludeFromAddress->isChecked() ? 720 : 120) + 160 * stepsDown();
    lblToSample->move(CodeMod::TwipsToPixelsX(left), CodeMod::TwipsToPixelsY(top));
}

// Selects the entry so that the list follows the printing, then fills the box directly, since
// selecting the row that is already current sends no signal. An error from the direct call reaches
// PrintLabels and ends the run.
QString frmLabels::placedAddress(int index)
{
    lstAddresses->setCurrentRow(index);
    chooseAddress(index);
    return PlaceMailingAddress(rtfToAddress->toPlainText(), stepsAcross(), stepsDown());
}

void frmLabels::PrintLabels(bool all)
{
    reported(name("cmdPrint_Click"), [this, all] {
        // Fonts and options are read once, before the loop starts changing the mailing box. Both
        // addresses print in the return box's family, which load made the same for the two boxes.
        const QString fontName = rtfFromAddress->font().family();
        const QString fromText = rtfFromAddress->toPlainText();
        const double fromSize = rtfFromAddress->font().pointSizeF();
        const double toSize = rtfToAddress->font().pointSizeF();
        const bool fromBold = chkBold[0]->isChecked();
        const bool toBold = chkBold[1]->isChecked();
        const bool include = chkIncludeFromAddress->isChecked();

        QList<int> entries;
        // A single print takes the current row, or entry 0 when the list reports -1 for no current
        // row.
        if (all)
            for (int i = 0; i < lstAddresses->count(); ++i)
                entries << i;
        else
            entries << std::max(0, lstAddresses->currentRow());
        // Must be at least 1, as it is the divisor below. A single print ignores the sets list and
        // takes a page of its own.
        const int perPage = all ? cboSets->currentIndex() + 1 : 1;

        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors stack, so each one set needs one restore. The destructor sees to that
        // on a normal end, a cancelled job and a throw alike, and it runs before the error message
        // appears.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        auto fresh = [] {
            auto doc = std::make_unique<QTextDocument>();
            doc->setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 10));
            return doc;
        };
        // Adds text at the end with its own format, so the two addresses in one document can
        // differ in size and weight. A new cursor starts at the beginning, hence the move; the
        // line break makes the next piece start on its own line.
        auto append = [](QTextDocument& doc, const QString& text, const QString& family, double size, bool bold) {
            QTextCursor cursor(&doc);
            cursor.movePosition(QTextCursor::End);
            QTextCharFormat format;
            format.setFontFamilies({family});
            format.setFontPointSize(size);
            format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
            cursor.insertText(text + QLatin1Char('\n'), format);
        };
        std::unique_ptr<QTextDocument> doc = fresh();
        int sets = 0;
        for (int entry : entries) {
            const QString mailing = placedAddress(entry);
            if (include)
                append(*doc, fromText, fontName, fromSize, fromBold);
            append(*doc, mailing, fontName, toSize, toBold);
            ++sets;
            // A page goes out whenever the count reaches a multiple of perPage. With 5 entries and
            // 2 per page, pages print after the second and fourth, and the fifth is left for the
            // check after the loop.
            if (sets % perPage == 0) {
                if (!PrintMod::PrintRTF(*doc))
                    return; // the user cancelled the job
                // A new document for the next page; otherwise the sets already printed would print
                // again.
                doc = fresh();
            }
        }
        // Prints the last, partly filled page. When the sets divide evenly, as 4 by 2, the
        // document is empty and is not sent.
        if (sets % perPage != 0)
            PrintMod::PrintRTF(*doc);
    });
}

// Collects the choices from the widgets, but the margins from the printer configuration, where
// frmLabelMargins stores them. It therefore has to run before done puts the report margins back.
LabelSettings frmLabels::currentSettings() const
{
    LabelSettings s;
    s.toBold = chkBold[1]->isChecked();
    s.toSize = rtfToAddress->font().pointSizeF();
    s.fromBold = chkBold[0]->isChecked();
    s.fromSize = rtfFromAddress->font().pointSizeF();
    s.stepsAcross = stepsAcross();
    s.stepsDown = stepsDown();
    s.includeFrom = chkIncludeFromAddress->isChecked();
    const QStringList& printer = state().cfg(Cfg::Printer);
    s.top = printer.value(PrinterCfg::TopMargin);
    s.left = printer.value(PrinterCfg::LeftMargin);
    s.right = printer.value(PrinterCfg::RightMargin);
    s.bottom = printer.value(PrinterCfg::BottomMargin);
    return s;
}

bool frmLabels::event(QEvent* event)
{
    // Ctrl+P and F1 are the window's, before any menu shortcut.
    if (event->type() == QEvent::ShortcutOverride && isLabelsKey(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // firing a shortcut, so it arrives in keyPressEvent.
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

void frmLabels::keyPressEvent(QKeyEvent* event)
{
    // Other keys go to QDialog, which among other things closes the window on Escape.
    if (!isLabelsKey(event)) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    // isLabelsKey lets through just two keys, so whatever isn't F1 from here on is Ctrl+P.
    if (event->key() == Qt::Key_F1) {
        cmdHelp->click();
        return;
    }
    // A single set needs a mailing address; the return address is optional.
    if (rtfToAddress->toPlainText().trimmed().isEmpty()) {
        MessageBox::MsgBox(QStringLiteral("There is nothing to print."), 0, MessageBox::ApplicationTitle());
        return;
    }
    PrintLabels(false);
}

// QDialog's accept and reject both end up here, and so does closing the window, so saving and
// restoring are done in this one place.
void frmLabels::done(int result)
{
    // A second call can come while the first is still at work, for instance while an error message
    // is open; it must not save and restore again.
    if (m_closing)
        return;
    m_closing = true;
    reported(name("Form_Unload"), [this] {
        // The box is disabled when the return address is left out, and it is then empty. Skipping
        // the save keeps the stored address for the next time.
        if (rtfFromAddress->isEnabled())
            CodeMod::SaveFileAtomically(CodeMod::CreateDataFolderPathname(QStringLiteral("Address.txt")), rtfFromAddress->toPlainText().toUtf8());
        // Has to come before the margins are restored, or the report margins would be saved as
        // label margins.
        WriteLabelSettings(currentSettings());
    });
    // The report margins come back whatever happened above.
    for (int i = 0; i < 4; ++i)
        state().cfg(Cfg::Printer, PrinterCfg::TopMargin + i) = m_savedMargins.value(i);
    // Trouble with closing the help window is dropped silently so that QDialog::done is still
    // reached and exec can return.
    try {
        CodeMod::CloseTheHelpWindow();
    } catch (...) {
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------- margins

frmLabelMargins* frmLabelMargins::instance() { return g_margins; }

frmLabelMargins::frmLabelMargins(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLabelMargins"));
    setWindowTitle(QStringLiteral("Set Label Margins"));
    setModal(true);
    auto* body = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    // The position of each title is also the offset from PrinterCfg::TopMargin used for reading
    // and storing, so this order must match that of the four configuration entries.
    const QStringList titles{"Top", "Left", "Right", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(titles[i], this));
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("cboMargins(%1)").arg(i));
        column->addWidget(box);
        lists->addLayout(column);
        cboMargins[size_t(i)] = box;
        // Fires for changes made in code as well as by the user, which is why store tests
        // m_loading.
        connect(box, &QComboBox::currentIndexChanged, this, [this] { store(); });
    }
    body->addLayout(lists);
    cmdHelp = makeButton(this, QStringLiteral("cmdHelp"), QStringLiteral("&Help"));
    connect(cmdHelp, &QPushButton::clicked, this, [] {
        try {
            withTrail(QStringLiteral("frmLabelMargins.cmdHelp_Click"), QStringLiteral("The Instruction Book for the ''Label Margins'' can't be displayed."),
                      [] { CodeMod::CallForHelp(state().helpFilePath, 21700); });
        } catch (...) {
            MessageBox::DisplayErrorMessage(currentError());
        }
    });
    body->addWidget(cmdHelp, 0, Qt::AlignRight);
    g_margins = this;
}

frmLabelMargins::~frmLabelMargins()
{
    if (g_margins == this)
        g_margins = nullptr;
}

void frmLabelMargins::DisplayForm(QWidget* parent)
{
    frmLabelMargins* form = nullptr;
    try {
        withTrail(QStringLiteral("frmLabelMargins.DisplayForm"), QStringLiteral("Can't display the ''Label Set-Margins'' form."), [&] {
            form = new frmLabelMargins(parent);
            // Adding the first item to an empty combo box selects it and sends the change signal.
            // Without this flag, store would overwrite the margins while some boxes were still
            // empty.
            form->m_loading = true;
            const QStringList& printer = state().cfg(Cfg::Printer);
            for (int i = 0; i < 4; ++i) {
                QComboBox* box = form->cboMargins[size_t(i)];
                for (int tenth = 1; tenth <= 10; ++tenth)
                    box->addItem(QString::number(tenth / 10.0));
                bool ok = false;
                // Turns a stored margin into a list position, rounded to the nearest tenth: "0.5"
                // gives 5 and so index 4, while "1.5" gives 14, which is outside the list. That,
                // like text that isn't a number, leaves the box with no selection.
                const double current = printer.value(PrinterCfg::TopMargin + i).toDouble(&ok);
                const int index = ok ? int(std::lround(current * 10)) - 1 : -1;
                box->setCurrentIndex(index >= 0 && index < 10 ? index : -1);
            }
            form->m_loading = false;
            CodeMod::CenterForm(form, 1.0);
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
    delete form;
}

// Writes all four boxes to the printer configuration at each change, as the text shown. There is
// no confirming step, so a choice stands however the window is closed, until done in frmLabels
// restores the report margins.
void frmLabelMargins::store()
{
    if (m_loading)
        return;
    QStringList& printer = state().cfg(Cfg::Printer);
    for (int i = 0; i < 4; ++i)
        printer[PrinterCfg::TopMargin + i] = cboMargins[size_t(i)]->currentText();
}

void frmLabelMargins::keyPressEvent(QKeyEvent* event)
{
    // F1 acts as a click on the Help button, so both take the same path and report errors in the
    // same way.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        cmdHelp->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Printing
