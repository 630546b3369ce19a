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
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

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

private:
    Amount(qint64 units, int decimals) : m_units(units), m_decimals(decimals) {}
    Amount scaledTo(int decimals) const;
    qint64 m_units = 0;
    int m_decimals = 2;
};

// A submission with money recorded in its outcome.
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

struct Ledger {
    QList<LedgerRow> rows;    // by date sent (undated last), then title and market
    QList<YearTotal> totals;  // by year (no year last), then currency
    QList<GroupTotal> works;  // by title (letter case aside), then work, then currency
    QList<GroupTotal> markets; // by market name, then market, then currency
};

// The totals of the rows, per year and currency.
QList<YearTotal> TotalsOf(const QList<LedgerRow>& rows);
// The totals of the rows per work, and per market, and currency.
QList<GroupTotal> TotalsByWork(const QList<LedgerRow>& rows);
QList<GroupTotal> TotalsByMarket(const QList<LedgerRow>& rows);

// Reads the ledger of the data folder's files (MktAssoc.mdb with its
// outcomes; titles from Current.mdb and Historic.mdb). A file the upgrade
// hasn't reached has no money recorded: an empty ledger. An amount the file
// holds that isn't a plain number (written by another tool) is left out.
// Raises QbxError when a file can't be read.
Ledger ReadLedger(const QString& dataFolder);

} // namespace Stats
