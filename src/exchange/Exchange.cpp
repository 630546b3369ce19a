#include "exchange/Exchange.h"

#include "engine/Engine.h"
#include "exchange/Csv.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "datastore/Outcomes.h"
#include "grid/CellEditing.h"
#include "grid/RecordSet.h"

#include <QFileInfo>
#include <QSet>

#include <memory>

namespace Exchange {

namespace {

Table make(const char* name, const QString& database, const QString& table, const QList<FieldDef>& fields,
           const QMap<QString, QString>& captions = {})
{
    Table t;
    t.name = QString::fromLatin1(name);
    t.database = database;
    t.table = table;
    for (const FieldDef& f : fields)
        t.columns.append({captions.value(f.name, f.name.trimmed()), f});
    return t;
}

// A database's own table, with the program's own column where it has one
// (the market associations' Record Number, which the outcomes name).
Table make(const char* name, const char* database, const QMap<QString, QString>& captions = {})
{
    const QString file = QString::fromLatin1(database);
    const QString table = Schema::TableNameFor(file);
    QList<FieldDef> fields = Schema::FieldsFor(file);
    if (const QString own = Schema::ProgramColumnOf(table); !own.isEmpty())
        fields << FieldDef{own, dbLong, 20};
    return make(name, file, table, fields, captions);
}

bool isOutcomes(const Table& t) { return t.table == QLatin1String(Outcomes::Table); }

} // namespace

const QList<Table>& Tables()
{
    static const QList<Table> tables = {
        make("Current works", "Current.mdb"),
        make("Historic works", "Historic.mdb"),
        make("Markets", "Markets.mdb"),
        make("Contacts", "Contacts.mdb"),
        make("Resources", "Resource.mdb"),
        make("Market associations", "MktAssoc.mdb"),
        // The associations window's "Outcomes", with the Record Number of
        // the market association each belongs to.
        make("Outcomes", QString::fromLatin1(Outcomes::DatabaseFile), QString::fromLatin1(Outcomes::Table), Outcomes::Fields()),
        make("Resource associations", "ResAssoc.mdb"),
        // The reminders window shows its fields as Date, Title and Subject.
        make("Reminders", "Reminder.mdb",
             {{QStringLiteral("IndexDate"), QStringLiteral("Date")},
              {QStringLiteral("TitleField"), QStringLiteral("Title")},
              {QStringLiteral("SubjectField"), QStringLiteral("Subject")}}),
    };
    return tables;
}

const Table* TableNamed(const QString& name)
{
    for (const Table& t : Tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool InDataFolder(const Table& table)
{
    const QString path = CodeMod::CreateDataFolderPathname(table.database);
    if (!QFileInfo(path).isFile())
        return false;
    if (!isOutcomes(table))
        return true;
    try {
        return Outcomes::IsUpgraded(path);
    } catch (const QbxError&) {
        return true; // a file that can't be read: the export says so
    }
}

ExportResult ExportTable(const Table& table, const QString& csvPath, const Progress& progress)
{
    return withTrail(QStringLiteral("Exchange.ExportTable"), QStringLiteral("The ''") + table.name + QStringLiteral("'' couldn't be exported."), [&] {
        Engine::Database db(CodeMod::CreateDataFolderPathname(table.database), Engine::Database::OpenMode::ReadOnly);
        QStringList names, captions, present;
        for (const Engine::Database::Column& c : db.columns(table.table))
            present << c.name;
        for (const Column& c : table.columns) {
            // A column an earlier layout lacks is written empty.
            names << (present.contains(c.field.name) ? Engine::quoteIdentifier(c.field.name) : QStringLiteral("NULL"));
            captions << c.caption;
        }
        const qint64 total = db.scalar(QStringLiteral("SELECT count(*) FROM ") + Engine::quoteIdentifier(table.table)).toLongLong();
        Engine::Statement rows = db.prepare(QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                                            + Engine::quoteIdentifier(table.table) + QStringLiteral(" ORDER BY rowid"));
        ExportResult result;
        CodeMod::StreamedFile file(csvPath);
        QByteArray buffer(Csv::ByteOrderMark);
        Csv::AppendRecord(buffer, captions);
        const int count = int(table.columns.size());
        QStringList fields;
        fields.reserve(count);
        if (progress && !progress(0, total)) {
            result.cancelled = true;
            return result;
        }
        while (rows.step()) {
            fields.clear();
            for (int c = 0; c < count; ++c)
                fields << rows.text(c);
            Csv::AppendRecord(buffer, fields);
            ++result.rows;
            if (buffer.size() >= (1 << 20)) {
                file.write(buffer.constData(), buffer.size());
                buffer.resize(0);
            }
            if (progress && (result.rows & 4095) == 0 && !progress(result.rows, total)) {
                result.cancelled = true;
                return result;
            }
        }
        file.write(buffer.constData(), buffer.size());
        file.finish();
        if (progress)
            progress(result.rows, total);
        return result;
    });
}

} // namespace Exchange

namespace Exchange {

namespace {

const char* kRecordNumber = "Record Number";

// The database whose Record Numbers a link field names; works links name a
// work in Current.mdb or, once moved, in Historic.mdb.
QStringList linkTargets(const QString& field)
{
    if (field == QLatin1String("LinkToCurrentDb"))
        return {QStringLiteral("Current.mdb"), QStringLiteral("Historic.mdb")};
    if (field == QLatin1String("LinkToMarketsDb"))
        return {QStringLiteral("Markets.mdb")};
    if (field == QLatin1String("LinkToContactsDb"))
        return {QStringLiteral("Contacts.mdb")};
    if (field == QLatin1String("LinkToResourcesDb"))
        return {QStringLiteral("Resource.mdb")};
    if (field == QLatin1String(Outcomes::LinkField))
        return {QString::fromLatin1(Outcomes::DatabaseFile)};
    return {};
}

bool isWorks(const Table& t) { return t.database == QLatin1String("Current.mdb") || t.database == QLatin1String("Historic.mdb"); }

// Whether a record of that number is in the database (one connection per
// file, opened when first needed).
class RecordFinder {
public:
    bool exists(const QString& database, qint64 number)
    {
        auto it = m_known.find(database);
        if (it == m_known.end()) {
            QSet<qint64> numbers;
            const QString path = CodeMod::CreateDataFolderPathname(database);
            if (QFileInfo::exists(path)) {
                Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
                Engine::Statement s = db.prepare(QStringLiteral("SELECT [Record Number] FROM ") + Engine::quoteIdentifier(Schema::TableNameFor(database)));
                while (s.step())
                    numbers.insert(s.int64(0));
            }
            it = m_known.insert(database, numbers);
        }
        return it->contains(number);
    }

private:
    QHash<QString, QSet<qint64>> m_known;
};

// The checks of an import, record by record, as PlanImport and ApplyImport
// both make them.
class RecordChecker {
public:
    // `submissions`: the MktAssoc.mdb an outcome's earlier outcome is looked
    // for in (for the outcomes; the connection that writes them while they
    // are stored).
    RecordChecker(const ImportPlan& plan, Engine::Database* submissions) : m_plan(plan), m_table(*plan.table), m_submissions(submissions) {}

    // True, with the row's values as stored, when the record would be
    // stored; false, with the reasons, when it would be refused.
    bool check(const Csv::Record& record, ImportPlan::Row& row, QStringList& reasons)
    {
        reasons.clear();
        row.values.clear();
        row.line = record.line;
        if (record.unclosed)
            reasons << QStringLiteral("a quoted value is never closed");
        for (qsizetype f = m_plan.header.size(); f < record.fields.size(); ++f)
            if (!record.fields[f].isEmpty()) {
                reasons << QStringLiteral("it has more values than the first line has names");
                break;
            }
        const qsizetype before = reasons.size();
        bool keyRead = true; // an outcome's association is as it should be
        bool newAssociation = false; // an outcome's association comes with this import
        for (int c = 0; c < m_table.columns.size(); ++c) {
            if (c == Outcomes::KeyFieldCount)
                keyRead = reasons.size() == before;
            const Column& column = m_table.columns[c];
            const int source = m_plan.sourceOf[c];
            const QString value = source >= 0 && source < record.fields.size() ? record.fields[source] : QString();
            auto named = [&] { return QStringLiteral("''") + column.caption + QStringLiteral("''"); };
            if (column.field.name == QLatin1String(kRecordNumber)) {
                const QString number = value.trimmed();
                bool ok = true;
                if (!number.isEmpty())
                    number.toLongLong(&ok);
                if (!ok)
                    reasons << named() + QStringLiteral(" is not a Record Number");
                row.values << number;
                continue;
            }
            if (column.field.type == dbDate) {
                if (value.trimmed().isEmpty()) {
                    if (isWorks(m_table) || m_table.database == QLatin1String(Schema::RemindersDatabase))
                        reasons << named() + QStringLiteral(" is empty, and every record here needs a date");
                    row.values << QVariant();
                    continue;
                }
                const QDate date = CodeMod::ReadStandardDate(value);
                if (!date.isValid())
                    reasons << named() + QStringLiteral(" is not a date (") + value + QStringLiteral(")");
                // Stored as the engine stores a date: the text yyyy-MM-dd.
                const bool stored = value.size() == 10 && value.at(4) == QLatin1Char('-') && value.at(7) == QLatin1Char('-');
                row.values << (stored ? value : date.toString(Qt::ISODate));
                continue;
            }
            QString stored = value;
            if (isWorks(m_table) && column.field.name == QLatin1String("Status")) {
                if (const std::optional<QString> status = DatabaseMod::NormaliseStatus(value))
                    stored = *status;
                else
                    reasons << named() + QStringLiteral(" is not a Status the program allows (") + value + QStringLiteral(")");
            }
            if (m_submissions && c >= Outcomes::KeyFieldCount) {
                if (const std::optional<QString> normal = Outcomes::NormaliseValue(column.field.name, value))
                    stored = *normal;
                else
                    reasons << named() + QStringLiteral(" is not ") + outcomeForm(column.field.name) + QStringLiteral(" (") + value + QStringLiteral(")");
            }
            if (const int excess = CodeMod::CharacterCount(stored) - column.field.length; excess > 0)
                reasons << named() + QStringLiteral(" is too long by ") + CodeMod::Counted(excess, "character", "characters");
            if (const QStringList targets = linkTargets(column.field.name); !targets.isEmpty() && !stored.trimmed().isEmpty())
                if (!translateLink(targets, stored, &newAssociation))
                    reasons << named() + QStringLiteral(" names a record that doesn't exist (") + stored.trimmed() + QStringLiteral(")");
            row.values << stored;
        }
        if (m_submissions)
            checkOutcome(row, reasons, keyRead && !newAssociation);
        return reasons.isEmpty();
    }

private:
    // A link through the plan's numbers (`planned` set), or to a record that
    // is there.
    bool translateLink(const QStringList& targets, QString& stored, bool* planned)
    {
        const QString link = stored.trimmed();
        for (const QString& target : targets) {
            const QHash<QString, qint64> given = m_plan.numbers.value(target);
            if (const auto it = given.constFind(link); it != given.constEnd()) {
                stored = QString::number(*it);
                *planned = true;
                return true;
            }
        }
        bool ok = false;
        const qint64 number = link.toLongLong(&ok);
        for (const QString& target : targets)
            if (ok && m_finder.exists(target, number))
                return true;
        return false;
    }

    static QString outcomeForm(const QString& field)
    {
        if (field == QLatin1String("Answer"))
            return QStringLiteral("one of the answers the program allows");
        if (!Outcomes::CurrencyFieldOf(field).isEmpty())
            return QStringLiteral("an amount such as 25 or 12.50");
        return QStringLiteral("a three-letter currency code");
    }

    // An outcome as the grid stores it (an amount without its currency
    // takes the system's), for a market association without an outcome yet
    // (none in the database, none earlier in the file). `inDatabase`: the
    // association is one the database holds (not one this import brings,
    // which has none there yet).
    void checkOutcome(ImportPlan::Row& row, QStringList& reasons, bool inDatabase)
    {
        for (int c = Outcomes::KeyFieldCount; c < m_table.columns.size(); ++c) {
            const QString currency = Outcomes::CurrencyFieldOf(m_table.columns[c].field.name);
            if (currency.isEmpty() || row.values[c].toString().isEmpty())
                continue;
            for (int k = 0; k < m_table.columns.size(); ++k)
                if (m_table.columns[k].field.name == currency && row.values[k].toString().isEmpty())
                    row.values[k] = Outcomes::DefaultCurrency();
        }
        const QString association = row.values[0].toString().trimmed();
        if (association.isEmpty())
            reasons << QStringLiteral("it names no market association");
        else if (m_given.contains(association) || (inDatabase && reasons.isEmpty() && Outcomes::Read(*m_submissions, association.toLongLong())))
            reasons << QStringLiteral("this submission has an outcome already (it is kept)");
        if (reasons.isEmpty())
            m_given.insert(association);
    }

    const ImportPlan& m_plan;
    const Table& m_table;
    Engine::Database* m_submissions;
    RecordFinder m_finder;
    QSet<QString> m_given; // the associations of the good outcomes before
};

} // namespace

ImportPlan PlanImport(const Table& table, const QByteArray& bytes, QChar separator, const NumberMap& numbers)
{
    return withTrail(QStringLiteral("Exchange.PlanImport"), QString(), [&] {
        ImportPlan plan;
        plan.table = &table;
        plan.numbers = numbers;
        std::unique_ptr<Engine::Database> submissions;
        if (isOutcomes(table)) {
            submissions = std::make_unique<Engine::Database>(CodeMod::CreateDataFolderPathname(table.database), Engine::Database::OpenMode::ReadOnly);
            if (!Outcomes::IsUpgraded(*submissions)) {
                plan.notCsv = QStringLiteral("The market associations' database has no table of outcomes yet (it is of an earlier layout): "
                                             "nothing can be imported into ''")
                              + table.name + QStringLiteral("''.");
                return plan;
            }
        }
        plan.text = Csv::Decode(bytes, &plan.encoding);
        plan.separator = separator.isNull() ? Csv::DetectSeparator(plan.text) : separator;
        Csv::Reader reader(plan.text, plan.separator);
        Csv::Record record;
        if (!reader.next(record)) {
            plan.notCsv = QStringLiteral("The file is empty.");
            return plan;
        }
        plan.header = record.fields;
        plan.sourceOf.fill(-1, table.columns.size());
        int matched = 0;
        for (int f = 0; f < plan.header.size(); ++f) {
            const QString name = plan.header[f].trimmed();
            int column = -1;
            for (int c = 0; c < table.columns.size() && column < 0; ++c)
                if (name.compare(table.columns[c].caption, Qt::CaseInsensitive) == 0
                    || name.compare(table.columns[c].field.name.trimmed(), Qt::CaseInsensitive) == 0)
                    column = c;
            if (column < 0 || plan.sourceOf[column] >= 0) {
                plan.unknown << plan.header[f];
                continue;
            }
            plan.sourceOf[column] = f;
            ++matched;
        }
        for (int c = 0; c < table.columns.size(); ++c)
            if (plan.sourceOf[c] < 0)
                plan.missing << table.columns[c].caption;
        if (matched == 0 || record.unclosed) {
            plan.notCsv = QStringLiteral("The file's first line names none of the columns of ''") + table.name
                          + QStringLiteral("'': it isn't a CSV file of that table.");
            return plan;
        }

        int numberColumn = -1;
        for (int c = 0; c < table.columns.size(); ++c)
            if (table.columns[c].field.name == QLatin1String(kRecordNumber))
                numberColumn = c;
        RecordChecker checker(plan, submissions.get());
        ImportPlan::Row row;
        QStringList reasons;
        while (reader.next(record)) {
            if (record.fields.size() == 1 && record.fields.first().isEmpty())
                continue; // a blank line
            if (checker.check(record, row, reasons)) {
                if (plan.preview.size() < PreviewRows)
                    plan.preview << row;
                ++plan.goodRows;
                if (numberColumn >= 0 && !row.values[numberColumn].toString().isEmpty())
                    plan.recordNumbers << row.values[numberColumn].toString();
            } else {
                plan.refusals << Refusal{record.line, reasons.join(QStringLiteral("; "))};
            }
        }
        return plan;
    });
}

qint64 ApplyImport(const ImportPlan& plan, NumberMap* numbers, const std::function<void()>& beforeFirstWrite)
{
    const Table& table = *plan.table;
    return withTrail(QStringLiteral("Exchange.ApplyImport"), QStringLiteral("Nothing was imported into ''") + table.name + QStringLiteral("''."), [&] {
        if (plan.goodRows == 0 || !plan.notCsv.isEmpty())
            return qint64(0);
        if (beforeFirstWrite)
            beforeFirstWrite();
        Engine::Database db(CodeMod::CreateDataFolderPathname(table.database), Engine::Database::OpenMode::ReadWrite);
        QStringList names, marks;
        int numberColumn = -1;
        for (int c = 0; c < table.columns.size(); ++c) {
            if (table.columns[c].field.name == QLatin1String(kRecordNumber)) {
                numberColumn = c;
                continue;
            }
            names << Engine::quoteIdentifier(table.columns[c].field.name);
            marks << QStringLiteral("?");
        }
        // The numbers the rows get, when the caller keeps them.
        QHash<QString, qint64>* given = numbers && numberColumn >= 0 ? &(*numbers)[table.database] : nullptr;
        const QHash<QString, qint64> before = given ? *given : QHash<QString, qint64>();
        qint64 stored = 0;
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            Engine::Statement insert = db.prepare(QStringLiteral("INSERT INTO ") + Engine::quoteIdentifier(table.table) + QStringLiteral(" (")
                                                  + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(','))
                                                  + QStringLiteral(")"));
            // The records are read and checked again as the plan read them;
            // the good ones are stored as they come.
            RecordChecker checker(plan, isOutcomes(table) ? &db : nullptr);
            Csv::Reader reader(plan.text, plan.separator);
            Csv::Record record;
            ImportPlan::Row row;
            QStringList reasons;
            reader.next(record); // the header
            while (reader.next(record)) {
                if ((record.fields.size() == 1 && record.fields.first().isEmpty()) || !checker.check(record, row, reasons))
                    continue;
                int bound = 1;
                for (int c = 0; c < row.values.size(); ++c)
                    if (c != numberColumn)
                        insert.bind(bound++, row.values[c]);
                insert.run();
                insert.reset();
                ++stored;
                if (given && !row.values[numberColumn].toString().isEmpty())
                    given->insert(row.values[numberColumn].toString(), db.lastInsertRowId());
            }
            db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            if (given)
                *given = before; // nothing was stored: no number was given
            if (db.inTransaction())
                db.exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        return stored;
    });
}

} // namespace Exchange
