#pragma once
// The program's database engine layer: a thin wrapper over the SQLite C API.
//
// Every connection
//  - uses the rollback journal (journal_mode=DELETE, never WAL) and keeps
//    synchronous writes on, so that a closed database is one self-contained
//    file that a backup program can copy;
//  - knows the collation QBXNOCASE, which orders and compares text without
//    regard to letter case for every letter (not only ASCII);
//  - replaces LIKE by the program's own matcher: "*" and "%" match any run of
//    characters, "?" and "_" exactly one, letter case is ignored for every
//    letter, and an ESCAPE character makes the next pattern character literal.
// The collation is never written into a table's definition, so the files stay
// readable by the stock sqlite3 tool.
//
// Every failure becomes a QbxError whose trail ends in the line "    SQLite"
// (engineFailure): its description names the file and says the problem in
// words; the statement and the engine's own message are kept as its detail.
// Values are always bound, never spliced into SQL text; identifiers come
// only from the program's own schema lists and go through quoteIdentifier.
#include "base/QbxError.h"

#include <QList>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace Engine {

inline constexpr const char* CollationName = "QBXNOCASE";
inline constexpr QChar LikeEscape = QLatin1Char('\\');

// Classic error numbers given to engine failures.
enum ErrorNumber {
    CantOpenDatabase = 3049,   // not a database, damaged, empty where a table is needed
    CouldNotFindFile = 3024,   // the database file doesn't exist
    CouldNotOpenFile = 3051,   // the file exists but can't be opened (permissions, a folder ...)
    DatabaseReadOnly = 3027,   // the database or the file is read-only
    RecordLocked = 3260,       // another connection holds a lock
    DiskOrNetworkError = 3043, // input/output failure
    FieldTooSmall = 3163,      // a text longer than its field allows
    DuplicateValue = 3022,     // a key that already exists
    NoSuchTable = 3078,        // the query names a table that doesn't exist
    QueryError = 3075,         // any other fault of a query's text
    DiskFull = 61,
    PermissionDenied = 70,
    TypeMismatch = 13,
};

// Turns an SQLite result code (primary or extended) into the program's number.
int errorNumberFor(int sqliteCode);

// The one rule that tells a file another program is using from a damaged
// one. InUse: SQLITE_BUSY and SQLITE_LOCKED (another connection, usually
// another program, holds a lock on the file; trying again later works).
// Damaged: SQLITE_CORRUPT, SQLITE_NOTADB and SQLITE_FORMAT (the file isn't
// a database the program can read). Anything else is Other. Judged by the
// error's number, so it holds for every error the engine layer raised.
enum class Failure { InUse, Damaged, Other };
Failure failureOf(const QbxError& error);

// The QbxError for an engine failure: its description names the file(s)
// and says the problem in words; the engine's message and the statement go
// to the error's detail only. Every engine error is made here.
QbxError engineFailure(int sqliteCode, const QString& engineMessage, const QString& statement, const QStringList& paths);

// "[name]". Refuses an empty name and names containing "]" or a NUL
// character (error 5), since no bracket escape exists for them.
QString quoteIdentifier(const QString& name);
// A transaction over several files that was cut short (a crash) leaves a
// super-journal ("Current.mdb-mj1A2B3C4D") that the engine deletes only
// when it rolls the transaction back. Removes those in `folder` that no hot
// journal ("*-journal") of the folder names any more; returns how many.
int RemoveOrphanSuperJournals(const QString& folder);

class Database;
// A table whose numbers never come back (AUTOINCREMENT) keeps at least
// `seq` as the highest number given: its sqlite_sequence entry is made or
// raised (never lowered) in the database `schema` of the connection.
// Nothing happens when `seq` is null or the database has no sqlite_sequence.
void KeepSequence(Database& db, const QString& schema, const QString& table, const QVariant& seq);

// How many connections of this program have the database file at `path`
// open as their main database right now (any thread). The maintenance tools
// touch a file only when this is 0. Idle connections (Database::release)
// are not counted: CloseIdleConnections closes them first.
int OpenConnectionCount(const QString& path);
// Closes the idle connections of the file at `path` (of every file when
// `path` is empty) and forgets the table layouts read from it; returns how
// many connections were closed. Whatever replaces, compacts or repairs a
// file calls this first (Maintenance::RequireNoConnection does).
int CloseIdleConnections(const QString& path = QString());
// How many idle connections of the file at `path` are kept (for tests).
int IdleConnectionCount(const QString& path);
// How long a connection is kept idle before it is closed (30 s; shorter in
// tests). The idle connections are swept on the application's thread.
void SetIdleConnectionLifetime(int milliseconds);

// The text as a LIKE pattern that matches only itself: every pattern
// character ("*", "%", "?", "_") and the escape character are escaped with
// LikeEscape. Use with "LIKE ? ESCAPE '\'".
QString likeLiteral(const QString& text);
// "*" + likeLiteral(text) + "*": rows whose value contains the text anywhere.
QString likeContains(const QString& text);
// Does `value` match `pattern` under the program's LIKE rules?
// `escape` is QChar() when the pattern has no escape character.
bool likeMatches(const QString& pattern, const QString& value, QChar escape = QChar());

// " ORDER BY [field] COLLATE QBXNOCASE": the program's text ordering.
QString orderByClause(const QString& field);

// Compares two texts the way QBXNOCASE does (negative, 0, positive).
int compareNoCase(QStringView a, QStringView b);

class Statement;

class Database {
public:
    enum class OpenMode {
        ReadWrite, // an existing database; refused when the file is read-only
        ReadOnly,  // an existing database, only read
        Create,    // read-write; creates an empty database when there is no file
    };

    Database() = default;
    Database(const QString& path, OpenMode mode);
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file. An idle connection of the same file in the same mode
    // (see release) is taken when there is one: it was set up when it was
    // first opened, and the file's checks are made again (its header read,
    // the rollback journal, synchronous writes, for ReadWrite that the file
    // can still be written); one whose path now names another file (renamed
    // over, deleted) is closed instead.
    void open(const QString& path, OpenMode mode);
    // Closes the connection (statements still alive are finalized when they
    // go, and the file is released then). Raises on an engine failure.
    void close();
    // Gives the connection up, keeping it idle for the next open of the same
    // file in the same mode (not for Create), which then skips the set-up
    // and the reading of the file's schema. Only a connection as it was
    // opened is kept: no transaction, no statement alive, nothing attached;
    // a page cache grown large (a whole list read) is let go. Any other is
    // closed. A few idle connections per file are kept, the oldest closed
    // beyond that, and none longer than its lifetime
    // (SetIdleConnectionLifetime). Never raises.
    void release() noexcept;
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }
    bool isReadOnly() const;

    // Runs SQL text without parameters (one or more statements).
    void exec(const QString& sql);
    // Runs one statement with bound values; returns the number of rows changed.
    int exec(const QString& sql, const QVariantList& values);
    Statement prepare(const QString& sql);
    // The first column of the first row, or a null QVariant without a row.
    QVariant scalar(const QString& sql, const QVariantList& values = {});

    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    struct Column {
        QString name;
        QString declaredType;
        bool primaryKey = false;
    };
    bool tableExists(const QString& table, const QString& schema = QStringLiteral("main"));
    bool viewExists(const QString& view, const QString& schema = QStringLiteral("main"));
    // The table's columns in their order (empty when there is no such table).
    QList<Column> columns(const QString& table, const QString& schema = QStringLiteral("main"));
    // The CREATE TABLE text stored for the table.
    QString tableDefinition(const QString& table, const QString& schema = QStringLiteral("main"));
    // The file's schema version (its schema cookie): raised by every change
    // of a table, an index, a view or a trigger.
    int schemaVersion();
    // A table or view of the main database as tableExists, viewExists and
    // columns read it, in one read of the file. Kept per file and schema
    // version (the file's identity, its device and inode, and its schema
    // cookie, read each time), so a change by any program, or another file
    // put in its place, is read afresh; CloseIdleConnections forgets the
    // file's layouts too.
    struct Layout {
        enum Kind { None, Table, View } kind = None;
        QList<Column> columns;
    };
    Layout layout(const QString& name);

    // Attaches another database file under `alias` (checked and put into the
    // same journal mode), so that one transaction can span both files.
    void attach(const QString& path, const QString& alias);
    // Attaches a file only to read it: the ATTACH alone, which reads the
    // file's header and parses its schema (a file that is no database, is
    // shorter than its header counts or has a damaged schema is refused),
    // without the journal-mode and read-only checks of a file to be written.
    void attachToRead(const QString& path, const QString& alias);
    void detach(const QString& alias);

    sqlite3* handle() const { return m_db; }

    // Raises the connection's last error as a QbxError; `what` says what was
    // being done (for example the SQL text), for the error's detail.
    [[noreturn]] void raise(int code, const QString& what) const;

    // Proves that no other program holds the file: takes the file's
    // exclusive lock (a read lock on a read-only connection), waiting the
    // busy time, and gives it back at once. Raises the in-use error when
    // another connection keeps it.
    void confirmNotInUse();

private:
    void setUp();
    void checkFile();
    bool takeIdle(const QString& path, OpenMode mode);
    void closeQuietly() noexcept;

    sqlite3* m_db = nullptr;
    QString m_path;
    OpenMode m_mode = OpenMode::ReadOnly;
    QList<QPair<QString, QString>> m_attached; // alias, path
    QString m_attaching; // the file an ATTACH under way names
};

// A prepared statement. Parameters are numbered from 1; columns from 0.
class Statement {
public:
    Statement() = default;
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Null/invalid -> NULL; bool and integers -> integer; double -> real;
    // QDate -> "yyyy-MM-dd" text; QByteArray -> blob; anything else -> text.
    Statement& bind(int index, const QVariant& value);
    Statement& bindAll(const QVariantList& values);
    void clearBindings();

    // Runs to the next row: true when a row is ready, false when done.
    bool step();
    // Runs to the end (statements without rows); returns the rows changed.
    int run();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    QString columnDeclaredType(int column) const;
    bool isNull(int column) const;
    // Integer -> qlonglong, real -> double, text -> QString, blob ->
    // QByteArray, NULL -> a null QVariant.
    QVariant value(int column) const;
    QString text(int column) const;
    // The column's text as the engine holds it (UTF-8), without a copy:
    // valid until the next step or reset. Empty for NULL (isNull tells).
    QByteArrayView utf8(int column) const;
    qint64 int64(int column) const;
    QVariantList row() const;

    const QString& sql() const { return m_sql; }

private:
    void check(int code, const char* what) const;
    Database* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
};

// BEGIN ... COMMIT around reads that must see the file as one moment (a
// table's layout and the rows read by it): the file's read lock is taken at
// the first read and held until the object goes, which ends it (with
// COMMIT). Does nothing inside a transaction already open.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database* m_db = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when the object goes without
// commit() (an exception, an early return). Inside a transaction already
// open it uses a savepoint instead.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& m_db;
    QString m_savepoint;
    bool m_done = false;
};

} // namespace Engine
