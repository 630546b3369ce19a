// The program's one writer of whole files. Qt's QSaveFile is not used: with
// the Qt of Debian 12 its commit() reports success when the last flush
// fails (a full disk), and would then put an empty file in the target's
// place. Every system call here is checked instead.
#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CodeMod {

namespace {

std::function<int(const char*)> g_fault;

// The errno a step gave, or the injected one.
int injected(const char* step) { return g_fault ? g_fault(step) : 0; }

[[noreturn]] void fail(const QString& path, int error)
{
    const QString name = QStringLiteral("''") + QFileInfo(path).fileName() + QStringLiteral("''");
    const QString kept = QStringLiteral("  The file keeps what it held before");
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        throw QbxError(61, QStringLiteral("Disk full:  ") + name + QStringLiteral(" couldn't be written because the disk that holds it is full.") + kept);
    case EROFS:
        throw QbxError(QbxError::FileAccess, QStringLiteral("Path/File access error:  ") + name
                                                 + QStringLiteral(" couldn't be written because the disk that holds it is read-only.") + kept);
    case EACCES:
    case EPERM:
        throw QbxError(70, QStringLiteral("Permission denied:  ") + name + QStringLiteral(" couldn't be written in its folder.") + kept);
    default:
        throw QbxError(QbxError::FileAccess, QStringLiteral("Path/File access error:  ") + name + QStringLiteral(" couldn't be written (")
                                                 + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(").") + kept);
    }
}

// The mode a new file gets from the process's umask.
mode_t defaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void SetWriteFaultForTesting(std::function<int(const char* step)> fault) { g_fault = std::move(fault); }

// A file written beside its target and not yet put in its place.
struct StagedFile {
    QByteArray tempName;
    QByteArray targetName;
    QString target;
};

namespace {

// The group open on this thread, if any.
thread_local std::vector<StagedFile>* t_group = nullptr;

// A new file beside its target, open for writing; the target is not touched.
struct OpenFile {
    int fd = -1;
    QByteArray tempName;
    QByteArray targetName;
    QString target;
    mode_t mode = 0;
    qint64 size = 0;

    // Closes and removes the new file, and raises the error.
    [[noreturn]] void abandon(int error)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        ::unlink(tempName.constData());
        fail(target, error);
    }
};

OpenFile openBeside(const QString& path)
{
    // A link is followed: the file it names is the one replaced.
    QFileInfo info(path);
    OpenFile f;
    f.target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    f.targetName = QFile::encodeName(f.target);

    f.mode = defaultMode();
    struct stat old {};
    if (::stat(f.targetName.constData(), &old) == 0)
        f.mode = old.st_mode & 07777;

    f.tempName = f.targetName + ".qbx-XXXXXX";
    const int openFault = injected("open");
    f.fd = openFault ? -1 : ::mkstemp(f.tempName.data());
    if (f.fd < 0)
        fail(f.target, openFault ? openFault : errno);
    return f;
}

void writeAll(OpenFile& f, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        if (const int e = injected("write"))
            f.abandon(e);
        const ssize_t n = ::write(f.fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            f.abandon(errno);
        if (n == 0)
            f.abandon(ENOSPC);
        done += n;
    }
    f.size += size;
}

// Proves that everything written reached the disk, and closes the file.
StagedFile seal(OpenFile& f)
{
    if (const int e = injected("fsync"))
        f.abandon(e);
    if (::fsync(f.fd) != 0)
        f.abandon(errno);
    struct stat written {};
    if (::fstat(f.fd, &written) != 0)
        f.abandon(errno);
    if (written.st_size != f.size)
        f.abandon(ENOSPC);
    if (::fchmod(f.fd, f.mode) != 0)
        f.abandon(errno);
    const int closing = injected("close");
    if (closing || ::close(f.fd) != 0) {
        const int e = closing ? closing : errno;
        if (closing)
            ::close(f.fd);
        f.fd = -1;
        f.abandon(e);
    }
    f.fd = -1;
    return StagedFile{f.tempName, f.targetName, f.target};
}

// Writes the bytes to a new file beside the target and proves they reached
// the disk; the target is not touched.
StagedFile stage(const QString& path, const QByteArray& bytes)
{
    OpenFile f = openBeside(path);
    writeAll(f, bytes.constData(), bytes.size());
    return seal(f);
}

// Puts a staged file in its target's place; with `syncFolder`, durably.
void putInPlace(const StagedFile& s, bool syncFolder = true)
{
    const int fault = injected("rename");
    if (fault || ::rename(s.tempName.constData(), s.targetName.constData()) != 0) {
        const int e = fault ? fault : errno;
        ::unlink(s.tempName.constData());
        fail(s.target, e);
    }
    if (!syncFolder)
        return;
    // The new name reaches the disk too; the file is in place whatever this gives.
    const QByteArray folder = QFile::encodeName(QFileInfo(s.target).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

void SaveFileAtomically(const QString& path, const QByteArray& bytes)
{
    StagedFile s = stage(path, bytes);
    if (t_group) {
        // A second write of the same file in one group replaces the first.
        for (StagedFile& earlier : *t_group) {
            if (earlier.targetName == s.targetName) {
                ::unlink(earlier.tempName.constData());
                earlier = s;
                return;
            }
        }
        t_group->push_back(std::move(s));
        return;
    }
    putInPlace(s);
}

PreparedFile::PreparedFile(const QString& path, const QByteArray& bytes) : m_staged(std::make_unique<StagedFile>(stage(path, bytes))) {}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept : m_staged(std::move(other.m_staged)) {}

PreparedFile::~PreparedFile()
{
    if (m_staged)
        ::unlink(m_staged->tempName.constData());
}

void PreparedFile::place(bool syncFolder)
{
    if (!m_staged)
        return;
    const StagedFile s = *m_staged;
    m_staged.reset();
    putInPlace(s, syncFolder);
}

struct StreamedFile::Open {
    OpenFile file;
};

StreamedFile::StreamedFile(const QString& path) : m_file(std::make_unique<Open>(Open{openBeside(path)})) {}

StreamedFile::~StreamedFile()
{
    if (m_file->file.fd >= 0) {
        ::close(m_file->file.fd);
        ::unlink(m_file->file.tempName.constData());
    }
}

void StreamedFile::write(const char* data, qint64 size)
{
    if (m_file->file.fd < 0)
        throw QbxError(QbxError::FileAccess, QStringLiteral("A file was written after it was finished."));
    writeAll(m_file->file, data, size);
}

void StreamedFile::finish()
{
    if (m_file->file.fd >= 0)
        putInPlace(seal(m_file->file));
}

FileGroup::FileGroup()
{
    if (!t_group) {
        t_group = &m_staged;
        m_owner = true;
    }
}

FileGroup::~FileGroup()
{
    if (!m_owner)
        return;
    for (const StagedFile& s : m_staged)
        ::unlink(s.tempName.constData());
    t_group = nullptr;
}

void FileGroup::commit()
{
    if (!m_owner)
        return;
    t_group = nullptr;
    m_owner = false;
    std::vector<StagedFile> staged = std::move(m_staged);
    m_staged.clear();
    for (size_t i = 0; i < staged.size(); ++i) {
        try {
            putInPlace(staged[i]);
        } catch (...) {
            for (size_t j = i + 1; j < staged.size(); ++j)
                ::unlink(staged[j].tempName.constData());
            throw;
        }
    }
}

} // namespace CodeMod
