#pragma once
// Drives the statistics windows as a writer does: opens one from the Tools
// menu, waits for its figures, clicks column headings, and reads back what
// it exported.
#include "exchange/Csv.h"
#include "stats/TableWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace StatsDriver {

// Triggers the menu item and runs `body` with the window it opens once its
// figures are in; the window is closed afterwards (also when a check in
// `body` fails). False when no window of that kind opened.
template <class Window>
bool WhileOpen(QAction* item, const std::function<void(Window*)>& body)
{
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!w)
            return;
        opened = true;
        struct Close {
            Window* w;
            ~Close() { w->cmdExit->click(); }
        } close{w};
        if (!QTest::qWaitFor([w] { return !w->reading(); }, 10000))
            return;
        body(w);
    });
    item->trigger();
    return opened;
}

// The rows a view shows, in order, each "cell|cell|...", of the columns
// named (every column when none are named).
inline QStringList Rows(QTableView* view, const QStringList& captions = {})
{
    QAbstractItemModel* m = view->model();
    QList<int> columns;
    for (int c = 0; c < m->columnCount(); ++c)
        if (captions.isEmpty() || captions.contains(m->headerData(c, Qt::Horizontal).toString()))
            columns << c;
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c : columns)
            cells << m->index(r, c).data().toString();
        out << cells.join('|');
    }
    return out;
}

// Clicks the heading of the column with the caption; returns the order
// the view shows it sorted in.
inline Qt::SortOrder ClickHeading(QTableView* view, const QString& caption)
{
    QHeaderView* h = view->horizontalHeader();
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal).toString() == caption) {
            view->scrollTo(view->model()->index(0, c));
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
            if (h->sortIndicatorSection() != c)
                qWarning("the heading %s wasn't clicked", qPrintable(caption));
            return h->sortIndicatorOrder();
        }
    qWarning("no column %s", qPrintable(caption));
    return Qt::AscendingOrder;
}

// The records of a CSV file the program wrote, and whether it began with
// the UTF-8 byte order mark.
inline QList<QStringList> ReadCsv(const QString& path, bool* marked = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (marked)
        *marked = bytes.startsWith(Csv::ByteOrderMark);
    QList<QStringList> out;
    for (const Csv::Record& r : Csv::Parse(Csv::Decode(bytes), QLatin1Char(',')))
        out << r.fields;
    if (!bytes.endsWith("\r\n"))
        out << QStringList{"(no CRLF at the end)"};
    return out;
}

} // namespace StatsDriver
