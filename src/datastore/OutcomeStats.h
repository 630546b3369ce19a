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
#include "base/TextBlocks.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Engine {
class Database;
}

namespace Outcomes {

// One market's figures: what a piece of the read gives, and a row of a
// MarketTable taken whole.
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

// One work's figures, a row of a WorkTable taken whole.
struct WorkFigures {
    QString work;                 // LinkToCurrentDb
    int marketsTried = 0;
    int submissions = 0;
    QMap<QString, int> answers;
    int unanswered = 0;
};

// Distinct sets of counts (a row's submissions by answer and the like),
// each held once: most works have one of a few (one rejection, an acceptance
// and a rejection...), so a row keeps the place of its set instead of a map
// of its own. A set is `width` counts and the answers not of Answers() (which
// another tool may have written), by their text.
class CountSets {
public:
    explicit CountSets(int width = 0) : m_width(size_t(width)) {}
    // The place of a set (`counts` holds `width` values).
    quint32 add(const int* counts, const QMap<QString, int>& others);
    const int* counts(quint32 place) const { return m_counts.data() + size_t(place) * m_width; }
    const QMap<QString, int>& others(quint32 place) const { return m_others[place]; }
    qsizetype size() const { return qsizetype(m_others.size()); }
    // Drops what add() looks sets up by (no set is added after).
    void seal() { m_lookup = {}; }

private:
    size_t m_width;
    std::vector<int> m_counts;
    std::vector<QMap<QString, int>> m_others;
    QHash<QByteArray, quint32> m_lookup;
};

// Every work's figures, a row of a few integers each: the work's record
// number (a link that isn't a plain record number is kept as its text
// apart), and the place of its counts (markets tried, submissions, no
// answer yet, the submissions by answer) among the distinct ones.
class WorkTable {
public:
    WorkTable();
    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    QString work(qsizetype row) const;        // LinkToCurrentDb
    // The work's record number; -1 when its link is no plain record number.
    qint32 recordNumber(qsizetype row) const { return std::max<qint32>(m_rows[size_t(row)].work, -1); }
    int marketsTried(qsizetype row) const { return counts(row)[0]; }
    int submissions(qsizetype row) const { return counts(row)[1]; }
    int unanswered(qsizetype row) const { return counts(row)[2]; }
    // Submissions with the answer at `answer` in Answers().
    int answered(qsizetype row, int answer) const { return counts(row)[3 + answer]; }
    // Every answer given, by answer (those not of the list too).
    QMap<QString, int> answers(qsizetype row) const;
    WorkFigures at(qsizetype row) const;

    // While reading: a work's figures (its submissions by answer as counts
    // in the order of Answers(), and those not of the list).
    void add(QByteArrayView work, int marketsTried, int submissions, int unanswered, const std::vector<int>& answered,
             const QMap<QString, int>& others);
    // The rows by record number (a link that is none by its number as
    // toLongLong reads it, then its text).
    void finish();

private:
    const int* counts(qsizetype row) const { return m_counts.counts(m_rows[size_t(row)].counts); }
    struct Row {
        qint32 work;    // the record number, or -1 - its place in m_otherWorks
        quint32 counts; // its place in m_counts
    };
    std::deque<Row> m_rows;
    QStringList m_otherWorks;
    CountSets m_counts;
    std::vector<int> m_scratch;
};

// Every market's figures, a row of integers each: its name in one UTF-8
// buffer, its submissions by answer among the distinct sets, the day of its
// last submission as a day number, its days to a decision in one list of
// every market's (its own ascending, one after another).
class MarketTable {
public:
    MarketTable();
    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    QString market(qsizetype row) const;
    QString name(qsizetype row) const { return m_names.text(m_rows[size_t(row)].name); }
    int submissions(qsizetype row) const { return m_rows[size_t(row)].submissions; }
    int unanswered(qsizetype row) const { return m_rows[size_t(row)].unanswered; }
    int worksOut(qsizetype row) const { return m_rows[size_t(row)].worksOut; }
    int answered(qsizetype row, int answer) const { return m_answers.counts(m_rows[size_t(row)].answers)[answer]; }
    QMap<QString, int> answers(qsizetype row) const;
    std::optional<double> acceptanceRate(qsizetype row) const;
    std::optional<int> medianDays(qsizetype row) const { return rank(row, 0.5); }
    std::optional<int> p90Days(qsizetype row) const { return rank(row, 0.9); }
    QList<int> days(qsizetype row) const;
    QDate lastSubmission(qsizetype row) const;
    MarketFigures at(qsizetype row) const;

    // Adds markets (each whole) after those held.
    void append(const QList<MarketFigures>& markets);
    // Markets by name (letter case aside), then by record number.
    void sortByName();

private:
    std::optional<int> rank(qsizetype row, double p) const;
    struct Row {
        qint32 market; // its number, or -1 - its place in m_otherMarkets
        quint32 name;  // its place in m_names
        quint32 answers;
        qint32 submissions;
        qint32 unanswered;
        qint32 worksOut;
        qint32 lastDay;    // a Julian day; NoDay for none
        quint32 daysBegin; // where its days begin in m_days
        quint32 dayCount;
    };
    static constexpr qint32 NoDay = std::numeric_limits<qint32>::min();
    std::deque<Row> m_rows;
    QStringList m_otherMarkets;
    CodeMod::TextBlocks m_names;
    CountSets m_answers;
    std::deque<qint32> m_days;
};

struct Figures {
    MarketTable markets; // by name
    WorkTable works;     // by record number
};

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
    WorkTable works();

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
