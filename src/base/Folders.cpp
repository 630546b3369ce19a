// The program, data and emergency folders: pathnames in them, making,
// emptying and removing folders, and the proof that the data folder takes files.
#include "base/CodeMod.h"

#include "base/ProgramState.h"
#include "base/QbxError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace CodeMod {

namespace {
// Adds a slash only where the folder has none, so "/" and "QbxFiles" give "/QbxFiles" and not
// "//QbxFiles".
QString join(const QString& folder, const QString& name)
{
    QString f = folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + name;
}
} // namespace

QString CreateAppPathname(const QString& name)
{
    return withTrail("CodeMod.CreateAppPathname",
                     QStringLiteral("A pathname to the program's folder couldn't be created for: ") + name,
                     [&] { return join(state().programFolder(), name); });
}

QString CreateDataFolderPathname(const QString& name)
{
    return withTrail("CodeMod.CreateDataFolderPathname",
                     QStringLiteral("A pathname to the ''QbxFiles'' folder couldn't be created for: ") + name, [&] {
                         // Asking for a pathname also makes the folder when its name isn't taken
                         // yet, so callers can go on to write a file there without making it
                         // themselves.
                         ConfirmOrCreateFolder(QString::fromLatin1(DataFolderName));
                         return join(state().dataHome(), QString::fromLatin1(DataFolderName) + QLatin1Char('/') + name);
                     });
}

QString CreateEmergencyFolderPathname(const QString& name)
{
    // Builds the name only. Unlike CreateDataFolderPathname it doesn't make the folder, so a
    // caller that means to write there can't count on this call for it.
    return withTrail("CodeMod.CreateEmergencyFolderPathname",
                     QStringLiteral("A pathname to the ''QbxSafe'' folder couldn't be created for: ") + name,
                     [&] { return join(join(state().dataHome(), QString::fromLatin1(EmergencyFolderName)), name); });
}

void ConfirmWritableDataFolder()
{
    withTrail("CodeMod.ConfirmWritableDataFolder", QString(), [] {
        const QString path = join(state().dataHome(), QString::fromLatin1(DataFolderName));
        // The only proof that a folder takes files is a file made there
        // (permission bits say nothing for the administrator). A full disk
        // is no unwritable folder: the files written later say so.
        int error = ENOTDIR;
        // The error keeps its starting value ENOTDIR when there is no folder and mkpath can't make
        // one, for example because a file has that name. That leads to the access error below
        // without a probe.
        if (QFileInfo(path).isDir() || QDir().mkpath(path)) {
            QByteArray probe = QFile::encodeName(path) + "/.write-test-XXXXXX";
            const int fd = ::mkstemp(probe.data());
            // errno is saved at once, because later calls may change it. Zero stands for success.
            error = fd >= 0 ? 0 : errno;
            if (fd >= 0) {
                ::close(fd);
                ::unlink(probe.constData());
            }
        }
        // The full disk is sorted out before the general test, which would otherwise report it as
        // a folder closed to the user.
        if (error == ENOSPC)
            throw QbxError(61, QStringLiteral("Disk full:  the data folder ''") + QDir::toNativeSeparators(path)
                                   + QStringLiteral("'' can't take a new file because the disk that holds it is full"));
        if (error)
            throw QbxError(QbxError::FileAccess,
                           QStringLiteral("The data folder ''") + QDir::toNativeSeparators(path)
                               + QStringLiteral("'' can't be written to, and the program keeps its settings and databases there.  "
                                                "Start the program with another data folder (quillbox --data FOLDER), or ask for the right to write to this one"));
    });
}

void ConfirmOrCreateFolder(const QString& folderName)
{
    withTrail("CodeMod.ConfirmOrCreateFolder",
              QStringLiteral("The ") + folderName + QStringLiteral(" folder couldn't be found and/or created for your files."),
              [&] {
                  // A folder named by its full path is taken as it is.
                  const QString path = QDir::isAbsolutePath(folderName) ? folderName : join(state().dataHome(), folderName);
                  QFileInfo fi(path);
                  // The question is whether the name is taken, not whether it is a folder.
                  // exists() follows links and is false for a link whose target is gone, so
                  // isSymLink() is needed to leave such a link alone.
                  if (fi.exists() || fi.isSymLink())
                      return;
                  if (!QDir().mkpath(path))
                      throw QbxError(QbxError::PathNotFound);
              });
}

void DestroyAndCreateAnew(const QString& folderName)
{
    withTrail("CodeMod.DestroyAndCreateAnew",
              QStringLiteral("The ") + folderName + QStringLiteral(" folder couldn't be emptied and/or created for your files."),
              [&] {
                  // The name is always taken below the data home; the exception
                  // ConfirmOrCreateFolder makes for full paths doesn't hold here.
                  const QString path = join(state().dataHome(), folderName);
                  // A missing folder is skipped because RemoveFolderAndItsContents treats it as an
                  // error. If the removal fails, its error leaves this function before mkpath is
                  // reached.
                  if (QFileInfo::exists(path))
                      RemoveFolderAndItsContents(path);
                  if (!QDir().mkpath(path))
                      throw QbxError(QbxError::PathNotFound);
              });
}

void RemoveFolderAndItsContents(const QString& folderPath)
{
    withTrail("CodeMod.RemoveFolderAndItsContents", QStringLiteral("Couldn't remove the folder and its contents."), [&] {
        QDir dir(folderPath);
        if (!dir.exists())
            throw QbxError(QbxError::PathNotFound);
        // Ordinary files only: hidden files, links to folders and subfolders stay,
        // and then the folder itself can't be removed.
        const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo& fi : files) {
            QFile f(fi.absoluteFilePath());
            // setPermissions would follow a link and change the file it points to, perhaps outside
            // this folder. remove() deletes just the link.
            if (!fi.isSymLink())
                f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
            // The first file that can't be removed ends the work, and those deleted before it are
            // not brought back.
            if (!f.remove())
                throw QbxError(70);
        }
        // rmdir takes only an empty folder. With one subfolder inside, the ordinary files are
        // already gone when error 75 is thrown.
        if (!QDir().rmdir(folderPath))
            throw QbxError(75);
    });
}
} // namespace CodeMod
