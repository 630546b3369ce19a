#pragma once
// A table of figures as the statistics windows show, sort, print and export
// it. No window: the cells are made on demand from the figures the caller
// holds (a column is a function of the row), so a table of a million works
// costs no more than its figures, and sorting orders row numbers only.
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace Stats {

enum class Kind {
    Text,   // sorted by its text, letter case ignored
    Number, // sorted by its value
    Date,   // sorted by its value, a day (QDate::toJulianDay)
};

struct Column {
    QString caption;
    Kind kind = Kind::Text;
    // The value a Number or Date column sorts by; none for an empty cell.
    std::function<std::optional<double>(int row)> value;
    // The text shown; a Date column without one shows its date as the
    // grids do, a Number column without one its value.
    std::function<QString(int row)> text;

    static Column ofText(const QString& caption, std::function<QString(int)> text);
    static Column ofNumber(const QString& caption, std::function<std::optional<double>(int)> value,
                         std::function<QString(int)> text = {});
    static Column ofCount(const QString& caption, std::function<int(int)> count);
    static Column ofDate(const QString& caption, std::function<QDate(int)> date);
};

class Table {
public:
    // `title` names the table (its tab and its CSV file); `banner` opens
    // each of its rows in print ("  MARKET").
    Table(QString title, QString banner, QList<Column> columns, int rows);

    const QString& title() const { return m_title; }
    const QString& banner() const { return m_banner; }
    const QList<Column>& columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_rows; }
    QStringList captions() const;

    // The row shown at `row` in the present order: its row of the figures,
    // its text in a column (as shown), its text as exported, its text as
    // printed (dates in the reports' standard form, whatever the order shown).
    int sourceRow(int row) const { return m_order.empty() ? row : m_order[size_t(row)]; }
    QString text(int row, int column) const;
    QString exportText(int row, int column) const;
    QString printText(int row, int column) const;
    // The shown row of a row of the figures, or -1.
    int rowOf(int sourceRow) const;
    // What a row of the figures is, the same in a later read of them (a
    // market's number, a work's record number): by default its text in the
    // first column.
    void setKey(std::function<QString(int sourceRow)> key) { m_key = std::move(key); }
    QString key(int sourceRow) const;

    // Orders the rows by a column: numbers as numbers, dates as dates, texts
    // without regard to letter case; empty cells last in either order; rows
    // alike keep their order (so a sort by one column, then another, orders
    // by both). -1 restores the figures' own order.
    void sort(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Writes the table to `path` as File > Export writes a table: UTF-8
    // with a byte order mark, the captions in a header row, a record per row
    // in the present order, CRLF line ends, dates as YYYY-MM-DD; through the
    // program's atomic writer (the file appears whole or not at all).
    // Raises QbxError.
    void writeCsv(const QString& path) const;

private:
    QString m_title;
    QString m_banner;
    QList<Column> m_columns;
    int m_rows = 0;
    std::vector<int> m_order; // the rows of the figures in the order shown; empty: their own order
    std::function<QString(int)> m_key;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// The printed text of tables, laid out as the record reports are: the
// window's caption and the day's date, then for each row of each table a
// blank line, the table's banner and a "caption TAB value" line per column.
QString ReportText(const QString& caption, const QDate& day, const QList<const Table*>& tables);

} // namespace Stats
