// The upgrade of MktAssoc.mdb killed with SIGKILL: inside its transaction
// just before the commit, and at random moments of a run. Whatever the
// moment, the file opens whole and is either of the earlier layout with all
// its rows, or wholly upgraded (table, three indexes, view and three triggers) with them;
// the next upgrade then finishes the job.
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

int schemaObjects(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    return db.scalar("SELECT count(*) FROM sqlite_master WHERE name <> 'sqlite_sequence'").toInt();
}

} // namespace

class TestUpgradeCrash : public QObject {
    Q_OBJECT
private slots:
    void killedUpgradeLeavesTheFileOldOrUpgraded()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("MktAssoc.mdb");
        const QString pristine = p.folder() + "/pristine.mdb";
        QVERIFY(QFile::copy(path, pristine));
        QCOMPARE(schemaObjects(pristine), 1);
        auto reset = [&] {
            for (const QString& f : QDir(p.dataPath()).entryList({"MktAssoc.mdb*"}, QDir::Files))
                QFile::remove(p.dataPath(f));
            return QFile::copy(pristine, path);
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
            QCOMPARE(MaintFixture::Count(path, "MktAssoc.mdb"), MaintFixture::RowsOf("MktAssoc.mdb"));
            const int objects = schemaObjects(path);
            QVERIFY2(objects == 1 || objects == 9, qPrintable(QString("%1 schema objects").arg(objects)));
            (objects == 1 ? old : upgraded) += 1;
            QCOMPARE(needed, objects == 1);
            QCOMPARE(Outcomes::Upgrade(path), objects == 1);
            QCOMPARE(schemaObjects(path), 9);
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
        QCOMPARE(schemaObjects(path), 9);

        killAndCheck(true, 0);
        QCOMPARE(old, 1);
        for (int i = 0; i < 12 && !QTest::currentTestFailed(); ++i)
            killAndCheck(false, QRandomGenerator::global()->bounded(runMicroseconds / 2, runMicroseconds * 3 / 2));
        qInfo("killed before the commit, then %d times at random: %d left as they were, %d upgraded", 12, old - 1, upgraded);
    }
};

QTEST_MAIN(TestUpgradeCrash)
#include "tst_upgradecrash.moc"
