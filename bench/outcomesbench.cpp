// qbxoutcomesbench <program folder> [repeats]
//     Out Now and the market statistics against the bare engine, on a copy
//     of a large data folder ("cp -r /tmp/hfind-data/1m /tmp/mine": it is
//     written to). The first run upgrades MktAssoc.mdb to the present
//     layout and records an outcome for about half of the submissions
//     (answers and answer dates drawn from each submission's rowid, so
//     every run sees the same figures).
//
//     Out Now: the first screen (40 rows) as the window gets it, a reader
//     made and its first piece read, against the bare query's first 40
//     rows in date order off the same index; and the whole list.
//     Statistics: the first 60 markets' figures as the window gets them,
//     against the bare engine counting the first 60 markets' rows off the
//     same index; and the figures of every market and work, against the
//     bare engine's one pass over the associations counting them per market.
//     The first rows are timed before the whole lists of the round (after a
//     whole list the allocator may first have millions of freed blocks to
//     gather up, once). Median and [min-max] of the rounds, in ms.
#include "datastore/OutcomeStats.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Spread {
    std::vector<double> v;
    double median() const
    {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    QString text() const
    {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return QStringLiteral("%1 [%2-%3]").arg(median(), 0, 'f', 1).arg(s.front(), 0, 'f', 1).arg(s.back(), 0, 'f', 1);
    }
};

double timed(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: qbxoutcomesbench PROGRAM-FOLDER [repeats]\n", stderr);
        return 2;
    }
    const QString data = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() + QStringLiteral("/QbxFiles");
    const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString assoc = data + QStringLiteral("/MktAssoc.mdb");
    const QDate today(2026, 12, 15);

    if (Outcomes::NeedsUpgrade(assoc)) {
        const double ms = timed([&] { Outcomes::Upgrade(assoc); });
        std::printf("upgraded %s in %.0f ms\n", qPrintable(assoc), ms);
    }
    {
        Engine::Database db(assoc, Engine::Database::OpenMode::ReadWrite);
        if (db.scalar(QStringLiteral("SELECT count(*) FROM [Outcomes]")).toInt() == 0) {
            const double ms = timed([&] {
                db.exec(QStringLiteral(
                    "INSERT OR IGNORE INTO [Outcomes] SELECT [Record Number], date([Date ], '+' || (rowid % 200) || ' days'), "
                    "CASE rowid % 7 WHEN 0 THEN 'Accepted' WHEN 1 THEN 'Withdrawn' WHEN 2 THEN 'Revise and resubmit' ELSE 'Rejected' END, "
                    "CASE WHEN rowid % 5 = 0 THEN '3.50' ELSE '' END, CASE WHEN rowid % 5 = 0 THEN 'USD' ELSE '' END, "
                    "CASE WHEN rowid % 7 = 0 THEN '25' ELSE '' END, CASE WHEN rowid % 7 = 0 THEN 'USD' ELSE '' END "
                    "FROM [MktAssoc] WHERE rowid % 2 = 0 AND [Date ] IS NOT NULL"));
            });
            std::printf("recorded outcomes in %.0f ms\n", ms);
        }
        std::printf("%lld associations, %lld outcomes\n", db.scalar(QStringLiteral("SELECT count(*) FROM [MktAssoc]")).toLongLong(),
                    db.scalar(QStringLiteral("SELECT count(*) FROM [Outcomes]")).toLongLong());
    }

    Spread outFirst, bareFirst, outWhole, statsFirst, bareStatsFirst, stats, bareStats;
    qsizetype outRows = 0, markets = 0, works = 0;
    for (int round = 0; round < repeats; ++round) {
        outFirst.v.push_back(timed([&] {
            Outcomes::OutNowReader reader(data, today);
            qsizetype got = 0;
            while (got < 40 && !reader.atEnd())
                got += reader.next(40).size();
        }));
        bareFirst.v.push_back(timed([&] {
            Engine::Database db(assoc, Engine::Database::OpenMode::ReadOnly);
            Engine::Statement st = db.prepare(QStringLiteral("SELECT [LinkToCurrentDb], [LinkToMarketsDb], [Date ], [Business Name] FROM [MktAssoc] "
                                                             "WHERE [Date ] IS NOT NULL ORDER BY [Date ] LIMIT 40"));
            while (st.step())
                st.text(3);
        }));
        statsFirst.v.push_back(timed([&] {
            Outcomes::FiguresReader reader(assoc);
            Outcomes::MarketFigures first = reader.nextMarkets(60).value(0);
            (void)first;
        }));
        bareStatsFirst.v.push_back(timed([&] {
            Engine::Database db(assoc, Engine::Database::OpenMode::ReadOnly);
            Engine::Statement st = db.prepare(QStringLiteral("SELECT [LinkToMarketsDb], count(*) FROM [MktAssoc] GROUP BY [LinkToMarketsDb] LIMIT 60"));
            while (st.step())
                st.text(0);
        }));
        outWhole.v.push_back(timed([&] { outRows = Outcomes::OutNow(data, today).size(); }));
        stats.v.push_back(timed([&] {
            const Outcomes::Figures f = Outcomes::ReadFigures(assoc);
            markets = f.markets.size();
            works = f.works.size();
        }));
        bareStats.v.push_back(timed([&] {
            Engine::Database db(assoc, Engine::Database::OpenMode::ReadOnly);
            Engine::Statement st = db.prepare(QStringLiteral("SELECT [LinkToMarketsDb], count(*) FROM [MktAssoc] GROUP BY [LinkToMarketsDb]"));
            while (st.step())
                st.text(0);
        }));
    }
    std::printf("Out Now, first 40 rows      %s ms   (bare query, first 40 in date order: %s ms)\n", qPrintable(outFirst.text()),
                qPrintable(bareFirst.text()));
    std::printf("Out Now, whole list         %s ms   (%lld rows)\n", qPrintable(outWhole.text()), qlonglong(outRows));
    std::printf("statistics, first 60 markets %s ms   (bare count of the first 60 markets off the index: %s ms)\n", qPrintable(statsFirst.text()),
                qPrintable(bareStatsFirst.text()));
    std::printf("statistics, every figure    %s ms   (%lld markets, %lld works; bare count per market: %s ms)\n", qPrintable(stats.text()),
                qlonglong(markets), qlonglong(works), qPrintable(bareStats.text()));
    return 0;
}
