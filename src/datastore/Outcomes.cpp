#include "datastore/Outcomes.h"

#include "engine/Engine.h"
#include "base/QbxError.h"

#include <QFileInfo>
#include <QLocale>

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

bool IsUpgraded(Engine::Database& db) { return db.tableExists(QString::fromLatin1(Table)); }

bool IsUpgraded(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    return IsUpgraded(db);
}

bool NeedsUpgrade(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isWritable())
        return false;
    Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
    return !IsUpgraded(db);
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
    db.exec(create);
    db.exec(QStringLiteral("CREATE INDEX [Outcomes by submission] ON ") + q(table)
            + QStringLiteral(" ([LinkToCurrentDb], [LinkToMarketsDb], [Date ])"));
    // A deleted association takes its outcome along, unless another row is
    // still the same submission. The outcome is looked for first, so that
    // deleting an association without one reads nothing else.
    db.exec(QStringLiteral("CREATE TRIGGER [Outcomes follow deleted associations] AFTER DELETE ON ") + assoc
            + QStringLiteral(" WHEN EXISTS (SELECT 1 FROM ") + q(table) + QStringLiteral(" o WHERE ") + sameKey(QStringLiteral("o"), QStringLiteral("old"))
            + QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM ") + assoc + QStringLiteral(" m WHERE ") + sameKey(QStringLiteral("m"), QStringLiteral("old"))
            + QStringLiteral(") BEGIN DELETE FROM ") + q(table) + QStringLiteral(" WHERE ") + sameKey(QString(), QStringLiteral("old"))
            + QStringLiteral("; END"));
    // A changed date or link carries the outcome to the new submission,
    // unless another row keeps the old one or the new one has an outcome.
    db.exec(QStringLiteral("CREATE TRIGGER [Outcomes follow changed associations] AFTER UPDATE OF [Date ], [LinkToCurrentDb], "
                           "[LinkToMarketsDb] ON ")
            + assoc + QStringLiteral(" WHEN NOT (") + sameKey(QStringLiteral("new"), QStringLiteral("old"))
            + QStringLiteral(") AND EXISTS (SELECT 1 FROM ") + q(table) + QStringLiteral(" o WHERE ") + sameKey(QStringLiteral("o"), QStringLiteral("old"))
            + QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM ") + q(table) + QStringLiteral(" o WHERE ") + sameKey(QStringLiteral("o"), QStringLiteral("new"))
            + QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM ") + assoc + QStringLiteral(" m WHERE ") + sameKey(QStringLiteral("m"), QStringLiteral("old"))
            + QStringLiteral(") BEGIN UPDATE ") + q(table)
            + QStringLiteral(" SET [LinkToCurrentDb] = new.[LinkToCurrentDb], [LinkToMarketsDb] = new.[LinkToMarketsDb], "
                             "[Date ] = new.[Date ] WHERE ")
            + sameKey(QString(), QStringLiteral("old")) + QStringLiteral("; END"));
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
                             if (IsUpgraded(db)) {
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

} // namespace Outcomes
