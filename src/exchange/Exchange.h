#pragma once
// Taking a writer's records out of the program and bringing them in, as
// CSV files (Csv.h): one table to a file, a header row of the columns as
// the program shows them, the Record Number and the link columns included
// so that associations can be joined again, dates as YYYY-MM-DD.
#include "datastore/Schema.h"
#include "exchange/Csv.h"

#include <QHash>
#include <QSet>
#include <QVariantList>

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/QbxError.h"

namespace Engine {
class Database;
}

namespace Exchange {

struct Column {
    QString caption; // the header: the column as the program shows it
    FieldDef field;  // the stored field
};

struct Table {
    QString name;     // "Current works"
    QString database; // "Current.mdb"
    QString table;    // "Current"
    QList<Column> columns;
    QString fileName() const { return name + QStringLiteral(".csv"); }
};

// The ten tables, in the order of the File > Export list: Current works,
// Historic works, Markets, Contacts, Resources, Market associations,
// Outcomes (the associations' outcomes, beside them in MktAssoc.mdb),
// Resource associations, Reminders, Comments (the works' comments files,
// "<Record Number>.nts": a table of no database, its `database` empty).
const QList<Table>& Tables();
// Whether the table is the works' comments files.
bool IsComments(const Table& table);
// The table of that name (case-blind), or nullptr.
const Table* TableNamed(const QString& name);
// Whether the data folder holds the table: its database is there, and has
// the table (a MktAssoc.mdb of the earlier layout has no outcomes).
bool InDataFolder(const Table& table);

// Told how far a long job has come; returns false to stop it.
using Progress = std::function<bool(qint64 done, qint64 total)>;

struct ExportResult {
    qint64 rows = 0;
    bool cancelled = false; // stopped through Progress: no file was written
};

// The rows of a table in the data folder as the export writes them, one
// after another: every column as stored (text; a column an earlier layout
// lacks empty), in rowid order; the comments files in their works' Record
// Number order. Raises QbxError when the database can't be read.
class TableRows {
public:
    explicit TableRows(const Table& table);
    ~TableRows();
    TableRows(const TableRows&) = delete;
    TableRows& operator=(const TableRows&) = delete;
    // The next row into `fields`; false at the end.
    bool next(QStringList& fields);
    // How far the reading has come, out of total(): rows read (comments:
    // works looked at).
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }

private:
    struct Source;
    const Table& m_table;
    std::unique_ptr<Source> m_source;
    qint64 m_done = 0;
    qint64 m_total = 0;
};

// Writes every row of the table in the data folder to `csvPath` (UTF-8
// with a byte order mark, so that spreadsheets read it as UTF-8), through
// the program's atomic writer: the file appears whole or not at all.
// Raises QbxError when the database can't be read or the file written.
ExportResult ExportTable(const Table& table, const QString& csvPath, const Progress& progress = {});

// The Record Numbers an import gave, by the number the file held, for each
// database ("Current.mdb"); later imports of the same session translate
// their links through it, so that associations imported after their works
// and markets keep pointing at them.
using NumberMap = QHash<QString, QHash<QString, qint64>>;

// Market associations by their submission: work, market (the links as
// stored) and date sent (YYYY-MM-DD, or empty), each with the Record
// Numbers of the rows of it.
using Submissions = QHash<QStringList, QList<qint64>>;

struct StoredImport;

// A table's records that come from elsewhere than a CSV text (the rows of
// a spreadsheet of submissions, each turned into the records of the tables
// it fills): the header in the table's column names, then the records,
// each with the line of the file it comes from. An import reads them
// twice (the preview, then inside the transaction): `start` begins again
// at the first, and the records must be the same each time.
class RecordFeed {
public:
    virtual ~RecordFeed() = default;
    virtual QStringList header() const = 0;
    virtual void start() = 0;
    virtual bool next(Csv::Record& record) = 0;
    // What the import writes besides the records, in its transaction once
    // every plan's rows are stored, when the feed's plan stores a row: the
    // databases it writes (taken into the transaction), then the writing.
    virtual QStringList alsoWrites() const { return {}; }
    virtual void afterStored(const StoredImport&) {}
};

struct Refusal {
    int line = 0; // the line of the file the record starts on
    QString reason;
};

// What an import would do, worked out before anything is written.
struct ImportPlan {
    const Table* table = nullptr;
    Csv::Encoding encoding = Csv::Encoding::Utf8;
    QChar separator;
    QStringList header;  // the file's column names
    QStringList unknown; // names that match no column: left out
    QStringList missing; // the table's columns the file lacks: stored empty
    QList<int> sourceOf; // for each column of the table, its field in the file or -1
    struct Row {
        int line = 0;
        QVariantList values; // for each column of the table, as stored
    };
    qint64 goodRows = 0;      // the rows of the file that would be imported
    // The rows of the table they would be stored as: one each, but an
    // outcome of the earlier form gives a copy to each association of its
    // submission.
    qint64 storedRows = 0;
    // An outcomes file of the earlier form: its fields of the work, market
    // and date sent that name the associations (otherwise empty).
    QList<int> earlierKey;
    QStringList recordNumbers; // the Record Numbers those rows hold in the file
    QList<Row> preview;       // the first of them (up to PreviewRows)
    QList<Refusal> refusals;  // the rows that would be refused, and why
    QList<int> there;         // the lines of the rows the table holds already: left out
    bool again = false;       // those rows are imported again (counted as good rows)
    QHash<QString, qint64> given; // the Record Number each good or already-there row has in the data, by the file's
    QString notCsv;           // why the file can't be imported at all, or empty
    QString text;             // the file's text, read again by ApplyImport
    std::shared_ptr<RecordFeed> feed; // or the records, when they come from no CSV text
    NumberMap numbers;        // the translations the links were checked with
    Submissions brought;      // outcomes: the new market associations of the same import, planned before
    Submissions added;        // market associations: the new rows, by their submission
    // Comments: the comments files an import writes (work, text), filled
    // while it stores, written once the records are committed.
    QList<QPair<QString, QString>> comments;
};
inline constexpr int PreviewRows = 20;

// Reads the file's bytes as CSV for `table`: the header matched to the
// table's columns by name, letter case ignored (the program's column name
// or the stored field name); each record checked as the program checks a
// value typed into a grid (the field's length, a date, a work's Status and
// date, an outcome's answer, amounts and currencies) and each link against
// the record it names. A link to a table whose numbers `numbers` holds
// (the import brings its file) is translated through them only; any other
// names a record already there; a work link must name exactly one work. An
// outcome names its market association by the association's Record Number
// (a link like any other) and is refused when that association has an
// outcome already. A file of the earlier form (work, market and date sent,
// no association number) gives each outcome to every association of that
// work, market and date that has none yet, in the data or new in the same
// import (`brought`). A row whose values (in every column the file
// gives, the Record Number aside) a row of the table has already is left
// out as there (`there`; each row of the table matches one row of the
// file), unless `again`. New rows are given the Record Numbers they will
// have: one after the highest the table's series ever gave (Current and
// Historic works are one series). `separator` QChar() detects it. Reads
// the databases, writes nothing.
ImportPlan PlanImport(const Table& table, const QByteArray& bytes, QChar separator = QChar(), const NumberMap& numbers = {},
                      bool again = false);

// One file of an import, with its table.
struct ImportFile {
    const Table* table = nullptr;
    QString path;
    QByteArray bytes;
    std::shared_ptr<RecordFeed> feed = nullptr; // records from no CSV text (`bytes` empty)
};
// The exported files a folder holds ("Current works.csv" ...), in the order
// an import takes them: each after the tables its links name. Raises
// QbxError when a file can't be read.
QList<ImportFile> ReadFolder(const QString& folder);

// Plans the files of one import in order, each with the numbers the ones
// before it give (the plans are what storing them
// all would do). `separator` QChar() detects it file by file. `numbers`:
// the translations the first file's links start with (a link to a table
// that `numbers` holds is translated through them only).
QList<ImportPlan> PlanImports(const QList<ImportFile>& files, QChar separator = QChar(), bool again = false, const NumberMap& numbers = {});

struct ImportResult {
    QList<qint64> stored;  // the rows stored, plan by plan (comments: the files written; the plan's storedRows otherwise)
    NumberMap numbers;     // the Record Numbers the rows have, by their file's
    std::optional<QbxError> commentsFailure; // the records are in; these comments files aren't
};

// An import inside its transaction, every plan's rows stored
// (RecordFeed::afterStored).
struct StoredImport {
    const QList<ImportPlan>& plans;  // as stored, in order (one whose file was unreadable left out), with the numbers given
    Engine::Database& writer;        // the transaction's connection
    QHash<QString, QString> schemas; // the writer's name of each database the import writes ("main", "db1")
    // The table of a database the import writes as the writer names it
    // ("db1.[Current]"); empty when it writes none.
    QString table(const QString& database) const;
    // The plan of the table as stored, or nullptr.
    const ImportPlan* plan(const Table* table) const;
};

// Stores what the plans would store, every table in one transaction over
// every database it writes: a failure at any point (a full disk, the
// program killed) leaves every table as it was. The plans are made again
// inside the transaction; when the data changed since they were shown
// (the counts differ), nothing is stored. The comments files are written
// after the commit, each whole, none over a file there already.
// A feed's afterStored writes in the same transaction.
// `beforeFirstWrite` runs before the transaction begins (a snapshot).
// Raises QbxError on any failure before the commit.
ImportResult ApplyImports(const QList<ImportPlan>& plans, const std::function<void()>& beforeFirstWrite = {});

// ApplyImports of one plan; the numbers given are added to `numbers`.
// Returns the rows stored.
qint64 ApplyImport(const ImportPlan& plan, NumberMap* numbers = nullptr, const std::function<void()>& beforeFirstWrite = {});

// Tests: called inside the transaction of ApplyImports after each table's
// rows are written ("" once committed, before the comments files).
void SetStoredHookForTesting(std::function<void(const QString& table)> hook);

} // namespace Exchange
