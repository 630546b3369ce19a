// The upgrade of MktAssoc.mdb killed with SIGKILL: inside its transaction
// just before the commit, and at random moments of a run, for a file of
// each earlier layout (the associations alone; outcomes named by work,
// market and date, with submissions that share those; numbered associations
// with their outcomes, before the index by work). Whatever the moment,
// the file opens whole and is either exactly as it was, or wholly upgraded
// with every row numbered and every row's outcome; the next upgrade then
// finishes the job. The same for the upgrade of a whole data folder of the
// short fields (DataLayout): every file is then as it was, or every file
// is upgraded, never some of each.
#include "../maint/MaintFixture.h"
#include "TestSupport.h"
#include "datastore/DataLayout.h"
#include "datastore/Outcomes.h"
#include "datastore/Schema.h"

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
    void killedFolderUpgradeLeavesEveryFileOldOrEveryFileNew();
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


namespace {

// What the writer has in each file of the folder: its table's rows (rowid
// and the first text field) and, for MktAssoc.mdb, the outcomes' answers.
QString folderRows(const QString& folder)
{
    QStringList out;
    for (const QString& file : Schema::DatabaseList()) {
        Engine::Database db(folder + "/" + file, Engine::Database::OpenMode::ReadOnly);
        const QString table = Engine::quoteIdentifier(Schema::TableNameFor(file));
        const QString field = Engine::quoteIdentifier(MaintFixture::TextField(file));
        out << file + "=" + db.scalar("SELECT count(*) || ':' || total(rowid) || ':' || coalesce(sum(length(" + field + ")), 0) FROM " + table).toString();
        if (file == "MktAssoc.mdb")
            out << db.scalar("SELECT count(*) || ':' || group_concat(DISTINCT Answer) || ':' || sum(LinkToMktAssocDb) FROM Outcomes").toString();
        if (db.tableExists("sqlite_sequence"))
            out << db.scalar("SELECT group_concat(name || '=' || seq) FROM sqlite_sequence").toString();
    }
    return out.join('\n');
}

QString folderSchema(const QString& folder)
{
    QStringList out;
    for (const QString& file : Schema::DatabaseList())
        out << schema(folder + "/" + file);
    return out.join('\n');
}

// How many files of the folder are of the present layout.
int presentFiles(const QString& folder)
{
    int n = 0;
    for (const QString& file : Schema::DatabaseList()) {
        Engine::Database db(folder + "/" + file, Engine::Database::OpenMode::ReadOnly);
        n += DataLayout::IsPresent(db, "main", file) ? 1 : 0;
    }
    return n;
}

} // namespace

void TestUpgradeCrash::killedFolderUpgradeLeavesEveryFileOldOrEveryFileNew()
{
    TestProgram p;
    const QString data = p.dataPath();
    QDir().mkpath(data);
    CreateShortFieldsLayout(data);
    for (const QString& file : Schema::DatabaseList()) {
        Engine::Database db(data + "/" + file, Engine::Database::OpenMode::ReadWrite);
        const QString table = Engine::quoteIdentifier(Schema::TableNameFor(file));
        const QString field = Engine::quoteIdentifier(MaintFixture::TextField(file));
        const bool big = file == "Current.mdb" || file == "MktAssoc.mdb";
        db.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) INSERT INTO %2 (%3) "
                        "SELECT 'row ' || i FROM n").arg(big ? kRows : 300).arg(table, field));
        if (file == "MktAssoc.mdb") {
            db.exec("UPDATE MktAssoc SET [Date ] = date('2020-01-01', '+' || (rowid % 400) || ' days'), [LinkToCurrentDb] = rowid % 300, "
                    "[LinkToMarketsDb] = rowid % 9");
            db.exec("INSERT INTO Outcomes (LinkToMktAssocDb, Answer, [Fee Paid], [Fee Currency]) SELECT rowid, 'Rejected', '1.50', 'USD' "
                    "FROM MktAssoc WHERE rowid % 4 = 0");
        }
        if (file == "Current.mdb")
            db.exec("DELETE FROM [Current] WHERE rowid > " + QString::number(kRows - 10)); // the counter stays above the rows
    }
    const QString pristine = p.folder() + "/pristine";
    QDir().mkpath(pristine);
    for (const QString& file : Schema::DatabaseList())
        QVERIFY(QFile::copy(data + "/" + file, pristine + "/" + file));
    const QString rows = folderRows(pristine);
    const QString earlierSchema = folderSchema(pristine);
    QCOMPARE(presentFiles(pristine), 0);
    auto reset = [&] {
        for (const QString& f : QDir(data).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(data + "/" + f);
        for (const QString& file : Schema::DatabaseList())
            if (!QFile::copy(pristine + "/" + file, data + "/" + file))
                return false;
        return true;
    };
    auto runHelper = [&](bool stop, int delayMicroseconds) {
        QProcess helper;
        helper.start(QStringLiteral(QBX_UPGRADE_HELPER), {data, stop ? "stop" : "run", "folder"});
        if (!helper.waitForStarted(10000))
            return false;
        if (stop) {
            while (!helper.canReadLine() && helper.state() == QProcess::Running)
                helper.waitForReadyRead(10000);
            if (helper.readLine().trimmed() != "stopped")
                return false;
        } else {
            QThread::usleep(delayMicroseconds);
        }
        ::kill(pid_t(helper.processId()), SIGKILL);
        return helper.waitForFinished(10000);
    };

    QVERIFY(reset());
    QElapsedTimer clock;
    clock.start();
    QProcess full;
    full.start(QStringLiteral(QBX_UPGRADE_HELPER), {data, "run", "folder"});
    QVERIFY(full.waitForFinished(30000));
    QCOMPARE(full.readAllStandardOutput().trimmed(), QByteArray("done"));
    const int runMicroseconds = int(clock.nsecsElapsed() / 1000);
    QCOMPARE(presentFiles(data), Schema::DatabaseList().size());
    QCOMPARE(folderRows(data), rows);

    int old = 0, upgraded = 0;
    for (int i = 0; i < 10 && !QTest::currentTestFailed(); ++i) {
        QVERIFY(reset());
        QVERIFY(runHelper(i == 0, i == 0 ? 0 : QRandomGenerator::global()->bounded(runMicroseconds / 4, runMicroseconds * 5 / 4)));
        // The next start: each file opened for writing rolls back what a
        // cut transaction left, then the super-journal left alone goes.
        const QStringList needed = DataLayout::FilesToUpgrade(data);
        Engine::RemoveOrphanSuperJournals(data);
        // (A journal the cut transaction began but never made hot is
        // inert: the engine reads past it.)
        QCOMPARE(QDir(data).entryList({"*-mj*"}, QDir::Files | QDir::Hidden), QStringList());
        for (const QString& file : Schema::DatabaseList())
            QCOMPARE(MaintFixture::Integrity(data + "/" + file), QString("ok"));
        QCOMPARE(folderRows(data), rows);
        const int present = presentFiles(data);
        QVERIFY2(present == 0 || present == Schema::DatabaseList().size(), qPrintable(QString("%1 files upgraded").arg(present)));
        if (present == 0) {
            ++old;
            QCOMPARE(folderSchema(data), earlierSchema);
            QCOMPARE(needed, Schema::DatabaseList());
        } else {
            ++upgraded;
            QCOMPARE(needed, QStringList());
        }
        QCOMPARE(DataLayout::Upgrade(data), present == 0);
        QCOMPARE(presentFiles(data), Schema::DatabaseList().size());
        QCOMPARE(folderRows(data), rows);
    }
    QVERIFY(old >= 1); // the kill before the commit
    qInfo("the folder's upgrade killed before the commit, then 9 times at random: %d left as they were, %d upgraded", old - 1, upgraded);
}

QTEST_MAIN(TestUpgradeCrash)
#include "tst_upgradecrash.moc"
