// The outcomes of submissions as stored: the upgrade of a MktAssoc.mdb of
// an earlier layout (once, after a snapshot, readable by the stock sqlite3
// tool), an outcome of its own for every association, and the associations'
// numbers surviving edits, compaction and a repair's rebuild, both run
// through the maintenance code.
#include "../maint/MaintFixture.h"
#include "TestSupport.h"
#include "app/Startup.h"
#include "base/CodeMod.h"
#include "datastore/DataLayout.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "grid/DatabaseMod.h"
#include "grid/RecordSet.h"
#include "maint/CompactRepair.h"
#include "maint/Repair.h"
#include "print/ReportText.h"
#include "snapshot/Snapshot.h"

#include <QDir>
#include <sqlite3.h>
#include <QProcess>
#include <QRegularExpression>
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
        Outcomes::Write(db, AssociationNumber(db, QString::number(i % 40), QString::number(i % 7), kFirst.addDays(i)),
                        {kFirst.addDays(i + 30), Outcomes::Answers().at(i % 6), QString("%1.50").arg(i), "USD", "", ""});
    db.exec("DELETE FROM [MktAssoc] WHERE rowid % 5 = 0");
}

// Every association with its outcome: its number, its own values, the outcome.
QStringList joined(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s = db.prepare(
        "SELECT m.[Record Number], m.[LinkToCurrentDb], m.[LinkToMarketsDb], m.[Date ], o.[Answer], o.[Answer Date], o.[Fee Paid] FROM [MktAssoc] m "
        "JOIN [Outcomes] o ON o.[LinkToMktAssocDb] = m.[Record Number] ORDER BY m.[Record Number]");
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
    Engine::Statement s = db.prepare("SELECT [Record Number] FROM [MktAssoc] ORDER BY [Date ]");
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

// Every statement a connection finishes, with the rows it stepped through
// by a full scan of a table and the engine's plan of it.
class StatementWatch {
public:
    explicit StatementWatch(Engine::Database& db) : m_db(db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_PROFILE, &StatementWatch::traced, this); }
    ~StatementWatch() { sqlite3_trace_v2(m_db.handle(), 0, nullptr, nullptr); }
    struct Run {
        QString sql;
        int fullScanSteps = 0;
    };
    // The statements over the associations (of markets and of resources)
    // and the outcomes (not the
    // engine's and the program's reads of the schema).
    QList<Run> runs;
    // The engine's plan of a statement: one line per step of it.
    QString plan(const QString& sql) const
    {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = ("EXPLAIN QUERY PLAN " + sql).toUtf8();
        if (sqlite3_prepare_v2(m_db.handle(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
            return sqlite3_errmsg(m_db.handle());
        QStringList lines;
        while (sqlite3_step(st) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return lines.join(" / ");
    }

private:
    static int traced(unsigned, void* self, void* statement, void*)
    {
        auto* st = static_cast<sqlite3_stmt*>(statement);
        const QString sql = QString::fromUtf8(sqlite3_sql(st));
        if (sql.startsWith("EXPLAIN") || sql.contains("sqlite_master") || sql.contains("pragma_") || !sql.contains(QRegularExpression("MktAssoc|Submissions|Outcomes|ResAssoc")))
            return 0;
        static_cast<StatementWatch*>(self)->runs << Run{QString::fromUtf8(sqlite3_sql(st)), sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0)};
        return 0;
    }
    Engine::Database& m_db;
};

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

    // Final answers close a submission; no answer, and an answer not named
    // final (an interim word such as a shortlisting), leave it out.
    void finalAnswers()
    {
        QStringList final;
        for (const QString& a : Outcomes::Answers())
            if (Outcomes::IsFinal(a))
                final << a;
        QCOMPARE(final, QStringList({"Accepted", "Rejected", "Withdrawn", "Revise and resubmit", "No answer expected", "Lost"}));
        for (const char* open : {"", "Shortlisted", "On hold", "accepted"})
            QVERIFY2(!Outcomes::IsFinal(QString::fromLatin1(open)), open);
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
        // The associations keep their rows and values, numbered in order,
        // and the stock tool reads and checks the file.
        QCOMPARE(tool(path, "SELECT group_concat([Date ] || [Minutiae], ',') FROM MktAssoc"), before);
        QCOMPARE(tool(path, "SELECT min([Record Number]) || ' ' || max([Record Number]) || ' ' || count(*) FROM MktAssoc"), QString("1 35 35"));
        QCOMPARE(tool(path, "PRAGMA integrity_check"), QString("ok"));
        QCOMPARE(Schema::CheckDatabaseFile(path, "MktAssoc.mdb"), Schema::FileProblem::None);

        const QByteArray bytes = MaintFixture::Bytes(path);
        QVERIFY(!CodeMod::UpgradeDataFiles());
        QCOMPARE(MaintFixture::Bytes(path), bytes);
        QCOMPARE(Snapshots::List(p.dataPath()).size(), 1);
        QVERIFY(!Outcomes::Upgrade(path));
        QCOMPARE(MaintFixture::Bytes(path), bytes);
        QCOMPARE(tool(path, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'MktAssoc by date'"), QString("1"));

        // A file that lost a part of the layout (the date index) gets it at
        // the next start, after a snapshot, with its outcomes kept.
        tool(path, "INSERT INTO Outcomes (LinkToMktAssocDb, Answer) VALUES (3, 'Rejected'); DROP INDEX [MktAssoc by date]");
        QVERIFY(Outcomes::IsUpgraded(path) && Outcomes::NeedsUpgrade(path));
        QVERIFY(CodeMod::UpgradeDataFiles());
        QCOMPARE(Snapshots::List(p.dataPath()).size(), 2);
        QVERIFY(!Outcomes::NeedsUpgrade(path));
        QCOMPARE(tool(path, "SELECT count(*) FROM Outcomes WHERE Answer = 'Rejected'"), QString("1"));
        QCOMPARE(tool(path, "SELECT group_concat([Date ] || [Minutiae], ',') FROM MktAssoc"), before);
    }

    // A file of the layout before the work index (numbered, with outcomes):
    // the next start takes a snapshot and adds the index, in the upgrade's
    // one transaction, and changes nothing else; the start after it
    // changes nothing.
    void workIndexAddedOnceAfterASnapshot()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("MktAssoc.mdb");
        QVERIFY(Outcomes::Upgrade(path));
        fill(path, 60);
        answerEveryThird(path, 60);
        QCOMPARE(tool(path, "DROP INDEX [MktAssoc by work]; SELECT count(*) FROM sqlite_master WHERE type = 'index'"), QString("2"));
        const QString rows = tool(path, "SELECT group_concat(r, ',') FROM (SELECT rowid || [Minutiae] || coalesce(Answer, '') || coalesce([Fee Paid], '') "
                                        "AS r FROM Submissions ORDER BY rowid)");
        const QString others = tool(path, "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master ORDER BY name)");
        QVERIFY(Outcomes::IsUpgraded(path) && Outcomes::NeedsUpgrade(path));

        MsgRecorder boxes;
        QVERIFY(CodeMod::UpgradeDataFiles());
        QCOMPARE(boxes.titles(), QStringList());
        QCOMPARE(Snapshots::List(p.dataPath()).size(), 1);
        const QString snapped = Snapshots::List(p.dataPath()).first().folder + "/MktAssoc.mdb";
        QCOMPARE(tool(snapped, "SELECT count(*) FROM sqlite_master WHERE name = 'MktAssoc by work'"), QString("0"));
        QCOMPARE(tool(path, "SELECT sql FROM sqlite_master WHERE name = 'MktAssoc by work'"),
                 QString("CREATE INDEX [MktAssoc by work] ON [MktAssoc] ([LinkToCurrentDb], [LinkToMarketsDb], [Date ])"));
        QCOMPARE(tool(path, "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master WHERE name <> 'MktAssoc by work' ORDER BY name)"), others);
        QCOMPARE(tool(path, "SELECT group_concat(r, ',') FROM (SELECT rowid || [Minutiae] || coalesce(Answer, '') || coalesce([Fee Paid], '') "
                            "AS r FROM Submissions ORDER BY rowid)"),
                 rows);
        QCOMPARE(tool(path, "PRAGMA integrity_check"), QString("ok"));

        const QByteArray bytes = MaintFixture::Bytes(path);
        QVERIFY(!CodeMod::UpgradeDataFiles());
        QCOMPARE(MaintFixture::Bytes(path), bytes);
        QCOMPARE(Snapshots::List(p.dataPath()).size(), 1);
    }

    // A work's associations, as its associations window reads them (the
    // market associations and their outcomes through the view, in the
    // window's order), the guard's and the acceptance cascade's: off the
    // work index, never a scan of every association.
    void aWorksSubmissionsAreReadOffTheWorkIndex_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sortField");
        QTest::newRow("associations by date") << "MktAssoc" << "Date ";
        QTest::newRow("associations by name") << "MktAssoc" << "Business Name";
        QTest::newRow("outcomes by date") << QString::fromLatin1(Outcomes::View) << "Date ";
        QTest::newRow("outcomes by answer") << QString::fromLatin1(Outcomes::View) << "Answer";
    }
    void aWorksSubmissionsAreReadOffTheWorkIndex()
    {
        QFETCH(QString, table);
        QFETCH(QString, sortField);
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("MktAssoc.mdb");
        QVERIFY(Outcomes::Upgrade(path));
        fill(path, 400);
        answerEveryThird(path, 400);

        Views::RecordSet rs(path, table, DatabaseMod::CreateWHEREClause("LinkToCurrentDb", "7"), sortField);
        StatementWatch watch(rs.database());
        rs.requery();
        QStringList sent;
        for (int row = 0; row < rs.recordCount(); ++row)
            sent << rs.value(row, rs.fieldIndex("Date ")).toDate().toString(Qt::ISODate);
        // Work 7's rows: every 40th from the eighth (none of them deleted).
        QCOMPARE(rs.recordCount(), 10);
        if (sortField == "Date ")
            QCOMPARE(sent.first(), kFirst.addDays(7).toString(Qt::ISODate));
        QVERIFY(!watch.runs.isEmpty());
        for (const StatementWatch::Run& run : watch.runs)
            QVERIFY2(run.fullScanSteps == 0, qPrintable(run.sql + " -- " + watch.plan(run.sql)));
        // The set's keys, in its order.
        const auto keys = std::find_if(watch.runs.cbegin(), watch.runs.cend(), [](const StatementWatch::Run& r) { return r.sql.startsWith("SELECT rowid FROM"); });
        QVERIFY(keys != watch.runs.cend());
        QVERIFY2(watch.plan(keys->sql).contains("INDEX MktAssoc by work (LinkToCurrentDb=?)"), qPrintable(keys->sql + " -- " + watch.plan(keys->sql)));

        // The guard (work 7 at market 3: one answer to resubmit, one
        // without an answer) and the acceptance cascade (work 7's other
        // submissions without an answer: ten, less three answered, less
        // the one accepted).
        Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
        StatementWatch asked(db);
        QCOMPARE(Outcomes::EarlierSubmissions(db, "7", "3").size(), 1);
        QCOMPARE(Outcomes::OtherUnanswered(db, {53, "7", "5", kFirst.addDays(47)}).size(), 6);
        QStringList read;
        for (const StatementWatch::Run& run : asked.runs) {
            if (!run.sql.contains("FROM [MktAssoc] m"))
                continue;
            read << run.sql;
            QVERIFY2(run.fullScanSteps == 0, qPrintable(run.sql + " -- " + asked.plan(run.sql)));
            QVERIFY2(asked.plan(run.sql).contains("INDEX MktAssoc by work (LinkToCurrentDb=?"), qPrintable(run.sql + " -- " + asked.plan(run.sql)));
        }
        QCOMPARE(read.size(), 2);
    }

    // A work's resource associations, as its associations window reads
    // them (in the window's order, either field) and as the report reads
    // the rows linked to its works: off the resource associations' index by
    // work, never a scan of every row.
    void aWorksResourceAssociationsAreReadOffTheirWorkIndex_data()
    {
        QTest::addColumn<QString>("sortField");
        QTest::newRow("by date") << "Date ";
        QTest::newRow("by major") << "Major";
    }
    void aWorksResourceAssociationsAreReadOffTheirWorkIndex()
    {
        QFETCH(QString, sortField);
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("ResAssoc.mdb");
        {
            Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
            Engine::Transaction t(db);
            for (int i = 0; i < 400; ++i)
                db.exec("INSERT INTO [ResAssoc] ([Date ], [Major], [Minutiae], [LinkToCurrentDb], [LinkToResourcesDb]) VALUES (?, ?, ?, ?, ?)",
                        {kFirst.addDays(i).toString(Qt::ISODate), QString("Major %1").arg(i % 9), QString("note %1").arg(i), QString::number(i % 40),
                         QString::number(i % 11)});
            t.commit();
        }
        const QString byWork = "INDEX ResAssoc by work (LinkToCurrentDb=?)";

        Views::RecordSet rs(path, "ResAssoc", DatabaseMod::CreateWHEREClause("LinkToCurrentDb", "7"), sortField);
        StatementWatch watch(rs.database());
        rs.requery();
        QStringList read;
        for (int row = 0; row < rs.recordCount(); ++row)
            read << rs.value(row, rs.fieldIndex("Minutiae")).toString();
        // Work 7's rows: every 40th from the eighth.
        QCOMPARE(rs.recordCount(), 10);
        QCOMPARE(read.first(), sortField == "Date " ? QString("note 7") : QString("note 207")); // "Major 0" sorts first
        QVERIFY(!watch.runs.isEmpty());
        for (const StatementWatch::Run& run : watch.runs)
            QVERIFY2(run.fullScanSteps == 0, qPrintable(run.sql + " -- " + watch.plan(run.sql)));
        const auto keys = std::find_if(watch.runs.cbegin(), watch.runs.cend(), [](const StatementWatch::Run& r) { return r.sql.startsWith("SELECT rowid FROM"); });
        QVERIFY(keys != watch.runs.cend());
        QVERIFY2(watch.plan(keys->sql).contains(byWork), qPrintable(keys->sql + " -- " + watch.plan(keys->sql)));

        // The report's read of the rows linked to works 7 and 8.
        p.st().cfg(Cfg::ResAssoc, 0) = sortField;
        const Printing::LinkedQuery linked = Printing::LinkedQuery::of(Printing::Linked::ResourceAssociations);
        Engine::Database db(linked.path, Engine::Database::OpenMode::ReadOnly);
        StatementWatch report(db);
        Engine::Statement st = db.prepare(linked.sql);
        st.bind(1, QString("[\"7\",\"8\"]"));
        int rows = 0;
        while (st.step())
            ++rows;
        st = Engine::Statement();
        QCOMPARE(rows, 20);
        QCOMPARE(report.runs.size(), 1);
        QVERIFY2(report.runs[0].fullScanSteps == 0 && report.plan(linked.sql).contains(byWork), qPrintable(linked.sql + " -- " + report.plan(linked.sql)));
    }

    // An upgrade that fails inside its transaction leaves the file of the
    // earlier layout, and is told.
    void failedUpgradeLeavesTheFileAsItWas()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("MktAssoc.mdb");
        DataLayout::SetUpgradeHookForTesting([] { throw QbxError(QbxError::Internal, "disk full"); });
        MsgRecorder boxes;
        QVERIFY(!CodeMod::UpgradeDataFiles());
        DataLayout::SetUpgradeHookForTesting({});
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(!Outcomes::IsUpgraded(path));
        QCOMPARE(tool(path, "SELECT count(*) FROM sqlite_master"), QString("1"));
    }

    // A file of the layout that named outcomes by work, market and date:
    // the upgrade (after a snapshot) numbers the associations and gives each
    // the outcome it showed, two rows of one submission a copy each; an
    // outcome no row showed is kept in a table of its own.
    void upgradeGivesEveryRowTheOutcomeItShowed()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        MaintFixture::Create(p.dataPath());
        const QString path = p.dataPath("MktAssoc.mdb");
        fill(path, 5);
        CreateEarlierOutcomesLayout(path);
        // Rows 6 and 11 are one work, market and day; row 8 has an outcome
        // of its own; the outcome of work 9 has no association (the
        // fixture's rows 1 to 5 have none).
        QCOMPARE(tool(path, "INSERT INTO MktAssoc SELECT * FROM MktAssoc WHERE rowid = 6; "
                            "UPDATE Submissions SET Answer = 'Rejected', [Fee Paid] = '2.50' WHERE rowid = 6; "
                            "UPDATE Submissions SET Answer = 'Accepted' WHERE rowid = 8; "
                            "INSERT INTO Outcomes (LinkToCurrentDb, LinkToMarketsDb, Answer) VALUES ('9', '9', 'Lost'); "
                            "SELECT group_concat(r, ' ') FROM (SELECT rowid || ':' || coalesce(Answer, '') AS r FROM Submissions WHERE rowid > 5 ORDER BY rowid)"),
                 QString("6:Rejected 7: 8:Accepted 9: 10: 11:Rejected"));
        QVERIFY(!Outcomes::IsUpgraded(path) && Outcomes::NeedsUpgrade(path));
        QCOMPARE(Schema::CheckDatabaseFile(path, "MktAssoc.mdb"), Schema::FileProblem::None);

        MsgRecorder boxes;
        QVERIFY(CodeMod::UpgradeDataFiles());
        QCOMPARE(Snapshots::List(p.dataPath()).size(), 1);
        QVERIFY(Outcomes::IsWhole(*std::make_unique<Engine::Database>(path, Engine::Database::OpenMode::ReadOnly)));
        QCOMPARE(tool(path, "SELECT group_concat(r, ' ') FROM (SELECT rowid || ':' || coalesce(Answer, '') || coalesce([Fee Paid], '') AS r "
                            "FROM Submissions ORDER BY rowid)"),
                 QString("1: 2: 3: 4: 5: 6:Rejected2.50 7: 8:Accepted 9: 10: 11:Rejected2.50"));
        QCOMPARE(tool(path, "SELECT LinkToCurrentDb || Answer FROM [Outcomes without an association]"), QString("9Lost"));
        QCOMPARE(tool(path, "PRAGMA integrity_check"), QString("ok"));
        QCOMPARE(Schema::CheckDatabaseFile(path, "MktAssoc.mdb"), Schema::FileProblem::None);
        // The two rows now answer apart.
        {
            Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
            Outcomes::Write(db, 11, {QDate(2024, 9, 1), "Accepted", "", "", "", ""});
            QCOMPARE(Outcomes::Read(db, 6)->answer, QString("Rejected"));
            QCOMPARE(Outcomes::Read(db, 11)->answer, QString("Accepted"));
        }
        QVERIFY(!CodeMod::UpgradeDataFiles());
        QCOMPARE(Snapshots::List(p.dataPath()).size(), 1);

        // A damaged index: the rebuild (with the recover tool, and from the
        // pages alone) keeps every row's outcome and the unmatched one.
        const QString shownNow = tool(path, "SELECT group_concat(r, ' ') FROM (SELECT rowid || ':' || coalesce(Answer, '') AS r FROM Submissions ORDER BY rowid)");
        const QString pristine = p.folder() + "/upgraded.mdb";
        QVERIFY(QFile::copy(path, pristine));
        for (bool withTool : {true, false}) {
            QFile::remove(path);
            QVERIFY(QFile::copy(pristine, path));
            DamagePages(path, tool(path, "SELECT pageno FROM dbstat WHERE name = 'MktAssoc by date' LIMIT 1").toInt(), 1);
            if (!withTool)
                Maintenance::SetRecoverToolForTesting(QString());
            const Maintenance::RepairResult r = Maintenance::RepairDatabaseFile(path, "MktAssoc.mdb");
            Maintenance::SetRecoverToolForTesting(std::nullopt);
            QVERIFY(r.rebuilt);
            QCOMPARE(tool(path, "SELECT group_concat(r, ' ') FROM (SELECT rowid || ':' || coalesce(Answer, '') AS r FROM Submissions ORDER BY rowid)"),
                     shownNow);
            QCOMPARE(tool(path, "SELECT LinkToCurrentDb || Answer FROM [Outcomes without an association]"), QString("9Lost"));
            QCOMPARE(MaintFixture::Integrity(path), QString("ok"));
        }
    }

    // Every association has an outcome of its own, which stays with it
    // through edits of its date, work and market, made by the program or the
    // stock sqlite3 tool, and goes when it is deleted.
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
            Outcomes::Write(db, 6, rejected);
            QCOMPARE(Outcomes::Read(db, 6), std::optional(rejected));
            QVERIFY(!Outcomes::Read(db, 7));
            // A refused answer or amount is the engine's check.
            QVERIFY_THROWS_EXCEPTION(QbxError, Outcomes::Write(db, 7, {QDate(), "Maybe", "", "", "", ""}));
            QVERIFY_THROWS_EXCEPTION(QbxError, Outcomes::Write(db, 7, {QDate(), "", "12,5", "", "", ""}));
            QVERIFY_THROWS_EXCEPTION(QbxError, Outcomes::Write(db, 7, {QDate(), "", "", "EURO", "", ""}));
            // A changed date, work or market keeps the outcome.
            db.exec("UPDATE [MktAssoc] SET [Date ] = '2024-02-02', [LinkToCurrentDb] = '7', [LinkToMarketsDb] = '5' WHERE [Record Number] = 6");
            QCOMPARE(Outcomes::Read(db, 6), std::optional(rejected));
            // A second association of that work, market and day is a
            // submission of its own, without an answer until it gets one.
            db.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES ('2024-02-02', 'Again', '7', '5')");
            const qint64 again = db.lastInsertRowId();
            QCOMPARE(again, qint64(12));
            QVERIFY(!Outcomes::Read(db, again));
            Outcomes::Write(db, again, {QDate(2024, 4, 1), "Accepted", "", "", "", ""});
            QCOMPARE(Outcomes::Read(db, 6), std::optional(rejected));
            QCOMPARE(Outcomes::Read(db, again)->answer, QString("Accepted"));
            // An empty outcome removes the row.
            Outcomes::Write(db, 7, {QDate(), "Accepted", "", "", "", ""});
            Outcomes::Write(db, 7, {});
            QCOMPARE(db.scalar("SELECT count(*) FROM [Outcomes]").toInt(), 2);
        }
        // The stock tool's rows are numbered too, after the highest number
        // ever given, and its edits keep the outcomes in step.
        QCOMPARE(tool(path, "DELETE FROM MktAssoc WHERE [Record Number] = 12; SELECT count(*) FROM Outcomes; "
                            "INSERT INTO MktAssoc ([Business Name]) VALUES ('Tool'); SELECT max([Record Number]) FROM MktAssoc; "
                            "UPDATE MktAssoc SET [Date ] = '2024-02-03', [LinkToMarketsDb] = '4' WHERE [Record Number] = 6; "
                            "SELECT LinkToMktAssocDb || Answer FROM Outcomes; "
                            "UPDATE MktAssoc SET [Record Number] = 20 WHERE [Record Number] = 6; SELECT LinkToMktAssocDb FROM Outcomes; "
                            "DELETE FROM MktAssoc WHERE [Record Number] = 20; SELECT count(*) FROM Outcomes"),
                 QString("1\n13\n6Rejected\n20\n0"));
        // No record set reads the number: the grids and windows see the
        // association's fields alone.
        QCOMPARE(Views::RecordSet::TableFields(path, "MktAssoc").size(), Schema::DefineMktAssocDb().size());
        QCOMPARE(Schema::CheckDatabaseFile(path, "MktAssoc.mdb"), Schema::FileProblem::None);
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
        // Two associations of one work, market and day, answered apart.
        tool(path, "INSERT INTO MktAssoc ([Date ], [Business Name], LinkToCurrentDb, LinkToMarketsDb) SELECT [Date ], 'Again', "
                   "LinkToCurrentDb, LinkToMarketsDb FROM MktAssoc WHERE [Record Number] = 1");
        answerEveryThird(path, 600);
        {
            Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
            Outcomes::Write(db, 601, {QDate(2025, 1, 1), "Lost", "", "", "", ""});
        }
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

        // A damaged file is rebuilt from its pages: every association kept
        // keeps its number and finds its outcome.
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
        // The rows kept their numbers (the gaps are still there).
        const QList<qint64> idsAfter = rowids(path);
        QVERIFY(idsAfter.size() < idsBeforeDamage.size());
        for (qint64 id : idsAfter)
            QVERIFY(idsBeforeDamage.contains(id));
        const QStringList after = joined(path);
        QVERIFY(!after.isEmpty() && after.size() < beforeDamage.size());
        for (const QString& row : after)
            QVERIFY2(beforeDamage.contains(row), qPrintable(row));
        // Every kept association that had an outcome still has it; the
        // outcomes of lost rows keep their numbers, which no new row gets.
        QCOMPARE(after.size(), count(path, "SELECT count(*) FROM [MktAssoc] m WHERE EXISTS (SELECT 1 FROM [Outcomes] o WHERE o.[LinkToMktAssocDb] = m.[Record Number])"));
        QCOMPARE(count(path, "SELECT count(*) FROM [Outcomes]"), outcomesBefore);
        const int highest = count(path, "SELECT max([LinkToMktAssocDb]) FROM [Outcomes]");
        QVERIFY(tool(path, "INSERT INTO MktAssoc ([Business Name]) VALUES ('New'); SELECT max([Record Number]) FROM MktAssoc").toInt() > highest);
        // The rebuilt file has the whole layout again.
        QCOMPARE(count(path, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 3);
        Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
        QVERIFY(Outcomes::IsWhole(db));
    }
};

QTEST_MAIN(TestOutcomes)
#include "tst_outcomes.moc"
