// qbxoutcomesbench <program folder> [repeats]
//     Out Now, the market statistics and a work's associations against the
//     bare engine, on a copy of a large data folder ("cp -r
//     /tmp/hfind-data/1m /tmp/mine": it is written to). The first run
//     upgrades MktAssoc.mdb to the present layout and records an outcome for
//     about half of the submissions (answers and answer dates drawn from
//     each submission's rowid, so every run sees the same figures). With
//     QBX_BENCH_NO_WORK_INDEX=1 the index by work is dropped first (the
//     layout before it; the next run's upgrade adds it again).
//
//     Out Now: the first screen (40 rows) as the window gets it, a reader
//     made and its first piece read, against the bare query's first 40
//     rows in date order off the same index; and the whole list, as
//     Outcomes::OutNow returns it and as the Out Now window holds it (opened
//     in the main window until it has read the last row).
//     Statistics: the first 60 markets' figures as the window gets them,
//     against the bare engine counting the first 60 markets' rows off the
//     same index; and the figures of every market and work, against the
//     bare engine's grouped reads of the same figures (one statement for
//     the markets off the market index, one for the works off the work
//     index; the days to a decision as a list per market).
//     A work's associations (the work with the most): the associations
//     window's two record sets (the market associations and their outcomes,
//     the window's filter and order) opened and every value of every row
//     read, against the bare engine's same two queries on a fresh
//     connection; and the window itself, opened in a main window
//     (offscreen) until both grids have painted their rows. The window's
//     third set, the work's resource associations (ResAssoc.mdb), is timed
//     apart (twice, as the two above) against its bare query. The sets and
//     the window are timed twice a round: first with no connection kept
//     idle (Engine::CloseIdleConnections, as the first window of a file in
//     a session), then again (the connections the last ones gave up
//     taken).
//     The first rows are timed before the whole lists of the round (after a
//     whole list the allocator may first have millions of freed blocks to
//     gather up, once). Median and [min-max] of the rounds, in ms.
//     Memory: the program's own memory (anonymous pages, RssAnon: heap and
//     stacks; the mapped file pages the reads touch are left out), its
//     highest sample (every millisecond) during each measure, above idle
//     (the freed memory given back to the system before each measure and
//     before idle is taken: malloc_trim).
//     With QBX_BENCH_ONLY=associations only a work's associations are
//     measured (the record sets, their floor and the window), which takes a
//     few milliseconds a round: for many rounds, or under a profiler.
#include "BenchSupport.h"
#include "assoc/frmAssociations.h"
#include "assoc/frmOutNow.h"
#include "base/ProgramState.h"
#include "datastore/OutcomeStats.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "grid/ChildWindow.h"
#include "grid/DatabaseMod.h"
#include "grid/RecordSet.h"
#include "stats/Ledger.h"
#include "stats/frmLedger.h"
#include "stats/frmMarketStats.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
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
    QString text(int decimals = 1) const
    {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return QStringLiteral("%1 [%2-%3]").arg(median(), 0, 'f', decimals).arg(s.front(), 0, 'f', decimals).arg(s.back(), 0, 'f', decimals);
    }
};

long anonKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The highest RssAnon sampled every millisecond while a measure runs.
struct AnonSampler {
    std::atomic<long> peak{0};
    std::atomic<bool> running{true};
    std::thread thread{[this] {
        while (running) {
            const long kb = anonKb();
            long seen = peak.load();
            while (kb > seen && !peak.compare_exchange_weak(seen, kb)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }};
    ~AnonSampler()
    {
        running = false;
        thread.join();
    }
};

AnonSampler* g_sampler = nullptr;
long g_idleKb = 0;
std::map<std::string, long> g_peakKb; // by measure, above idle
// By measure, above what the program held when it began (after malloc_trim):
// what earlier measures left behind that the allocator couldn't give back
// is left out.
std::map<std::string, long> g_ownPeakKb;
long g_startKb = 0;

void notePeak(const std::string& measure, long peakKb, long startKb)
{
    g_peakKb[measure] = std::max(g_peakKb[measure], peakKb - g_idleKb);
    g_ownPeakKb[measure] = std::max(g_ownPeakKb[measure], peakKb - startKb);
}

double timed(const std::function<void()>& work, const char* measure = nullptr)
{
    // What earlier measures freed goes back to the system first, so that
    // each is measured from the program's live memory.
    malloc_trim(0);
    g_startKb = anonKb();
    if (g_sampler)
        g_sampler->peak = g_startKb;
    QElapsedTimer t;
    t.start();
    work();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (g_sampler && measure)
        notePeak(measure, std::max(g_sampler->peak.load(), anonKb()), g_startKb);
    return ms;
}

// Every value of every row, as the grids read them.
qsizetype readAll(const Views::RecordSet& rs)
{
    qsizetype n = 0;
    for (int row = 0; row < rs.recordCount(); ++row)
        n += rs.rowValues(row).size();
    return n;
}

qsizetype readAll(Engine::Statement& st)
{
    qsizetype n = 0;
    while (st.step())
        n += st.row().size();
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: qbxoutcomesbench PROGRAM-FOLDER [repeats]\n", stderr);
        return 2;
    }
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString data = folder + QStringLiteral("/QbxFiles");
    const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString assoc = data + QStringLiteral("/MktAssoc.mdb");
    const QDate today(2026, 12, 15);

    if (Outcomes::NeedsUpgrade(assoc)) {
        const double ms = timed([&] { Outcomes::Upgrade(assoc); });
        std::printf("upgraded %s in %.0f ms\n", qPrintable(assoc), ms);
    }
    QString work, title;
    {
        Engine::Database db(assoc, Engine::Database::OpenMode::ReadWrite);
        if (db.scalar(QStringLiteral("SELECT count(*) FROM [Outcomes]")).toInt() == 0) {
            const double ms = timed([&] {
                db.exec(QStringLiteral(
                    "INSERT OR IGNORE INTO [Outcomes] ([LinkToMktAssocDb], [Answer Date], [Answer], [Fee Paid], [Fee Currency], [Payment Received], "
                    "[Payment Currency]) SELECT [Record Number], date([Date ], '+' || (rowid % 200) || ' days'), "
                    "CASE rowid % 7 WHEN 0 THEN 'Accepted' WHEN 1 THEN 'Withdrawn' WHEN 2 THEN 'Revise and resubmit' ELSE 'Rejected' END, "
                    "CASE WHEN rowid % 5 = 0 THEN '3.50' ELSE '' END, CASE WHEN rowid % 5 = 0 THEN 'USD' ELSE '' END, "
                    "CASE WHEN rowid % 7 = 0 THEN '25' ELSE '' END, CASE WHEN rowid % 7 = 0 THEN 'USD' ELSE '' END "
                    "FROM [MktAssoc] WHERE rowid % 2 = 0 AND [Date ] IS NOT NULL"));
            });
            std::printf("recorded outcomes in %.0f ms\n", ms);
        }
        std::printf("%lld associations, %lld outcomes\n", db.scalar(QStringLiteral("SELECT count(*) FROM [MktAssoc]")).toLongLong(),
                    db.scalar(QStringLiteral("SELECT count(*) FROM [Outcomes]")).toLongLong());
        // The work with the most associations.
        work = db.scalar(QStringLiteral("SELECT [LinkToCurrentDb] FROM [MktAssoc] GROUP BY [LinkToCurrentDb] ORDER BY count(*) DESC LIMIT 1")).toString();
        if (qEnvironmentVariable("QBX_BENCH_NO_WORK_INDEX") == QLatin1String("1")) {
            db.exec(QStringLiteral("DROP INDEX IF EXISTS [MktAssoc by work]"));
            std::printf("the index by work dropped\n");
        }
    }
    {
        Engine::Database db(data + QStringLiteral("/Current.mdb"), Engine::Database::OpenMode::ReadOnly);
        title = db.scalar(QStringLiteral("SELECT [Title] FROM [Current] WHERE [Record Number] = ?"), {work.toLongLong()}).toString();
    }

    // The program as it runs: its settings, a main window to open the
    // associations window in.
    Bench::prepareProgramFolder(folder);
    Bench::useBenchFont();
    ProgramState st(folder);
    Bench::writeDefaultSettings();
    int boxes = 0;
    Bench::answerEveryBox(boxes);
    frmMain main;
    Bench::showMainWindow(main);
    const QString sort = state().cfg(Cfg::MktAssoc, 0);
    const QString resources = data + QStringLiteral("/ResAssoc.mdb");
    const QString resourceSort = state().cfg(Cfg::ResAssoc, 0);
    const Views::Where where = DatabaseMod::CreateWHEREClause(QStringLiteral("LinkToCurrentDb"), work);
    QApplication::processEvents();
    AnonSampler sampler;
    g_sampler = &sampler;
    malloc_trim(0);
    g_idleKb = anonKb();

    Spread statsWindow, statsTitleSort, ledgerRead, ledgerWindow;
    qsizetype ledgerRows = 0;
    qsizetype statsWindowWorks = 0;
    Spread outFirst, bareFirst, outWhole, outWindow, statsFirst, bareStatsFirst, stats, bareStats, bareWorks, assocSets, assocSetsCold, bareAssoc, assocWindow, assocWindowCold, resSet, resSetCold, bareRes;
    qsizetype outRows = 0, windowRows = 0, markets = 0, works = 0, assocValues = 0, bareValues = 0, resValues = 0, bareResValues = 0;
    const bool onlyAssociations = qEnvironmentVariable("QBX_BENCH_ONLY") == QLatin1String("associations");
    for (int round = 0; round < repeats; ++round) {
        if (!onlyAssociations) {
            outFirst.v.push_back(timed([&] {
                Outcomes::OutNowReader reader(data, today);
                qsizetype got = 0;
                while (got < 40 && !reader.atEnd())
                    got += reader.next(40).size();
            }, "Out Now, first 40 rows"));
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
            }, "statistics, first 60 markets"));
            bareStatsFirst.v.push_back(timed([&] {
                Engine::Database db(assoc, Engine::Database::OpenMode::ReadOnly);
                Engine::Statement st = db.prepare(QStringLiteral("SELECT [LinkToMarketsDb], count(*) FROM [MktAssoc] GROUP BY [LinkToMarketsDb] LIMIT 60"));
                while (st.step())
                    st.text(0);
            }));
        }
        // A work's associations: the window's two record sets, every value
        // read, against the bare engine's same queries.
        // The sets as the first window of the file in the session opens them
        // (no idle connection of the file: each opens its own and reads the
        // schema), and again (the connections the last ones gave up taken).
        auto sets = [&](Spread& into, const char* measure) {
            into.v.push_back(timed([&] {
                Views::RecordSet markets(assoc, QStringLiteral("MktAssoc"), where, sort);
                Views::RecordSet outcomes(assoc, QString::fromLatin1(Outcomes::View), where, sort);
                assocValues = readAll(markets) + readAll(outcomes);
            }, measure));
        };
        auto programSets = [&] {
            Engine::CloseIdleConnections(assoc);
            sets(assocSetsCold, "a work's associations, record sets, no idle connection");
            sets(assocSets, "a work's associations, record sets");
        };
        auto bare = [&] {
            // A fresh connection: none kept idle is taken.
            Engine::CloseIdleConnections(assoc);
            bareAssoc.v.push_back(timed([&] {
                Engine::Database db(assoc, Engine::Database::OpenMode::ReadOnly);
                bareValues = 0;
                for (const char* table : {"MktAssoc", "Submissions"}) {
                    Engine::Statement st = db.prepare(QStringLiteral("SELECT * FROM [%1] WHERE [LinkToCurrentDb] = ? ORDER BY %2, rowid")
                                                          .arg(QLatin1String(table), Engine::quoteIdentifier(sort)));
                    st.bind(1, work);
                    bareValues += readAll(st);
                }
            }));
        };
        // The window's third set, the work's resource associations
        // (ResAssoc.mdb), against the bare engine's same query on a fresh
        // connection.
        auto resourceSet = [&] {
            auto timeSet = [&](Spread& into, const char* measure) {
                into.v.push_back(timed([&] {
                    Views::RecordSet set(resources, QStringLiteral("ResAssoc"), where, resourceSort);
                    resValues = readAll(set);
                }, measure));
            };
            Engine::CloseIdleConnections(resources);
            timeSet(resSetCold, "a work's resource associations, record set, no idle connection");
            timeSet(resSet, "a work's resource associations, record set");
        };
        auto bareResources = [&] {
            Engine::CloseIdleConnections(resources);
            bareRes.v.push_back(timed([&] {
                Engine::Database db(resources, Engine::Database::OpenMode::ReadOnly);
                Engine::Statement st = db.prepare(QStringLiteral("SELECT * FROM [ResAssoc] WHERE [LinkToCurrentDb] = ? ORDER BY %1, rowid")
                                                      .arg(Engine::quoteIdentifier(resourceSort)));
                st.bind(1, work);
                bareResValues = readAll(st);
            }));
        };
        if (round % 2 == 0) {
            programSets();
            bare();
            resourceSet();
            bareResources();
        } else {
            bare();
            programSets();
            bareResources();
            resourceSet();
        }
        auto window = [&](Spread& into, const char* measure) {
            into.v.push_back(timed([&] {
                Assoc::frmAssociations::DisplayForm(title, work);
                Assoc::frmAssociations* w = Assoc::frmAssociations::instance();
                for (;;) {
                    QApplication::processEvents();
                    if (boxes) {
                        std::fprintf(stderr, "the associations window reported a problem\n");
                        std::exit(1);
                    }
                    if (w && w->isVisible() && w->marketGrid()->view()->model()->rowCount() > 0
                        && (!w->outcomeGrid()->isVisible() || w->outcomeGrid()->view()->model()->rowCount() > 0))
                        break;
                }
                const QPixmap marketsPainted = w->marketGrid()->view()->grab();
                const QPixmap outcomesPainted = w->outcomeGrid()->view()->grab();
                (void)marketsPainted;
                (void)outcomesPainted;
            }, measure));
            if (!Views::CloseChildWindow(Assoc::frmAssociations::instance())) {
                std::fprintf(stderr, "the associations window refused to close\n");
                std::exit(1);
            }
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        };
        // First with no idle connection of any file (the layout table's
        // included), as the first window of the session.
        Engine::CloseIdleConnections();
        window(assocWindowCold, "the associations window, no idle connection");
        window(assocWindow, "the associations window");
        if (onlyAssociations)
            continue;

        outWhole.v.push_back(timed([&] { outRows = Outcomes::OutNow(data, today).size(); }, "Out Now, whole list"));
        // The window holds the whole list once it has read it.
        outWindow.v.push_back(timed([&] {
            Assoc::frmOutNow::DisplayForm();
            while (Assoc::frmOutNow::instance() && Assoc::frmOutNow::instance()->reading())
                QApplication::processEvents();
            if (boxes || !Assoc::frmOutNow::instance()) {
                std::fprintf(stderr, "the Out Now window reported a problem\n");
                std::exit(1);
            }
            windowRows = Assoc::frmOutNow::instance()->table()->model()->rowCount();
        }, "Out Now window, whole list read"));
        Assoc::frmOutNow::instance()->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        // The window: the time until the whole list is in, and the peak
        // while it is shown (until it closes); then a sort of the works by
        // Title, timed apart, in the same measure of memory.
        timed([&] {
            QElapsedTimer t;
            QTimer poll;
            poll.setInterval(1);
            int step = 0;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                Stats::frmMarketStats* w = Stats::frmMarketStats::instance();
                if (!w || !w->isVisible() || w->reading())
                    return;
                if (step++ == 0) {
                    statsWindow.v.push_back(double(t.nsecsElapsed()) / 1e6);
                    QTableView* works = w->view(1);
                    statsWindowWorks = works->model()->rowCount();
                    (void)works->grab();
                    // The peak until here is the read's and the whole list's;
                    // what the window holds once it is in, apart; the sort's
                    // peak from there.
                    malloc_trim(0);
                    const long held = anonKb();
                    notePeak("Market Statistics window, whole list read", std::max(g_sampler->peak.load(), held), g_startKb);
                    notePeak("Market Statistics window, held once read", held, g_startKb);
                    g_sampler->peak = held;
                    QElapsedTimer s;
                    s.start();
                    works->sortByColumn(0, Qt::AscendingOrder);
                    (void)works->grab();
                    statsTitleSort.v.push_back(double(s.nsecsElapsed()) / 1e6);
                    notePeak("Market Statistics window, works sorted by Title", std::max(g_sampler->peak.load(), anonKb()), g_startKb);
                    w->cmdExit->click();
                }
            });
            poll.start();
            t.start();
            Stats::frmMarketStats::DisplayForm();
            if (boxes || step == 0) {
                std::fprintf(stderr, "the Market Statistics window reported a problem\n");
                std::exit(1);
            }
        });
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        ledgerRead.v.push_back(timed([&] { ledgerRows = Stats::ReadLedger(data).rows.size(); }, "Ledger, read whole"));
        timed([&] {
            QElapsedTimer t;
            QTimer poll;
            poll.setInterval(1);
            bool shown = false;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                Stats::frmLedger* w = Stats::frmLedger::instance();
                if (shown || !w || !w->isVisible() || w->reading())
                    return;
                shown = true;
                ledgerWindow.v.push_back(double(t.nsecsElapsed()) / 1e6);
                (void)w->view(0)->grab();
                w->cmdExit->click();
            });
            poll.start();
            t.start();
            Stats::frmLedger::DisplayForm();
            if (boxes || !shown) {
                std::fprintf(stderr, "the Ledger window reported a problem\n");
                std::exit(1);
            }
        }, "Ledger window, whole list shown");
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        auto program = [&] {
            stats.v.push_back(timed([&] {
                const Outcomes::Figures f = Outcomes::ReadFigures(assoc);
                markets = f.markets.size();
                works = f.works.size();
            }, "statistics, every figure"));
        };
        // The floors' answer, the outcomes joined, the submissions by answer.
        const QString a = QStringLiteral("coalesce(o.[Answer], '')");
        const QString join = QStringLiteral(" LEFT JOIN [Outcomes] o ON o.[LinkToMktAssocDb] = m.[Record Number] ");
        QString byAnswer;
        for (const QString& answer : Outcomes::Answers())
            byAnswer += QStringLiteral("sum(%1 = '%2'), ").arg(a, answer);
        auto floor = [&] {
            bareStats.v.push_back(timed([&] {
                // The same figures, the engine counting: a row per market off
                // the market index, a row per work off the work index, read
                // through a memory map as the program reads.
                Engine::Database db(assoc, Engine::Database::OpenMode::ReadOnly);
                Outcomes::ReadThroughMemoryMap(db);
                Engine::Statement m = db.prepare(
                    QStringLiteral("SELECT m.[LinkToMarketsDb], min(nullif(m.[Business Name], '')), count(*), ") + byAnswer
                    + QStringLiteral("sum(%1 = ''), max(m.[Date ]), count(DISTINCT CASE WHEN %1 = '' THEN m.[LinkToCurrentDb] END), "
                                     "group_concat(CASE WHEN %1 IN ('Accepted', 'Rejected', 'Revise and resubmit') AND o.[Answer Date] >= m.[Date ] "
                                     "THEN CAST(julianday(o.[Answer Date]) - julianday(m.[Date ]) AS INTEGER) END) FROM [MktAssoc] m INDEXED BY [MktAssoc by market]")
                          .arg(a)
                    + join + QStringLiteral("GROUP BY m.[LinkToMarketsDb]"));
                while (m.step())
                    m.text(0);
            }, "statistics, bare grouped reads"));
            bareWorks.v.push_back(timed([&] {
                Engine::Database db(assoc, Engine::Database::OpenMode::ReadOnly);
                Outcomes::ReadThroughMemoryMap(db);
                const bool indexed = db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'MktAssoc by work'")).toInt() == 1;
                Engine::Statement w = db.prepare(QStringLiteral("SELECT m.[LinkToCurrentDb], count(DISTINCT m.[LinkToMarketsDb]), count(*), ") + byAnswer
                                                 + QStringLiteral("sum(%1 = '') FROM [MktAssoc] m").arg(a)
                                                 + (indexed ? QStringLiteral(" INDEXED BY [MktAssoc by work]") : QString()) + join
                                                 + QStringLiteral("GROUP BY m.[LinkToCurrentDb]"));
                while (w.step())
                    w.text(0);
            }, "statistics, bare grouped read of the works"));
        };
        if (round % 2 == 0) {
            program();
            floor();
        } else {
            floor();
            program();
        }
    }
    if (!onlyAssociations) {
        std::printf("Out Now, first 40 rows      %s ms   (bare query, first 40 in date order: %s ms)\n", qPrintable(outFirst.text()),
                    qPrintable(bareFirst.text()));
        std::printf("Out Now, whole list         %s ms   (%lld rows)\n", qPrintable(outWhole.text()), qlonglong(outRows));
        std::printf("Out Now window, whole list  %s ms   (%lld rows shown)\n", qPrintable(outWindow.text()), qlonglong(windowRows));
        std::printf("statistics, first 60 markets %s ms   (bare count of the first 60 markets off the index: %s ms)\n", qPrintable(statsFirst.text()),
                    qPrintable(bareStatsFirst.text()));
        std::printf("statistics, every figure    %s ms   (%lld markets, %lld works)\n", qPrintable(stats.text()), qlonglong(markets), qlonglong(works));
        std::printf("  bare grouped read of the markets' figures off the market index %s ms (ratio %.2f); of the works' figures %s ms; "
                    "both %.1f ms (ratio %.2f)\n",
                    qPrintable(bareStats.text()), stats.median() / bareStats.median(), qPrintable(bareWorks.text()),
                    bareStats.median() + bareWorks.median(), stats.median() / (bareStats.median() + bareWorks.median()));
        std::printf("Market Statistics window, whole list shown %s ms   (%lld works); then its works sorted by Title %s ms\n",
                    qPrintable(statsWindow.text()), qlonglong(statsWindowWorks), qPrintable(statsTitleSort.text()));
        std::printf("Ledger, read whole %s ms   (%lld rows); the Ledger window, whole list shown %s ms\n", qPrintable(ledgerRead.text()),
                    qlonglong(ledgerRows), qPrintable(ledgerWindow.text()));
    }
    std::printf("work %s's associations, record sets %s ms   (%lld values; bare queries on a fresh connection: %s ms, %lld values; ratio %.2f)\n",
                qPrintable(work), qPrintable(assocSets.text(2)), qlonglong(assocValues), qPrintable(bareAssoc.text(2)), qlonglong(bareValues),
                assocSets.median() / bareAssoc.median());
    std::printf("  the same with no idle connection of the file %s ms   (ratio %.2f)\n", qPrintable(assocSetsCold.text(2)),
                assocSetsCold.median() / bareAssoc.median());
    std::printf("work %s's resource associations, record set %s ms   (%lld values; the bare query on a fresh connection: %s ms, %lld values; ratio %.2f)\n",
                qPrintable(work), qPrintable(resSet.text(2)), qlonglong(resValues), qPrintable(bareRes.text(2)), qlonglong(bareResValues),
                resSet.median() / bareRes.median());
    std::printf("  the same with no idle connection of the file %s ms   (ratio %.2f)\n", qPrintable(resSetCold.text(2)),
                resSetCold.median() / bareRes.median());
    std::printf("work %s's associations window, opened until painted %s ms; with no idle connection %s ms\n", qPrintable(work),
                qPrintable(assocWindow.text()), qPrintable(assocWindowCold.text()));
    std::printf("the program's own memory (RssAnon), idle %ld KB; highest during each, above idle (and above what was held when it began):\n", g_idleKb);
    for (const auto& [measure, kb] : g_peakKb)
        std::printf("  %-50s %8.1f MB  (%.1f MB)\n", measure.c_str(), double(kb) / 1024.0, double(g_ownPeakKb[measure]) / 1024.0);
    g_sampler = nullptr;
    return 0;
}
