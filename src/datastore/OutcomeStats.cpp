#include "datastore/OutcomeStats.h"

#include "datastore/Outcomes.h"
#include "engine/Engine.h"


#include <QHash>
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

namespace {

// The answers as the engine holds them, in the order of Answers().
const QList<QByteArray>& storedAnswers()
{
    static const QList<QByteArray> answers = [] {
        QList<QByteArray> out;
        for (const QString& a : Answers())
            out << a.toUtf8();
        return out;
    }();
    return answers;
}

// An answer's place in Answers(); -1 without one (empty or NULL).
int answerIndex(QByteArrayView stored)
{
    if (stored.isEmpty())
        return -1;
    const QList<QByteArray>& answers = storedAnswers();
    for (int i = 0; i < answers.size(); ++i)
        if (stored == answers.at(i))
            return i;
    return -2; // no answer of the list (the table's check allows none)
}

bool isDecision(int answer) { return answer >= 0 && isDecision(Answers().at(answer)); }

// Whether a submission with the answer (its place in Answers(); -1 for
// none) is still out: no answer, or one that decides nothing (IsFinal).
bool stillOut(int answer)
{
    static const std::vector<bool> undecided = [] {
        std::vector<bool> out;
        for (const QString& a : Answers())
            out.push_back(!IsFinal(a));
        return out;
    }();
    return answer == -1 || (answer >= 0 && undecided[size_t(answer)]);
}

// The day of a stored date ("yyyy-MM-dd", what follows the tenth character
// aside); invalid when it is none.
QDate storedDay(QByteArrayView v)
{
    if (v.size() < 10 || v[4] != '-' || v[7] != '-')
        return QDate();
    int n[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, to[3] = {4, 7, 10};
    for (int part = 0; part < 3; ++part)
        for (int i = from[part]; i < to[part]; ++i) {
            if (v[i] < '0' || v[i] > '9')
                return QDate();
            n[part] = n[part] * 10 + (v[i] - '0');
        }
    return QDate(n[0], n[1], n[2]);
}

// Counts a given answer (one of the list by its place, any other by its text).
void count(QMap<QString, int>& answers, int answer, QByteArrayView stored)
{
    ++answers[answer >= 0 ? Answers().at(answer) : QString::fromUtf8(stored)];
}

bool hasIndex(Engine::Database& db, const char* name)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'index' AND name = ?"), {QString::fromLatin1(name)}).toInt() == 1;
}

} // namespace

FiguresReader::FiguresReader(const QString& path)
{
    m_db = std::make_unique<Engine::Database>(path, Engine::Database::OpenMode::ReadOnly);
    ReadThroughMemoryMap(*m_db);
    const bool upgraded = IsUpgraded(*m_db);
    m_indexed = hasIndex(*m_db, MarketIndex);
    // Every association (each a submission) with its outcome's answer, off
    // the market index (a market's rows together, a work's side by side)
    // and off the work index (a work's rows together, a market's side by
    // side): each index holds every field read but the outcome's.
    auto from = [&](const char* index) {
        return QStringLiteral(" FROM [MktAssoc] m") + (hasIndex(*m_db, index) ? QStringLiteral(" INDEXED BY ") + Engine::quoteIdentifier(QString::fromLatin1(index)) : QString())
            + (upgraded ? QStringLiteral(" LEFT JOIN [Outcomes] o ON o.[LinkToMktAssocDb] = m.[Record Number]") : QString());
    };
    const QString outcome = upgraded ? QStringLiteral("o.[Answer], o.[Answer Date]") : QStringLiteral("NULL, NULL");
    m_select = QStringLiteral("SELECT m.[LinkToMarketsDb], m.[LinkToCurrentDb], m.[Date ], m.[Business Name], ") + outcome
        + QStringLiteral(", m.rowid") + from(MarketIndex);
    // The works' read takes each association's answer from the markets'
    // read (by its number) and reads the outcome only of one that read
    // didn't see.
    m_worksSelect = QStringLiteral("SELECT m.[LinkToCurrentDb], m.[LinkToMarketsDb], m.rowid") + from(WorkIndex).section(QStringLiteral(" LEFT JOIN"), 0, 0)
        + QStringLiteral(" ORDER BY m.[LinkToCurrentDb], m.[LinkToMarketsDb]");
    if (upgraded)
        m_answerOf = QStringLiteral("SELECT [Answer] FROM [Outcomes] WHERE [LinkToMktAssocDb] = ?");
}

FiguresReader::~FiguresReader() = default;

QList<MarketFigures> FiguresReader::nextMarkets(int count)
{
    if (m_done)
        return {};
    QString where;
    if (m_started)
        where = m_after.isNull() ? QStringLiteral(" WHERE m.[LinkToMarketsDb] IS NOT NULL") : QStringLiteral(" WHERE m.[LinkToMarketsDb] > ?");
    Engine::Statement st = m_db->prepare(m_select + where + QStringLiteral(" ORDER BY m.[LinkToMarketsDb], m.[LinkToCurrentDb]"));
    if (m_started && !m_after.isNull())
        st.bind(1, m_after);
    // Without the index every piece would sort the whole table: one piece.
    const qsizetype wanted = m_indexed ? std::max(count, 1) : std::numeric_limits<qsizetype>::max();

    // The rows are read as the engine holds them; a text is made only for
    // what a market keeps (its number, a smaller name).
    QList<MarketFigures> out;
    MarketFigures* m = nullptr;
    QByteArray market, name, lastWorkOut;
    bool marketNull = false;
    bool more = false;
    while ((more = st.step())) {
        const QByteArrayView link = st.utf8(0);
        const bool linkNull = st.isNull(0);
        if (!m || linkNull != marketNull || link != market) {
            if (m) {
                finish(*m);
                if (out.size() >= wanted)
                    break;
            }
            out << MarketFigures();
            m = &out.last();
            m->market = QString::fromUtf8(link);
            market = link.toByteArray();
            marketNull = linkNull;
            name.clear();
            lastWorkOut.clear();
        }
        const QByteArrayView rowName = st.utf8(3);
        if (!rowName.isEmpty() && rowName != name) {
            const QString text = QString::fromUtf8(rowName);
            if (m->name.isEmpty() || text < m->name) {
                m->name = text;
                name = rowName.toByteArray();
            }
        }
        const QByteArrayView given = st.utf8(4);
        const int answer = answerIndex(given);
        rememberAnswer(st.int64(6), answer);
        const QDate sent = storedDay(st.utf8(2));
        ++m->submissions;
        if (sent.isValid() && (!m->lastSubmission.isValid() || sent > m->lastSubmission))
            m->lastSubmission = sent;
        if (stillOut(answer)) {
            const QByteArrayView work = st.utf8(1);
            if (m->worksOut == 0 || work != lastWorkOut) {
                ++m->worksOut;
                lastWorkOut = work.toByteArray();
            }
        }
        if (answer == -1) {
            ++m->unanswered;
            continue;
        }
        Outcomes::count(m->answers, answer, given);
        if (isDecision(answer) && sent.isValid()) {
            const QDate answered = storedDay(st.utf8(5));
            if (answered.isValid() && answered >= sent)
                m->days << int(sent.daysTo(answered));
        }
    }
    if (!more) {
        if (m)
            finish(*m);
        m_done = true;
    } else {
        // The next piece begins with the market the loop stopped at.
        m_after = marketNull ? QVariant() : QVariant(QString::fromUtf8(market));
    }
    st.reset();
    m_started = true;
    return out;
}

void FiguresReader::rememberAnswer(qint64 number, int answer)
{
    // Numbers are given in order, a few gaps aside; one far beyond the
    // associations read so far (set with the sqlite3 tool) is read again.
    if (number < 0 || number >= MaxRemembered)
        return;
    if (number >= qint64(m_answers.size()))
        m_answers.resize(size_t(std::max<qint64>(number + 1, qint64(m_answers.size()) * 3 / 2)), NotSeen);
    m_answers[size_t(number)] = answer == -2 ? quint8(OtherAnswer) : quint8(answer + 1);
}

namespace {

// Works' answers by their counts of the answers of the list: most works have
// one of a few (one rejection, one acceptance and a rejection...), so the
// works share one map each instead of holding their own.
class SharedAnswers {
public:
    SharedAnswers() : m_counts(Answers().size(), 0) {}
    void count(int answer) { ++m_counts[size_t(answer)]; }
    // Gives `answers` (which holds only answers not of the list) the counts
    // since the last take and begins again.
    void take(QMap<QString, int>& answers)
    {
        if (answers.isEmpty()) {
            const QByteArray key(reinterpret_cast<const char*>(m_counts.data()), qsizetype(m_counts.size() * sizeof(int)));
            auto it = m_maps.constFind(key);
            if (it == m_maps.cend())
                it = m_maps.insert(key, mapOf({}));
            answers = *it;
        } else {
            answers = mapOf(answers);
        }
        std::fill(m_counts.begin(), m_counts.end(), 0);
    }

private:
    QMap<QString, int> mapOf(QMap<QString, int> answers) const
    {
        const QStringList names = Answers();
        for (size_t i = 0; i < m_counts.size(); ++i)
            if (m_counts[i] > 0)
                answers[names.at(qsizetype(i))] += m_counts[i];
        return answers;
    }
    std::vector<int> m_counts;
    QHash<QByteArray, QMap<QString, int>> m_maps;
};

} // namespace

QList<WorkFigures> FiguresReader::works()
{
    QList<WorkFigures> out;
    Engine::Statement st = m_db->prepare(m_worksSelect);
    WorkFigures* w = nullptr;
    SharedAnswers shared;
    QByteArray work, market;
    // The work "" (rows without a link and rows linked to "") has its rows
    // in two runs, each in market order: its markets are counted apart.
    QSet<QByteArray> unlinkedMarkets;
    Engine::Statement outcome;
    while (st.step()) {
        const QByteArrayView link = st.utf8(0);
        const QByteArrayView at = st.utf8(1);
        if (!w || link != work) {
            if (w)
                shared.take(w->answers);
            out << WorkFigures();
            w = &out.last();
            w->work = QString::fromUtf8(link);
            work = link.toByteArray();
            market.clear();
        }
        if (link.isEmpty()) {
            unlinkedMarkets.insert(at.toByteArray());
            w->marketsTried = int(unlinkedMarkets.size());
        } else if (w->submissions == 0 || at != market) {
            ++w->marketsTried;
            market = at.toByteArray();
        }
        ++w->submissions;
        const qint64 number = st.int64(2);
        int answer = -1;
        QByteArray given;
        const quint8 seen = number >= 0 && number < qint64(m_answers.size()) ? m_answers[size_t(number)] : quint8(NotSeen);
        if (seen != NotSeen && seen != OtherAnswer) {
            answer = int(seen) - 1;
        } else if (!m_answerOf.isEmpty()) {
            // Added since the markets were read, or an answer not of the list.
            if (outcome.sql().isEmpty())
                outcome = m_db->prepare(m_answerOf);
            outcome.bind(1, qlonglong(number));
            if (outcome.step())
                given = outcome.utf8(0).toByteArray();
            outcome.reset();
            answer = answerIndex(given);
        }
        if (answer == -1)
            ++w->unanswered;
        else if (answer >= 0)
            shared.count(answer);
        else
            Outcomes::count(w->answers, answer, given);
    }
    if (w)
        shared.take(w->answers);
    st.reset();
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
