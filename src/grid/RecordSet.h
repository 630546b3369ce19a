#pragma once
// The record set of a record window: the rows of one query over one table of
// one database file, in the query's order. Opening reads the keys (the
// table's rowid, which for the keyed tables is the Record Number) of the
// first screen only; a worker thread reads the last screen's keys beside it
// (the query in reverse order) and then the whole key list, which is taken
// over when it is done, or at once when something needs it (a count, a row
// past the rows known, any change). Until then the rows known are the first
// screen's, followed by the last screen's once they are shown
// (showLastRows). The values of a row are read when
// they are first asked for, a block of rows at a time, and only a bounded
// number of blocks is kept, so that memory stays flat however far the user
// scrolls.
//
// Values: text fields as QString; date fields as QDate (stored "yyyy-MM-dd",
// the program shows them as mm/dd/yyyy); Record Number as qlonglong. Empty
// text is an empty QString, a missing value a null QVariant.
#include "engine/Engine.h"
#include "datastore/Schema.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace Views {

// The WHERE part of a record source. `text` is the text as the program shows
// and records it (" WHERE [Record Number] = 12"); `sql` is what runs, with
// every value that did not come from the program's own text bound as a
// parameter ("?"), in `values`.
struct Where {
    QString text;
    QString sql;
    QVariantList values;
    // Other database files the filter reads beside the table (alias, path),
    // attached to every connection that runs it.
    QList<QPair<QString, QString>> attached;
    bool isEmpty() const { return text.isEmpty(); }
    // A WHERE text made only of the program's own constants (the filters).
    static Where constant(const QString& text) { return {text, text, {}, {}}; }
};

// A field of the record set: name, the engine's type code (4 long integer,
// 8 date/time, 10 text) and defined size (a date's is 8, a long's 4, a
// text's its length).
struct FieldInfo {
    QString name;
    int type = dbText;
    int size = 0;
};

class RecordSet {
public:
    // Opens `databasePath` and runs the query "SELECT * FROM [table] <where>
    // ORDER BY [sortField]" (text ordered without regard to letter case, dates
    // by date; ties by the row's key). Raises QbxError when the database or
    // the query fails (a sort field that names no field, for instance).
    RecordSet(const QString& databasePath, const QString& table, const Where& where, const QString& sortField);
    ~RecordSet();

    // The fields of a table as the engine reports them (name, type, defined
    // size), in table order, without reading any record.
    static QList<FieldInfo> TableFields(const QString& databasePath, const QString& table);

    // " SELECT * FROM [Current]  ORDER BY [Title]": the record source text.
    QString recordSource() const;
    const QString& databasePath() const { return m_path; }
    const QString& table() const { return m_table; }
    const QString& sortField() const { return m_sortField; }
    Engine::Database& database() { return *m_db; }

    // The number of records. Waits for the whole key list.
    int recordCount() const;
    // Keys known without waiting: the first screen (and after it the last
    // screen, once shown) until the whole list has been taken over, then
    // all of them.
    int loadedCount() const { return int(m_keys.size()); }
    // How many of the known rows are the last screen's, shown ahead of the
    // rows between (0 when none, and once the whole list is known): their
    // row numbers change when the list arrives.
    int lastRowsShown() const { return m_lastRows; }
    // Shows the last rows of the set before the whole key list has arrived:
    // the last screen's keys (read by the worker beside the first screen;
    // waited for when it is still reading them, never for the whole list)
    // join the known rows after the first screen's, without the ones the
    // first screen holds. Returns how many joined: none when the list is
    // complete or the last rows are shown already. When the whole list is
    // there already it is taken over instead (and 0 is returned).
    int showLastRows();
    bool isEmpty() const { return m_keys.empty(); }
    bool keysComplete() const { return !m_loader; }
    // Takes over the whole key list, waiting for the worker if need be (a
    // worker that failed is run again here, so its error is raised here).
    void waitForKeys() const;
    // Called on the main thread when the whole key list has been taken over
    // (from the worker's notice or from waitForKeys()); `reordered` is true
    // when the first screen's rows are no longer the first rows (the file
    // changed in between), so views must start over.
    void setKeysCompleteHandler(std::function<void(bool reordered)> handler) { m_onKeysComplete = std::move(handler); }
    // Rows read when the set opens, before the worker's list arrives (and
    // in the last screen).
    static constexpr int FirstScreenRows = 128;
    // For tests: while held, every worker stops after the last screen,
    // before it reads the whole key list, until released.
    static void holdKeyLoaders(bool held);
    int fieldCount() const { return int(m_fields.size()); }
    const FieldInfo& field(int index) const { return m_fields.at(index); }
    int fieldIndex(const QString& name) const; // -1 when none
    const QList<FieldInfo>& fields() const { return m_fields; }

    // The row's key (its bookmark): the table's rowid.
    qint64 bookmark(int row) const;
    int rowOfBookmark(qint64 bookmark) const; // -1 when not in the set

    // A row's values, read on first use with the rows after it (a block) and
    // kept while the block is among the most recently used ones.
    QVariant value(int row, int field) const;
    QVariantList rowValues(int row) const;
    // How many rows' values are held (for tests and benchmarks).
    int rowsRead() const { return int(m_cache.size()); }
    // Blocks of rows held, and the most that are kept.
    int cachedBlockCount() const { return int(m_blocks.size()); }
    static constexpr int MaxCachedBlocks = 128;
    // True when the row's values are held (value() needs no query).
    bool isRowRead(int row) const { return row >= 0 && row < loadedCount() && m_cache.contains(m_keys[size_t(row)]); }

    // Stores one field of an existing row at once. The value is converted
    // for the field (text for text fields; a date field takes a QDate or a
    // text in the program's date forms, and raises error 16389 for text that
    // is no valid date; an empty text stores NULL in a date field).
    void setValue(int row, int field, const QVariant& value);
    // Lets go of the values held for the record `key`, so that they are read
    // from the file when next asked for (after a change made to the file
    // through another statement).
    void reread(qint64 key) const { forget(key); }
    // Adds a record with the given values by field position (missing
    // positions stay empty); an explicit Record Number is kept. The new row is
    // appended at the end of the set. Returns its row.
    int addNew(const QVariantList& values);
    // Deletes the row's record and takes the row out of the set.
    void deleteRow(int row);

    // Runs the query again.
    void requery();

    // The first row, in the set's order, whose field equals `value`: a whole
    // number for a long-integer field, a date for a date field, exact text
    // otherwise. -1 when none. Reads no row's values.
    int findFirst(int field, const QVariant& value) const;
    // The index of the field that is the table's rowid (Record Number), or -1.
    int keyField() const { return m_keyField; }

    // Moves the row's record to the same table of the database at
    // `targetPath` (every field by position, Record Number included) and
    // takes it out of the set, in one transaction over both files.
    void moveRowTo(int row, const QString& targetPath);
    // The same for any record: copies the record whose rowid is `rowid` from
    // `table` of the source database into the target database's `table`,
    // field by field in order, and deletes it from the source, in ONE
    // transaction spanning both files. Either the record ends up in the target
    // only, or (on any failure) in the source only.
    static void MoveRecord(const QString& sourcePath, const QString& targetPath, const QString& table, qint64 rowid);

    // Date text as the writer types it (CodeMod::ReadTypedDate: the writer's
    // order with a four-digit year, or yyyy-mm-dd); invalid otherwise.
    static QDate parseDate(const QString& text);
    // The text the writer sees for a stored value: a date in the writer's
    // form (CodeMod::ShownDate), anything else as its text.
    static QString displayText(const QVariant& value, int type);
    // The same for reports and labels: a date in the program's standard form
    // ("07/04/2001") whatever the writer's order.
    static QString reportText(const QVariant& value, int type);
    // A stored value as the set gives it for a field of the type.
    static QVariant FromStored(int type, const QVariant& stored);
    // The report texts (reportText) of the given fields of the records with the given
    // keys, by key, read on the calling thread through a connection of its
    // own (a key that names no record is left out).
    static QHash<qint64, QStringList> ReadReportTexts(const QString& databasePath, const QString& table,
                                                       const QList<FieldInfo>& fields, const QList<qint64>& keys);

private:
    struct KeyLoader;
    struct CachedRow {
        QVariantList values;
        quint64 block = 0;
    };
    struct Block {
        std::vector<qint64> keys;
        quint64 lastUse = 0;
    };
    void readFields();
    void runQuery();
    QString keysQuery() const;
    QString lastScreenQuery() const;
    std::vector<qint64> readKeys(const QString& limit) const;
    std::vector<qint64> readLastScreen() const;
    void startLoader();
    void stopLoader() const;
    void adoptKeys(std::vector<qint64> keys) const;
    void requireRow(int row) const;
    void forget(qint64 key) const;
    void fetchFrom(int row) const;
    QVariant toStored(int field, const QVariant& value) const;
    QVariant fromStored(int field, const QVariant& stored) const;
    static void moveRecord(Engine::Database& db, const QString& targetPath, const QString& table, qint64 rowid);

    QString m_path;
    QString m_table;
    Where m_where;
    QString m_sortField;
    std::unique_ptr<Engine::Database> m_db;
    QList<FieldInfo> m_fields;
    mutable std::vector<qint64> m_keys;
    // The last screen's keys at the end of m_keys (see lastRowsShown()).
    mutable int m_lastRows = 0;
    // The worker reading the whole key list; null once the list is complete.
    mutable std::shared_ptr<KeyLoader> m_loader;
    std::function<void(bool)> m_onKeysComplete;
    mutable QHash<qint64, CachedRow> m_cache;
    mutable QHash<quint64, Block> m_blocks;
    mutable quint64 m_useTick = 0;
    mutable quint64 m_nextBlock = 0;
    int m_keyField = -1;
    bool m_isView = false;
    // Reads a block of rows by rowid; prepared on first use.
    mutable Engine::Statement m_fetch;
};

// A copied text as the record set's field `field` keeps it: cut to the
// length of a text field, otherwise unchanged.
QString FitCopyToField(const RecordSet& target, int field, const QString& text);

} // namespace Views

namespace Views {

class DataGrid;

// A data source ("datCurrent"): a database file and a record source; refresh
// opens the record set anew. Grids bound to it follow each refresh.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(const QString& objectName, QObject* parent = nullptr);
    ~DataSource() override;

    void setDatabaseName(const QString& path) { m_databasePath = path; }
    const QString& databaseName() const { return m_databasePath; }
    // Sets the query parts; takes effect at the next refresh.
    void setRecordSource(const QString& table, const Where& where, const QString& sortField);
    // The record source text of the query parts set.
    QString recordSource() const;
    // The filter part of the query parts set.
    const Where& where() const { return m_where; }
    // Opens the record set anew (raises QbxError on failure) and tells the
    // grids. The bound grids' edits are stored first (storeEdits); when a
    // grid refuses, nothing is read and QbxError::ActionCancelled is raised.
    void refresh();
    // The rule that keeps what the user typed: before anything reads the
    // records anew, moves away from, copies or deletes them, every grid bound
    // to this source ends its open cell edit and stores its pending row.
    // False when a grid refused: it has shown why, and the user stays on the
    // row with the text; the caller then does nothing.
    bool storeEdits();
    // The same before the window of the grids closes: a new record being
    // typed is asked about (DataGrid::storeEditsBeforeClosing).
    bool storeEditsBeforeClosing();
    // Raises QbxError::ActionCancelled unless storeEdits() succeeds.
    void requireStoredEdits();
    RecordSet* recordset() const { return m_recordset.get(); }

signals:
    void refreshed();
    // The open set's whole key list has arrived (see
    // RecordSet::setKeysCompleteHandler).
    void keysCompleted(bool reordered);
    // A row was added or deleted through the record set by code (not by a
    // grid), so bound grids update their rows: kind 0 added, 1 deleted.
    void rowsChanged();

private:
    friend class DataGrid; // binds and unbinds itself
    QString m_databasePath;
    QList<QPointer<DataGrid>> m_grids;
    QString m_table;
    Where m_where;
    QString m_sortField;
    std::unique_ptr<RecordSet> m_recordset;
};

} // namespace Views
