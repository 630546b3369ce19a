#include "datastore/Backup.h"

#include "engine/Engine.h"
#include "engine/PageWatch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

namespace Engine {

namespace {

// A connection of the C API that closes itself.
struct Connection {
    sqlite3* db = nullptr;
    QString path;
    ~Connection() { sqlite3_close_v2(db); }

    [[noreturn]] void raise(int code, const QString& what) const
    {
        throw engineFailure(code, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString(), what, {path});
    }
    void open(const QString& file, int flags)
    {
        path = file;
        UseProgramFiles();
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK)
            raise(rc, QStringLiteral("open"));
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 2000);
    }
    void exec(const char* sql)
    {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            raise(rc, QString::fromUtf8(sql));
    }
    // Reads pages through a memory map rather than a read call per page.
    // A mapped page is only read inside a read transaction, while no writer
    // can shrink the file.
    void mapForReading() { exec("PRAGMA mmap_size = 1073741824"); }
    // Every row of a one-column query, as text.
    QStringList column(const QString& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
        if (rc != SQLITE_OK)
            raise(rc, sql);
        QStringList values;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            raise(rc, sql);
        return values;
    }
    // The row count of every table of the file, by name.
    QList<TableRows> countRows()
    {
        QList<TableRows> counts;
        for (const QString& table : column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
            const QStringList n = column(QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(table));
            counts << TableRows{table, n.value(0).toLongLong()};
        }
        return counts;
    }
};

quint32 bigEndian32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]); }

[[noreturn]] void raiseFile(int code, int error, const QString& what, const QString& path)
{
    throw engineFailure(code, QString::fromLocal8Bit(std::strerror(error)), what, {path});
}

// The main file of the connection, as the engine reads it: reading through
// it reads the pages the engine would (through its memory map, when there
// is one), and no descriptor of the file is opened or closed beside the
// engine's. Closing one would drop every lock this process holds on the
// file, the connection's too.
sqlite3_file* mainFile(const Connection& c)
{
    sqlite3_file* file = nullptr;
    const int rc = sqlite3_file_control(c.db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK || !file || !file->pMethods)
        c.raise(rc == SQLITE_OK ? SQLITE_CANTOPEN : rc, QStringLiteral("the database's file"));
    return file;
}

// The first `n` bytes of the file (100 for its header); false when the
// file is shorter.
bool readBytes(sqlite3_file* file, unsigned char* into, int n, sqlite3_int64 offset)
{
    return file->pMethods->xRead(file, into, n, offset) == SQLITE_OK;
}

int pageSizeOf(const unsigned char* header)
{
    const int size = int(header[16]) << 8 | int(header[17]);
    return size == 1 ? 65536 : size;
}

// The state of a database file; the caller holds a read transaction on it.
FileState readState(const Connection& held, sqlite3_file* file)
{
    FileState state;
    unsigned char header[100] = {};
    struct stat st {};
    if (::stat(QFile::encodeName(held.path).constData(), &st) != 0)
        held.raise(SQLITE_CANTOPEN, QStringLiteral("read the file's state"));
    if (!readBytes(file, header, sizeof header, 0))
        return state; // an empty or short file: never the same as one taken
    state.device = quint64(st.st_dev);
    state.inode = quint64(st.st_ino);
    state.bytes = qint64(st.st_size);
    state.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    state.changeCounter = bigEndian32(header + 24);
    state.schemaCookie = bigEndian32(header + 40);
    state.valid = true;
    return state;
}

// A digest of a page, to tell the copy's bytes from what was read: 64 bits
// over 8-byte words in four lanes (a guard against faults of the disk and
// of the program, not against anyone forging a page).
quint64 digestOf(const unsigned char* p, size_t n)
{
    constexpr quint64 k1 = 0x9E3779B97F4A7C15ULL, k2 = 0xC2B2AE3D27D4EB4FULL;
    quint64 lane[4] = {k1, k2, k1 ^ 0x165667B19E3779F9ULL, k2 ^ 0x27D4EB2F165667C5ULL};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int l = 0; l < 4; ++l) {
            quint64 w;
            std::memcpy(&w, p + i + 8 * l, 8);
            lane[l] = std::rotl(lane[l] ^ (w * k2), 31) * k1;
        }
    quint64 h = quint64(n) * k1;
    for (quint64 l : lane)
        h = std::rotl(h ^ (l * k2), 27) * k1 + 0x52DCE729;
    for (; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ULL;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
}

// How the copy is taken in steps: each step a short read transaction of at
// most this many pages or this long, whichever comes first.
constexpr int StepPages = 256;
constexpr qint64 StepNs = 2'000'000;
// Another process's writes make the copy start again; after this many
// starts it is taken in one read transaction.
constexpr int Starts = 3;
constexpr qint64 WriteBehindBytes = 8 << 20;
std::atomic<int> stepPagesForTesting{0};

// The copy's target file, written with the raw pages of the source.
struct Target {
    QString path;
    int fd = -1;
    qint64 unsent = 0; // bytes written since the disk was last given them
    ~Target()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void writePage(const unsigned char* bytes, int size, qint64 offset)
    {
        for (int done = 0; done < size;) {
            const ssize_t n = ::pwrite(fd, bytes + done, size_t(size - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                raiseFile(SQLITE_IOERR_WRITE, n < 0 ? errno : ENOSPC, QStringLiteral("write the copy"), path);
            done += int(n);
        }
        unsent += size;
    }
    // Between two steps: once a few megabytes are written, the disk is
    // given them (after it has written those given before), so that the
    // copy's pages never pile up unwritten in the system's cache. A sync of
    // the program's writer would otherwise wait behind a flush of the whole
    // copy on file systems that write data before the journal's commit.
    void writeBehind()
    {
#ifdef __linux__
        if (unsent < WriteBehindBytes)
            return;
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE);
        unsent = 0;
#endif
    }
};

enum class Pass { Done, StartAgain };

// One copy from page 1: in steps, each in a short read transaction, or
// whole in one when `whole`. Pages the program writes between two steps
// are copied again; a write of another process means starting again.
Pass copyPages(Connection& from, Target& to, bool whole, PageDigests& read, FileState* state, const std::function<void()>& betweenSteps)
{
    sqlite3_file* const file = mainFile(from);
    read = PageDigests{};
    std::unique_ptr<PageWatch> watch;
    quint32 next = 0;            // the first page not yet copied once
    std::vector<quint32> again;  // pages copied and written since
    std::vector<unsigned char> page;
    const int testing = stepPagesForTesting.load();
    qint64 budget = whole ? std::numeric_limits<qint64>::max() : (testing > 0 ? testing : StepPages);
    for (;;) {
        from.exec("BEGIN");
        bool finished = false;
        bool startAgain = false;
        try {
            // The first read takes the file's shared lock (waiting while a
            // writer commits) and rolls back a hot journal.
            from.column(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            sqlite3_int64 bytes = 0;
            if (const int rc = file->pMethods->xFileSize(file, &bytes); rc != SQLITE_OK)
                from.raise(rc, QStringLiteral("the file's size"));
            unsigned char header[100] = {};
            const bool empty = bytes < qint64(sizeof header);
            if (!empty && !readBytes(file, header, sizeof header, 0))
                from.raise(SQLITE_IOERR_READ, QStringLiteral("read the header"));
            const int pageSize = empty ? 0 : pageSizeOf(header);
            const quint32 counter = bigEndian32(header + 24);
            if (!watch) {
                watch = std::make_unique<PageWatch>(file, pageSize, counter);
                read.pageSize = pageSize;
                // Without the watch no step could trust the one before.
                whole = whole || !watch->watching();
                if (whole)
                    budget = std::numeric_limits<qint64>::max();
            } else {
                const PageWatch::Changes changes = watch->take();
                startAgain = changes.foreign || changes.counter != counter || pageSize != read.pageSize;
                for (quint32 p : changes.pages)
                    if (p < next)
                        again.push_back(p);
                for (quint32 p = changes.shortest; p < next; ++p)
                    again.push_back(p);
            }
            if (!startAgain) {
                const quint32 pages = pageSize > 0 ? quint32(bytes / pageSize) : 0;
                next = std::min(next, pages);
                std::sort(again.begin(), again.end());
                again.erase(std::unique(again.begin(), again.end()), again.end());
                again.erase(std::lower_bound(again.begin(), again.end(), pages), again.end());
                read.pages.resize(pages);
                page.resize(size_t(pageSize));
                QElapsedTimer clock;
                clock.start();
                qint64 copied = 0;
                const auto copy = [&](quint32 p) {
                    const qint64 offset = qint64(p) * pageSize;
                    if (!readBytes(file, page.data(), pageSize, offset))
                        from.raise(SQLITE_IOERR_READ, QStringLiteral("read a page"));
                    read.pages[p] = digestOf(page.data(), page.size());
                    to.writePage(page.data(), pageSize, offset);
                    ++copied;
                };
                const auto more = [&] { return copied < budget && (whole || (copied % 16) != 0 || clock.nsecsElapsed() < StepNs); };
                while (!again.empty() && more()) {
                    copy(again.back());
                    again.pop_back();
                }
                while (next < pages && more())
                    copy(next++);
                if (again.empty() && next == pages) {
                    if (::ftruncate(to.fd, off_t(qint64(pages) * pageSize)) != 0)
                        raiseFile(SQLITE_IOERR_TRUNCATE, errno, QStringLiteral("cut the copy to its size"), to.path);
                    if (state)
                        *state = readState(from, file);
                    finished = true;
                }
            }
        } catch (...) {
            sqlite3_exec(from.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        from.exec("COMMIT");
        if (startAgain)
            return Pass::StartAgain;
        if (finished)
            return Pass::Done;
        // No lock is held here: a writer waiting to commit goes first, and
        // the next step's read waits for it.
        to.writeBehind();
        if (betweenSteps)
            betweenSteps();
    }
}

} // namespace

void SetCopyStepForTesting(int pages) { stepPagesForTesting = pages; }

bool WhileUnchanged(const QString& source, const FileState& was, const std::function<void()>& whileHeld)
{
    if (!was.valid)
        return false;
    Connection from;
    // Read-write, so that a hot journal is rolled back first (and the file
    // so changed is copied afresh).
    from.open(source, QFileInfo(source).isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    from.exec("BEGIN");
    bool same = false;
    try {
        from.column(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        same = readState(from, mainFile(from)) == was;
        if (same)
            whileHeld();
    } catch (...) {
        sqlite3_exec(from.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    from.exec("COMMIT");
    return same;
}

PageDigests BackupDatabase(const QString& source, const QString& target, FileState* state, const std::function<void()>& betweenSteps)
{
    Connection from;
    // Read-write, so that a hot journal a crash left is rolled back first;
    // nothing is written through it.
    from.open(source, QFileInfo(source).isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    from.mapForReading();
    // The copy is the one that waits: while a writer commits, and while a
    // long transaction of the program's holds the file.
    sqlite3_busy_timeout(from.db, 10000);
    Target to;
    to.path = target;
    to.fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (to.fd < 0)
        raiseFile(SQLITE_CANTOPEN, errno, QStringLiteral("create the copy"), target);
    PageDigests read;
    int start = 1;
    while (copyPages(from, to, start > Starts, read, state, betweenSteps) != Pass::Done)
        ++start;
    // A copy cut short is thrown away whole, so it needs no journal; it is
    // on the disk before it counts.
    if (::fsync(to.fd) != 0)
        raiseFile(SQLITE_IOERR_FSYNC, errno, QStringLiteral("sync the copy"), target);
    const int fd = std::exchange(to.fd, -1);
    if (::close(fd) != 0)
        raiseFile(SQLITE_IOERR_CLOSE, errno, QStringLiteral("close the copy"), target);
    return read;
}

QString CompareWithRead(const QString& copy, const PageDigests& read)
{
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("it can't be read: ") + QString::fromLocal8Bit(std::strerror(errno));
    struct stat st {};
    QString fault;
    const qint64 expected = qint64(read.pages.size()) * read.pageSize;
    if (::fstat(fd, &st) != 0 || qint64(st.st_size) != expected) {
        fault = QStringLiteral("it holds %1 bytes where %2 were read").arg(qint64(st.st_size)).arg(expected);
    } else {
        constexpr size_t Block = 1 << 20;
        std::vector<unsigned char> bytes;
        const size_t perBlock = read.pageSize > 0 ? std::max<size_t>(1, Block / size_t(read.pageSize)) : 1;
        for (size_t first = 0; first < read.pages.size() && fault.isEmpty(); first += perBlock) {
            const size_t n = std::min(perBlock, read.pages.size() - first);
            bytes.resize(n * size_t(read.pageSize));
            size_t got = 0;
            while (got < bytes.size()) {
                const ssize_t r = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(first * size_t(read.pageSize) + got));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    break;
                got += size_t(r);
            }
            if (got != bytes.size()) {
                fault = QStringLiteral("it can't be read back whole");
                break;
            }
            for (size_t i = 0; i < n; ++i)
                if (digestOf(bytes.data() + i * size_t(read.pageSize), size_t(read.pageSize)) != read.pages[first + i]) {
                    fault = QStringLiteral("its page %1 isn't what was read from the data file").arg(first + i + 1);
                    break;
                }
        }
    }
    ::close(fd);
    return fault;
}

DatabaseCheck CheckDatabase(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw engineFailure(SQLITE_CANTOPEN, QStringLiteral("no such file"), QStringLiteral("open"), {path});
    Connection db;
    db.open(path, SQLITE_OPEN_READONLY);
    db.mapForReading();
    DatabaseCheck check;
    db.exec("BEGIN");
    check.integrity = db.column(QStringLiteral("PRAGMA integrity_check")).join(QLatin1Char('\n'));
    check.tables = db.countRows();
    db.exec("COMMIT");
    return check;
}

} // namespace Engine
