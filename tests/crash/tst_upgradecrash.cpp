// The upgrade of MktAssoc.mdb killed with SIGKILL: inside its transaction
// just before the commit, and at random moments of a run, for a file of
// each earlier layout (the associations alone; outcomes named by work,
// market and date, with submissions that share those; numbered associations
// with their outcomes, before the index by work). Whatever the moment,
// the file opens whole and is either exactly as it was, or wholly upgraded
// with every row numbered and every row's outcome; the next upgrade then
// finishes the job.
#include "../maint/MaintFixture.h"
#include "TestSupport.h"
#include "datastore/Outcomes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kRows = 20000;

QString scalar(const QString& path, const QString& sql)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    return db.scalar(sql).toString();
}

QString schema(const QString& path)
{
    return scalar(path, "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master ORDER BY type, name)");
}

bool whole(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    return Outcomes::IsWhole(db);
}

// What a writer sees of the file: every association (by rowid, which the
// upgrade makes its Record Number) with its name and, through the view of
// either layout, its outcome.
QString shown(const QString& path, bool outcomes)
{
    return outcomes ? scalar(path, "SELECT group_concat(r, ',') FROM (SELECT rowid || [Business Name] || ':' || coalesce(Answer, '') || "
                                   "coalesce([Fee Paid], '') AS r FROM Submissions ORDER BY rowid)")
                    : scalar(path, "SELECT group_concat(r, ',') FROM (SELECT rowid || [Business Name] AS r FROM MktAssoc ORDER BY rowid)");
}

// kRows associations, each work, market and day about six times over; with
// `outcomes`, the earlier layout of the outcomes, every fourth submission
// answered (all its rows show that answer) and one outcome of no association.
void fill(const QString& path, bool outcomes)
{
    {
        Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
        db.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) "
                        "SELECT date('2020-01-01', '+' || (i % 400) || ' days'), 'Market ' || (i % 9), i % 300, i % 9 FROM n")
                    .arg(kRows));
    }
    if (!outcomes)
        return;
    CreateEarlierOutcomesLayout(path);
    Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
    db.exec("INSERT INTO [Outcomes] SELECT DISTINCT [LinkToCurrentDb], [LinkToMarketsDb], [Date ], date([Date ], '+30 days'), 'Rejected', "
            "'1.50', 'USD', '', '' FROM [MktAssoc] WHERE rowid % 4 = 0");
    db.exec("INSERT INTO [Outcomes] ([LinkToCurrentDb], [LinkToMarketsDb], [Answer]) VALUES ('9999', '9', 'Lost')");
}

} // namespace

class TestUpgradeCrash : public QObject {
    Q_OBJECT
private slots:
    void killedUpgradeLeavesTheFileOldOrUpgraded_data()
    {
        QTest::addColumn<bool>("outcomes");
        QTest::addColumn<bool>("numbered");
        QTest::newRow("associations alone") << false << false;
        QTest::newRow("outcomes named by work, market and date") << true << false;
        QTest::newRow("numbered, without the index by work") << true << true;
    }
    void killedUpgradeLeavesTheFileOldOrUpgraded()
    {
        QFETCH(bool, outcomes);
        QFETCH(bool, numbered);
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("MktAssoc.mdb");
        fill(path, outcomes);
        if (numbered) {
            QVERIFY(Outcomes::Upgrade(path));
            Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
            db.exec(QStringLiteral("DROP INDEX ") + Engine::quoteIdentifier(QString::fromLatin1(Outcomes::WorkIndex)));
            QVERIFY(!Outcomes::IsWhole(db));
        }
        const QString pristine = p.folder() + "/pristine.mdb";
        QVERIFY(QFile::copy(path, pristine));
        const QString earlierSchema = schema(pristine);
        const QString seen = shown(pristine, outcomes);
        const int rows = MaintFixture::RowsOf("MktAssoc.mdb") + kRows;
        // Rows sharing an outcome (the fixture's five rows have no work,
        // market or date: one submission, answered as its fourth row is).
        const int answered = outcomes ? scalar(pristine, "SELECT count(*) FROM Submissions WHERE Answer = 'Rejected'").toInt() : 0;
        if (outcomes)
            QCOMPARE(answered, kRows / 4 + 5);
        auto reset = [&] {
            for (const QString& f : QDir(p.dataPath()).entryList({"MktAssoc.mdb*"}, QDir::Files))
                QFile::remove(p.dataPath(f));
            return QFile::copy(pristine, path);
        };
        // Wholly upgraded: numbered rows, each with the outcome it showed,
        // the outcome of no association kept apart.
        auto checkUpgraded = [&] {
            QVERIFY(whole(path));
            QCOMPARE(shown(path, true), outcomes ? seen : shown(path, true));
            QCOMPARE(scalar(path, "SELECT count(*) FROM MktAssoc WHERE [Record Number] = rowid").toInt(), rows);
            if (outcomes) {
                QCOMPARE(scalar(path, "SELECT count(*) FROM Outcomes").toInt(), answered);
                QCOMPARE(scalar(path, "SELECT Answer FROM [Outcomes without an association]"), QString("Lost"));
            }
        };
        int old = 0, upgraded = 0;
        auto killAndCheck = [&](bool stop, int delayMicroseconds) {
            QVERIFY(reset());
            QProcess helper;
            helper.start(QStringLiteral(QBX_UPGRADE_HELPER), {path, stop ? "stop" : "run"});
            QVERIFY(helper.waitForStarted(10000));
            if (stop) {
                while (!helper.canReadLine() && helper.state() == QProcess::Running)
                    helper.waitForReadyRead(10000);
                QCOMPARE(helper.readLine().trimmed(), QByteArray("stopped"));
            } else {
                QThread::usleep(delayMicroseconds);
            }
            ::kill(pid_t(helper.processId()), SIGKILL);
            QVERIFY(helper.waitForFinished(10000));
            // The next start opens the file for writing, which rolls a
            // transaction cut short back.
            const bool needed = Outcomes::NeedsUpgrade(path);
            QCOMPARE(MaintFixture::Integrity(path), QString("ok"));
            QCOMPARE(MaintFixture::Count(path, "MktAssoc.mdb"), rows);
            const bool done = whole(path);
            (done ? upgraded : old) += 1;
            QCOMPARE(needed, !done);
            if (done) {
                checkUpgraded();
            } else {
                QCOMPARE(schema(path), earlierSchema);
                QCOMPARE(shown(path, outcomes), seen);
            }
            QCOMPARE(Outcomes::Upgrade(path), !done);
            checkUpgraded();
        };
        // A whole run, timed, so the random moments cover it.
        QVERIFY(reset());
        QElapsedTimer clock;
        clock.start();
        QProcess full;
        full.start(QStringLiteral(QBX_UPGRADE_HELPER), {path, "run"});
        QVERIFY(full.waitForFinished(20000));
        QCOMPARE(full.readAllStandardOutput().trimmed(), QByteArray("done"));
        const int runMicroseconds = int(clock.nsecsElapsed() / 1000);
        checkUpgraded();

        killAndCheck(true, 0);
        QCOMPARE(old, 1);
        for (int i = 0; i < 12 && !QTest::currentTestFailed(); ++i)
            killAndCheck(false, QRandomGenerator::global()->bounded(runMicroseconds / 2, runMicroseconds * 3 / 2));
        qInfo("killed before the commit, then %d times at random: %d left as they were, %d upgraded", 12, old - 1, upgraded);
    }
};

QTEST_MAIN(TestUpgradeCrash)
#include "tst_upgradecrash.moc"
