#pragma once
// Tools > Market Statistics: the figures of the writer's own submissions
// (Outcomes::ReadFigures), per market and per work, with the distribution
// of the days the selected market took to decide.
#include "datastore/OutcomeStats.h"
#include "stats/TableWindow.h"
#include "stats/WorkTitles.h"

namespace Stats {

class DaysChart;

inline constexpr int HelpMarketStatistics = 23400;

class frmMarketStats : public TableWindow {
    Q_OBJECT
public:
    static void DisplayForm();
    static frmMarketStats* instance();
    // Runs on the reading worker once the first markets are on their way to
    // the window, before the rest is read.
    static void SetFirstMarketsHookForTesting(std::function<void()> hook);

    DaysChart* chtDays = nullptr;
    const Outcomes::Figures& figures() const { return *m_figures; }

    // The tables' columns over the figures and the works' titles (a title
    // a row of the works' figures).
    static QList<std::shared_ptr<Table>> TablesOf(std::shared_ptr<const Outcomes::Figures> figures, std::shared_ptr<const TitleColumn> titles);

protected:
    void currentRowChanged(int table, int sourceRow) override;

private:
    frmMarketStats();
    ~frmMarketStats() override;
    std::shared_ptr<const Outcomes::Figures> m_figures = std::make_shared<Outcomes::Figures>();
};

} // namespace Stats
