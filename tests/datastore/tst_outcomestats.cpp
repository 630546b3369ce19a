// The figures of Market Statistics against a fixture worked out by hand.
#include "TestSupport.h"
#include "datastore/OutcomeStats.h"
#include "datastore/Outcomes.h"
#include "datastore/frmCreateDatabases.h"
#include "engine/Engine.h"

#include <QDir>
#include <QtTest>

// Puts submissions into a MktAssoc database made by the program's own creation code, writes
// outcomes to them and compares the figures read back with values counted by hand. Each database
// is passed through Outcomes::Upgrade before the first Outcomes::Write. ReadFigures gives the
// figures in one go and FiguresReader gives them in pieces, and the two must agree on the same
// file. The percentile rule is tested apart from any database, because the expected median and p90
// days rest on it.
class TestOutcomeStats : public QObject {
    Q_OBJECT
private slots:
    // The nearest rank is the element at place p times n, rounded up and counted from one, so the
    // result is a value of the list and never an average. For four values 0.9 * 4 = 3.6 gives the
    // fourth, 40; 0.5 * 4 = 2 gives the second, 10, not the 20 between 10 and 30. The values are
    // listed ascending.
    void nearestRank_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<double>("p");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("empty") << QList<int>{} << 0.5 << -1;
        QTest::newRow("one") << QList<int>{7} << 0.9 << 7;
        QTest::newRow("median of four") << QList<int>{5, 10, 30, 40} << 0.5 << 10;
        QTest::newRow("p90 of four") << QList<int>{5, 10, 30, 40} << 0.9 << 40;
        QTest::newRow("median of five") << QList<int>{1, 2, 3, 4, 5} << 0.5 << 3;
        QTest::newRow("p90 of ten") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 0.9 << 9;
    }
    void nearestRank()
    {
        QFETCH(QList<int>, values);
        QFETCH(double, p);
        QFETCH(int, expected);
        const std::optional<int> got = Outcomes::NearestRank(values, p);
        // A missing result is folded into -1, which can't be mistaken for a real one because no
        // list in the data holds a negative value.
        QCOMPARE(got.value_or(-1), expected);
    }

    // "Shortlisted" and "On hold" are no decision: counted under their own
    // answer, in no rate and no days to answer, the work still out there.
    void undecidedAnswersAreNoDecision()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        frmCreateDatabases().CreateADatabase("MktAssoc.mdb");
        const QString path = p.dataPath("MktAssoc.mdb");
        QVERIFY(Outcomes::Upgrade(path));
        {
            // The block ends the writing connection before ReadFigures opens the file by its path.
            Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
            // The table is new, so the numbers 1 to 5 given to Outcomes::Write below are these
            // rows in this order: works 1 to 4 at Brook Press, then work 2 at Zenith Review.
            db.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES "
                    "('2026-01-01', 'Brook Press', '1', '1'), ('2026-01-01', 'Brook Press', '2', '1'), ('2026-01-01', 'Brook Press', '3', '1'), "
                    "('2026-01-01', 'Brook Press', '4', '1'), ('2026-02-01', 'Zenith Review', '2', '2')");
            Outcomes::Write(db, 1, {QDate(2026, 1, 11), "Accepted", "", "", "", ""});
            Outcomes::Write(db, 2, {QDate(2026, 1, 20), "Shortlisted", "", "", "", ""});
            Outcomes::Write(db, 3, {QDate(2026, 1, 25), "On hold", "", "", "", ""});
            Outcomes::Write(db, 4, {QDate(2026, 1, 31), "Rejected", "", "", "", ""});
            Outcomes::Write(db, 5, {QDate(2026, 2, 3), "Shortlisted", "", "", "", ""});
        }
        const Outcomes::Figures f = Outcomes::ReadFigures(path);
        QCOMPARE(f.markets.size(), 2);
        const Outcomes::MarketFigures brook = f.markets.at(0);
        QCOMPARE(brook.answers, (QMap<QString, int>{{"Accepted", 1}, {"Rejected", 1}, {"Shortlisted", 1}, {"On hold", 1}}));
        // An undecided answer is still an answer, so nothing is left unanswered here.
        QCOMPARE(brook.unanswered, 0);
        // One acceptance among two decisions, Accepted and Rejected. Counting the two undecided
        // answers as decisions would give 0.25.
        QCOMPARE(brook.acceptanceRate.value_or(-1), 0.5);
        // 1 January to 11 January is 10 days and to 31 January 30; the 19 days to "Shortlisted"
        // and the 24 to "On hold" stay out.
        QCOMPARE(brook.days, (QList<int>{10, 30}));
        QCOMPARE(brook.worksOut, 2);
        const Outcomes::MarketFigures zenith = f.markets.at(1);
        QCOMPARE(zenith.answers, (QMap<QString, int>{{"Shortlisted", 1}}));
        // With no decision there is nothing to divide by, so the rate and the median are unset,
        // not zero.
        QVERIFY(!zenith.acceptanceRate && !zenith.medianDays && zenith.days.isEmpty());
        QCOMPARE(zenith.worksOut, 1);
        QCOMPARE(f.works.size(), 4);
        // The second work, "2", was shortlisted at both markets, and its two answers are added up
        // across them.
        QCOMPARE(f.works.at(1).answers, (QMap<QString, int>{{"Shortlisted", 2}}));
        QCOMPARE(f.works.at(1).unanswered, 0);
    }

    // One fixture serves three readings: all figures at once, the same figures in pieces, and the
    // works' figures after rows were added behind the reader's back.
    void figuresWorkedOutByHand()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        frmCreateDatabases().CreateADatabase("MktAssoc.mdb");
        const QString path = p.dataPath("MktAssoc.mdb");
        QVERIFY(Outcomes::Upgrade(path));
        Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
        // An empty answer means that no outcome is written for the row. An invalid QDate stands
        // for a day that isn't known, as with the lost submission, which has an answer but no day.
        struct Row {
            const char* work;
            const char* market;
            const char* name;
            QDate sent;
            const char* answer;
            QDate answered;
        };
        // Brook Press: 8 submissions (w5's two in one day are two, each
        // with an outcome of its own), days to
        // a decision 10, 30, 5, 40 (the withdrawal isn't one); Zenith Review:
        // one, lost.
        const QList<Row> rows = {
            {"1", "1", "Brook Press", QDate(2026, 1, 1), "Accepted", QDate(2026, 1, 11)},
            {"2", "1", "Brook Press", QDate(2026, 1, 1), "Rejected", QDate(2026, 1, 31)},
            {"3", "1", "Brook Press", QDate(2026, 2, 1), "Rejected", QDate(2026, 2, 6)},
            {"4", "1", "Brook Press", QDate(2026, 3, 1), "Withdrawn", QDate(2026, 3, 2)},
            {"5", "1", "Brook Press", QDate(2026, 4, 1), "", QDate()},
            {"5", "1", "Brook Press", QDate(2026, 4, 1), "", QDate()},
            {"6", "1", "Brook Press", QDate(2026, 5, 1), "Revise and resubmit", QDate(2026, 6, 10)},
            {"1", "1", "Brook Press", QDate(2026, 6, 1), "", QDate()},
            {"1", "2", "Zenith Review", QDate(2026, 2, 1), "Lost", QDate()},
        };
        for (const Row& r : rows) {
            // Each row is inserted before its outcome, because the outcome is tied to the
            // association number that the row gets on insertion.
            db.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES (?, ?, ?, ?)",
                    {r.sent.toString(Qt::ISODate), QString(r.name), QString(r.work), QString(r.market)});
            // The first character of an empty answer is the terminating zero, so such rows are
            // skipped. Work 5's two rows agree in work, market and day, which is all
            // AssociationNumber is given; having no answer, they are never looked up.
            if (*r.answer)
                Outcomes::Write(db, AssociationNumber(db, r.work, r.market, r.sent), {r.answered, r.answer, "", "", "", ""});
        }
        db.close();

        const Outcomes::Figures f = Outcomes::ReadFigures(path);
        QCOMPARE(f.markets.size(), 2);
        const Outcomes::MarketFigures brook = f.markets.at(0);
        QCOMPARE(brook.name, QString("Brook Press"));
        QCOMPARE(brook.submissions, 8);
        QCOMPARE(brook.answers, (QMap<QString, int>{{"Accepted", 1}, {"Rejected", 2}, {"Withdrawn", 1}, {"Revise and resubmit", 1}}));
        // Work 5 twice and work 1's second try in June.
        QCOMPARE(brook.unanswered, 3);
        // One acceptance among four decisions: one Accepted, two Rejected and one "Revise and
        // resubmit". The withdrawal is counted among the answers but not here.
        QCOMPARE(brook.acceptanceRate.value_or(-1), 0.25);
        // The rows yield 10, 30, 5 and 40 in that order; the list comes back sorted, as the
        // percentiles need it.
        QCOMPARE(brook.days, (QList<int>{5, 10, 30, 40}));
        QCOMPARE(brook.medianDays.value_or(-1), 10);
        QCOMPARE(brook.p90Days.value_or(-1), 40);
        QCOMPARE(brook.lastSubmission, QDate(2026, 6, 1));
        // Works are counted, not submissions: the three unanswered rows belong to works 5 and 1
        // only.
        QCOMPARE(brook.worksOut, 2);
        const Outcomes::MarketFigures zenith = f.markets.at(1);
        QCOMPARE(zenith.name, QString("Zenith Review"));
        QCOMPARE(zenith.submissions, 1);
        QCOMPARE(zenith.answers, (QMap<QString, int>{{"Lost", 1}}));
        // "Lost" is an answer but no decision, so the market has a count and no rate or days.
        QVERIFY(!zenith.acceptanceRate && !zenith.medianDays && !zenith.p90Days);
        // A lost submission is no longer out, unlike a shortlisted one.
        QCOMPARE(zenith.worksOut, 0);

        QCOMPARE(f.works.size(), 6);
        const Outcomes::WorkFigures w1 = f.works.at(0);
        QCOMPARE(w1.work, QString("1"));
        // Work 1 went to market 1 in January and June and to market 2 in February: three
        // submissions, two markets.
        QCOMPARE(w1.marketsTried, 2);
        QCOMPARE(w1.submissions, 3);
        QCOMPARE(w1.answers, (QMap<QString, int>{{"Accepted", 1}, {"Lost", 1}}));
        QCOMPARE(w1.unanswered, 1);
        QCOMPARE(f.works.at(4).work, QString("5"));
        QCOMPARE(f.works.at(4).submissions, 2);

        // Read a market at a time, the figures are the same, each market
        // whole in its piece.
        auto same = [](const Outcomes::MarketFigures& a, const Outcomes::MarketFigures& b) {
            return a.market == b.market && a.name == b.name && a.submissions == b.submissions && a.answers == b.answers
                && a.unanswered == b.unanswered && a.days == b.days && a.medianDays == b.medianDays && a.lastSubmission == b.lastSubmission
                && a.worksOut == b.worksOut && a.acceptanceRate == b.acceptanceRate;
        };
        // One market at a time must take two calls, while a limit of 1000 takes both markets in
        // one.
        for (int piece : {1, 1000}) {
            Outcomes::FiguresReader reader(path);
            QList<Outcomes::MarketFigures> markets;
            int pieces = 0;
            while (!reader.atEnd()) {
                markets << reader.nextMarkets(piece);
                ++pieces;
            }
            // The exact count also shows that atEnd turns true right after the last market,
            // without an extra empty piece.
            QCOMPARE(pieces, piece == 1 ? 2 : 1);
            QCOMPARE(markets.size(), 2);
            QVERIFY(same(markets[0], brook) && same(markets[1], zenith));
            const Outcomes::WorkTable works = reader.works();
            QCOMPARE(works.size(), f.works.size());
            for (int i = 0; i < works.size(); ++i) {
                const Outcomes::WorkFigures a = works.at(i), b = f.works.at(i);
                QVERIFY(a.work == b.work && a.marketsTried == b.marketsTried && a.answers == b.answers && a.unanswered == b.unanswered);
            }
        }

        // A submission added and answered after the markets were read is
        // counted with its own answer in the works' figures; rows without a
        // work and rows of the work "" are the one work "".
        {
            // This reader stays alive while another connection writes. Once its markets are read
            // it must not keep a read lock, or the writer's commit would be refused.
            Outcomes::FiguresReader reader(path);
            while (!reader.atEnd())
                reader.nextMarkets(1);
            Engine::Database writer(path, Engine::Database::OpenMode::ReadWrite);
            writer.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES "
                        "('2026-07-01', 'Zenith Review', '6', '2'), ('2026-07-02', 'Zenith Review', NULL, '2'), ('2026-07-03', 'Brook Press', '', '1'), "
                        "('2026-07-04', 'Brook Press', '', '2')");
            Outcomes::Write(writer, AssociationNumber(writer, "6", "2", QDate(2026, 7, 1)), {QDate(2026, 7, 9), "Accepted", "", "", "", ""});
            const Outcomes::WorkTable works = reader.works();
            // The six works of the fixture and the one without a name.
            QCOMPARE(works.size(), 7);
            const Outcomes::WorkFigures none = works.at(0);
            QCOMPARE(none.work, QString());
            // One row with NULL and two with an empty link make three submissions, to markets 1
            // and 2.
            QCOMPARE(none.submissions, 3);
            QCOMPARE(none.marketsTried, 2);
            QCOMPARE(none.unanswered, 3);
            // The nameless work sorts first and moves the others up by one, so work "6" is now at
            // index 6. It has its May answer from market 1 and the new one from market 2.
            const Outcomes::WorkFigures w6 = works.at(6);
            QCOMPARE(w6.work, QString("6"));
            QCOMPARE(w6.marketsTried, 2);
            QCOMPARE(w6.answers, (QMap<QString, int>{{"Revise and resubmit", 1}, {"Accepted", 1}}));
            QCOMPARE(w6.unanswered, 0);
        }
    }
};

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestOutcomeStats)
#include "tst_outcomestats.moc"
