/*
 * Stores what became of submissions (answer, fee, payment) in a table keyed by the association's
 * number, and lists the submissions still without a final answer. Upgrade asks IsWhole and lets
 * CreateLayout bring an earlier file to the present layout inside one transaction; Read, Write and
 * OtherUnanswered rely on that layout, while OutNowReader and EarlierSubmissions ask IsUpgraded
 * and fall back to the plain associations. The lists of fields and answers drive the table's
 * definition, the view and its trigger, and the checks of typed text, so a change to them changes
 * the stored layout too. UndecidedAnswers decides what counts as final both in C++ and in SQL.
 */
#include "datastore/Outcomes.h"

#include "engine/Engine.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace Outcomes {

namespace {

// The function-local static makes one hook for the whole process, empty until
// SetUpgradeHookForTesting sets it; Upgrade tests for the empty case before calling it.
std::function<void()>& upgradeHook()
{
    static std::function<void()> hook;
    return hook;
}

QString q(const QString& name) { return Engine::quoteIdentifier(name); }

// An invalid date becomes NULL, which is how a missing date sent or answer date is stored and
// looked up. The payment date differs: Write stores '' for none.
QVariant stored(const QDate& d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); }

// The first ten characters are the date, so "2024-03-05 00:00:00" reads as 2024-03-05. NULL, ''
// and text that isn't an ISO date all give an invalid QDate, so both ways of storing no date read
// alike.
QDate dateOf(const QVariant& v) { return v.isNull() ? QDate() : QDate::fromString(v.toString().left(10), Qt::ISODate); }

// "[LinkToCurrentDb] IS <a>.[LinkToCurrentDb] AND ..." over the key fields.
QString sameKey(const QString& left, const QString& right)
{
    QStringList parts;
    // The blank at the end of "Date " belongs to the column's name; without it the column isn't
    // found.
    for (const char* f : {"LinkToCurrentDb", "LinkToMarketsDb", "Date "}) {
        const QString name = q(QString::fromLatin1(f));
        // IS rather than = lets NULL match NULL, so an undated association still finds its undated
        // outcome.
        parts << (left.isEmpty() ? name : left + QLatin1Char('.') + name) + QStringLiteral(" IS ")
                     + (right == QLatin1String("?") ? right : right + QLatin1Char('.') + name);
    }
    return parts.join(QStringLiteral(" AND "));
}

} // namespace

QList<FieldDef> Fields()
{
    QList<FieldDef> fields{{QString::fromLatin1(LinkField), dbText, 20}};
    // mid(3) drops work, market and date, which the link replaces. The eight fields then run:
    // link, Answer Date, Answer, Fee Paid, Fee Currency, Payment Received, Payment Currency, Paid
    // On. Write, numberOutcomes and the edit trigger insert by position without naming columns, so
    // a field added or moved here must be followed in Write's list of values.
    fields << EarlierFields().mid(3) << FieldDef{QString::fromLatin1(PaidOnField), dbDate, 8};
    return fields;
}

QList<FieldDef> EarlierFields()
{
    // The first three fields are the earlier key and must stay in front, as Fields cuts them off
    // by count.
    return {{QStringLiteral("LinkToCurrentDb"), dbText, 20}, {QStringLiteral("LinkToMarketsDb"), dbText, 20},
            {QStringLiteral("Date "), dbDate, 8},            {QStringLiteral("Answer Date"), dbDate, 8},
            {QStringLiteral("Answer"), dbText, 20},          {QStringLiteral("Fee Paid"), dbText, 12},
            {QStringLiteral("Fee Currency"), dbText, 3},     {QStringLiteral("Payment Received"), dbText, 12},
            {QStringLiteral("Payment Currency"), dbText, 3}};
}

QStringList Answers()
{
    // These texts become part of the table's CHECK. A changed list makes outcomesTable differ from
    // the definition in existing files, so IsWhole turns false for them and CreateLayout rebuilds
    // the table. They are put between single quotes as they are, so an answer must not contain an
    // apostrophe.
    return {QString::fromLatin1(Accepted), QString::fromLatin1(Rejected), QString::fromLatin1(Withdrawn),
            QStringLiteral("Revise and resubmit"), QStringLiteral("No answer expected"), QStringLiteral("Lost"),
            QString::fromLatin1(Shortlisted), QString::fromLatin1(OnHold)};
}

// The empty string stands for no answer at all. An answer added here keeps its submission among
// those still out.
QStringList UndecidedAnswers() { return {QString(), QString::fromLatin1(Shortlisted), QString::fromLatin1(OnHold)}; }

bool IsFinal(const QString& answer)
{
    static const QStringList answers = Answers();
    static const QStringList undecided = UndecidedAnswers();
    // Text outside the list counts as not final. FinalAnswerSql would count it as final, but the
    // table's CHECK keeps such text out, so the two agree on stored answers.
    return answers.contains(answer) && !undecided.contains(answer);
}

QString FinalAnswerSql(const QString& column)
{
    QStringList undecided;
    for (const QString& a : UndecidedAnswers())
        undecided << QLatin1Char('\'') + a + QLatin1Char('\'');
    // coalesce makes a NULL answer count as '', hence as undecided, instead of letting NOT IN
    // yield NULL. The column is put into the SQL as it stands, so callers pass it already quoted,
    // such as o.[Answer].
    return QStringLiteral("coalesce(") + column + QStringLiteral(", '') NOT IN (") + undecided.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList FinalAnswers()
{
    QStringList finals;
    for (const QString& a : Answers())
        if (IsFinal(a))
            finals << a;
    return finals;
}

QString DefaultCurrency()
{
    const QString code = QLocale::system().currencySymbol(QLocale::CurrencyIsoCode);
    // The currency fields hold three letters, so a longer code is cut to fit.
    return code.isEmpty() ? QStringLiteral("USD") : code.left(3);
}

std::optional<QString> NormaliseValue(const QString& field, const QString& text, QString* why)
{
    // Two results look alike but differ: an empty string means the field is to be cleared, nullopt
    // means the text was refused. A caller must test the optional before using its value.
    const QString t = text.trimmed();
    auto refuse = [&](const QString& reason) -> std::optional<QString> {
        // The reason is optional; NormaliseTypedValue passes none because it words its own.
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (t.isEmpty())
        return QString();
    if (field == QLatin1String("Answer")) {
        // Case is ignored in what was typed, but the list's own spelling is returned, since the
        // table's CHECK compares exactly: "lost" becomes "Lost".
        for (const QString& a : Answers())
            if (a.compare(t, Qt::CaseInsensitive) == 0)
                return a;
        return refuse(QStringLiteral("The answer must be one of these:  ") + Answers().join(QStringLiteral(", "))
                      + QStringLiteral(", or nothing."));
    }
    if (field == QLatin1String("Fee Paid") || field == QLatin1String("Payment Received")) {
        // Digits with an optional point and decimals, or a point followed by digits: "25",
        // "12.50", "12." and ".5" pass; "-5", "1,250" and "." don't. What passes here also passes
        // the amount CHECK in outcomesTable.
        static const QRegularExpression amount(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
        QString a = t;
        // Blanks inside the number are grouping: "1 250.50" is kept as "1250.50".
        a.remove(QLatin1Char(' '));
        if (!amount.match(a).hasMatch())
            return refuse(QStringLiteral("An amount is a number such as 25 or 12.50, without its currency."));
        return a;
    }
    if (field == QLatin1String("Fee Currency") || field == QLatin1String("Payment Currency")) {
        static const QRegularExpression code(QStringLiteral("^[A-Za-z]{3}$"));
        // This tests the form alone, not whether such a currency exists: "usd" gives "USD", "US$"
        // is refused.
        if (!code.match(t).hasMatch())
            return refuse(QStringLiteral("A currency is given by its three-letter code, such as USD or EUR."));
        return t.toUpper();
    }
    // Other fields, the dates among them, are trimmed and otherwise passed through unchecked.
    return t;
}

// Turns an amount written the way of the user's locale into the plain form with a point, then
// leaves the decision to NormaliseValue. Other fields go there directly, with the caller's reason.
std::optional<QString> NormaliseTypedValue(const QString& field, const QString& text, QString* why)
{
    if (field != QLatin1String("Fee Paid") && field != QLatin1String("Payment Received"))
        return NormaliseValue(field, text, why);
    const QLocale locale;
    const QString point = locale.decimalPoint();
    // A point is accepted as the decimal sign unless the locale groups thousands with it. With ","
    // as decimal sign and "." for grouping, "12,50" becomes "12.50" and "1.250" is refused; with
    // "," and a blank for grouping, "12,50" and "12.50" both become "12.50".
    const bool pointTaken = point == QLatin1String(".") || locale.groupSeparator() != QLatin1String(".");
    // "." where the locale groups with it would read "1.250" as 1.25: refused.
    bool refused = false;
    QString a;
    for (const QChar c : text) {
        if (c.isSpace())
            continue; // blanks, and the no-break spaces some locales group with
        // Other characters are copied unchanged, so a grouping comma where the point is the
        // decimal sign ("1,250") reaches NormaliseValue and is refused there rather than silently
        // dropped.
        if (c == point || (pointTaken && c == QLatin1Char('.')))
            a += QLatin1Char('.');
        else if (c == QLatin1Char('.'))
            refused = true;
        else
            a += c;
    }
    // Text of nothing but blanks leaves an empty amount, which NormaliseValue accepts as clearing
    // the field. Its refusals fall through to the message below, which shows the locale's own
    // decimal sign.
    if (!refused)
        if (const std::optional<QString> plain = NormaliseValue(field, a))
            return plain;
    if (why)
        *why = point == QLatin1String(".")
                   ? QStringLiteral("An amount is a number such as 25 or 12.50, without its currency.")
                   : QStringLiteral("An amount is a number such as 25 or 12") + point
                         + QStringLiteral("50, without its currency or a thousands separator.");
    return std::nullopt;
}

QString CurrencyFieldOf(const QString& amountField)
{
    if (amountField == QLatin1String("Fee Paid"))
        return QStringLiteral("Fee Currency");
    if (amountField == QLatin1String("Payment Received"))
        return QStringLiteral("Payment Currency");
    // An empty name tells the caller that the field isn't an amount and has no currency beside it.
    return QString();
}

// The limit is 1 GiB (1024 * 1024 * 1024 bytes) of a file read through the mapping; SQLite reads
// what lies beyond it in the ordinary way.
void ReadThroughMemoryMap(Engine::Database& db)
{
    // Attached files (the works' titles) take the same setting.
    db.exec(QStringLiteral("PRAGMA mmap_size = 1073741824"));
}

namespace {

bool hasColumn(Engine::Database& db, const QString& table, const QString& column)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info(?, 'main') WHERE name = ?"), {table, column}).toInt() > 0;
}

const QString kAssoc = QStringLiteral("MktAssoc");

// The triggers and the view, of this layout and the earlier one.
const char* const kDeleteTrigger = "Outcomes follow deleted associations";
const char* const kRenumberTrigger = "Outcomes follow renumbered associations";
const char* const kEditTrigger = "Outcomes edited";
// CreateLayout drops this trigger but doesn't make it again; the name is kept so that files of the
// earlier layout lose it.
const char* const kEarlierChangeTrigger = "Outcomes follow changed associations";

// The association's fields, as a list of quoted names ("m.[Date ], ...").
QString assocColumns(const QString& alias)
{
    QStringList names;
    for (const FieldDef& f : Schema::DefineMktAssocDb())
        names << (alias.isEmpty() ? q(f.name) : alias + QLatin1Char('.') + q(f.name));
    return names.join(QStringLiteral(", "));
}

// "CREATE TABLE <name> (...)" of the outcomes' table: keyed by the
// association's number, the answer held to the fixed list and the amounts
// to decimal numbers.
QString outcomesTable(const QString& name)
{
    // The text built here serves both to create the table and, in IsWhole and CreateLayout, to
    // recognise it. Any change to the wording therefore makes existing tables count as an earlier
    // definition, to be rebuilt.
    QString create = Schema::CreateTableStatement(name, Fields().mid(KeyFieldCount));
    // As INTEGER PRIMARY KEY the link is the table's rowid: an association has one outcome at most
    // and is found without a further index.
    create.insert(create.indexOf(QLatin1Char('(')) + 1, q(QString::fromLatin1(LinkField)) + QStringLiteral(" INTEGER PRIMARY KEY, "));
    // No payment date is '', also for a row put in without one.
    const QString paidOn = q(QString::fromLatin1(PaidOnField)) + QStringLiteral(" DATETIME");
    // The default goes right behind the column's type, so this depends on CreateTableStatement
    // writing the column as its quoted name followed by DATETIME.
    create.insert(create.indexOf(paidOn) + paidOn.size(), QStringLiteral(" DEFAULT ''"));
    QStringList answers;
    for (const QString& a : Answers())
        answers << QLatin1Char('\'') + a + QLatin1Char('\'');
    // The closing parenthesis is taken off so that the CHECKs can follow the last column; the
    // return puts it back.
    create.chop(1);
    create += QStringLiteral(", CHECK([Answer] IN ('', ") + answers.join(QStringLiteral(", ")) + QStringLiteral("))");
    for (const char* amount : {"Fee Paid", "Payment Received"}) {
        const QString a = q(QString::fromLatin1(amount));
        // Either empty, or nothing but digits and points, with at least one digit and no second
        // point: "12.50" and ".5" pass, while ".", "1.2.3" and "-5" fail.
        create += QStringLiteral(", CHECK(%1 = '' OR (%1 NOT GLOB '*[^0-9.]*' AND %1 GLOB '*[0-9]*' AND %1 NOT GLOB '*.*.*'))").arg(a);
    }
    return create + QLatin1Char(')');
}

// "CREATE TABLE [MktAssoc] (...)" of the present layout: the fields, then
// the Record Number.
QString associationsTable()
{
    QList<FieldDef> fields = Schema::DefineMktAssocDb();
    fields << FieldDef{QString::fromLatin1(NumberField), dbLong, 20};
    return Schema::CreateTableStatement(kAssoc, fields);
}

// The associations' table rebuilt with a Record Number last, each row
// numbered by its rowid (AUTOINCREMENT: the engine numbers what comes
// after and never gives a number again).
void numberAssociations(Engine::Database& db)
{
    const QString numbered = QStringLiteral("MktAssoc numbered");
    QList<FieldDef> fields = Schema::DefineMktAssocDb();
    fields << FieldDef{QString::fromLatin1(NumberField), dbLong, 20};
    db.exec(Schema::CreateTableStatement(numbered, fields));
    // Taking the rowid as the number keeps a row's identity: readers of a file not yet upgraded
    // use m.rowid as the submission's number and get the same number afterwards.
    db.exec(QStringLiteral("INSERT INTO ") + q(numbered) + QStringLiteral(" (") + assocColumns(QString()) + QStringLiteral(", ")
            + q(QString::fromLatin1(NumberField)) + QStringLiteral(") SELECT ") + assocColumns(QString()) + QStringLiteral(", rowid FROM ")
            + q(kAssoc) + QStringLiteral(" ORDER BY rowid"));
    // Dropping the table drops its indexes as well; CreateLayout makes them again after this.
    db.exec(QStringLiteral("DROP TABLE ") + q(kAssoc));
    db.exec(QStringLiteral("ALTER TABLE ") + q(numbered) + QStringLiteral(" RENAME TO ") + q(kAssoc));
}

// The outcomes of the earlier layout (named by work, market and date) given
// to the associations that showed them: each association gets a copy of
// the outcome it showed (the first stored, were there more), so two rows
// of one work, market and date each keep it. Outcomes no association showed
// are kept as they were in UnmatchedTable.
void numberOutcomes(Engine::Database& db)
{
    const QString table = QString::fromLatin1(Table);
    const QString numbered = QStringLiteral("Outcomes numbered");
    // Built under a temporary name because the earlier table, still the source of the rows, holds
    // the final one.
    db.exec(outcomesTable(numbered));
    QStringList values;
    for (const FieldDef& f : Fields().mid(KeyFieldCount))
        values << (hasColumn(db, table, f.name) ? QStringLiteral("o.") + q(f.name) : QStringLiteral("''"));
    // For the association m this finds the lowest rowid among the outcomes of its work, market and
    // date, or NULL where there is none.
    const QString shown = QStringLiteral("(SELECT min(o2.rowid) FROM ") + q(table) + QStringLiteral(" o2 WHERE ") + sameKey(QStringLiteral("o2"), QStringLiteral("m"))
        + QLatin1Char(')');
    // Say associations 4 and 9 share one key and outcomes 2 and 5 have it too: both associations
    // get a copy of outcome 2. The DELETE that follows removes outcome 2, and outcome 5 stays
    // behind as unmatched.
    db.exec(QStringLiteral("INSERT INTO ") + q(numbered) + QStringLiteral(" SELECT m.") + q(QString::fromLatin1(NumberField)) + QStringLiteral(", ")
            + values.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + q(kAssoc) + QStringLiteral(" m JOIN ") + q(table) + QStringLiteral(" o ON o.rowid = ")
            + shown + QStringLiteral(" ORDER BY m.") + q(QString::fromLatin1(NumberField)));
    // This must follow the copying, as it removes the very rows that were copied; what remains are
    // outcomes no association showed.
    db.exec(QStringLiteral("DELETE FROM ") + q(table) + QStringLiteral(" WHERE rowid IN (SELECT ") + shown + QStringLiteral(" FROM ") + q(kAssoc) + QStringLiteral(" m)"));
    if (db.scalar(QStringLiteral("SELECT count(*) FROM ") + q(table)).toLongLong() > 0 && !db.tableExists(QString::fromLatin1(UnmatchedTable)))
        db.exec(QStringLiteral("ALTER TABLE ") + q(table) + QStringLiteral(" RENAME TO ") + q(QString::fromLatin1(UnmatchedTable)));
    else
        db.exec(QStringLiteral("DROP TABLE ") + q(table));
    db.exec(QStringLiteral("DROP INDEX IF EXISTS [Outcomes by submission]"));
    // The name is free by now, since the earlier table was either renamed or dropped.
    db.exec(QStringLiteral("ALTER TABLE ") + q(numbered) + QStringLiteral(" RENAME TO ") + q(table));
}

} // namespace

bool HasNumbers(Engine::Database& db) { return hasColumn(db, kAssoc, QString::fromLatin1(NumberField)); }

bool IsUpgraded(Engine::Database& db)
{
    // Asks for just what the reading queries need: the numbers, the link, the payment date and a
    // view that shows it. Indexes, triggers and exact definitions are left to IsWhole, so a file
    // can be readable here and still be due for an upgrade.
    return HasNumbers(db) && hasColumn(db, QString::fromLatin1(Table), QString::fromLatin1(LinkField))
        && hasColumn(db, QString::fromLatin1(Table), QString::fromLatin1(PaidOnField))
        && db.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'view' AND name = ?"), {QString::fromLatin1(View)}).toInt() == 1
        && hasColumn(db, QString::fromLatin1(View), QString::fromLatin1(PaidOnField));
}

bool IsUpgraded(const QString& path)
{
    // Asked as the associations window opens: the connection waits idle for
    // the next time.
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    const bool upgraded = IsUpgraded(db);
    db.release();
    return upgraded;
}

bool IsWhole(Engine::Database& db)
{
    // Three indexes and three triggers make the 6. One added to CreateLayout must be added to this
    // list and count as well, or files without it would pass as whole. The definitions are
    // compared too, which catches tables with the right columns but an older list of answers or
    // shorter fields.
    return IsUpgraded(db)
        && db.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE (type = 'index' AND name IN (?, ?, ?)) OR (type = 'trigger' AND name IN (?, ?, ?))"),
                     {QString::fromLatin1(DateIndex), QString::fromLatin1(MarketIndex), QString::fromLatin1(WorkIndex), QString::fromLatin1(kDeleteTrigger),
                      QString::fromLatin1(kRenumberTrigger), QString::fromLatin1(kEditTrigger)})
                   .toInt()
               == 6
        && Schema::HasDefinition(db, QStringLiteral("main"), kAssoc, associationsTable())
        && Schema::HasDefinition(db, QStringLiteral("main"), QString::fromLatin1(Table), outcomesTable(QString::fromLatin1(Table)));
}

bool NeedsUpgrade(const QString& path)
{
    const QFileInfo info(path);
    // A file that is missing or can't be written couldn't be upgraded, so it is reported as
    // needing nothing instead of failing at the opening below.
    if (!info.isFile() || !info.isWritable())
        return false;
    Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
    return !IsWhole(db);
}

// Brings a database of an earlier, partial or present layout to the present one; MktAssoc itself
// must exist. It opens no transaction of its own, so the caller wraps it in one, as Upgrade does,
// to keep a failure halfway from leaving a mixed layout. What is already in place is left alone,
// which makes a second call harmless.
void CreateLayout(Engine::Database& db)
{
    const QString table = QString::fromLatin1(Table);
    const QString assoc = q(kAssoc);
    const QString number = q(QString::fromLatin1(NumberField));
    const QString link = q(QString::fromLatin1(LinkField));
    const QString view = q(QString::fromLatin1(View));
    const bool numbered = HasNumbers(db);
    // Without the link column the outcomes are still keyed by work, market and date and must be
    // matched to associations, which a plain rebuild can't do. This and the flags below are read
    // before anything is changed, as the changes would alter the answers.
    const bool earlierOutcomes = db.tableExists(table) && !hasColumn(db, table, QString::fromLatin1(LinkField));
    // Tables of the present form but of an earlier definition (shorter
    // fields, fewer answers, no payment date) are rebuilt with their rows.
    const QString main = QStringLiteral("main");
    const bool earlierAssociations = numbered && !Schema::HasDefinition(db, main, kAssoc, associationsTable());
    const bool earlierDefinition = db.tableExists(table) && !earlierOutcomes && !Schema::HasDefinition(db, main, table, outcomesTable(table));
    const bool earlierView = db.viewExists(QString::fromLatin1(View)) && !hasColumn(db, QString::fromLatin1(View), QString::fromLatin1(PaidOnField));
    if (!numbered || earlierOutcomes || earlierAssociations || earlierDefinition || earlierView) {
        // The view and the triggers of the earlier layout name what changes;
        // those of the present layout are made again below.
        db.exec(QStringLiteral("DROP VIEW IF EXISTS ") + view);
        // The tables are dropped and renamed below, and SQLite's rename looks through the views
        // and triggers: one that names a table gone for the moment can make it fail.
        for (const char* trigger : {kDeleteTrigger, kRenumberTrigger, kEarlierChangeTrigger, kEditTrigger})
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + q(QString::fromLatin1(trigger)));
    }
    // The associations come first, because numberOutcomes joins on their Record Number.
    if (!numbered)
        numberAssociations(db);
    else if (earlierAssociations)
        Schema::RebuildTable(db, main, kAssoc, associationsTable());
    if (earlierOutcomes)
        numberOutcomes(db);
    else if (earlierDefinition)
        Schema::RebuildTable(db, main, table, outcomesTable(table));
    // The 12 characters replaced are "CREATE TABLE". This makes the table in a file that had no
    // outcomes yet and does nothing after a rebuild.
    db.exec(outcomesTable(table).replace(0, 12, QStringLiteral("CREATE TABLE IF NOT EXISTS")));
    // Out Now reads the submissions in the order they were sent.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + q(QString::fromLatin1(DateIndex)) + QStringLiteral(" ON ") + assoc
            + QStringLiteral(" ([Date ], [LinkToCurrentDb], [LinkToMarketsDb])"));
    // The market statistics read them market by market, a work's rows
    // side by side (the name too, so the table itself isn't read).
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + q(QString::fromLatin1(MarketIndex)) + QStringLiteral(" ON ") + assoc
            + QStringLiteral(" ([LinkToMarketsDb], [LinkToCurrentDb], [Date ], [Business Name])"));
    // The associations window reads a work's rows, the guard and the
    // acceptance cascade a work's submissions, the works' figures every
    // work's rows side by side, a market's together.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + q(QString::fromLatin1(WorkIndex)) + QStringLiteral(" ON ") + assoc
            + QStringLiteral(" ([LinkToCurrentDb], [LinkToMarketsDb], [Date ])"));
    // A deleted association takes its outcome along.
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + q(QString::fromLatin1(kDeleteTrigger)) + QStringLiteral(" AFTER DELETE ON ") + assoc
            + QStringLiteral(" BEGIN DELETE FROM ") + q(table) + QStringLiteral(" WHERE ") + link + QStringLiteral(" = old.") + number
            + QStringLiteral("; END"));
    // A number changed with the sqlite3 tool takes the outcome along.
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + q(QString::fromLatin1(kRenumberTrigger)) + QStringLiteral(" AFTER UPDATE OF ") + number
            + QStringLiteral(" ON ") + assoc + QStringLiteral(" WHEN new.") + number + QStringLiteral(" IS NOT old.") + number + QStringLiteral(" BEGIN UPDATE ")
            + q(table) + QStringLiteral(" SET ") + link + QStringLiteral(" = new.") + number + QStringLiteral(" WHERE ") + link + QStringLiteral(" = old.")
            + number + QStringLiteral("; END"));
    // Every association with its outcome, for the associations window's
    // outcome columns: the outcome's fields first, then the association's,
    // then its number as "rowid" (the record set's key).
    QStringList outcomeColumns;
    for (const FieldDef& f : Fields().mid(KeyFieldCount))
        outcomeColumns << QStringLiteral("o.") + q(f.name);
    // The LEFT JOIN keeps associations without an outcome, their outcome columns NULL. As the link
    // is unique, an association appears once, so its number can serve as the record set's key.
    db.exec(QStringLiteral("CREATE VIEW IF NOT EXISTS ") + view + QStringLiteral(" AS SELECT ") + outcomeColumns.join(QStringLiteral(", ")) + QStringLiteral(", ")
            + assocColumns(QStringLiteral("m")) + QStringLiteral(", m.") + number + QStringLiteral(" AS rowid FROM ") + assoc + QStringLiteral(" m LEFT JOIN ")
            + q(table) + QStringLiteral(" o ON o.") + link + QStringLiteral(" = m.") + number);
    // Editing an outcome through the view replaces the association's
    // outcome; one left with nothing in it is removed. The association's
    // own fields are not changed through the view.
    QStringList values, empty;
    for (const FieldDef& f : Fields().mid(KeyFieldCount)) {
        const QString v = QStringLiteral("new.") + q(f.name);
        // The answer's date is NULL for none, the payment's '' (a field the
        // earlier layout lacked, added with '' as its default).
        const bool nullDate = f.type == dbDate && f.name != QLatin1String(PaidOnField);
        // The view shows NULL for an association without an outcome, so the text fields are turned
        // into '' before they are stored. An answer date of '' goes the other way and becomes
        // NULL.
        values << (nullDate ? QStringLiteral("nullif(%1, '')").arg(v) : QStringLiteral("coalesce(%1, '')").arg(v));
        // NULL and '' both count as nothing entered; these tests joined by AND tell whether the
        // whole outcome is empty.
        empty << QStringLiteral("coalesce(%1, '') = ''").arg(v);
    }
    // The DELETE must come first, as the link is the primary key. The SELECT has no FROM and gives
    // one row or none: when the last filled field of association 7 is cleared, row 7 is deleted
    // and nothing is inserted; when one field is left, the row comes back with that field.
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + q(QString::fromLatin1(kEditTrigger)) + QStringLiteral(" INSTEAD OF UPDATE ON ") + view
            + QStringLiteral(" BEGIN DELETE FROM ") + q(table) + QStringLiteral(" WHERE ") + link + QStringLiteral(" = old.[rowid]; INSERT INTO ") + q(table)
            + QStringLiteral(" SELECT old.[rowid], ") + values.join(QStringLiteral(", ")) + QStringLiteral(" WHERE NOT (") + empty.join(QStringLiteral(" AND "))
            + QStringLiteral("); END"));
}

void SetUpgradeHookForTesting(std::function<void()> hook) { upgradeHook() = std::move(hook); }

// Returns true if the file was changed and false if it was whole already.
bool Upgrade(const QString& path)
{
    return withTrail(QStringLiteral("Outcomes.Upgrade"),
                     QStringLiteral("The ''Markets-Associations'' database couldn't be given its table of outcomes; it is as it was."), [&] {
                         Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
                         // BEGIN IMMEDIATE: the check and the change see the same file.
                         Engine::Transaction transaction(db);
                         // NeedsUpgrade asked outside this transaction, and another program may
                         // have upgraded the file since. Nothing has been changed yet, so there is
                         // nothing to commit.
                         if (IsWhole(db))
                             return false;
                         CreateLayout(db);
                         // Called with the changes made but not committed, so a hook that throws
                         // shows what a failure at the last moment does to the file.
                         if (upgradeHook())
                             upgradeHook()();
                         transaction.commit();
                         return true;
                     });
}

// nullopt means no outcome is stored. Write keeps no empty rows, so callers treat this the same as
// an empty Outcome.
std::optional<Outcome> Read(Engine::Database& db, qint64 association)
{
    Engine::Statement st = db.prepare(QStringLiteral("SELECT [Answer Date], [Answer], [Fee Paid], [Fee Currency], [Payment Received], "
                                                     "[Payment Currency], [Paid On] FROM ")
                                      + q(QString::fromLatin1(Table)) + QStringLiteral(" WHERE ") + q(QString::fromLatin1(LinkField)) + QStringLiteral(" = ?"));
    st.bindAll({qlonglong(association)});
    if (!st.step())
        return std::nullopt;
    // The positions follow the SELECT's columns, and the order of the values that of Outcome's
    // members.
    return Outcome{dateOf(st.value(0)), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), dateOf(st.value(6))};
}

QList<qint64> AssociationsOf(Engine::Database& db, const Submission& submission)
{
    // Links stored as they are are found through the market index; an
    // empty one may be stored empty or NULL.
    const bool bare = submission.work.isEmpty() || submission.market.isEmpty();
    auto link = [&](const char* field) {
        const QString name = q(QString::fromLatin1(field));
        // Wrapping a column in coalesce keeps SQLite from searching the index by it, so it is done
        // just when the work or the market is empty.
        return bare ? QStringLiteral("coalesce(") + name + QStringLiteral(", '')") : name;
    };
    // [Date ] IS ? also finds undated rows, as an invalid date is bound as NULL. Several numbers
    // come back when a work was entered twice for one market and date.
    Engine::Statement st = db.prepare(QStringLiteral("SELECT ") + q(QString::fromLatin1(NumberField)) + QStringLiteral(" FROM ") + q(kAssoc)
                                      + QStringLiteral(" WHERE ") + link("LinkToMarketsDb") + QStringLiteral(" = ? AND ") + link("LinkToCurrentDb")
                                      + QStringLiteral(" = ? AND [Date ] IS ? ORDER BY ") + q(QString::fromLatin1(NumberField)));
    // The market is bound first, in the order of the conditions above.
    st.bindAll({submission.market, submission.work, stored(submission.sent)});
    QList<qint64> numbers;
    while (st.step())
        numbers << st.int64(0);
    return numbers;
}

// Replaces the association's whole outcome, so a caller changing one field reads the outcome
// first, as MarkWithdrawn does. That method calls this inside its own transaction, so
// Engine::Transaction has to allow nesting.
void Write(Engine::Database& db, qint64 association, const Outcome& o)
{
    const QString table = q(QString::fromLatin1(Table));
    Engine::Transaction t(db);
    db.exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + q(QString::fromLatin1(LinkField)) + QStringLiteral(" = ?"),
            {qlonglong(association)});
    // An outcome equal to a fresh one leaves no row, the same rule as the edit trigger's. The
    // eight values follow the order of Fields, and an answer outside the list or a malformed
    // amount is stopped by the table's CHECKs.
    if (o != Outcome())
        db.exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {qlonglong(association), stored(o.answerDate), o.answer, o.feePaid, o.feeCurrency, o.paymentReceived, o.paymentCurrency,
                 o.paidOn.isValid() ? o.paidOn.toString(Qt::ISODate) : QString()});
    t.commit();
}

// Joins what is known into one line, such as "Lost on <day>, fee paid 25 USD"; an empty outcome
// gives an empty string. A currency without its amount isn't mentioned.
QString Describe(const Outcome& o)
{
    QStringList parts;
    const QString day = o.answerDate.isValid() ? CodeMod::ShownDate(o.answerDate) : QString();
    if (!o.answer.isEmpty())
        parts << (day.isEmpty() ? o.answer : o.answer + QStringLiteral(" on ") + day);
    else if (!day.isEmpty())
        parts << QStringLiteral("answered on ") + day;
    // trimmed takes off the blank left behind when no currency is noted.
    if (!o.feePaid.isEmpty())
        parts << (QStringLiteral("fee paid ") + o.feePaid + QLatin1Char(' ') + o.feeCurrency).trimmed();
    if (!o.paymentReceived.isEmpty())
        parts << (QStringLiteral("payment received ") + o.paymentReceived + QLatin1Char(' ') + o.paymentCurrency).trimmed();
    if (o.paidOn.isValid())
        parts << QStringLiteral("paid on ") + CodeMod::ShownDate(o.paidOn);
    return parts.join(QStringLiteral(", "));
}

OutNowReader::OutNowReader(const QString& dataFolder, const QDate& today) : m_today(today)
{
    const QString folder = dataFolder.endsWith(QLatin1Char('/')) ? dataFolder : dataFolder + QLatin1Char('/');
    m_db = std::make_unique<Engine::Database>(folder + QLatin1String(DatabaseFile), Engine::Database::OpenMode::ReadOnly);
    ReadThroughMemoryMap(*m_db);
    QStringList titles;
    for (const char* file : {"Current.mdb", "Historic.mdb"}) {
        const QString path = folder + QLatin1String(file);
        if (!QFileInfo(path).isFile())
            continue;
        // The alias counts the files found so far: with both present they are works0 and works1,
        // and if Current.mdb is missing, Historic.mdb becomes works0.
        const QString alias = QStringLiteral("works%1").arg(titles.size());
        m_db->attach(path, alias);
        // The link is stored as text and the works' Record Number is compared as an integer, hence
        // the CAST. coalesce takes the first title found, so Current.mdb goes before Historic.mdb.
        titles << QStringLiteral("(SELECT [Title] FROM %1.[Current] WHERE [Record Number] = CAST(m.[LinkToCurrentDb] AS INTEGER))").arg(alias);
    }
    // SQLite's coalesce needs at least two arguments; the two NULLs keep the query valid when
    // neither works file exists.
    titles << QStringLiteral("NULL") << QStringLiteral("NULL");
    const bool upgraded = IsUpgraded(*m_db);
    // read takes these columns by position: work, market, date, market name, title, number. Before
    // the upgrade the rowid stands in for the number.
    m_select = QStringLiteral("SELECT m.[LinkToCurrentDb], m.[LinkToMarketsDb], m.[Date ], m.[Business Name], coalesce(") + titles.join(QStringLiteral(", "))
        + QStringLiteral("), ") + (upgraded ? QStringLiteral("m.[Record Number]") : QStringLiteral("m.rowid")) + QStringLiteral(" FROM [MktAssoc] m");
    // Without the present layout m_answered stays empty, so every association counts as still out.
    if (upgraded)
        m_answered = QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM [Outcomes] o WHERE o.[LinkToMktAssocDb] = m.[Record Number] AND ")
            + FinalAnswerSql(QStringLiteral("o.[Answer]")) + QLatin1Char(')');
}

OutNowReader::~OutNowReader() = default;

// Reads on to at least `count` rows and then to the end of that row's date,
// one row per association, each date's rows by market name.
QList<OutRow> OutNowReader::read(Engine::Statement& st, int count, bool dated)
{
    QList<OutRow> rows;
    QVariant runDate;
    qsizetype runStart = 0;
    // Sorts the rows since runStart, those of one date, and leaves earlier dates alone. The stable
    // sort keeps rows with the same market name in the order they were fetched.
    auto closeRun = [&] {
        std::stable_sort(rows.begin() + runStart, rows.end(), [](const OutRow& a, const OutRow& b) { return a.market < b.market; });
        runStart = rows.size();
    };
    bool more = false;
    while ((more = st.step())) {
        const QVariant date = st.value(2);
        // The count is tested where the date changes. With count 2 and dates A, A, A, B the third
        // A is still taken; at B there are 3 rows and reading stops. The B row is not kept, but
        // the next piece starts after A and fetches it again.
        if (dated && rows.size() > runStart && date != runDate) {
            closeRun();
            if (rows.size() >= count)
                break;
        }
        runDate = date;
        OutRow r;
        r.submission = {st.int64(5), st.text(0), st.text(1), dateOf(date)};
        r.market = st.text(3);
        r.title = st.text(4);
        // An undated submission keeps the default daysOut, and one dated after today gets a
        // negative number.
        if (r.submission.sent.isValid())
            r.daysOut = int(r.submission.sent.daysTo(m_today));
        rows << r;
    }
    // Sorts the last date's rows when the statement ran out; after a break that run is closed
    // already and this sorts nothing.
    closeRun();
    st.reset();
    if (dated) {
        // more is still true after a break, and runDate is then the last date returned. If the
        // statement ran out, the dated rows are finished and the undated ones are next.
        if (!more)
            m_phase = Phase::Undated;
        else
            m_after = runDate;
    }
    return rows;
}

// Returns the dated submissions piece by piece, oldest first, then the undated ones in a single
// piece. A piece can be longer than count, as a date is not split. An empty list comes back just
// when nothing is left.
QList<OutRow> OutNowReader::next(int count)
{
    if (m_phase == Phase::Dated) {
        // Each piece begins a fresh statement after the last date returned,
        // so no read lock outlives it.
        Engine::Statement st = m_db->prepare(m_select + (m_after.isNull() ? QStringLiteral(" WHERE m.[Date ] IS NOT NULL") : QStringLiteral(" WHERE m.[Date ] > ?"))
                                             + m_answered + QStringLiteral(" ORDER BY m.[Date ]"));
        if (!m_after.isNull())
            st.bind(1, m_after);
        QList<OutRow> rows = read(st, std::max(count, 1), true);
        // No rows here means the dated ones had run out, so this goes straight on to the undated
        // rows instead of handing back an empty piece too early.
        if (!rows.isEmpty() || m_phase != Phase::Undated)
            return rows;
    }
    if (m_phase == Phase::Undated) {
        Engine::Statement st = m_db->prepare(m_select + QStringLiteral(" WHERE m.[Date ] IS NULL") + m_answered);
        // Undated rows form one run sorted by market name; read doesn't look at the count for
        // them.
        QList<OutRow> rows = read(st, 0, false);
        m_phase = Phase::Done;
        return rows;
    }
    return {};
}

QList<OutRow> OutNow(const QString& dataFolder, const QDate& today)
{
    OutNowReader reader(dataFolder, today);
    QList<OutRow> rows;
    // 4096 is the least a dated piece aims for, not a limit. The loop asks atEnd rather than
    // testing for an empty piece.
    while (!reader.atEnd())
        rows << reader.next(4096);
    return rows;
}

QList<Earlier> EarlierSubmissions(Engine::Database& db, const QString& work, const QString& market)
{
    QList<Earlier> out;
    const bool upgraded = IsUpgraded(db);
    // Both queries give the same four columns, so one loop reads either; without the upgrade the
    // answer is '' and its date NULL, and the rows count as unanswered.
    Engine::Statement st = db.prepare(
        upgraded ? QStringLiteral("SELECT m.[Date ], m.[Business Name], coalesce(o.[Answer], ''), o.[Answer Date] FROM [MktAssoc] m "
                                  "LEFT JOIN [Outcomes] o ON o.[LinkToMktAssocDb] = m.[Record Number] "
                                  "WHERE m.[LinkToCurrentDb] = ? AND m.[LinkToMarketsDb] = ? ORDER BY m.[Date ], m.[Record Number]")
                 : QStringLiteral("SELECT [Date ], [Business Name], '', NULL FROM [MktAssoc] WHERE [LinkToCurrentDb] = ? AND "
                                  "[LinkToMarketsDb] = ? ORDER BY [Date ], rowid"));
    st.bindAll({work, market});
    while (st.step()) {
        const QString answer = st.text(2);
        // Rows without a decision and rejections are kept, as GuardText has words for those two;
        // other final answers, such as a withdrawal, are passed over.
        if (IsFinal(answer) && answer != QLatin1String(Rejected))
            continue;
        out << Earlier{dateOf(st.value(0)), st.text(1), answer, dateOf(st.value(3))};
    }
    return out;
}

// Needs the present layout, as it names the Record Number and the outcomes' table without asking
// IsUpgraded first.
QList<Outstanding> OtherUnanswered(Engine::Database& db, const Submission& accepted)
{
    QList<Outstanding> out;
    // [Date ] IS NULL is 0 for dated rows and 1 for undated ones, so sorting by it first puts the
    // undated last; by itself SQLite would put NULL in front.
    Engine::Statement st = db.prepare(
        QStringLiteral("SELECT m.[Record Number], m.[LinkToMarketsDb], m.[Date ], m.[Business Name], m.[E-Mail] FROM [MktAssoc] m WHERE "
                       "m.[LinkToCurrentDb] = ? AND m.[Record Number] <> ? AND NOT EXISTS (SELECT 1 FROM [Outcomes] o WHERE "
                       "o.[LinkToMktAssocDb] = m.[Record Number] AND ")
        + FinalAnswerSql(QStringLiteral("o.[Answer]")) + QStringLiteral(") ORDER BY m.[Date ] IS NULL, m.[Date ], m.[Record Number]"));
    st.bindAll({accepted.work, qlonglong(accepted.number)});
    while (st.step())
        out << Outstanding{{st.int64(0), accepted.work, st.text(1), dateOf(st.value(2))}, st.text(3), st.text(4)};
    return out;
}

void MarkWithdrawn(Engine::Database& db, const QList<Submission>& submissions, const QDate& day)
{
    // One transaction around the loop: either the whole list is marked or, if a write fails, none
    // of it.
    Engine::Transaction t(db);
    for (const Submission& s : submissions) {
        // Starting from the stored outcome keeps the fee and payment already noted, as Write
        // replaces the whole row.
        Outcome o = Read(db, s.number).value_or(Outcome());
        o.answer = QString::fromLatin1(Withdrawn);
        o.answerDate = day;
        Write(db, s.number, o);
    }
    t.commit();
}

QString WithdrawalText(const Outstanding& o, const QString& title)
{
    return QStringLiteral("Dear %1,\n\nI am writing to withdraw \"%2\", which I sent to you on %3, as it has been "
                          "accepted elsewhere.\n\nThank you for your time and consideration.\n")
        .arg(o.marketName, title,
             o.submission.sent.isValid() ? o.submission.sent.toString(QStringLiteral("MM/dd/yyyy")) : QStringLiteral("an earlier date"));
}

QUrl WithdrawalMail(const Outstanding& o, const QString& title)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(o.email);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Withdrawal of \"%1\"").arg(title));
    // The body is WithdrawalText's, so the mail and the text shown elsewhere can't drift apart.
    // The address is merely built here; nothing is sent.
    query.addQueryItem(QStringLiteral("body"), WithdrawalText(o, title));
    url.setQuery(query);
    return url;
}

QString GuardText(const QList<Earlier>& earlier)
{
    QStringList lines;
    auto day = [](const QDate& d) { return d.isValid() ? CodeMod::ShownDate(d) : QStringLiteral("an unknown date"); };
    for (const Earlier& e : earlier) {
        // Both no answer and an undecided one come here, worded differently. The other branch says
        // "refused" for any final answer, which relies on EarlierSubmissions letting no final
        // answer but a rejection through.
        if (!IsFinal(e.answer))
            lines << QStringLiteral("already sent to ") + e.marketName + QStringLiteral(" on ") + day(e.sent)
                         + (e.answer.isEmpty() ? QStringLiteral(", no answer yet") : QStringLiteral(", ") + e.answer.toLower() + QStringLiteral(", no decision yet"));
        else
            lines << QStringLiteral("refused on ") + day(e.answerDate.isValid() ? e.answerDate : e.sent);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace Outcomes
