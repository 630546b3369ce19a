/*
 * Brings the program up and takes it down again. Main builds the application and the shared
 * ProgramState, then asks StartProgram for the main window; a null window ends the run with exit
 * code 1. StartProgram claims the folder's lock before it creates any window, and the lock stays
 * in a file-wide pointer until Main has destroyed the window.
 */
#include "shell/Startup.h"

#include "msgbox/MessageBox.h"
#include "shell/CodeMod.h"
#include "shell/Layout.h"
#include "shell/ProgramState.h"
#include "shell/QbxError.h"
#include "shell/frmMain.h"
#include "shell/frmSplash.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>

namespace CodeMod {

namespace {

// One running copy per program folder. The lock lives in the system's
// temporary folder so that a read-only program folder still works; a lock
// left by a copy that died is taken over.
std::unique_ptr<QLockFile> g_instanceLock;

// Answers true only when the lock is held elsewhere. On success the lock object is kept in
// g_instanceLock, since destroying it would unlock the folder at once.
bool AnotherCopyIsRunning()
{
    // Hashing the absolute path gives each program folder its own lock name, with no path
    // separators in it.
    const QByteArray key = QCryptographicHash::hash(QDir(state().programFolder()).absolutePath().toUtf8(),
                                                    QCryptographicHash::Sha1).toHex().left(16);
    auto lock = std::make_unique<QLockFile>(QDir::tempPath() + QStringLiteral("/quillbox-") + QString::fromLatin1(key) + QStringLiteral(".lock"));
    // Zero turns off expiry by age, so a copy that has run for days keeps its lock.
    lock->setStaleLockTime(0);
    // Waits up to 100 ms. Any error but LockFailedError, such as a temporary folder that can't be
    // written, lets the program start without a lock.
    if (!lock->tryLock(100))
        return lock->error() == QLockFile::LockFailedError;
    g_instanceLock = std::move(lock);
    return false;
}

} // namespace

bool InDevelopmentMode()
{
#ifdef QBX_DEVELOPMENT_BUILD
    state().developmentMode = true;
#endif
    return state().developmentMode;
}

std::unique_ptr<frmMain> StartProgram()
{
    std::unique_ptr<frmMain> main;
    try {
        InDevelopmentMode();
        DeterminePresentResolution();
        GetControlDefaults();
        if (AnotherCopyIsRunning()) {
            MessageBox::MsgBox(QStringLiteral("A copy of the Quillbox is presently running."), 0, QString(), QString(), 0,
                               true, MessageBox::AlignCentre, MessageBox::Ordinary);
            return nullptr;
        }
        main = std::make_unique<frmMain>();
        main->show();
        if (state().developmentMode)
            main->item(QStringLiteral("mnuMaintenance"))->setVisible(true);
        frmMain* w = main.get();
        // The raw pointer stays good after the unique_ptr is moved to the caller, because the move
        // doesn't relocate the window.
        frmSplash::SetLoadProcedure([w] { w->MainLoadProcedure(); });
        frmSplash::DisplayForm(true);
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("CodeMod.Main")).sentence(QStringLiteral("Any failure of this nature keeps the program from running."), true);
        MessageBox::DisplayErrorMessage(e);
        // After an error the program goes on if its main window is already showing; otherwise the
        // null result makes Main exit.
        if (!main || !main->isVisible())
            return nullptr;
    }
    return main;
}

void ReleaseInstanceLock()
{
    g_instanceLock.reset();
}

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    ProgramState programState(QCoreApplication::applicationDirPath());
    std::unique_ptr<frmMain> main = StartProgram();
    if (!main)
        return 1;
    const int code = app.exec();
    // The window goes before the lock, so another copy can't start while this one is still closing
    // down.
    main.reset();
    ReleaseInstanceLock();
    return code;
}

} // namespace CodeMod
