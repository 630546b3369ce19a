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

int Table::rowOf(int sourceRow) const { return int(m_order.indexOf(sourceRow)); }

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
    const bool descending = order == Qt::DescendingOrder;
    // Each row's key once, then the row numbers sorted by it: the empty
    // rows go after the others, in the order they had.
    const int n = rowCount();
    QList<int> filled, empty;
    if (c.kind == Kind::Text || !c.value) {
        std::vector<QString> keys(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            const int source = m_order[r];
            keys[size_t(source)] = c.text ? c.text(source) : QString();
            (keys[size_t(source)].isEmpty() ? empty : filled) << source;
        }
        std::stable_sort(filled.begin(), filled.end(), [&](int a, int b) {
            const int cmp = keys[size_t(a)].compare(keys[size_t(b)], Qt::CaseInsensitive);
            return descending ? cmp > 0 : cmp < 0;
        });
    } else {
        std::vector<double> keys(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            const int source = m_order[r];
            const std::optional<double> v = c.value(source);
            if (v) {
                keys[size_t(source)] = *v;
                filled << source;
            } else {
                empty << source;
            }
        }
        std::stable_sort(filled.begin(), filled.end(), [&](int a, int b) {
            return descending ? keys[size_t(a)] > keys[size_t(b)] : keys[size_t(a)] < keys[size_t(b)];
        });
    }
    m_order = filled + empty;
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
                Printing::AppendReportValue(out, t->text(r, c));
                out += QLatin1Char('\n');
            }
        }
    }
    return out;
}

} // namespace Stats
