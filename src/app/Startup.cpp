#include "app/Startup.h"
#include "app/Ending.h"

#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "base/DataLocation.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"
#include "datastore/DataLayout.h"
#include "snapshot/SnapshotService.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <cstdio>

namespace CodeMod {

namespace {

// One running copy per data folder, whatever path names it (a symbolic
// link, "..", a second mount of the same folder). The lock lives with the
// data: a lock file inside the data folder, so every name of the folder
// reaches the same lock. Only a data folder that can't take the file (the
// start-up then reports it) is locked in the system's temporary folder,
// under its real path (links resolved). A lock whose copy died is taken
// over (QLockFile's stale-lock detection by the process id).
std::unique_ptr<QLockFile> g_instanceLock;

bool AnotherCopyIsRunning()
{
    const QString dataFolder = QDir(state().dataHome()).absoluteFilePath(QString::fromLatin1(DataFolderName));
    QDir().mkpath(dataFolder);
    QString real = QFileInfo(dataFolder).canonicalFilePath();
    if (real.isEmpty())
        real = QDir::cleanPath(dataFolder);
    const QByteArray key = QCryptographicHash::hash(real.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    for (const QString& path : {real + QLatin1Char('/') + QLatin1String(InstanceLockName),
                                QDir::tempPath() + QStringLiteral("/quillbox-") + QString::fromLatin1(key) + QStringLiteral(".lock")}) {
        auto lock = std::make_unique<QLockFile>(path);
        lock->setStaleLockTime(0);
        if (lock->tryLock(100)) {
            g_instanceLock = std::move(lock);
            return false;
        }
        if (lock->error() == QLockFile::LockFailedError)
            return true;
    }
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
        frmSplash::SetLoadProcedure([w] { w->MainLoadProcedure(); });
        frmSplash::DisplayForm(true);
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("CodeMod.Main")).sentence(QStringLiteral("Any failure of this nature keeps the program from running."), true);
        MessageBox::DisplayErrorMessage(e);
        if (!main || !main->isVisible())
            return nullptr;
    }
    return main;
}

bool UpgradeDataFiles()
{
    try {
        const QString folder = QDir::cleanPath(CreateDataFolderPathname(QString()));
        if (DataLayout::FilesToUpgrade(folder).isEmpty())
            return false;
        if (!Snapshots::TakeBefore(QStringLiteral("upgrade")))
            return false;
        return DataLayout::Upgrade(folder);
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("CodeMod.UpgradeDataFiles"));
        MessageBox::DisplayErrorMessage(e);
        return false;
    }
}

void ReleaseInstanceLock()
{
    g_instanceLock.reset();
}

int Main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillbox"));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(QBX_VERSION_MAJOR).arg(QBX_VERSION_MINOR).arg(QBX_VERSION_PATCH));
    // The command line is read before any window system is asked for, so
    // that --help and --version work without a display.
    CommandLine command;
    {
        QCoreApplication reader(argc, argv);
        command = ParseCommandLine(QCoreApplication::arguments());
    }
    if (command.action != CommandLine::Run) {
        const QByteArray text = command.text.toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), command.action == CommandLine::Print ? stdout : stderr);
        return command.action == CommandLine::Print ? 0 : 2;
    }

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("quillbox"));
    const ProgramFolders folders = LocateProgramFolder(QCoreApplication::applicationDirPath());
    ProgramState programState(folders.programFolder);
    programState.setDataHome(ChooseDataHome(folders, command.dataFolder,
                                            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    // A signal or the desktop's logout stores what was typed and ends the
    // event loop, so the lock below is released on the way out; one that
    // comes during the start-up ends it there.
    InstallEndingHandlers();
    std::unique_ptr<frmMain> main = StartProgram();
    if (!main)
        return EndingRequested() ? 0 : 1;
    const int code = EndingRequested() ? 0 : app.exec();
    main.reset();
    ReleaseInstanceLock();
    return code;
}

} // namespace CodeMod
