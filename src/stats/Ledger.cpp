#include "stats/Ledger.h"

#include "base/QbxError.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "stats/WorkTitles.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace Stats {

namespace {

constexpr int OverflowError = 6;

QbxError overflow() { return QbxError(OverflowError, QStringLiteral("Overflow: an amount is too large to be added up")); }

qint64 checkedAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw overflow();
    return sum;
}

QDate dateOf(const QVariant& v) { return v.isNull() ? QDate() : QDate::fromString(v.toString().left(10), Qt::ISODate); }

// The year of the first valid date of those given, in order; 0 for none.
int yearOf(std::initializer_list<QDate> dates)
{
    for (const QDate& d : dates)
        if (d.isValid())
            return d.year();
    return 0;
}

// The rows' amounts added up per group (a work or a market: `keyOf`) and
// currency, named by `nameOf`, in the order of the names, keys, currencies.
QList<GroupTotal> groupTotals(const QList<LedgerRow>& rows, QString LedgerRow::*keyOf, QString LedgerRow::*nameOf)
{
    QHash<std::pair<QString, QString>, qsizetype> at;
    QList<GroupTotal> out;
    auto total = [&](const LedgerRow& r, const QString& currency) -> GroupTotal& {
        const auto key = std::make_pair(r.*keyOf, currency);
        auto it = at.constFind(key);
        if (it == at.cend()) {
            it = at.insert(key, out.size());
            out << GroupTotal{r.*keyOf, r.*nameOf, currency, 0, Amount(), Amount()};
        }
        return out[*it];
    };
    for (const LedgerRow& r : rows) {
        const bool sameCurrency = r.fee && r.payment && r.feeCurrency == r.paymentCurrency;
        if (r.fee) {
            GroupTotal& t = total(r, r.feeCurrency);
            t.fees += *r.fee;
            ++t.submissions;
        }
        if (r.payment) {
            GroupTotal& t = total(r, r.paymentCurrency);
            t.payments += *r.payment;
            if (!sameCurrency)
                ++t.submissions;
        }
    }
    std::sort(out.begin(), out.end(), [](const GroupTotal& a, const GroupTotal& b) {
        if (const int c = a.name.compare(b.name, Qt::CaseInsensitive))
            return c < 0;
        if (a.key != b.key)
            return a.key < b.key;
        return a.currency < b.currency;
    });
    return out;
}

} // namespace

std::optional<Amount> Amount::Parse(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^(\\d*)(?:\\.(\\d*))?$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = plain.match(t);
    if (t.isEmpty() || !m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(2) == 0))
        return std::nullopt;
    const QString whole = m.captured(1), fraction = m.captured(2);
    const int decimals = std::max(2, int(fraction.size()));
    if (decimals > 15)
        return std::nullopt;
    qint64 units = 0;
    const QString digits = whole + fraction.leftJustified(decimals, QLatin1Char('0'));
    for (QChar c : digits) {
        if (__builtin_mul_overflow(units, qint64(10), &units) || __builtin_add_overflow(units, qint64(c.digitValue()), &units))
            return std::nullopt;
    }
    return Amount(units, decimals);
}

Amount Amount::scaledTo(int decimals) const
{
    qint64 units = m_units;
    for (int d = m_decimals; d < decimals; ++d)
        if (__builtin_mul_overflow(units, qint64(10), &units))
            throw overflow();
    return Amount(units, decimals);
}

Amount Amount::operator+(const Amount& other) const
{
    const int decimals = std::max(m_decimals, other.m_decimals);
    return Amount(checkedAdd(scaledTo(decimals).m_units, other.scaledTo(decimals).m_units), decimals);
}

Amount Amount::operator-(const Amount& other) const
{
    const int decimals = std::max(m_decimals, other.m_decimals);
    qint64 difference = 0;
    if (__builtin_sub_overflow(scaledTo(decimals).m_units, other.scaledTo(decimals).m_units, &difference))
        throw overflow();
    return Amount(difference, decimals);
}

bool Amount::operator==(const Amount& other) const
{
    const int decimals = std::max(m_decimals, other.m_decimals);
    return scaledTo(decimals).m_units == other.scaledTo(decimals).m_units;
}

QString Amount::toString() const
{
    // The magnitude's digits, with at least one before the point.
    const quint64 magnitude = m_units < 0 ? quint64(0) - quint64(m_units) : quint64(m_units);
    QString digits = QString::number(magnitude).rightJustified(m_decimals + 1, QLatin1Char('0'));
    digits.insert(digits.size() - m_decimals, QLatin1Char('.'));
    return m_units < 0 ? QLatin1Char('-') + digits : digits;
}

double Amount::toDouble() const
{
    double v = double(m_units);
    for (int d = 0; d < m_decimals; ++d)
        v /= 10;
    return v;
}

int LedgerRow::feeYear() const { return yearOf({sent, answered}); }
int LedgerRow::paymentYear() const { return yearOf({paidOn, answered, sent}); }

QList<GroupTotal> TotalsByWork(const QList<LedgerRow>& rows) { return groupTotals(rows, &LedgerRow::work, &LedgerRow::title); }
QList<GroupTotal> TotalsByMarket(const QList<LedgerRow>& rows) { return groupTotals(rows, &LedgerRow::market, &LedgerRow::marketName); }

QList<YearTotal> TotalsOf(const QList<LedgerRow>& rows)
{
    // Keyed by (year, currency); the year 0 (no date) sorts after the others.
    using Key = std::pair<int, QString>;
    QMap<Key, YearTotal> totals;
    auto at = [&](int year, const QString& currency) -> YearTotal& {
        YearTotal& t = totals[{year == 0 ? INT_MAX : year, currency}];
        t.year = year;
        t.currency = currency;
        return t;
    };
    for (const LedgerRow& r : rows) {
        if (r.fee)
            at(r.feeYear(), r.feeCurrency).fees += *r.fee;
        if (r.payment)
            at(r.paymentYear(), r.paymentCurrency).payments += *r.payment;
    }
    return totals.values();
}

Ledger ReadLedger(const QString& dataFolder)
{
    return withTrail(QStringLiteral("Ledger.ReadLedger"), QString(), [&] {
        const QString folder = dataFolder.endsWith(QLatin1Char('/')) ? dataFolder : dataFolder + QLatin1Char('/');
        Ledger ledger;
        Engine::Database db(folder + QLatin1String(Outcomes::DatabaseFile), Engine::Database::OpenMode::ReadOnly);
        if (!Outcomes::IsUpgraded(db))
            return ledger;
        // Each outcome with money, with its association's work, market and
        // date (none left: an outcome a repair kept on its own).
        QStringList works;
        {
        Engine::Statement st = db.prepare(QStringLiteral(
            "SELECT m.[LinkToCurrentDb], m.[LinkToMarketsDb], m.[Date ], o.[Answer Date], o.[Answer], o.[Fee Paid], o.[Fee Currency], "
            "o.[Payment Received], o.[Payment Currency], m.[Business Name], o.[Paid On] FROM [Outcomes] o LEFT JOIN [MktAssoc] m ON "
            "m.[Record Number] = o.[LinkToMktAssocDb] WHERE coalesce(o.[Fee Paid], '') <> '' OR coalesce(o.[Payment Received], '') <> ''"));
        while (st.step()) {
            LedgerRow r;
            r.work = st.text(0);
            r.market = st.text(1);
            r.sent = dateOf(st.value(2));
            r.answered = dateOf(st.value(3));
            r.answer = st.text(4);
            r.fee = Amount::Parse(st.text(5));
            r.feeCurrency = st.text(6);
            r.payment = Amount::Parse(st.text(7));
            r.paymentCurrency = st.text(8);
            r.marketName = st.text(9);
            r.paidOn = dateOf(st.value(10));
            if (!r.fee && !r.payment)
                continue;
            works << r.work;
            ledger.rows << r;
        }
        }
        db.close();
        const QHash<QString, QString> titles = ReadWorkTitles(folder, works);
        for (LedgerRow& r : ledger.rows)
            r.title = titles.value(r.work);
        std::stable_sort(ledger.rows.begin(), ledger.rows.end(), [](const LedgerRow& a, const LedgerRow& b) {
            if (a.sent.isValid() != b.sent.isValid())
                return a.sent.isValid();
            if (a.sent != b.sent)
                return a.sent < b.sent;
            if (const int c = a.title.compare(b.title, Qt::CaseInsensitive))
                return c < 0;
            return a.marketName.compare(b.marketName, Qt::CaseInsensitive) < 0;
        });
        ledger.totals = TotalsOf(ledger.rows);
        ledger.works = TotalsByWork(ledger.rows);
        ledger.markets = TotalsByMarket(ledger.rows);
        return ledger;
    });
}

} // namespace Stats
