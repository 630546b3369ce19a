/*
 * Drives two modal windows that differ by one flag: one lists the data files and starts an
 * external program to back them up, the other does so for a restore. DisplayForm() goes through
 * showModal(), which builds the window, fills its list from CheckDataFiles() and runs it until it
 * closes. Filling sets the missing-file flags, and a one-shot timer can then bring up a message
 * over the open window. The start button hands over to the configured program once the record
 * windows are closed; how the copying ends isn't known here.
 */
#include "maint/frmBackup.h"

#include "datastore/CommentsFile.h"
#include "datastore/Schema.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Maintenance {

namespace {

// The constructors set these and the destructors clear them, so each is non-null just while its
// window exists; showModal() relies on that to refuse a second one.
frmBackup* g_backup = nullptr;
frmRestore* g_restore = nullptr;

// Shows the window modally; the failure sentence ends the opening.
template <class W>
void showModal(W*& instance, const QString& procedure, const QString& sentence, const std::function<W*()>& make)
{
    // Kept outside the try so that the handler can hide the window and the last line can delete
    // it, whether or not an error came.
    W* form = nullptr;
    try {
        withTrail(procedure, sentence, [&] {
            if (instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The window is already showing"));
            // make() either returns a filled window or throws after deleting it; in the second
            // case form stays null and there is nothing to hide or delete here.
            form = make();
            CodeMod::CenterForm(form, 1.0);
            form->exec();
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    // The destructor resets the global pointer, which lets the next call open a window again;
    // deleting null does nothing.
    delete form;
}

} // namespace

QList<DataFileStatus> CheckDataFiles()
{
    QList<DataFileStatus> files;
    QStringList names = Schema::DatabaseList();
    names << QStringLiteral("Notepad.txt");
    for (const QString& n : names) {
        DataFileStatus s;
        s.file = n;
        // Critical files block a backup when they are missing; the reminders database and
        // Notepad.txt are the two that don't.
        s.critical = n != QLatin1String(Schema::RemindersDatabase) && n != QLatin1String("Notepad.txt");
        // isFile() is false for a folder as well as for no entry at all, so a folder bearing the
        // name counts as missing.
        s.present = QFileInfo(CodeMod::CreateDataFolderPathname(n)).isFile();
        files << s;
    }
    // The works' comments are the writer's words as much as the databases
    // are; a work without comments has no file, so none is ever missing.
    for (const QString& n : Assoc::CommentsFile::FileNamesIn(CodeMod::CreateDataFolderPathname(QString())))
        files << DataFileStatus{n, false, true};
    return files;
}

BackupRestoreWindow::BackupRestoreWindow(bool restore)
    : MaintenanceWindow(restore ? QStringLiteral("frmRestore") : QStringLiteral("frmBackup"), restore ? 22500 : 20400),
      m_restore(restore), m_window(restore ? QStringLiteral("frmRestore") : QStringLiteral("frmBackup"))
{
    lblFilesFolderMsg = new QLabel(this);
    lblFilesFolderMsg->setObjectName(QStringLiteral("lblFilesFolderMsg"));
    lblFilesFolderMsg->setWordWrap(true);
    m_body->insertWidget(1, lblFilesFolderMsg);
    cmdStart = addButton(restore ? QStringLiteral("cmdStartRestore") : QStringLiteral("cmdStartBackup"),
                         restore ? QStringLiteral("Start &Restore") : QStringLiteral("Start &Backup"));
    cmdStart->setDefault(true);
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    tmrMessage = new QTimer(this);
    tmrMessage->setObjectName(restore ? QStringLiteral("tmrMessage") : QStringLiteral("tmrStatus"));
    // Fill() starts the timer before exec() runs the window, so the delay gives the list time to
    // appear before the message. Single shot: one message for each start.
    tmrMessage->setInterval(400);
    tmrMessage->setSingleShot(true);
    connect(tmrMessage, &QTimer::timeout, this, [this] { timer_Timer(); });
    MakeAdjustmentsToForm();
}

// Must run before exec(), and once per window, because the missing-file flags are set here and not
// cleared again. An error goes on to DisplayForm(), which discards the window.
void BackupRestoreWindow::Fill()
{
    CodeMod::PlaceLabelControlBar(this, m_restore ? QStringLiteral("Restore Files") : QStringLiteral("Backup Data Files"));
    setColumns({m_restore ? QStringLiteral("Files To Be Restored") : QStringLiteral("Files To Be Backed-Up"), 60,
                QStringLiteral("File Is Present"), 40});
    lblFilesFolderMsg->setText((m_restore ? QStringLiteral("Restore your files to:") : QStringLiteral("Data files are stored in:"))
                               + QLatin1Char('\n') + QDir::toNativeSeparators(CodeMod::CreateDataFolderPathname(QString())));
    withTrail(m_window + (m_restore ? QStringLiteral(".AFileIsMissing") : QStringLiteral(".CheckForMissingFiles")),
              QStringLiteral("While attempting to locate your data files, an error occurred.  The error doesn't directly affect your data "
                             "files, but the ''")
                  + (m_restore ? QStringLiteral("Restore") : QStringLiteral("Backup")) + QStringLiteral("'' can't continue."),
              [&] {
                  const QList<DataFileStatus> files = CheckDataFiles();
                  QStringList names;
                  for (const DataFileStatus& f : files)
                      names << f.file;
                  setRows(names);
                  for (int i = 0; i < files.size(); ++i) {
                      lvwBox->topLevelItem(i)->setText(
                          1, files[i].present ? QStringLiteral("           Yes")
                                              : (m_restore ? QStringLiteral("     File Is Missing") : QStringLiteral("   File Is Missing")));
                      // The conditional picks which flag to set. With only the reminders database
                      // gone, critical is false and m_otherMissing becomes true; with another
                      // database gone, m_criticalMissing does.
                      if (!files[i].present)
                          (files[i].critical ? m_criticalMissing : m_otherMissing) = true;
                  }
              });
    if (!m_restore || m_criticalMissing || m_otherMissing)
        tmrMessage->start();
}

// Runs from the event loop with no caller above it to take an exception, so both branches catch
// their own. The restore branch shows a general caution, the backup branch reports what Fill()
// found missing.
void BackupRestoreWindow::timer_Timer()
{
    tmrMessage->stop();
    if (m_restore) {
        try {
            MessageBox::MsgBox(QStringLiteral("       NEVER do a partial restore operation of your primary databases--they are a tightly woven set "
                                              "and each file depends upon the ''currency'' of each other file in the set.\r\n"
                                              "\r\n"
                                              "       The files shown below may be restored individually.\r\n"
                                              "             Notepad.txt\r\n"
                                              "             Reminder.mdb\r\n"
                                              "\r\n"
                                              "       Remember that a ''restore'' writes older information over existing information, "
                                              "destroying the existing information."),
                               MessageBox::vbOKOnly, QStringLiteral("Caution"), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Warning);
        } catch (...) {
            // The caution is a courtesy; the window goes on without it.
        }
        // Leaves before the code that disables the start button, so a restore can be started even
        // when critical files are missing.
        return;
    }
    try {
        const int buttons = MessageBox::vbOKOnly + MessageBox::vbMsgBoxHelpButton;
        const QString title = QStringLiteral("File Not Found");
        // Critical files are tested first, so when both kinds are missing one message covers both.
        // With just Notepad.txt gone the second branch runs and the start button stays enabled.
        if (m_criticalMissing) {
            cmdStart->setEnabled(false);
            const QString text =
                m_otherMissing ? QStringLiteral("        One or more of the critical database files wasn't found.  Also, at least one of the "
                                                "non-critical files wasn't found.\n"
                                                "         Until all critical files are present, a backup can't be performed.")
                               : QStringLiteral("        One or more of the critical database files wasn't found.  Until all critical files "
                                                "are present, a backup can't be performed.");
            MessageBox::MsgBox(text, buttons, title, state().helpFilePath, 11200, true, MessageBox::AlignLeft, MessageBox::Warning);
        } else if (m_otherMissing) {
            MessageBox::MsgBox(QStringLiteral("        One, or more, of the non-critical files wasn't found, but all of the critical database "
                                              "files were found."),
                               buttons, title, state().helpFilePath, 11200, true, MessageBox::AlignLeft, MessageBox::Ordinary);
        }
    } catch (...) {
        showError(m_window + QStringLiteral(".tmrStatus_Timer"),
                  QStringLiteral("The program isn't able to report the status of it's file search.  If all your files are shown as being "
                                 "present, you may be reasonably certain that the files were located and safely ignore this message."));
    }
}

// Checks in turn that a program is chosen, that it can be run and that the data files are free;
// the first check that fails ends the click with the start button still enabled.
void BackupRestoreWindow::cmdStart_Click()
{
    const QString what = m_restore ? QStringLiteral("Restore") : QStringLiteral("Backup");
    try {
        const QString program = state().cfg(Cfg::Misc, MiscCfg::BackupProgram).trimmed();
        if (program.isEmpty()) {
            MessageBox::MsgBox(m_restore ? QStringLiteral("      Please select a program to backup/restore your files by selecting one on the "
                                                          "''Setup-Defaults'' form.")
                                         : QStringLiteral("        Please select a program to backup or restore your files by selecting one on "
                                                          "the ''Setup-Defaults'' form."),
                               MessageBox::vbOKOnly);
            return;
        }
        // isFile() is needed beside isExecutable() because a folder can carry the execute
        // permission too.
        const QFileInfo info(program);
        if (!info.isFile() || !info.isExecutable()) {
            MessageBox::MsgBox(QStringLiteral("      The program which you selected to use for backing up and restoring your program's data files "
                                              "couldn't be found.  You may wish to reselect the program on the ''Defaults'' form.  ''")
                                   + what + QStringLiteral("'' will be cancelled."),
                               MessageBox::vbOKOnly);
            return;
        }
        // The external program copies the files: none may be held open by
        // a record window (a restore would write under an open connection).
        if (!CloseRecordWindows() || (m_restore && !BeforeChangingDataFiles(QStringLiteral("restore"))))
            return;
        // Disabled before the launch so that a second click can't start the program twice. After a
        // successful launch it stays disabled for as long as this window is open.
        cmdStart->setEnabled(false);
        // Success means only that the program was launched. It gets no arguments, and its own
        // folder as working directory, for example /opt/tools for /opt/tools/copy. A failed launch
        // throws into the handler below, which words the message for backup or restore.
        if (!QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath())) {
            cmdStart->setEnabled(true);
            throw QbxError(QbxError::FileNotFound,
                           QStringLiteral("The program ''") + QDir::toNativeSeparators(info.absoluteFilePath()) + QStringLiteral("'' couldn't be started"));
        }
    } catch (...) {
        showError(m_window + QStringLiteral(".cmdStart") + what + QStringLiteral("_Click"),
                  m_restore ? QStringLiteral("The ''Restore'' program failed.  Your original files in the backup-set shouldn't have been "
                                             "affected, but your data files on the hard drive are of undetermined value.")
                            : QStringLiteral("The ''Backup'' program failed.  Your original files shouldn't have been affected, but your "
                                             "backup set is of undetermined value."));
    }
}

frmBackup::frmBackup() : BackupRestoreWindow(false) { g_backup = this; }
frmBackup::~frmBackup()
{
    if (g_backup == this)
        g_backup = nullptr;
}
frmBackup* frmBackup::instance() { return g_backup; }

void frmBackup::DisplayForm()
{
    showModal<frmBackup>(g_backup, QStringLiteral("frmBackup.DisplayForm"), QStringLiteral("The ''Backup'' form can't be displayed."), [] {
        auto* form = new frmBackup;
        try {
            form->Fill();
        } catch (...) {
            // showModal() hasn't received the pointer yet, so it can't free the window. The
            // destructor also clears g_backup; otherwise later calls would be refused as already
            // showing.
            delete form;
            throw;
        }
        return form;
    });
}

frmRestore::frmRestore() : BackupRestoreWindow(true) { g_restore = this; }
frmRestore::~frmRestore()
{
    if (g_restore == this)
        g_restore = nullptr;
}
frmRestore* frmRestore::instance() { return g_restore; }

// Works as frmBackup::DisplayForm() does but on its own pointer, so the two windows don't block
// each other in showModal().
void frmRestore::DisplayForm()
{
    showModal<frmRestore>(g_restore, QStringLiteral("frmRestore.DisplayForm"), QStringLiteral("The ''Restore'' form can't be displayed."), [] {
        auto* form = new frmRestore;
        try {
            form->Fill();
        } catch (...) {
            delete form;
            throw;
        }
        return form;
    });
}

} // namespace Maintenance
