#include "datastore/OutcomeStats.h"

#include "datastore/Outcomes.h"
#include "engine/Engine.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Outcomes {

std::optional<int> NearestRank(const QList<int>& ascending, double p)
{
    if (ascending.isEmpty() || p <= 0 || p > 1)
        return std::nullopt;
    const int rank = std::max(1, int(std::ceil(p * ascending.size())));
    return ascending.at(rank - 1);
}

namespace {

bool isDecision(const QString& answer)
{
    return answer == QLatin1String(Accepted) || answer == QLatin1String(Rejected) || answer == QLatin1String("Revise and resubmit");
}

QDate dayOf(Engine::Statement& st, int column)
{
    return st.value(column).isNull() ? QDate() : QDate::fromString(st.text(column).left(10), Qt::ISODate);
}

// The figures that follow from a market's counted rows.
void finish(MarketFigures& m)
{
    std::sort(m.days.begin(), m.days.end());
    m.medianDays = NearestRank(m.days, 0.5);
    m.p90Days = NearestRank(m.days, 0.9);
    int decided = 0;
    for (auto it = m.answers.cbegin(); it != m.answers.cend(); ++it)
        if (isDecision(it.key()))
            decided += it.value();
    if (decided > 0)
        m.acceptanceRate = double(m.answers.value(QString::fromLatin1(Accepted))) / decided;
}

} // namespace

FiguresReader::FiguresReader(const QString& path)
{
    m_db = std::make_unique<Engine::Database>(path, Engine::Database::OpenMode::ReadOnly);
    ReadThroughMemoryMap(*m_db);
    m_indexed = m_db->scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'index' AND name = ?"),
                             {QString::fromLatin1(MarketIndex)})
                    .toInt()
        == 1;
    // Every association (each a submission), a market's rows together, a
    // work's rows side by side, each with its outcome's answer.
    m_select = IsUpgraded(*m_db) ? QStringLiteral("SELECT m.[LinkToMarketsDb], m.[LinkToCurrentDb], m.[Date ], m.[Business Name], coalesce(o.[Answer], ''), "
                                                  "o.[Answer Date] FROM [MktAssoc] m LEFT JOIN [Outcomes] o ON o.[LinkToMktAssocDb] = m.[Record Number]")
                                 : QStringLiteral("SELECT m.[LinkToMarketsDb], m.[LinkToCurrentDb], m.[Date ], m.[Business Name], '', NULL FROM [MktAssoc] m");
}

FiguresReader::~FiguresReader() = default;

QList<MarketFigures> FiguresReader::nextMarkets(int count)
{
    if (m_done)
        return {};
    QString where;
    if (m_started)
        where = m_after.isNull() ? QStringLiteral(" WHERE m.[LinkToMarketsDb] IS NOT NULL") : QStringLiteral(" WHERE m.[LinkToMarketsDb] > ?");
    Engine::Statement st = m_db->prepare(m_select + where + QStringLiteral(" ORDER BY m.[LinkToMarketsDb], m.[LinkToCurrentDb], m.[Date ]"));
    if (m_started && !m_after.isNull())
        st.bind(1, m_after);
    // Without the index every piece would sort the whole table: one piece.
    const qsizetype wanted = m_indexed ? std::max(count, 1) : std::numeric_limits<qsizetype>::max();

    QList<MarketFigures> out;
    MarketFigures* m = nullptr;
    QVariant market;
    QString lastWorkOut;
    bool more = false;
    while ((more = st.step())) {
        const QVariant link = st.value(0);
        if (!m || link != market || link.isNull() != market.isNull()) {
            if (m) {
                finish(*m);
                if (out.size() >= wanted)
                    break;
            }
            out << MarketFigures();
            m = &out.last();
            m->market = st.text(0);
            market = link;
            lastWorkOut.clear();
        }
        const QString work = st.text(1);
        const QString name = st.text(3);
        if (m->name.isEmpty() || (!name.isEmpty() && name < m->name))
            m->name = name;
        const QString answer = st.text(4);
        const QDate sent = dayOf(st, 2);
        ++m->submissions;
        if (sent.isValid() && (!m->lastSubmission.isValid() || sent > m->lastSubmission))
            m->lastSubmission = sent;
        Work& w = m_works[work];
        w.figures.work = work;
        ++w.figures.submissions;
        if (w.lastMarket != m->market || w.figures.marketsTried == 0) {
            ++w.figures.marketsTried;
            w.lastMarket = m->market;
        }
        if (answer.isEmpty()) {
            ++m->unanswered;
            ++w.figures.unanswered;
            if (lastWorkOut != work || m->worksOut == 0) {
                ++m->worksOut;
                lastWorkOut = work;
            }
            continue;
        }
        ++m->answers[answer];
        ++w.figures.answers[answer];
        const QDate answered = dayOf(st, 5);
        if (sent.isValid() && answered.isValid() && answered >= sent && isDecision(answer))
            m->days << int(sent.daysTo(answered));
    }
    if (!more) {
        if (m)
            finish(*m);
        m_done = true;
    } else {
        // The next piece begins with the market the loop stopped at.
        m_after = market;
    }
    st.reset();
    m_started = true;
    return out;
}

QList<WorkFigures> FiguresReader::works() const
{
    QList<WorkFigures> out;
    out.reserve(m_works.size());
    for (const Work& w : m_works)
        out << w.figures;
    std::sort(out.begin(), out.end(), [](const WorkFigures& a, const WorkFigures& b) {
        const qlonglong x = a.work.toLongLong(), y = b.work.toLongLong();
        return x != y ? x < y : a.work < b.work;
    });
    return out;
}

void SortByName(QList<MarketFigures>& markets)
{
    std::sort(markets.begin(), markets.end(), [](const MarketFigures& a, const MarketFigures& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.market < b.market;
    });
}

Figures ReadFigures(const QString& path)
{
    FiguresReader reader(path);
    Figures f;
    while (!reader.atEnd())
        f.markets << reader.nextMarkets(4096);
    SortByName(f.markets);
    f.works = reader.works();
    return f;
}

} // namespace Outcomes
