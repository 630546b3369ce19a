#pragma once
// Tools > Ledger: the fees paid and payments received for the writer's
// submissions, per work and market, and their totals per calendar year, per
// work and per market, each currency apart (Stats::ReadLedger).
#include "stats/Ledger.h"
#include "stats/TableWindow.h"

namespace Stats {

inline constexpr int HelpLedger = 23500;

class frmLedger : public TableWindow {
    Q_OBJECT
public:
    static void DisplayForm();
    static frmLedger* instance();

    const Ledger& ledger() const { return *m_ledger; }
    // The four tables over a ledger: "Fees and Payments", "Totals by Year",
    // "Totals by Work" and "Totals by Market".
    static QList<std::shared_ptr<Table>> TablesOf(std::shared_ptr<const Ledger> ledger);

private:
    frmLedger();
    ~frmLedger() override;
    std::shared_ptr<const Ledger> m_ledger = std::make_shared<Ledger>();
};

} // namespace Stats
