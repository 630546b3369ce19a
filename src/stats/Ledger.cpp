/*
 * Reads the outcomes that hold a fee or a payment, keeps them as compact rows, and adds their
 * amounts up per year, per work and per market as exact decimals. ReadLedger drives it all: each
 * record becomes a LedgerRow, goes into the yearly totals, and is then packed by
 * LedgerRows::append, which replaces texts and links by integers. Once all rows are in, the titles
 * are read, the rows ordered and the group totals made, in that order, since each step uses what
 * the one before left. The rows themselves never move after being appended; m_order alone says how
 * they are shown. Sums that don't fit in 64 bits raise an error instead of wrapping round.
 */
#include "stats/Ledger.h"

#include "base/QbxError.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"

#include <QFileInfo>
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

// Only the first ten characters are read, so "2026-12-16 06:15:00" gives 16 December 2026. A null
// or a text that is no ISO date gives an invalid QDate, which the rows treat as no date.
QDate dateOf(const QVariant& v) { return v.isNull() ? QDate() : QDate::fromString(v.toString().left(10), Qt::ISODate); }

// The year of the first valid date of those given, in order; 0 for none.
int yearOf(std::initializer_list<QDate> dates)
{
    for (const QDate& d : dates)
        if (d.isValid())
            return d.year();
    return 0;
}

} // namespace

// Digits are gathered into one integer with the point taken out: "12.5" has the fraction "5",
// padded to "50", and becomes 1250 with 2 decimals; "12.345" becomes 12345 with 3. A sign, a
// thousands separator or a currency mark gives nothing.
std::optional<Amount> Amount::Parse(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^(\\d*)(?:\\.(\\d*))?$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = plain.match(t);
    // The pattern lets both parts be empty, so that "12." and ".5" pass; a lone "." would pass
    // too, and is turned away by the two length tests.
    if (t.isEmpty() || !m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(2) == 0))
        return std::nullopt;
    const QString whole = m.captured(1), fraction = m.captured(2);
    const int decimals = std::max(2, int(fraction.size()));
    // The limit also keeps the number of decimals well within the qint8 a stored row has for it.
    if (decimals > 15)
        return std::nullopt;
    qint64 units = 0;
    const QString digits = whole + fraction.leftJustified(decimals, QLatin1Char('0'));
    for (QChar c : digits) {
        // A number too long for 64 bits gives nothing here, whereas a sum that overflows raises an
        // error.
        if (__builtin_mul_overflow(units, qint64(10), &units) || __builtin_add_overflow(units, qint64(c.digitValue()), &units))
            return std::nullopt;
    }
    return Amount(units, decimals);
}

// Goes only to an equal or finer scale: 1250 with 2 decimals becomes 12500 with 3. Callers must
// pass at least m_decimals, because a smaller number would relabel the units without dividing
// them.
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
    // Both sides are brought to the finer scale first: 12.50 + 0.125 is 12500 + 125 thousandths,
    // 12.625. The result keeps that scale.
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

// Compares by value, so 12.50 equals 12.500. Bringing the two to one scale can raise the overflow
// error, even though nothing is added.
bool Amount::operator==(const Amount& other) const
{
    const int decimals = std::max(m_decimals, other.m_decimals);
    return scaledTo(decimals).m_units == other.scaledTo(decimals).m_units;
}

QString Amount::toString() const
{
    // The magnitude's digits, with at least one before the point.
    const quint64 magnitude = m_units < 0 ? quint64(0) - quint64(m_units) : quint64(m_units);
    // Padding to one digit more than the decimals leaves a digit before the point: 5 hundredths
    // become "005", then "0.05". The magnitude is unsigned so that even the lowest qint64 has one.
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

namespace {

// Totals keyed by (year, currency); the year 0 (no date) sorts after the
// others.
class TotalsByYear {
public:
    // The two amounts of a row are entered separately, as they may belong to different years or
    // currencies and so to different totals.
    void add(const LedgerRow& r)
    {
        if (r.fee)
            at(r.feeYear(), r.feeCurrency).fees += *r.fee;
        if (r.payment)
            at(r.paymentYear(), r.paymentCurrency).payments += *r.payment;
    }
    QList<YearTotal> values() const { return m_totals.values(); }

private:
    YearTotal& at(int year, const QString& currency)
    {
        // INT_MAX serves only as the key that puts undated amounts last; the total itself keeps
        // the year 0. A pair met for the first time starts with zero amounts.
        YearTotal& t = m_totals[{year == 0 ? INT_MAX : year, currency}];
        t.year = year;
        t.currency = currency;
        return t;
    }
    QMap<std::pair<int, QString>, YearTotal> m_totals;
};

} // namespace

// Place 0 must hold the empty text, since textPlace returns 0 for it without a look-up.
LedgerRows::LedgerRows() { m_texts << QString(); }

// Gives equal texts one place, which totalsBy relies on: it tells currencies apart by place, so a
// currency held at two places would be split into two totals. Places are never reused or moved.
quint32 LedgerRows::textPlace(const QString& text)
{
    if (text.isEmpty())
        return 0;
    auto it = m_textPlaces.constFind(text);
    if (it != m_textPlaces.cend())
        return *it;
    const quint32 place = quint32(m_texts.size());
    m_texts << text;
    m_textPlaces.insert(text, place);
    return place;
}

// Packs a link into 32 bits so that linkText can give back exactly the same text. "2147483647" is
// kept as itself; "2147483648", "007" and an empty link go to m_otherLinks and are known by a
// negative number.
qint32 LedgerRows::linkOf(const QString& link)
{
    // A plain record number (digits, no leading zero, below 2^31) as itself.
    bool plain = !link.isEmpty() && link.size() <= 10 && (link.at(0) != QLatin1Char('0') || link.size() == 1);
    // At most ten digits are read, so 64 bits can't overflow before the limit is tested.
    qint64 n = 0;
    for (qsizetype i = 0; plain && i < link.size(); ++i) {
        plain = link.at(i) >= QLatin1Char('0') && link.at(i) <= QLatin1Char('9');
        n = n * 10 + (link.at(i).unicode() - '0');
    }
    if (plain && n <= std::numeric_limits<qint32>::max())
        return qint32(n);
    auto it = m_otherLinkPlaces.constFind(link);
    if (it == m_otherLinkPlaces.cend()) {
        // The number is taken from the list's size before the link joins it: the first link gets
        // -1 for place 0, the second -2 for place 1.
        it = m_otherLinkPlaces.insert(link, qint32(-1 - m_otherLinks.size()));
        m_otherLinks << link;
    }
    return *it;
}

QString LedgerRows::linkText(qint32 link) const
{
    return link >= 0 ? QString::number(link) : m_otherLinks.at(qsizetype(-1 - qint64(link)));
}

QString LedgerRows::work(qsizetype row) const { return linkText(stored(row).work); }
QString LedgerRows::market(qsizetype row) const { return linkText(stored(row).market); }

// The binary search needs m_titled ascending, as readTitles leaves it. None stands both for a link
// that isn't a record number and for a work whose title wasn't found.
quint32 LedgerRows::titleOf(const Row& r) const
{
    if (r.work < 0)
        return CodeMod::TextBlocks::None;
    const auto it = std::lower_bound(m_titled.begin(), m_titled.end(), r.work);
    return it == m_titled.end() || *it != r.work ? CodeMod::TextBlocks::None : m_titles[size_t(it - m_titled.begin())];
}

QString LedgerRows::title(qsizetype row) const { return m_titleTexts.text(titleOf(stored(row))); }

GroupTotal GroupTotals::at(qsizetype row) const
{
    const Row& r = m_rows[size_t(row)];
    return GroupTotal{key(row), name(row), currency(row), r.submissions, r.fees, r.payments};
}

QString GroupTotals::keyText(qint32 key) const
{
    return key >= 0 ? QString::number(key) : m_otherKeys.at(qsizetype(-1 - qint64(key)));
}

GroupTotals LedgerRows::totalsBy(Group group) const
{
    GroupTotals out;
    // Each amount as an entry (its row's place in the order shown, and
    // whether it is the payment), put in order by group and currency, the
    // rows in the order shown: a group's amounts come together, its first
    // row first (the one that names it).
    struct Entry {
        quint32 place;
        bool payment;
    };
    auto linkOf = [&](const Row& r) { return group == Group::Work ? r.work : r.market; };
    std::vector<Entry> entries;
    // Going by m_order makes the stable sort below keep the shown order within a group. A row with
    // both amounts gives two entries, the fee first.
    for (quint32 place = 0; place < quint32(m_order.size()); ++place) {
        const Row& r = m_rows[m_order[place]];
        if (r.feeDecimals >= 0)
            entries.push_back({place, false});
        if (r.paymentDecimals >= 0)
            entries.push_back({place, true});
    }
    auto currencyOf = [&](const Entry& e) {
        const Row& r = m_rows[m_order[e.place]];
        return e.payment ? r.paymentCurrency : r.feeCurrency;
    };
    // Comparing places is enough to bring equal currencies together; the order by text is made at
    // the end.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const qint32 x = linkOf(m_rows[m_order[a.place]]), y = linkOf(m_rows[m_order[b.place]]);
        return x != y ? x < y : currencyOf(a) < currencyOf(b);
    });
    QHash<quint32, quint32> currencies; // places in m_texts to places in out.m_currencies
    for (size_t i = 0; i < entries.size();) {
        const Row& first = m_rows[m_order[entries[i].place]];
        const qint32 link = linkOf(first);
        const quint32 currency = currencyOf(entries[i]);
        auto c = currencies.constFind(currency);
        if (c == currencies.cend()) {
            c = currencies.insert(currency, quint32(out.m_currencies.size()));
            out.m_currencies << m_texts.at(currency);
        }
        qint32 key = link;
        if (link < 0) {
            // The totals keep their own list of such keys, apart from the rows' one. A link with
            // amounts in two currencies is entered twice, under two numbers.
            key = qint32(-1 - out.m_otherKeys.size());
            out.m_otherKeys << linkText(link);
        }
        const quint32 name = group == Group::Work ? out.m_names.add(m_titleTexts.utf8(titleOf(first)))
                                                  : out.m_names.add(QStringView(m_texts.at(first.marketName)));
        GroupTotals::Row t{Amount(), Amount(), key, name, *c, 0};
        for (; i < entries.size() && linkOf(m_rows[m_order[entries[i].place]]) == link && currencyOf(entries[i]) == currency; ++i) {
            const Row& r = m_rows[m_order[entries[i].place]];
            if (entries[i].payment) {
                t.payments += *amountOf(r.payment, r.paymentDecimals);
                // A submission whose fee and payment share a currency has two entries in this
                // group and was counted at the fee. With a fee in GBP and a payment in USD it
                // counts once in each group. The decimals are tested too, as a currency can be
                // recorded without a fee.
                if (!(r.feeDecimals >= 0 && r.feeCurrency == r.paymentCurrency))
                    ++t.submissions;
            } else {
                t.fees += *amountOf(r.fee, r.feeDecimals);
                ++t.submissions;
            }
        }
        out.m_rows.push_back(t);
    }
    entries = {};
    std::sort(out.m_rows.begin(), out.m_rows.end(), [&](const GroupTotals::Row& x, const GroupTotals::Row& y) {
        // Different places can still hold equal names, so a comparison that gives 0 falls through
        // to the key.
        if (x.name != y.name)
            if (const int c = out.m_names.text(x.name).compare(out.m_names.text(y.name), Qt::CaseInsensitive))
                return c < 0;
        // Different negative keys can stand for the same link, so their texts are compared before
        // the currency decides. Keys are ordered as text: "10" comes before "9".
        if (x.key != y.key) {
            const QString p = out.keyText(x.key), q = out.keyText(y.key);
            if (p != q)
                return p < q;
        }
        return out.m_currencies.at(x.currency) < out.m_currencies.at(y.currency);
    });
    return out;
}

LedgerRow LedgerRows::at(qsizetype row) const
{
    LedgerRow r;
    r.work = work(row);
    r.title = title(row);
    r.market = market(row);
    r.marketName = marketName(row);
    r.sent = sent(row);
    r.answered = answered(row);
    r.answer = answer(row);
    r.fee = fee(row);
    r.feeCurrency = feeCurrency(row);
    r.payment = payment(row);
    r.paymentCurrency = paymentCurrency(row);
    r.paidOn = paidOn(row);
    return r;
}

// Packs a row using the look-up tables for texts and links, so every row must be appended before
// readTitles empties them.
void LedgerRows::append(const LedgerRow& r)
{
    Row row;
    row.work = linkOf(r.work);
    row.market = linkOf(r.market);
    row.sent = r.sent.isValid() ? qint32(r.sent.toJulianDay()) : NoDay;
    row.answered = r.answered.isValid() ? qint32(r.answered.toJulianDay()) : NoDay;
    row.paidOn = r.paidOn.isValid() ? qint32(r.paidOn.toJulianDay()) : NoDay;
    row.marketName = textPlace(r.marketName);
    row.answer = textPlace(r.answer);
    row.fee = r.fee ? r.fee->units() : 0;
    // The -1 is what marks a missing amount; units of 0 can't, because 0.00 is an amount that may
    // be recorded.
    row.feeDecimals = r.fee ? qint8(r.fee->decimals()) : qint8(-1);
    row.feeCurrency = textPlace(r.feeCurrency);
    row.payment = r.payment ? r.payment->units() : 0;
    row.paymentDecimals = r.payment ? qint8(r.payment->decimals()) : qint8(-1);
    row.paymentCurrency = textPlace(r.paymentCurrency);
    // Taken before the row is added, the size is the place the row is about to get.
    m_order.push_back(quint32(m_rows.size()));
    m_rows.push_back(row);
}

void LedgerRows::readTitles(const QString& dataFolder)
{
    // Only appending needs these look-ups, so their memory is given back here.
    m_textPlaces = {};
    m_otherLinkPlaces = {};
    m_titled.clear();
    for (const Row& r : m_rows)
        if (r.work >= 0)
            m_titled.push_back(r.work);
    // Sorting brings repeated works together for unique, and gives the ascending order the binary
    // searches need.
    std::sort(m_titled.begin(), m_titled.end());
    m_titled.erase(std::unique(m_titled.begin(), m_titled.end()), m_titled.end());
    m_titled.shrink_to_fit();
    m_titles.assign(m_titled.size(), CodeMod::TextBlocks::None);
    std::vector<bool> found(m_titled.size(), false);
    // Current first: a number both files hold is the current work's.
    const QString folder = dataFolder.endsWith(QLatin1Char('/')) ? dataFolder : dataFolder + QLatin1Char('/');
    for (const char* file : {"Current.mdb", "Historic.mdb"}) {
        const QString path = folder + QLatin1String(file);
        // A missing file is passed over; the works it might have named keep None, which is no
        // error.
        if (m_titled.empty() || !QFileInfo(path).isFile())
            continue;
        Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
        // One read of the file for every look-up (not a lock taken and the
        // journal looked for at each).
        db.exec(QStringLiteral("BEGIN"));
        Engine::Statement st = db.prepare(QStringLiteral("SELECT [Title] FROM [Current] WHERE [Record Number] = ?"));
        for (size_t i = 0; i < m_titled.size(); ++i) {
            if (found[i])
                continue;
            st.bind(1, qlonglong(m_titled[i]));
            if (st.step()) {
                // Marked even when the title is empty: a work that Current holds without a title
                // isn't looked for in Historic.
                found[i] = true;
                m_titles[i] = m_titleTexts.add(st.utf8(0));
            }
            st.reset();
        }
        db.exec(QStringLiteral("COMMIT"));
    }
}

void LedgerRows::sort()
{
    // Each row's title found once (not at each comparison).
    std::vector<quint32> titles(m_rows.size(), CodeMod::TextBlocks::None);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const qint32 work = m_rows[i].work;
        const auto it = work < 0 ? m_titled.end() : std::lower_bound(m_titled.begin(), m_titled.end(), work);
        if (it != m_titled.end() && *it == work)
            titles[i] = m_titles[size_t(it - m_titled.begin())];
    }
    std::vector<quint32> places(m_rows.size());
    for (size_t i = 0; i < places.size(); ++i)
        places[i] = quint32(i);
    // Sorts places, not rows, and stably, so rows that compare alike stay as they were appended.
    // Titles must have been read before, or they play no part in the order.
    std::stable_sort(places.begin(), places.end(), [&](quint32 a, quint32 b) {
        const Row &x = m_rows[a], &y = m_rows[b];
        // NoDay is the lowest qint32 and would come first if the days were simply compared; this
        // test sends undated rows to the end.
        if ((x.sent == NoDay) != (y.sent == NoDay))
            return x.sent != NoDay;
        if (x.sent != y.sent)
            return x.sent < y.sent;
        if (titles[a] != titles[b])
            if (const int c = m_titleTexts.text(titles[a]).compare(m_titleTexts.text(titles[b]), Qt::CaseInsensitive))
                return c < 0;
        return m_texts.at(x.marketName).compare(m_texts.at(y.marketName), Qt::CaseInsensitive) < 0;
    });
    m_order = std::move(places);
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
        {
        // The left join keeps an outcome whose association is gone, with nulls in the m columns.
        // The coalesce makes a null amount count as an empty one, so outcomes with neither amount
        // aren't read.
        Engine::Statement st = db.prepare(QStringLiteral(
            "SELECT m.[LinkToCurrentDb], m.[LinkToMarketsDb], m.[Date ], o.[Answer Date], o.[Answer], o.[Fee Paid], o.[Fee Currency], "
            "o.[Payment Received], o.[Payment Currency], m.[Business Name], o.[Paid On] FROM [Outcomes] o LEFT JOIN [MktAssoc] m ON "
            "m.[Record Number] = o.[LinkToMktAssocDb] WHERE coalesce(o.[Fee Paid], '') <> '' OR coalesce(o.[Payment Received], '') <> ''"));
        // Each row is added up and kept in its compact form as it is read.
        TotalsByYear totals;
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
            // The query passes any text that isn't empty, so both amounts may still fail to parse.
            // A row with one readable amount is kept for that one.
            if (!r.fee && !r.payment)
                continue;
            totals.add(r);
            ledger.rows.append(r);
        }
        ledger.totals = totals.values();
        }
        // The statement's block has ended by now, so it is gone before the database is closed.
        db.close();
        // The titles come first because sort compares them, and sort comes before totalsBy because
        // a market takes its name from the first row shown: with two spellings of a name, that of
        // the earliest dated submission is used.
        ledger.rows.readTitles(folder);
        ledger.rows.sort();
        ledger.works = ledger.rows.totalsBy(LedgerRows::Group::Work);
        ledger.markets = ledger.rows.totalsBy(LedgerRows::Group::Market);
        return ledger;
    });
}

} // namespace Stats
