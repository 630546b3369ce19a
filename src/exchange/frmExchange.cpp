/*
 * Lets the user export tables to CSV files or a workbook and import them again, through two modal
 * windows and a dialog that matches a spreadsheet's columns to fields. An export is set up on the
 * GUI thread, written by a worker thread that reports back through queued calls, and wound up in
 * finished(). An import goes in steps: chooseSource() reads the bytes, plan() or planSheet() turns
 * them into m_plans, showPlans() displays these, and importGoodRows() stores those same plans. A
 * change of table, separator, mapping or check box therefore has to plan again, or the window
 * would show something other than what is stored. For a spreadsheet, m_sheetBytes, m_survey,
 * m_mapping and m_sheet hold the stages before m_plans and are dropped together when another table
 * is chosen.
 */
#include "exchange/frmExchange.h"

#include "exchange/SheetWriter.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/QbxError.h"
#include "widgets/ToolWindow.h"
#include "grid/RecordSet.h"
#include "datastore/Outcomes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Exchange {

namespace {

// Returned by reference so that SetPathChooserForTesting() replaces the one stored object. As a
// static inside the function it is built on first use, whatever the order in which other files set
// up their globals.
PathChooser& chooser()
{
    static PathChooser c;
    return c;
}

// The hook importGoodRows() asks before it writes: false stops the import, and an empty function
// means that nothing is asked.
std::function<bool()>& beforeImport()
{
    static std::function<bool()> hook;
    return hook;
}

// The one open window of each kind, or null. DisplayForm() sets the pointer and the window's
// destructor clears it; the pointer doesn't own the window.
frmExport* g_export = nullptr;
frmImport* g_import = nullptr;

// Asks for a file or folder and returns an empty string when the user backs out, which the callers
// take as a cancel. The format matters only when saving, and the sheet flag only picks the filter
// when opening.
QString choosePath(QWidget* parent, bool save, bool folder, const QString& suggested, const QString& caption,
                   ExportFormat format = ExportFormat::Csv, bool sheet = false)
{
    // A chooser that was set replaces every dialog below, so the path it returns gets no suffix
    // added and no question about replacing a file.
    if (chooser())
        return chooser()(save, folder, suggested);
    if (folder)
        return QFileDialog::getExistingDirectory(parent, caption, suggested);
    if (!save)
        return QFileDialog::getOpenFileName(parent, caption, suggested,
                                            sheet ? QStringLiteral("Spreadsheets (*.csv *.ods *.xlsx *.txt);;All Files (*)")
                                                  : QStringLiteral("CSV Files (*.csv);;Text Files (*.txt);;All Files (*)"));
    // A name typed without its suffix gets the format's (and the dialog
    // asks before it replaces a file of that name).
    QFileDialog dialog(parent, caption, suggested);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({FilterOf(format), QStringLiteral("All Files (*)")});
    // SuffixOf() includes the dot, as the suggested file names built with it show, and mid(1)
    // takes it off: ".ods" becomes "ods".
    dialog.setDefaultSuffix(SuffixOf(format).mid(1));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
}

// The file name an export of every table into one workbook suggests.
QString workbookName(ExportFormat format) { return QStringLiteral("Quillbox tables") + SuffixOf(format); }

// The first item of the export's list.
QString allTables(ExportFormat format)
{
    return format == ExportFormat::Csv ? QStringLiteral("All tables, each into a file of a folder") : QStringLiteral("All tables, each on a sheet of one workbook");
}

// What the window says of the format before an export.
QString formatNote(ExportFormat format)
{
    // There is no default case, so a compiler that warns of unhandled enumerators points here when
    // a format is added. CSV leaves the switch for the return below.
    switch (format) {
    case ExportFormat::Ods:
    case ExportFormat::Xlsx:
        return QStringLiteral("A sheet for each table; dates are dates, Record Numbers and amounts numbers, the rest text.");
    case ExportFormat::Csv:
        break;
    }
    return QStringLiteral("The file is written as CSV (UTF-8), dates as YYYY-MM-DD.");
}

// The grey tool window with its title strip; the contents go in the layout
// returned, below the strip.
QVBoxLayout* frame(QDialog* window, const QString& title, QPushButton*& exit)
{
    // BuildToolWindowFrame() fills in both strip and exit, so it has to run before the strip's
    // geometry is read for the top margin. The strip isn't part of the layout, and the margin
    // alone keeps the contents clear of it: a strip whose bottom is at 23 gives a margin of 35.
    QLabel* strip = nullptr;
    CodeMod::BuildToolWindowFrame(window, strip, exit);
    CodeMod::PlaceLabelControlBar(window, title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(12, strip->geometry().bottom() + 12, 12, 12);
    return layout;
}

// Makes a wrapping label. The object name lets a widget be found with findChild(), and an
// ampersand in the text becomes a shortcut once the caller sets a buddy.
QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}

// In a QDialog push buttons are auto-default, so Enter in another field could press one of them.
// Switching that off means an export or import starts only when its button is used.
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Every open window over the database reads its records anew.
void refreshOpenWindows(const QString& database)
{
    if (database.isEmpty())
        return; // the comments files: the associations window reads them when it shows a work
    // Both sides are made absolute before they are compared, since the same database may be named
    // by a relative path in one place and a full one in another.
    const QString path = QFileInfo(CodeMod::CreateDataFolderPathname(database)).absoluteFilePath();
    // findChildren() searches the whole tree below each top-level window, so a data source nested
    // in a frame or tab is reached as well. Sources without a record set are passed over, having
    // nothing to refresh.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (Views::DataSource* source : top->findChildren<Views::DataSource*>()) {
            if (QFileInfo(source->databaseName()).absoluteFilePath() != path || !source->recordset())
                continue;
            // The try is inside the loop so that one grid that can't refresh doesn't keep the
            // remaining windows from showing the new rows.
            try {
                source->refresh();
            } catch (const QbxError&) {
                // A grid that keeps an edit it can't store shows its rows
                // once the edit is settled.
            }
        }
    }
}

// "3 rows as 4 outcomes": the rows of an outcomes file of the earlier
// form, and the outcomes they are stored as.
QString storedAs(const ImportPlan& plan, qint64 outcomes)
{
    return CodeMod::Counted(plan.goodRows, "row", "rows") + QStringLiteral(" as ") + CodeMod::Counted(outcomes, "outcome", "outcomes");
}

} // namespace

// Passing an empty function brings the real dialogs back.
void SetPathChooserForTesting(PathChooser c) { chooser() = std::move(c); }
QString ChooseCsvFileToWrite(QWidget* parent, const QString& suggested, const QString& caption)
{
    return choosePath(parent, true, false, suggested, caption, ExportFormat::Csv);
}
void SetBeforeImportHook(std::function<bool()> hook) { beforeImport() = std::move(hook); }

// ---------------------------------------------------------------- export

frmExport::frmExport()
{
    // The slots below use members such as lblStatus and cboTable, so each is connected only after
    // the widgets it touches exist.
    setObjectName(QStringLiteral("frmExport"));
    QVBoxLayout* layout = frame(this, QStringLiteral("Export Records"), cmdExit);
    cboTable = new QComboBox(this);
    cboTable->setObjectName(QStringLiteral("cboTable"));
    // Item 0 stands for every table, so table i of Tables() is item i + 1. startExport() undoes
    // this shift, and a further item put before the tables would have to be reckoned with there.
    cboTable->addItem(allTables(ExportFormat::Csv));
    for (const Table& t : Tables())
        cboTable->addItem(t.name);
    QLabel* what = label(this, "lblTable", QStringLiteral("&Records to export:"));
    what->setBuddy(cboTable);
    layout->addWidget(what);
    layout->addWidget(cboTable);
    cboFormat = new QComboBox(this);
    cboFormat->setObjectName(QStringLiteral("cboFormat"));
    // Each item carries its ExportFormat as an int, which format() reads back, so the items can be
    // put in another order without touching other code.
    cboFormat->addItem(QStringLiteral("CSV (comma-separated values), a file for each table"), int(ExportFormat::Csv));
    cboFormat->addItem(QStringLiteral("LibreOffice spreadsheet (.ods)"), int(ExportFormat::Ods));
    cboFormat->addItem(QStringLiteral("Excel workbook (.xlsx)"), int(ExportFormat::Xlsx));
    QLabel* as = label(this, "lblFormat", QStringLiteral("&Format:"));
    as->setBuddy(cboFormat);
    layout->addWidget(as);
    layout->addWidget(cboFormat);
    prgExport = new QProgressBar(this);
    prgExport->setObjectName(QStringLiteral("prgExport"));
    prgExport->setRange(0, 100);
    prgExport->setValue(0);
    layout->addWidget(prgExport);
    lblStatus = label(this, "lblStatus", formatNote(ExportFormat::Csv));
    layout->addWidget(lblStatus);
    // Room for two lines: the notes and the outcome with its path.
    lblStatus->setMinimumHeight(2 * lblStatus->fontMetrics().lineSpacing());
    // Item 0 is reworded in place rather than replaced, which keeps the user's selection. The note
    // also takes the place of the message left by an earlier export.
    connect(cboFormat, &QComboBox::currentIndexChanged, this, [this] {
        lblStatus->setText(formatNote(format()));
        cboTable->setItemText(0, allTables(format()));
    });
    auto* buttons = new QHBoxLayout;
    cmdExport = button(this, "cmdExport", QStringLiteral("&Export..."));
    cmdCancel = button(this, "cmdCancel", QStringLiteral("&Cancel"));
    cmdCancel->setEnabled(false);
    QPushButton* help = button(this, "cmdHelp", QStringLiteral("&Help"));
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdCancel);
    connect(help, &QPushButton::clicked, this, [] { CodeMod::CallForHelp(state().helpFilePath, HelpExport); });
    layout->addLayout(buttons);
    connect(cmdExport, &QPushButton::clicked, this, [this] { startExport(); });
    // Only raises the flag. The worker sees it at its next progress call, and the buttons change
    // back when finished() runs, so the window stays responsive in between.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { m_cancel = true; });
    resize(480, sizeHint().height());
}

// The flag goes up before the join, or the wait would last until the export was complete. The join
// itself is needed because destroying a std::thread that is still joinable ends the program, and
// because the worker uses this object until it returns.
frmExport::~frmExport()
{
    m_cancel = true;
    if (m_worker && m_worker->joinable())
        m_worker->join();
    if (g_export == this)
        g_export = nullptr;
}

// Null while no export window is open.
frmExport* frmExport::instance() { return g_export; }

ExportFormat frmExport::format() const { return ExportFormat(cboFormat->currentData().toInt()); }

// Shows the window modally and returns when it is closed. Errors end in a message box here, so the
// caller needs no handler of its own.
void frmExport::DisplayForm()
{
    try {
        withTrail(QStringLiteral("frmExport.DisplayForm"), QStringLiteral("The export window can't be shown."), [] {
            if (g_export)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The Export window is already showing"));
            // The pointer is set before exec(), so instance() finds the window while its event
            // loop runs. With WA_DeleteOnClose the window deletes itself after closing, and its
            // destructor sets the pointer back to null, which is what allows the next call.
            g_export = new frmExport;
            g_export->setAttribute(Qt::WA_DeleteOnClose);
            CodeMod::CenterForm(g_export, 1.0);
            g_export->exec();
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

// Esc and closing the window both arrive here, as QDialog turns a close into reject().
void frmExport::reject()
{
    if (m_worker) {
        // Closing stops the export; what was begun is dropped.
        m_cancel = true;
        // The wait can't deadlock: the worker posts its calls to this thread as queued ones and
        // doesn't wait for them. Those still in the queue are dropped by Qt when the window is
        // destroyed.
        m_worker->join();
        m_worker.reset();
    }
    QDialog::reject();
}

// Returns true once the worker runs, not once the file is written; the outcome comes later through
// finished(). False means that an export is running already, that there is nothing to write, or
// that the user backed out of a dialog.
bool frmExport::startExport()
{
    // The thread object stands for "busy". It is reset only in finished() and reject(), so a
    // second export can't begin before the first one's result was shown.
    if (m_worker)
        return false;
    // Index 0, or -1 with nothing selected, takes every table; index 3 takes Tables()[2].
    const int index = cboTable->currentIndex();
    // These pointers go on to the worker thread, so the list behind Tables() has to stay in place
    // until the export has ended.
    QList<const Table*> tables;
    if (index <= 0)
        for (const Table& t : Tables())
            tables << &t;
    else
        tables << &Tables()[index - 1];
    const bool all = tables.size() > 1;
    // Read here, on the GUI thread, and handed to the worker as a copy, because the worker may not
    // touch the combo box.
    const ExportFormat kind = format();
    // CSV: a file a table (every table: a folder of them). A workbook: every
    // table a sheet of one file.
    const bool intoFolder = all && kind == ExportFormat::Csv;
    if (!all && !InDataFolder(*tables.first())) {
        // Nothing to write, and nothing wrong: the reminders before their
        // first use, the outcomes of a file the upgrade hasn't reached.
        lblStatus->setText(QStringLiteral("There is nothing to export: the data folder has no ''") + tables.first()->name + QStringLiteral("'' yet."));
        return false;
    }
    const QString suggested = intoFolder ? QDir::homePath()
                              : all      ? QDir::home().filePath(workbookName(kind))
                                         : QDir::home().filePath(tables.first()->name + SuffixOf(kind));
    const QString target = choosePath(this, true, intoFolder, suggested,
                                      intoFolder ? QStringLiteral("Export Every Table into a Folder")
                                      : all      ? QStringLiteral("Export Every Table As")
                                                 : QStringLiteral("Export ''") + tables.first()->name + QStringLiteral("'' As"),
                                      kind);
    // Up to here neither the disk nor the state of the export has changed, so backing out needs no
    // undoing. The same goes for the question about replacing files below.
    if (target.isEmpty())
        return false;
    // One job for each table that the data folder has. For CSV into a folder each job has its own
    // path; for a workbook they all carry the same target, of which the worker reads only the
    // first.
    QList<QPair<const Table*, QString>> jobs;
    for (const Table* t : tables) {
        if (all && !InDataFolder(*t))
            continue; // a table the data folder doesn't have (the reminders before their first use, the outcomes before the upgrade)
        jobs.append({t, intoFolder ? QDir(target).filePath(t->fileName()) : target});
    }
    if (intoFolder) {
        // As the file dialog asks before it replaces a file.
        QStringList there;
        for (const auto& job : jobs)
            if (QFileInfo::exists(job.second))
                there << QFileInfo(job.second).fileName();
        // The second button, No, is the default, so a hasty Enter replaces nothing. The question
        // is put once for the whole list rather than file by file.
        if (!there.isEmpty()
            && MessageBox::MsgBox(QStringLiteral("The folder holds files of these names already: ") + there.join(QStringLiteral(", "))
                                      + QStringLiteral(".\n\nReplace them?"),
                                  MessageBox::vbYesNo + MessageBox::vbDefaultButton2, QStringLiteral("Export Records"))
                   != MessageBox::vbYes)
            return false;
    }

    // Cleared before the thread starts: a flag left up by an earlier cancel would stop this export
    // at its first progress call.
    m_cancel = false;
    // Locked until finished() opens them again, so the window keeps showing the table and format
    // that are being written.
    cmdExport->setEnabled(false);
    cboTable->setEnabled(false);
    cboFormat->setEnabled(false);
    cmdCancel->setEnabled(true);
    prgExport->setValue(0);
    lblStatus->setText(QStringLiteral("Exporting..."));
    // The worker gets copies of the jobs and options. It uses this only to read m_cancel and as
    // the receiver of queued calls, so widgets are touched on the GUI thread alone.
    m_worker = std::make_unique<std::thread>([this, jobs, kind, intoFolder] {
        qint64 rows = 0;
        int done = 0;
        QString message;
        // An exception may not leave the function of a std::thread, so a QbxError is carried to
        // the GUI thread as a value and shown there.
        std::optional<QbxError> failure;
        // The bar is shared out evenly among the CSV files, while a workbook counts as one part
        // however many sheets it has.
        const int parts = kind == ExportFormat::Csv ? int(jobs.size()) : 1;
        try {
            // Makes the progress callback for one part. The inner lambda copies part and parts, so
            // it doesn't depend on the loop's counter, which moves on.
            auto told = [&](int part) {
                return [this, part, parts](qint64 at, qint64 total) {
                    // With 4 files, part 1 at row 50 of 200 gives 100 * (1 + 0.25) / 4 = 31.25,
                    // shown as 31. A total of 0 counts as a finished part, which also avoids
                    // dividing by zero.
                    const int percent = int(100.0 * (part + (total > 0 ? double(at) / double(total) : 1.0)) / parts);
                    // Widgets may be changed only on the GUI thread, so the value is posted there
                    // and the worker goes on writing without waiting.
                    QMetaObject::invokeMethod(this, [this, percent] { prgExport->setValue(percent); }, Qt::QueuedConnection);
                    // A raised cancel flag reaches the writer as false, and the writer answers
                    // with r.cancelled in its result.
                    return !m_cancel.load();
                };
            };
            if (kind == ExportFormat::Csv) {
                for (const auto& [table, path] : jobs) {
                    const ExportResult r = ExportTable(*table, path, told(done));
                    // Tables finished before the cancel keep their files, and the message counts
                    // only those: a cancel during the third table says "after 2 tables". The rows
                    // of the table broken off aren't added.
                    if (r.cancelled) {
                        message = done ? QStringLiteral("The export was cancelled after ") + CodeMod::Counted(done, "table", "tables")
                                             + QStringLiteral("; the table it was writing has no file.")
                                       : QStringLiteral("The export was cancelled: no file was written.");
                        break;
                    }
                    rows += r.rows;
                    ++done;
                }
            } else {
                // The workbook is written in a single call, so it is either complete or cancelled
                // as a whole, and done is set to the number of sheets at once.
                QList<const Table*> sheets;
                for (const auto& job : jobs)
                    sheets << job.first;
                const ExportResult r = ExportWorkbook(sheets, jobs.first().second, kind, told(0));
                if (r.cancelled)
                    message = QStringLiteral("The export was cancelled: no file was written.");
                else {
                    rows = r.rows;
                    done = int(jobs.size());
                }
            }
            // Still empty means that no cancel was reported, since both branches above set a
            // message only for that.
            if (message.isEmpty()) {
                // For a folder the place named is the one holding the first file, not the file
                // itself.
                const QString where = QDir::toNativeSeparators(intoFolder ? QFileInfo(jobs.first().second).absolutePath() : jobs.first().second);
                // The count is that of the jobs, not of the tables chosen: if just one table of an
                // export of every table is in the data folder, the message is the one for a single
                // table.
                message = jobs.size() == 1 ? CodeMod::Counted(rows, "record", "records") + QStringLiteral(" of ''") + jobs.first().first->name
                                                 + QStringLiteral("'' written to ") + where + QStringLiteral(".")
                                           : CodeMod::Counted(done, "table", "tables") + QStringLiteral(" (") + CodeMod::Counted(rows, "record", "records")
                                                 + (intoFolder ? QStringLiteral(") written to ") : QStringLiteral(") written, a sheet each, to "))
                                                 + where + QStringLiteral(".");
            }
        } catch (const QbxError& e) {
            failure = e;
            message = e.description();
        }
        // Posted last, and Qt delivers queued calls to one receiver in the order they were posted,
        // so no late progress value can overwrite what finished() sets.
        QMetaObject::invokeMethod(this, [this, message, failure] { finished(message, failure); }, Qt::QueuedConnection);
    });
    return true;
}

// Runs on the GUI thread as the end of every export that wasn't closed away, whether it succeeded,
// failed or was cancelled. The message is shown in the window in each case; a failure also gets a
// message box.
void frmExport::finished(const QString& message, const std::optional<QbxError>& failure)
{
    // Posting this call was the worker's last step, so the join returns almost at once. The reset
    // is what lets startExport() run again.
    if (m_worker) {
        m_worker->join();
        m_worker.reset();
    }
    cmdExport->setEnabled(true);
    cboTable->setEnabled(true);
    cboFormat->setEnabled(true);
    cmdCancel->setEnabled(false);
    lblStatus->setText(message);
    // Rounding down, or a last progress call short of the last row, can leave the bar below 100,
    // so it is filled here. After a cancel or failure it stays where it stopped.
    if (!failure && !m_cancel)
        prgExport->setValue(100);
    if (failure) {
        // The error as raised (a full disk is 61 here as on import).
        QbxError e = *failure;
        e.trail(QStringLiteral("frmExport.cmdExport_Click"));
        MessageBox::DisplayErrorMessage(e);
    }
}

// ---------------------------------------------------------------- import

frmImport::frmImport()
{
    // Builds the window with nothing chosen. Import stays disabled until a plan with something to
    // store has been shown.
    setObjectName(QStringLiteral("frmImport"));
    QVBoxLayout* layout = frame(this, QStringLiteral("Import Records"), cmdExit);
    auto* top = new QHBoxLayout;
    cboTable = new QComboBox(this);
    cboTable->setObjectName(QStringLiteral("cboTable"));
    for (const Table& t : Tables())
        cboTable->addItem(t.name);
    // After the tables come two special items, so with 5 tables the folder is item 5 and the
    // spreadsheet item 6. The code tells them apart by Tables().size() and SheetChoice(), which
    // means that these two must stay last and in this order.
    cboTable->addItem(QStringLiteral("All tables, from a folder of exported files"));
    cboTable->addItem(QStringLiteral("A spreadsheet of submissions (CSV, .ods, .xlsx)"));
    QLabel* into = label(this, "lblTable", QStringLiteral("In&to:"));
    into->setBuddy(cboTable);
    cmdChoose = button(this, "cmdChoose", QStringLiteral("C&hoose File..."));
    cmdColumns = button(this, "cmdColumns", QStringLiteral("Col&umns..."));
    cmdColumns->setVisible(false);
    top->addWidget(into);
    top->addWidget(cboTable, 1);
    top->addWidget(cmdChoose);
    top->addWidget(cmdColumns);
    layout->addLayout(top);
    lblFile = label(this, "lblFile", QString());
    layout->addWidget(lblFile);
    auto* format = new QHBoxLayout;
    cboSeparator = new QComboBox(this);
    cboSeparator->setObjectName(QStringLiteral("cboSeparator"));
    // The item's data is the separator itself; plan() and planSheet() take its first character, so
    // it mustn't be empty.
    cboSeparator->addItem(QStringLiteral("Comma"), QStringLiteral(","));
    cboSeparator->addItem(QStringLiteral("Semicolon"), QStringLiteral(";"));
    cboSeparator->addItem(QStringLiteral("TAB"), QStringLiteral("\t"));
    QLabel* sep = label(this, "lblSeparator", QStringLiteral("&Separator:"));
    sep->setBuddy(cboSeparator);
    lblEncoding = label(this, "lblEncoding", QString());
    format->addWidget(sep);
    format->addWidget(cboSeparator);
    format->addSpacing(16);
    format->addWidget(lblEncoding, 1);
    layout->addLayout(format);
    layout->addWidget(label(this, "lblPreview", QStringLiteral("The first rows, as they will be stored:")));
    grdPreview = new QTableWidget(this);
    grdPreview->setObjectName(QStringLiteral("grdPreview"));
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->verticalHeader()->setVisible(false);
    layout->addWidget(grdPreview, 2);
    layout->addWidget(label(this, "lblRefused", QStringLiteral("Rows that would be left out, and why:")));
    lstRefused = new QListWidget(this);
    lstRefused->setObjectName(QStringLiteral("lstRefused"));
    layout->addWidget(lstRefused, 1);
    chkAgain = new QCheckBox(QStringLiteral("Import the rows already there &again"), this);
    chkAgain->setObjectName(QStringLiteral("chkAgain"));
    layout->addWidget(chkAgain);
    lblSummary = label(this, "lblSummary", QStringLiteral("Choose a CSV file to import."));
    layout->addWidget(lblSummary);
    auto* buttons = new QHBoxLayout;
    cmdImport = button(this, "cmdImport", QStringLiteral("&Import the Good Rows"));
    cmdImport->setEnabled(false);
    QPushButton* nothing = button(this, "cmdNothing", QStringLiteral("Import &Nothing"));
    QPushButton* help = button(this, "cmdHelp", QStringLiteral("H&elp"));
    buttons->addWidget(help);
    connect(help, &QPushButton::clicked, this, [] { CodeMod::CallForHelp(state().helpFilePath, HelpImport); });
    buttons->addStretch();
    buttons->addWidget(cmdImport);
    buttons->addWidget(nothing);
    layout->addLayout(buttons);

    connect(cmdChoose, &QPushButton::clicked, this, [this] { chooseSource(); });
    // A new target makes the old plan worthless, so each path through this slot ends in a fresh
    // plan or an emptied window.
    connect(cboTable, &QComboBox::currentIndexChanged, this, [this] {
        cmdChoose->setText(cboTable->currentIndex() == Tables().size() ? QStringLiteral("C&hoose Folder...") : QStringLiteral("C&hoose File..."));
        cmdColumns->setVisible(sheetChosen());
        cmdColumns->setEnabled(false);
        // A spreadsheet's rows are found there by their own rule (docs/import.md).
        chkAgain->setVisible(!sheetChosen());
        lblSummary->setMinimumHeight(sheetChosen() ? 3 * lblSummary->fontMetrics().lineSpacing() : 0);
        // Dropped before any planning, as showPlans() prefers m_sheet and would otherwise go on
        // showing the spreadsheet under another table. Without its bytes, planSheet() does
        // nothing.
        m_sheet.reset();
        m_survey.reset();
        m_sheetBytes.clear();
        // A file already chosen is planned again for the table now chosen.
        if (m_sources.size() == 1 && cboTable->currentIndex() < Tables().size()) {
            m_sources.first().table = &Tables()[cboTable->currentIndex()];
            plan();
        } else {
            // Sources and plans are cleared together because showPlans() looks up m_sources by the
            // index of a plan.
            m_sources.clear();
            m_plans.clear();
            showPlans();
        }
    });
    // activated comes only from a choice by the user. When chooseSource() sets the box to the
    // separator it found, this slot stays quiet and the file isn't planned twice.
    connect(cboSeparator, &QComboBox::activated, this, [this] {
        if (sheetChosen())
            planSheet();
        else
            plan();
    });
    connect(cmdColumns, &QPushButton::clicked, this, [this] { editMapping(); });
    // Whether a row counts as already there is settled while planning, so a change of the box
    // needs a new plan. The box is hidden for spreadsheets, which is why plan() alone is enough.
    connect(chkAgain, &QCheckBox::toggled, this, [this] { plan(); });
    connect(cmdImport, &QPushButton::clicked, this, [this] { importGoodRows(); });
    connect(nothing, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 560);
}

// The check keeps a window that isn't the registered one from clearing the pointer of the one that
// is.
frmImport::~frmImport()
{
    if (g_import == this)
        g_import = nullptr;
}

frmImport* frmImport::instance() { return g_import; }

// Follows the same course as frmExport::DisplayForm(): one window at a time, which deletes itself
// on closing and clears g_import as it goes.
void frmImport::DisplayForm()
{
    try {
        withTrail(QStringLiteral("frmImport.DisplayForm"), QStringLiteral("The import window can't be shown."), [] {
            if (g_import)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The Import window is already showing"));
            g_import = new frmImport;
            g_import->setAttribute(Qt::WA_DeleteOnClose);
            CodeMod::CenterForm(g_import, 1.0);
            g_import->exec();
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

// The spreadsheet item's index: the tables take 0 to size - 1, and the folder item takes size.
int frmImport::SheetChoice() { return int(Tables().size()) + 1; }
bool frmImport::sheetChosen() const { return cboTable->currentIndex() == SheetChoice(); }

// Returns true once the source has been read. That doesn't promise a usable plan: plan() shows its
// own errors, and the mapping window may still be cancelled.
bool frmImport::chooseSource()
{
    const bool all = cboTable->currentIndex() == Tables().size();
    const bool sheet = sheetChosen();
    const QString path = choosePath(this, false, all, QDir::homePath(),
                                    all ? QStringLiteral("Import from a Folder of Exported Files")
                                        : sheet ? QStringLiteral("Import a Spreadsheet of Submissions") : QStringLiteral("Import a CSV File"),
                                    ExportFormat::Csv, sheet);
    // A cancelled dialog leaves the earlier source and its plan as they were.
    if (path.isEmpty())
        return false;
    if (sheet) {
        try {
            withTrail(QStringLiteral("frmImport.cmdChoose_Click"), QStringLiteral("The spreadsheet couldn't be read."), [&] {
                // What was chosen before is cleared first, so a file that can't be read leaves an
                // empty window and not the plan of the previous file.
                m_sources.clear();
                m_plans.clear();
                m_sheet.reset();
                m_survey.reset();
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly))
                    throw QbxError(QbxError::FileAccess, QStringLiteral("''") + QDir::toNativeSeparators(path) + QStringLiteral("'' couldn't be opened."));
                m_sheetBytes = f.readAll();
                lblFile->setText(QDir::toNativeSeparators(path));
                // Override cursors are stacked, so each one set has to be restored once. The
                // guard's destructor does so on a throw too, and before the mapping window or an
                // error message opens.
                QApplication::setOverrideCursor(Qt::WaitCursor);
                struct Restore {
                    ~Restore() { QApplication::restoreOverrideCursor(); }
                } restore;
                m_survey = SurveySheet(m_sheetBytes);
                // Shows the separator the survey found. One that isn't in the list gives -1 from
                // findData(), which max() turns into 0, Comma; planSheet() then sees the
                // difference and surveys the file again with the comma.
                if (m_survey->format == SheetFormat::Csv)
                    cboSeparator->setCurrentIndex(std::max(0, cboSeparator->findData(QString(m_survey->separator))));
                m_mapping = GuessMapping(*m_survey);
            });
        } catch (...) {
            // The other members were cleared when the attempt began; the bytes and the survey are
            // what it may have filled. The window is emptied before the message box opens in front
            // of it.
            m_sheetBytes.clear();
            m_survey.reset();
            showPlans();
            MessageBox::DisplayErrorMessage(currentError());
            return false;
        }
        cmdColumns->setEnabled(true);
        // Called outside the block above so that the wait cursor is gone by then. Planning follows
        // from there, once the mapping is accepted.
        editMapping();
        return true;
    }
    try {
        withTrail(QStringLiteral("frmImport.cmdChoose_Click"), QStringLiteral("The file couldn't be read."), [&] {
            m_sources.clear();
            m_plans.clear();
            if (all) {
                m_sources = ReadFolder(path);
            } else {
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly))
                    throw QbxError(QbxError::FileAccess, QStringLiteral("''") + QDir::toNativeSeparators(path) + QStringLiteral("'' couldn't be opened."));
                // The bytes are kept with the source, so another table, separator or check box
                // setting is planned without reading the file again.
                m_sources.append({&Tables()[cboTable->currentIndex()], path, f.readAll(), nullptr});
            }
            // The separator shown is the one found in the (first) file.
            if (m_sources.size() == 1) {
                // Only the first 64 KB (65536 bytes) are decoded for this, so a large file isn't
                // decoded whole just to find its separator.
                const QChar found = Csv::DetectSeparator(Csv::Decode(m_sources.first().bytes.left(64 * 1024)));
                cboSeparator->setCurrentIndex(std::max(0, cboSeparator->findData(QString(found))));
            }
            lblFile->setText(QDir::toNativeSeparators(path));
            // Has to come after the separator box is set, because plan() reads the separator from
            // there.
            plan();
        });
    } catch (...) {
        m_sources.clear();
        m_plans.clear();
        showPlans();
        MessageBox::DisplayErrorMessage(currentError());
        return false;
    }
    return true;
}

// Plans m_sources anew with the options now shown. The plans come out in the order of the sources,
// which showPlans() relies on when it names the file of a plan.
void frmImport::plan()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // One file: the separator chosen; a folder: each file's own. The links
    // between the files of a folder are translated as the import will.
    const QChar separator = m_sources.size() == 1 ? cboSeparator->currentData().toString().at(0) : QChar();
    try {
        m_plans = PlanImports(m_sources, separator, chkAgain->isChecked());
    } catch (...) {
        // Without plans showPlans() disables the Import button, so nothing can be stored from a
        // plan that no longer fits the options.
        m_plans.clear();
        showPlans();
        MessageBox::DisplayErrorMessage(currentError());
        return;
    }
    showPlans();
}

// Returns true when the user accepted a mapping, whether or not the rows could then be planned.
bool frmImport::editMapping()
{
    if (!m_survey)
        return false;
    // The window works on its own copy of the mapping, so a cancel leaves m_mapping untouched.
    frmSheetMapping window(*m_survey, m_mapping, this);
    CodeMod::CenterForm(&window, 1.0);
    if (window.exec() != QDialog::Accepted) {
        // After a cancel on a newly chosen file there is no plan, and the window asks for a
        // spreadsheet again while the Columns button can still reopen the mapping. A cancel later
        // on brings back the plan that was there.
        showPlans();
        return false;
    }
    m_mapping = window.mapping();
    try {
        RememberMapping(m_mapping);
    } catch (...) {
        // The import goes on; only the next file misses the mapping.
        MessageBox::DisplayErrorMessage(currentError());
    }
    planSheet();
    return true;
}

// Plans the spreadsheet with the current mapping and separator. The bytes and the survey are set
// together in chooseSource(), so once the bytes are there the survey can be relied on.
void frmImport::planSheet()
{
    if (m_sheetBytes.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    try {
        const QChar separator = cboSeparator->currentData().toString().at(0);
        if (m_survey && m_survey->format == SheetFormat::Csv && separator != m_survey->separator) {
            // Another separator: other columns, so the mapping is guessed again
            // (or remembered for those headers).
            m_survey = SurveySheet(m_sheetBytes, separator);
            // The mapping goes by column position, so it fits only the header it was made for. If
            // the header comes out the same, what the user set up is kept.
            if (m_survey->header != m_mapping.header)
                m_mapping = GuessMapping(*m_survey);
        }
        m_sheet.reset();
        m_plans.clear();
        // A mapping that can't be used isn't an error to throw: it becomes a plan that holds only
        // the survey and the problem, which showSheetPlan() shows in place of the counts.
        const QString problem = MappingProblem(m_mapping, *m_survey);
        if (problem.isEmpty()) {
            m_sheet = PlanSheet(m_sheetBytes, m_mapping, separator);
            // The plans are copied to m_plans so that importGoodRows() stores spreadsheets and CSV
            // files by the same call.
            m_plans = m_sheet->plans;
        } else {
            SheetPlan unplanned;
            unplanned.survey = *m_survey;
            unplanned.problem = problem;
            m_sheet = unplanned;
        }
    } catch (...) {
        m_sheet.reset();
        m_plans.clear();
        showPlans();
        MessageBox::DisplayErrorMessage(currentError());
        return;
    }
    showPlans();
}

// Only for showPlans(), which has checked that m_sheet is set and has emptied the grid and the
// list. That is why an early return here leaves no old rows behind.
void frmImport::showSheetPlan()
{
    const SheetPlan& plan = *m_sheet;
    const SheetSurvey& survey = plan.survey;
    lblEncoding->setText(QStringLiteral("File: ") + FormatName(survey.format)
                         + (survey.format == SheetFormat::Csv ? QStringLiteral(", ") + EncodingName(survey.encoding) : QString()));
    // Only CSV has a separator to choose; showPlans() enables the box again for other sources.
    cboSeparator->setEnabled(survey.format == SheetFormat::Csv);
    if (!plan.problem.isEmpty()) {
        lblSummary->setText(plan.problem);
        cmdImport->setEnabled(false);
        return;
    }
    for (const Refusal& r : plan.refusals)
        lstRefused->addItem(QStringLiteral("line ") + QString::number(r.line) + QStringLiteral(": ") + r.reason);
    for (const int line : plan.there)
        lstRefused->addItem(QStringLiteral("line ") + QString::number(line) + QStringLiteral(": already there (left out)"));
    // With 12 submissions, 2 rows there already and 1 refused, the first line reads "12
    // submissions will be imported, 2 rows already there left out, 1 row refused."
    QStringList summary;
    summary << CodeMod::Counted(plan.submissions, "submission", "submissions") + QStringLiteral(" will be imported, ")
                   + (plan.there.isEmpty() ? QString() : CodeMod::Counted(plan.there.size(), "row", "rows") + QStringLiteral(" already there left out, "))
                   + CodeMod::Counted(plan.refusals.size(), "row", "rows") + QStringLiteral(" refused.");
    summary << QStringLiteral("New works: ") + QString::number(plan.newWorks) + QStringLiteral(", new markets: ") + QString::number(plan.newMarkets)
                   + QStringLiteral(" (found by name otherwise), outcomes: ") + QString::number(plan.outcomes) + QStringLiteral(".");
    if (plan.outcomesAdded > 0)
        summary << CodeMod::Counted(plan.outcomesAdded, "answer is", "answers are") + QStringLiteral(" given to submissions there already, which had none.");
    if (plan.worksMarked > 0)
        summary << CodeMod::Counted(plan.worksMarked, "work is", "works are")
                       + QStringLiteral(" marked as out (an empty Submitted takes the latest date sent still without a final answer).");
    lblSummary->setText(summary.join(QLatin1Char('\n')));
    // Answers for submissions already stored count too: a file with 0 new submissions and 3 such
    // answers can still be imported.
    cmdImport->setEnabled(plan.submissions + plan.outcomesAdded > 0);
    const QStringList headers = SheetPreviewCaptions();
    grdPreview->setColumnCount(int(headers.size()));
    grdPreview->setHorizontalHeaderLabels(headers);
    grdPreview->setRowCount(int(plan.preview.size()));
    // value(c) gives an empty cell where a preview row is shorter than the headers. The grid takes
    // ownership of the items.
    for (int r = 0; r < plan.preview.size(); ++r)
        for (int c = 0; c < headers.size(); ++c)
            grdPreview->setItem(r, c, new QTableWidgetItem(plan.preview[r].values.value(c)));
}

// Redraws the lower part of the window from m_sheet or m_plans and decides whether Import is
// enabled. It is called after each change to either, after failures too.
void frmImport::showPlans()
{
    // clear() removes the cells and headers but keeps the grid's size, so the counts are set to 0
    // as well.
    grdPreview->clear();
    grdPreview->setRowCount(0);
    grdPreview->setColumnCount(0);
    lstRefused->clear();
    // Tested before m_plans because planSheet() fills both, and a spreadsheet's plans are summed
    // up in its own words.
    if (m_sheet) {
        showSheetPlan();
        return;
    }
    cboSeparator->setEnabled(true);
    if (m_plans.isEmpty()) {
        lblEncoding->clear();
        lblSummary->setText(sheetChosen() ? QStringLiteral("Choose a spreadsheet of submissions (CSV, .ods or .xlsx) to import.")
                                          : QStringLiteral("Choose a CSV file to import."));
        cmdImport->setEnabled(false);
        return;
    }
    const ImportPlan& first = m_plans.first();
    lblEncoding->setText(QStringLiteral("Text: ") + EncodingName(first.encoding) + (m_plans.size() == 1 ? QString() : QStringLiteral(" (first file)")));
    QStringList summary;
    qint64 good = 0, refused = 0, there = 0;
    for (qsizetype i = 0; i < m_plans.size(); ++i) {
        const ImportPlan& plan = m_plans[i];
        // With several files each line begins with the file's name; with one file that would only
        // be noise.
        const QString prefix = m_plans.size() > 1 ? QFileInfo(m_sources[i].path).fileName() + QStringLiteral(", ") : QString();
        // A file that isn't CSV gives its reason in the summary and adds nothing to the counts,
        // just as importGoodRows() leaves it out.
        if (!plan.notCsv.isEmpty()) {
            summary << prefix + plan.notCsv;
            continue;
        }
        good += plan.goodRows;
        refused += plan.refusals.size();
        there += plan.there.size();
        for (const Refusal& r : plan.refusals)
            lstRefused->addItem(prefix + QStringLiteral("line ") + QString::number(r.line) + QStringLiteral(": ") + r.reason);
        for (const int line : plan.there)
            lstRefused->addItem(prefix + QStringLiteral("line ") + QString::number(line) + QStringLiteral(": already there (left out)"));
        if (!plan.unknown.isEmpty())
            summary << prefix + QStringLiteral("Columns left out (not in ''") + plan.table->name + QStringLiteral("''): ") + plan.unknown.join(QStringLiteral(", ")) + QStringLiteral(".");
        if (!plan.missing.isEmpty())
            summary << prefix + QStringLiteral("Columns the file lacks, stored empty: ") + plan.missing.join(QStringLiteral(", ")) + QStringLiteral(".");
        if (!plan.earlierKey.isEmpty() && plan.goodRows > 0)
            summary << prefix + QStringLiteral("Outcomes of the earlier form (by work, market and date sent): ") + storedAs(plan, plan.storedRows)
                           + QStringLiteral(", one for each market association of the same work, market and date without an outcome.");
    }
    // Put in front only now because the totals are known after the loop. Files with 10 and 5 good
    // rows and 1 refused give "15 rows will be imported, 1 row refused."
    summary.prepend(CodeMod::Counted(good, "row", "rows") + QStringLiteral(" will be imported, ")
                    + (there > 0 ? CodeMod::Counted(there, "row", "rows") + QStringLiteral(" already there left out, ") : QString())
                    + CodeMod::Counted(refused, "row", "rows") + QStringLiteral(" refused."));
    lblSummary->setText(summary.join(QLatin1Char('\n')));
    cmdImport->setEnabled(good > 0);

    // The preview: the first file's first rows, as the windows will show them.
    const ImportPlan& shown = m_plans.first();
    if (!shown.notCsv.isEmpty())
        return;
    QStringList headers;
    for (const Column& c : shown.table->columns)
        headers << c.caption;
    grdPreview->setColumnCount(headers.size());
    grdPreview->setHorizontalHeaderLabels(headers);
    const int rows = int(shown.preview.size());
    grdPreview->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < headers.size(); ++c) {
            const QVariant v = shown.preview[r].values[c];
            // The Record Number cell reads "(new)" whatever the file holds; other values get the
            // text form that the record sets use for their field type.
            const bool number = shown.table->columns[c].field.name == QLatin1String("Record Number");
            grdPreview->setItem(r, c, new QTableWidgetItem(number ? QStringLiteral("(new)") : Views::RecordSet::displayText(v, shown.table->columns[c].field.type)));
        }
}

// Stores the plans as shown and returns how many rows went in: 0 when the user stopped at the hook
// or nothing was stored. The window closes only if no error was raised and the user didn't stop.
qint64 frmImport::importGoodRows()
{
    // Both are declared outside the try because the lambda sets them and the code after it needs
    // them, the catch included.
    qint64 stored = 0;
    bool stopped = false;
    try {
        withTrail(QStringLiteral("frmImport.cmdImport_Click"), QString(), [&] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct Restore {
                ~Restore() { QApplication::restoreOverrideCursor(); }
            } restore;
            // Counts what is about to be written, so that the hook is asked only when there is
            // something to store.
            qint64 good = 0, there = 0;
            for (const ImportPlan& plan : m_plans)
                if (plan.notCsv.isEmpty()) {
                    good += plan.goodRows;
                    there += plan.there.size();
                }
            // The snapshot before the first row is written; the user may
            // stop there.
            if (good > 0 && beforeImport() && !beforeImport()()) {
                // This return leaves just the lambda, so the flag tells the code at the end to
                // keep the window open with its plan.
                stopped = true;
                return;
            }
            const ImportResult result = ApplyImports(m_plans);
            if (m_sheet) {
                for (const ImportPlan& plan : m_plans)
                    refreshOpenWindows(plan.table->database);
                // The plans of a spreadsheet have fixed places: 0 markets, 1 works, 2 submissions,
                // 3 outcomes. Stored counts of 1, 2, 5 and 3 give "Imported 5 submissions (2 new
                // works, 1 new market) and 3 outcomes." and a return value of 8, as new works and
                // markets aren't counted there.
                const qint64 submissions = result.stored.value(2), outcomes = result.stored.value(3);
                stored = submissions + outcomes;
                QString message = QStringLiteral("Imported ") + CodeMod::Counted(submissions, "submission", "submissions") + QStringLiteral(" (")
                                  + CodeMod::Counted(result.stored.value(1), "new work", "new works") + QStringLiteral(", ")
                                  + CodeMod::Counted(result.stored.value(0), "new market", "new markets") + QStringLiteral(") and ")
                                  + CodeMod::Counted(outcomes, "outcome", "outcomes") + QStringLiteral(".");
                if (!m_sheet->there.isEmpty())
                    message += QStringLiteral(" ") + CodeMod::Counted(m_sheet->there.size(), "row was", "rows were") + QStringLiteral(" there already and left out.");
                MessageBox::MsgBox(message, MessageBox::vbOKOnly, QStringLiteral("Import Records"));
                return;
            }
            QStringList done;
            for (qsizetype i = 0; i < m_plans.size(); ++i) {
                // Added up before the check for 0, and a table that got no rows is neither
                // refreshed nor named in the message.
                const qint64 n = result.stored.value(i);
                stored += n;
                if (n == 0)
                    continue;
                const Table& table = *m_plans[i].table;
                refreshOpenWindows(table.database);
                // For outcomes of the earlier form the number of rows and of outcomes stored can
                // differ, so both are given.
                const QString rows = m_plans[i].earlierKey.isEmpty() ? CodeMod::Counted(n, "row", "rows") : storedAs(m_plans[i], n);
                done << (IsComments(table) ? QStringLiteral("the comments of ") + CodeMod::Counted(n, "work", "works")
                                           : rows + QStringLiteral(" into ''") + table.name + QStringLiteral("''"));
            }
            QString message = done.isEmpty() ? QStringLiteral("Nothing was imported.") : QStringLiteral("Imported ") + done.join(QStringLiteral(", ")) + QStringLiteral(".");
            if (there > 0)
                message += QStringLiteral(" ") + CodeMod::Counted(there, "row was", "rows were") + QStringLiteral(" there already and left out.");
            MessageBox::MsgBox(message, MessageBox::vbOKOnly, QStringLiteral("Import Records"));
            // Comes after the message because the records are stored by then. The throw goes to
            // the handler below, which shows the error, returns the count already stored and
            // leaves the window open.
            if (result.commentsFailure) {
                QbxError e = *result.commentsFailure;
                e.sentence(QStringLiteral("The records were imported; these comments files weren't."));
                throw e;
            }
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        return stored;
    }
    if (!stopped)
        accept();
    return stored;
}

// ---------------------------------------------------------------- the mapping of a spreadsheet

namespace {
// The open mapping window, or null; its constructor and destructor keep it up to date.
frmSheetMapping* g_mapping = nullptr;
// The positions of the columns in grdColumns, in the order of its header labels. A value added
// here needs a label and a larger column count in the constructor.
enum MappingColumn { ColName, ColValues, ColField, ColOrder };
// The same for grdAnswers and its three labels.
enum AnswerColumn { AnsWords, AnsRows, AnsTaken };
// Unknown has to stay first, since fieldChanged() resets a column's order by choosing index 0.
const DateOrder Orders[] = {DateOrder::Unknown, DateOrder::DayFirst, DateOrder::MonthFirst, DateOrder::YearFirst};
} // namespace

// The column rows are built first and call fieldChanged() while grdAnswers and lblProblem don't
// exist yet. Both pointers must therefore start as null, which fieldChanged() tests; the answers
// and the check follow at the end, when everything is in place.
frmSheetMapping::frmSheetMapping(const SheetSurvey& survey, const SheetMapping& mapping, QWidget* parent)
    : QDialog(parent), m_survey(survey), m_mapping(mapping)
{
    g_mapping = this;
    setObjectName(QStringLiteral("frmSheetMapping"));
    QVBoxLayout* layout = frame(this, QStringLiteral("Columns of the Spreadsheet"), cmdExit);
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
    QLabel* columnsLabel = label(this, "lblColumns",
                            m_mapping.remembered ? QStringLiteral("The &columns of the file, as mapped the last time a file of these headers was imported:")
                                                 : QStringLiteral("The &columns of the file and the fields they fill (guessed from their headers):"));
    layout->addWidget(columnsLabel);
    grdColumns = new QTableWidget(int(survey.header.size()), 4, this);
    grdColumns->setObjectName(QStringLiteral("grdColumns"));
    grdColumns->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("First Values"), QStringLiteral("Fills"), QStringLiteral("Dates")});
    grdColumns->verticalHeader()->setVisible(false);
    grdColumns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdColumns->horizontalHeader()->setStretchLastSection(true);
    columnsLabel->setBuddy(grdColumns);
    for (int c = 0; c < survey.header.size(); ++c) {
        grdColumns->setItem(c, ColName, new QTableWidgetItem(survey.header[c]));
        grdColumns->setItem(c, ColValues, new QTableWidgetItem(survey.columns.value(c).samples.join(QStringLiteral(", "))));
        auto* field = new QComboBox(grdColumns);
        field->setObjectName(QStringLiteral("cboField%1").arg(c));
        // Index 0 has to be the field None: fieldChanged() takes a field away from a column by
        // choosing that index, and an unknown field falls back to it here.
        for (const SheetField f : SheetFields())
            field->addItem(SheetFieldName(f), int(f));
        field->setCurrentIndex(std::max(0, field->findData(int(m_mapping.fields.value(c)))));
        grdColumns->setCellWidget(c, ColField, field);
        auto* order = new QComboBox(grdColumns);
        order->setObjectName(QStringLiteral("cboOrder%1").arg(c));
        for (const DateOrder o : Orders)
            order->addItem(DateOrderName(o), int(o));
        grdColumns->setCellWidget(c, ColOrder, order);
        // activated reports only the user's choices, so code that sets a box has to call
        // fieldChanged() itself.
        connect(field, &QComboBox::activated, this, [this, c] { fieldChanged(c); });
        connect(order, &QComboBox::activated, this, [this] { check(); });
        // Sets the order box for the field just chosen. If two columns of the mapping claim the
        // same field, the later one takes it from the earlier.
        fieldChanged(c);
    }
    grdColumns->resizeColumnsToContents();
    layout->addWidget(grdColumns, 3);
    QLabel* answersLabel = label(this, "lblAnswers", QStringLiteral("The &answers of the file, and the answers they are taken as:"));
    layout->addWidget(answersLabel);
    grdAnswers = new QTableWidget(0, 3, this);
    grdAnswers->setObjectName(QStringLiteral("grdAnswers"));
    grdAnswers->setHorizontalHeaderLabels({QStringLiteral("In the File"), QStringLiteral("Rows"), QStringLiteral("Taken As")});
    grdAnswers->verticalHeader()->setVisible(false);
    grdAnswers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdAnswers->horizontalHeader()->setStretchLastSection(true);
    answersLabel->setBuddy(grdAnswers);
    layout->addWidget(grdAnswers, 2);
    lblProblem = label(this, "lblProblem", QString());
    layout->addWidget(lblProblem);
    auto* buttons = new QHBoxLayout;
    QPushButton* help = button(this, "cmdHelp", QStringLiteral("&Help"));
    connect(help, &QPushButton::clicked, this, [] { CodeMod::CallForHelp(state().helpFilePath, HelpImport); });
    cmdUse = button(this, "cmdUse", QStringLiteral("&Use This Mapping"));
    cmdCancel = button(this, "cmdCancel", QStringLiteral("Ca&ncel"));
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(cmdUse);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdUse, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the grid that the calls in the loop above had to skip.
    showAnswers();
    check();
    resize(760, 600);
}

frmSheetMapping::~frmSheetMapping()
{
    if (g_mapping == this)
        g_mapping = nullptr;
}

// Null while no mapping window is open.
frmSheetMapping* frmSheetMapping::instance() { return g_mapping; }

// Null for a row whose boxes aren't there yet, which happens while the constructor fills the grid
// from the top.
QComboBox* frmSheetMapping::fieldBox(int column) const { return qobject_cast<QComboBox*>(grdColumns->cellWidget(column, ColField)); }
QComboBox* frmSheetMapping::orderBox(int column) const { return qobject_cast<QComboBox*>(grdColumns->cellWidget(column, ColOrder)); }
QComboBox* frmSheetMapping::answerBox(int row) const { return qobject_cast<QComboBox*>(grdAnswers->cellWidget(row, AnsTaken)); }

// A column given a field: a date field takes the column's order (its own,
// found from its dates, unless the writer chose one); a field another
// column filled is taken from it; the answers follow the answer column.
void frmSheetMapping::fieldChanged(int column)
{
    const SheetField field = SheetField(fieldBox(column)->currentData().toInt());
    // None is left out because several columns may go unused at once, while a real field belongs
    // to one column.
    if (field != SheetField::None)
        for (int c = 0; c < grdColumns->rowCount(); ++c)
            if (c != column && fieldBox(c) && SheetField(fieldBox(c)->currentData().toInt()) == field) {
                // Setting the index in code sends no activated signal, hence the direct call. It
                // goes only one level deep, as column c now holds None: if column 1 is the answer
                // and the user gives Answer to column 4, column 1 becomes None and loses its order
                // box.
                fieldBox(c)->setCurrentIndex(0);
                fieldChanged(c);
            }
    QComboBox* order = orderBox(column);
    const bool date = IsDateField(field);
    order->setVisible(date);
    if (date) {
        // An order recorded in the mapping comes before the one found from the column's dates, and
        // one that isn't in the list shows as Unknown.
        const DateOrder o = m_mapping.dateOrders.contains(column) ? m_mapping.dateOrders.value(column) : m_survey.columns.value(column).order();
        order->setCurrentIndex(std::max(0, order->findData(int(o))));
    } else {
        order->setCurrentIndex(0);
    }
    if (grdAnswers)
        showAnswers();
    if (lblProblem)
        check();
}

void frmSheetMapping::showAnswers()
{
    // fieldChanged() lets one column at most hold the answer field, so the loop has no choice to
    // make between two; -1 means there is none.
    int answerColumn = -1;
    for (int c = 0; c < grdColumns->rowCount(); ++c)
        if (SheetField(fieldBox(c)->currentData().toInt()) == SheetField::Answer)
            answerColumn = c;
    // fieldChanged() calls this for a change in any column. As long as the answer column is the
    // same, its rows stay, along with what the user chose in them.
    if (answerColumn == m_answerColumn && grdAnswers->rowCount() > 0)
        return;
    // The choices made so far are kept for the words they were made for.
    for (int r = 0; r < grdAnswers->rowCount(); ++r)
        m_mapping.answers.insert(grdAnswers->item(r, AnsWords)->data(Qt::UserRole).toString(), answerBox(r)->currentData().toString());
    m_answerColumn = answerColumn;
    // Removing the rows deletes their boxes, so the choices had to be read out before this.
    grdAnswers->setRowCount(0);
    if (answerColumn < 0)
        return;
    // value() returns a temporary, and binding its member to a const reference keeps that
    // temporary alive to the end of the method.
    const auto& words = m_survey.columns.value(answerColumn).words;
    int r = 0;
    for (auto it = words.constBegin(); it != words.constEnd(); ++it) {
        // Cells without a word need no row here, since there is nothing to translate.
        if (it.key().isEmpty())
            continue;
        grdAnswers->insertRow(r);
        auto* item = new QTableWidgetItem(it.value().first);
        // The row shows the word as the file spells it, while the key it is looked up by is kept
        // as user data. Saved choices and mapping() go by this key.
        item->setData(Qt::UserRole, it.key());
        grdAnswers->setItem(r, AnsWords, item);
        grdAnswers->setItem(r, AnsRows, new QTableWidgetItem(QString::number(it.value().second)));
        auto* taken = new QComboBox(grdAnswers);
        taken->setObjectName(QStringLiteral("cboAnswer%1").arg(r));
        taken->addItem(QStringLiteral("(no answer yet)"), QString());
        for (const QString& a : Outcomes::Answers())
            taken->addItem(a, a);
        taken->addItem(QString::fromLatin1(RefuseAnswer), QString::fromLatin1(RefuseAnswer));
        // A choice already made or remembered comes first, then a guess from the word. A word that
        // gives neither is set to the refusing answer, so its rows aren't taken for something the
        // user didn't say.
        QString answer;
        if (const auto known = m_mapping.answers.constFind(it.key()); known != m_mapping.answers.constEnd())
            answer = *known;
        else if (const std::optional<QString> guessed = GuessAnswer(it.value().first))
            answer = *guessed;
        else
            answer = QString::fromLatin1(RefuseAnswer);
        taken->setCurrentIndex(std::max(0, taken->findData(answer)));
        grdAnswers->setCellWidget(r, AnsTaken, taken);
        ++r;
    }
    grdAnswers->resizeColumnsToContents();
}

// Puts the mapping together from the boxes as they stand, with one field for each column in the
// file's order. Date orders are recorded only for columns that fill a date field.
SheetMapping frmSheetMapping::mapping() const
{
    SheetMapping m;
    m.header = m_survey.header;
    for (int c = 0; c < grdColumns->rowCount(); ++c) {
        const SheetField f = SheetField(fieldBox(c)->currentData().toInt());
        m.fields << f;
        if (IsDateField(f))
            m.dateOrders.insert(c, DateOrder(orderBox(c)->currentData().toInt()));
    }
    // Starts from the choices kept for words not on show, such as those of a column that was the
    // answer column before, and then writes the visible ones over them.
    m.answers = m_mapping.answers;
    for (int r = 0; r < grdAnswers->rowCount(); ++r)
        m.answers.insert(grdAnswers->item(r, AnsWords)->data(Qt::UserRole).toString(), answerBox(r)->currentData().toString());
    return m;
}

// Applies the same MappingProblem() test that planSheet() applies later, so a mapping that would
// be turned down there can't be accepted here.
void frmSheetMapping::check()
{
    const QString problem = MappingProblem(mapping(), m_survey);
    lblProblem->setText(problem.isEmpty() ? CodeMod::Counted(m_survey.rows, "row", "rows") + QStringLiteral(" below the header.") : problem);
    cmdUse->setEnabled(problem.isEmpty());
}

} // namespace Exchange
