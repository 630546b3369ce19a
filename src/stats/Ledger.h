#pragma once
// The money of the writer's submissions: every fee paid and payment received
// recorded in an outcome (MktAssoc.mdb), per work and market, and their
// totals per calendar year and currency. No window; Tools > Ledger shows it.
//
// Amounts are exact decimals (`Amount`): "12.50" is 1250 hundredths, never
// a floating-point number, so totals come out to the cent. Two currencies
// are never added together: a total is one year's amounts of one currency.
//
// The year of an amount: a fee counts in the year it was sent with (the date
// sent, or the answer date when the submission has no date); a payment in
// the year it was paid (Paid On; without one, the answer date; without that,
// the date sent), so an acceptance of December paid in January counts in
// January's year. An amount with no date at all counts in no year.
//
// Beside the yearly totals, the totals of each work and of each market (all
// years together), again one currency at a time.
#include "base/TextBlocks.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace Stats {

// An exact decimal amount: `units` of 10^-decimals (at least two decimals,
// so "12.5" is 1250 hundredths and shows as "12.50").
class Amount {
public:
    Amount() = default;
    // A plain decimal number as the outcomes hold it ("12.50", "25", ".5"),
    // or nothing for anything else (an empty text included).
    static std::optional<Amount> Parse(const QString& text);
    // "12.50", "-3.25", "0.00": the sign, the digits, at least two decimals.
    QString toString() const;
    // Raises QbxError (overflow) when the sum can't be held.
    Amount operator+(const Amount& other) const;
    Amount operator-(const Amount& other) const;
    Amount& operator+=(const Amount& other) { return *this = *this + other; }
    bool operator==(const Amount& other) const;
    // For sorting only (exact amounts are compared by value).
    double toDouble() const;
    int decimals() const { return m_decimals; }
    // The amount as `units` of 10^-decimals, and back (at least two
    // decimals).
    qint64 units() const { return m_units; }
    static Amount OfUnits(qint64 units, int decimals) { return Amount(units, std::max(decimals, 2)); }

private:
    Amount(qint64 units, int decimals) : m_units(units), m_decimals(decimals) {}
    Amount scaledTo(int decimals) const;
    qint64 m_units = 0;
    int m_decimals = 2;
};

// A submission with money recorded in its outcome (a row of LedgerRows
// taken whole).
struct LedgerRow {
    QString work;       // LinkToCurrentDb
    QString title;      // the work's title (Current, else Historic), empty when gone
    QString market;     // LinkToMarketsDb
    QString marketName; // the associations' Business Name, empty when none is left
    QDate sent;
    QDate answered;
    QString answer;
    std::optional<Amount> fee;
    QString feeCurrency;
    std::optional<Amount> payment;
    QString paymentCurrency;
    QDate paidOn;       // the day the payment came (null: not recorded)
    // The year each amount counts in (0: none), as said above.
    int feeYear() const;
    int paymentYear() const;
};

// One year's amounts of one currency.
struct YearTotal {
    int year = 0;     // 0: amounts without a date
    QString currency; // as recorded (an amount stored without one: empty)
    Amount fees;
    Amount payments;
    Amount net() const { return payments - fees; }
};

// One work's or one market's amounts of one currency, all years together.
struct GroupTotal {
    QString key;      // the work's LinkToCurrentDb or the market's LinkToMarketsDb
    QString name;     // the work's title or the market's Business Name (empty when gone)
    QString currency;
    int submissions = 0; // the submissions with an amount of this currency
    Amount fees;
    Amount payments;
    Amount net() const { return payments - fees; }
};

// The totals of works or of markets, a row of integers each (the key as a
// record number, the name in UTF-8 blocks, the currency's place among the
// currencies), each taken whole by at().
class GroupTotals {
public:
    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    GroupTotal at(qsizetype row) const;
    QString key(qsizetype row) const { return keyText(m_rows[size_t(row)].key); }
    QString name(qsizetype row) const { return m_names.text(m_rows[size_t(row)].name); }
    QString currency(qsizetype row) const { return m_currencies.at(m_rows[size_t(row)].currency); }
    int submissions(qsizetype row) const { return m_rows[size_t(row)].submissions; }
    Amount fees(qsizetype row) const { return m_rows[size_t(row)].fees; }
    Amount payments(qsizetype row) const { return m_rows[size_t(row)].payments; }

private:
    friend class LedgerRows;
    QString keyText(qint32 key) const;
    struct Row {
        Amount fees;
        Amount payments;
        qint32 key; // a record number, or -1 - its place in m_otherKeys
        quint32 name;
        quint32 currency;
        qint32 submissions;
    };
    std::deque<Row> m_rows;
    QStringList m_otherKeys;
    CodeMod::TextBlocks m_names;
    QStringList m_currencies;
};

// The ledger's rows, a few integers each: the texts rows share (market
// names, answers, currencies) each held once, the titles once a work (in
// one UTF-8 buffer), the dates as day numbers, the amounts as their units.
class LedgerRows {
public:
    LedgerRows();
    qsizetype size() const { return qsizetype(m_order.size()); }
    bool isEmpty() const { return m_order.empty(); }
    LedgerRow at(qsizetype row) const;
    QString work(qsizetype row) const;
    QString title(qsizetype row) const;
    QString market(qsizetype row) const;
    QString marketName(qsizetype row) const { return m_texts.at(stored(row).marketName); }
    QDate sent(qsizetype row) const { return dayOf(stored(row).sent); }
    QDate answered(qsizetype row) const { return dayOf(stored(row).answered); }
    QString answer(qsizetype row) const { return m_texts.at(stored(row).answer); }
    std::optional<Amount> fee(qsizetype row) const { return amountOf(stored(row).fee, stored(row).feeDecimals); }
    QString feeCurrency(qsizetype row) const { return m_texts.at(stored(row).feeCurrency); }
    std::optional<Amount> payment(qsizetype row) const { return amountOf(stored(row).payment, stored(row).paymentDecimals); }
    QString paymentCurrency(qsizetype row) const { return m_texts.at(stored(row).paymentCurrency); }
    QDate paidOn(qsizetype row) const { return dayOf(stored(row).paidOn); }

    // While reading: a row (its title aside: the titles of every row's work
    // are read once all are in), then the titles and the order.
    void append(const LedgerRow& r);
    // Reads the works' titles from the data folder's files (Current's, else
    // Historic's). Raises QbxError.
    void readTitles(const QString& dataFolder);
    // By date sent (undated last), then title and market name (letter case
    // aside), rows alike in the order they were appended.
    void sort();
    // The rows' amounts added up per work (named by its title) or per market
    // (named by the first row's market name), and currency; by name (letter
    // case aside), key and currency. Raises QbxError (overflow).
    enum class Group { Work, Market };
    GroupTotals totalsBy(Group group) const;

private:
    struct Row {
        qint64 fee;
        qint64 payment;
        qint32 work;   // a record number, or -1 - its place in m_otherLinks
        qint32 market; // the same
        qint32 sent;   // a Julian day; NoDay for none
        qint32 answered;
        qint32 paidOn;
        quint32 marketName; // places in m_texts
        quint32 answer;
        quint32 feeCurrency;
        quint32 paymentCurrency;
        qint8 feeDecimals; // -1: no amount
        qint8 paymentDecimals;
    };
    static constexpr qint32 NoDay = std::numeric_limits<qint32>::min();
    static QDate dayOf(qint32 day) { return day == NoDay ? QDate() : QDate::fromJulianDay(day); }
    static std::optional<Amount> amountOf(qint64 units, qint8 decimals)
    {
        return decimals < 0 ? std::nullopt : std::optional<Amount>(Amount::OfUnits(units, decimals));
    }
    const Row& stored(qsizetype row) const { return m_rows[m_order[size_t(row)]]; }
    quint32 textPlace(const QString& text);
    quint32 titleOf(const Row& r) const; // its place in m_titleTexts
    qint32 linkOf(const QString& link);
    QString linkText(qint32 link) const;
    std::deque<Row> m_rows;         // as appended
    std::vector<quint32> m_order;   // the rows shown, by their places in m_rows
    QStringList m_texts;            // each text rows share, once
    QHash<QString, quint32> m_textPlaces; // while reading
    QStringList m_otherLinks;       // each once
    QHash<QString, qint32> m_otherLinkPlaces; // while reading
    std::vector<qint32> m_titled;   // the works with a title, ascending
    std::vector<quint32> m_titles;  // their titles' places in m_titleTexts
    CodeMod::TextBlocks m_titleTexts;
};

struct Ledger {
    LedgerRows rows;          // by date sent (undated last), then title and market
    QList<YearTotal> totals;  // by year (no year last), then currency
    GroupTotals works;        // by title (letter case aside), then work, then currency
    GroupTotals markets;      // by market name, then market, then currency
};

// Reads the ledger of the data folder's files (MktAssoc.mdb with its
// outcomes; titles from Current.mdb and Historic.mdb). A file the upgrade
// hasn't reached has no money recorded: an empty ledger. An amount the file
// holds that isn't a plain number (written by another tool) is left out.
// Raises QbxError when a file can't be read.
Ledger ReadLedger(const QString& dataFolder);

} // namespace Stats
