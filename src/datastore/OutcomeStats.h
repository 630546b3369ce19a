#pragma once
// Figures from the writer's own submissions (MktAssoc.mdb with its outcomes):
// per market and per work. No window; Tools > Market Statistics shows them.
//
// A submission is a market association, with an outcome of its own (two
// associations of a work with a market on one day are two submissions). "Days to answer" are counted for the market's decisions (see
// below) that have both dates (the answer date not before the date sent). The median and the 90th
// percentile are nearest-rank: the value at rank ceil(p * n) of the sorted
// days. The acceptance rate is acceptances over the market's decisions
// (Accepted, Rejected, Revise and resubmit); a withdrawal, a loss or "No
// answer expected" is no decision of the market's, nor is "Shortlisted" or
// "On hold" (Outcomes::IsFinal false): those are counted under their own
// answer, in no rate and no days to answer, and leave the work out there
// (worksOut), as no answer does.
#include <QDate>
#include <QVariant>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace Engine {
class Database;
}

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
    int worksOut = 0;             // works with a submission here without a final answer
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

// Markets by name (letter case aside), then by record number: the order of
// Figures::markets.
void SortByName(QList<MarketFigures>& markets);

// Reads the figures from the MktAssoc.mdb at `path`. Raises QbxError.
Figures ReadFigures(const QString& path);

// The same figures a piece at a time, for a window that shows the first
// markets at once. The markets' figures come off the market index (added by
// the upgrade) in one read, market by market in the index's order, so each
// market's figures are whole when the next market begins; the works'
// figures off the work index, a work's rows together. Each piece is a fresh
// statement that begins after the last market it returned: no lock is held
// on the file between pieces. A file without the market index is read in
// one piece.
class FiguresReader {
public:
    explicit FiguresReader(const QString& path);
    ~FiguresReader();
    FiguresReader(const FiguresReader&) = delete;
    FiguresReader& operator=(const FiguresReader&) = delete;
    // At least `count` more markets (fewer at the end), in the index's
    // order of their record numbers (as text).
    QList<MarketFigures> nextMarkets(int count);
    bool atEnd() const { return m_done; }
    // Every work's figures, by record number (read when asked for).
    QList<WorkFigures> works();

private:
    void rememberAnswer(qint64 number, int answer);
    std::unique_ptr<Engine::Database> m_db;
    QString m_select;
    QString m_worksSelect;
    QString m_answerOf;
    // Each association's answer as the markets' read saw it, by number: 0
    // none, 1 + its place in Answers(), OtherAnswer, NotSeen.
    static constexpr quint8 OtherAnswer = 254;
    static constexpr quint8 NotSeen = 255;
    static constexpr qint64 MaxRemembered = qint64(1) << 26;
    std::vector<quint8> m_answers;
    bool m_indexed = false;
    bool m_started = false;
    bool m_done = false;
    QVariant m_after; // the last market returned (null: the markets without a link)
};

// Nearest-rank percentile (0 < p <= 1) of ascending values; none when empty.
std::optional<int> NearestRank(const QList<int>& ascending, double p);

} // namespace Outcomes
