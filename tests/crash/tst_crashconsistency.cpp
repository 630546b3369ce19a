// Crash consistency of the move between the works databases: a helper
// process moves a work back and forth and is killed with SIGKILL at random
// moments, many times. After each kill the work is in exactly one of the two
// databases, both pass integrity_check, and the leftovers of cut-short
// transactions are cleared the way the program's start-up clears them.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/frmCreateDatabases.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

namespace {

int countOfWork(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadWrite); // rolls a hot journal back
    return db.scalar("SELECT count(*) FROM [Current] WHERE [Record Number] = 1").toInt();
}

QString integrity(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    return db.scalar("PRAGMA integrity_check").toString();
}

} // namespace

class TestCrashConsistency : public QObject {
    Q_OBJECT
private slots:
    void killedMovesLeaveTheWorkInExactlyOneDatabase()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        {
            frmCreateDatabases creator;
            creator.CreateADatabase("Current.mdb");
            creator.CreateADatabase("Historic.mdb");
        }
        {
            Engine::Database db(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
            db.exec("INSERT INTO [Current] ([Record Number], [Date ], [Title], [Subject], [Minutiae]) VALUES "
                    "(1, '2001-07-04', 'The Moving Work', 'travel', ?)",
                    {QString(140, 'm')});
            for (int i = 2; i <= 200; ++i)
                db.exec("INSERT INTO [Current] ([Record Number], [Title]) VALUES (?, ?)", {i, QString("Filler %1").arg(i)});
        }

        // Bounded in count and in time.
        const int kills = 150;
        QElapsedTimer clock;
        clock.start();
        int tried = 0;
        int moved = 0; // kills after which the work had moved at least once since the start
        for (; tried < kills && clock.elapsed() < 120000; ++tried) {
            QProcess helper;
            helper.start(QStringLiteral(QBX_MOVE_HELPER), {p.dataPath()});
            QVERIFY(helper.waitForStarted(5000));
            QVERIFY(helper.waitForReadyRead(5000)); // it is moving
            QThread::usleep(QRandomGenerator::global()->bounded(200, 40000));
            ::kill(pid_t(helper.processId()), SIGKILL);
            QVERIFY(helper.waitForFinished(5000));
            QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

            const int inCurrent = countOfWork(p.dataPath("Current.mdb"));
            const int inHistoric = countOfWork(p.dataPath("Historic.mdb"));
            QCOMPARE(inCurrent + inHistoric, 1);
            moved += inHistoric;
            QCOMPARE(integrity(p.dataPath("Current.mdb")), QString("ok"));
            QCOMPARE(integrity(p.dataPath("Historic.mdb")), QString("ok"));
            Engine::RemoveOrphanSuperJournals(p.dataPath());
            // (A journal whose header was never finished may stay: the engine
            // doesn't count it as hot and writes over it next time.)
            const QStringList left = QDir(p.dataPath()).entryList({"*-mj*"}, QDir::Files | QDir::Hidden);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        }
        qInfo("%d kills, the work found in the historical database after %d of them", tried, moved);
        QVERIFY(tried >= 20);
        QVERIFY(moved > 0);
        const int fillers = Engine::Database(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadOnly)
                                .scalar("SELECT count(*) FROM [Current] WHERE [Record Number] > 1").toInt();
        QCOMPARE(fillers, 199);
    }
};

QTEST_MAIN(TestCrashConsistency)
#include "tst_crashconsistency.moc"
