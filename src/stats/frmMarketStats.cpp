/*
 * Shows how the writer's submissions fared, per market and per work, with a chart of the selected
 * market's days. DisplayForm opens the window and reads the figures in a background job, which
 * first posts a small batch of markets and later returns a function that installs the complete,
 * sorted figures with the works' titles. TablesOf turns either set into columns that read their
 * cells on demand and share ownership of the figures. Rows are matched by index throughout, so
 * m_figures must be the set the tables were built from: currentRowChanged looks the selected row
 * up in it.
 */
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

// The open window or null, kept by the constructor and destructor and read by DisplayForm to
// refuse a second one.
frmMarketStats* g_instance = nullptr;

QString dataFolder() { return CodeMod::CreateDataFolderPathname(QString()); }

// Markets shown before the rest are read: a first screen and more.
constexpr int FirstMarkets = 60;

// Runs on the worker once the first markets are sent to the window, before
// the rest is read (tests act there as a writer would while the rest is read).
std::function<void()>& firstMarketsShownHook()
{
    // Made at the first call and returned by reference, so the setter assigns the very function
    // the worker later tests and runs. It is empty unless a test sets it.
    static std::function<void()> hook;
    return hook;
}

// Widens the value for a number column and keeps "no value" as it is, so a market without a median
// gets no figure instead of a 0.
std::optional<double> optional(const std::optional<int>& v) { return v ? std::optional<double>(*v) : std::nullopt; }

} // namespace

QList<std::shared_ptr<Table>> frmMarketStats::TablesOf(std::shared_ptr<const Outcomes::Figures> f, std::shared_ptr<const TitleColumn> titles)
{
    // The position of an answer in this list is the index passed to answered(), so captions and
    // counts agree only while both follow the same order.
    const QStringList answers = Outcomes::Answers();
    // Both pointers lead into f. Each closure that uses one also captures f, which keeps the
    // tables they point to in memory.
    const Outcomes::MarketTable* m = &f->markets;
    const Outcomes::WorkTable* w = &f->works;

    // Each column reads its cell from the compact rows when it is shown; the
    // columns hold the figures (and the titles) alive.
    QList<Column> markets;
    markets << Column::ofText(QStringLiteral("Market"), [f, m](int r) { return m->name(r); })
            << Column::ofCount(QStringLiteral("Submissions"), [f, m](int r) { return m->submissions(r); });
    for (int a = 0; a < answers.size(); ++a)
        markets << Column::ofCount(answers.at(a), [f, m, a](int r) { return m->answered(r, a); });
    markets << Column::ofCount(QStringLiteral("No Answer Yet"), [f, m](int r) { return m->unanswered(r); })
            << Column::ofNumber(
                   QStringLiteral("Acceptance Rate"), [f, m](int r) { return m->acceptanceRate(r); },
                   [f, m](int r) {
                       // The rate is a fraction, rounded to a whole percentage for display: 0.256
                       // gives 25.6 and is shown as "26%". Sorting uses the unrounded rate, so two
                       // markets that both show 26% can still have a definite order.
                       const std::optional<double> rate = m->acceptanceRate(r);
                       return rate ? QString::number(std::lround(*rate * 100)) + QLatin1Char('%') : QString();
                   })
            << Column::ofNumber(QStringLiteral("Median Days"), [f, m](int r) { return optional(m->medianDays(r)); })
            << Column::ofNumber(QStringLiteral("90th Percentile Days"), [f, m](int r) { return optional(m->p90Days(r)); })
            << Column::ofDate(QStringLiteral("Last Submission"), [f, m](int r) { return m->lastSubmission(r); })
            << Column::ofCount(QStringLiteral("Works Out"), [f, m](int r) { return m->worksOut(r); });

    QList<Column> works;
    // A title is looked up by the row's position, not by record number. An empty TitleColumn
    // answers every row with an empty string, so the columns also work before the titles are read.
    works << Column::ofText(QStringLiteral("Title"), [f, titles](int r) { return titles->title(r); })
          << Column::ofNumber(
                 QStringLiteral("Record Number"),
                 [f, w](int r) {
                     // Rows with a numeric record number sort by it directly. A negative result
                     // means there is none, so the text of the link is tried as a number; if that
                     // fails too, the row has no sort value but still shows its text.
                     if (const qint32 number = w->recordNumber(r); number >= 0)
                         return std::optional<double>(number);
                     bool ok = false;
                     const double n = w->work(r).toDouble(&ok);
                     return ok ? std::optional<double>(n) : std::nullopt;
                 },
                 [f, w](int r) { return w->work(r); })
          << Column::ofCount(QStringLiteral("Markets Tried"), [f, w](int r) { return w->marketsTried(r); })
          << Column::ofCount(QStringLiteral("Submissions"), [f, w](int r) { return w->submissions(r); });
    // The index is captured by value, since the loop has ended long before a cell is read.
    for (int a = 0; a < answers.size(); ++a)
        works << Column::ofCount(answers.at(a), [f, w, a](int r) { return w->answered(r, a); });
    works << Column::ofCount(QStringLiteral("No Answer Yet"), [f, w](int r) { return w->unanswered(r); });

    auto marketTable = std::make_shared<Table>(QStringLiteral("Markets"), QStringLiteral("  MARKET"), markets, int(m->size()));
    auto workTable = std::make_shared<Table>(QStringLiteral("Works"), QStringLiteral("  WORK"), works, int(w->size()));
    // A market is its number (two markets may share a name), a work its
    // record number.
    marketTable->setKey([f, m](int r) { return m->market(r); });
    workTable->setKey([f, w](int r) { return w->work(r); });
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
                             auto reader = std::make_unique<Outcomes::FiguresReader>(
                                 CodeMod::CreateDataFolderPathname(QString::fromLatin1(Outcomes::DatabaseFile)));
                             // The worker goes on filling this object while the window may already
                             // be showing the first markets, so it is not handed over until it is
                             // complete.
                             auto whole = std::make_shared<Outcomes::Figures>();
                             const QList<Outcomes::MarketFigures> firstMarkets = reader->nextMarkets(FirstMarkets);
                             whole->markets.append(firstMarkets);
                             // When the first batch was everything, the early display is skipped
                             // and the final function below shows the tables once.
                             if (!reader->atEnd()) {
                                 // A separate copy of the batch for the window. Sharing "whole"
                                 // would let the window read rows while the worker appends to them
                                 // and sorts them.
                                 auto first = std::make_shared<Outcomes::Figures>();
                                 first->markets.append(firstMarkets);
                                 first->markets.sortByName();
                                 form->postFromWorker([form, first] {
                                     form->m_figures = first;
                                     form->setTables(TablesOf(first, std::make_shared<const TitleColumn>()));
                                 });
                                 if (firstMarketsShownHook())
                                     firstMarketsShownHook()();
                             }
                             while (!reader->atEnd()) {
                                 // Looked at before each batch, so a closing window waits for at
                                 // most one batch of 4096 markets. The empty function returned
                                 // leaves the window as it is.
                                 if (form->stopping())
                                     return [] {};
                                 whole->markets.append(reader->nextMarkets(4096));
                             }
                             // Sorted once, after the last batch and before any column is built,
                             // because columns address markets by row and a later sort would move
                             // the rows under them.
                             whole->markets.sortByName();
                             whole->works = reader->works();
                             reader.reset(); // what it remembered of the answers goes before the titles come
                             if (form->stopping())
                                 return [] {};
                             std::shared_ptr<const Outcomes::Figures> figures = whole;
                             // Read against the final works table, so that title row n belongs to
                             // works row n. The two must be handed to TablesOf as a pair.
                             auto titles = std::make_shared<const TitleColumn>(folder, figures->works);
                             return [form, figures, titles] {
                                 // Replaced before setTables: a change of the current row while
                                 // the tables are being set then finds the figures that belong to
                                 // them.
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
    // Table 0 is Markets, the first in the list TablesOf returns. Selecting a work leaves the
    // chart as it was.
    if (table != 0)
        return;
    // Covers a negative row, as when nothing is selected, and a row beyond the figures held now;
    // both empty the chart.
    if (sourceRow < 0 || sourceRow >= m_figures->markets.size()) {
        chtDays->setMarket(QString(), {});
        return;
    }
    const Outcomes::MarketTable& m = m_figures->markets;
    const QString name = m.name(sourceRow);
    // A market without a name is labelled by its number, so the chart still says whose days it
    // shows.
    chtDays->setMarket(name.isEmpty() ? m.market(sourceRow) : name, m.days(sourceRow));
}

} // namespace Stats
