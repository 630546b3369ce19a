// Tools > Ledger: the fees and payments of the writer's submissions, and
// their totals per calendar year and currency, against figures worked out
// by hand; then the window driven as a writer would.
#include "StatsDriver.h"
#include "TestSupport.h"
#include "../print/PdfText.h"
#include "app/frmMain.h"
#include "base/CodeMod.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "exchange/frmExchange.h"
#include "print/PrintMod.h"
#include "stats/Ledger.h"
#include "stats/frmLedger.h"

#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace StatsDriver;

using Stats::Amount;

namespace {

// Works: Ode (1), Elegy (2) in Current; Hymn (3) in Historic. Markets:
// Brook Press (1), Zenith Review (2).
//   a Ode   -> Brook   2025-12-20  fee 3.50 USD; Accepted 2026-01-10, paid 100 USD
//   b Elegy -> Brook   2026-02-01  fee 3.5 USD; Rejected 2026-03-01
//   c Elegy -> Zenith  2026-03-01  fee 0.10 USD; Accepted (no date), paid 0.20 USD
//   d Hymn  -> Zenith  2026-05-01  Accepted 2026-06-01, paid 75.05 EUR
//   e Ode   -> Zenith  2026-11-01  fee .1 USD, no answer
//   f Ode   -> Brook   (no date)   paid 10 GBP, no answer date
//   g Elegy -> Zenith  2026-04-01  Rejected 2026-04-09 (no money: not in the ledger)
//   h Hymn  -> Brook   2026-07-01  fee 0.125 EUR
//   i Elegy -> Brook   2025-11-15  Accepted 2025-12-30, paid 40 USD on 2026-01-05
// Totals, by hand:
//   2025 USD  fees 3.50                     payments 0.00    net -3.50
//   2026 EUR  fees 0.125                    payments 75.05   net 74.925
//   2026 USD  fees 3.50 + 0.10 + 0.10=3.70  payments 100 + 0.20 + 40 (i: paid
//             in January, though accepted in December) = 140.20  net 136.50
//   no date GBP fees 0.00                   payments 10.00   net 10.00
// Per work, all years:
//   Elegy USD (b, c, i)  fees 3.50 + 0.10 = 3.60   payments 0.20 + 40 = 40.20   net 36.60
//   Hymn  EUR (d, h)     fees 0.125               payments 75.05               net 74.925
//   Ode   GBP (f)        fees 0.00                payments 10.00               net 10.00
//   Ode   USD (a, e)     fees 3.50 + 0.10 = 3.60   payments 100.00              net 96.40
// Per market:
//   Brook Press EUR (h)     fees 0.125  payments 0.00    net -0.125
//   Brook Press GBP (f)     fees 0.00   payments 10.00   net 10.00
//   Brook Press USD (a, b, i) fees 7.00 payments 140.00  net 133.00
//   Zenith Review EUR (d)   fees 0.00   payments 75.05   net 75.05
//   Zenith Review USD (c, e) fees 0.20  payments 0.20    net 0.00
struct Fixture {
    // Members are destroyed in reverse order once the destructor body has run: the output folder,
    // then the main window, the recorder, and the program last. Keep the window declared after
    // this member so that it goes first.
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;
    // Deletes itself and its contents with the fixture, so a test must read back exported and
    // printed files while the fixture still lives.
    QTemporaryDir out;

    explicit Fixture(bool withMoney = true)
    {
        CreateMainDatabasesAndDefaults();
        main = ShowMainWindow();
        if (!withMoney)
            return;
        exec("Current.mdb", "INSERT INTO [Current] ([Record Number], [Date ], [Title]) VALUES (1, '2001-07-04', 'Ode'), (2, '2002-01-01', 'Elegy')");
        exec("Historic.mdb", "INSERT INTO [Current] ([Record Number], [Date ], [Title]) VALUES (3, '2000-01-01', 'Hymn')");
        exec("Markets.mdb", "INSERT INTO [Markets] ([Business Name]) VALUES ('Brook Press'), ('Zenith Review')");
        exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES "
                             "('2025-12-20', 'Brook Press', '1', '1'), ('2026-02-01', 'Brook Press', '2', '1'), "
                             "('2026-03-01', 'Zenith Review', '2', '2'), ('2026-05-01', 'Zenith Review', '3', '2'), "
                             "('2026-11-01', 'Zenith Review', '1', '2'), (NULL, 'Brook Press', '1', '1'), "
                             "('2026-04-01', 'Zenith Review', '2', '2'), ('2026-07-01', 'Brook Press', '3', '1'), "
                             "('2025-11-15', 'Brook Press', '2', '1')");
        Outcomes::Upgrade(p.dataPath("MktAssoc.mdb"));
        Engine::Database db(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
        Outcomes::Write(db, AssociationNumber(db, "1", "1", QDate(2025, 12, 20)), {QDate(2026, 1, 10), "Accepted", "3.50", "USD", "100", "USD"});
        Outcomes::Write(db, AssociationNumber(db, "2", "1", QDate(2026, 2, 1)), {QDate(2026, 3, 1), "Rejected", "3.5", "USD", "", ""});
        Outcomes::Write(db, AssociationNumber(db, "2", "2", QDate(2026, 3, 1)), {QDate(), "Accepted", "0.10", "USD", "0.20", "USD"});
        Outcomes::Write(db, AssociationNumber(db, "3", "2", QDate(2026, 5, 1)), {QDate(2026, 6, 1), "Accepted", "", "", "75.05", "EUR"});
        Outcomes::Write(db, AssociationNumber(db, "1", "2", QDate(2026, 11, 1)), {QDate(), "", ".1", "USD", "", ""});
        Outcomes::Write(db, AssociationNumber(db, "1", "1", QDate()), {QDate(), "", "", "", "10", "GBP"});
        Outcomes::Write(db, AssociationNumber(db, "2", "2", QDate(2026, 4, 1)), {QDate(2026, 4, 9), "Rejected", "", "", "", ""});
        Outcomes::Write(db, AssociationNumber(db, "3", "1", QDate(2026, 7, 1)), {QDate(), "", "0.125", "EUR", "", ""});
        Outcomes::Write(db, AssociationNumber(db, "2", "1", QDate(2025, 11, 15)),
                        {QDate(2025, 12, 30), "Accepted", "", "", "40", "USD", QDate(2026, 1, 5)});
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
    QAction* menuItem() const { return main->item("mnuToolsLedger"); }
};

// The year is printed as a plain number, so the total without a date starts with 0, as in "0 GBP
// 0.00 10.00 10.00".
QString totalLine(const Stats::YearTotal& t)
{
    return QStringLiteral("%1 %2 %3 %4 %5").arg(t.year).arg(t.currency, t.fees.toString(), t.payments.toString(), t.net().toString());
}

QStringList groupLines(const Stats::GroupTotals& groups)
{
    QStringList out;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const Stats::GroupTotal g = groups.at(i);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(g.name, g.currency).arg(g.submissions).arg(g.fees.toString(), g.payments.toString(), g.net().toString());
    }
    return out;
}

} // namespace

class TestLedger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // empty: refused
        QTest::newRow("cents") << "12.50" << "12.50";
        // Fewer than two decimals are padded to two, while a third is kept, as "three decimals"
        // expects.
        QTest::newRow("one decimal") << "12.5" << "12.50";
        QTest::newRow("whole") << "25" << "25.00";
        QTest::newRow("point first") << ".5" << "0.50";
        QTest::newRow("point last") << "7." << "7.00";
        QTest::newRow("three decimals") << "0.125" << "0.125";
        QTest::newRow("leading zeros") << "007.10" << "7.10";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("point alone") << "." << "";
        QTest::newRow("two points") << "1.2.3" << "";
        QTest::newRow("negative") << "-1" << "";
        QTest::newRow("words") << "ten" << "";
        QTest::newRow("too long") << "99999999999999999999" << "";
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const std::optional<Amount> a = Amount::Parse(text);
        // Refused text gives a null QString, which compares equal to the empty string in the
        // table. A parsed zero would not pass for a refusal, as it shows digits.
        QCOMPARE(a ? a->toString() : QString(), shown);
    }

    // Sums are exact: ten dimes are a dollar (in floating point they are
    // 0.9999999999999999), and mixed decimals keep the finer one.
    void exactSums()
    {
        Amount sum;
        for (int i = 0; i < 10; ++i)
            sum += *Amount::Parse("0.10");
        QCOMPARE(sum.toString(), QString("1.00"));
        // Equality goes by value: a sum built from two-decimal amounts equals one parsed without
        // decimals.
        QVERIFY(sum == *Amount::Parse("1"));
        QCOMPARE((*Amount::Parse("75.05") - *Amount::Parse("0.125")).toString(), QString("74.925"));
        // A difference may be negative although Parse refuses "-1"; a year with fees and no
        // payments needs this for its net.
        QCOMPARE((Amount() - *Amount::Parse("3.5")).toString(), QString("-3.50"));
        // In hundredths this is 9e18, which a signed 64-bit integer can still hold (its limit is
        // about 9.22e18), while the double, 1.8e19, is beyond it. Parsing must succeed and the
        // addition must throw instead of wrapping round.
        const Amount huge = *Amount::Parse("90000000000000000");
        QVERIFY_THROWS_EXCEPTION(QbxError, huge + huge);
    }

    void ledgerWorkedOutByHand()
    {
        Fixture f;
        const Stats::Ledger l = Stats::ReadLedger(f.p.dataPath());
        QStringList rows;
        for (qsizetype i = 0; i < l.rows.size(); ++i) {
            const Stats::LedgerRow r = l.rows.at(i);
            rows << QStringLiteral("%1|%2|%3|%4|%5 %6|%7 %8")
                        .arg(r.title, r.marketName, r.sent.toString(Qt::ISODate), r.answered.toString(Qt::ISODate),
                             r.fee ? r.fee->toString() : QString(), r.feeCurrency, r.payment ? r.payment->toString() : QString(), r.paymentCurrency);
        }
        QCOMPARE(rows, (QStringList{
                           "Elegy|Brook Press|2025-11-15|2025-12-30| |40.00 USD",
                           "Ode|Brook Press|2025-12-20|2026-01-10|3.50 USD|100.00 USD",
                           "Elegy|Brook Press|2026-02-01|2026-03-01|3.50 USD| ",
                           "Elegy|Zenith Review|2026-03-01||0.10 USD|0.20 USD",
                           "Hymn|Zenith Review|2026-05-01|2026-06-01| |75.05 EUR",
                           "Hymn|Brook Press|2026-07-01||0.125 EUR| ",
                           "Ode|Zenith Review|2026-11-01||0.10 USD| ",
                           "Ode|Brook Press||| |10.00 GBP",
                       }));
        QStringList totals;
        for (const Stats::YearTotal& t : l.totals)
            totals << totalLine(t);
        QCOMPARE(totals, (QStringList{"2025 USD 3.50 0.00 -3.50", "2026 EUR 0.125 75.05 74.925", "2026 USD 3.70 140.20 136.50",
                                      "0 GBP 0.00 10.00 10.00"}));
        QCOMPARE(groupLines(l.works), (QStringList{"Elegy USD 3 3.60 40.20 36.60", "Hymn EUR 2 0.125 75.05 74.925", "Ode GBP 1 0.00 10.00 10.00",
                                                   "Ode USD 2 3.60 100.00 96.40"}));
        QCOMPARE(groupLines(l.markets), (QStringList{"Brook Press EUR 1 0.125 0.00 -0.125", "Brook Press GBP 1 0.00 10.00 10.00",
                                                     "Brook Press USD 3 7.00 140.00 133.00", "Zenith Review EUR 1 0.00 75.05 75.05",
                                                     "Zenith Review USD 2 0.20 0.20 0.00"}));
    }

    // The year a payment counts in: the day it was paid, else the answer's,
    // else the day sent; a fee's: the day sent, else the answer's.
    void theYearOfAnAmount_data()
    {
        QTest::addColumn<QDate>("sent");
        QTest::addColumn<QDate>("answered");
        QTest::addColumn<QDate>("paid");
        QTest::addColumn<int>("feeYear");
        QTest::addColumn<int>("paymentYear");
        QTest::newRow("December acceptance paid in January") << QDate(2025, 11, 1) << QDate(2025, 12, 30) << QDate(2026, 1, 5) << 2025 << 2026;
        QTest::newRow("no payment date") << QDate(2025, 11, 1) << QDate(2025, 12, 30) << QDate() << 2025 << 2025;
        QTest::newRow("payment date alone") << QDate() << QDate() << QDate(2027, 2, 2) << 0 << 2027;
        QTest::newRow("sent alone") << QDate(2024, 5, 5) << QDate() << QDate() << 2024 << 2024;
        QTest::newRow("answered alone") << QDate() << QDate(2023, 3, 3) << QDate() << 2023 << 2023;
        QTest::newRow("no date") << QDate() << QDate() << QDate() << 0 << 0;
    }
    void theYearOfAnAmount()
    {
        QFETCH(QDate, sent);
        QFETCH(QDate, answered);
        QFETCH(QDate, paid);
        Stats::LedgerRow r;
        r.sent = sent;
        r.answered = answered;
        r.paidOn = paid;
        QTEST(r.feeYear(), "feeYear");
        QTEST(r.paymentYear(), "paymentYear");
    }

    // Rows of one day by title, letter case aside, then by market; a link
    // that is no record number ("007", though work 7 has a title) and a
    // work of neither file have no title; the totals per work and market.
    void oneDaysRowsAndLinksWithoutATitle()
    {
        Fixture f(false);
        f.exec("Current.mdb", "INSERT INTO [Current] ([Record Number], [Title]) VALUES (7, 'banana'), (8, 'Apple'), (9, 'cherry')");
        f.exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES "
                               "('2026-01-05', 'Mill', '9', '1'), ('2026-01-05', 'Mill', '8', '1'), ('2026-01-05', 'Zed', '007', '2'), "
                               "('2026-01-05', 'Mill', '7', '1'), ('2026-01-05', 'Able', '99', '3'), ('2026-01-04', 'Zed', '9', '2'), "
                               "('2026-01-06', 'Zed', '007', '2')");
        Outcomes::Upgrade(f.p.dataPath("MktAssoc.mdb"));
        Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
        db.exec("INSERT INTO [Outcomes] ([LinkToMktAssocDb], [Answer], [Fee Paid], [Fee Currency]) SELECT [Record Number], '', '1', 'USD' FROM [MktAssoc]");
        db.close();
        const Stats::Ledger l = Stats::ReadLedger(f.p.dataPath());
        QStringList rows;
        for (qsizetype i = 0; i < l.rows.size(); ++i)
            rows << l.rows.work(i) + "|" + l.rows.title(i) + "|" + l.rows.marketName(i) + "|" + l.rows.sent(i).toString(Qt::ISODate);
        QCOMPARE(rows, (QStringList{"9|cherry|Zed|2026-01-04", "99||Able|2026-01-05", "007||Zed|2026-01-05", "8|Apple|Mill|2026-01-05",
                                    "7|banana|Mill|2026-01-05", "9|cherry|Mill|2026-01-05", "007||Zed|2026-01-06"}));
        QCOMPARE(l.totals.size(), 1);
        QCOMPARE(totalLine(l.totals[0]), QString("2026 USD 7.00 0.00 -7.00"));
        // "007" is one work of two submissions, before "99" by its text.
        QCOMPARE(groupLines(l.works), (QStringList{" USD 2 2.00 0.00 -2.00", " USD 1 1.00 0.00 -1.00", "Apple USD 1 1.00 0.00 -1.00",
                                                   "banana USD 1 1.00 0.00 -1.00", "cherry USD 2 2.00 0.00 -2.00"}));
        QCOMPARE(l.works.key(0), QString("007"));
        QCOMPARE(groupLines(l.markets), (QStringList{"Able USD 1 1.00 0.00 -1.00", "Mill USD 3 3.00 0.00 -3.00", "Zed USD 3 3.00 0.00 -3.00"}));
    }

    // A data folder with no submissions, and one the upgrade hasn't
    // reached, have an empty ledger.
    void emptyLedgers()
    {
        TestProgram p;
        CreateMainDatabasesAndDefaults();
        Stats::Ledger l = Stats::ReadLedger(p.dataPath());
        QVERIFY(l.rows.isEmpty() && l.totals.isEmpty());
        Outcomes::Upgrade(p.dataPath("MktAssoc.mdb"));
        l = Stats::ReadLedger(p.dataPath());
        QVERIFY(l.rows.isEmpty() && l.totals.isEmpty());
    }

    // The window from the Tools menu: the rows and the totals as the
    // ledger reads them, amounts sorted as numbers (100.00 after 75.05)
    // with the empty cells last either way; the totals exported and read
    // back, both tables printed and read back.
    void theWindow()
    {
        Fixture f;
        const QString csv = f.out.filePath("totals.csv");
        const QString worksCsv = f.out.filePath("works.csv");
        QString target = csv;
        Exchange::SetPathChooserForTesting([&](bool save, bool folder, const QString&) { return save && !folder ? target : QString(); });
        const QString pdf = f.out.filePath("ledger.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        auto day = [](int y, int m, int d) { return QDate(y, m, d).toString("MM/dd/yyyy"); };
        const bool opened = WhileOpen<Stats::frmLedger>(f.menuItem(), [&](Stats::frmLedger* w) {
            QCOMPARE(w->lblControlBar->text().trimmed(), QString("Ledger"));
            QCOMPARE(w->tableCount(), 4);
            QCOMPARE(w->tabTables->tabText(0), QString("Fees and Payments"));
            QCOMPARE(w->tabTables->tabText(1), QString("Totals by Year"));
            QCOMPARE(w->tabTables->tabText(2), QString("Totals by Work"));
            QCOMPARE(w->tabTables->tabText(3), QString("Totals by Market"));
            QTableView* entries = w->view(0);
            QCOMPARE(Rows(entries).value(0),
                     "Elegy|Brook Press|" + day(2025, 11, 15) + "|" + day(2025, 12, 30) + "|Accepted|||40.00|USD|" + day(2026, 1, 5));
            QCOMPARE(Rows(entries).value(1), "Ode|Brook Press|" + day(2025, 12, 20) + "|" + day(2026, 1, 10) + "|Accepted|3.50|USD|100.00|USD|");
            QCOMPARE(entries->model()->rowCount(), 8);
            QVERIFY(w->lblStatus->text().startsWith("8 submissions with a fee or a payment"));

            QCOMPARE(ClickHeading(entries, "Payment Received"), Qt::AscendingOrder);
            QCOMPARE(Rows(entries, {"Payment Received"}), (QStringList{"0.20", "10.00", "40.00", "75.05", "100.00", "", "", ""}));
            QCOMPARE(ClickHeading(entries, "Payment Received"), Qt::DescendingOrder);
            QCOMPARE(Rows(entries, {"Payment Received"}), (QStringList{"100.00", "75.05", "40.00", "10.00", "0.20", "", "", ""}));
            QCOMPARE(ClickHeading(entries, "Answer Date"), Qt::AscendingOrder);
            QCOMPARE(Rows(entries, {"Title", "Answer"}).mid(0, 3), (QStringList{"Elegy|Accepted", "Ode|Accepted", "Elegy|Rejected"}));

            w->tabTables->setCurrentIndex(1);
            QTableView* totals = w->view(1);
            QCOMPARE(Rows(totals), (QStringList{"2025|USD|3.50|0.00|-3.50", "2026|EUR|0.125|75.05|74.925", "2026|USD|3.70|140.20|136.50",
                                                "|GBP|0.00|10.00|10.00"}));
            QCOMPARE(ClickHeading(totals, "Net"), Qt::AscendingOrder);
            QCOMPARE(Rows(totals, {"Net"}), (QStringList{"-3.50", "10.00", "74.925", "136.50"}));
            QVERIFY(w->cmdExport_Click());

            QTableView* works = w->view(2);
            QCOMPARE(Rows(works), (QStringList{"Elegy|USD|3|3.60|40.20|36.60", "Hymn|EUR|2|0.125|75.05|74.925", "Ode|GBP|1|0.00|10.00|10.00",
                                               "Ode|USD|2|3.60|100.00|96.40"}));
            QTableView* markets = w->view(3);
            QCOMPARE(Rows(markets), (QStringList{"Brook Press|EUR|1|0.125|0.00|-0.125", "Brook Press|GBP|1|0.00|10.00|10.00",
                                                 "Brook Press|USD|3|7.00|140.00|133.00", "Zenith Review|EUR|1|0.00|75.05|75.05",
                                                 "Zenith Review|USD|2|0.20|0.20|0.00"}));
            QCOMPARE(ClickHeading(markets, "Payments Received"), Qt::AscendingOrder);
            QCOMPARE(Rows(markets, {"Market", "Payments Received"}).first(), QString("Brook Press|0.00"));
            QCOMPARE(Rows(markets, {"Market", "Payments Received"}).last(), QString("Brook Press|140.00"));
            w->tabTables->setCurrentIndex(2);
            QCOMPARE(ClickHeading(works, "Net"), Qt::AscendingOrder);
            QCOMPARE(ClickHeading(works, "Net"), Qt::DescendingOrder);
            target = worksCsv;
            QVERIFY(w->cmdExport_Click());
            QVERIFY(w->cmdPrint_Click());
        });
        QVERIFY(opened);
        QCOMPARE(ReadCsv(csv), (QList<QStringList>{{"Year", "Currency", "Fees Paid", "Payments Received", "Net"},
                                                   {"2025", "USD", "3.50", "0.00", "-3.50"},
                                                   {"", "GBP", "0.00", "10.00", "10.00"},
                                                   {"2026", "EUR", "0.125", "75.05", "74.925"},
                                                   {"2026", "USD", "3.70", "140.20", "136.50"}}));
        // The works' totals as sorted in the window, by net, the largest first.
        QCOMPARE(ReadCsv(worksCsv), (QList<QStringList>{{"Title", "Currency", "Submissions", "Fees Paid", "Payments Received", "Net"},
                                                        {"Ode", "USD", "2", "3.60", "100.00", "96.40"},
                                                        {"Hymn", "EUR", "2", "0.125", "75.05", "74.925"},
                                                        {"Elegy", "USD", "3", "3.60", "40.20", "36.60"},
                                                        {"Ode", "GBP", "1", "0.00", "10.00", "10.00"}}));
        const QString text = PdfText::text(pdf);
        QVERIFY2(text.trimmed().startsWith("Ledger"), qPrintable(text.left(300)));
        QCOMPARE(text.count("FEES AND PAYMENTS"), 8);
        QCOMPARE(text.count(QRegularExpression("\\bYEAR\\b")), 4);
        QVERIFY2(text.contains(QRegularExpression("Year +2026\\s*\\n *Currency +USD\\s*\\n *Fees Paid +3.70\\s*\\n *Payments Received +140.20\\s*\\n *Net +136.50")),
                 qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression("Market +Brook Press\\s*\\n *Currency +USD\\s*\\n *Submissions +3\\s*\\n *Fees Paid +7.00\\s*\\n"
                                                  " *Payments Received +140.00\\s*\\n *Net +133.00")),
                 qPrintable(text));
        QVERIFY2(f.boxes.shown.isEmpty(), qPrintable(f.boxes.titles().join(", ")));
    }

    // No submissions: every table empty, no box.
    void theWindowWithoutSubmissions()
    {
        Fixture f(false);
        const bool opened = WhileOpen<Stats::frmLedger>(f.menuItem(), [&](Stats::frmLedger* w) {
            QCOMPARE(w->tableCount(), 4);
            for (int t = 0; t < 4; ++t)
                QCOMPARE(w->view(t)->model()->rowCount(), 0);
            QCOMPARE(w->lblStatus->text(), QString("No fee or payment is recorded."));
            QVERIFY(w->cmdPrint->isEnabled());
        });
        QVERIFY(opened);
        QVERIFY2(f.boxes.shown.isEmpty(), qPrintable(f.boxes.titles().join(", ")));
    }
};

// Supplies main() with the application object the windows need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestLedger)
#include "tst_ledger.moc"
