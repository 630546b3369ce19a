#include "maint/frmCompactRepair.h"
#include "datastore/Outcomes.h"

#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <future>
#include <memory>

namespace Maintenance {

namespace {

frmCompactRepair* g_instance = nullptr;

QString name(const char* procedure) { return QStringLiteral("frmCompactRepair.") + QLatin1String(procedure); }

const QString PartOneDone = QStringLiteral("    Part I Completed OK     Now Run Part II");

QVariantList partOneColumns()
{
    return {QStringLiteral("    Database Name"), 30, QStringLiteral("Results of the Compacting Process"), 70};
}

QVariantList partTwoColumns()
{
    return {QStringLiteral("    Database Name"), 30, QStringLiteral("      Size Before"), 27,
            QStringLiteral("       Size After"), 27, QStringLiteral("Result"), 16};
}

} // namespace

// Turns the step number that a failed RepairFile() left behind into words for the error message.
// Steps count from 1, the array from 0: step 4 gives texts[3], "delete a temporary copy of a
// file". A number outside 1 to 8 gives an empty string, so a new step needs both its text and a
// higher limit here.
QString frmCompactRepair::PartOneStepText(int step)
{
    static const char* texts[] = {"prepare the form", "create a pathname to a folder", "determine disk space availability",
                                  "delete a temporary copy of a file", "make a temporary copy of a file",
                                  "ensure access to a database", "delete a file", "copy a file to the ''data'' folder"};
    return step >= 1 && step <= 8 ? QString::fromLatin1(texts[step - 1]) : QString();
}

// The Part II counterpart, with limit 7. Step 7, "rename a file", is also what
// CompactTheDatabases() reports when a folder sync fails, so the two must stay in line.
QString frmCompactRepair::PartTwoStepText(int step)
{
    static const char* texts[] = {"prepare the form", "create a pathname to a file", "determine disk space availability",
                                  "create a temporary pathname", "compact a file", "delete a file", "rename a file"};
    return step >= 1 && step <= 7 ? QString::fromLatin1(texts[step - 1]) : QString();
}

frmCompactRepair::frmCompactRepair() : MaintenanceWindow(QStringLiteral("frmCompactRepair"), 20500)
{
    lblNote = new QLabel(QStringLiteral("The larger the database, the longer it takes to process it."), this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    m_body->insertWidget(0, lblNote);

    prgBar = new QProgressBar(this);
    prgBar->setObjectName(QStringLiteral("prgBar"));
    // The bar shows that work goes on, not how much is done. One step per 100 ms tick takes it
    // from 0 to 20 in two seconds, and the next tick starts it again at 0.
    prgBar->setRange(0, 20);
    prgBar->setTextVisible(false);
    prgBar->hide();
    m_body->insertWidget(2, prgBar);

    cmdCompact = addButton(QStringLiteral("cmdCompact"), QStringLiteral("Start &Part II"));
    cmdCompact->hide();
    cmdRepair = addButton(QStringLiteral("cmdRepair"), QStringLiteral("&Start Part I"));
    cmdRepair->setDefault(true);
    connect(cmdRepair, &QPushButton::clicked, this, [this] { cmdRepair_Click(); });
    connect(cmdCompact, &QPushButton::clicked, this, [this] { cmdCompact_Click(); });

    tmrReporFileStatus = new QTimer(this);
    tmrReporFileStatus->setObjectName(QStringLiteral("tmrReporFileStatus"));
    tmrReporFileStatus->setInterval(350);
    connect(tmrReporFileStatus, &QTimer::timeout, this, [this] { tmrReporFileStatus_Timer(); });
    tmrCountDown = new QTimer(this);
    tmrCountDown->setObjectName(QStringLiteral("tmrCountDown"));
    tmrCountDown->setInterval(100);
    connect(tmrCountDown, &QTimer::timeout, this, [this] { tmrCountDown_Timer(); });

    MakeAdjustmentsToForm();
    // Last in the constructor: if anything above throws, the destructor doesn't run, and a pointer
    // set earlier would be left on a dead object.
    g_instance = this;
}

frmCompactRepair::~frmCompactRepair()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmCompactRepair* frmCompactRepair::instance() { return g_instance; }

void frmCompactRepair::DisplayForm()
{
    frmCompactRepair* form = nullptr;
    try {
        withTrail(name("DisplayForm"), QStringLiteral("The ''Compact Databases'' form can't be displayed."), [&] {
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The Compact Data Files window is already showing"));
            // Stored in the outer variable at once, so an error in a later step still finds the
            // window to hide and delete.
            form = new frmCompactRepair;
            CodeMod::PlaceLabelControlBar(form, QStringLiteral("Compact Data Files"));
            form->setColumns(partOneColumns());
            QStringList names;
            for (const CompactRepair::Row& row : form->m_work.rows())
                names << row.file;
            form->setRows(names);
            for (int i = 0; i < form->m_work.rows().size(); ++i)
                if (!form->m_work.rows()[i].present)
                    form->lvwBox->topLevelItem(i)->setText(1, QStringLiteral("File Not Found"));
            CodeMod::CenterForm(form, 1.0);
            form->tmrReporFileStatus->start();
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    delete form;
}

void frmCompactRepair::tmrReporFileStatus_Timer()
{
    // Stopped first because the timer repeats and could tick again while a message box is waiting
    // for its answer.
    tmrReporFileStatus->stop();
    try {
        MessageBox::MsgBox(QStringLiteral("     All data files should be backed up before they are compacted."), MessageBox::vbOKOnly,
                           QStringLiteral("Caution!"), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Warning);
        // When a main file is missing the start button goes away, which also rules out Part II,
        // since its button is shown only at the end of Part I. A lack of just the reminders
        // database is merely reported.
        if (m_work.mainFileMissing()) {
            cmdRepair->hide();
            QbxError e(QbxError::FileNotFound);
            e.trail(name("tmrReporFileStatus_Timer"))
                .sentence(QStringLiteral("An error occurred while attempting to locate your database files.  The ''Start Part I'' "
                                         "button will be hidden and compacting can't proceed."),
                          true);
            MessageBox::DisplayErrorMessage(e);
        } else if (m_work.onlyRemindersMissing()) {
            MessageBox::MsgBox(QStringLiteral("     The ''Reminders'' database file couldn't be found.  You may still compact your main data files."),
                               MessageBox::vbOKOnly + MessageBox::vbMsgBoxHelpButton + MessageBox::vbDefaultButton2,
                               QStringLiteral("File Not Found"), state().helpFilePath, 11200, true, MessageBox::AlignLeft,
                               MessageBox::Warning);
        }
    } catch (...) {
        showError(name("tmrReporFileStatus_Timer"), QString());
    }
}

void frmCompactRepair::tmrCountDown_Timer()
{
    try {
        prgBar->setValue(prgBar->value() >= prgBar->maximum() ? 0 : prgBar->value() + 1);
    } catch (...) {
        prgBar->setValue(0);
    }
}

void frmCompactRepair::DisplayHelpfulMsg()
{
    MessageBox::MsgBox(QStringLiteral("         If the process is interrupted for any reason before it runs to completion, consult the Help file "
                                      "before adding data to or deleting data from any of your databases.  (see ''Troubleshooting'' in the help file)"),
                       MessageBox::vbOKOnly, QStringLiteral("Caution"));
}

void frmCompactRepair::cmdRepair_Click()
{
    // No database is touched while a window of the program holds it.
    if (!CloseRecordWindows() || !BeforeChangingDataFiles(QStringLiteral("compaction")))
        return;
    cmdRepair->hide();
    // From here done() refuses to close the window and only records the request.
    m_running = true;
    try {
        withTrail(name("cmdRepair_Click"), QString(), [&] {
            DisplayHelpfulMsg();
            m_work.RetrieveAndStoreFileSizes();
            // No database is repaired unless the emergency copies were made; a failure there has
            // already been shown, so false simply skips the repair.
            if (MakeEmergencyCopies())
                RepairTheDatabases();
        });
    } catch (...) {
        QbxError e = currentError();
        e.sentence(QStringLiteral("Because of the error, ''Part I'' processing will be aborted."), true);
        MessageBox::DisplayErrorMessage(e);
    }
    finishPart();
}

bool frmCompactRepair::MakeEmergencyCopies()
{
    // The step is handed to m_work so that the handler can tell how far it came: up to 1 the
    // trouble is with the ''QbxSafe'' folder, beyond that with the copies.
    int step = 0;
    try {
        m_work.MakeEmergencyCopies(step);
    } catch (...) {
        const QString sentence =
            step <= 1 ? QStringLiteral("        A problem was encountered while attempting to create or empty the ''QbxSafe'' folder.  The process "
                                       "must end.  You should consult the ''Troubleshooting'' section of the help file before making additions "
                                       "or deletions from your data files.  (Compacting)")
                      : QStringLiteral("         Fail-safe copies of your databases couldn't be made.  The process must end.  You should consult "
                                       "the ''Troubleshooting'' section of the help file before making additions or deletions from your data "
                                       "files.  (Compacting)");
        showError(name("MakeEmergencyCopies"), sentence);
        return false;
    }
    MessageBox::MsgBox(QStringLiteral("Emergency copies were successfully made."), MessageBox::vbOKOnly, QString(), QString(), 0, true,
                       MessageBox::AlignCentre);
    return true;
}

// Repairs the present databases one by one and stops at the first failure or lack of space. Those
// early returns leave m_partOneDone false and the Part II button hidden, so compaction can't
// follow an incomplete repair.
void frmCompactRepair::RepairTheDatabases()
{
    prgBar->setValue(0);
    prgBar->show();
    tmrCountDown->start();
    for (int i = 0; i < m_work.rows().size(); ++i) {
        if (!m_work.rows()[i].present)
            continue;
        // Starts at 1 for each file, so that an error before RepairFile() sets it still yields a
        // valid text.
        int step = 1;
        CompactRepair::Outcome outcome;
        try {
            outcome = m_work.RepairFile(i, step);
        } catch (...) {
            showError(name("RepairTheDatabases"),
                      QStringLiteral("        The ''Part I'' process was attempting to ") + PartOneStepText(step)
                          + QStringLiteral(" when the process failed.  Once an error has been encountered, the process is aborted.  "
                                           "Resolve the issues raised here before making any alterations to your databases whatsoever.  [")
                          + QString::number(step) + QLatin1Char(']'));
            return;
        }
        if (outcome == CompactRepair::Outcome::NotEnoughSpace) {
            lvwBox->topLevelItem(i)->setText(1, QStringLiteral("** Not Enough Drive Space, Process Aborted **"));
            ShowNotEnoughDiskSpaceMsg(i, QStringLiteral("repair"), m_work.rows()[i].file);
            return;
        }
        lvwBox->topLevelItem(i)->setText(1, PartOneDone);
        if (m_work.rows()[i].repair.rebuilt)
            TellAboutRebuild(m_work.rows()[i]);
        // A close request waits for the file in hand, then ends the part.
        if (m_closeRequested)
            return;
    }
    prgBar->hide();
    tmrCountDown->stop();
    cmdCompact->show();
    // Makes done() ask before the window is closed between the parts. After a close request the
    // method has returned earlier, so the window then closes without that question.
    m_partOneDone = true;
}

void frmCompactRepair::TellAboutRebuild(const CompactRepair::Row& row)
{
    const RepairResult& r = row.repair;
    QString text = QStringLiteral("       The database ''") + row.file
                   + QStringLiteral("'' was damaged, so it has been rebuilt: the records that could still be read were copied into a "
                                    "fresh file, which took the damaged file's place.");
    // What was kept and what was lost, as exactly as the damaged file tells.
    const QString kept = QStringLiteral("  ") + QString::number(r.rowsKept) + (r.rowsKept == 1 ? QStringLiteral(" record was kept") : QStringLiteral(" records were kept"));
    const QString lost = QString::number(r.rowsLost) + (r.rowsLost == 1 ? QStringLiteral(" record") : QStringLiteral(" records"));
    // With 120 kept and 3 lost, lostKnown false gives "and at least 3 records couldn't be read";
    // lostKnown true gives "and at most 3 records" when lostIsCeiling is set and plain "and 3
    // records" when it isn't. A loss of 0 means that none was lost only when lostKnown is true, so
    // that flag is tested first.
    if (!r.lostKnown)
        text += kept + (r.rowsLost > 0 ? QStringLiteral(" and at least ") + lost + QStringLiteral(" couldn't be read") : QString())
                + QStringLiteral("; how many more were lost, the damaged file no longer tells.");
    else if (r.rowsLost == 0)
        text += kept + QStringLiteral(" and none was lost.");
    else
        text += kept + (r.lostIsCeiling ? QStringLiteral(" and at most ") : QStringLiteral(" and ")) + lost
                + (r.rowsLost == 1 ? QStringLiteral(" couldn't be read and is lost") : QStringLiteral(" couldn't be read and are lost"))
                + (r.lostIsCeiling ? QStringLiteral(" (the damaged pages no longer tell exactly how many they held).") : QStringLiteral("."));
    // Reported apart from the lost ones: these records were read but not taken into the new file.
    if (r.rowsDropped > 0)
        text += QStringLiteral("  ") + QString::number(r.rowsDropped)
                + QStringLiteral(" damaged record(s) no longer fitted the database and were left out.");
    if (row.file.compare(QLatin1String(Outcomes::DatabaseFile), Qt::CaseInsensitive) == 0)
        text += QStringLiteral("  ") + QString::number(r.outcomesKept)
                + (r.outcomesKept == 1 ? QStringLiteral(" outcome of the submissions was kept.") : QStringLiteral(" outcomes of the submissions were kept."));
    // How the records were read.
    if (r.withRecoverTool)
        text += QStringLiteral("  The records were recovered with the ''sqlite3'' tool's ''.recover''.");
    else if (r.recoverToolFound)
        text += QStringLiteral("  The ''sqlite3'' tool of this computer couldn't recover the file (its ''.recover'' ended in an error), "
                               "so the program read the records from the damaged file's pages itself.");
    else
        text += QStringLiteral("  The ''sqlite3'' tool isn't installed, so the program read the records from the damaged file's pages itself.");
    // Holds for a rebuild because cmdRepair_Click() starts the repair only after the emergency
    // copies were made.
    text += QStringLiteral("\n       The file as it was before the repair is kept in the ''QbxSafe'' folder.");
    MessageBox::MsgBox(text, MessageBox::vbOKOnly, QStringLiteral("Database Rebuilt"), QString(), 0, true, MessageBox::AlignLeft,
                       MessageBox::Warning);
}

void frmCompactRepair::cmdCompact_Click()
{
    if (!CloseRecordWindows())
        return;
    cmdCompact->hide();
    // Set before any work, so that closing after a failed or stopped Part II no longer asks about
    // an unfinished process.
    m_partTwoStarted = true;
    m_running = true;
    try {
        withTrail(name("cmdCompact_Click"), QString(), [&] {
            setColumns(partTwoColumns());
            DisplayHelpfulMsg();
            CompactTheDatabases();
        });
    } catch (...) {
        QbxError e = currentError();
        e.sentence(QStringLiteral("Because of the error, ''compact'' processing will be aborted."), true);
        MessageBox::DisplayErrorMessage(e);
    }
    finishPart();
}

void frmCompactRepair::CompactTheDatabases()
{
    // The files are compacted one after the other on the window's worker
    // thread (there since the window opened: it starts at once) while the
    // window goes on with its events: each row is written and painted as
    // soon as its file is done (the next file is under way meanwhile), the
    // busy bar moves, and a close request gets through at any moment (the
    // file in hand is finished, then the worker stops). Nothing else of the
    // program opens a database meanwhile: the record windows were closed
    // and this window is modal.
    QEventLoop loop;
    bool ended = false; // a failure or a lack of space ended the part
    // Shared because the lambdas that hold it must be copyable for std::function, which a promise
    // isn't, and because the worker may still be inside set_value() when the wait below returns
    // and this method ends.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> workerDone = finished->get_future();
    // A file's row is written once its rename is durable: the folder's sync
    // runs on the compaction's own thread while the worker goes on to the
    // next file, and that thread hands the window each row, in order, after
    // the sync before it (a failed sync is that file's failure, at "rename a
    // file", and the next file replaces nothing).
    m_worker.post([this, &loop, &ended, finished] {
        // Used by the worker alone, whereas ended belongs to the window's thread. So the worker
        // stops at once on its own failure, without waiting for the row to be shown.
        bool stop = false;
        for (int i = 0; i < m_work.rows().size() && !stop && !m_closeRequested; ++i) {
            if (!m_work.rows()[i].present)
                continue;
            int step = 1;
            CompactRepair::Outcome outcome = CompactRepair::Outcome::Done;
            // An exception that left the task would end the program, so it is kept here and
            // carried to the window's thread with the row.
            std::exception_ptr failure;
            try {
                outcome = m_work.CompactFile(i, step, true);
            } catch (...) {
                failure = std::current_exception();
            }
            // A stopped file gets no row. The break still leads to the closing callback below,
            // which is what ends loop.exec().
            if (outcome == CompactRepair::Outcome::Stopped)
                break;
            stop = failure || outcome == CompactRepair::Outcome::NotEnoughSpace;
            // Row data is captured by value because the loop may have moved on when the callback
            // runs. A reference to ended is enough, as it lives on this method's stack until the
            // row events have been handled and the worker has finished.
            m_work.AfterFolderSyncs([this, &ended, i, step, outcome, failure](std::exception_ptr syncFailure) {
                // A sync failure counts only for a file that was otherwise done. If CompactFile()
                // threw at step 5, step 5 and that exception are reported even if the sync failed
                // too; if it returned Done and the sync failed, the row reports step 7 with the
                // sync's exception.
                const bool syncFailed = !failure && outcome == CompactRepair::Outcome::Done && syncFailure;
                // Widgets may be touched only on the window's thread, so the row goes there as a
                // queued event.
                QMetaObject::invokeMethod(
                    this,
                    [this, &ended, i, step = syncFailed ? 7 : step, outcome, failure = syncFailed ? syncFailure : failure] {
                        // After the first failure or lack of space, later rows are ignored, so one
                        // error message is shown and ended stays true.
                        if (!ended)
                            ended = !ShowFileCompacted(i, step, outcome, failure);
                    },
                    Qt::QueuedConnection);
            });
        }
        // After the rows' events, which are handled in the order they came.
        m_work.AfterFolderSyncs([&loop, finished](std::exception_ptr) {
            // quit() has to be queued: called directly before exec() had begun, it would be lost.
            // set_value() comes second, so the wait below can't end, and loop can't be destroyed,
            // before the call has been posted.
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            finished->set_value();
        });
    });
    prgBar->setValue(0);
    prgBar->show();
    tmrCountDown->start();
    loop.exec();
    // The last row is painted before the window tidies up (the busy bar
    // going lays the window out again), as every row before it was.
    QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
    // Makes sure the worker has made its last use of loop and ended before they go out of scope.
    workerDone.wait();
    if (ended || m_closeRequested)
        return;
    prgBar->hide();
    tmrCountDown->stop();
}

// Shows one file's result on the window's thread and returns whether the part may go on; false
// makes the caller ignore the rows that follow.
bool frmCompactRepair::ShowFileCompacted(int row, int step, CompactRepair::Outcome outcome, const std::exception_ptr& failure)
{
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            showError(name("CompactTheDatabases"),
                      QStringLiteral("        The ''compact'' process was attempting to ") + PartTwoStepText(step)
                          + QStringLiteral(" when the process failed.  Once an error has been encountered, the process is aborted.  "
                                           "You should check the ''Troubleshooting'' section of the help filebefore making any "
                                           "alterations to your databases whatsoever."));
        }
        return false;
    }
    if (outcome == CompactRepair::Outcome::NotEnoughSpace) {
        QTreeWidgetItem* item = lvwBox->topLevelItem(row);
        item->setText(1, QStringLiteral("Not Enough Drive"));
        item->setText(2, QStringLiteral("Space Is Present"));
        item->setText(3, QStringLiteral("  Failed!"));
        ShowNotEnoughDiskSpaceMsg(row, QStringLiteral("compact"), m_work.rows()[row].file);
        return false;
    }
    WriteFileCompactedOKText(row);
    return true;
}

void frmCompactRepair::WriteFileCompactedOKText(int row)
{
    try {
        QTreeWidgetItem* item = lvwBox->topLevelItem(row);
        item->setText(1, FormatValue(m_work.rows()[row].sizeBefore));
        item->setText(2, FormatValue(m_work.rows()[row].sizeAfter));
        item->setText(3, QStringLiteral("     OK"));
    } catch (...) {
        // Only the display of the result is lost.
    }
}

// Serves both parts: activity is ''repair'' or ''compact''. Its own failure is shown and not
// passed on, so the caller can still end the part in order.
void frmCompactRepair::ShowNotEnoughDiskSpaceMsg(int, const QString& activity, const QString& file)
{
    try {
        // The "drive" is the volume that holds the data, named by its mount point.
        const QString drive = QStorageInfo(state().dataHome()).rootPath();
        MessageBox::MsgBox(QStringLiteral("       There isn't enough free space available on drive ''") + drive
                               + QStringLiteral("'' to attempt the ''") + activity + QStringLiteral("'' activity for the database named ")
                               + file + QStringLiteral(".\n        Your only alternatives are to create free space by deleting unused files "
                                                       "or to empty the ''Trash'' and try again."),
                           MessageBox::vbOKOnly, QStringLiteral("Please Notice"));
    } catch (...) {
        showError(name("ShowNotEnoughDiskSpaceMsg"), QString());
    }
}

void frmCompactRepair::finishPart()
{
    // Cleared before done() is called, which would otherwise record the request again and leave
    // the window open.
    m_running = false;
    if (m_closeRequested) {
        m_closeRequested = false;
        done(QDialog::Rejected);
    }
}

void frmCompactRepair::done(int result)
{
    if (m_running) {
        // The file in hand is finished first; the part then stops and the
        // window closes (finishPart).
        m_closeRequested = true;
        return;
    }
    if (m_partOneDone && !m_partTwoStarted) {
        const int answer = MessageBox::MsgBox(
            QStringLiteral("         The compacting process, hasn't been completed.  Do you want to leave without completing the compacting process?"),
            MessageBox::vbYesNo + MessageBox::vbDefaultButton2, QStringLiteral("Process Not Complete"));
        if (answer != MessageBox::vbYes)
            return;
    }
    tmrCountDown->stop();
    MaintenanceWindow::done(result);
}

} // namespace Maintenance
