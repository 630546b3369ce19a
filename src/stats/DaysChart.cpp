/*
 * Sorts numbers of days into bins of equal width and draws them as a bar chart. setMarket stores
 * the name, the number of answers and the bins, then asks for a repaint; paintEvent works from
 * those stored values, so painting never sorts the days again.
 */
#include "stats/DaysChart.h"

#include <QPainter>

#include <algorithm>

namespace Stats {

QList<Bin> Histogram(const QList<int>& days, int maxBins)
{
    if (days.isEmpty() || maxBins < 1)
        return {};
    const auto [lo, hi] = std::minmax_element(days.begin(), days.end());
    // Negative days count as 0. The counting loop below clamps in the same way, or its index could
    // fall before the first bin.
    const int first = std::max(0, *lo), last = std::max(0, *hi);
    // Bins start at multiples of the width. Days 3 to 12 at width 5 need 2 - 0 + 1 = 3 bins: 0-4,
    // 5-9 and 10-14.
    auto binsOf = [&](int width) { return last / width - first / width + 1; };
    int width = 0;
    // The narrowest width that fits wins. For days 3 to 40 and at most 10 bins, width 2 needs 20
    // and width 5 needs 9, so 5 is taken.
    for (int w : {1, 2, 5, 7, 10, 14, 30, 60, 90, 180})
        if (binsOf(w) <= maxBins) {
            width = w;
            break;
        }
    if (width == 0) {
        // Wider ranges go up in steps of 365. Once the width exceeds the last day a single bin is
        // enough, so the loop ends.
        width = 365;
        while (binsOf(width) > maxBins)
            width += 365;
    }
    QList<Bin> bins;
    for (int from = first / width * width; from <= last; from += width)
        bins << Bin{from, from + width - 1, 0};
    // With bins from 10 at width 5, day 17 gives (17 - 10) / 5 = 1, the bin 15-19.
    for (int d : days)
        ++bins[(std::max(0, d) - bins.first().from) / width].count;
    return bins;
}

DaysChart::DaysChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chtDays"));
    setMinimumSize(220, 180);
    setMaximumWidth(300);
}

void DaysChart::setMarket(const QString& name, const QList<int>& days)
{
    m_market = name;
    m_answers = int(days.size());
    m_bins = Histogram(days);
    update();
}

void DaysChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    const QFontMetrics fm(font());
    const int line = fm.height();
    const QRect area = rect().adjusted(8, 6, -8, -6);
    p.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(QStringLiteral("Days to a decision") + (m_market.isEmpty() ? QString() : QStringLiteral(": ") + m_market),
                             Qt::ElideRight, area.width()));
    if (m_market.isEmpty())
        return;
    if (m_bins.isEmpty()) {
        p.drawText(area, Qt::AlignCenter, QStringLiteral("No decision with both dates"));
        return;
    }
    p.drawText(QRect(area.left(), area.top() + line, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
               m_answers == 1 ? QStringLiteral("1 answer") : QStringLiteral("%1 answers").arg(m_answers));
    // Bars between the captions above and the day labels below, each with
    // its count over it.
    const QRect plot(area.left(), area.top() + 2 * line + 4, area.width(), area.height() - 4 * line - 8);
    // Four text lines are set aside: title, answers, day labels and the caption "days". When too
    // little height remains, bars and labels are left out.
    if (plot.height() < 10)
        return;
    int most = 1;
    for (const Bin& b : m_bins)
        most = std::max(most, b.count);
    const double slot = double(plot.width()) / m_bins.size();
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    for (int i = 0; i < m_bins.size(); ++i) {
        const Bin& b = m_bins[i];
        // One line is kept free above the tallest bar for its count. With a plot 96 high, a line
        // of 16 and a highest count of 8, a count of 4 gives 80 * 4 / 8 = 40.
        const int height = int((plot.height() - line) * double(b.count) / most);
        const QRectF bar(plot.left() + i * slot + slot * 0.15, plot.bottom() - height, slot * 0.7, height);
        if (b.count > 0) {
            p.fillRect(bar, QColor(70, 110, 170));
            p.drawText(QRectF(bar.left() - slot * 0.15, bar.top() - line, slot, line), Qt::AlignCenter, QString::number(b.count));
        }
    }
    // The bars' days under them, every one when they fit, else the first
    // and the last.
    auto label = [](const Bin& b) { return b.from == b.to ? QString::number(b.from) : QStringLiteral("%1-%2").arg(b.from).arg(b.to); };
    double widest = 0;
    for (const Bin& b : m_bins)
        widest = std::max(widest, double(fm.horizontalAdvance(label(b))));
    const QRectF under(plot.left(), plot.bottom() + 2, plot.width(), line);
    for (int i = 0; i < m_bins.size(); ++i) {
        if (widest + 4 > slot && i != 0 && i != m_bins.size() - 1)
            continue;
        // Labels that don't fit their slots share the whole width, the first at its left edge and
        // the last at its right.
        const Qt::Alignment a = widest + 4 <= slot ? Qt::AlignHCenter : (i == 0 ? Qt::AlignLeft : Qt::AlignRight);
        const QRectF cell = widest + 4 <= slot ? QRectF(plot.left() + i * slot, under.top(), slot, line) : under;
        p.drawText(cell, a | Qt::AlignVCenter, label(m_bins[i]));
    }
    p.drawText(QRectF(plot.left(), under.bottom(), plot.width(), line), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("days"));
}

} // namespace Stats
