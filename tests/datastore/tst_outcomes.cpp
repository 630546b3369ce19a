// The outcomes of submissions as stored: the upgrade of a MktAssoc.mdb of
// the earlier layout (once, after a snapshot, readable by the stock sqlite3
// tool), the triggers that keep outcomes with their associations, and the
// link surviving compaction and a repair's rebuild, both run through the
// maintenance code.
#include "../maint/MaintFixture.h"
#include "TestSupport.h"
#include "app/Startup.h"
#include "base/CodeMod.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "maint/CompactRepair.h"
#include "maint/Repair.h"
#include "snapshot/Snapshot.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

const QDate kFirst(2024, 1, 1);

// Associations: work i % 40, market i % 7, sent kFirst + i days; every third
// one answered. Every fifth association is then deleted (its outcome with
// it), so the rowids have gaps that a rebuild closes.
void fill(const QString& path, int rows)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
    Engine::Transaction t(db);
    for (int i = 0; i < rows; ++i)
        db.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [Minutiae], [LinkToCurrentDb], [LinkToMarketsDb], "
                "[LinkToContactsDb]) VALUES (?, ?, ?, ?, ?, '')",
                {kFirst.addDays(i).toString(Qt::ISODate), QString("Market %1").arg(i % 7), QString("note %1 ").arg(i).repeated(3),
                 QString::number(i % 40), QString::number(i % 7)});
    t.commit();
}

void answerEveryThird(const QString& path, int rows)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
    for (int i = 0; i < rows; i += 3)
        Outcomes::Write(db, {QString::number(i % 40), QString::number(i % 7), kFirst.addDays(i)},
                        {kFirst.addDays(i + 30), Outcomes::Answers().at(i % 6), QString("%1.50").arg(i), "USD", "", ""});
    db.exec("DELETE FROM [MktAssoc] WHERE rowid % 5 = 0");
}

// Every association with its outcome, by the association's own values.
QStringList joined(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s = db.prepare(
        "SELECT m.[LinkToCurrentDb], m.[LinkToMarketsDb], m.[Date ], o.[Answer], o.[Answer Date], o.[Fee Paid] FROM [MktAssoc] m "
        "JOIN [Outcomes] o ON o.[LinkToCurrentDb] IS m.[LinkToCurrentDb] AND o.[LinkToMarketsDb] IS m.[LinkToMarketsDb] "
        "AND o.[Date ] IS m.[Date ] ORDER BY m.[Date ]");
    QStringList out;
    while (s.step()) {
        QStringList row;
        for (const QVariant& v : s.row())
            row << v.toString();
        out << row.join('|');
    }
    return out;
}

QList<qint64> rowids(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s = db.prepare("SELECT rowid FROM [MktAssoc] ORDER BY [Date ]");
    QList<qint64> out;
    while (s.step())
        out << s.int64(0);
    return out;
}

int count(const QString& path, const QString& sql)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    return db.scalar(sql).toInt();
}

QString tool(const QString& path, const QString& sql)
{
    QProcess p;
    p.start("sqlite3", {path, sql});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

} // namespace

class TestOutcomes : public QObject {
    Q_OBJECT
private slots:
    // An amount typed in the writer's locale: the locale's decimal separator
    // or "." (unless the locale groups with "."), no group separator; stored
    // with "." as its point. Files (imports) keep the plain form only.
    void typedAmounts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // "<refused>" when refused
        QTest::newRow("en_US point") << "en_US" << "12.50" << "12.50";
        QTest::newRow("en_US comma refused") << "en_US" << "12,50" << "<refused>";
        QTest::newRow("en_US grouped refused") << "en_US" << "1,250.50" << "<refused>";
        QTest::newRow("de_DE comma") << "de_DE" << "12,50" << "12.50";
        QTest::newRow("de_DE whole") << "de_DE" << "25" << "25";
        QTest::newRow("de_DE comma first") << "de_DE" << ",5" << ".5";
        QTest::newRow("de_DE point is a group mark") << "de_DE" << "1.250" << "<refused>";
        QTest::newRow("de_DE grouped refused") << "de_DE" << "1.250,50" << "<refused>";
        QTest::newRow("de_DE two commas") << "de_DE" << "1,2,3" << "<refused>";
        QTest::newRow("fr_FR blanks dropped") << "fr_FR" << QString::fromUtf8("1\u202F250,50") << "1250.50";
        QTest::newRow("fr_FR point taken") << "fr_FR" << "12.50" << "12.50";
        QTest::newRow("sv_SE comma") << "sv_SE" << "3,00" << "3.00";
        QTest::newRow("de_CH point") << "de_CH" << "12.50" << "12.50";
        QTest::newRow("with currency refused") << "de_DE" << "12,50 EUR" << "<refused>";
        QTest::newRow("empty") << "de_DE" << "" << "";
    }
    void typedAmounts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const DefaultLocale inLocale(locale);
        QString why;
        const std::optional<QString> got = Outcomes::NormaliseTypedValue("Fee Paid", typed, &why);
        const std::optional<QString> imported = Outcomes::NormaliseValue("Payment Received", typed);
        const QString point = QLocale().decimalPoint();
        QCOMPARE(got.value_or("<refused>"), stored);
        if (!got)
            QVERIFY2(why.startsWith("An amount is a number such as 25 or 12" + point + "50, without its currency"), qPrintable(why));
        // The import's check doesn't follow the locale.
        if (typed.contains(','))
            QVERIFY(!imported);
    }

    void init()
    {
        if (QStandardPaths::findExecutable("sqlite3").isEmpty())
            QSKIP("the stock sqlite3 tool is needed");
    }

    // A data folder of the earlier layout with rows: the start-up upgrade
    // takes a snapshot first, adds the outcomes' table and keeps every row;
    // a second start changes no byte and takes no snapshot.
    void upgradeRunsOnceAfterASnapshot()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("MktAssoc.mdb");
        fill(path, 30);
        QVERIFY(!Outcomes::IsUpgraded(path));
        const QString before = tool(path, "SELECT group_concat([Date ] || [Minutiae], ',') FROM MktAssoc");

        MsgRecorder boxes;
        QVERIFY(CodeMod::UpgradeDataFiles());
        QCOMPARE(boxes.titles(), QStringList());
        QCOMPARE(Snapshots::List(p.dataPath()).size(), 1);
        QVERIFY(Outcomes::IsUpgraded(path));
        // The snapshot holds the file as it was.
        const QString snapped = Snapshots::List(p.dataPath()).first().folder + "/MktAssoc.mdb";
        QVERIFY(!Outcomes::IsUpgraded(snapped));
        // The associations' table is untouched and the stock tool reads and checks the file.
        QCOMPARE(tool(path, "SELECT group_concat([Date ] || [Minutiae], ',') FROM MktAssoc"), before);
        QCOMPARE(tool(path, "PRAGMA integrity_check"), QString("ok"));
        QCOMPARE(Schema::CheckDatabaseFile(path, "MktAssoc.mdb"), Schema::FileProblem::None);

        const QByteArray bytes = MaintFixture::Bytes(path);
        QVERIFY(!CodeMod::UpgradeDataFiles());
        QCOMPARE(MaintFixture::Bytes(path), bytes);
        QCOMPARE(Snapshots::List(p.dataPath()).size(), 1);
        QVERIFY(!Outcomes::Upgrade(path));
        QCOMPARE(MaintFixture::Bytes(path), bytes);
        QCOMPARE(tool(path, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'MktAssoc by date'"), QString("1"));

        // A file upgraded before the associations had their date index gets
        // it at the next start, after a snapshot, with its outcomes kept.
        tool(path, "INSERT INTO Outcomes (LinkToCurrentDb, LinkToMarketsDb, [Date ], Answer) SELECT LinkToCurrentDb, LinkToMarketsDb, [Date ], "
                   "'Rejected' FROM MktAssoc LIMIT 1; DROP INDEX [MktAssoc by date]");
        QVERIFY(Outcomes::IsUpgraded(path) && Outcomes::NeedsUpgrade(path));
        QVERIFY(CodeMod::UpgradeDataFiles());
        QCOMPARE(Snapshots::List(p.dataPath()).size(), 2);
        QVERIFY(!Outcomes::NeedsUpgrade(path));
        QCOMPARE(tool(path, "SELECT count(*) FROM Outcomes WHERE Answer = 'Rejected'"), QString("1"));
        QCOMPARE(tool(path, "SELECT group_concat([Date ] || [Minutiae], ',') FROM MktAssoc"), before);
    }

    // An upgrade that fails inside its transaction leaves the file of the
    // earlier layout, and is told.
    void failedUpgradeLeavesTheFileAsItWas()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("MktAssoc.mdb");
        Outcomes::SetUpgradeHookForTesting([] { throw QbxError(QbxError::Internal, "disk full"); });
        MsgRecorder boxes;
        QVERIFY(!CodeMod::UpgradeDataFiles());
        Outcomes::SetUpgradeHookForTesting({});
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(!Outcomes::IsUpgraded(path));
        QCOMPARE(tool(path, "SELECT count(*) FROM sqlite_master"), QString("1"));
    }

    // The outcomes keep to their associations through edits made by the
    // program and by the stock sqlite3 tool.
    void outcomesFollowTheirAssociations()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("MktAssoc.mdb");
        QVERIFY(Outcomes::Upgrade(path));
        fill(path, 6);
        {
            Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
            const Outcomes::Outcome rejected{QDate(2024, 3, 1), "Rejected", "", "", "", ""};
            Outcomes::Write(db, {"0", "0", kFirst}, rejected);
            QCOMPARE(Outcomes::Read(db, {"0", "0", kFirst}), std::optional(rejected));
            QVERIFY(!Outcomes::Read(db, {"1", "1", kFirst}));
            // A refused answer or amount is the engine's check.
            QVERIFY_THROWS_EXCEPTION(QbxError, Outcomes::Write(db, {"1", "1", kFirst.addDays(1)}, {QDate(), "Maybe", "", "", "", ""}));
            QVERIFY_THROWS_EXCEPTION(QbxError, Outcomes::Write(db, {"1", "1", kFirst.addDays(1)}, {QDate(), "", "12,5", "", "", ""}));
            QVERIFY_THROWS_EXCEPTION(QbxError, Outcomes::Write(db, {"1", "1", kFirst.addDays(1)}, {QDate(), "", "", "EURO", "", ""}));
            // A changed date carries the outcome along.
            db.exec("UPDATE [MktAssoc] SET [Date ] = '2024-02-02' WHERE [LinkToCurrentDb] = '0'");
            QVERIFY(!Outcomes::Read(db, {"0", "0", kFirst}));
            QCOMPARE(Outcomes::Read(db, {"0", "0", QDate(2024, 2, 2)}), std::optional(rejected));
            // An empty outcome removes the row.
            Outcomes::Write(db, {"1", "1", kFirst.addDays(1)}, {QDate(), "Accepted", "", "", "", ""});
            Outcomes::Write(db, {"1", "1", kFirst.addDays(1)}, {});
            QCOMPARE(db.scalar("SELECT count(*) FROM [Outcomes]").toInt(), 1);
        }
        // The stock tool's edits keep them in step too.
        QCOMPARE(tool(path, "UPDATE MktAssoc SET [Date ] = '2024-02-03' WHERE LinkToCurrentDb = '0'; "
                            "SELECT [Date ] FROM Outcomes"),
                 QString("2024-02-03"));
        // A duplicate association keeps the submission's outcome until the last one goes.
        QCOMPARE(tool(path, "INSERT INTO MktAssoc SELECT * FROM MktAssoc WHERE LinkToCurrentDb = '0'; "
                            "DELETE FROM MktAssoc WHERE rowid = (SELECT min(rowid) FROM MktAssoc WHERE LinkToCurrentDb = '0'); "
                            "SELECT count(*) FROM Outcomes; DELETE FROM MktAssoc WHERE LinkToCurrentDb = '0'; SELECT count(*) FROM Outcomes"),
                 QString("1\n0"));
    }

    // Compaction and Part I of compact and repair, as the maintenance window
    // runs them: every association keeps its outcome, though a rebuild
    // gives the rows new rowids.
    void outcomesSurviveCompactionAndRepair()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("MktAssoc.mdb");
        QVERIFY(Outcomes::Upgrade(path));
        fill(path, 600);
        answerEveryThird(path, 600);
        const QStringList expected = joined(path);
        QCOMPARE(expected.size(), count(path, "SELECT count(*) FROM [Outcomes]"));
        QVERIFY(expected.size() > 150);

        {
            Maintenance::CompactRepair work;
            int step = 0;
            work.RetrieveAndStoreFileSizes();
            work.MakeEmergencyCopies(step);
            for (int i = 0; i < work.rows().size(); ++i)
                QCOMPARE(work.RepairFile(i, step), Maintenance::CompactRepair::Outcome::Done);
            for (int i = 0; i < work.rows().size(); ++i)
                QCOMPARE(work.CompactFile(i, step), Maintenance::CompactRepair::Outcome::Done);
        }
        QCOMPARE(joined(path), expected);
        QCOMPARE(Schema::CheckDatabaseFile(path, "MktAssoc.mdb"), Schema::FileProblem::None);

        // A damaged file is rebuilt from its pages: the rows get new rowids,
        // and every association that was kept still finds its outcome.
        QProcess::execute("sqlite3", {path, "DELETE FROM MktAssoc WHERE rowid % 7 = 0"});
        const QStringList beforeDamage = joined(path);
        const QList<qint64> idsBeforeDamage = rowids(path);
        const int outcomesBefore = count(path, "SELECT count(*) FROM [Outcomes]");
        // A leaf page of the associations (the tool's page statistics say which).
        const int leaf = tool(path, "SELECT pageno FROM dbstat WHERE name = 'MktAssoc' AND pagetype = 'leaf' LIMIT 1 OFFSET 2").toInt();
        QVERIFY(leaf > 2);
        DamagePages(path, leaf, 1);
        Maintenance::SetRecoverToolForTesting(QString());
        const Maintenance::RepairResult r = Maintenance::RepairDatabaseFile(path, "MktAssoc.mdb");
        Maintenance::SetRecoverToolForTesting(std::nullopt);
        QVERIFY(r.rebuilt);
        QVERIFY(r.rowsLost > 0);
        QCOMPARE(r.outcomesKept, qint64(outcomesBefore));
        QCOMPARE(MaintFixture::Integrity(path), QString("ok"));
        // The rows were numbered afresh (the gaps are gone).
        const QList<qint64> idsAfter = rowids(path);
        QCOMPARE(*std::max_element(idsAfter.begin(), idsAfter.end()), qint64(idsAfter.size()));
        QVERIFY(*std::max_element(idsBeforeDamage.begin(), idsBeforeDamage.end()) > qint64(idsBeforeDamage.size()));
        const QStringList after = joined(path);
        QVERIFY(!after.isEmpty() && after.size() < beforeDamage.size());
        for (const QString& row : after)
            QVERIFY2(beforeDamage.contains(row), qPrintable(row));
        // Every kept association that had an outcome still has it.
        Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
        Engine::Statement kept = db.prepare("SELECT [LinkToCurrentDb], [LinkToMarketsDb], [Date ] FROM [MktAssoc]");
        int withOutcome = 0;
        while (kept.step()) {
            const QString key = kept.text(0) + '|' + kept.text(1) + '|' + kept.text(2) + '|';
            const bool had = std::any_of(beforeDamage.begin(), beforeDamage.end(), [&](const QString& r) { return r.startsWith(key); });
            QCOMPARE(bool(Outcomes::Read(db, {kept.text(0), kept.text(1), QDate::fromString(kept.text(2), Qt::ISODate)})), had);
            withOutcome += had;
        }
        QCOMPARE(withOutcome, after.size());
        // The rebuilt file has the whole layout again.
        QCOMPARE(count(path, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 3);
        QVERIFY(Outcomes::IsUpgraded(path));
    }
};

QTEST_MAIN(TestOutcomes)
#include "tst_outcomes.moc"
