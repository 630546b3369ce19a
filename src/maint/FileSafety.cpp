/*
 * Copies, replaces, syncs and removes files through POSIX calls, and prepares database files for
 * those steps. A copy goes into a part file that is synced, renamed over the target by ReplaceFile
 * and then made durable by SyncFolderOf. Failed calls pass their errno to RaiseFileError, which
 * turns it into a QbxError. The copy and replace functions don't check for use themselves:
 * SettleDatabase belongs before a database's bytes are read, RequireNoConnection before it is
 * replaced. The one shared state is the fault hook.
 */
#include "maint/FileSafety.h"

#include "engine/Engine.h"
#include "engine/PageWatch.h"
#include "base/QbxError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Maintenance {

namespace {

FaultHook& faultHook()
{
    static FaultHook hook;
    return hook;
}

// The bytes the POSIX calls take. The array is a temporary, so its constData() is valid only
// within the full expression that calls this.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Writes the whole buffer; false with errno set on a failure.
bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that takes nothing sets no errno; ENOSPC gives the caller a definite error and
        // keeps the loop from spinning.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        // A write may take only part of the buffer: of 1000 bytes with 600 taken, the next round
        // starts at byte 600 with 400 left.
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

void SetFaultHookForTesting(FaultHook hook) { faultHook() = std::move(hook); }

// Raises by exception, so it is called before a descriptor is open or a part file exists; nothing
// would clean them up here.
void CheckForInjectedFault(const QString& operation, const QString& path)
{
    if (!faultHook())
        return;
    if (const int error = faultHook()(operation, path))
        RaiseFileError(error, operation, path);
}

// Callers pass errno as it stood right after the failed call. EDQUOT, for example, gives number 61
// and the words "Disk full", while EROFS keeps the default 75 with the system's own text.
void RaiseFileError(int error, const QString& what, const QString& path)
{
    int number = 75;
    switch (error) {
    case ENOENT: number = 53; break;
    case ENOSPC:
    case EDQUOT: number = 61; break;
    case EACCES:
    case EPERM: number = 70; break;
    default: break;
    }
    const QString words = number == 61 ? QStringLiteral("Disk full") : QString::fromLocal8Bit(std::strerror(error));
    throw QbxError(number, words + QStringLiteral(":  couldn't ") + what + QStringLiteral(" ''") + QDir::toNativeSeparators(path)
                               + QStringLiteral("''"));
}

void CopyFileDurably(const QString& from, const QString& to, int permissions)
{
    CheckForInjectedFault(QStringLiteral("copy"), to);
    const QString part = to + QLatin1String(PartSuffix);
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        RaiseFileError(errno, QStringLiteral("read"), from);
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        // close() may overwrite errno, so the cause is saved first.
        const int error = errno;
        ::close(in);
        RaiseFileError(error, QStringLiteral("read"), from);
    }
    ::unlink(native(part).constData());
    // The mode counts only when open() creates the file, so an old part file is unlinked first and
    // O_EXCL insists on a new one. The mask 0777 leaves out the file type and the set-id bits.
    const int out = ::open(native(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           permissions >= 0 ? mode_t(permissions) : st.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        RaiseFileError(error, QStringLiteral("create"), part);
    }
    // Doesn't return, since RaiseFileError throws; the read loop relies on that after a negative
    // count. It closes both descriptors, so it may be used only while both are open.
    auto fail = [&](int error, const QString& what, const QString& path) {
        ::close(in);
        ::close(out);
        ::unlink(native(part).constData());
        RaiseFileError(error, what, path);
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, QStringLiteral("read"), from);
        }
        if (n == 0)
            break;
        // The hook is asked directly, once for each block read, because CheckForInjectedFault
        // would throw past the cleanup in fail. It is given the target's path, while the error
        // names the part file.
        if (faultHook()) {
            if (const int error = faultHook()(QStringLiteral("write"), to))
                fail(error, QStringLiteral("write"), part);
        }
        if (!writeAll(out, buffer.constData(), n))
            fail(errno, QStringLiteral("write"), part);
    }
    if (faultHook()) {
        if (const int error = faultHook()(QStringLiteral("sync"), to))
            fail(error, QStringLiteral("sync"), part);
    }
    // The contents must reach the disk before the rename; otherwise a power failure could leave
    // the target's name on an incomplete file.
    if (::fsync(out) != 0)
        fail(errno, QStringLiteral("sync"), part);
    // The size is compared with the one taken when the source was opened, so a source that grew or
    // shrank during the copy ends as EIO, number 75.
    struct stat written {};
    if (::fstat(out, &written) != 0 || written.st_size != st.st_size)
        fail(EIO, QStringLiteral("complete the copy"), part);
    ::close(in);
    // close() can still report a failed write. Both descriptors are done with by now, so fail
    // can't be used and only the part file is removed.
    if (::close(out) != 0) {
        const int error = errno;
        ::unlink(native(part).constData());
        RaiseFileError(error, QStringLiteral("write"), part);
    }
    // If the folder sync fails after the rename, the exception still goes out although the target
    // is already the new copy; the unlink then finds no part file.
    try {
        ReplaceFileDurably(part, to);
    } catch (...) {
        ::unlink(native(part).constData());
        throw;
    }
}

void ReplaceFileDurably(const QString& from, const QString& to)
{
    ReplaceFile(from, to);
    SyncFolderOf(to);
}

// Both paths must lie on one file system: rename() doesn't move data across, and EXDEV comes out
// as number 75.
void ReplaceFile(const QString& from, const QString& to)
{
    CheckForInjectedFault(QStringLiteral("rename"), to);
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        RaiseFileError(errno, QStringLiteral("rename a file to"), to);
}

void SyncFolderOf(const QString& path)
{
    CheckForInjectedFault(QStringLiteral("sync"), QFileInfo(path).absolutePath());
    const QByteArray folder = native(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        RaiseFileError(errno, QStringLiteral("open the folder of"), path);
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // EINVAL is let pass because some file systems don't support fsync on a folder; other errors
    // are raised.
    if (rc != 0 && error != EINVAL)
        RaiseFileError(error, QStringLiteral("sync the folder of"), path);
}

void RemoveDatabaseFile(const QString& path)
{
    CheckForInjectedFault(QStringLiteral("remove"), path);
    // The journal first: a journal left beside a new file of the same name
    // could be rolled back into it.
    for (const char* suffix : {"-journal", "-wal", "-shm", ""}) {
        const QByteArray name = native(path + QLatin1String(suffix));
        // An absent name is passed over, so a removal that stopped halfway can be repeated. Any
        // other error ends the loop with the remaining names untouched.
        if (::unlink(name.constData()) != 0 && errno != ENOENT)
            RaiseFileError(errno, QStringLiteral("delete"), path + QLatin1String(suffix));
    }
}

void SyncFile(const QString& path)
{
    CheckForInjectedFault(QStringLiteral("sync"), path);
    // fsync needs no write access, so a read-only descriptor is enough.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        RaiseFileError(errno, QStringLiteral("open"), path);
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        RaiseFileError(error, QStringLiteral("sync"), path);
}

void SettleDatabase(const QString& path)
{
    if (QFileInfo::exists(path + QStringLiteral("-journal"))) {
        sqlite3* db = nullptr;
        Engine::UseProgramFiles();
        // Opening alone doesn't touch the journal; the first read of the schema makes SQLite roll
        // it back. The result is ignored, since the check below decides what is raised.
        if (sqlite3_open_v2(native(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        // A failed open can still leave a handle to release, and closing a null one does nothing.
        sqlite3_close_v2(db);
    }
    // The bytes of a file another program is changing are no copy of it.
    try {
        Engine::Database db(path, QFileInfo(path).isWritable() ? Engine::Database::OpenMode::ReadWrite
                                                               : Engine::Database::OpenMode::ReadOnly);
        db.confirmNotInUse();
        db.close();
    } catch (const QbxError& e) {
        if (Engine::failureOf(e) == Engine::Failure::InUse)
            throw;
        // Damaged or unreadable: the repair judges it.
    }
}

void RequireNoConnection(const QString& path)
{
    // The connections kept idle for the next window hold the file open (the
    // old file, once it is replaced): they go first.
    Engine::CloseIdleConnections(path);
    // Counted after the idle connections are closed, so that those alone don't refuse the
    // replacement.
    if (Engine::OpenConnectionCount(path) > 0)
        throw QbxError(70, QStringLiteral("The database ''") + QFileInfo(path).fileName()
                               + QStringLiteral("'' is still open in the program, so it can't be replaced"));
}

// Must run before any copy or repair starts, as it would delete their working files too. A missing
// folder is skipped, and a file that can't be removed is neither counted nor raised. Journals
// count separately: "Current.mdb-part" with its "-part-journal" gives 2.
int FinishInterruptedMaintenance(const QString& dataFolder, const QString& emergencyFolder)
{
    int removed = 0;
    for (const QString& folder : {dataFolder, emergencyFolder}) {
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        const QStringList patterns{QStringLiteral("*-part"), QStringLiteral("*-part-journal"), QStringLiteral("*-scratch"),
                                   QStringLiteral("*-scratch-journal")};
        for (const QFileInfo& fi : dir.entryInfoList(patterns, QDir::Files | QDir::Hidden))
            if (QFile::remove(fi.absoluteFilePath()))
                ++removed;
    }
    return removed;
}

} // namespace Maintenance
