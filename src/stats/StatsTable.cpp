#include "stats/StatsTable.h"

#include "base/CodeMod.h"
#include "datastore/Schema.h"
#include "exchange/Csv.h"
#include "grid/RecordSet.h"
#include "print/ReportText.h"

#include <QLocale>

#include <algorithm>
#include <vector>

namespace Stats {

Column Column::ofText(const QString& caption, std::function<QString(int)> text)
{
    Column c;
    c.caption = caption;
    c.text = std::move(text);
    return c;
}

Column Column::ofNumber(const QString& caption, std::function<std::optional<double>(int)> value, std::function<QString(int)> text)
{
    Column c;
    c.caption = caption;
    c.kind = Kind::Number;
    c.value = std::move(value);
    c.text = std::move(text);
    return c;
}

Column Column::ofCount(const QString& caption, std::function<int(int)> count)
{
    // A count has a value in every row, so 0 is shown as "0" and sorted as a number, not put last
    // as an empty cell.
    return ofNumber(caption, [count](int row) { return std::optional<double>(count(row)); });
}

Column Column::ofDate(const QString& caption, std::function<QDate(int)> date)
{
    Column c;
    c.caption = caption;
    c.kind = Kind::Date;
    // The day number makes dates sortable as numbers, and text() and exportText() turn it back
    // into a date. An invalid date becomes an empty cell.
    c.value = [date](int row) -> std::optional<double> {
        const QDate d = date(row);
        return d.isValid() ? std::optional<double>(double(d.toJulianDay())) : std::nullopt;
    };
    return c;
}

Table::Table(QString title, QString banner, QList<Column> columns, int rows)
    : m_title(std::move(title)), m_banner(std::move(banner)), m_columns(std::move(columns))
{
    m_rows = std::max(rows, 0);
}

QStringList Table::captions() const
{
    QStringList out;
    for (const Column& c : m_columns)
        out << c.caption;
    return out;
}

QString Table::text(int row, int column) const
{
    const Column& c = m_columns.at(column);
    const int source = sourceRow(row);
    if (c.text)
        return c.text(source);
    if (!c.value)
        return QString();
    const std::optional<double> v = c.value(source);
    if (!v)
        return QString();
    if (c.kind == Kind::Date)
        return Views::RecordSet::displayText(QDate::fromJulianDay(qint64(*v)), dbDate);
    return QString::number(*v, 'g', 15);
}

QString Table::exportText(int row, int column) const
{
    const Column& c = m_columns.at(column);
    if (c.kind == Kind::Date && c.value) {
        const std::optional<double> v = c.value(sourceRow(row));
        return v ? QDate::fromJulianDay(qint64(*v)).toString(Qt::ISODate) : QString();
    }
    return text(row, column);
}

QString Table::printText(int row, int column) const
{
    const Column& c = m_columns.at(column);
    if (c.kind == Kind::Date && c.value) {
        const std::optional<double> v = c.value(sourceRow(row));
        return v ? Views::RecordSet::reportText(QDate::fromJulianDay(qint64(*v)), dbDate) : QString();
    }
    return text(row, column);
}

int Table::rowOf(int source) const
{
    if (source < 0 || source >= m_rows)
        return -1;
    if (m_order.empty())
        return source;
    const auto it = std::find(m_order.begin(), m_order.end(), source);
    return it == m_order.end() ? -1 : int(it - m_order.begin());
}

QString Table::key(int sourceRow) const
{
    if (m_key)
        return m_key(sourceRow);
    if (m_columns.isEmpty())
        return QString();
    const Column& c = m_columns.first();
    if (c.text)
        return c.text(sourceRow);
    const std::optional<double> v = c.value ? c.value(sourceRow) : std::nullopt;
    return v ? QString::number(*v, 'g', 17) : QString();
}

void Table::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    if (column < 0 || column >= columnCount()) {
        m_order = {};
        m_sortColumn = -1;
        return;
    }
    const Column& c = m_columns.at(column);
    const bool text = c.kind == Kind::Text || !c.value;
    const bool descending = order == Qt::DescendingOrder;
    // The rows are sorted by their places in the present order (a place
    // decides between rows alike, so they keep their order), each row's key
    // once, by its place: a number or a date as itself; a text as two of its
    // folded UTF-16 units at a time in one integer, so that a sort of a
    // million rows holds no text. Rows whose first two are alike are then
    // put in order a run at a time: a run of a few thousand by their whole
    // texts, a longer one by the two units after those its texts share, and
    // so on until the texts differ or end. The empty rows go after the others, in the order
    // they had.
    const int n = rowCount();
    auto source = [&](int place) { return m_order.empty() ? place : m_order[size_t(place)]; };
    std::vector<int> places;
    places.reserve(size_t(n));
    std::vector<int> empty;
    if (text) {
        auto folded = [&](int place) { return c.text ? c.text(source(place)).toCaseFolded() : QString(); };
        // The units [from, from + 2) of a folded text (none past its end).
        auto unitsAt = [](const QString& t, qsizetype from) {
            const quint32 first = from < t.size() ? t.at(from).unicode() : 0;
            const quint32 second = from + 1 < t.size() ? t.at(from + 1).unicode() : 0;
            return quint32(first << 16 | second);
        };
        std::vector<quint32> key(static_cast<size_t>(n));
        for (int place = 0; place < n; ++place) {
            const QString t = folded(place);
            if (t.isEmpty()) {
                empty.push_back(source(place));
                continue;
            }
            key[size_t(place)] = unitsAt(t, 0);
            places.push_back(place);
        }
        auto byKey = [&](int a, int b) {
            const quint32 x = key[size_t(a)], y = key[size_t(b)];
            if (x != y)
                return descending ? x > y : x < y;
            return a < b;
        };
        std::sort(places.begin(), places.end(), byKey);
        // Runs alike so far, with how many units decide them (the texts of a
        // run are alike in their first `units`).
        struct Run {
            size_t from, to;
            qsizetype units;
        };
        std::vector<Run> runs;
        auto findRuns = [&](size_t from, size_t to, qsizetype units) {
            for (size_t i = from; i < to;) {
                size_t j = i + 1;
                while (j < to && key[size_t(places[j])] == key[size_t(places[i])])
                    ++j;
                if (j - i > 1)
                    runs.push_back({i, j, units});
                i = j;
            }
        };
        findRuns(0, places.size(), 2);
        constexpr size_t SmallRun = 4096;
        std::vector<std::pair<QString, int>> small;
        while (!runs.empty()) {
            const Run run = runs.back();
            runs.pop_back();
            if (run.to - run.from <= SmallRun) {
                small.clear();
                for (size_t i = run.from; i < run.to; ++i)
                    small.emplace_back(folded(places[i]), places[i]);
                std::sort(small.begin(), small.end(), [&](const auto& x, const auto& y) {
                    if (x.first != y.first)
                        return descending ? y.first < x.first : x.first < y.first;
                    return x.second < y.second;
                });
                for (size_t i = run.from; i < run.to; ++i)
                    places[i] = small[i - run.from].second;
                continue;
            }
            // The units the run's texts share (at least `units`): the next
            // two after them tell the rows apart, at least two of them.
            const QString first = folded(places[run.from]);
            qsizetype shared = first.size(), longest = first.size();
            for (size_t i = run.from + 1; i < run.to; ++i) {
                const QString t = folded(places[i]);
                qsizetype k = run.units;
                while (k < shared && k < t.size() && t.at(k) == first.at(k))
                    ++k;
                shared = std::min(shared, k);
                longest = std::max(longest, t.size());
            }
            // (Fewer than `units` only where a text holds a NUL.)
            shared = std::max(shared, run.units);
            if (shared >= longest)
                continue; // the whole texts are alike
            for (size_t i = run.from; i < run.to; ++i)
                key[size_t(places[i])] = unitsAt(folded(places[i]), shared);
            std::sort(places.begin() + qsizetype(run.from), places.begin() + qsizetype(run.to), byKey);
            findRuns(run.from, run.to, shared + 2);
        }
    } else {
        std::vector<double> value(static_cast<size_t>(n));
        for (int place = 0; place < n; ++place) {
            if (const std::optional<double> v = c.value(source(place))) {
                value[size_t(place)] = *v;
                places.push_back(place);
            } else {
                empty.push_back(source(place));
            }
        }
        std::sort(places.begin(), places.end(), [&](int a, int b) {
            const double x = value[size_t(a)], y = value[size_t(b)];
            if (x != y)
                return descending ? x > y : x < y;
            return a < b;
        });
    }
    // The places become the rows of the figures they hold.
    for (int& place : places)
        place = source(place);
    places.insert(places.end(), empty.begin(), empty.end());
    m_order = std::move(places);
}

void Table::writeCsv(const QString& path) const
{
    withTrail(QStringLiteral("StatsTable.writeCsv"), QStringLiteral("The ''") + m_title + QStringLiteral("'' couldn't be exported."), [&] {
        CodeMod::StreamedFile file(path);
        QByteArray buffer(Csv::ByteOrderMark);
        Csv::AppendRecord(buffer, captions());
        QStringList fields;
        for (int r = 0; r < rowCount(); ++r) {
            fields.clear();
            for (int c = 0; c < columnCount(); ++c)
                fields << exportText(r, c);
            Csv::AppendRecord(buffer, fields);
            // Written out in pieces of about a megabyte, so memory use doesn't grow with the
            // table.
            if (buffer.size() >= (1 << 20)) {
                file.write(buffer.constData(), buffer.size());
                buffer.resize(0);
            }
        }
        // Writes what is left, which for a table without rows is the byte order mark and the
        // captions. finish() has to come after this last write.
        file.write(buffer.constData(), buffer.size());
        file.finish();
    });
}

QString ReportText(const QString& caption, const QDate& day, const QList<const Table*>& tables)
{
    QString out = caption + QLatin1Char('\n') + QLocale().toString(day, QLocale::LongFormat) + QLatin1Char('\n');
    for (const Table* t : tables) {
        const QStringList captions = t->captions();
        for (int r = 0; r < t->rowCount(); ++r) {
            out += QLatin1Char('\n') + t->banner() + QLatin1Char('\n');
            for (int c = 0; c < captions.size(); ++c) {
                out += captions[c] + QLatin1Char('\t');
                Printing::AppendReportValue(out, t->printText(r, c));
                out += QLatin1Char('\n');
            }
        }
    }
    return out;
}

} // namespace Stats
