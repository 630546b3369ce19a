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
    // Each row's key once, beside its row and its place so far (rows alike
    // keep their order); the empty rows go after the others, in the order
    // they had. A text's key is its first three folded characters as one
    // number (exact in a double), so that most comparisons read no text; the
    // whole folded texts decide between rows whose first three are alike.
    const int n = rowCount();
    struct Key {
        double value; // a number or a date; for a text, its first three characters
        int place;
        int source;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(n));
    QList<int> empty;
    std::vector<QString> folded;
    const bool text = c.kind == Kind::Text || !c.value;
    if (text)
        folded.resize(size_t(n));
    for (int r = 0; r < n; ++r) {
        const int source = m_order[r];
        if (text) {
            QString t = c.text ? c.text(source).toCaseFolded() : QString();
            if (t.isEmpty()) {
                empty << source;
                continue;
            }
            quint64 prefix = 0;
            for (int i = 0; i < 3; ++i)
                prefix = (prefix << 16) | (i < t.size() ? t.at(i).unicode() : 0);
            keys.push_back({double(prefix), r, source});
            folded[size_t(source)] = std::move(t);
        } else if (const std::optional<double> v = c.value(source)) {
            keys.push_back({*v, r, source});
        } else {
            empty << source;
        }
    }
    const bool descending = order == Qt::DescendingOrder;
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.value != b.value)
            return descending ? a.value > b.value : a.value < b.value;
        if (text) {
            const QString& x = folded[size_t(a.source)];
            const QString& y = folded[size_t(b.source)];
            if (x != y)
                return descending ? y < x : x < y;
        }
        return a.place < b.place;
    });
    QList<int> sorted;
    sorted.reserve(n);
    for (const Key& k : keys)
        sorted << k.source;
    m_order = sorted + empty;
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
