#include "datastore/Schema.h"

#include "engine/Engine.h"
#include "base/QbxError.h"

#include <QFile>
#include <QFileInfo>

namespace Schema {

namespace {

FieldDef date(const char* name) { return {QString::fromLatin1(name), dbDate, 8}; }
FieldDef text(const char* name, int length) { return {QString::fromLatin1(name), dbText, length}; }
FieldDef counter() { return {QStringLiteral("Record Number"), dbLong, 20}; }

QList<FieldDef> define(const char* procedure, const char* sentence, QList<FieldDef> fields)
{
    return withTrail(QStringLiteral("frmCreateDatabases.") + QLatin1String(procedure), QString::fromLatin1(sentence),
                     [&] { return fields; });
}

struct DatabaseEntry {
    const char* file;
    const char* table;
    QList<FieldDef> (*define)();
};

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

const DatabaseEntry& entryFor(const QString& databaseFile)
{
    for (const DatabaseEntry& e : entries())
        if (databaseFile.compare(QLatin1String(e.file), Qt::CaseInsensitive) == 0)
            return e;
    throw QbxError(QbxError::BadFileName,
                   QStringLiteral("''") + databaseFile + QStringLiteral("'' isn't one of the program's databases"));
}

} // namespace

QList<FieldDef> DefineCurrentHistoricDb()
{
    return define("DefineCurrentHistoricDb", "The ''Current'' database couldn't be defined.",
                  {date("Date "), text("Title", 50), text("Subject", 35), text("Genre", 35), text("Submitted", 40),
                   text("Status", 10), text("Minutiae", 150), counter()});
}

QList<FieldDef> DefineResourcesDb()
{
    return define("DefineResourcesDb", "The ''Resources'' database couldn't be defined.",
                  {date("Date "), text("Major", 50), text("Minor", 35), text("Reference", 35), text("Minutiae", 150),
                   counter()});
}

QList<FieldDef> DefineMarketsDb()
{
    return define("DefineMarketsDb", "The ''Markets'' database couldn't be defined.",
                  {text("Business Name", 35), text("Publisher", 35), text("Mail Address", 35),
                   text("Street Address", 35), text("City", 35), text("State", 18), text("ZIP", 13),
                   text("E-Mail", 30), text("Telephone", 20), text("Facsimile", 20), text("Minutiae", 150),
                   counter()});
}

QList<FieldDef> DefineContactsDb()
{
    return define("DefineContactsDb", "The ''Contacts'' database couldn't be defined.",
                  {text("First Name", 25), text("Last Name", 25), text("Mail Address", 35),
                   text("Street Address", 35), text("City", 25), text("State", 18), text("ZIP", 13),
                   text("E-Mail", 30), text("Telephone", 20), text("Facsimile", 24), text("Minutiae", 150),
                   text("Business Name", 35), text("LinkToMarketsDb", 20), counter()});
}

QList<FieldDef> DefineMktAssocDb()
{
    return define("DefineMktAssocDb", "The ''Markets-Associations'' database couldn't be defined.",
                  {date("Date "), text("Business Name", 40), text("Contact Name", 40), text("E-Mail", 30),
                   text("Telephone", 20), text("Facsimile", 20), text("Minutiae", 150), text("LinkToCurrentDb", 20),
                   text("LinkToMarketsDb", 20), text("LinkToContactsDb", 20)});
}

QList<FieldDef> DefineResAssocDb()
{
    return define("DefineResAssocDb", "The ''Resource-Associations'' database couldn't be defined.",
                  {date("Date "), text("Major", 50), text("Minor", 35), text("Reference", 35), text("Minutiae", 150),
                   text("LinkToCurrentDb", 20), text("LinkToResourcesDb", 20)});
}

QList<FieldDef> DefineRemindersDb()
{
    return define("DefineRemindersDb", "The ''Reminders'' database couldn't be defined.",
                  {date("IndexDate"), text("TitleField", 50), text("SubjectField", 250)});
}

QVariantList ExtractFieldData(const QList<FieldDef>& fields, int part)
{
    return withTrail(QStringLiteral("frmCreateDatabases.ExtractFieldData"),
                     QStringLiteral("The name of the fields for the database couldn't be derived."), [&] {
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
        case dbLong:
            // The program's only long-integer field is the record key.
            columns << name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
            break;
        case dbText:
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
    const bool writable = info.isWritable() && !marked && QFileInfo(info.absolutePath()).isWritable();

    const QString table = TableNameFor(databaseFile);
    const QList<FieldDef> fields = FieldsFor(databaseFile);
    try {
        // Opening for writing also lets the engine finish a transaction that
        // was cut off (a crash); reading alone never changes the file.
        Engine::Database db(path, writable ? Engine::Database::OpenMode::ReadWrite : Engine::Database::OpenMode::ReadOnly);
        if (!db.tableExists(table))
            return report(FileProblem::NotUsable, QStringLiteral("it has no table named ''") + table + QStringLiteral("''"));
        const QList<Engine::Database::Column> columns = db.columns(table);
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
    if (!writable)
        return report(FileProblem::ReadOnly, QStringLiteral("the file or its folder is read-only"));
    return report(FileProblem::None, QString());
}

} // namespace Schema
