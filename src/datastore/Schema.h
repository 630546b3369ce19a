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

// The engine's type codes of a field definition.
enum FieldType { dbLong = 4, dbDate = 8, dbText = 10 };

struct FieldDef {
    QString name;
    int type = dbText;
    int length = 0; // text fields: the maximum number of characters
    bool operator==(const FieldDef&) const = default;
};

namespace Schema {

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

// CREATE TABLE text for a table with the fields, in one statement.
QString CreateTableStatement(const QString& table, const QList<FieldDef>& fields);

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
