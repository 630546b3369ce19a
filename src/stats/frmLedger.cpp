/*
 * Builds the tables of fees and payments from a ledger and shows them in a single window.
 * DisplayForm creates the window and has a background job read the ledger. The function that job
 * returns stores the ledger, sets the status line and fills the tables through TablesOf. The
 * columns copy no cells: each holds closures that read the ledger's compact rows when a cell is
 * wanted, and every closure shares ownership of the ledger, so the tables stay valid whatever
 * becomes of the window's own pointer.
 */
#include "stats/frmLedger.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "msgbox/MessageBox.h"

#include <QLabel>
#include <QLocale>

namespace Stats {

namespace {

// The window now open, or null. The constructor sets it and the destructor clears it; DisplayForm
// reads it to tell whether a ledger window is already showing.
frmLedger* g_instance = nullptr;

// An amount's column: sorted by its value, shown exactly.
Column amountColumn(const QString& caption, std::function<std::optional<Amount>(int)> amount)
{
    // The first function gives the value to sort by, the second the text to show. Rounding in the
    // double can therefore affect the order at most, never the figure on screen. A row without an
    // amount has no sort value and an empty cell, which keeps it apart from an amount of zero.
    return Column::ofNumber(
        caption,
        [amount](int r) {
            const std::optional<Amount> a = amount(r);
            return a ? std::optional<double>(a->toDouble()) : std::nullopt;
        },
        [amount](int r) {
            const std::optional<Amount> a = amount(r);
            return a ? a->toString() : QString();
        });
}

} // namespace

// The closures hold raw pointers into the ledger, so each must also capture the shared pointer,
// even where its body never names it. Dropping that capture would leave the pointer dangling once
// the last other owner lets go.
QList<std::shared_ptr<Table>> frmLedger::TablesOf(std::shared_ptr<const Ledger> l)
{
    // The cells are read from the compact rows when shown; the columns hold
    // the ledger alive.
    const LedgerRows* rows = &l->rows;
    // A currency is shown only beside an amount: with a fee but no payment, Fee Currency is filled
    // and Payment Currency stays empty.
    const QList<Column> entries{
        Column::ofText(QStringLiteral("Title"), [l, rows](int r) { return rows->title(r); }),
        Column::ofText(QStringLiteral("Market"), [l, rows](int r) { return rows->marketName(r); }),
        Column::ofDate(QStringLiteral("Sent"), [l, rows](int r) { return rows->sent(r); }),
        Column::ofDate(QStringLiteral("Answer Date"), [l, rows](int r) { return rows->answered(r); }),
        Column::ofText(QStringLiteral("Answer"), [l, rows](int r) { return rows->answer(r); }),
        amountColumn(QStringLiteral("Fee Paid"), [l, rows](int r) { return rows->fee(r); }),
        Column::ofText(QStringLiteral("Fee Currency"), [l, rows](int r) { return rows->fee(r) ? rows->feeCurrency(r) : QString(); }),
        amountColumn(QStringLiteral("Payment Received"), [l, rows](int r) { return rows->payment(r); }),
        Column::ofText(QStringLiteral("Payment Currency"), [l, rows](int r) { return rows->payment(r) ? rows->paymentCurrency(r) : QString(); }),
        Column::ofDate(QStringLiteral("Paid On"), [l, rows](int r) { return rows->paidOn(r); }),
    };
    // Returns a reference into the ledger's own list, so reading a cell copies no YearTotal. The
    // captured pointer keeps that list alive.
    auto total = [l](int r) -> const YearTotal& { return l->totals.at(r); };
    // A year of 0 stands for no year: it has no sort value and an empty cell, where a plain
    // conversion would show "0".
    const QList<Column> totals{
        Column::ofNumber(
            QStringLiteral("Year"), [total](int r) { return total(r).year ? std::optional<double>(total(r).year) : std::nullopt; },
            [total](int r) { return total(r).year ? QString::number(total(r).year) : QString(); }),
        Column::ofText(QStringLiteral("Currency"), [total](int r) { return total(r).currency; }),
        amountColumn(QStringLiteral("Fees Paid"), [total](int r) { return std::optional<Amount>(total(r).fees); }),
        amountColumn(QStringLiteral("Payments Received"), [total](int r) { return std::optional<Amount>(total(r).payments); }),
        amountColumn(QStringLiteral("Net"), [total](int r) { return std::optional<Amount>(total(r).net()); }),
    };
    // A work's or a market's totals, all years together.
    auto groupColumns = [l](const QString& caption, const GroupTotals* g) {
        // Serves works and markets alike, as both are GroupTotals. Net is worked out for each cell
        // as payments less fees: 50 received and 12 paid give 38, and fees alone give a negative
        // net.
        return QList<Column>{
            Column::ofText(caption, [l, g](int r) { return g->name(r); }),
            Column::ofText(QStringLiteral("Currency"), [l, g](int r) { return g->currency(r); }),
            Column::ofCount(QStringLiteral("Submissions"), [l, g](int r) { return g->submissions(r); }),
            amountColumn(QStringLiteral("Fees Paid"), [l, g](int r) { return std::optional<Amount>(g->fees(r)); }),
            amountColumn(QStringLiteral("Payments Received"), [l, g](int r) { return std::optional<Amount>(g->payments(r)); }),
            amountColumn(QStringLiteral("Net"), [l, g](int r) { return std::optional<Amount>(g->payments(r) - g->fees(r)); }),
        };
    };
    const QList<Column> works = groupColumns(QStringLiteral("Title"), &l->works);
    const QList<Column> markets = groupColumns(QStringLiteral("Market"), &l->markets);
    return {std::make_shared<Table>(QStringLiteral("Fees and Payments"), QStringLiteral("  FEES AND PAYMENTS"), entries, int(l->rows.size())),
            std::make_shared<Table>(QStringLiteral("Totals by Year"), QStringLiteral("  YEAR"), totals, int(l->totals.size())),
            std::make_shared<Table>(QStringLiteral("Totals by Work"), QStringLiteral("  WORK"), works, int(l->works.size())),
            std::make_shared<Table>(QStringLiteral("Totals by Market"), QStringLiteral("  MARKET"), markets, int(l->markets.size()))};
}

frmLedger::frmLedger() : TableWindow(QStringLiteral("frmLedger"), QStringLiteral("Ledger"), HelpLedger) { g_instance = this; }

frmLedger::~frmLedger()
{
    // Clears the pointer only if it still means this window, so that destroying one window can't
    // make another one look closed.
    if (g_instance == this)
        g_instance = nullptr;
}

frmLedger* frmLedger::instance() { return g_instance; }

void frmLedger::DisplayForm()
{
    DisplayModal(QStringLiteral("frmLedger.DisplayForm"), QStringLiteral("The ''Ledger'' form can't be displayed."), g_instance != nullptr,
                 QStringLiteral("The Ledger window is already showing"), [] {
                     auto* form = new frmLedger;
                     const QString folder = CodeMod::CreateDataFolderPathname(QString());
                     // The outer function does the slow reading and touches no widget. The one it
                     // returns carries the finished ledger and does all the work on the window.
                     form->readInBackground(
                         [form, folder]() -> std::function<void()> {
                             auto ledger = std::make_shared<const Ledger>(ReadLedger(folder));
                             return [form, ledger] {
                                 // Stored before setTables, so that ledger() already answers with
                                 // the figures the new tables show.
                                 form->m_ledger = ledger;
                                 const qsizetype n = ledger->rows.size();
                                 form->lblStatus->setText(n == 0 ? QStringLiteral("No fee or payment is recorded.")
                                                                 : CodeMod::Counted(n, "submission", "submissions")
                                                                       + QStringLiteral(" with a fee or a payment; totals per calendar year, work and market, "
                                                                                        "each currency apart."));
                                 form->setTables(TablesOf(ledger));
                             };
                         },
                         QStringLiteral("The ledger couldn't be read."));
                     return form;
                 });
}

} // namespace Stats
