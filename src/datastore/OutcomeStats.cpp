#include "datastore/OutcomeStats.h"

#include "datastore/Outcomes.h"
#include "base/QbxError.h"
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
    // Takes the value at position ceil(p * n), counted from 1: for 5 values p = 0.9 gives
    // ceil(4.5) = 5, the largest; for 4 values p = 0.5 gives the second, with no averaging.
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
    // Other answers stay out of the divisor: 2 accepted, 6 rejected and 3 of another kind give 2 /
    // 8 = 0.25.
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
    // Room for every association's answer at once (the largest number is
    // read off the table's B-tree), so that the list never grows into a copy;
    // past the numbers remembered (one set far out with the sqlite3 tool)
    // the list grows as the numbers come.
    const qint64 largest = m_db->scalar(QStringLiteral("SELECT max(rowid) FROM [MktAssoc]")).toLongLong();
    if (largest >= 0 && largest < MaxRemembered)
        m_answers.assign(size_t(largest + 1), NotSeen);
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

WorkTable FiguresReader::works()
{
    WorkTable out;
    Engine::Statement st = m_db->prepare(m_worksSelect);
    // The work being counted.
    QByteArray work, market;
    bool counting = false;
    int marketsTried = 0, submissions = 0, unanswered = 0;
    std::vector<int> answered(size_t(Answers().size()), 0);
    QMap<QString, int> others;
    auto take = [&] {
        if (counting)
            out.add(work, marketsTried, submissions, unanswered, answered, others);
        marketsTried = submissions = unanswered = 0;
        std::fill(answered.begin(), answered.end(), 0);
        others.clear();
    };
    // The work "" (rows without a link and rows linked to "") has its rows
    // in two runs, each in market order: its markets are counted apart.
    QSet<QByteArray> unlinkedMarkets;
    Engine::Statement outcome;
    while (st.step()) {
        const QByteArrayView link = st.utf8(0);
        const QByteArrayView at = st.utf8(1);
        if (!counting || link != work) {
            take();
            counting = true;
            work = link.toByteArray();
            market.clear();
        }
        if (link.isEmpty()) {
            unlinkedMarkets.insert(at.toByteArray());
            marketsTried = int(unlinkedMarkets.size());
        } else if (submissions == 0 || at != market) {
            ++marketsTried;
            market = at.toByteArray();
        }
        ++submissions;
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
            ++unanswered;
        else if (answer >= 0)
            ++answered[size_t(answer)];
        else
            Outcomes::count(others, answer, given);
    }
    take();
    st.reset();
    out.finish();
    return out;
}

// ---------------------------------------------------------------- the tables

namespace {

// A link as a row keeps it: a plain record number (digits, no leading zero,
// below 2^31) as itself, any other text as -1 - its place in `others`.
qint32 linkOf(QByteArrayView link, QStringList& others)
{
    qint64 n = 0;
    bool plain = !link.isEmpty() && link.size() <= 10 && (link[0] != '0' || link.size() == 1);
    for (qsizetype i = 0; plain && i < link.size(); ++i) {
        plain = link[i] >= '0' && link[i] <= '9';
        n = n * 10 + (link[i] - '0');
    }
    if (plain && n <= std::numeric_limits<qint32>::max())
        return qint32(n);
    others << QString::fromUtf8(link);
    return qint32(-1 - (others.size() - 1));
}

QString linkText(qint32 link, const QStringList& others)
{
    return link >= 0 ? QString::number(link) : others.at(qsizetype(-1 - qint64(link)));
}

QMap<QString, int> mapOf(const int* counts, const QMap<QString, int>& others)
{
    QMap<QString, int> out = others;
    const QStringList names = Answers();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (counts[i] > 0)
            out[names.at(i)] += counts[i];
    return out;
}

} // namespace

quint32 CountSets::add(const int* counts, const QMap<QString, int>& others)
{
    QByteArray key(reinterpret_cast<const char*>(counts), qsizetype(m_width * sizeof(int)));
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        key += it.key().toUtf8() + '\0' + QByteArray::number(it.value()) + '\0';
    auto found = m_lookup.constFind(key);
    if (found != m_lookup.cend())
        return *found;
    const quint32 place = quint32(m_others.size());
    m_counts.insert(m_counts.end(), counts, counts + m_width);
    m_others.push_back(others);
    m_lookup.insert(key, place);
    return place;
}

WorkTable::WorkTable() : m_counts(3 + int(Answers().size())) {}

QString WorkTable::work(qsizetype row) const { return linkText(m_rows[size_t(row)].work, m_otherWorks); }

QMap<QString, int> WorkTable::answers(qsizetype row) const
{
    const quint32 place = m_rows[size_t(row)].counts;
    return mapOf(m_counts.counts(place) + 3, m_counts.others(place));
}

WorkFigures WorkTable::at(qsizetype row) const
{
    WorkFigures w;
    w.work = work(row);
    w.marketsTried = marketsTried(row);
    w.submissions = submissions(row);
    w.unanswered = unanswered(row);
    w.answers = answers(row);
    return w;
}

void WorkTable::add(QByteArrayView work, int marketsTried, int submissions, int unanswered, const std::vector<int>& answered,
                    const QMap<QString, int>& others)
{
    m_scratch.assign({marketsTried, submissions, unanswered});
    m_scratch.insert(m_scratch.end(), answered.begin(), answered.end());
    m_rows.push_back(Row{linkOf(work, m_otherWorks), m_counts.add(m_scratch.data(), others)});
}

void WorkTable::finish()
{
    m_counts.seal();
    auto value = [this](const Row& r) { return r.work >= 0 ? qint64(r.work) : m_otherWorks.at(qsizetype(-1 - qint64(r.work))).toLongLong(); };
    std::sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
        if (a.work >= 0 && b.work >= 0)
            return a.work < b.work;
        const qint64 x = value(a), y = value(b);
        return x != y ? x < y : linkText(a.work, m_otherWorks) < linkText(b.work, m_otherWorks);
    });
    m_rows.shrink_to_fit();
}

MarketTable::MarketTable() : m_answers(int(Answers().size())) {}

QString MarketTable::market(qsizetype row) const { return linkText(m_rows[size_t(row)].market, m_otherMarkets); }

QMap<QString, int> MarketTable::answers(qsizetype row) const
{
    const quint32 place = m_rows[size_t(row)].answers;
    return mapOf(m_answers.counts(place), m_answers.others(place));
}

std::optional<double> MarketTable::acceptanceRate(qsizetype row) const
{
    const int* counts = m_answers.counts(m_rows[size_t(row)].answers);
    const QStringList names = Answers();
    int decided = 0, accepted = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (isDecision(names.at(i)))
            decided += counts[i];
        if (names.at(i) == QLatin1String(Accepted))
            accepted = counts[i];
    }
    return decided > 0 ? std::optional<double>(double(accepted) / decided) : std::nullopt;
}

std::optional<int> MarketTable::rank(qsizetype row, double p) const
{
    const Row& r = m_rows[size_t(row)];
    if (r.dayCount == 0)
        return std::nullopt;
    const quint32 at = quint32(std::max(1, int(std::ceil(p * r.dayCount))));
    return m_days[size_t(r.daysBegin) + at - 1];
}

QList<int> MarketTable::days(qsizetype row) const
{
    const Row& r = m_rows[size_t(row)];
    QList<int> out;
    out.reserve(r.dayCount);
    for (quint32 i = 0; i < r.dayCount; ++i)
        out << m_days[size_t(r.daysBegin) + i];
    return out;
}

QDate MarketTable::lastSubmission(qsizetype row) const
{
    const qint32 day = m_rows[size_t(row)].lastDay;
    return day == NoDay ? QDate() : QDate::fromJulianDay(day);
}

MarketFigures MarketTable::at(qsizetype row) const
{
    MarketFigures m;
    m.market = market(row);
    m.name = name(row);
    m.submissions = submissions(row);
    m.answers = answers(row);
    m.unanswered = unanswered(row);
    m.acceptanceRate = acceptanceRate(row);
    m.medianDays = medianDays(row);
    m.p90Days = p90Days(row);
    m.days = days(row);
    m.lastSubmission = lastSubmission(row);
    m.worksOut = worksOut(row);
    return m;
}

void MarketTable::append(const QList<MarketFigures>& markets)
{
    const QStringList names = Answers();
    std::vector<int> counts(size_t(names.size()));
    for (const MarketFigures& m : markets) {
        QMap<QString, int> others = m.answers;
        for (qsizetype i = 0; i < names.size(); ++i)
            counts[size_t(i)] = others.take(names.at(i));
        if (m_days.size() + size_t(m.days.size()) > std::numeric_limits<quint32>::max())
            throw QbxError(QbxError::Internal, QStringLiteral("Out of memory: too many days to a decision"));
        Row r;
        r.market = linkOf(m.market.toUtf8(), m_otherMarkets);
        r.name = m_names.add(QStringView(m.name));
        r.answers = m_answers.add(counts.data(), others);
        r.submissions = m.submissions;
        r.unanswered = m.unanswered;
        r.worksOut = m.worksOut;
        r.lastDay = m.lastSubmission.isValid() ? qint32(m.lastSubmission.toJulianDay()) : NoDay;
        r.daysBegin = quint32(m_days.size());
        r.dayCount = quint32(m.days.size());
        m_days.insert(m_days.end(), m.days.cbegin(), m.days.cend());
        m_rows.push_back(r);
    }
}

void MarketTable::sortByName()
{
    std::vector<QString> names(m_rows.size());
    std::vector<qsizetype> order(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        names[i] = name(qsizetype(i));
        order[i] = qsizetype(i);
    }
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int c = names[size_t(a)].compare(names[size_t(b)], Qt::CaseInsensitive);
        return c != 0 ? c < 0 : market(a) < market(b);
    });
    std::deque<Row> sorted;
    for (qsizetype i : order)
        sorted.push_back(m_rows[size_t(i)]);
    m_rows.swap(sorted);
}

Figures ReadFigures(const QString& path)
{
    FiguresReader reader(path);
    Figures f;
    while (!reader.atEnd())
        f.markets.append(reader.nextMarkets(4096));
    f.markets.sortByName();
    f.works = reader.works();
    return f;
}

} // namespace Outcomes
