#include "exchange/Exchange.h"

#include "engine/Engine.h"
#include "exchange/Csv.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "datastore/CommentsFile.h"
#include "datastore/Outcomes.h"
#include "grid/CellEditing.h"
#include "grid/RecordSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <limits>
#include <map>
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
    // Field names can end in a space, as "Date " does, so the default caption drops it while the
    // column keeps the name exactly as the database has it.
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

// Told by table name, because the market associations sit in the same database file as the
// outcomes.
bool isOutcomes(const Table& t) { return t.table == QLatin1String(Outcomes::Table); }

const QStringList& worksDatabases()
{
    static const QStringList files{QStringLiteral("Current.mdb"), QStringLiteral("Historic.mdb")};
    return files;
}

// The Record Numbers of every work, Current and Historic, in order.
QList<qint64> workNumbers()
{
    QList<qint64> numbers;
    for (const QString& file : worksDatabases()) {
        const QString path = CodeMod::CreateDataFolderPathname(file);
        if (!QFileInfo(path).isFile())
            continue;
        Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
        Engine::Statement s = db.prepare(QStringLiteral("SELECT [Record Number] FROM [Current]"));
        while (s.step())
            numbers << s.int64(0);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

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
        // The works' comments files: the work's number (a link, translated
        // on import as every link is) and the pad's text, of any length.
        make("Comments", QString(), QString(),
             {{QStringLiteral("LinkToCurrentDb"), dbText, 20}, {QStringLiteral("Comments"), dbText, std::numeric_limits<int>::max()}}),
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

bool IsComments(const Table& table) { return table.database.isEmpty(); }

bool InDataFolder(const Table& table)
{
    if (IsComments(table))
        return QFileInfo(CodeMod::CreateDataFolderPathname(worksDatabases().first())).isFile();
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

struct TableRows::Source {
    // A database's table.
    std::unique_ptr<Engine::Database> db;
    std::unique_ptr<Engine::Statement> rows;
    int count = 0;
    // The comments files: the works, Current and Historic, in order.
    QList<qint64> works;
};

TableRows::TableRows(const Table& table) : m_table(table), m_source(std::make_unique<Source>())
{
    if (IsComments(table)) {
        m_source->works = workNumbers();
        m_total = m_source->works.size();
        return;
    }
    m_source->db = std::make_unique<Engine::Database>(CodeMod::CreateDataFolderPathname(table.database), Engine::Database::OpenMode::ReadOnly);
    Engine::Database& db = *m_source->db;
    QStringList names, present;
    for (const Engine::Database::Column& c : db.columns(table.table))
        present << c.name;
    for (const Column& c : table.columns)
        names << (present.contains(c.field.name) ? Engine::quoteIdentifier(c.field.name) : QStringLiteral("NULL"));
    m_total = db.scalar(QStringLiteral("SELECT count(*) FROM ") + Engine::quoteIdentifier(table.table)).toLongLong();
    m_source->rows = std::make_unique<Engine::Statement>(db.prepare(QStringLiteral("SELECT ") + names.join(QLatin1Char(','))
                                                                    + QStringLiteral(" FROM ") + Engine::quoteIdentifier(table.table)
                                                                    + QStringLiteral(" ORDER BY rowid")));
    m_source->count = int(table.columns.size());
}

TableRows::~TableRows() = default;

bool TableRows::next(QStringList& fields)
{
    fields.clear();
    if (IsComments(m_table)) {
        // The comments file of every work that has one.
        while (m_done < m_source->works.size()) {
            const QString key = QString::number(m_source->works[m_done++]);
            if (const std::optional<QString> text = Assoc::CommentsFile::Load(key)) {
                fields << key << *text;
                return true;
            }
        }
        return false;
    }
    if (!m_source->rows->step())
        return false;
    ++m_done;
    for (int c = 0; c < m_source->count; ++c)
        fields << m_source->rows->text(c);
    return true;
}

ExportResult ExportTable(const Table& table, const QString& csvPath, const Progress& progress)
{
    return withTrail(QStringLiteral("Exchange.ExportTable"), QStringLiteral("The ''") + table.name + QStringLiteral("'' couldn't be exported."), [&] {
        TableRows rows(table);
        QStringList captions;
        for (const Column& c : table.columns)
            captions << c.caption;
        ExportResult result;
        if (progress && !progress(0, rows.total())) {
            result.cancelled = true;
            return result;
        }
        CodeMod::StreamedFile file(csvPath);
        QByteArray buffer(Csv::ByteOrderMark);
        Csv::AppendRecord(buffer, captions);
        QStringList fields;
        qint64 told = 0;
        while (rows.next(fields)) {
            Csv::AppendRecord(buffer, fields);
            ++result.rows;
            if (buffer.size() >= (1 << 20)) {
                file.write(buffer.constData(), buffer.size());
                buffer.resize(0);
            }
            if (progress && rows.done() - told >= 4096) {
                told = rows.done();
                if (!progress(told, rows.total())) {
                    result.cancelled = true;
                    return result;
                }
            }
        }
        file.write(buffer.constData(), buffer.size());
        file.finish();
        if (progress)
            progress(rows.total(), rows.total());
        return result;
    });
}

} // namespace Exchange

namespace Exchange {

namespace {

const char* kRecordNumber = "Record Number";

std::function<void(const QString&)>& storedHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// The database whose Record Numbers a link field names; works links name a
// work in Current.mdb or, once moved, in Historic.mdb.
QStringList linkTargets(const QString& field)
{
    if (field == QLatin1String("LinkToCurrentDb"))
        return worksDatabases();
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

bool isWorks(const Table& t) { return worksDatabases().contains(t.database); }

// The databases whose Record Numbers are one series: a work keeps its
// number when it moves between Current.mdb and Historic.mdb, so no number
// is in both.
QStringList seriesOf(const QString& database) { return worksDatabases().contains(database) ? worksDatabases() : QStringList{database}; }

int numberColumnOf(const Table& table)
{
    for (int c = 0; c < table.columns.size(); ++c)
        if (table.columns[c].field.name == QLatin1String(kRecordNumber))
            return c;
    return -1;
}

// The page cache of the database an import writes most into, in KiB.
constexpr int WriterCacheKiB = 4096;

// The data as one import sees it. While it plans for the preview, each
// database is read through a read-only connection of its own. While it
// stores, the databases it writes are one connection (the first its main
// database, the others attached) in one transaction, read through it so
// that each table sees the rows stored before it; the others are read as
// for the preview.
class Session {
public:
    Session() = default;
    explicit Session(const QStringList& written)
    {
        for (const QString& database : written) {
            const QString path = CodeMod::CreateDataFolderPathname(database);
            if (m_schema.isEmpty()) {
                m_writer.open(path, Engine::Database::OpenMode::ReadWrite);
                m_schema.insert(database, QStringLiteral("main"));
                // The main database (the associations' when written) takes
                // most of the rows and their indexes: with the engine's
                // 2 MB page cache, the transaction spilled dirty pages to the
                // file and read them back, row after row (8 MB cost another
                // 6 MB for a little more speed). The connection is
                // closed at the end (never handed on with this setting).
                m_writer.exec(QStringLiteral("PRAGMA main.cache_size = -%1").arg(WriterCacheKiB));
            } else {
                const QString alias = QStringLiteral("db%1").arg(m_schema.size());
                m_writer.attach(path, alias);
                m_schema.insert(database, alias);
            }
        }
    }

    Engine::Database& writer() { return m_writer; }
    bool writes(const QString& database) const { return m_schema.contains(database); }
    const QHash<QString, QString>& schemas() const { return m_schema; }

    // The connection that reads the database, and the database's name in
    // it; nullptr when the data folder has no such file.
    Engine::Database* connection(const QString& database, QString* schema)
    {
        if (const auto it = m_schema.constFind(database); it != m_schema.constEnd()) {
            *schema = *it;
            return &m_writer;
        }
        *schema = QStringLiteral("main");
        auto it = m_readers.find(database);
        if (it == m_readers.end()) {
            const QString path = CodeMod::CreateDataFolderPathname(database);
            std::unique_ptr<Engine::Database> db;
            if (QFileInfo(path).isFile())
                db = std::make_unique<Engine::Database>(path, Engine::Database::OpenMode::ReadOnly);
            it = m_readers.emplace(database, std::move(db)).first;
        }
        return it->second.get();
    }

    // "schema.[table]" of the database's table in its connection.
    static QString tableIn(const QString& schema, const QString& database)
    {
        return Engine::quoteIdentifier(schema) + QLatin1Char('.') + Engine::quoteIdentifier(Schema::TableNameFor(database));
    }

    // Whether a record of that number is in the database (read when first
    // asked).
    bool exists(const QString& database, qint64 number)
    {
        auto it = m_known.find(database);
        if (it == m_known.end()) {
            QSet<qint64> numbers;
            QString schema;
            if (Engine::Database* db = connection(database, &schema)) {
                Engine::Statement s = db->prepare(QStringLiteral("SELECT [Record Number] FROM ") + tableIn(schema, database));
                while (s.step())
                    numbers.insert(s.int64(0));
            }
            it = m_known.insert(database, numbers);
        }
        return it->contains(number);
    }

    // The Record Number the next new row of the database gets: one after
    // the highest its series ever gave (its rows' and the counter's), and
    // after those this import gave before.
    qint64& next(const QString& database)
    {
        const QStringList series = seriesOf(database);
        auto it = m_next.find(series.first());
        if (it == m_next.end()) {
            qint64 highest = 0;
            for (const QString& member : series) {
                QString schema;
                Engine::Database* db = connection(member, &schema);
                if (!db)
                    continue;
                const QString table = Schema::TableNameFor(member);
                highest = std::max(highest, db->scalar(QStringLiteral("SELECT max([Record Number]) FROM ") + tableIn(schema, member)).toLongLong());
                if (db->tableExists(QStringLiteral("sqlite_sequence"), schema))
                    highest = std::max(highest, db->scalar(QStringLiteral("SELECT seq FROM ") + Engine::quoteIdentifier(schema)
                                                               + QStringLiteral(".sqlite_sequence WHERE name = ?"),
                                                           {table})
                                                    .toLongLong());
            }
            it = m_next.insert(series.first(), highest + 1);
            m_first.insert(series.first(), highest + 1);
        }
        return *it;
    }

    // Whether the number is one this import gave (no row of the data ever
    // had it).
    bool givenHere(const QString& database, qint64 number) const
    {
        const auto it = m_first.constFind(seriesOf(database).first());
        return it != m_first.constEnd() && number >= *it;
    }

    // Every database written keeps the highest number its series gave, so
    // that the works window numbers its next work after an imported
    // historical one.
    void keepSequences()
    {
        for (auto it = m_schema.constBegin(); it != m_schema.constEnd(); ++it) {
            const auto next = m_next.constFind(seriesOf(it.key()).first());
            if (next != m_next.constEnd() && *next > 1)
                Engine::KeepSequence(m_writer, *it, Schema::TableNameFor(it.key()), *next - 1);
        }
    }

private:
    Engine::Database m_writer;
    QHash<QString, QString> m_schema; // the databases written, by their name in m_writer
    std::map<QString, std::unique_ptr<Engine::Database>> m_readers;
    QHash<QString, QSet<qint64>> m_known;
    QHash<QString, qint64> m_next; // by the series' first database
    QHash<QString, qint64> m_first; // the first number this import gave, by the series' first database
};

// The rows a table holds before the import, by their values in the columns
// the file gives (the Record Number aside; an empty value and none alike),
// with their Record Numbers. Each is found once: two equal rows of a file
// are two rows of the table only when it has two.
class HeldRows {
public:
    HeldRows(Session& session, const ImportPlan& plan)
    {
        const Table& table = *plan.table;
        const int number = numberColumnOf(table);
        QStringList names;
        // An outcome is the same only on the same association, whether the
        // file names it by number or by its submission.
        for (int c = 0; c < table.columns.size(); ++c)
            if (c != number && (plan.sourceOf[c] >= 0 || (isOutcomes(table) && c < Outcomes::KeyFieldCount))) {
                m_columns << c;
                names << Engine::quoteIdentifier(table.columns[c].field.name);
            }
        QString schema;
        Engine::Database* db = session.connection(table.database, &schema);
        if (!db || m_columns.isEmpty())
            return;
        Engine::Statement s = db->prepare(QStringLiteral("SELECT ") + (number >= 0 ? QStringLiteral("[Record Number]") : QStringLiteral("rowid"))
                                          + QLatin1Char(',') + names.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                                          + Engine::quoteIdentifier(schema) + QLatin1Char('.') + Engine::quoteIdentifier(table.table)
                                          + QStringLiteral(" ORDER BY rowid"));
        QStringList key;
        while (s.step()) {
            key.clear();
            for (int c = 0; c < m_columns.size(); ++c)
                key << s.text(c + 1);
            m_rows[key].append(s.int64(0));
        }
    }

    // The Record Number of a row of the table with these values, which is
    // not found again; nothing when the table holds no such row (any more).
    std::optional<qint64> take(const QVariantList& values)
    {
        if (m_rows.isEmpty())
            return std::nullopt; // (an empty table: no key is made)
        QStringList key;
        for (const int c : m_columns)
            key << values[c].toString();
        const auto it = m_rows.find(key);
        if (it == m_rows.end() || it->isEmpty())
            return std::nullopt;
        return it->takeFirst();
    }

private:
    QList<int> m_columns;
    QHash<QStringList, QList<qint64>> m_rows;
};

enum class Verdict { Good, There, Refused };

// The checks of an import, record by record, as planning and storing both
// make them.
class RecordChecker {
public:
    // `submissions`: the MktAssoc.mdb an outcome's association and earlier
    // outcome are looked for in (for the outcomes; the connection that
    // writes them while they are stored).
    RecordChecker(ImportPlan& plan, Session& session, Engine::Database* submissions)
        : m_plan(plan), m_table(*plan.table), m_session(session), m_submissions(submissions), m_number(numberColumnOf(*plan.table))
    {
        if (!IsComments(m_table) && !plan.again)
            m_held = std::make_unique<HeldRows>(session, plan);
        // What each column is, asked once rather than at every record.
        for (const Column& c : m_table.columns) {
            m_targets << linkTargets(c.field.name);
            m_status << (isWorks(m_table) && c.field.name == QLatin1String("Status"));
        }
        m_needsDate = isWorks(m_table) || m_table.database == QLatin1String(Schema::RemindersDatabase);
    }

    // Good, with the row's values as stored (a new row with the Record
    // Number it gets), when the record would be stored; There when the
    // table has it already; Refused, with the reasons, otherwise.
    Verdict check(const Csv::Record& record, ImportPlan::Row& row, QStringList& reasons)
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
        for (int c = 0; c < m_table.columns.size(); ++c) {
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
                else if (!number.isEmpty() && m_plan.given.contains(number))
                    reasons << named() + QStringLiteral(" is another row's of the file too (") + number + QStringLiteral(")");
                row.values << number;
                continue;
            }
            if (column.field.type == dbDate) {
                if (value.trimmed().isEmpty()) {
                    if (m_needsDate)
                        reasons << named() + QStringLiteral(" is empty, and every record here needs a date");
                    // No payment date is '' (Outcomes::Fields), no other date NULL.
                    const bool paidOn = m_submissions && column.field.name == QLatin1String(Outcomes::PaidOnField);
                    row.values << (paidOn ? QVariant(QString()) : QVariant());
                    continue;
                }
                row.values << storedDate(value, named, reasons);
                continue;
            }
            QString stored = value;
            if (m_status[c]) {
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
                reasons << named() + QStringLiteral(" is too long by ") + CodeMod::Counted(excess, "character", "characters")
                               + QStringLiteral(" (it takes at most ") + QString::number(column.field.length) + QLatin1Char(')');
            if (!m_targets[c].isEmpty() && !stored.trimmed().isEmpty())
                translateLink(m_targets[c], stored, named, reasons);
            row.values << stored;
        }
        if (IsComments(m_table))
            return checkComments(row, reasons);
        if (m_submissions) {
            defaultCurrencies(row);
            if (!m_plan.earlierKey.isEmpty())
                return checkEarlierOutcome(record, row, reasons);
        }
        if (reasons.isEmpty() && m_held)
            if (const std::optional<qint64> held = m_held->take(row.values)) {
                number(row, *held);
                return Verdict::There;
            }
        if (m_submissions)
            checkOutcome(row, reasons);
        if (!reasons.isEmpty())
            return Verdict::Refused;
        if (m_number >= 0)
            number(row, m_session.next(m_table.database)++);
        return Verdict::Good;
    }

    // The associations a good outcome of the earlier form goes to, a copy
    // to each.
    const QList<qint64>& copies() const { return m_copies; }

private:
    // A date as the engine stores it: the text yyyy-MM-dd. (`named` gives
    // the column's name in a refusal: made only for one.)
    template <class Named>
    static QString storedDate(const QString& value, const Named& named, QStringList& reasons)
    {
        const QDate date = CodeMod::ReadStandardDate(value);
        if (!date.isValid())
            reasons << named() + QStringLiteral(" is not a date (") + value + QStringLiteral(")");
        const bool stored = value.size() == 10 && value.at(4) == QLatin1Char('-') && value.at(7) == QLatin1Char('-');
        return stored ? value : date.toString(Qt::ISODate);
    }

    // The row has this Record Number in the data; the file's number is
    // translated to it.
    void number(ImportPlan::Row& row, qint64 number)
    {
        if (m_number < 0)
            return;
        const QString inFile = row.values[m_number].toString();
        if (!inFile.isEmpty())
            m_plan.given.insert(inFile, number);
        row.values[m_number] = number;
    }

    // A link through the numbers of the tables the import brings, or to a
    // record already there; a work link names one work, never one in both
    // Current and Historic works.
    template <class Named>
    void translateLink(const QStringList& targets, QString& stored, const Named& named, QStringList& reasons)
    {
        const QString link = stored.trimmed();
        QStringList found;
        qint64 to = 0;
        bool brought = false;
        for (const QString& target : targets) {
            const auto numbers = m_plan.numbers.constFind(target);
            if (numbers == m_plan.numbers.constEnd())
                continue;
            brought = true;
            if (const auto it = numbers->constFind(link); it != numbers->constEnd()) {
                found << target;
                to = *it;
            }
        }
        bool ok = false;
        const qint64 number = link.toLongLong(&ok);
        if (!brought && ok)
            for (const QString& target : targets)
                if (m_session.exists(target, number)) {
                    found << target;
                    to = number;
                }
        if (found.size() == 1)
            stored = QString::number(to);
        else if (found.isEmpty())
            reasons << named() + QStringLiteral(" names a record that doesn't exist (") + link + QStringLiteral(")");
        else
            reasons << named() + QStringLiteral(" names a current and a historical work both (") + link + QStringLiteral(")");
    }

    static QString outcomeForm(const QString& field)
    {
        if (field == QLatin1String("Answer"))
            return QStringLiteral("one of the answers the program allows");
        if (!Outcomes::CurrencyFieldOf(field).isEmpty())
            return QStringLiteral("an amount such as 25 or 12.50");
        return QStringLiteral("a three-letter currency code");
    }

    // An outcome as the grid stores it: an amount without its currency
    // takes the system's.
    void defaultCurrencies(ImportPlan::Row& row) const
    {
        for (int c = Outcomes::KeyFieldCount; c < m_table.columns.size(); ++c) {
            const QString currency = Outcomes::CurrencyFieldOf(m_table.columns[c].field.name);
            if (currency.isEmpty() || row.values[c].toString().isEmpty())
                continue;
            for (int k = 0; k < m_table.columns.size(); ++k)
                if (m_table.columns[k].field.name == currency && row.values[k].toString().isEmpty())
                    row.values[k] = Outcomes::DefaultCurrency();
        }
    }

    // An outcome for a market association (its link checked as any link
    // is) without an outcome yet: none in the database, none earlier in the
    // file. An association the import brings has a number no row was ever
    // given, so the database has no outcome of it.
    void checkOutcome(ImportPlan::Row& row, QStringList& reasons)
    {
        const QString association = row.values[0].toString().trimmed();
        if (association.isEmpty())
            reasons << QStringLiteral("it names no market association");
        if (!reasons.isEmpty())
            return;
        const qint64 number = association.toLongLong();
        if (m_given.contains(association)
            || (!m_session.givenHere(m_table.database, number) && Outcomes::Read(*m_submissions, number)))
            reasons << QStringLiteral("this submission has an outcome already (it is kept)");
        else
            m_given.insert(association);
    }

    // An outcome of the earlier form names its submission: its work and
    // market (links translated as any link is) and the date sent. It
    // belonged to every association of that submission, as the upgrade of
    // a data file of the earlier layout has it: each association in the
    // data or new in the import gets a copy, unless it has an outcome (in
    // the data, or from an earlier row of the file). One that has this
    // very outcome has it there; the row is there when no association
    // takes a copy and one has it.
    Verdict checkEarlierOutcome(const Csv::Record& record, ImportPlan::Row& row, QStringList& reasons)
    {
        m_copies.clear();
        const QList<FieldDef> fields = Outcomes::EarlierFields();
        QStringList key;
        for (int k = 0; k < m_plan.earlierKey.size(); ++k) {
            const int source = m_plan.earlierKey[k];
            const QString value = record.fields.value(source);
            const QString named = QStringLiteral("''") + m_plan.header[source].trimmed() + QStringLiteral("''");
            if (fields[k].type == dbDate) {
                key << (value.trimmed().isEmpty() ? QString() : storedDate(value, [&] { return named; }, reasons));
                continue;
            }
            QString stored = value.trimmed();
            if (!stored.isEmpty())
                translateLink(linkTargets(fields[k].name), stored, [&] { return named; }, reasons);
            key << stored;
        }
        if (!reasons.isEmpty())
            return Verdict::Refused;
        QList<qint64> associations = Outcomes::AssociationsOf(*m_submissions, {0, key[0], key[1], QDate::fromString(key[2], Qt::ISODate)});
        associations << m_plan.brought.value(key);
        std::sort(associations.begin(), associations.end());
        associations.erase(std::unique(associations.begin(), associations.end()), associations.end());
        if (associations.isEmpty()) {
            reasons << QStringLiteral("no market association for this work, market and date");
            return Verdict::Refused;
        }
        bool there = false;
        for (const qint64 association : associations) {
            const QString number = QString::number(association);
            if (m_given.contains(number))
                continue;
            row.values[0] = number;
            if (m_held && m_held->take(row.values))
                there = true;
            else if (!Outcomes::Read(*m_submissions, association))
                m_copies << association;
        }
        for (const qint64 association : std::as_const(m_copies))
            m_given.insert(QString::number(association));
        if (!m_copies.isEmpty())
            return Verdict::Good;
        if (there)
            return Verdict::There;
        reasons << QStringLiteral("this submission has an outcome already (it is kept)");
        return Verdict::Refused;
    }

    // A work's comments: for a work without a comments file (a work there
    // already keeps its own); the same text as its file's is there.
    Verdict checkComments(ImportPlan::Row& row, QStringList& reasons)
    {
        const QString work = row.values[0].toString();
        if (work.isEmpty())
            reasons << QStringLiteral("''") + m_table.columns[0].caption + QStringLiteral("'' names no work");
        if (!reasons.isEmpty())
            return Verdict::Refused;
        if (m_given.contains(work)) {
            reasons << QStringLiteral("the work's comments are in an earlier row of the file");
            return Verdict::Refused;
        }
        std::optional<QString> held;
        try {
            held = Assoc::CommentsFile::Load(work);
        } catch (const QbxError&) {
            reasons << QStringLiteral("the work's comments file can't be read (it is kept)");
            return Verdict::Refused;
        }
        QString text = row.values[1].toString();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (held && *held != text) {
            reasons << QStringLiteral("the work has comments already (they are kept)");
            return Verdict::Refused;
        }
        m_given.insert(work);
        row.values[1] = text;
        return held ? Verdict::There : Verdict::Good;
    }

    ImportPlan& m_plan;
    const Table& m_table;
    Session& m_session;
    Engine::Database* m_submissions;
    const int m_number;
    std::unique_ptr<HeldRows> m_held;
    QList<QStringList> m_targets; // each column's link targets (none for a column that is no link)
    QList<bool> m_status;         // each column: a work's Status
    bool m_needsDate = false;     // every record of the table has a date
    QSet<QString> m_given; // the associations of the good outcomes before (comments: the works)
    QList<qint64> m_copies;
};

// Why an import stores nothing when the data is not as its preview saw it.
QbxError dataChanged(const Table& table)
{
    return QbxError(QbxError::ActionCancelled, QStringLiteral("The data changed after the rows were shown (''") + table.name
                                                   + QStringLiteral("''): choose the file again to see what an import would do now."));
}

// What the plans of one import hand on to the plans after them.
struct Carried {
    NumberMap numbers;
    Submissions submissions; // the new market associations

    void take(const ImportPlan& plan)
    {
        const int number = numberColumnOf(*plan.table);
        if (number >= 0 && plan.notCsv.isEmpty() && plan.sourceOf[number] >= 0) {
            // The import brings this table's numbers: links to it are
            // translated through them.
            // (The plan's own table, shared, when it is the first: a large
            // import holds its numbers once.)
            QHash<QString, qint64>& given = numbers[plan.table->database];
            if (given.isEmpty())
                given = plan.given;
            else
                given.insert(plan.given);
        }
        for (auto it = plan.added.constBegin(); it != plan.added.constEnd(); ++it)
            submissions[it.key()] << *it;
    }
};

// The submission (work, market, date sent) of a market association as it
// would be stored.
QStringList submissionOf(const Table& table, const ImportPlan::Row& row)
{
    QStringList key{QString(), QString(), QString()};
    const QList<FieldDef> fields = Outcomes::EarlierFields();
    for (int c = 0; c < table.columns.size(); ++c)
        for (int k = 0; k < key.size(); ++k)
            if (table.columns[c].field.name == fields[k].name)
                key[k] = row.values[c].toString().trimmed();
    return key;
}

// Reads the file's text against the data as the session sees it; with
// `store`, writes every good row through the session's writer as it comes.
ImportPlan planRows(const Table& table, const QString& text, const std::shared_ptr<RecordFeed>& feed, Csv::Encoding encoding,
                    QChar separator, const Carried& carried, bool again, Session& session, bool store)
{
    ImportPlan plan;
    plan.table = &table;
    plan.numbers = carried.numbers;
    if (isOutcomes(table))
        plan.brought = carried.submissions;
    plan.again = again;
    plan.encoding = encoding;
    plan.text = text;
    // (The outcomes are asked of the session's connection below: a fresh
    // connection to MktAssoc.mdb would wait on the transaction that stores
    // the associations.)
    if (!isOutcomes(table) && !InDataFolder(table)) {
        plan.notCsv = QStringLiteral("The data folder has no ''") + table.name + QStringLiteral("'' yet: nothing can be imported into it.");
        return plan;
    }
    Engine::Database* submissions = nullptr;
    if (isOutcomes(table)) {
        QString schema;
        submissions = session.connection(table.database, &schema);
        if (!Outcomes::IsUpgraded(*submissions)) {
            plan.notCsv = QStringLiteral("The market associations' database has no table of outcomes yet (it is of an earlier layout): "
                                         "nothing can be imported into ''")
                          + table.name + QStringLiteral("''.");
            return plan;
        }
    }
    plan.separator = separator.isNull() ? Csv::DetectSeparator(plan.text) : separator;
    plan.feed = feed;
    std::optional<Csv::Reader> csv;
    if (feed)
        feed->start();
    else
        csv.emplace(plan.text, plan.separator);
    auto next = [&](Csv::Record& record) { return feed ? feed->next(record) : csv->next(record); };
    Csv::Record record;
    if (feed)
        record.fields = feed->header();
    else if (!next(record)) {
        plan.notCsv = QStringLiteral("The file is empty.");
        return plan;
    }
    plan.header = record.fields;
    plan.sourceOf.fill(-1, table.columns.size());
    int matched = 0;
    QList<int> unknown;
    for (int f = 0; f < plan.header.size(); ++f) {
        const QString name = plan.header[f].trimmed();
        int column = -1;
        for (int c = 0; c < table.columns.size() && column < 0; ++c)
            if (name.compare(table.columns[c].caption, Qt::CaseInsensitive) == 0
                || name.compare(table.columns[c].field.name.trimmed(), Qt::CaseInsensitive) == 0)
                column = c;
        if (column < 0 || plan.sourceOf[column] >= 0) {
            unknown << f;
            continue;
        }
        plan.sourceOf[column] = f;
        ++matched;
    }
    if (isOutcomes(table) && plan.sourceOf[0] < 0) {
        // Outcomes of the earlier form name their associations by work,
        // market and date sent; a file that names the number too is read
        // by the number.
        const QList<FieldDef> earlier = Outcomes::EarlierFields().mid(0, 3);
        for (const FieldDef& field : earlier)
            for (const int f : std::as_const(unknown))
                if (plan.header[f].trimmed().compare(field.name.trimmed(), Qt::CaseInsensitive) == 0) {
                    plan.earlierKey << f;
                    break;
                }
        if (plan.earlierKey.size() == earlier.size()) {
            for (const int f : std::as_const(plan.earlierKey))
                unknown.removeOne(f);
            matched += int(earlier.size());
        } else {
            plan.earlierKey.clear();
        }
    }
    for (const int f : std::as_const(unknown))
        plan.unknown << plan.header[f];
    for (int c = 0; c < table.columns.size(); ++c)
        if (plan.sourceOf[c] < 0 && (plan.earlierKey.isEmpty() || c >= Outcomes::KeyFieldCount)
            && !(isOutcomes(table) && table.columns[c].field.name == QLatin1String(Outcomes::PaidOnField))) // files of the earlier forms have no payment date
            plan.missing << table.columns[c].caption;
    if (matched == 0 || record.unclosed) {
        plan.notCsv = QStringLiteral("The file's first line names none of the columns of ''") + table.name
                      + QStringLiteral("'': it isn't a CSV file of that table.");
        return plan;
    }

    const int numberColumn = numberColumnOf(table);
    // The statement that stores the good rows, prepared at the first.
    std::optional<Engine::Statement> insert;
    auto prepareInsert = [&] {
        if (!session.writes(table.database))
            throw dataChanged(table); // the preview stored nothing here
        QString schema;
        session.connection(table.database, &schema);
        QStringList names, marks;
        for (const Column& c : table.columns) {
            names << Engine::quoteIdentifier(c.field.name);
            marks << QStringLiteral("?");
        }
        insert.emplace(session.writer().prepare(QStringLiteral("INSERT INTO ") + Engine::quoteIdentifier(schema) + QLatin1Char('.')
                                                + Engine::quoteIdentifier(table.table) + QStringLiteral(" (") + names.join(QLatin1Char(','))
                                                + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QStringLiteral(")")));
    };
    RecordChecker checker(plan, session, submissions);
    const bool associations = table.database == QLatin1String(Outcomes::DatabaseFile) && !isOutcomes(table);
    ImportPlan::Row row;
    QStringList reasons;
    while (next(record)) {
        if (record.fields.size() == 1 && record.fields.first().isEmpty())
            continue; // a blank line
        switch (checker.check(record, row, reasons)) {
        case Verdict::Refused:
            plan.refusals << Refusal{record.line, reasons.join(QStringLiteral("; "))};
            continue;
        case Verdict::There:
            plan.there << record.line;
            continue;
        case Verdict::Good:
            break;
        }
        ++plan.goodRows;
        // (Records of a feed are no exported file: their numbers are the
        // feed's own, and no outcome of the earlier form names them.)
        if (!feed && numberColumn >= 0 && plan.sourceOf[numberColumn] >= 0 && record.fields.value(plan.sourceOf[numberColumn]).trimmed().size() > 0)
            plan.recordNumbers << record.fields.value(plan.sourceOf[numberColumn]).trimmed();
        if (associations && !feed)
            plan.added[submissionOf(table, row)] << row.values[numberColumn].toLongLong();
        // One row of the table, or a copy for each association an outcome
        // of the earlier form goes to.
        const qsizetype copies = plan.earlierKey.isEmpty() ? 1 : checker.copies().size();
        for (qsizetype copy = 0; copy < copies; ++copy) {
            if (!plan.earlierKey.isEmpty())
                row.values[0] = checker.copies()[copy];
            if (plan.preview.size() < PreviewRows)
                plan.preview << row;
            ++plan.storedRows;
            if (!store)
                continue;
            if (IsComments(table)) {
                plan.comments.append({row.values[0].toString(), row.values[1].toString()});
                continue;
            }
            if (!insert)
                prepareInsert();
            insert->bindAll(row.values);
            insert->run();
            insert->reset();
        }
    }
    return plan;
}

QList<ImportPlan> planAll(const QList<ImportFile>& files, QChar separator, bool again, const NumberMap& numbers, Session& session)
{
    QList<ImportPlan> plans;
    Carried carried{numbers, {}};
    for (const ImportFile& file : files) {
        Csv::Encoding encoding = Csv::Encoding::Utf8;
        const QString text = file.feed ? QString() : Csv::Decode(file.bytes, &encoding);
        plans << planRows(*file.table, text, file.feed, encoding, separator, carried, again, session, false);
        carried.take(plans.last());
    }
    return plans;
}

// The secondary indexes of each table of the main database written that
// is empty now and takes rows, dropped inside the import's transaction;
// the statements that make them again once the rows are in (an index built
// over the rows at once costs less than one kept up row by row). The same
// transaction: a kill or a failure leaves them as they were. Outcomes of
// the earlier form find their associations through the market index, a
// query per outcome: with them, every index stays.
QStringList dropIndexesOfEmptyTables(Session& session, const QList<ImportPlan>& plans)
{
    QStringList again;
    for (const ImportPlan& plan : plans)
        if (!plan.earlierKey.isEmpty())
            return again;
    Engine::Database& db = session.writer();
    for (const ImportPlan& plan : plans) {
        QString schema;
        if (!plan.notCsv.isEmpty() || plan.goodRows == 0 || IsComments(*plan.table) || !session.writes(plan.table->database)
            || (session.connection(plan.table->database, &schema), schema != QLatin1String("main")))
            continue;
        const QString table = Engine::quoteIdentifier(plan.table->table);
        if (db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM main.") + table + QStringLiteral(" LIMIT 1)")).toLongLong() > 0)
            continue;
        QStringList names;
        {
            Engine::Statement s = db.prepare(QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL"));
            s.bind(1, plan.table->table);
            while (s.step()) {
                names << s.value(0).toString();
                again << s.value(1).toString();
            }
        }
        for (const QString& name : std::as_const(names))
            db.exec(QStringLiteral("DROP INDEX main.") + Engine::quoteIdentifier(name));
    }
    return again;
}

// The plans made again and stored through the session, each with what the
// ones before hand on; nothing when a count differs from the plan shown.
QList<ImportPlan> storeAll(const QList<ImportPlan>& plans, Session& session)
{
    QList<ImportPlan> stored;
    // What the first plan was made with (the numbers of an import before it).
    Carried carried{plans.first().numbers, plans.first().brought};
    for (const ImportPlan& plan : plans) {
        if (!plan.notCsv.isEmpty())
            continue;
        stored << planRows(*plan.table, plan.text, plan.feed, plan.encoding, plan.separator, carried, plan.again, session, true);
        const ImportPlan& now = stored.last();
        carried.take(now);
        if (now.goodRows != plan.goodRows || now.storedRows != plan.storedRows || now.there.size() != plan.there.size()
            || now.refusals.size() != plan.refusals.size())
            throw dataChanged(*plan.table);
        if (storedHook())
            storedHook()(plan.table->name);
    }
    return stored;
}

} // namespace

QString StoredImport::table(const QString& database) const
{
    const auto it = schemas.constFind(database);
    return it == schemas.constEnd() ? QString() : Session::tableIn(*it, database);
}

const ImportPlan* StoredImport::plan(const Table* table) const
{
    for (const ImportPlan& p : plans)
        if (p.table == table)
            return &p;
    return nullptr;
}

ImportPlan PlanImport(const Table& table, const QByteArray& bytes, QChar separator, const NumberMap& numbers, bool again)
{
    return withTrail(QStringLiteral("Exchange.PlanImport"), QString(), [&] {
        Session session;
        Csv::Encoding encoding = Csv::Encoding::Utf8;
        const QString text = Csv::Decode(bytes, &encoding);
        return planRows(table, text, nullptr, encoding, separator, Carried{numbers, {}}, again, session, false);
    });
}

QList<ImportFile> ReadFolder(const QString& folder)
{
    // Each table after the tables its links name.
    static const char* const order[] = {"Markets", "Contacts", "Resources", "Current works", "Historic works", "Market associations",
                                        "Outcomes", "Resource associations", "Reminders", "Comments"};
    QList<ImportFile> files;
    for (const char* name : order) {
        const Table* table = TableNamed(QString::fromLatin1(name));
        const QString path = QDir(folder).filePath(table->fileName());
        if (!QFileInfo::exists(path))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw QbxError(QbxError::FileAccess, QStringLiteral("''") + QDir::toNativeSeparators(path) + QStringLiteral("'' couldn't be opened."));
        files.append({table, path, f.readAll(), nullptr});
    }
    return files;
}

QList<ImportPlan> PlanImports(const QList<ImportFile>& files, QChar separator, bool again, const NumberMap& numbers)
{
    return withTrail(QStringLiteral("Exchange.PlanImports"), QString(), [&] {
        Session session;
        return planAll(files, separator, again, numbers, session);
    });
}

ImportResult ApplyImports(const QList<ImportPlan>& plans, const std::function<void()>& beforeFirstWrite)
{
    const QString failed = plans.size() == 1 ? QStringLiteral("Nothing was imported into ''") + plans.first().table->name + QStringLiteral("''.")
                                             : QStringLiteral("Nothing was imported.");
    ImportResult result;
    QList<ImportPlan> stored;
    withTrail(QStringLiteral("Exchange.ApplyImports"), failed, [&] {
        QStringList written;
        bool any = false;
        for (const ImportPlan& plan : plans) {
            if (!plan.notCsv.isEmpty() || plan.goodRows == 0)
                continue;
            any = true;
            QStringList databases = IsComments(*plan.table) ? QStringList() : seriesOf(plan.table->database);
            if (plan.feed)
                databases << plan.feed->alsoWrites();
            for (const QString& database : std::as_const(databases))
                if (!written.contains(database) && QFileInfo(CodeMod::CreateDataFolderPathname(database)).isFile())
                    written << database;
        }
        if (!any)
            return;
        // The associations' database is the main one of the connection: the
        // outcomes' checks read it as the associations window does.
        if (const qsizetype at = written.indexOf(QLatin1String(Outcomes::DatabaseFile)); at > 0)
            written.move(at, 0);
        if (beforeFirstWrite)
            beforeFirstWrite();
        if (written.isEmpty()) { // comments alone
            Session session;
            stored = storeAll(plans, session);
            return;
        }
        Session session(written);
        Engine::Database& db = session.writer();
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            const QStringList indexes = dropIndexesOfEmptyTables(session, plans);
            stored = storeAll(plans, session);
            const StoredImport import{stored, db, session.schemas()};
            for (const ImportPlan& plan : std::as_const(stored))
                if (plan.feed && plan.goodRows > 0)
                    plan.feed->afterStored(import);
            for (const QString& index : indexes)
                db.exec(index);
            session.keepSequences();
            db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            if (db.inTransaction())
                db.exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    });
    if (!stored.isEmpty() && storedHook())
        storedHook()(QString());
    // The comments files, once the works they name are committed: a kill
    // before leaves no comments file of a work that isn't there.
    qsizetype at = 0;
    for (const ImportPlan& plan : plans) {
        if (!plan.notCsv.isEmpty() || at >= stored.size()) {
            result.stored << 0;
            continue;
        }
        const ImportPlan& now = stored[at++];
        qint64 n = now.storedRows;
        if (IsComments(*now.table)) {
            n = 0;
            for (const auto& [work, text] : now.comments) {
                if (result.commentsFailure)
                    break;
                try {
                    if (QFileInfo::exists(Assoc::CommentsFile::Pathname(work)))
                        continue; // written since: it is kept
                    Assoc::CommentsFile::Save(work, text);
                    ++n;
                } catch (const QbxError& e) {
                    result.commentsFailure = e;
                }
            }
        }
        result.stored << n;
        if (numberColumnOf(*now.table) >= 0) {
            QHash<QString, qint64>& numbers = result.numbers[now.table->database];
            if (numbers.isEmpty())
                numbers = now.given;
            else
                numbers.insert(now.given);
        }
    }
    return result;
}

qint64 ApplyImport(const ImportPlan& plan, NumberMap* numbers, const std::function<void()>& beforeFirstWrite)
{
    const ImportResult result = ApplyImports({plan}, beforeFirstWrite);
    if (result.commentsFailure)
        throw *result.commentsFailure;
    if (numbers)
        for (auto it = result.numbers.constBegin(); it != result.numbers.constEnd(); ++it)
            (*numbers)[it.key()].insert(*it);
    return result.stored.value(0);
}

void SetStoredHookForTesting(std::function<void(const QString&)> hook) { storedHook() = std::move(hook); }

} // namespace Exchange
