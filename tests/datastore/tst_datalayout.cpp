// The upgrade of a data folder of the short fields to the present layout
// (DataLayout.h), through the start-up's UpgradeDataFiles: every row with
// its Record Number kept, the counters, the indexes and triggers (also the
// writer's own, in every file), the outcomes with an empty payment date;
// the new lengths and answers taken afterwards; a second start changes no
// byte; the stock sqlite3 tool reads every file.
#include "TestSupport.h"
#include "app/Startup.h"
#include "datastore/DataLayout.h"
#include "datastore/Outcomes.h"
#include "datastore/Schema.h"
#include "engine/Engine.h"
#include "snapshot/Snapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

QString tool(const QString& path, const QString& sql)
{
    QProcess p;
    p.start("/usr/bin/sqlite3", {path, sql});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// Rows of the folder's files in the short-fields layout: numbers with gaps,
// counters above the highest number left, an index and a trigger of the
// writer's own in two attached files, outcomes of two submissions.
void fill(const QString& folder)
{
    auto exec = [&](const char* file, const QStringList& statements) {
        Engine::Database db(folder + "/" + file, Engine::Database::OpenMode::ReadWrite);
        Engine::Transaction t(db);
        for (const QString& s : statements)
            db.exec(s);
        t.commit();
    };
    exec("Current.mdb", {"INSERT INTO [Current] ([Date ], [Title], [Record Number]) VALUES ('2026-01-02', '" + QString(50, 'T') + "', 1), "
                         "('2026-02-03', 'Second', 2), ('2026-03-04', 'Fifth', 5), ('2026-03-05', 'Gone', 7)",
                         "DELETE FROM [Current] WHERE [Record Number] = 7"});
    exec("Historic.mdb", {"INSERT INTO [Current] ([Date ], [Title], [Record Number]) VALUES ('1999-09-09', 'Old one', 3)"});
    exec("Resource.mdb", {"INSERT INTO [Resources] ([Major], [Minutiae]) VALUES ('Atlas', 'maps'), ('Almanac', '')"});
    exec("Markets.mdb", {"INSERT INTO [Markets] ([Business Name], [City], [E-Mail]) VALUES ('Tin Roof Review', 'Dayton', 'subs@tinroof.example'), "
                         "('Brook Press', 'Leeds', ''), ('Zenith', 'Oslo', NULL)",
                         "CREATE INDEX [Markets by city] ON [Markets] ([City])"});
    exec("Contacts.mdb", {"CREATE TRIGGER [Contacts noted] AFTER INSERT ON [Contacts] BEGIN UPDATE [Contacts] SET [Minutiae] = 'new' "
                          "WHERE rowid = new.rowid AND [Minutiae] IS NULL; END",
                          "INSERT INTO [Contacts] ([First Name], [Last Name], [LinkToMarketsDb]) VALUES ('Ann', 'Lee', '1'), ('Bob', 'Ray', '2')"});
    exec("MktAssoc.mdb", {"INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES "
                          "('2026-01-10', 'Tin Roof Review', '1', '1'), ('2026-01-11', 'Brook Press', '1', '2'), ('2026-02-01', 'Zenith', '2', '3'), "
                          "('2026-02-02', 'Zenith', '5', '3'), ('2026-02-03', 'Zenith', '5', '3')",
                          "DELETE FROM [MktAssoc] WHERE [Record Number] = 5",
                          "INSERT INTO [Outcomes] VALUES (1, '2026-02-10', 'Rejected', '3.50', 'USD', '', ''), "
                          "(3, '2026-03-01', 'Accepted', '', '', '50', 'USD')"});
    exec("ResAssoc.mdb", {"INSERT INTO [ResAssoc] ([Major], [LinkToCurrentDb]) VALUES ('Atlas', '1'), ('Almanac', '1'), ('Atlas', '2')",
                          "DELETE FROM [ResAssoc] WHERE rowid = 2"});
    exec("Reminder.mdb", {"INSERT INTO [Reminder] ([IndexDate], [TitleField]) VALUES ('2026-05-05', 'Send to Zenith')"});
}

// What the writer has in a file: every row of its table (rowid first),
// the counters, and the names of its indexes, triggers and views.
QString contents(const QString& folder, const QString& file)
{
    Engine::Database db(folder + "/" + file, Engine::Database::OpenMode::ReadOnly);
    QStringList out;
    auto rows = [&](const QString& table, const QStringList& columns) {
        QStringList names;
        for (const QString& c : columns)
            names << "coalesce(" + Engine::quoteIdentifier(c) + ", 'NULL')";
        Engine::Statement st = db.prepare("SELECT rowid || ':' || " + names.join(" || '|' || ") + " FROM " + Engine::quoteIdentifier(table)
                                          + " ORDER BY rowid");
        while (st.step())
            out << st.text(0);
    };
    const QString table = Schema::TableNameFor(file);
    QStringList columns;
    for (const Engine::Database::Column& c : db.columns(table))
        columns << c.name;
    rows(table, columns);
    if (file == "MktAssoc.mdb") {
        QStringList outcomes;
        for (const FieldDef& f : Outcomes::Fields())
            if (f.name != QLatin1String(Outcomes::PaidOnField))
                outcomes << f.name;
        rows("Outcomes", outcomes);
    }
    if (db.tableExists("sqlite_sequence"))
        out << db.scalar("SELECT group_concat(name || '=' || seq, ',') FROM sqlite_sequence").toString();
    out << db.scalar("SELECT group_concat(type || ' ' || name, ',') FROM (SELECT type, name FROM sqlite_master WHERE type <> 'table' "
                     "AND sql IS NOT NULL ORDER BY name)")
               .toString();
    return out.join('\n');
}

QByteArray digest(const QString& folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& file : Schema::DatabaseList()) {
        QFile f(folder + "/" + file);
        if (f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
    }
    return hash.result();
}

} // namespace

class TestDataLayout : public QObject {
    Q_OBJECT
private slots:
    void upgradeKeepsEverythingAndRunsOnce()
    {
        TestProgram p;
        const QString folder = p.dataPath();
        QDir().mkpath(folder);
        CreateShortFieldsLayout(folder);
        fill(folder);
        QHash<QString, QString> before;
        for (const QString& file : Schema::DatabaseList())
            before.insert(file, contents(folder, file));
        QVERIFY(before.value("Current.mdb").contains("Current=7"));
        QVERIFY(before.value("MktAssoc.mdb").contains("MktAssoc=5"));
        // The short fields refuse what writers have.
        const QString address = "fiction.submissions@tinroofreview.example";
        {
            Engine::Database markets(folder + "/Markets.mdb", Engine::Database::OpenMode::ReadWrite);
            QVERIFY_THROWS_EXCEPTION(QbxError, markets.exec("UPDATE [Markets] SET [E-Mail] = ? WHERE [Record Number] = 1", {address}));
        }
        QCOMPARE(DataLayout::FilesToUpgrade(folder), Schema::DatabaseList());

        MsgRecorder boxes;
        QVERIFY(CodeMod::UpgradeDataFiles());
        QCOMPARE(boxes.titles(), QStringList());
        // A snapshot of the files as they were was taken first.
        QCOMPARE(Snapshots::List(folder).size(), 1);
        QCOMPARE(DataLayout::FilesToUpgrade(folder), QStringList());
        for (const QString& file : Schema::DatabaseList()) {
            // The short fields' layout had no index of the resource
            // associations by work: the upgrade made it.
            QCOMPARE(contents(folder, file), before.value(file) + (file == "ResAssoc.mdb" ? "index ResAssoc by work" : ""));
            QCOMPARE(tool(folder + "/" + file, "PRAGMA integrity_check"), QString("ok"));
            Engine::Database db(folder + "/" + file, Engine::Database::OpenMode::ReadOnly);
            QVERIFY(DataLayout::IsPresent(db, "main", file));
        }
        // Every outcome has no payment date, '' ; the view shows it.
        QCOMPARE(tool(folder + "/MktAssoc.mdb", "SELECT group_concat(rowid || ':' || coalesce(Answer, '') || ':' || quote([Paid On]), ',') FROM Submissions"),
                 QString("1:Rejected:'',2::NULL,3:Accepted:'',4::NULL"));
        // The writer's trigger still works in its file.
        QCOMPARE(tool(folder + "/Contacts.mdb", "INSERT INTO Contacts ([Last Name]) VALUES ('Cho'); SELECT Minutiae FROM Contacts WHERE rowid = 3;"),
                 QString("new"));

        // A second start changes nothing, not a byte.
        const QByteArray upgraded = digest(folder);
        QVERIFY(!CodeMod::UpgradeDataFiles());
        QCOMPARE(digest(folder), upgraded);
        QCOMPARE(Snapshots::List(folder).size(), 1);

        // The new lengths and answers are the files' own checks.
        Engine::Database markets(folder + "/Markets.mdb", Engine::Database::OpenMode::ReadWrite);
        markets.exec("UPDATE [Markets] SET [E-Mail] = ? WHERE [Record Number] = 1", {address});
        const QString longest = QString(Schema::EmailLength - 12, 'e') + "@example.org";
        markets.exec("UPDATE [Markets] SET [E-Mail] = ?, [Business Name] = ? WHERE [Record Number] = 2", {longest, QString(200, 'B')});
        // One more is refused, the message naming the field and its length.
        try {
            markets.exec("UPDATE [Markets] SET [E-Mail] = ? WHERE [Record Number] = 2", {longest + "x"});
            QFAIL("a 255-character address was stored");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), int(Engine::FieldTooSmall));
            QVERIFY2(e.description().startsWith("A value is too long for the field ''E-Mail'', which takes at most 254 characters, in the database"),
                     qPrintable(e.description()));
        }
        Engine::Database assoc(folder + "/MktAssoc.mdb", Engine::Database::OpenMode::ReadWrite);
        Outcomes::Write(assoc, 2, {QDate(2026, 3, 3), "Shortlisted", "", "", "", "", QDate()});
        Outcomes::Write(assoc, 4, {QDate(2026, 3, 4), "Accepted", "", "", "40", "USD", QDate(2027, 1, 15)});
        QCOMPARE(Outcomes::Read(assoc, 4)->paidOn, QDate(2027, 1, 15));
        QCOMPARE(tool(folder + "/MktAssoc.mdb", "SELECT [Paid On] FROM Outcomes WHERE LinkToMktAssocDb = 4"), QString("2027-01-15"));
        QVERIFY_THROWS_EXCEPTION(QbxError, assoc.exec("INSERT INTO [Outcomes] ([LinkToMktAssocDb], [Answer]) VALUES (5, 'Maybe')"));
    }

    // A folder of the present layout but for the resource associations'
    // index by work: the next start takes a snapshot, then makes the index
    // and changes nothing else (no table rebuilt, no other file written);
    // the start after it changes nothing.
    void resourceWorkIndexAddedOnceAfterASnapshot()
    {
        TestProgram p;
        const QString folder = p.dataPath();
        QDir().mkpath(folder);
        CreateShortFieldsLayout(folder);
        fill(folder);
        QVERIFY(DataLayout::Upgrade(folder));
        const QString resources = folder + "/ResAssoc.mdb";
        QCOMPARE(tool(resources, "DROP INDEX [ResAssoc by work]; SELECT count(*) FROM sqlite_master"), QString("1"));
        QCOMPARE(DataLayout::FilesToUpgrade(folder), QStringList{"ResAssoc.mdb"});
        const QString rows = contents(folder, "ResAssoc.mdb");
        const QString table = tool(resources, "SELECT rootpage || ' ' || sql FROM sqlite_master WHERE name = 'ResAssoc'");
        QHash<QString, QByteArray> others;
        for (const QString& file : Schema::DatabaseList()) {
            QFile f(folder + "/" + file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            others.insert(file, f.readAll());
        }
        others.remove("ResAssoc.mdb");

        MsgRecorder boxes;
        QVERIFY(CodeMod::UpgradeDataFiles());
        QCOMPARE(boxes.titles(), QStringList());
        QCOMPARE(Snapshots::List(folder).size(), 1);
        const QString snapped = Snapshots::List(folder).first().folder + "/ResAssoc.mdb";
        QCOMPARE(tool(snapped, "SELECT count(*) FROM sqlite_master WHERE type = 'index'"), QString("0"));
        QCOMPARE(tool(resources, "SELECT sql FROM sqlite_master WHERE type = 'index'"),
                 QString("CREATE INDEX [ResAssoc by work] ON [ResAssoc] ([LinkToCurrentDb])"));
        QCOMPARE(tool(resources, "SELECT rootpage || ' ' || sql FROM sqlite_master WHERE name = 'ResAssoc'"), table);
        QCOMPARE(contents(folder, "ResAssoc.mdb"), rows + "index ResAssoc by work");
        QCOMPARE(tool(resources, "PRAGMA integrity_check"), QString("ok"));
        for (auto it = others.cbegin(); it != others.cend(); ++it) {
            QFile f(folder + "/" + it.key());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(f.readAll() == it.value(), qPrintable(it.key()));
        }
        QCOMPARE(DataLayout::FilesToUpgrade(folder), QStringList());

        const QByteArray upgraded = digest(folder);
        QVERIFY(!CodeMod::UpgradeDataFiles());
        QCOMPARE(digest(folder), upgraded);
        QCOMPARE(Snapshots::List(folder).size(), 1);
    }

    // A file another layout can't be told from (damaged, foreign) is left
    // to the repair; one read-only is read as it is; the rest are upgraded.
    void onlyUsableWritableFilesAreUpgraded()
    {
        TestProgram p;
        const QString folder = p.dataPath();
        QDir().mkpath(folder);
        CreateShortFieldsLayout(folder);
        fill(folder);
        QFile::setPermissions(folder + "/Historic.mdb", QFileDevice::ReadOwner);
        {
            QFile junk(folder + "/Resource.mdb");
            QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
            junk.write("not a database at all");
        }
        QStringList expected = Schema::DatabaseList();
        expected.removeAll("Historic.mdb");
        expected.removeAll("Resource.mdb");
        QCOMPARE(DataLayout::FilesToUpgrade(folder), expected);
        QVERIFY(DataLayout::Upgrade(folder));
        QCOMPARE(DataLayout::FilesToUpgrade(folder), QStringList());
        QCOMPARE(tool(folder + "/Historic.mdb", "SELECT sql LIKE '%VARCHAR(50)%' FROM sqlite_master WHERE name = 'Current'"), QString("1"));
    }
};

QTEST_MAIN(TestDataLayout)
#include "tst_datalayout.moc"
