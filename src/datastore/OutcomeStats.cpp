#include "datastore/OutcomeStats.h"

#include "datastore/Outcomes.h"
#include "engine/Engine.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace Outcomes {

std::optional<int> NearestRank(const QList<int>& ascending, double p)
{
    if (ascending.isEmpty() || p <= 0 || p > 1)
        return std::nullopt;
    const int rank = std::max(1, int(std::ceil(p * ascending.size())));
    return ascending.at(rank - 1);
}

Figures ReadFigures(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    const bool upgraded = IsUpgraded(db);
    // One row per submission, with its outcome's answer and answer date.
    Engine::Statement st = db.prepare(
        upgraded ? QStringLiteral("SELECT s.[LinkToCurrentDb], s.[LinkToMarketsDb], s.[Date ], s.[Business Name], coalesce(o.[Answer], ''), "
                                  "o.[Answer Date] FROM (SELECT [LinkToCurrentDb], [LinkToMarketsDb], [Date ], min([Business Name]) AS "
                                  "[Business Name] FROM [MktAssoc] GROUP BY [LinkToCurrentDb], [LinkToMarketsDb], [Date ]) s LEFT JOIN "
                                  "[Outcomes] o ON o.[LinkToCurrentDb] IS s.[LinkToCurrentDb] AND o.[LinkToMarketsDb] IS s.[LinkToMarketsDb] "
                                  "AND o.[Date ] IS s.[Date ]")
                 : QStringLiteral("SELECT [LinkToCurrentDb], [LinkToMarketsDb], [Date ], min([Business Name]), '', NULL FROM [MktAssoc] "
                                  "GROUP BY [LinkToCurrentDb], [LinkToMarketsDb], [Date ]"));
    QMap<QString, MarketFigures> markets;
    QMap<QString, QSet<QString>> worksOut;
    QMap<qlonglong, WorkFigures> works;
    QMap<qlonglong, QSet<QString>> tried;
    QMap<QString, QString> names;
    const QSet<QString> decisions{QString::fromLatin1(Accepted), QString::fromLatin1(Rejected), QStringLiteral("Revise and resubmit")};
    while (st.step()) {
        const QString work = st.text(0), market = st.text(1), answer = st.text(4);
        const QDate sent = st.value(2).isNull() ? QDate() : QDate::fromString(st.text(2).left(10), Qt::ISODate);
        const QDate answered = st.value(5).isNull() ? QDate() : QDate::fromString(st.text(5).left(10), Qt::ISODate);
        MarketFigures& m = markets[market];
        m.market = market;
        if (m.name.isEmpty() || (!st.text(3).isEmpty() && st.text(3) < m.name))
            m.name = st.text(3);
        ++m.submissions;
        if (sent.isValid() && (!m.lastSubmission.isValid() || sent > m.lastSubmission))
            m.lastSubmission = sent;
        WorkFigures& w = works[work.toLongLong()];
        w.work = work;
        ++w.submissions;
        tried[work.toLongLong()].insert(market);
        if (answer.isEmpty()) {
            ++m.unanswered;
            ++w.unanswered;
            worksOut[market].insert(work);
            continue;
        }
        ++m.answers[answer];
        ++w.answers[answer];
        if (sent.isValid() && answered.isValid() && answered >= sent && decisions.contains(answer))
            m.days << int(sent.daysTo(answered));
    }
    Figures f;
    for (MarketFigures m : markets) {
        std::sort(m.days.begin(), m.days.end());
        m.medianDays = NearestRank(m.days, 0.5);
        m.p90Days = NearestRank(m.days, 0.9);
        int decided = 0;
        for (const QString& d : decisions)
            decided += m.answers.value(d);
        if (decided > 0)
            m.acceptanceRate = double(m.answers.value(QString::fromLatin1(Accepted))) / decided;
        m.worksOut = int(worksOut.value(m.market).size());
        f.markets << m;
    }
    std::sort(f.markets.begin(), f.markets.end(), [](const MarketFigures& a, const MarketFigures& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.market < b.market;
    });
    for (auto it = works.begin(); it != works.end(); ++it) {
        it->marketsTried = int(tried.value(it.key()).size());
        f.works << *it;
    }
    return f;
}

} // namespace Outcomes
