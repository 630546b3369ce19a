#include "stats/StatsTable.h"

#include "base/CodeMod.h"
#include "datastore/Schema.h"
#include "exchange/Csv.h"
#include "grid/RecordSet.h"
#include "print/ReportText.h"

#include <QLocale>

#include <algorithm>
#include <numeric>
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
    return ofNumber(caption, [count](int row) { return std::optional<double>(count(row)); });
}

Column Column::ofDate(const QString& caption, std::function<QDate(int)> date)
{
    Column c;
    c.caption = caption;
    c.kind = Kind::Date;
    c.value = [date](int row) -> std::optional<double> {
        const QDate d = date(row);
        return d.isValid() ? std::optional<double>(double(d.toJulianDay())) : std::nullopt;
    };
    return c;
}

Table::Table(QString title, QString banner, QList<Column> columns, int rows)
    : m_title(std::move(title)), m_banner(std::move(banner)), m_columns(std::move(columns))
{
    m_order.resize(rows);
    std::iota(m_order.begin(), m_order.end(), 0);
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
    const int source = m_order.at(row);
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
        const std::optional<double> v = c.value(m_order.at(row));
        return v ? QDate::fromJulianDay(qint64(*v)).toString(Qt::ISODate) : QString();
    }
    return text(row, column);
}

QString Table::printText(int row, int column) const
{
    const Column& c = m_columns.at(column);
    if (c.kind == Kind::Date && c.value) {
        const std::optional<double> v = c.value(m_order.at(row));
        return v ? Views::RecordSet::reportText(QDate::fromJulianDay(qint64(*v)), dbDate) : QString();
    }
    return text(row, column);
}

int Table::rowOf(int sourceRow) const { return int(m_order.indexOf(sourceRow)); }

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
        std::iota(m_order.begin(), m_order.end(), 0);
        m_sortColumn = -1;
        return;
    }
    const Column& c = m_columns.at(column);
    // Each row's key once, by its row of the figures: a number or a date as
    // itself; a text as its first four folded UTF-16 units in one integer
    // (their order is the folded texts' order), so that a sort of a million
    // rows holds no text. The rows whose first four are alike are then put
    // in order by their whole folded texts, a run at a time. The rows keep
    // their order where they are alike (a stable sort), and the empty ones go
    // after the others, in the order they had.
    const int n = rowCount();
    const bool text = c.kind == Kind::Text || !c.value;
    const bool descending = order == Qt::DescendingOrder;
    std::vector<int> rows;
    rows.reserve(size_t(n));
    QList<int> empty;
    auto folded = [&](int source) { return c.text ? c.text(source).toCaseFolded() : QString(); };
    if (text) {
        std::vector<quint64> prefix(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            const int source = m_order[r];
            const QString t = folded(source);
            if (t.isEmpty()) {
                empty << source;
                continue;
            }
            quint64 p = 0;
            for (int i = 0; i < 4; ++i)
                p = (p << 16) | (i < t.size() ? t.at(i).unicode() : 0);
            prefix[size_t(source)] = p;
            rows.push_back(source);
        }
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return descending ? prefix[size_t(a)] > prefix[size_t(b)] : prefix[size_t(a)] < prefix[size_t(b)];
        });
        std::vector<std::pair<QString, int>> run;
        for (size_t from = 0; from < rows.size();) {
            size_t to = from + 1;
            while (to < rows.size() && prefix[size_t(rows[to])] == prefix[size_t(rows[from])])
                ++to;
            if (to - from > 1) {
                run.clear();
                for (size_t i = from; i < to; ++i)
                    run.emplace_back(folded(rows[i]), rows[i]);
                std::stable_sort(run.begin(), run.end(), [&](const auto& x, const auto& y) { return descending ? y.first < x.first : x.first < y.first; });
                for (size_t i = from; i < to; ++i)
                    rows[i] = run[i - from].second;
            }
            from = to;
        }
    } else {
        std::vector<double> value(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            const int source = m_order[r];
            if (const std::optional<double> v = c.value(source)) {
                value[size_t(source)] = *v;
                rows.push_back(source);
            } else {
                empty << source;
            }
        }
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return descending ? value[size_t(a)] > value[size_t(b)] : value[size_t(a)] < value[size_t(b)];
        });
    }
    qsizetype at = 0;
    for (int source : rows)
        m_order[at++] = source;
    for (int source : empty)
        m_order[at++] = source;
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
            if (buffer.size() >= (1 << 20)) {
                file.write(buffer.constData(), buffer.size());
                buffer.resize(0);
            }
        }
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
