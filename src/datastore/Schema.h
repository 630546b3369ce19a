#pragma once
// The eight databases of the data folder: their file names in the program's
// fixed order, the one table of each, and the fields of every table.
//
// On disk each database is an SQLite file under its classic name with one
// table: date fields are declared DATETIME and hold "yyyy-MM-dd" text; a text
// field of n characters is declared VARCHAR(n) with CHECK(length(col) <= n)
// and takes the empty string; "Record Number" is INTEGER PRIMARY KEY
// AUTOINCREMENT (it takes an explicit value and never reuses a number).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace Engine {
class Database;
}

// The engine's type codes of a field definition.
enum FieldType { dbLong = 4, dbDate = 8, dbText = 10 };

struct FieldDef {
    QString name;
    int type = dbText;
    int length = 0; // text fields: the maximum number of characters
    bool operator==(const FieldDef&) const = default;
};

namespace Schema {

// The lengths of the writer's longer text fields (docs/decisions.md, "Field
// lengths", has the table). An e-mail address takes what a mail server may
// be given (RFC 5321: 254 characters); a work's title, a business's or a
// publisher's name 200; a person's first or last name 100, and a contact's
// whole name (first, a space, last) in a submission 201; a telephone or fax
// number 40 (with its country code, extension and spacing); notes
// (Minutiae) 4000, wider than any other field, so a page of notes fits.
inline constexpr int EmailLength = 254;
inline constexpr int TitleLength = 200;
inline constexpr int NameLength = 200;
inline constexpr int PersonLength = 100;
inline constexpr int ContactNameLength = 2 * PersonLength + 1;
inline constexpr int TelephoneLength = 40;
inline constexpr int NotesLength = 4000;

// A file's layout is told by its table's own definition: a table whose
// CREATE text (from its column list on) is the one CreateTableStatement
// gives today is of the present layout; any other is of an earlier one
// and is rebuilt once by the upgrade (DataLayout.h).

// The field definitions of each database, in field order. Date fields carry
// the length 8 and the counter 20; only text lengths have an effect.
QList<FieldDef> DefineCurrentHistoricDb();
QList<FieldDef> DefineResourcesDb();
QList<FieldDef> DefineMarketsDb();
QList<FieldDef> DefineContactsDb();
QList<FieldDef> DefineMktAssocDb();
QList<FieldDef> DefineResAssocDb();
QList<FieldDef> DefineRemindersDb();

// `part` chooses what to extract: 0 the names (QString), 1 the type codes
// (int), 2 the lengths (int).
QVariantList ExtractFieldData(const QList<FieldDef>& fields, int part);

// "Current.mdb", "Historic.mdb", "Resource.mdb", "Markets.mdb",
// "Contacts.mdb", "MktAssoc.mdb", "ResAssoc.mdb", "Reminder.mdb".
QStringList DatabaseList();
// The first seven: every database but "Reminder.mdb".
QStringList MainDatabaseList();
inline constexpr const char* RemindersDatabase = "Reminder.mdb";

// The table of a database file ("Historic.mdb" -> "Current"); error 52
// (bad file name) for a name that isn't in the list. The match ignores case.
QString TableNameFor(const QString& databaseFile);
// The field definitions of a database file (error 52 as above).
QList<FieldDef> FieldsFor(const QString& databaseFile);

// The column a table holds for the program's own use after its fields, which
// no record set reads and no grid shows: the market associations' "Record
// Number" (their identity, which their outcomes name; docs/outcomes.md).
// Empty for every other table. A file of an earlier layout lacks it.
QString ProgramColumnOf(const QString& table);

// The indexes a database file has beside its table (by name): the
// resource associations' by work, which the associations window of a work,
// the check before a work is deleted and the report's linked rows read.
// A file without one of its indexes is of an earlier layout and gets it
// from the upgrade (DataLayout.h); a new file gets them with its table.
inline constexpr const char* ResourceWorkIndex = "ResAssoc by work";
// Makes every index of `databaseFile` the table of `schema` lacks (inside
// the caller's transaction, if any).
void CreateIndexes(Engine::Database& db, const QString& schema, const QString& databaseFile);
// True when the table of `schema` has every index of `databaseFile`.
bool HasIndexes(Engine::Database& db, const QString& schema, const QString& databaseFile);

// CREATE TABLE text for a table with the fields, in one statement.
QString CreateTableStatement(const QString& table, const QList<FieldDef>& fields);

// The column list of a CREATE TABLE text (from its first "(" on): what a
// rename of the table leaves as it was.
QString DefinitionBody(const QString& createStatement);
// True when the table of `schema` (a database name of the connection:
// "main" or an attached alias) is defined as `createStatement` defines it.
bool HasDefinition(Engine::Database& db, const QString& schema, const QString& table, const QString& createStatement);
// Rebuilds the table of `schema` with the definition `createStatement`
// (CREATE TABLE text naming the table without its schema), inside the
// caller's transaction: every row copied with its rowid (so its Record
// Number) into the columns of the same name (a column the table lacks
// takes its default), the sqlite_sequence counter kept, and the table's
// indexes and the schema's triggers and views made again as they were.
void RebuildTable(Engine::Database& db, const QString& schema, const QString& table, const QString& createStatement);

// What is wrong with a database file that exists in the data folder.
enum class FileProblem {
    None,        // an SQLite database with its table and fields in order
    NotUsable,   // not a database, damaged, empty, or without the right table
    ReadOnly,    // usable, but the file (or its folder) can't be written
    InUse,       // another program holds the file locked: nothing is known of it yet
};
// Checks the file at `path` against the layout of `databaseFile`, only
// reading it. `detail` (optional) receives the reason in words.
FileProblem CheckDatabaseFile(const QString& path, const QString& databaseFile, QString* detail = nullptr);

} // namespace Schema
