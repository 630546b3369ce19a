#pragma once
// The response-time distribution of a market (Tools > Market Statistics):
// how many of its decisions came after how many days, as bars drawn with
// QPainter.
#include <QList>
#include <QString>
#include <QWidget>

namespace Stats {

// A bar: the days from `from` to `to` (both counted) and how many answers
// took that long.
struct Bin {
    int from = 0;
    int to = 0;
    int count = 0;
    bool operator==(const Bin&) const = default;
};

// The bars of a distribution of day counts: at most `maxBins` of them, each
// as wide as the narrowest of 1, 2, 5, 7, 10, 14, 30, 60, 90, 180 or a
// whole number of years (365 days) that takes them all, beginning at a
// multiple of that width; bars in between the first and last are kept
// even when empty. None for no days.
QList<Bin> Histogram(const QList<int>& days, int maxBins = 10);

class DaysChart : public QWidget {
    Q_OBJECT
public:
    explicit DaysChart(QWidget* parent = nullptr);
    // Shows the days of a market (`name`); an empty name shows nothing.
    void setMarket(const QString& name, const QList<int>& days);
    const QString& market() const { return m_market; }
    const QList<Bin>& bins() const { return m_bins; }
    QSize sizeHint() const override { return {280, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_market;
    int m_answers = 0;
    QList<Bin> m_bins;
};

} // namespace Stats
