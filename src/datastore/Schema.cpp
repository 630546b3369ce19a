/*
 * Holds the field lists of the program's databases and turns them into SQLite tables, indexes and
 * checks. A file name leads through one table of entries to its table name and its field list, and
 * creation and checking both draw on these, so a change to a list reaches both. Table definitions
 * are compared as text, from the first parenthesis on. Rebuilding copies a table into a new one
 * under a passing name, then puts it in the old one's place with its indexes, views and triggers.
 * The database handle and the transaction around such work belong to the caller.
 */
#include "datastore/Schema.h"

#include "engine/Engine.h"
#include "base/QbxError.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Schema {

namespace {

FieldDef date(const char* name) { return {QString::fromLatin1(name), dbDate, 8}; }
FieldDef text(const char* name, int length) { return {QString::fromLatin1(name), dbText, length}; }
// The type dbLong is what makes this the key: `CreateTableStatement` turns it into the INTEGER
// PRIMARY KEY and doesn't use the length 20.
FieldDef counter() { return {QStringLiteral("Record Number"), dbLong, 20}; }

QList<FieldDef> define(const char* procedure, const char* sentence, QList<FieldDef> fields)
{
    return withTrail(QStringLiteral("frmCreateDatabases.") + QLatin1String(procedure), QString::fromLatin1(sentence),
                     [&] { return fields; });
}

// The field list is held as a function, not as a value, so it is built anew whenever `FieldsFor`
// asks for it.
struct DatabaseEntry {
    const char* file;
    const char* table;
    QList<FieldDef> (*define)();
};

// The list is built once, at the first call, and its order is the order `DatabaseList` returns.
// Current.mdb and Historic.mdb share both the table name "Current" and the definition, so a table
// name alone doesn't tell which file is meant.
const QList<DatabaseEntry>& entries()
{
    static const QList<DatabaseEntry> list = {
        {"Current.mdb", "Current", &DefineCurrentHistoricDb},
        {"Historic.mdb", "Current", &DefineCurrentHistoricDb},
        {"Resource.mdb", "Resources", &DefineResourcesDb},
        {"Markets.mdb", "Markets", &DefineMarketsDb},
        {"Contacts.mdb", "Contacts", &DefineContactsDb},
        {"MktAssoc.mdb", "MktAssoc", &DefineMktAssocDb},
        {"ResAssoc.mdb", "ResAssoc", &DefineResAssocDb},
        {"Reminder.mdb", "Reminder", &DefineRemindersDb},
    };
    return list;
}

// Takes the bare file name in any case ("current.MDB" finds Current.mdb); with a folder in front
// it matches nothing and raises BadFileName. The reference points into the static list, so it
// stays valid after the call.
const DatabaseEntry& entryFor(const QString& databaseFile)
{
    for (const DatabaseEntry& e : entries())
        if (databaseFile.compare(QLatin1String(e.file), Qt::CaseInsensitive) == 0)
            return e;
    throw QbxError(QbxError::BadFileName,
                   QStringLiteral("''") + databaseFile + QStringLiteral("'' isn't one of the program's databases"));
}

struct IndexDef {
    const char* name;
    const char* columns;
};

// A work's resource associations are read by their link to it: a plain
// text column (the text affinity and binary collation its `= ?` compares
// with), so the index serves the record set's WHERE as it is written.
QList<IndexDef> indexesOf(const QString& databaseFile)
{
    if (databaseFile.compare(QLatin1String("ResAssoc.mdb"), Qt::CaseInsensitive) == 0)
        return {{ResourceWorkIndex, "[LinkToCurrentDb]"}};
    // With an empty list `CreateIndexes` does nothing and `HasIndexes` is true, so callers needn't
    // know which databases have indexes.
    return {};
}

} // namespace

// The schema stands before the index's name and not before the table's: SQLite looks for the table
// in the index's own schema and takes no qualified name after ON. An index already there by that
// name is left alone, so the call can be repeated.
void CreateIndexes(Engine::Database& db, const QString& schema, const QString& databaseFile)
{
    const QString table = Engine::quoteIdentifier(TableNameFor(databaseFile));
    for (const IndexDef& index : indexesOf(databaseFile))
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + Engine::quoteIdentifier(schema) + QLatin1Char('.')
                + Engine::quoteIdentifier(QString::fromLatin1(index.name)) + QStringLiteral(" ON ") + table + QStringLiteral(" (")
                + QLatin1String(index.columns) + QLatin1Char(')'));
}

// Goes by the index's name and its table, not by its columns. If the columns of an `IndexDef`
// change while its name stays, an existing file still passes here, and `CreateIndexes` leaves its
// index as it was.
bool HasIndexes(Engine::Database& db, const QString& schema, const QString& databaseFile)
{
    const QString table = TableNameFor(databaseFile);
    for (const IndexDef& index : indexesOf(databaseFile))
        if (db.scalar(QStringLiteral("SELECT count(*) FROM ") + Engine::quoteIdentifier(schema)
                          + QStringLiteral(".sqlite_master WHERE type = 'index' AND name = ? AND tbl_name = ?"),
                      {QString::fromLatin1(index.name), table})
                .toInt()
            != 1)
            return false;
    return true;
}

// The space at the end of "Date " is part of the column's name. `CheckDatabaseFile` compares names
// exactly and in order, so renaming or moving a field makes existing files fail that check.
QList<FieldDef> DefineCurrentHistoricDb()
{
    return define("DefineCurrentHistoricDb", "The ''Current'' database couldn't be defined.",
                  {date("Date "), text("Title", TitleLength), text("Subject", 35), text("Genre", 35), text("Submitted", 40),
                   text("Status", 10), text("Minutiae", NotesLength), counter()});
}

QList<FieldDef> DefineResourcesDb()
{
    return define("DefineResourcesDb", "The ''Resources'' database couldn't be defined.",
                  {date("Date "), text("Major", 50), text("Minor", 35), text("Reference", 35), text("Minutiae", NotesLength),
                   counter()});
}

QList<FieldDef> DefineMarketsDb()
{
    return define("DefineMarketsDb", "The ''Markets'' database couldn't be defined.",
                  {text("Business Name", NameLength), text("Publisher", NameLength), text("Mail Address", 35),
                   text("Street Address", 35), text("City", 35), text("State", 18), text("ZIP", 13),
                   text("E-Mail", EmailLength), text("Telephone", TelephoneLength), text("Facsimile", TelephoneLength),
                   text("Minutiae", NotesLength),
                   counter()});
}

QList<FieldDef> DefineContactsDb()
{
    return define("DefineContactsDb", "The ''Contacts'' database couldn't be defined.",
                  {text("First Name", PersonLength), text("Last Name", PersonLength), text("Mail Address", 35),
                   text("Street Address", 35), text("City", 25), text("State", 18), text("ZIP", 13),
                   text("E-Mail", EmailLength), text("Telephone", TelephoneLength), text("Facsimile", TelephoneLength),
                   text("Minutiae", NotesLength), text("Business Name", NameLength), text("LinkToMarketsDb", 20), counter()});
}

// Unlike the main records, this list has no counter. The table's own "Record Number" is named by
// `ProgramColumnOf` instead, and `CheckDatabaseFile` accepts files with it or without it.
QList<FieldDef> DefineMktAssocDb()
{
    return define("DefineMktAssocDb", "The ''Markets-Associations'' database couldn't be defined.",
                  {date("Date "), text("Business Name", NameLength), text("Contact Name", ContactNameLength),
                   text("E-Mail", EmailLength), text("Telephone", TelephoneLength), text("Facsimile", TelephoneLength),
                   text("Minutiae", NotesLength), text("LinkToCurrentDb", 20),
                   text("LinkToMarketsDb", 20), text("LinkToContactsDb", 20)});
}

QList<FieldDef> DefineResAssocDb()
{
    return define("DefineResAssocDb", "The ''Resource-Associations'' database couldn't be defined.",
                  {date("Date "), text("Major", 50), text("Minor", 35), text("Reference", 35), text("Minutiae", NotesLength),
                   text("LinkToCurrentDb", 20), text("LinkToResourcesDb", 20)});
}

QList<FieldDef> DefineRemindersDb()
{
    return define("DefineRemindersDb", "The ''Reminders'' database couldn't be defined.",
                  {date("IndexDate"), text("TitleField", TitleLength), text("SubjectField", 250)});
}

// `part` chooses what is drawn from each field: 0 the name, 1 the type, 2 the length. For a text
// field "ZIP" of length 13 that is "ZIP", dbText or 13.
QVariantList ExtractFieldData(const QList<FieldDef>& fields, int part)
{
    return withTrail(QStringLiteral("frmCreateDatabases.ExtractFieldData"),
                     QStringLiteral("The name of the fields for the database couldn't be derived."), [&] {
                         // Checked before the loop, so a wrong `part` raises even when the list of
                         // fields is empty.
                         if (part < 0 || part > 2)
                             throw QbxError(QbxError::InvalidProcedureCall);
                         QVariantList out;
                         for (const FieldDef& f : fields) {
                             if (part == 0)
                                 out << f.name;
                             else if (part == 1)
                                 out << f.type;
                             else
                                 out << f.length;
                         }
                         return out;
                     });
}

QStringList DatabaseList()
{
    QStringList names;
    for (const DatabaseEntry& e : entries())
        names << QString::fromLatin1(e.file);
    return names;
}

QStringList MainDatabaseList()
{
    QStringList names = DatabaseList();
    names.removeAll(QString::fromLatin1(RemindersDatabase));
    return names;
}

QString TableNameFor(const QString& databaseFile) { return QString::fromLatin1(entryFor(databaseFile).table); }

QList<FieldDef> FieldsFor(const QString& databaseFile) { return entryFor(databaseFile).define(); }

// The name is compared with its case, and an empty answer means that the table has no such column;
// `CheckDatabaseFile` tests for that before it allows one column more.
QString ProgramColumnOf(const QString& table)
{
    return table == QLatin1String("MktAssoc") ? QStringLiteral("Record Number") : QString();
}

QString CreateTableStatement(const QString& table, const QList<FieldDef>& fields)
{
    QStringList columns;
    for (const FieldDef& f : fields) {
        const QString name = Engine::quoteIdentifier(f.name);
        switch (f.type) {
        case dbDate:
            columns << name + QStringLiteral(" DATETIME");
            break;
        // A second dbLong field in one list would give the table two primary keys, which SQLite
        // refuses.
        case dbLong:
            // The program's only long-integer field is the record key.
            columns << name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
            break;
        case dbText:
            // SQLite doesn't enforce the number in VARCHAR(13), so the CHECK is what holds the
            // limit: 13 characters pass and 14 are refused, while NULL passes. The name is filled
            // in last, so a "%" in it can't be taken for a placeholder.
            columns << name + QStringLiteral(" VARCHAR(%1) CHECK(length(%2) <= %1)").arg(f.length).arg(name);
            break;
        default:
            throw QbxError(QbxError::InvalidProcedureCall,
                           QStringLiteral("The field ''%1'' has the unknown type code %2").arg(f.name).arg(f.type));
        }
    }
    return QStringLiteral("CREATE TABLE ") + Engine::quoteIdentifier(table) + QStringLiteral(" (")
         + columns.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// Leaves out "CREATE TABLE" and the name, since a renamed table's stored text may quote its name
// in another way. This relies on a table name without "(" in it. A text without any parenthesis
// gives an empty body.
QString DefinitionBody(const QString& createStatement)
{
    const qsizetype open = createStatement.indexOf(QLatin1Char('('));
    return open < 0 ? QString() : createStatement.mid(open).trimmed();
}

// The bodies are compared letter by letter, so a difference in spacing, quoting or case alone
// counts as another definition.
bool HasDefinition(Engine::Database& db, const QString& schema, const QString& table, const QString& createStatement)
{
    return db.tableExists(table, schema) && DefinitionBody(db.tableDefinition(table, schema)) == DefinitionBody(createStatement);
}

namespace {

// CREATE INDEX / VIEW / TRIGGER text as stored, made to create the object
// in `schema` (its name qualified; a trigger's or an index's table is
// always of its own schema).
QString createIn(const QString& sql, const QString& schema)
{
    if (schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
        return sql;
    // The match ends just where the object's name begins, after the optional UNIQUE and IF NOT
    // EXISTS and the blanks that follow them.
    static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?(INDEX|VIEW|TRIGGER)\\s+(IF\\s+NOT\\s+EXISTS\\s+)?"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(sql);
    if (!m.hasMatch())
        throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The definition ''") + sql.left(60) + QStringLiteral("'' can't be made again"));
    QString out = sql;
    // For a schema "other", "CREATE INDEX x ON t(a)" matches up to position 13 and becomes "CREATE
    // INDEX other.x ON t(a)", with the schema's name quoted. Without it SQLite would make the
    // object in main.
    out.insert(m.capturedEnd(), Engine::quoteIdentifier(schema) + QLatin1Char('.'));
    return out;
}

} // namespace

// Starts no transaction of its own, so run it inside one: the views, the triggers and the old
// table are dropped on the way, and only a rollback brings them back if a later step fails.
void RebuildTable(Engine::Database& db, const QString& schema, const QString& table, const QString& createStatement)
{
    const QString in = Engine::quoteIdentifier(schema) + QLatin1Char('.');
    struct Saved {
        QString type, name, sql;
    };
    // The table's indexes go with it; the schema's views and triggers are
    // taken off while it is rebuilt, since a rename reads every one of them
    // and one may name the table. All are made again from their own text.
    QList<Saved> saved;
    {
        // Indexes come first, then views, then triggers, because a trigger may stand on a view;
        // within a type the rowid keeps the order of creation. Indexes without SQL text are those
        // SQLite makes by itself for a constraint, and it makes them again with the table. The
        // block ends the statement before the drops, which SQLite refuses while a read is still
        // open.
        Engine::Statement st = db.prepare(QStringLiteral("SELECT type, name, sql FROM ") + in
                                          + QStringLiteral("sqlite_master WHERE sql IS NOT NULL AND (type IN ('view', 'trigger') OR "
                                                           "(type = 'index' AND tbl_name = ?)) ORDER BY CASE type WHEN 'index' THEN 0 "
                                                           "WHEN 'view' THEN 1 ELSE 2 END, rowid"));
        st.bindAll({table});
        while (st.step())
            saved << Saved{st.text(0), st.text(1), st.text(2)};
    }
    for (const Saved& o : saved)
        if (o.type == QLatin1String("trigger"))
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + in + Engine::quoteIdentifier(o.name));
    for (const Saved& o : saved)
        if (o.type == QLatin1String("view"))
            db.exec(QStringLiteral("DROP VIEW IF EXISTS ") + in + Engine::quoteIdentifier(o.name));
    // Read now, because DROP TABLE also deletes the table's row in sqlite_sequence. If 7 was the
    // last number given and rows 6 and 7 are gone, the copy alone would leave the counter at 5 and
    // 6 would be given again. SQLite makes sqlite_sequence only with the first AUTOINCREMENT
    // table, hence the test for it.
    const QVariant counter = db.tableExists(QStringLiteral("sqlite_sequence"), schema)
                                 ? db.scalar(QStringLiteral("SELECT seq FROM ") + in + QStringLiteral("sqlite_sequence WHERE name = ?"), {table})
                                 : QVariant();

    const QString building = table + QStringLiteral(" rebuilt");
    db.exec(QStringLiteral("CREATE TABLE ") + in + Engine::quoteIdentifier(building) + QLatin1Char(' ') + DefinitionBody(createStatement));
    // Columns are matched by their exact names. One that only the new definition has gets its
    // default, or NULL, in the copied rows, and one that only the old table has is dropped with
    // its data.
    QStringList had;
    for (const Engine::Database::Column& c : db.columns(table, schema))
        had << c.name;
    QStringList copied;
    // An INTEGER PRIMARY KEY is the rowid under another name, so copying it keeps each row's
    // number. When the old table lacks that column, the rowid is copied in its place and fills the
    // new key: an association with rowid 7 gets Record Number 7.
    bool keyCopied = false;
    for (const Engine::Database::Column& c : db.columns(building, schema)) {
        if (!had.contains(c.name))
            continue;
        copied << Engine::quoteIdentifier(c.name);
        keyCopied = keyCopied || (c.primaryKey && c.declaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0);
    }
    // Without its INTEGER PRIMARY KEY among the columns, a row keeps its
    // rowid as such.
    if (!keyCopied)
        copied.prepend(QStringLiteral("rowid"));
    const QString columns = copied.join(QStringLiteral(", "));
    // Both sides use the same list of names, so a changed order of columns does no harm. The new
    // table's CHECKs apply to the copied rows: a text longer than its new limit makes the copy
    // fail while the old table still stands.
    db.exec(QStringLiteral("INSERT INTO ") + in + Engine::quoteIdentifier(building) + QStringLiteral(" (") + columns + QStringLiteral(") SELECT ")
            + columns + QStringLiteral(" FROM ") + in + Engine::quoteIdentifier(table) + QStringLiteral(" ORDER BY rowid"));
    db.exec(QStringLiteral("DROP TABLE ") + in + Engine::quoteIdentifier(table));
    db.exec(QStringLiteral("ALTER TABLE ") + in + Engine::quoteIdentifier(building) + QStringLiteral(" RENAME TO ") + Engine::quoteIdentifier(table));
    // The counter of numbers given stays where it was, also above the
    // highest number left (rows deleted last).
    Engine::KeepSequence(db, schema, table, counter);
    // Done after the rename, since the saved texts name the table by its final name. The order of
    // `saved` puts each view back before the triggers that may need it.
    for (const Saved& o : saved)
        db.exec(createIn(o.sql, schema));
}

// The faults are judged in order, and the first one found is returned. ReadOnly comes last, so it
// also says that the table and its fields were found right. `detail`, when given, is set on every
// return and is empty for None.
FileProblem CheckDatabaseFile(const QString& path, const QString& databaseFile, QString* detail)
{
    auto report = [&](FileProblem p, const QString& why) {
        if (detail)
            *detail = why;
        return p;
    };
    const QFileInfo info(path);
    if (!info.isFile())
        return report(FileProblem::NotUsable, QStringLiteral("it isn't a file"));
    // A file without any write permission bit is marked read-only, also for
    // a user (such as root) whom the system would let write all the same.
    const bool marked = !(QFile::permissions(path)
                          & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    // The folder must be writable too, because SQLite makes its journal beside the database file.
    const bool writable = info.isWritable() && !marked && QFileInfo(info.absolutePath()).isWritable();

    // Stands outside the try block, so a name that isn't one of the program's databases raises
    // BadFileName to the caller and isn't reported as a fault of the file.
    const QString table = TableNameFor(databaseFile);
    const QList<FieldDef> fields = FieldsFor(databaseFile);
    try {
        // Opening for writing also lets the engine finish a transaction that
        // was cut off (a crash); reading alone never changes the file.
        Engine::Database db(path, writable ? Engine::Database::OpenMode::ReadWrite : Engine::Database::OpenMode::ReadOnly);
        if (!db.tableExists(table))
            return report(FileProblem::NotUsable, QStringLiteral("it has no table named ''") + table + QStringLiteral("''"));
        const QList<Engine::Database::Column> columns = db.columns(table);
        // Only names and their order are compared, not types or lengths, so a table with older,
        // shorter fields still passes. For MktAssoc ten names are wanted; eleven pass only when
        // the last is "Record Number".
        QStringList have, want;
        for (const auto& c : columns)
            have << c.name;
        for (const FieldDef& f : fields)
            want << f.name;
        // The program's own column, when the file has it, comes last.
        if (const QString own = ProgramColumnOf(table); !own.isEmpty() && have.size() == want.size() + 1 && have.last() == own)
            have.removeLast();
        if (have != want)
            return report(FileProblem::NotUsable, QStringLiteral("its table ''") + table
                                                      + QStringLiteral("'' hasn't the program's fields"));
        db.close();
    } catch (const QbxError& e) {
        // A locked file is no damaged file: it is judged again once the
        // other program has finished with it.
        if (Engine::failureOf(e) == Engine::Failure::InUse)
            return report(FileProblem::InUse, e.description());
        return report(FileProblem::NotUsable, e.description());
    }
    // Judged only now, so that a damaged file is reported as NotUsable even when it is read-only
    // as well.
    if (!writable)
        return report(FileProblem::ReadOnly, QStringLiteral("the file or its folder is read-only"));
    return report(FileProblem::None, QString());
}

} // namespace Schema
