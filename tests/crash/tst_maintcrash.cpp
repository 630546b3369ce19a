// Crash consistency of compact and repair: a helper process runs Part I and
// Part II over a data folder of eight databases and is killed with SIGKILL
// at its N-th file operation, for N spread over all the steps (and at a
// few random moments besides). After each kill and the start-up rule, every
// database is whole under its own name with all its rows.
#include "../maint/MaintFixture.h"
#include "TestSupport.h"
#include "maint/FileSafety.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

namespace {

bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files))
        if (!QFile::copy(fi.absoluteFilePath(), to + "/" + fi.fileName()))
            return false;
    return true;
}

} // namespace

class TestMaintCrash : public QObject {
    Q_OBJECT
private slots:
    void killedAtEveryOperationLeavesEveryDatabaseWhole()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString pristine = p.folder() + "/pristine";
        QVERIFY(copyFolder(p.dataPath(), pristine));
        const QString safe = p.folder() + "/QbxSafe";
        auto reset = [&] {
            QDir(p.dataPath()).removeRecursively();
            QDir(safe).removeRecursively();
            return copyFolder(pristine, p.dataPath());
        };

        // A run to the end counts the operations.
        QProcess full;
        full.start(QStringLiteral(QBX_MAINT_HELPER), {p.folder(), "0"});
        QVERIFY(full.waitForFinished(60000));
        const QByteArray out = full.readAllStandardOutput();
        QVERIFY2(full.exitCode() == 0 && out.startsWith("done "), full.readAllStandardError().constData());
        const int operations = out.mid(5).trimmed().toInt();
        QVERIFY(operations > 50);
        QCOMPARE(MaintFixture::CheckAll(p.dataPath()), QString());

        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        auto killAndCheck = [&](int stopAt, int delayMicroseconds) {
            QVERIFY(reset());
            QProcess helper;
            helper.start(QStringLiteral(QBX_MAINT_HELPER), {p.folder(), QString::number(stopAt)});
            QVERIFY(helper.waitForStarted(10000));
            if (stopAt > 0) {
                while (!helper.canReadLine() && helper.state() == QProcess::Running)
                    helper.waitForReadyRead(10000);
                QCOMPARE(helper.readLine().trimmed(), QByteArray("stopped"));
            } else {
                QThread::usleep(delayMicroseconds);
            }
            ::kill(pid_t(helper.processId()), SIGKILL);
            QVERIFY(helper.waitForFinished(10000));
            ++kills;
            // What the program does at its next start, then the check.
            Maintenance::FinishInterruptedMaintenance(p.dataPath(), safe);
            const QString problem = MaintFixture::CheckAll(p.dataPath());
            QVERIFY2(problem.isEmpty(), qPrintable(QString("killed at %1 (%2 us): %3").arg(stopAt).arg(delayMicroseconds).arg(problem)));
            QCOMPARE(QDir(p.dataPath()).entryList({"*-part", "*-scratch"}, QDir::Files), QStringList());
        };
        // Each run syncs every file it writes, so the points are spread
        // evenly over the operations (every one of them when there are few).
        const int points = std::min(operations, 60);
        for (int k = 0; k < points; ++k) {
            killAndCheck(1 + int(qint64(k) * operations / points), 0);
            if (QTest::currentTestFailed())
                return;
        }
        for (int i = 0; i < 8; ++i) {
            killAndCheck(0, QRandomGenerator::global()->bounded(2000, 60000));
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%d kills (%d spread over the %d file operations, 8 at random moments) in %lld ms", kills, points, operations,
              clock.elapsed());
    }
};

QTEST_MAIN(TestMaintCrash)
#include "tst_maintcrash.moc"
