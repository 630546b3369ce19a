/*
 * Searches mounted volumes for files whose names match a pattern, either directly on the calling
 * thread or on a worker thread that ProgramSearch owns. start() makes a fresh Run, shared by the
 * object and its worker, which holds the stop and done flags. The worker walks the roots in turn
 * and posts matches and the final result to the object's thread, where they become signals.
 * Results of a run that has since been replaced are dropped there.
 */
#include "settings/ProgramSearch.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QStorageInfo>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <vector>

namespace Settings {

namespace {

// "*" and "?" are the only wildcards: every other character of the name,
// "[" and "\" included, matches only itself.
QByteArray fnmatchPattern(const QString& name)
{
    QByteArray out;
    for (char c : QFile::encodeName(name)) {
        // A backslash makes fnmatch take the next character literally, so "a[1]" becomes "a\[1\]"
        // while "*" and "?" pass through unescaped.
        if (c == '[' || c == ']' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

struct Walker {
    const QByteArray& pattern;
    const std::atomic_bool& stop;
    const std::function<void(const QString&)>& onMatch;
    dev_t device;

    void walk(const QByteArray& folder) // ends with "/"
    {
        DIR* dir = ::opendir(folder.constData());
        if (!dir)
            return; // unreadable or vanished: passed over
        const int fd = ::dirfd(dir);
        std::vector<QByteArray> subfolders;
        while (!stop.load(std::memory_order_relaxed)) {
            const dirent* e = ::readdir(dir);
            if (!e)
                break;
            const char* name = e->d_name;
            unsigned char type = e->d_type;
            // Some file systems don't report a type, so the entry is then looked up. Folders are
            // looked up too because their device number is needed. A symbolic link reported as
            // such fails both type tests and is skipped.
            if (type == DT_UNKNOWN || type == DT_DIR) {
                struct stat st {};
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                // The dot test also drops "." and "..", which would otherwise send the walk round
                // in circles.
                if (S_ISDIR(st.st_mode)) {
                    // Another volume is walked from its own root.
                    if (name[0] != '.' && st.st_dev == device)
                        subfolders.emplace_back(name);
                    continue;
                }
                type = S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            // A hidden (dot) name is matched only by a name that itself
            // starts with a dot: no wildcard stands for its leading dot.
            if (type == DT_REG && ::fnmatch(pattern.constData(), name, FNM_PERIOD) == 0)
                onMatch(QFile::decodeName(folder + name));
        }
        ::closedir(dir);
        // The listing is closed before going deeper, so the number of open folders doesn't grow
        // with the depth of the tree.
        for (const QByteArray& sub : subfolders) {
            if (stop.load(std::memory_order_relaxed))
                return;
            walk(folder + sub + '/');
        }
    }
};

} // namespace

QString SystemRootVolume() { return QStorageInfo::root().rootPath(); }

QStringList LocalVolumeRoots()
{
    static const QSet<QByteArray> notLocal = {"proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "cgroup", "cgroup2", "securityfs",
                                              "pstore", "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs",
                                              "bpf", "autofs", "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "squashfs",
                                              "overlay", "nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs",
                                              "9p", "ramfs", "selinuxfs"};
    QStringList roots;
    QSet<QByteArray> devices;
    // The root volume first, then the others in the system's order.
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    std::stable_partition(volumes.begin(), volumes.end(), [](const QStorageInfo& v) { return v.isRoot(); });
    for (const QStorageInfo& v : volumes) {
        if (!v.isValid() || !v.isReady())
            continue;
        // The root volume is exempt from the type list, so a system whose root is an overlay is
        // still searched.
        if (!v.isRoot() && notLocal.contains(v.fileSystemType()))
            continue;
        if (devices.contains(v.device()))
            continue; // a volume mounted twice (a bind mount) is walked once
        devices.insert(v.device());
        roots << v.rootPath();
    }
    return roots;
}

void WalkForProgram(const QString& root, const QString& name, const std::atomic_bool& stop,
                    const std::function<void(const QString& path)>& onMatch)
{
    QByteArray folder = QFile::encodeName(root);
    if (!folder.endsWith('/'))
        folder += '/';
    struct stat st {};
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    const QByteArray pattern = fnmatchPattern(name);
    Walker{pattern, stop, onMatch, st.st_dev}.walk(folder);
}

// The thread object holds the worker's function, and that function holds the Run, so ProgramSearch
// has to delete the thread explicitly to release both.
struct ProgramSearch::Run {
    std::atomic_bool stop{false};
    std::atomic_bool done{false}; // the walk is over (the thread may still be ending)
    QThread* thread = nullptr;
};

ProgramSearch::ProgramSearch(QObject* parent) : QObject(parent) {}

ProgramSearch::~ProgramSearch()
{
    // Waiting here keeps the object alive for as long as the worker may still post to it.
    if (m_run && m_run->thread) {
        m_run->stop = true;
        m_run->thread->wait();
        delete m_run->thread;
    }
}

bool ProgramSearch::isRunning() const { return m_run && m_run->thread && !m_run->done; }

void ProgramSearch::cancel()
{
    if (m_run)
        m_run->stop = true;
}

void ProgramSearch::start(const QStringList& roots, const QString& name)
{
    if (isRunning())
        return;
    // The previous walk is over at this point, so the wait covers just the thread's last steps
    // before it is deleted.
    if (m_run && m_run->thread) {
        m_run->thread->wait();
        delete m_run->thread;
    }
    auto run = std::make_shared<Run>();
    m_run = run;
    QPointer<ProgramSearch> self(this);
    run->thread = QThread::create([run, roots, name, self] {
        for (const QString& root : roots) {
            if (run->stop)
                break;
            WalkForProgram(root, name, run->stop, [&](const QString& path) {
                QMetaObject::invokeMethod(self, [self, run, path] {
                    if (self && self->m_run == run)
                        emit self->found(path);
                }, Qt::QueuedConnection);
            });
        }
        // done is set before the result is posted, so isRunning() can turn false before finished()
        // is emitted. A stop request that arrives after the last folder but before this read still
        // counts as cancelled.
        const bool cancelled = run->stop;
        run->done = true;
        QMetaObject::invokeMethod(self, [self, run, cancelled] {
            if (self && self->m_run == run)
                emit self->finished(cancelled);
        }, Qt::QueuedConnection);
    });
    run->thread->start();
}

} // namespace Settings
