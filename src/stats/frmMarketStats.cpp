#include "stats/frmMarketStats.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "datastore/Outcomes.h"
#include "msgbox/MessageBox.h"
#include "stats/DaysChart.h"
#include "stats/WorkTitles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

#include <cmath>

namespace Stats {

namespace {

frmMarketStats* g_instance = nullptr;

QString dataFolder() { return CodeMod::CreateDataFolderPathname(QString()); }

// Markets shown before the rest are read: a first screen and more.
constexpr int FirstMarkets = 60;

// Runs on the worker once the first markets are sent to the window, before
// the rest is read (tests act there as a writer would while the rest is read).
std::function<void()>& firstMarketsShownHook()
{
    static std::function<void()> hook;
    return hook;
}

std::optional<double> optional(const std::optional<int>& v) { return v ? std::optional<double>(*v) : std::nullopt; }

} // namespace

QList<std::shared_ptr<Table>> frmMarketStats::TablesOf(std::shared_ptr<const Outcomes::Figures> f,
                                                       std::shared_ptr<const QHash<QString, QString>> titles)
{
    const QStringList answers = Outcomes::Answers();

    QList<Column> markets;
    auto m = [f](int row) -> const Outcomes::MarketFigures& { return f->markets.at(row); };
    markets << Column::ofText(QStringLiteral("Market"), [m](int r) { return m(r).name; })
            << Column::ofCount(QStringLiteral("Submissions"), [m](int r) { return m(r).submissions; });
    for (const QString& a : answers)
        markets << Column::ofCount(a, [m, a](int r) { return m(r).answers.value(a); });
    markets << Column::ofCount(QStringLiteral("No Answer Yet"), [m](int r) { return m(r).unanswered; })
            << Column::ofNumber(
                   QStringLiteral("Acceptance Rate"), [m](int r) { return m(r).acceptanceRate; },
                   [m](int r) {
                       const std::optional<double> rate = m(r).acceptanceRate;
                       return rate ? QString::number(std::lround(*rate * 100)) + QLatin1Char('%') : QString();
                   })
            << Column::ofNumber(QStringLiteral("Median Days"), [m](int r) { return optional(m(r).medianDays); })
            << Column::ofNumber(QStringLiteral("90th Percentile Days"), [m](int r) { return optional(m(r).p90Days); })
            << Column::ofDate(QStringLiteral("Last Submission"), [m](int r) { return m(r).lastSubmission; })
            << Column::ofCount(QStringLiteral("Works Out"), [m](int r) { return m(r).worksOut; });

    QList<Column> works;
    auto w = [f](int row) -> const Outcomes::WorkFigures& { return f->works.at(row); };
    works << Column::ofText(QStringLiteral("Title"), [w, titles](int r) { return titles->value(w(r).work); })
          << Column::ofNumber(QStringLiteral("Record Number"), [w](int r) {
                 bool ok = false;
                 const double n = w(r).work.toDouble(&ok);
                 return ok ? std::optional<double>(n) : std::nullopt;
             }, [w](int r) { return w(r).work; })
          << Column::ofCount(QStringLiteral("Markets Tried"), [w](int r) { return w(r).marketsTried; })
          << Column::ofCount(QStringLiteral("Submissions"), [w](int r) { return w(r).submissions; });
    for (const QString& a : answers)
        works << Column::ofCount(a, [w, a](int r) { return w(r).answers.value(a); });
    works << Column::ofCount(QStringLiteral("No Answer Yet"), [w](int r) { return w(r).unanswered; });

    auto marketTable = std::make_shared<Table>(QStringLiteral("Markets"), QStringLiteral("  MARKET"), markets, int(f->markets.size()));
    auto workTable = std::make_shared<Table>(QStringLiteral("Works"), QStringLiteral("  WORK"), works, int(f->works.size()));
    // A market is its number (two markets may share a name), a work its
    // record number.
    marketTable->setKey([m](int r) { return m(r).market; });
    workTable->setKey([w](int r) { return w(r).work; });
    return {marketTable, workTable};
}

frmMarketStats::frmMarketStats() : TableWindow(QStringLiteral("frmMarketStats"), QStringLiteral("Market Statistics"), HelpMarketStatistics)
{
    g_instance = this;
    chtDays = new DaysChart(this);
    m_middle->addWidget(chtDays);
}

frmMarketStats::~frmMarketStats()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmMarketStats* frmMarketStats::instance() { return g_instance; }

void frmMarketStats::SetFirstMarketsHookForTesting(std::function<void()> hook) { firstMarketsShownHook() = std::move(hook); }

void frmMarketStats::DisplayForm()
{
    DisplayModal(QStringLiteral("frmMarketStats.DisplayForm"), QStringLiteral("The ''Market Statistics'' form can't be displayed."),
                 g_instance != nullptr, QStringLiteral("The Market Statistics window is already showing"), [] {
                     auto* form = new frmMarketStats;
                     const QString folder = dataFolder();
                     form->readInBackground(
                         [form, folder]() -> std::function<void()> {
                             // The first markets are shown as soon as they are read,
                             // the whole list (by name) and the works when all is read.
                             Outcomes::FiguresReader reader(CodeMod::CreateDataFolderPathname(QString::fromLatin1(Outcomes::DatabaseFile)));
                             auto whole = std::make_shared<Outcomes::Figures>();
                             whole->markets = reader.nextMarkets(FirstMarkets);
                             if (!reader.atEnd()) {
                                 auto first = std::make_shared<Outcomes::Figures>(*whole);
                                 SortByName(first->markets);
                                 form->postFromWorker([form, first] {
                                     form->m_figures = first;
                                     form->setTables(TablesOf(first, std::make_shared<const QHash<QString, QString>>()));
                                 });
                                 if (firstMarketsShownHook())
                                     firstMarketsShownHook()();
                             }
                             while (!reader.atEnd()) {
                                 if (form->stopping())
                                     return [] {};
                                 whole->markets << reader.nextMarkets(4096);
                             }
                             SortByName(whole->markets);
                             whole->works = reader.works();
                             std::shared_ptr<const Outcomes::Figures> figures = whole;
                             auto titles = std::make_shared<const QHash<QString, QString>>(ReadWorkTitles(folder));
                             return [form, figures, titles] {
                                 form->m_figures = figures;
                                 form->lblStatus->setText(CodeMod::Counted(figures->markets.size(), "market", "markets") + QStringLiteral(", ")
                                                          + CodeMod::Counted(figures->works.size(), "work", "works") + QStringLiteral(" submitted."));
                                 form->setTables(TablesOf(figures, titles));
                             };
                         },
                         QStringLiteral("The market statistics couldn't be read."));
                     return form;
                 });
}

void frmMarketStats::currentRowChanged(int table, int sourceRow)
{
    if (table != 0)
        return;
    if (sourceRow < 0 || sourceRow >= m_figures->markets.size()) {
        chtDays->setMarket(QString(), {});
        return;
    }
    const Outcomes::MarketFigures& m = m_figures->markets.at(sourceRow);
    chtDays->setMarket(m.name.isEmpty() ? m.market : m.name, m.days);
}

} // namespace Stats
