#pragma once
// Figures from the writer's own submissions (MktAssoc.mdb with its outcomes):
// per market and per work. No window; Tools > Market Statistics shows them.
//
// A submission is a work sent to a market on a date (duplicate associations
// count once). "Days to answer" are counted for the market's decisions (see
// below) that have both dates (the answer date not before the date sent). The median and the 90th
// percentile are nearest-rank: the value at rank ceil(p * n) of the sorted
// days. The acceptance rate is acceptances over the market's decisions
// (Accepted, Rejected, Revise and resubmit); a withdrawal, a loss or "No
// answer expected" is no decision of the market's.
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace Outcomes {

struct MarketFigures {
    QString market;               // LinkToMarketsDb
    QString name;                 // the associations' Business Name
    int submissions = 0;
    QMap<QString, int> answers;   // by answer, only those given
    int unanswered = 0;           // submissions without an answer
    std::optional<double> acceptanceRate; // none without a decision
    std::optional<int> medianDays;
    std::optional<int> p90Days;
    QList<int> days;              // every days-to-answer, ascending (the distribution)
    QDate lastSubmission;
    int worksOut = 0;             // works with a submission here without an answer
};

struct WorkFigures {
    QString work;                 // LinkToCurrentDb
    int marketsTried = 0;
    int submissions = 0;
    QMap<QString, int> answers;
    int unanswered = 0;
};

struct Figures {
    QList<MarketFigures> markets; // by name
    QList<WorkFigures> works;     // by record number
};

// Reads the figures from the MktAssoc.mdb at `path`. Raises QbxError.
Figures ReadFigures(const QString& path);

// Nearest-rank percentile (0 < p <= 1) of ascending values; none when empty.
std::optional<int> NearestRank(const QList<int>& ascending, double p);

} // namespace Outcomes
