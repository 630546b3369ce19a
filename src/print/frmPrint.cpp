/*
 * Shows a report in a child window where it can be read, edited, saved and printed. DisplayForm
 * opens the window and calls prepare(), whose timer starts ComposeReport; that gathers the
 * selected rows on the window's thread and starts a worker to compose the text. The worker sends
 * steps back through the event queue: showPiece puts in the first page, finishComposing swaps in
 * the whole document. m_generation marks the current run's steps, m_stop asks the worker to end,
 * and m_composing holds off a second run. stopComposing must join the worker before the window
 * goes or another run starts.
 */
#include "print/frmPrint.h"

#include "base/CfgTable.h"
#include "msgbox/MessageBox.h"
#include "print/PrintMod.h"
#include "settings/frmDefaults.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "views/MenuMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/MainWindow.h"
#include "grid/ChildWindow.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QProgressBar>
#include <QStyle>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace Printing {

namespace {

// When a chooser is set here, chooseFile asks it and opens no file dialog.
frmPrint::FileChooser& fileChooser()
{
    static frmPrint::FileChooser chooser;
    return chooser;
}

QString name(const char* procedure) { return QStringLiteral("frmPrint.") + QLatin1String(procedure); }

// Shows the error in flight at once, naming the procedure.
void showError(const char* procedure)
{
    QbxError e = currentError();
    e.trail(name(procedure));
    MessageBox::DisplayErrorMessage(e);
}

// Each record becomes one paragraph of the box, its lines kept apart by
// line separators: the box then holds a paragraph per record rather than
// one per line, and its text reads back exactly as composed (a record's
// text begins with its blank line, which ends the paragraph before).
void makeParagraphs(ReportPiece& piece)
{
    // The order of the two loops matters: first the line feeds all become line separators, then
    // the one at each record's start is put back. The other way round, the record starts would be
    // lost too.
    for (QChar& c : piece.text)
        if (c == QLatin1Char('\n'))
            c = QChar(QChar::LineSeparator);
    for (qsizetype start : piece.recordStarts)
        piece.text[start] = QLatin1Char('\n');
}

bool isReportKey(const QKeyEvent* key)
{
    // Other modifiers, such as the keypad flag, are masked out and don't matter. Shift and Alt do:
    // Ctrl+S is a report key, Ctrl+Shift+S isn't.
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (mods == Qt::NoModifier)
        return key->key() == Qt::Key_F1 || key->key() == Qt::Key_F12;
    return mods == Qt::ControlModifier && (key->key() == Qt::Key_P || key->key() == Qt::Key_S);
}

} // namespace

void frmPrint::SetFileChooserForTesting(FileChooser chooser) { fileChooser() = std::move(chooser); }

frmPrint* frmPrint::instance() { return Views::FindChildWindow<frmPrint>(); }

// Builds the widgets and their connections but shows no report: until prepare() has run,
// m_prepared is false and the check boxes start nothing.
frmPrint::frmPrint()
{
    setObjectName(QStringLiteral("frmPrint"));

    tlbPrint = new QToolBar(this);
    tlbPrint->setObjectName(QStringLiteral("tlbPrint"));
    tlbPrint->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The key is both the button's text and, without its spaces, the end of the object name:
    // "Setup Defaults" gives tlbPrintSetupDefaults.
    auto add = [this](const QString& key, const QString& tip, QStyle::StandardPixmap icon, auto slot) {
        QAction* a = tlbPrint->addAction(style()->standardIcon(icon), key);
        a->setObjectName(QStringLiteral("tlbPrint") + QString(key).remove(QLatin1Char(' ')));
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, slot);
    };
    add(QStringLiteral("Setup Defaults"), QStringLiteral("Setup Printer Defaults"), QStyle::SP_FileDialogDetailedView, [this] { SetupDefaults(); });
    add(QStringLiteral("Open"), QStringLiteral("Open"), QStyle::SP_DialogOpenButton, [this] { OpenReport(); });
    add(QStringLiteral("Save"), QStringLiteral("Save"), QStyle::SP_DialogSaveButton, [this] { SaveReport(); });
    add(QStringLiteral("Print"), QStringLiteral("Print"), QStyle::SP_FileIcon, [this] { PrintReport(false); });
    add(QStringLiteral("Help"), QStringLiteral("Instruction Book"), QStyle::SP_DialogHelpButton, [this] { HelpForThisForm(); });

    // The box lays out only the lines it shows, so that a report of any
    // length is on screen as soon as its text is.
    rtfBox = new QPlainTextEdit(this);
    rtfBox->setObjectName(QStringLiteral("rtfBox"));
    rtfBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    rtfBox->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    prgBar = new QProgressBar(this);
    prgBar->setObjectName(QStringLiteral("prgBar"));
    prgBar->setTextVisible(false);
    prgBar->hide();

    fraControl = new QGroupBox(QStringLiteral("  Control Panel"), this);
    fraControl->setObjectName(QStringLiteral("fraControl"));
    auto* boxes = new QHBoxLayout(fraControl);
    for (int i = 0; i < 2; ++i) {
        auto* box = new QCheckBox(fraControl);
        box->setObjectName(QStringLiteral("chkBox(%1)").arg(i));
        box->hide();
        chkBox[size_t(i)] = box;
        boxes->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] {
            // prepare() ticks the boxes before it sets m_prepared, so those changes don't start a
            // report; the timer does.
            if (m_prepared && !m_composing)
                ComposeReport();
        });
    }
    boxes->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, CodeMod::TwipsToPixelsY(100));
    column->setSpacing(CodeMod::TwipsToPixelsY(100));
    column->addWidget(tlbPrint);
    column->addWidget(rtfBox, 1);
    column->addWidget(prgBar);
    column->addWidget(fraControl);

    tmrLoad = new QTimer(this);
    tmrLoad->setObjectName(QStringLiteral("tmrLoad"));
    // Fires once, 800 ms after prepare() starts it, so the window can be painted before the rows
    // are gathered.
    tmrLoad->setSingleShot(true);
    tmrLoad->setInterval(800);
    connect(tmrLoad, &QTimer::timeout, this, [this] { ComposeReport(); });
}

// The worker calls back into this object and reads m_stop, so it has to be joined before the
// members go; destroying a thread still joinable would also end the program.
frmPrint::~frmPrint()
{
    stopComposing();
    // Still set when closeEvent hasn't run. An exception must not leave a destructor, so a failure
    // here is swallowed.
    if (m_menusLocked) {
        try {
            MenuMod::ModalFormMenuSimulation(objectName());
        } catch (...) {
        }
    }
}

// Replaces a report window already open with a new one for the selected rows. Errors from the
// steps below end up in the message at the end and don't reach the caller.
void frmPrint::DisplayForm(Views::DataSource& dataControl, Views::DataGrid& grid, int typeOfRecords, const QString& caption)
{
    try {
        withTrail(name("DisplayForm"), QStringLiteral("The data can't be shown or printed."), [&] {
            if (grid.selectedRows().isEmpty()) {
                MessageBox::MsgBox(QStringLiteral("No records have been selected for printing."), 0, QStringLiteral("Print Records"),
                                   QString(), 0, true, MessageBox::AlignCentre);
                return;
            }
            // Comes before the open window is closed, so a wrong type leaves the earlier report on
            // screen.
            BannerText(typeOfRecords); // refuses an unknown type
            if (frmPrint* open = instance())
                Views::CloseChildWindow(open);
            frmPrint* form = Views::NewChildWindow<frmPrint>();
            // A window that prepare() left half set up is closed again, and the error goes on to
            // the outer handler, which shows it.
            try {
                form->prepare(dataControl, grid, typeOfRecords, caption);
            } catch (...) {
                Views::CloseChildWindow(form);
                throw;
            }
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

// Sets up the window for one selection: locks the menus, measures the tab stop, offers the linked
// kinds and starts the timer. m_prepared is set near the end so that nothing composes from a
// half-filled state.
void frmPrint::prepare(Views::DataSource& dataControl, Views::DataGrid& grid, int typeOfRecords, const QString& caption)
{
    MenuMod::ModalFormMenuSimulation(objectName());
    // Set after the call has succeeded, so closing doesn't undo a lock that was never made.
    m_menusLocked = true;
    Views::HoldChildWindowsUnder(this);
    m_source = &dataControl;
    m_grid = &grid;
    m_type = typeOfRecords;
    setWindowTitle(caption);
    if (auto* sub = parentWidget())
        sub->setWindowTitle(caption);

    // The tab stop: the widest caption of the grids the report may show.
    QList<QStringList> captionLists;
    QStringList own;
    for (int c = 0; c < grid.columnCount(); ++c)
        if (grid.columnVisible(c))
            own << grid.columnCaption(c);
    captionLists << own;
    for (Linked kind : TabStopGrids(typeOfRecords))
        captionLists << LinkedCaptions(kind);
    // Must come before the measuring: TabStopPixels uses the box's font, and another font would
    // give other widths.
    applyDataFont();
    m_tabStop = TabStopPixels(rtfBox->font(), captionLists);
    rtfBox->setTabStopDistance(m_tabStop);

    const QList<Linked> kinds = LinkedKinds(typeOfRecords);
    for (int i = 0; i < 2; ++i) {
        QCheckBox* box = chkBox[size_t(i)];
        // Works show and tick both boxes, markets the first, and the other types none.
        const bool used = i < kinds.size();
        box->setVisible(used);
        box->setChecked(used);
        box->setText(used ? LinkedCaption(kinds[i]) : QString());
    }
    m_prepared = true;
    tmrLoad->start();
}

// Sets the font on the box and on its document. A document newly put into the box brings its own
// default font, so finishComposing calls this again after the swap.
void frmPrint::applyDataFont()
{
    const QFont font = CodeMod::DataFont();
    rtfBox->setFont(font);
    rtfBox->document()->setDefaultFont(font);
}

// Switches the window between composing and idle. Calls must come in pairs, since a busy call
// pushes a wait cursor on the application's stack and the idle call takes one off.
void frmPrint::setBusy(bool busy)
{
    m_composing = busy;
    // While a report is written the box takes no typing, and what is written
    // never enters its undo history.
    rtfBox->setReadOnly(busy);
    rtfBox->document()->setUndoRedoEnabled(!busy);
    for (QAction* a : tlbPrint->actions())
        a->setEnabled(!busy);
    for (QCheckBox* box : chkBox)
        box->setEnabled(!busy);
    prgBar->setVisible(busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Starts a new report from the grid's present selection and the ticked boxes, and returns while
// the worker is still writing. The box is cleared, so what was typed into it is replaced.
void frmPrint::ComposeReport()
{
    if (m_composing)
        return;
    try {
        withTrail(name("ComposeReport"), QString(), [this] {
            // The data or the grid may be gone by the time the timer fires or a box is ticked.
            if (!m_source || !m_grid)
                throw QbxError::objectNotSet(QStringLiteral("DataControl"));
            Views::DataGrid& grid = *m_grid;
            const Views::RecordSet* rs = m_source->recordset();
            ReportInput input;
            input.recordType = m_type;
            QList<int> visible;
            for (int c = 0; c < grid.columnCount(); ++c)
                if (grid.columnVisible(c)) {
                    visible << c;
                    input.captions << grid.columnCaption(c);
                }
            // The records' texts are read on the worker, by Record Number, but
            // for the row being edited, whose texts are the grid's.
            if (rs) {
                input.sourcePath = rs->databasePath();
                input.sourceTable = rs->table();
                for (int c : visible)
                    input.sourceFields << rs->field(c);
            }
            const QList<int> rows = grid.selectedRows();
            const int count = rs ? rs->recordCount() : 0;
            for (int row : rows) {
                // A row beyond the stored records has no number yet and gets -1, which makes its
                // texts come from the grid. Without a record set count is 0, so rs isn't used
                // here.
                const qint64 number = row < count ? rs->bookmark(row) : -1;
                QStringList texts;
                // A date the grid shows in the writer's form goes into the
                // report in the report's own form, as every stored date does.
                if (number <= 0 || row == grid.currentRow())
                    for (int c : visible) {
                        const QString shown = grid.cellText(row, c);
                        // A text that can't be read as a date goes into the report as the grid
                        // shows it.
                        const QDate date = rs && rs->field(c).type == dbDate ? Views::RecordSet::parseDate(shown) : QDate();
                        texts << (date.isValid() ? Views::RecordSet::reportText(date, dbDate) : shown);
                    }
                // An empty list tells the composer to read this record by its number, so a long
                // selection costs the window's thread little.
                input.rows << texts;
                input.recordNumbers << number;
            }
            const QList<Linked> kinds = LinkedKinds(m_type);
            // Box i belongs to kinds[i], as prepare() laid them out.
            for (int i = 0; i < kinds.size(); ++i)
                if (chkBox[size_t(i)]->isChecked())
                    input.linked << kinds[i];
            // Built on this thread because it reads the settings and the table layouts. It also
            // comes before the box is cleared, so an error here leaves the earlier report in
            // place. The shared pointer keeps it alive for the worker.
            auto composer = std::make_shared<const ReportComposer>(std::move(input));

            // The report is written on a worker and shown a piece at a time
            // as it comes: the first page at once, the window answering
            // throughout. The box takes no typing until it is whole.
            stopComposing();
            setBusy(true);
            rtfBox->clear();
            rtfBox->setTabStopDistance(m_tabStop);
            // The bar counts records times grid columns, hidden ones included: 1000 records of 12
            // columns give a range of 12000, and the first 8 records move it to 96. The lower
            // limit of 1 matters because a range of 0 to 0 would show an endless busy bar.
            m_columns = grid.columnCount();
            prgBar->setRange(0, std::max(1, int(m_columns * rows.size())));
            prgBar->setValue(0);
            // stopComposing has just set this flag; left set, it would end the new run before its
            // first piece.
            m_stop = false;
            // Captured by value in the worker, so a step from an earlier run can be told apart
            // when its turn comes.
            const int generation = ++m_generation;
            // m_worker must not be joinable when it is assigned, or the program ends;
            // stopComposing above has seen to that.
            m_worker = std::thread([this, composer, generation] {
                // The first page goes into the box at once. The whole report
                // is laid into a document of the worker's own, which the box
                // takes over in one step when it is complete, so that the
                // window's thread never spends its time on the text.
                auto whole = std::make_shared<std::unique_ptr<QTextDocument>>();
                // Queues a step for the window's thread. The generation is compared there, on the
                // same thread that changes it, so it needs no lock.
                auto post = [this, generation](auto step) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, generation, step = std::move(step)]() mutable {
                            if (generation == m_generation)
                                step();
                        },
                        Qt::QueuedConnection);
                };
                std::exception_ptr failure;
                try {
                    composer->compose(
                        [&](ReportPiece&& piece) {
                            makeParagraphs(piece);
                            // No document yet means this is the first piece.
                            const bool first = !*whole;
                            if (first) {
                                *whole = std::make_unique<QTextDocument>();
                                (*whole)->setUndoRedoEnabled(false);
                            }
                            QTextCursor end(whole->get());
                            end.movePosition(QTextCursor::End);
                            end.insertText(piece.text);
                            const int records = piece.records;
                            // The first piece is sent as text to be shown. Later ones go into the
                            // worker's document and just move the bar.
                            if (first)
                                post([this, piece = std::move(piece)]() mutable { showPiece(std::move(piece)); });
                            else
                                post([this, records] { prgBar->setValue(records * m_columns); });
                        },
                        [this] { return m_stop.load(); });
                } catch (...) {
                    // An exception leaving the thread's function would end the program, so it is
                    // carried to finishComposing instead.
                    failure = std::current_exception();
                }
                // A document that won't be handed on is destroyed here, on the thread that made
                // it. One that will be must be moved from here too, since an object can be pushed
                // to another thread but not pulled from it.
                if (m_stop || failure)
                    whole->reset(); // the report isn't handed on
                else if (*whole)
                    (*whole)->moveToThread(QCoreApplication::instance()->thread());
                post([this, failure, whole] { finishComposing(failure, std::move(*whole)); });
            });
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

// Runs on the window's thread with the first piece, so that the user can read while the worker
// goes on.
void frmPrint::showPiece(ReportPiece&& piece)
{
    if (!m_composing)
        return;
    // Text inserted where the box's own caret stands pushes the caret along to its end, so a box
    // that was empty gets its caret moved back.
    const bool first = rtfBox->document()->isEmpty();
    QTextCursor end(rtfBox->document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece.text);
    if (first)
        rtfBox->moveCursor(QTextCursor::Start); // the caret stays at the start as the rest comes
    prgBar->setValue(piece.records * m_columns);
}

// Last step of a run, on the window's thread. It takes over the document if there is one, makes
// the window usable again and reports a failure. A report that failed or was stopped comes without
// a document.
void frmPrint::finishComposing(std::exception_ptr failure, std::unique_ptr<QTextDocument> whole)
{
    if (!m_composing)
        return;
    // The worker posts this step as its last act, so the wait is short.
    if (m_worker.joinable())
        m_worker.join();
    if (whole) {
        // The box takes the whole report over where the user is in its
        // first page.
        const int position = rtfBox->textCursor().position();
        const int scrolled = rtfBox->verticalScrollBar()->value();
        // The box may still be showing the earlier document, so that one is deleted after
        // setDocument has replaced it. On the first report it is null.
        QTextDocument* previous = m_composed;
        m_composed = whole.release();
        // From here the box owns the document.
        m_composed->setParent(rtfBox);
        // QPlainTextEdit accepts a document with this kind of layout and refuses one with the
        // default layout.
        m_composed->setDocumentLayout(new QPlainTextDocumentLayout(m_composed));
        rtfBox->setDocument(m_composed);
        // Font and tab stop belong to the document, so the new one needs both set again.
        applyDataFont();
        rtfBox->setTabStopDistance(m_tabStop);
        QTextCursor caret(m_composed);
        // characterCount includes the closing paragraph mark: a text of 3 characters counts 4, and
        // 3 is the last valid position. The limit guards against a caret beyond the new text.
        caret.setPosition(std::min(position, m_composed->characterCount() - 1));
        rtfBox->setTextCursor(caret);
        // Comes after the caret, because placing the caret can scroll the box.
        rtfBox->verticalScrollBar()->setValue(scrolled);
        delete previous;
    }
    // Must follow the swap: the worker's document came with undo switched off, and this switches
    // it on for the document now shown.
    setBusy(false);
    // The worker's failure is a notice in the main window, not a box over
    // the page the writer has in front.
    if (failure) {
        try {
            // Rethrown on this thread so that the error gets the procedure's name in its trail
            // like any other.
            withTrail(name("ComposeReport"), QString(), [&] { std::rethrow_exception(failure); });
        } catch (...) {
            MainWindow::PostError(currentError());
        }
    }
}

// Ends a run early and waits for the worker, which looks at the flag between pieces, so the wait
// can last as long as the read or piece in hand. With no run going it does nothing visible.
void frmPrint::stopComposing()
{
    ++m_generation; // what the stopped worker has sent is left unshown
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    // The stopped run's finishComposing will be skipped by its generation, so the controls and the
    // cursor are given back here.
    if (m_composing)
        setBusy(false);
}

// Returns an empty path when the user cancels; both callers then stop without changing anything.
QString frmPrint::chooseFile(bool save, const QString& proposed)
{
    if (fileChooser())
        return fileChooser()(save, proposed);
    const QString filter = QStringLiteral("Text Files (*.txt)");
    if (save) {
        // The program asks its own overwrite question.
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save"), proposed, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    return QFileDialog::getOpenFileName(this, QStringLiteral("Open"), proposed, filter);
}

void frmPrint::SaveReport()
{
    try {
        withTrail(name("SaveReport"), QString(), [this] {
            // Proposes the file last saved or opened in this window, or Data.txt in the data
            // folder when there is none.
            const QString proposed = m_path.isEmpty() ? CodeMod::CreateDataFolderPathname(QStringLiteral("Data.txt")) : m_path;
            const QString path = chooseFile(true, proposed);
            if (path.isEmpty())
                return;
            if (QFileInfo::exists(path)) {
                const int answer = MessageBox::MsgBox(QStringLiteral("     Write over it?"), 260, QStringLiteral("File Exists"));
                // Any answer but yes leaves both the file and the remembered path as they were.
                if (answer != MessageBox::vbYes)
                    return;
            }
            m_path = path;
            // Writes what the box holds now, typed changes included, as UTF-8. toPlainText turns
            // the line separators back into line feeds.
            CodeMod::SaveFileAtomically(path, rtfBox->toPlainText().toUtf8());
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

// Shows a text file in place of the report. The window then no longer stands for the selected
// rows, so the panel that would compose them again is hidden.
void frmPrint::OpenReport()
{
    try {
        withTrail(name("OpenReport"), QString(), [this] {
            const QString proposed = m_path.isEmpty() ? CodeMod::CreateDataFolderPathname(QStringLiteral("*.txt")) : m_path;
            const QString path = chooseFile(false, proposed);
            if (path.isEmpty())
                return;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw QbxError(QbxError::FileNotFound, QStringLiteral("File not found:  ''") + path + QStringLiteral("''"));
            QString text = CodeMod::DecodeText(file.readAll());
            // A file that isn't text shows its characters, never its
            // control codes.
            for (QChar& c : text)
                if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t') && c != QLatin1Char('\r'))
                    c = QChar(0xFFFD);
            // The pairs go first; if lone carriage returns were replaced first, a Windows line end
            // would become two line feeds.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            m_path = path;
            rtfBox->setPlainText(text);
            // SetupDefaults also looks at whether this panel is visible, so hiding it keeps a
            // change of printer settings from composing over the opened file.
            fraControl->hide();
            const QString caption = path + QStringLiteral("    ")
                                  + QLocale().toString(QFileInfo(path).lastModified(), QLocale::ShortFormat);
            setWindowTitle(caption);
            if (auto* sub = parentWidget())
                sub->setWindowTitle(caption);
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void frmPrint::PrintReport(bool fromKey)
{
    try {
        withTrail(name("PrintReport"), QString(), [this, fromKey] {
            // Just the key checks for an empty box; from the toolbar an empty document goes on to
            // the printer.
            if (fromKey && rtfBox->document()->isEmpty()) {
                MessageBox::MsgBox(QStringLiteral("There is nothing to print."), 0, MessageBox::ApplicationTitle());
                return;
            }
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // The destructor puts the cursor back when PrintRTF throws as well, and does so before
            // the error message below is shown.
            struct Restore {
                ~Restore() { QApplication::restoreOverrideCursor(); }
            } restore;
            PrintMod::PrintRTF(*rtfBox->document());
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void frmPrint::ShowPrinterFontNote()
{
    try {
        // value() gives an empty text for an element the settings don't have, so a short list
        // shows blanks and raises no error.
        const QStringList& printer = state().cfg(Cfg::Printer);
        MessageBox::MsgBox(QStringLiteral("Font Name:  ") + printer.value(PrinterCfg::FontName) + QStringLiteral("\nItalic:  ")
                               + printer.value(PrinterCfg::Italic) + QStringLiteral("\nBold:  ") + printer.value(PrinterCfg::Bold)
                               + QStringLiteral("\nSize:  ") + printer.value(PrinterCfg::Size) + QStringLiteral("\n"),
                           0, QStringLiteral("Print Preview Form"));
    } catch (...) {
        showError("Form_KeyDown");
    }
}

// Lets the user change the printer defaults and then applies the data font again. The report is
// composed afresh if it is still the selected rows' report, not an opened file.
void frmPrint::SetupDefaults()
{
    try {
        Settings::frmDefaults::SetupPrinterDefaults();
        applyDataFont();
        if (m_prepared && fraControl->isVisible())
            ComposeReport();
    } catch (...) {
        showError("tlbPrint_ButtonClick");
    }
}

void frmPrint::HelpForThisForm()
{
    try {
        CodeMod::CallForHelp(state().helpFilePath, 22200);
    } catch (...) {
        showError("HelpForThisForm");
    }
}

bool frmPrint::event(QEvent* event)
{
    // The report's keys are the window's own, before any menu shortcut.
    if (event->type() == QEvent::ShortcutOverride && isReportKey(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt send the key as an ordinary key press and not look for a
        // shortcut, so Ctrl+P can reach keyPressEvent below.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void frmPrint::keyPressEvent(QKeyEvent* event)
{
    // While a report is being written the keys do nothing here, matching the disabled toolbar.
    if (!isReportKey(event) || m_composing) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_F1: HelpForThisForm(); break;
    case Qt::Key_F12: ShowPrinterFontNote(); break;
    case Qt::Key_P: PrintReport(true); break;
    case Qt::Key_S: SaveReport(); break;
    default: break;
    }
    event->accept();
}

// The worker is stopped first, so that no step of its run acts on a closing window. Later failures
// are shown but don't keep the window open.
void frmPrint::closeEvent(QCloseEvent* event)
{
    stopComposing();
    try {
        CodeMod::CloseTheHelpWindow();
    } catch (...) {
        showError("Form_Unload");
    }
    if (m_menusLocked) {
        // Cleared before the call, so that the destructor doesn't try again if it fails.
        m_menusLocked = false;
        try {
            MenuMod::ModalFormMenuSimulation(objectName());
        } catch (...) {
            showError("Form_Unload");
        }
    }
    // Override cursors form a stack for the whole application; the loop empties it, whoever set
    // them.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QWidget::closeEvent(event);
}

} // namespace Printing
