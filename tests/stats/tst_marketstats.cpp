// Tools > Market Statistics driven as a writer would: opened from the Tools
// menu, sorted by a click on a heading, the distribution chart of the
// market chosen, exported as CSV and read back, printed to PDF and read
// back; an empty data folder and one whose file can't be read.
#include "StatsDriver.h"
#include "TestSupport.h"
#include "../print/PdfText.h"
#include "app/frmMain.h"
#include "widgets/NoticeBar.h"
#include "base/CodeMod.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "exchange/frmExchange.h"
#include "print/PrintMod.h"
#include "stats/DaysChart.h"
#include "stats/WorkTitles.h"
#include "stats/frmMarketStats.h"

#include <QFile>
#include <QLabel>
#include <QSemaphore>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace StatsDriver;
using Stats::Bin;
using Stats::frmMarketStats;

namespace {

// Works: Ode (1), Elegy (2) in Current; Hymn (3) in Historic.
//   Ode   -> Brook Press   2026-01-01  Accepted 2026-01-11   10 days
//   Elegy -> Brook Press   2026-01-01  Rejected 2026-01-31   30 days
//   Hymn  -> Brook Press   2026-02-01  Rejected 2026-02-06    5 days
//   Ode   -> Zenith Review 2025-11-01  no answer
//   Elegy -> Zenith Review 2025-12-01  Withdrawn 2025-12-03 (no decision)
// Brook Press: 3 submissions, 1 accepted, 2 rejected, rate 1/3 = 33%,
// days 5, 10, 30: median (rank 2) 10, 90th percentile (rank 3) 30, last
// sent 2026-02-01, none out. Zenith Review: 2 submissions, 1 withdrawn,
// 1 without an answer, no rate or days, last sent 2025-12-01, 1 work out.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;
    QTemporaryDir out;

    explicit Fixture(bool withSubmissions = true)
    {
        CreateMainDatabasesAndDefaults();
        main = ShowMainWindow();
        Outcomes::Upgrade(p.dataPath("MktAssoc.mdb"));
        if (!withSubmissions)
            return;
        exec("Current.mdb", "INSERT INTO [Current] ([Record Number], [Date ], [Title]) VALUES (1, '2001-07-04', 'Ode'), (2, '2002-01-01', 'Elegy')");
        exec("Historic.mdb", "INSERT INTO [Current] ([Record Number], [Date ], [Title]) VALUES (3, '2000-01-01', 'Hymn')");
        exec("Markets.mdb", "INSERT INTO [Markets] ([Business Name]) VALUES ('Brook Press'), ('Zenith Review')");
        exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES "
                             "('2026-01-01', 'Brook Press', '1', '1'), ('2026-01-01', 'Brook Press', '2', '1'), "
                             "('2026-02-01', 'Brook Press', '3', '1'), ('2025-11-01', 'Zenith Review', '1', '2'), "
                             "('2025-12-01', 'Zenith Review', '2', '2')");
        Engine::Database db(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
        Outcomes::Write(db, AssociationNumber(db, "1", "1", QDate(2026, 1, 1)), {QDate(2026, 1, 11), "Accepted", "", "", "", ""});
        Outcomes::Write(db, AssociationNumber(db, "2", "1", QDate(2026, 1, 1)), {QDate(2026, 1, 31), "Rejected", "", "", "", ""});
        Outcomes::Write(db, AssociationNumber(db, "3", "1", QDate(2026, 2, 1)), {QDate(2026, 2, 6), "Rejected", "", "", "", ""});
        Outcomes::Write(db, AssociationNumber(db, "2", "2", QDate(2025, 12, 1)), {QDate(2025, 12, 3), "Withdrawn", "", "", "", ""});
    }
    ~Fixture()
    {
        Exchange::SetPathChooserForTesting(nullptr);
        PrintMod::SetPdfTargetForTesting(nullptr);
    }
    void exec(const char* file, const QString& sql)
    {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadWrite);
        db.exec(sql);
    }
    QAction* menuItem() const { return main->item("mnuToolsMarketStatistics"); }
};

const QStringList kMarketColumns{"Market", "Submissions", "Accepted", "Rejected", "Withdrawn", "No Answer Yet", "Acceptance Rate",
                                 "Median Days", "90th Percentile Days", "Last Submission", "Works Out"};
QString shown(const QDate& d) { return d.toString("MM/dd/yyyy"); }

} // namespace

class TestMarketStats : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }

    void histogram_data()
    {
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QList<Bin>>("bins");
        QTest::newRow("none") << QList<int>{} << QList<Bin>{};
        QTest::newRow("one day") << QList<int>{7} << QList<Bin>{{7, 7, 1}};
        QTest::newRow("same day answers") << QList<int>{0, 0, 1} << QList<Bin>{{0, 0, 2}, {1, 1, 1}};
        QTest::newRow("fives, with empty bars between")
            << QList<int>{5, 10, 30} << QList<Bin>{{5, 9, 1}, {10, 14, 1}, {15, 19, 0}, {20, 24, 0}, {25, 29, 0}, {30, 34, 1}};
        QTest::newRow("a fortnight's bars") << QList<int>{3, 100, 120} << QList<Bin>{{0, 13, 1}, {14, 27, 0}, {28, 41, 0}, {42, 55, 0}, {56, 69, 0},
                                                                                     {70, 83, 0}, {84, 97, 0}, {98, 111, 1}, {112, 125, 1}};
        QTest::newRow("a year's bars") << QList<int>{10, 2000, 3000}
                                         << QList<Bin>{{0, 364, 1},     {365, 729, 0},   {730, 1094, 0},  {1095, 1459, 0}, {1460, 1824, 0},
                                                       {1825, 2189, 1}, {2190, 2554, 0}, {2555, 2919, 0}, {2920, 3284, 1}};
        QTest::newRow("two years' bars") << QList<int>{10, 2000, 4000}
                                         << QList<Bin>{{0, 729, 1}, {730, 1459, 0}, {1460, 2189, 1}, {2190, 2919, 0}, {2920, 3649, 0}, {3650, 4379, 1}};
    }
    void histogram()
    {
        QFETCH(QList<int>, days);
        QFETCH(QList<Bin>, bins);
        QCOMPARE(Stats::Histogram(days), bins);
    }

    // Texts sort without regard to letter case, alike ones (and those
    // alike in their first characters) keep their order, empty ones last.
    void textSort()
    {
        const QStringList texts{"Ode to Joy", "", "ode", "Odd", "Ode", "Oda", ""};
        Stats::Table t("T", "  T", {Stats::Column::ofText("Title", [&](int r) { return texts[r]; })}, int(texts.size()));
        auto rows = [&] {
            QStringList out;
            for (int r = 0; r < t.rowCount(); ++r)
                out << QString::number(t.sourceRow(r));
            return out.join(',');
        };
        t.sort(0, Qt::AscendingOrder);
        QCOMPARE(rows(), QString("5,3,2,4,0,1,6"));
        t.sort(0, Qt::DescendingOrder);
        QCOMPARE(rows(), QString("0,2,4,3,5,1,6"));
        t.sort(-1, Qt::AscendingOrder);
        QCOMPARE(rows(), QString("0,1,2,3,4,5,6"));
    }

    // A long table sorts as the folded texts do, both ways, rows alike in
    // the order they had (here the order of a sort by another column
    // before): long runs of texts alike in their first characters (more
    // than a run put in order at once, and a long one of texts alike
    // throughout), texts alike but for letter case,
    // texts that begin others, empty ones.
    void textSortOfALongTable()
    {
        QStringList texts;
        const QStringList words{"river", "River", "salt", "thunder", "the", "The river", "", "a"};
        for (int i = 0; i < 12000; ++i) {
            QString t = words[i % words.size()];
            if (i % 3 == 0)
                t += " " + words[(i / 7) % words.size()];
            if (i % 5 == 0)
                t += QString::number(i % 11);
            if (i < 6000 && i % 2 == 0)
                t = "The collected poems of the " + QString(i % 4 ? "river" : "RIVER") + " " + QString::number(i % 23);
            texts << t;
        }
        for (int i = 0; i < 5000; ++i)
            texts << (i % 2 ? "Salt" : "salt"); // a long run of texts alike
        const std::vector<int> other = [&] {
            std::vector<int> v(texts.size());
            for (int i = 0; i < int(v.size()); ++i)
                v[i] = (i * 7919) % 13;
            return v;
        }();
        Stats::Table t("T", "  T",
                       {Stats::Column::ofText("Title", [&](int r) { return texts[r]; }),
                        Stats::Column::ofCount("Other", [&](int r) { return other[size_t(r)]; })},
                       int(texts.size()));
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            t.sort(1, Qt::AscendingOrder);
            QList<int> expected;
            for (int r = 0; r < t.rowCount(); ++r)
                expected << t.sourceRow(r);
            for (int r = 1; r < expected.size(); ++r)
                QVERIFY(other[size_t(expected[r - 1])] <= other[size_t(expected[r])]);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const QString x = texts[a].toCaseFolded(), y = texts[b].toCaseFolded();
                if (x.isEmpty() || y.isEmpty())
                    return !x.isEmpty() && y.isEmpty();
                return order == Qt::AscendingOrder ? x < y : y < x;
            });
            t.sort(0, order);
            QList<int> got;
            for (int r = 0; r < t.rowCount(); ++r)
                got << t.sourceRow(r);
            QCOMPARE(got, expected);
            QCOMPARE(t.rowOf(got[5]), 5);
        }
    }

    // The works' titles beside their figures, a row each: over a megabyte
    // of titles (rows found past the end of a block), a work only the
    // Historic file holds, a number both hold (the current work's title), a
    // work of neither, links that are no record number (no title; ordered
    // by their number as read, then their text).
    void titlesBesideTheWorksFigures()
    {
        Fixture f(false);
        const int works = 70000;
        f.exec("Current.mdb", QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                      "INSERT INTO [Current] ([Record Number], [Title]) SELECT i, printf('Title of the work %05d', i) FROM n")
                                  .arg(works));
        f.exec("Historic.mdb", QString("INSERT INTO [Current] ([Record Number], [Title]) VALUES (%1, 'Only historic'), (5, 'Historic five')").arg(works + 2));
        f.exec("MktAssoc.mdb", QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                       "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) "
                                       "SELECT '2026-01-01', 'Brook Press', CAST(i AS TEXT), '1' FROM n")
                                   .arg(works + 3));
        f.exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES "
                               "('2026-01-01', 'Brook Press', '007', '1'), ('2026-01-01', 'Brook Press', 'x', '1')");
        Outcomes::FiguresReader reader(f.p.dataPath("MktAssoc.mdb"));
        while (!reader.atEnd())
            reader.nextMarkets(100);
        const Outcomes::WorkTable table = reader.works();
        const Stats::TitleColumn titles(f.p.dataPath(), table);
        QCOMPARE(table.size(), works + 5);
        QCOMPARE(titles.size(), table.size());
        // "x" reads as 0, "007" as 7 (before "7", by its text).
        QCOMPARE(table.work(0), QString("x"));
        QCOMPARE(table.recordNumber(0), -1);
        QCOMPARE(titles.title(0), QString());
        QCOMPARE(table.work(7), QString("007"));
        QCOMPARE(titles.title(7), QString());
        QCOMPARE(table.work(8), QString("7"));
        int wrong = 0;
        for (qsizetype row = 0; row < table.size(); ++row) {
            const qint32 n = table.recordNumber(row);
            const QString expected = n < 0 ? QString()
                : n <= works                 ? QString::asprintf("Title of the work %05d", n)
                : n == works + 2             ? QString("Only historic")
                                             : QString();
            if (titles.title(row) != expected && wrong++ < 5)
                qWarning("row %lld (work %d): %s", qlonglong(row), n, qPrintable(titles.title(row)));
        }
        QCOMPARE(wrong, 0);
        QCOMPARE(titles.title(table.size()), QString());
    }

    // The figures as the window shows them, sorted by clicks on headings
    // (numbers as numbers, dates as dates, empty cells last both ways), and
    // the chart of the market chosen.
    void openSortAndChart()
    {
        Fixture f;
        const bool opened = WhileOpen<frmMarketStats>(f.menuItem(), [&](frmMarketStats* w) {
            QCOMPARE(w->lblControlBar->text().trimmed(), QString("Market Statistics"));
            QCOMPARE(w->tableCount(), 2);
            QCOMPARE(w->tabTables->tabText(0), QString("Markets"));
            QCOMPARE(w->tabTables->tabText(1), QString("Works"));
            QTableView* markets = w->view(0);
            QCOMPARE(Rows(markets, kMarketColumns),
                     (QStringList{"Brook Press|3|1|2|0|0|33%|10|30|" + shown(QDate(2026, 2, 1)) + "|0",
                                  "Zenith Review|2|0|0|1|1||||" + shown(QDate(2025, 12, 1)) + "|1"}));
            QCOMPARE(Rows(w->view(1), {"Title", "Record Number", "Markets Tried", "Submissions", "Accepted", "Rejected", "Withdrawn", "No Answer Yet"}),
                     (QStringList{"Ode|1|2|2|1|0|0|1", "Elegy|2|2|2|0|1|1|0", "Hymn|3|1|1|0|1|0|0"}));
            QCOMPARE(w->lblStatus->text(), QString("2 markets, 3 works submitted."));

            // The first market is chosen: its chart.
            QCOMPARE(w->chtDays->market(), QString("Brook Press"));
            QCOMPARE(w->chtDays->bins().size(), 6);
            QCOMPARE(w->chtDays->bins().first(), (Bin{5, 9, 1}));
            QVERIFY(!w->chtDays->grab().isNull());

            auto column = [&](const char* caption) { return Rows(markets, {"Market"}).join(',') + " / " + Rows(markets, {caption}).join(','); };
            // Dates as dates: Zenith's 12/01/2025 comes before Brook's
            // 02/01/2026, which a sort of the texts would not give.
            QCOMPARE(ClickHeading(markets, "Last Submission"), Qt::AscendingOrder);
            QCOMPARE(Rows(markets, {"Market"}), (QStringList{"Zenith Review", "Brook Press"}));
            QCOMPARE(ClickHeading(markets, "Last Submission"), Qt::DescendingOrder);
            QCOMPARE(Rows(markets, {"Market"}), (QStringList{"Brook Press", "Zenith Review"}));
            // Empty last, in either order.
            QCOMPARE(ClickHeading(markets, "Median Days"), Qt::AscendingOrder);
            QCOMPARE(column("Median Days"), QString("Brook Press,Zenith Review / 10,"));
            QCOMPARE(ClickHeading(markets, "Median Days"), Qt::DescendingOrder);
            QCOMPARE(column("Median Days"), QString("Brook Press,Zenith Review / 10,"));
            QCOMPARE(ClickHeading(markets, "Works Out"), Qt::AscendingOrder);
            QCOMPARE(column("Works Out"), QString("Brook Press,Zenith Review / 0,1"));
            QCOMPARE(ClickHeading(markets, "Market"), Qt::AscendingOrder);
            QCOMPARE(ClickHeading(markets, "Market"), Qt::DescendingOrder);
            QCOMPARE(Rows(markets, {"Market"}), (QStringList{"Zenith Review", "Brook Press"}));

            // Choosing the other market draws its (empty) distribution; the
            // chart follows the row, not its place after the sort.
            markets->setCurrentIndex(markets->model()->index(0, 0));
            QCOMPARE(w->chtDays->market(), QString("Zenith Review"));
            QVERIFY(w->chtDays->bins().isEmpty());
            markets->setCurrentIndex(markets->model()->index(1, 0));
            QCOMPARE(w->chtDays->market(), QString("Brook Press"));

            // Works sorted by record number as numbers.
            w->tabTables->setCurrentIndex(1);
            QCOMPARE(ClickHeading(w->view(1), "Record Number"), Qt::AscendingOrder);
            QCOMPARE(Rows(w->view(1), {"Title"}), (QStringList{"Ode", "Elegy", "Hymn"}));
            QCOMPARE(ClickHeading(w->view(1), "Title"), Qt::AscendingOrder);
            QCOMPARE(Rows(w->view(1), {"Title"}), (QStringList{"Elegy", "Hymn", "Ode"}));
            QVERIFY(f.boxes.shown.isEmpty());
        });
        QVERIFY(opened);
        QVERIFY(!frmMarketStats::instance());
    }

    // Export writes the table in front, in its present order, as File >
    // Export writes a table; Print prints both, as the reports are laid out.
    void exportAndPrint()
    {
        // Under a day-first locale the window shows day first; the export
        // and the printout keep their own forms.
        const DefaultLocale inLocale("en_GB");
        Fixture f;
        const QString csv = f.out.filePath("markets.csv");
        QString suggested;
        Exchange::SetPathChooserForTesting([&](bool save, bool folder, const QString& s) {
            suggested = s;
            return save && !folder ? csv : QString();
        });
        const QString pdf = f.out.filePath("stats.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        const bool opened = WhileOpen<frmMarketStats>(f.menuItem(), [&](frmMarketStats* w) {
            ClickHeading(w->view(0), "Submissions"); // Zenith (2) first
            QCOMPARE(Rows(w->view(0), {"Market", "Last Submission"}), (QStringList{"Zenith Review|01/12/2025", "Brook Press|01/02/2026"}));
            QVERIFY(w->cmdExport_Click());
            QVERIFY(suggested.endsWith("Market Statistics - Markets.csv"));
            QVERIFY(w->lblStatus->text().startsWith("2 rows of ''Markets'' written to "));
            QVERIFY(w->cmdPrint_Click());
        });
        QVERIFY(opened);
        bool marked = false;
        const QList<QStringList> records = ReadCsv(csv, &marked);
        QVERIFY(marked);
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0], (QStringList{"Market", "Submissions", "Accepted", "Rejected", "Withdrawn", "Revise and resubmit", "No answer expected",
                                          "Lost", "Shortlisted", "On hold", "No Answer Yet", "Acceptance Rate", "Median Days", "90th Percentile Days", "Last Submission",
                                          "Works Out"}));
        QCOMPARE(records[1], (QStringList{"Zenith Review", "2", "0", "0", "1", "0", "0", "0", "0", "0", "1", "", "", "", "2025-12-01", "1"}));
        QCOMPARE(records[2], (QStringList{"Brook Press", "3", "1", "2", "0", "0", "0", "0", "0", "0", "0", "33%", "10", "30", "2026-02-01", "0"}));

        const QString text = PdfText::text(pdf);
        QVERIFY2(text.trimmed().startsWith("Market Statistics"), qPrintable(text.left(300)));
        QCOMPARE(text.count("MARKET"), 2);
        QCOMPARE(text.count("WORK"), 3);
        // Brook Press's block: its lines in column order, a caption and
        // its value on each.
        QVERIFY2(text.contains(QRegularExpression("Market +Brook Press\\s*\\n *Submissions +3\\s*\\n *Accepted +1\\s*\\n *Rejected +2")),
                 qPrintable(text.left(1500)));
        QVERIFY(text.contains(QRegularExpression("Acceptance Rate\\s+33%")));
        QVERIFY(text.contains(QRegularExpression("Title\\s+Hymn")));
        QVERIFY2(text.contains(QRegularExpression("Last Submission\\s+02/01/2026")), qPrintable(text.left(1500)));
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // No submissions: empty tables, an empty chart, no box; the export
    // still writes the header.
    void emptyDataFolder()
    {
        Fixture f(false);
        const QString csv = f.out.filePath("works.csv");
        Exchange::SetPathChooserForTesting([&](bool, bool, const QString&) { return csv; });
        const bool opened = WhileOpen<frmMarketStats>(f.menuItem(), [&](frmMarketStats* w) {
            QCOMPARE(w->tableCount(), 2);
            QCOMPARE(w->view(0)->model()->rowCount(), 0);
            QCOMPARE(w->view(1)->model()->rowCount(), 0);
            QCOMPARE(w->chtDays->market(), QString());
            QCOMPARE(w->lblStatus->text(), QString("0 markets, 0 works submitted."));
            ClickHeading(w->view(0), "Submissions");
            w->tabTables->setCurrentIndex(1);
            QVERIFY(w->cmdExport_Click());
        });
        QVERIFY(opened);
        QCOMPARE(ReadCsv(csv).size(), 1);
        QCOMPARE(ReadCsv(csv).value(0).value(0), QString("Title"));
        QVERIFY2(f.boxes.shown.isEmpty(), qPrintable(f.boxes.titles().join(", ")));
    }

    // A long history is shown in two steps, the first markets then the whole
    // list. What the writer chose in between stays when the whole list
    // arrives: the tab in front, the sort, and the market chosen (the same
    // market, wherever it now stands), with its chart.
    void theWritersChoicesStayWhenTheWholeListArrives()
    {
        Fixture f(false);
        f.exec("MktAssoc.mdb", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
                               "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) "
                               "SELECT printf('2026-01-%02d', 1 + i % 28), printf('Market %03d', i), '1', CAST(i AS TEXT) FROM n");
        QSemaphore chosen;
        frmMarketStats::SetFirstMarketsHookForTesting([&] { chosen.acquire(); });
        QString market, front;
        QStringList wholeList;
        Qt::SortOrder order = Qt::AscendingOrder;
        int sorted = -1, tab = -1;
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<frmMarketStats*>(QApplication::activeModalWidget());
            struct Close {
                frmMarketStats* w;
                QSemaphore& chosen;
                ~Close()
                {
                    chosen.release();
                    if (w)
                        w->cmdExit->click();
                }
            } close{w, chosen};
            QVERIFY(w);
            QTRY_COMPARE(w->tableCount(), 2);
            QVERIFY(w->reading());
            QTableView* markets = w->view(0);
            QVERIFY(markets->model()->rowCount() < 150);
            QCOMPARE(ClickHeading(markets, "Market"), Qt::AscendingOrder);
            QCOMPARE(ClickHeading(markets, "Market"), Qt::DescendingOrder);
            markets->setCurrentIndex(markets->model()->index(7, 0));
            market = markets->currentIndex().data().toString();
            QCOMPARE(w->chtDays->market(), market);
            w->tabTables->setCurrentIndex(1);
            chosen.release();
            QTRY_VERIFY(!w->reading());
            markets = w->view(0);
            QCOMPARE(markets->model()->rowCount(), 150);
            wholeList = Rows(markets, {"Market"});
            sorted = markets->horizontalHeader()->sortIndicatorSection();
            order = markets->horizontalHeader()->sortIndicatorOrder();
            front = markets->currentIndex().data().toString();
            tab = w->tabTables->currentIndex();
            QCOMPARE(w->chtDays->market(), market);
        });
        f.menuItem()->trigger();
        frmMarketStats::SetFirstMarketsHookForTesting(nullptr);
        QVERIFY(!market.isEmpty());
        QCOMPARE(tab, 1);
        QCOMPARE(sorted, 0);
        QCOMPARE(order, Qt::DescendingOrder);
        QCOMPARE(wholeList.first(), QString("Market 150"));
        QCOMPARE(front, market);
        QCOMPARE(f.boxes.shown.size(), 0);
    }

    // A file that can't be read: the error is a notice in the main
    // window's bar (no box takes the keyboard), the window stays empty and
    // can be closed.
    void unreadableFile()
    {
        Fixture f(false);
        QFile::remove(f.p.dataPath("MktAssoc.mdb"));
        QFile bad(f.p.dataPath("MktAssoc.mdb"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(4096, 'x'));
        bad.close();
        const bool opened = WhileOpen<frmMarketStats>(f.menuItem(), [&](frmMarketStats* w) {
            QCOMPARE(w->tableCount(), 0);
            QVERIFY(!w->cmdPrint->isEnabled() && !w->cmdExport->isEnabled());
            QCOMPARE(w->lblStatus->text(), QString("The figures couldn't be read."));
        });
        QVERIFY(opened);
        QCOMPARE(f.boxes.shown.size(), 0);
        const QStringList notices = f.main->noticeBar()->notices();
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith("Error:  ") && notices[0].contains("The market statistics couldn't be read."), qPrintable(notices[0]));
    }
};

QTEST_MAIN(TestMarketStats)
#include "tst_marketstats.moc"
