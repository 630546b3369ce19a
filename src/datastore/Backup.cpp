#include "datastore/Backup.h"

#include "engine/Engine.h"

#include <QFile>
#include <QFileInfo>

#include <future>
#include <optional>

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

// The state of a database file; the caller holds a read transaction on it.
FileState readState(const Connection& held)
{
    FileState state;
    const int fd = ::open(QFile::encodeName(held.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        held.raise(SQLITE_CANTOPEN, QStringLiteral("read the header"));
    struct stat st {};
    unsigned char header[100] = {};
    const bool read = ::fstat(fd, &st) == 0 && ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    ::close(fd);
    if (!read)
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

} // namespace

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
        same = readState(from) == was;
        if (same)
            whileHeld();
    } catch (...) {
        sqlite3_exec(from.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    from.exec("COMMIT");
    return same;
}

QList<TableRows> BackupDatabase(const QString& source, const QString& target, FileState* state)
{
    Connection from;
    // Read-write, so that a hot journal a crash left is rolled back first;
    // nothing is written through it.
    from.open(source, QFileInfo(source).isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    from.mapForReading();
    Connection to;
    to.open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE);
    // A copy cut short is thrown away whole, so it needs no journal; it is
    // synced (synchronous=FULL) when the copy commits.
    to.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL");

    // One read transaction for the counts and the copy. The counts are
    // read on a second connection while the pages are copied: its read
    // begins while this one holds the file's shared lock, and with the
    // rollback journal no writer can commit until both have ended, so both
    // see the same rows. When the second connection can't begin at once (a
    // writer waiting to commit), the counts are read here after the copy.
    from.exec("BEGIN");
    QList<TableRows> counts;
    try {
        from.column(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (state)
            *state = readState(from);
        auto counted = std::async(std::launch::async, [source]() -> std::optional<QList<TableRows>> {
            try {
                Connection reader;
                reader.open(source, SQLITE_OPEN_READONLY);
                // Never waits: a writer waiting to commit waits for the copy,
                // which would wait for this reader.
                sqlite3_busy_timeout(reader.db, 0);
                reader.mapForReading();
                reader.exec("BEGIN");
                QList<TableRows> rows = reader.countRows();
                reader.exec("COMMIT");
                return rows;
            } catch (const QbxError&) {
                return std::nullopt;
            }
        });
        // However the copy ends, the shared lock is held until the counts
        // are read: the future of std::async waits when it goes.
        sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
        if (!backup)
            to.raise(sqlite3_errcode(to.db), QStringLiteral("backup"));
        int rc = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            to.raise(rc == SQLITE_OK ? SQLITE_ERROR : rc, QStringLiteral("backup"));
        if (finished != SQLITE_OK)
            to.raise(finished, QStringLiteral("backup"));
        std::optional<QList<TableRows>> read = counted.get();
        counts = read ? *read : from.countRows();
    } catch (...) {
        sqlite3_exec(from.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    from.exec("COMMIT");
    if (const int rc = sqlite3_close(to.db); rc != SQLITE_OK)
        to.raise(rc, QStringLiteral("close"));
    to.db = nullptr;
    return counts;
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
