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

std::function<void()>& upgradeHook()
{
    static std::function<void()> hook;
    return hook;
}

QString q(const QString& name) { return Engine::quoteIdentifier(name); }

QVariant stored(const QDate& d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); }

QDate dateOf(const QVariant& v) { return v.isNull() ? QDate() : QDate::fromString(v.toString().left(10), Qt::ISODate); }

// "[LinkToCurrentDb] IS <a>.[LinkToCurrentDb] AND ..." over the key fields.
QString sameKey(const QString& left, const QString& right)
{
    QStringList parts;
    for (const char* f : {"LinkToCurrentDb", "LinkToMarketsDb", "Date "}) {
        const QString name = q(QString::fromLatin1(f));
        parts << (left.isEmpty() ? name : left + QLatin1Char('.') + name) + QStringLiteral(" IS ")
                     + (right == QLatin1String("?") ? right : right + QLatin1Char('.') + name);
    }
    return parts.join(QStringLiteral(" AND "));
}

} // namespace

QList<FieldDef> Fields()
{
    return {{QStringLiteral("LinkToCurrentDb"), dbText, 20}, {QStringLiteral("LinkToMarketsDb"), dbText, 20},
            {QStringLiteral("Date "), dbDate, 8},            {QStringLiteral("Answer Date"), dbDate, 8},
            {QStringLiteral("Answer"), dbText, 20},          {QStringLiteral("Fee Paid"), dbText, 12},
            {QStringLiteral("Fee Currency"), dbText, 3},     {QStringLiteral("Payment Received"), dbText, 12},
            {QStringLiteral("Payment Currency"), dbText, 3}};
}

QStringList Answers()
{
    return {QString::fromLatin1(Accepted), QString::fromLatin1(Rejected), QString::fromLatin1(Withdrawn),
            QStringLiteral("Revise and resubmit"), QStringLiteral("No answer expected"), QStringLiteral("Lost")};
}

QString DefaultCurrency()
{
    const QString code = QLocale::system().currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("USD") : code.left(3);
}

std::optional<QString> NormaliseValue(const QString& field, const QString& text, QString* why)
{
    const QString t = text.trimmed();
    auto refuse = [&](const QString& reason) -> std::optional<QString> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (t.isEmpty())
        return QString();
    if (field == QLatin1String("Answer")) {
        for (const QString& a : Answers())
            if (a.compare(t, Qt::CaseInsensitive) == 0)
                return a;
        return refuse(QStringLiteral("The answer must be one of these:  ") + Answers().join(QStringLiteral(", "))
                      + QStringLiteral(", or nothing."));
    }
    if (field == QLatin1String("Fee Paid") || field == QLatin1String("Payment Received")) {
        static const QRegularExpression amount(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
        QString a = t;
        a.remove(QLatin1Char(' '));
        if (!amount.match(a).hasMatch())
            return refuse(QStringLiteral("An amount is a number such as 25 or 12.50, without its currency."));
        return a;
    }
    if (field == QLatin1String("Fee Currency") || field == QLatin1String("Payment Currency")) {
        static const QRegularExpression code(QStringLiteral("^[A-Za-z]{3}$"));
        if (!code.match(t).hasMatch())
            return refuse(QStringLiteral("A currency is given by its three-letter code, such as USD or EUR."));
        return t.toUpper();
    }
    return t;
}

std::optional<QString> NormaliseTypedValue(const QString& field, const QString& text, QString* why)
{
    if (field != QLatin1String("Fee Paid") && field != QLatin1String("Payment Received"))
        return NormaliseValue(field, text, why);
    const QLocale locale;
    const QString point = locale.decimalPoint();
    const bool pointTaken = point == QLatin1String(".") || locale.groupSeparator() != QLatin1String(".");
    // "." where the locale groups with it would read "1.250" as 1.25: refused.
    bool refused = false;
    QString a;
    for (const QChar c : text) {
        if (c.isSpace())
            continue; // blanks, and the no-break spaces some locales group with
        if (c == point || (pointTaken && c == QLatin1Char('.')))
            a += QLatin1Char('.');
        else if (c == QLatin1Char('.'))
            refused = true;
        else
            a += c;
    }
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
    return QString();
}

void ReadThroughMemoryMap(Engine::Database& db)
{
    // Attached files (the works' titles) take the same setting.
    db.exec(QStringLiteral("PRAGMA mmap_size = 1073741824"));
}

bool IsUpgraded(Engine::Database& db)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE (type = 'table' AND name = ?) OR (type = 'view' AND name = ?)"),
                     {QString::fromLatin1(Table), QString::fromLatin1(View)})
               .toInt()
        == 2;
}

bool IsUpgraded(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    return IsUpgraded(db);
}

bool IsWhole(Engine::Database& db)
{
    return IsUpgraded(db)
        && db.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'index' AND name IN (?, ?)"),
                     {QString::fromLatin1(DateIndex), QString::fromLatin1(MarketIndex)})
                   .toInt()
               == 2;
}

bool NeedsUpgrade(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isWritable())
        return false;
    Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
    return !IsWhole(db);
}

void CreateLayout(Engine::Database& db)
{
    const QString table = QString::fromLatin1(Table);
    const QString assoc = q(QStringLiteral("MktAssoc"));
    // The table is the schema's usual text (VARCHAR(n) with its length check,
    // DATETIME for dates), with the answer held to the fixed list and the
    // amounts to decimal numbers.
    QString create = Schema::CreateTableStatement(table, Fields());
    QStringList answers;
    for (const QString& a : Answers())
        answers << QLatin1Char('\'') + a + QLatin1Char('\'');
    create.chop(1);
    create += QStringLiteral(", CHECK([Answer] IN ('', ") + answers.join(QStringLiteral(", ")) + QStringLiteral("))");
    for (const char* amount : {"Fee Paid", "Payment Received"}) {
        const QString a = q(QString::fromLatin1(amount));
        create += QStringLiteral(", CHECK(%1 = '' OR (%1 NOT GLOB '*[^0-9.]*' AND %1 GLOB '*[0-9]*' AND %1 NOT GLOB '*.*.*'))").arg(a);
    }
    create += QLatin1Char(')');
    db.exec(create.replace(0, 12, QStringLiteral("CREATE TABLE IF NOT EXISTS")));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS [Outcomes by submission] ON ") + q(table)
            + QStringLiteral(" ([LinkToCurrentDb], [LinkToMarketsDb], [Date ])"));
    // Out Now reads the submissions in the order they were sent.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + q(QString::fromLatin1(DateIndex)) + QStringLiteral(" ON ") + assoc
            + QStringLiteral(" ([Date ], [LinkToCurrentDb], [LinkToMarketsDb])"));
    // The market statistics read them market by market, a submission's rows
    // side by side (the name too, so the table itself isn't read).
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + q(QString::fromLatin1(MarketIndex)) + QStringLiteral(" ON ") + assoc
            + QStringLiteral(" ([LinkToMarketsDb], [LinkToCurrentDb], [Date ], [Business Name])"));
    // A deleted association takes its outcome along, unless another row is
    // still the same submission. The outcome is looked for first, so that
    // deleting an association without one reads nothing else.
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS [Outcomes follow deleted associations] AFTER DELETE ON ") + assoc
            + QStringLiteral(" WHEN EXISTS (SELECT 1 FROM ") + q(table) + QStringLiteral(" o WHERE ") + sameKey(QStringLiteral("o"), QStringLiteral("old"))
            + QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM ") + assoc + QStringLiteral(" m WHERE ") + sameKey(QStringLiteral("m"), QStringLiteral("old"))
            + QStringLiteral(") BEGIN DELETE FROM ") + q(table) + QStringLiteral(" WHERE ") + sameKey(QString(), QStringLiteral("old"))
            + QStringLiteral("; END"));
    // A changed date or link carries the outcome to the new submission,
    // unless another row keeps the old one or the new one has an outcome.
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS [Outcomes follow changed associations] AFTER UPDATE OF [Date ], [LinkToCurrentDb], "
                           "[LinkToMarketsDb] ON ")
            + assoc + QStringLiteral(" WHEN NOT (") + sameKey(QStringLiteral("new"), QStringLiteral("old"))
            + QStringLiteral(") AND EXISTS (SELECT 1 FROM ") + q(table) + QStringLiteral(" o WHERE ") + sameKey(QStringLiteral("o"), QStringLiteral("old"))
            + QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM ") + q(table) + QStringLiteral(" o WHERE ") + sameKey(QStringLiteral("o"), QStringLiteral("new"))
            + QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM ") + assoc + QStringLiteral(" m WHERE ") + sameKey(QStringLiteral("m"), QStringLiteral("old"))
            + QStringLiteral(") BEGIN UPDATE ") + q(table)
            + QStringLiteral(" SET [LinkToCurrentDb] = new.[LinkToCurrentDb], [LinkToMarketsDb] = new.[LinkToMarketsDb], "
                             "[Date ] = new.[Date ] WHERE ")
            + sameKey(QString(), QStringLiteral("old")) + QStringLiteral("; END"));
    // Every association with its outcome, for the associations window's
    // outcome columns: the outcome's fields first, then the association's,
    // then the association's rowid (the record set's key).
    QStringList outcomeColumns;
    for (const FieldDef& f : Fields().mid(KeyFieldCount))
        outcomeColumns << QStringLiteral("o.") + q(f.name);
    const QString view = q(QString::fromLatin1(View));
    db.exec(QStringLiteral("CREATE VIEW IF NOT EXISTS ") + view + QStringLiteral(" AS SELECT ") + outcomeColumns.join(QStringLiteral(", "))
            + QStringLiteral(", m.*, m.rowid AS rowid FROM ") + assoc + QStringLiteral(" m LEFT JOIN ") + q(table) + QStringLiteral(" o ON ")
            + sameKey(QStringLiteral("o"), QStringLiteral("m")));
    // Editing an outcome through the view replaces the submission's outcome;
    // one left with nothing in it is removed. The association's own fields
    // are not changed through the view.
    QStringList values, empty;
    for (const FieldDef& f : Fields().mid(KeyFieldCount)) {
        const QString v = QStringLiteral("new.") + q(f.name);
        values << (f.type == dbDate ? QStringLiteral("nullif(%1, '')").arg(v) : QStringLiteral("coalesce(%1, '')").arg(v));
        empty << QStringLiteral("coalesce(%1, '') = ''").arg(v);
    }
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS [Outcomes edited] INSTEAD OF UPDATE ON ") + view + QStringLiteral(" BEGIN DELETE FROM ")
            + q(table) + QStringLiteral(" WHERE ") + sameKey(QString(), QStringLiteral("old")) + QStringLiteral("; INSERT INTO ") + q(table)
            + QStringLiteral(" SELECT old.[LinkToCurrentDb], old.[LinkToMarketsDb], old.[Date ], ") + values.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE NOT (") + empty.join(QStringLiteral(" AND ")) + QStringLiteral("); END"));
}

void SetUpgradeHookForTesting(std::function<void()> hook) { upgradeHook() = std::move(hook); }

bool Upgrade(const QString& path)
{
    return withTrail(QStringLiteral("Outcomes.Upgrade"),
                     QStringLiteral("The ''Markets-Associations'' database couldn't be given its table of outcomes; it is as it was."), [&] {
                         Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
                         // BEGIN IMMEDIATE: the check and the change see the same file.
                         db.exec(QStringLiteral("BEGIN IMMEDIATE"));
                         try {
                             if (IsWhole(db)) {
                                 db.exec(QStringLiteral("ROLLBACK"));
                                 return false;
                             }
                             CreateLayout(db);
                             if (upgradeHook())
                                 upgradeHook()();
                             db.exec(QStringLiteral("COMMIT"));
                         } catch (...) {
                             if (db.inTransaction())
                                 db.exec(QStringLiteral("ROLLBACK"));
                             throw;
                         }
                         return true;
                     });
}

std::optional<Outcome> Read(Engine::Database& db, const Submission& s)
{
    Engine::Statement st = db.prepare(QStringLiteral("SELECT [Answer Date], [Answer], [Fee Paid], [Fee Currency], [Payment Received], "
                                                     "[Payment Currency] FROM ")
                                      + q(QString::fromLatin1(Table)) + QStringLiteral(" WHERE [LinkToCurrentDb] IS ? AND "
                                                                                       "[LinkToMarketsDb] IS ? AND [Date ] IS ? LIMIT 1"));
    st.bindAll({s.work, s.market, stored(s.sent)});
    if (!st.step())
        return std::nullopt;
    return Outcome{dateOf(st.value(0)), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)};
}

bool HasAssociation(Engine::Database& db, const Submission& s)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM [MktAssoc] WHERE ") + sameKey(QString(), QStringLiteral("?")) + QStringLiteral(")"),
                     {s.work, s.market, stored(s.sent)})
        .toBool();
}

void Write(Engine::Database& db, const Submission& s, const Outcome& o)
{
    const QString table = q(QString::fromLatin1(Table));
    const QVariantList key{s.work, s.market, stored(s.sent)};
    Engine::Transaction t(db);
    db.exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + sameKey(QString(), QStringLiteral("?")), key);
    if (o != Outcome())
        db.exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                key + QVariantList{stored(o.answerDate), o.answer, o.feePaid, o.feeCurrency, o.paymentReceived, o.paymentCurrency});
    t.commit();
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
        const QString alias = QStringLiteral("works%1").arg(titles.size());
        m_db->attach(path, alias);
        titles << QStringLiteral("(SELECT [Title] FROM %1.[Current] WHERE [Record Number] = CAST(m.[LinkToCurrentDb] AS INTEGER))").arg(alias);
    }
    titles << QStringLiteral("NULL") << QStringLiteral("NULL");
    m_select = QStringLiteral("SELECT m.[LinkToCurrentDb], m.[LinkToMarketsDb], m.[Date ], m.[Business Name], coalesce(") + titles.join(QStringLiteral(", "))
        + QStringLiteral(") FROM [MktAssoc] m");
    if (IsUpgraded(*m_db))
        m_answered = QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM [Outcomes] o WHERE ") + sameKey(QStringLiteral("o"), QStringLiteral("m"))
            + QStringLiteral(" AND o.[Answer] <> '')");
}

OutNowReader::~OutNowReader() = default;

// Reads on to at least `count` rows and then to the end of that row's date,
// one row per work, market and date (the market's least name), each date's
// rows by market name.
QList<OutRow> OutNowReader::read(Engine::Statement& st, int count, bool dated)
{
    QList<OutRow> rows;
    QVariant runDate;
    QHash<QPair<QString, QString>, int> run; // work and market -> row of this date
    qsizetype runStart = 0;
    auto closeRun = [&] {
        std::stable_sort(rows.begin() + runStart, rows.end(), [](const OutRow& a, const OutRow& b) { return a.market < b.market; });
        runStart = rows.size();
        run.clear();
    };
    bool more = false;
    while ((more = st.step())) {
        const QVariant date = st.value(2);
        if (dated && rows.size() > runStart && date != runDate) {
            closeRun();
            if (rows.size() >= count)
                break;
        }
        runDate = date;
        const QPair<QString, QString> key(st.text(0), st.text(1));
        const QString market = st.text(3);
        if (const auto seen = run.constFind(key); seen != run.constEnd()) {
            OutRow& r = rows[*seen];
            r.market = std::min(r.market, market);
            continue;
        }
        OutRow r;
        r.submission = {key.first, key.second, dateOf(date)};
        r.market = market;
        r.title = st.text(4);
        if (r.submission.sent.isValid())
            r.daysOut = int(r.submission.sent.daysTo(m_today));
        run.insert(key, int(rows.size()));
        rows << r;
    }
    closeRun();
    st.reset();
    if (dated) {
        if (!more)
            m_phase = Phase::Undated;
        else
            m_after = runDate;
    }
    return rows;
}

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
        if (!rows.isEmpty() || m_phase != Phase::Undated)
            return rows;
    }
    if (m_phase == Phase::Undated) {
        Engine::Statement st = m_db->prepare(m_select + QStringLiteral(" WHERE m.[Date ] IS NULL") + m_answered);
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
    while (!reader.atEnd())
        rows << reader.next(4096);
    return rows;
}

QList<Earlier> EarlierSubmissions(Engine::Database& db, const QString& work, const QString& market)
{
    QList<Earlier> out;
    const bool upgraded = IsUpgraded(db);
    Engine::Statement st = db.prepare(
        upgraded ? QStringLiteral("SELECT m.[Date ], min(m.[Business Name]), coalesce(o.[Answer], ''), o.[Answer Date] FROM [MktAssoc] m "
                                  "LEFT JOIN [Outcomes] o ON ")
                       + sameKey(QStringLiteral("o"), QStringLiteral("m"))
                       + QStringLiteral(" WHERE m.[LinkToCurrentDb] = ? AND m.[LinkToMarketsDb] = ? GROUP BY m.[Date ] ORDER BY m.[Date ]")
                 : QStringLiteral("SELECT [Date ], min([Business Name]), '', NULL FROM [MktAssoc] WHERE [LinkToCurrentDb] = ? AND "
                                  "[LinkToMarketsDb] = ? GROUP BY [Date ] ORDER BY [Date ]"));
    st.bindAll({work, market});
    while (st.step()) {
        const QString answer = st.text(2);
        if (!answer.isEmpty() && answer != QLatin1String(Rejected))
            continue;
        out << Earlier{dateOf(st.value(0)), st.text(1), answer, dateOf(st.value(3))};
    }
    return out;
}

QList<Outstanding> OtherUnanswered(Engine::Database& db, const Submission& accepted)
{
    QList<Outstanding> out;
    Engine::Statement st = db.prepare(
        QStringLiteral("SELECT m.[LinkToMarketsDb], m.[Date ], min(m.[Business Name]), max(m.[E-Mail]) FROM [MktAssoc] m WHERE "
                       "m.[LinkToCurrentDb] = ? AND NOT (m.[LinkToMarketsDb] IS ? AND m.[Date ] IS ?) AND NOT EXISTS (SELECT 1 FROM [Outcomes] o WHERE ")
        + sameKey(QStringLiteral("o"), QStringLiteral("m"))
        + QStringLiteral(" AND o.[Answer] <> '') GROUP BY m.[LinkToMarketsDb], m.[Date ] ORDER BY m.[Date ] IS NULL, m.[Date ]"));
    st.bindAll({accepted.work, accepted.market, stored(accepted.sent)});
    while (st.step())
        out << Outstanding{{accepted.work, st.text(0), dateOf(st.value(1))}, st.text(2), st.text(3)};
    return out;
}

void MarkWithdrawn(Engine::Database& db, const QList<Submission>& submissions, const QDate& day)
{
    Engine::Transaction t(db);
    for (const Submission& s : submissions) {
        Outcome o = Read(db, s).value_or(Outcome());
        o.answer = QString::fromLatin1(Withdrawn);
        o.answerDate = day;
        Write(db, s, o);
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
    query.addQueryItem(QStringLiteral("body"), WithdrawalText(o, title));
    url.setQuery(query);
    return url;
}

QString GuardText(const QList<Earlier>& earlier)
{
    QStringList lines;
    auto day = [](const QDate& d) { return d.isValid() ? CodeMod::ShownDate(d) : QStringLiteral("an unknown date"); };
    for (const Earlier& e : earlier) {
        if (e.answer.isEmpty())
            lines << QStringLiteral("already sent to ") + e.marketName + QStringLiteral(" on ") + day(e.sent) + QStringLiteral(", no answer yet");
        else
            lines << QStringLiteral("refused on ") + day(e.answerDate.isValid() ? e.answerDate : e.sent);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace Outcomes
