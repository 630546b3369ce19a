// Export and import of whole tables as CSV files, against real databases
// in a temporary program folder.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/CommentsFile.h"
#include "datastore/Outcomes.h"
#include "datastore/Schema.h"
#include "exchange/Exchange.h"
#include "exchange/frmExchange.h"
#include "snapshot/SnapshotService.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "views/frmWorks.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// What the error raised says, or nothing when none is.
QString errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const QbxError& e) {
        return e.description();
    }
    return QString();
}

// Every value of a table as text, rows in rowid order.
QList<QStringList> tableRows(const QString& path, const Exchange::Table& table)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    QStringList names;
    for (const Exchange::Column& c : table.columns)
        names << Engine::quoteIdentifier(c.field.name);
    Engine::Statement s = db.prepare("SELECT " + names.join(',') + " FROM " + Engine::quoteIdentifier(table.table) + " ORDER BY rowid");
    QList<QStringList> rows;
    while (s.step()) {
        QStringList row;
        for (int c = 0; c < names.size(); ++c)
            row << s.text(c);
        rows << row;
    }
    return rows;
}

// The rows of a CSV file as Python's csv module (and so a spreadsheet) reads them.
QList<QStringList> pythonRows(const QString& csv)
{
    QProcess py;
    py.start("/usr/bin/python3", {"-c", "import csv,json,sys\n"
                                        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                        "    print(json.dumps(list(csv.reader(f))))",
                                  csv});
    py.waitForFinished(60000);
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(py.readAllStandardOutput()).array())
        rows << row.toVariant().toStringList();
    return rows;
}

// A fixture of every table, with the characters that break CSV files.
// `upgraded`: MktAssoc.mdb has its outcomes (otherwise it is of the
// earlier layout, without their table). Associations (Record Numbers 1 to
// 5) of work 7 with market 3 on 2003-03-03 and without a date, of work 12
// on 2004-04-04 and 2005-05-05, and of work 7 again on 2003-03-03 (a second
// submission that day); all but the fourth have outcomes.
void fillFixture(const TestProgram& p, bool upgraded = true)
{
    CreateMainDatabasesAndDefaults();
    {
        Engine::Database r(p.dataPath("Reminder.mdb"), Engine::Database::OpenMode::Create);
        r.exec(Schema::CreateTableStatement(Schema::TableNameFor("Reminder.mdb"), Schema::FieldsFor("Reminder.mdb")));
        r.exec("INSERT INTO [Reminder] VALUES ('2026-12-24', 'Send \"Winter\", again', 'Line one\r\nLine two')", {});
    }
    Engine::Database works(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
    works.exec("INSERT INTO [Current] ([Date ], [Title], [Subject], [Status], [Minutiae], [Record Number]) VALUES (?, ?, ?, ?, ?, ?)",
               {"2001-07-04", "Comma, \"quoted\"", "\u05E9\u05DC\u05D5\u05DD RTL", "C", "CR\ronly, LF\nonly, CRLF\r\nboth \U0001F4DA", 7});
    works.exec("INSERT INTO [Current] ([Date ], [Title], [Record Number]) VALUES ('2002-01-31', '', 12)", {});
    Engine::Database markets(p.dataPath("Markets.mdb"), Engine::Database::OpenMode::ReadWrite);
    markets.exec("INSERT INTO [Markets] ([Business Name], [ZIP], [Record Number]) VALUES ('Acme; Press', '01234', 3)", {});
    Engine::Database contacts(p.dataPath("Contacts.mdb"), Engine::Database::OpenMode::ReadWrite);
    contacts.exec("INSERT INTO [Contacts] ([First Name], [Last Name], [ZIP], [Business Name], [LinkToMarketsDb]) VALUES ('Zoë', 'O''Neil', '00501', 'Acme; Press', '3')", {});
    Engine::Database assoc(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
    assoc.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [Contact Name], [LinkToCurrentDb], [LinkToMarketsDb], [LinkToContactsDb]) "
               "VALUES ('2003-03-03', 'Acme; Press', 'Zoë O''Neil', '7', '3', '1')", {});
    assoc.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) "
               "VALUES (NULL, 'Acme; Press', '7', '3'), ('2004-04-04', 'Acme; Press', '12', '3'), ('2005-05-05', 'Acme; Press', '12', '3'), "
               "('2003-03-03', 'Acme; Press', '7', '3')", {});
    if (!upgraded)
        return;
    QVERIFY(Outcomes::Upgrade(p.dataPath("MktAssoc.mdb")));
    // An answer with its date and a fee with leading zeros; a payment
    // without an answer; the undated submission's answer; the second
    // submission of 2003-03-03 accepted.
    assoc.exec("INSERT INTO [Outcomes] VALUES (1, '2003-06-30', 'Revise and resubmit', '0012.50', 'EUR', '', '', ''), "
               "(3, NULL, '', '', '', '007', 'USD', '2003-02-01'), (2, '2003-01-02', 'Lost', '', '', '', '', ''), (5, '2003-07-01', 'Accepted', '', '', '', '', '')", {});
}

// Adds to the fixture a historical work 9 (sent to market 3 on 2006-06-06,
// with an outcome) and a resource tied to works 7 and 9, and comments
// files of works 7 and 9 (none of 12).
void addHistoricalWork(const TestProgram& p)
{
    Engine::Database(p.dataPath("Historic.mdb"), Engine::Database::OpenMode::ReadWrite)
        .exec("INSERT INTO [Current] ([Date ], [Title], [Record Number]) VALUES ('1998-08-08', 'Moved away', 9)", {});
    Engine::Database assoc(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
    assoc.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES ('2006-06-06', 'Acme; Press', '9', '3')", {});
    assoc.exec("INSERT INTO [Outcomes] VALUES (?, '2006-07-07', 'Accepted', '', '', '', '', '')", {assoc.lastInsertRowId()});
    Engine::Database(p.dataPath("Resource.mdb"), Engine::Database::OpenMode::ReadWrite)
        .exec("INSERT INTO [Resources] ([Date ], [Major], [Record Number]) VALUES ('2000-01-01', 'Atlas', 5)", {});
    Engine::Database(p.dataPath("ResAssoc.mdb"), Engine::Database::OpenMode::ReadWrite)
        .exec("INSERT INTO [ResAssoc] ([Date ], [Major], [LinkToCurrentDb], [LinkToResourcesDb]) VALUES ('2000-01-01', 'Atlas', '7', '5'), "
              "('2000-01-02', 'Atlas', '9', '5')", {});
    Assoc::CommentsFile::Save("7", "First line\nsecond, \"quoted\" line");
    Assoc::CommentsFile::Save("9", "The historical work's notes");
}

// An empty data folder of the present layout but for one work already
// there (so that imported numbers don't start at 1).
void emptyDataFolder(const TestProgram& q)
{
    CreateMainDatabasesAndDefaults();
    QVERIFY(Outcomes::Upgrade(q.dataPath("MktAssoc.mdb")));
    Engine::Database(q.dataPath("Reminder.mdb"), Engine::Database::OpenMode::Create)
        .exec(Schema::CreateTableStatement("Reminder", Schema::FieldsFor("Reminder.mdb")));
    Engine::Database(q.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite)
        .exec("INSERT INTO [Current] ([Date ], [Title]) VALUES ('1999-09-09', 'Already here')", {});
}

// Every work's title by its Record Number, Current and Historic; a number
// in both is marked so.
QHash<QString, QString> titlesByNumber(const TestProgram& p)
{
    QHash<QString, QString> titles;
    for (const char* file : {"Current.mdb", "Historic.mdb"})
        for (const QStringList& row : tableRows(p.dataPath(file), *Exchange::TableNamed("Current works"))) {
            const QString number = row[7];
            titles[number] = titles.contains(number) ? "(in both databases)" : row[1];
        }
    return titles;
}

// What ties to a work, by the work's title: its market associations'
// dates, its outcomes' answers, its resources, its comments.
QMap<QString, QStringList> tiesByTitle(const TestProgram& p)
{
    const QHash<QString, QString> titles = titlesByNumber(p);
    QMap<QString, QStringList> ties;
    QHash<QString, QString> workOf; // by the association's Record Number (its last column)
    for (const QStringList& row : tableRows(p.dataPath("MktAssoc.mdb"), *Exchange::TableNamed("Market associations"))) {
        ties[titles.value(row[7], "(no work)")] << "sent " + row[0];
        workOf.insert(row.last(), row[7]);
    }
    for (const QStringList& row : tableRows(p.dataPath("MktAssoc.mdb"), *Exchange::TableNamed("Outcomes")))
        ties[titles.value(workOf.value(row[0]), "(no work)")] << "answer " + row[2];
    for (const QStringList& row : tableRows(p.dataPath("ResAssoc.mdb"), *Exchange::TableNamed("Resource associations")))
        ties[titles.value(row[5], "(no work)")] << "resource " + row[1];
    for (auto it = titles.constBegin(); it != titles.constEnd(); ++it)
        if (const std::optional<QString> comments = Assoc::CommentsFile::Load(it.key()))
            ties[it.value()] << "comments " + *comments;
    for (QStringList& list : ties)
        list.sort();
    return ties;
}

// Every row of every table of the data folder (a damaged file marked so).
QList<QList<QStringList>> everyTableRows(const TestProgram& p)
{
    QList<QList<QStringList>> rows;
    for (const Exchange::Table& table : Exchange::Tables())
        if (!Exchange::IsComments(table)) {
            // A connection that may write rolls a killed transaction back.
            Engine::Database db(p.dataPath(table.database), Engine::Database::OpenMode::ReadWrite);
            if (db.scalar("PRAGMA integrity_check").toString() != "ok")
                rows << QList<QStringList>{{"damaged"}};
            rows << tableRows(p.dataPath(table.database), table);
        }
    return rows;
}

// The fixture with its historical work, every table exported into
// `folder`; returns its ties by title (tiesByTitle).
QMap<QString, QStringList> exportFixtureWithHistory(const QString& folder)
{
    TestProgram p;
    fillFixture(p);
    addHistoricalWork(p);
    for (const Exchange::Table& table : Exchange::Tables())
        Exchange::ExportTable(table, QDir(folder).filePath(table.fileName()));
    return tiesByTitle(p);
}

// An Outcomes.csv as the earlier version wrote it: the mark, its header
// (the association named by work, market and date sent), CRLF.
void writeEarlierOutcomes(const QString& path, const QByteArray& rows)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\xEF\xBB\xBF" "LinkToCurrentDb,LinkToMarketsDb,Date,Answer Date,Answer,Fee Paid,Fee Currency,Payment Received,Payment Currency\r\n" + rows);
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }

    // Every table out: a header of the program's column names, then every
    // row as stored, read back by Python's csv module exactly (accents,
    // emoji, right-to-left text, line breaks, leading zeros, empty values).
    void everyTableExportsAsStored()
    {
        TestProgram p;
        fillFixture(p);
        QTemporaryDir out;
        for (const Exchange::Table& table : Exchange::Tables()) {
            if (Exchange::IsComments(table))
                continue; // no database: commentsTravelWithAllTables
            const QString csv = out.filePath(table.fileName());
            const Exchange::ExportResult result = Exchange::ExportTable(table, csv);
            QVERIFY(!result.cancelled);
            const QList<QStringList> stored = tableRows(p.dataPath(table.database), table);
            QCOMPARE(result.rows, qint64(stored.size()));
            const QList<QStringList> read = pythonRows(csv);
            QVERIFY2(!read.isEmpty(), qPrintable(table.name));
            QStringList header;
            for (const Exchange::Column& c : table.columns)
                header << c.caption;
            QCOMPARE(read.first(), header);
            QCOMPARE(read.mid(1), stored);
        }
        const QList<QStringList> works = pythonRows(out.filePath("Current works.csv"));
        QCOMPARE(works[0], (QStringList{"Date", "Title", "Subject", "Genre", "Submitted", "Status", "Minutiae", "Record Number"}));
        QCOMPARE(works[1][6], QString("CR\ronly, LF\nonly, CRLF\r\nboth \U0001F4DA"));
        QCOMPARE(works[1][0], QString("2001-07-04"));
        QCOMPARE(pythonRows(out.filePath("Contacts.csv"))[1][6], QString("00501"));
        QCOMPARE(pythonRows(out.filePath("Reminders.csv"))[0], (QStringList{"Date", "Title", "Subject"}));
        const QList<QStringList> outcomes = pythonRows(out.filePath("Outcomes.csv"));
        QCOMPARE(outcomes.size(), 5);
        QCOMPARE(outcomes[0], (QStringList{"LinkToMktAssocDb", "Answer Date", "Answer", "Fee Paid", "Fee Currency", "Payment Received",
                                           "Payment Currency", "Paid On"}));
        QCOMPARE(outcomes[1], (QStringList{"1", "2003-06-30", "Revise and resubmit", "0012.50", "EUR", "", "", ""}));
        QCOMPARE(outcomes[2].mid(0, 3), (QStringList{"2", "2003-01-02", "Lost"}));
        QCOMPARE(outcomes[3], (QStringList{"3", "", "", "", "", "007", "USD", "2003-02-01"}));
        QCOMPARE(outcomes[4].mid(0, 3), (QStringList{"5", "2003-07-01", "Accepted"}));
        // The associations name their Record Numbers, last.
        const QList<QStringList> associations = pythonRows(out.filePath("Market associations.csv"));
        QCOMPARE(associations[0].last(), QString("Record Number"));
        QCOMPARE(associations[5].last(), QString("5"));
        // Records end in CRLF; the file starts with the UTF-8 mark.
        QFile f(out.filePath("Markets.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "Business Name,Publisher,"));
        QVERIFY(bytes.endsWith(",3\r\n"));
    }

    // Cancelled, or a full disk part-way: no file, or the earlier file kept.
    void aStoppedExportLeavesNoHalfFile()
    {
        TestProgram p;
        fillFixture(p);
        Engine::Database works(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
        works.exec("BEGIN");
        for (int i = 0; i < 30000; ++i)
            works.exec("INSERT INTO [Current] ([Date ], [Title], [Minutiae]) VALUES ('2010-10-10', ?, 'A line of minutiae, long enough to fill a buffer')", {QString::number(i)});
        works.exec("COMMIT");
        QTemporaryDir out;
        const Exchange::Table& table = *Exchange::TableNamed("current WORKS");
        const QString csv = out.filePath(table.fileName());
        QList<qint64> seen;
        const Exchange::ExportResult stopped = Exchange::ExportTable(table, csv, [&](qint64 done, qint64 total) {
            seen << done;
            return total == 30002 && done < 8192;
        });
        QVERIFY(stopped.cancelled);
        QCOMPARE(seen, (QList<qint64>{0, 4096, 8192}));
        QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());

        {
            QFile earlier(csv);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        int writes = 0;
        CodeMod::SetWriteFaultForTesting([&](const char* step) { return std::strcmp(step, "write") == 0 && ++writes == 2 ? ENOSPC : 0; });
        const QString message = errorOf([&] { Exchange::ExportTable(table, csv); });
        CodeMod::SetWriteFaultForTesting(nullptr);
        QVERIFY2(message.contains("Disk full"), qPrintable(message));
        QFile kept(csv);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 1);
    }

    // Round trip: every table of the fixture out, then into empty databases
    // (works and markets before the associations that link to them): the
    // same rows, with new Record Numbers and every link kept in step.
    void roundTripIntoEmptyDatabases()
    {
        QTemporaryDir out;
        QHash<QString, QList<QStringList>> before;
        {
            TestProgram p;
            fillFixture(p);
            for (const Exchange::Table& table : Exchange::Tables())
                if (!Exchange::IsComments(table)) {
                    Exchange::ExportTable(table, out.filePath(table.fileName()));
                    before[table.name] = tableRows(p.dataPath(table.database), table);
                }
        }
        TestProgram q;
        CreateMainDatabasesAndDefaults();
        {
            Engine::Database r(q.dataPath("Reminder.mdb"), Engine::Database::OpenMode::Create);
            r.exec(Schema::CreateTableStatement("Reminder", Schema::FieldsFor("Reminder.mdb")));
        }
        QVERIFY(Outcomes::Upgrade(q.dataPath("MktAssoc.mdb")));
        Engine::Database(q.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [Current] ([Date ], [Title]) VALUES ('1999-09-09', 'Already here')", {});
        Exchange::NumberMap numbers;
        int snapshots = 0;
        for (const char* name : {"Markets", "Contacts", "Resources", "Current works", "Historic works", "Market associations", "Outcomes",
                                 "Resource associations", "Reminders"}) {
            QVERIFY2(Exchange::TableNamed(name), name);
            const Exchange::Table& table = *Exchange::TableNamed(name);
            QFile f(out.filePath(table.fileName()));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const Exchange::ImportPlan plan = Exchange::PlanImport(table, f.readAll(), QChar(), numbers);
            QVERIFY2(plan.notCsv.isEmpty() && plan.refusals.isEmpty() && plan.unknown.isEmpty() && plan.missing.isEmpty(),
                     qPrintable(name + (plan.refusals.isEmpty() ? plan.notCsv : plan.refusals.first().reason)));
            QCOMPARE(Exchange::ApplyImport(plan, &numbers, [&] { ++snapshots; }), qint64(before[name].size()));
        }
        QCOMPARE(snapshots, 6); // one before each import that wrote rows
        // The works got numbers after the one already there; links follow.
        QCOMPARE(numbers["Current.mdb"], (QHash<QString, qint64>{{"7", 2}, {"12", 3}}));
        QCOMPARE(numbers["Markets.mdb"], (QHash<QString, qint64>{{"3", 1}}));
        for (const Exchange::Table& table : Exchange::Tables()) {
            if (Exchange::IsComments(table))
                continue;
            QList<QStringList> expected = before[table.name];
            for (QStringList& row : expected)
                for (int c = 0; c < table.columns.size(); ++c) {
                    const QString field = table.columns[c].field.name;
                    const QString target = field == "Record Number" ? table.database
                                         : field == "LinkToCurrentDb" ? "Current.mdb"
                                         : field == "LinkToMarketsDb" ? "Markets.mdb"
                                         : field == "LinkToContactsDb" ? "Contacts.mdb"
                                         : field == "LinkToMktAssocDb" ? "MktAssoc.mdb" : "";
                    if (!target.isEmpty() && numbers[target].contains(row[c]))
                        row[c] = QString::number(numbers[target][row[c]]);
                }
            QList<QStringList> after = tableRows(q.dataPath(table.database), table);
            if (table.name == "Current works")
                after.removeFirst(); // the work that was there before
            QCOMPARE(after, expected);
        }
        // Each outcome is its own association's, the two of one day apart.
        Engine::Database imported(q.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
        QCOMPARE(imported.scalar("SELECT group_concat(r, '|') FROM (SELECT m.[LinkToCurrentDb] || ' ' || coalesce(m.[Date ], '') || ' ' || o.[Answer] "
                                 "AS r FROM [Outcomes] o JOIN [MktAssoc] m ON m.[Record Number] = o.[LinkToMktAssocDb] ORDER BY m.[Record Number])")
                     .toString(),
                 QString("2 2003-03-03 Revise and resubmit|2  Lost|3 2004-04-04 |2 2003-03-03 Accepted"));
    }

    // "All tables" out of a folder with current and historical works, and
    // in again through File > Import... into a folder that has a work: the
    // works' Record Numbers stay one series (none in both databases, and
    // the works window numbers its next work after them all), and each work
    // has exactly its own submissions, outcomes, resources and comments.
    void allTablesRoundTripKeepsEveryTie()
    {
        QTemporaryDir out;
        const QMap<QString, QStringList> before = exportFixtureWithHistory(out.path());
        QVERIFY(before.value("Moved away").contains("answer Accepted"));
        QVERIFY(before.value("Moved away").contains("comments The historical work's notes"));
        TestProgram q;
        emptyDataFolder(q);
        const QStringList seen = ImportFolderThroughWindow(out.path());
        QVERIFY2(seen.size() == 2 && seen[0] == "22 rows will be imported, 0 rows refused.", qPrintable(seen.join('|')));
        QVERIFY2(seen[1].contains("the comments of 2 works"), qPrintable(seen[1]));
        const QHash<QString, QString> titles = titlesByNumber(q);
        QCOMPARE(titles.size(), 4);
        QVERIFY(!titles.values().contains("(in both databases)"));
        QCOMPARE(tiesByTitle(q), before);
        Engine::Database works(q.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
        works.exec("INSERT INTO [Current] ([Date ], [Title]) VALUES ('2020-01-01', 'Written after')", {});
        QVERIFY(!titles.contains(QString::number(works.lastInsertRowId())));
    }

    // The same folder imported twice: the second preview finds every row
    // there already (the outcomes and comments too), the result says what
    // the preview said and adds nothing. Asked for, they are imported again.
    void importingTwiceAddsNothing()
    {
        QTemporaryDir out;
        exportFixtureWithHistory(out.path());
        TestProgram q;
        emptyDataFolder(q);
        ImportFolderThroughWindow(out.path());
        auto everything = [&] { return everyTableRows(q); };
        const QList<QList<QStringList>> once = everything();
        const QMap<QString, QStringList> ties = tiesByTitle(q);
        const QStringList seen = ImportFolderThroughWindow(out.path());
        QCOMPARE(seen.first(), QString("0 rows will be imported, 22 rows already there left out, 0 rows refused."));
        // Every row listed as there; nothing to import, so no box.
        QVERIFY2(seen.size() == 23, qPrintable(seen.join("|")));
        QCOMPARE(seen[1], QString("Markets.csv, line 2: already there (left out)"));
        QCOMPARE(seen.last(), QString("Comments.csv, line 4: already there (left out)"));
        QCOMPARE(everything(), once);
        QCOMPARE(tiesByTitle(q), ties);

        const QStringList again = ImportFolderThroughWindow(out.path(), true);
        QCOMPARE(again.first(), QString("22 rows will be imported, 0 rows refused."));
        QVERIFY2(again.last().contains("the comments of 2 works"), qPrintable(again.last()));
        QCOMPARE(tableRows(q.dataPath("Current.mdb"), *Exchange::TableNamed("Current works")).size(), 5);
        QCOMPARE(tableRows(q.dataPath("MktAssoc.mdb"), *Exchange::TableNamed("Outcomes")).size(), 10);
    }

    // Rows the table got after the preview was made: nothing is stored, and
    // the writer is told to look again.
    void aChangeAfterThePreviewStoresNothing()
    {
        TestProgram p;
        fillFixture(p);
        const Exchange::Table& markets = *Exchange::TableNamed("Markets");
        const Exchange::ImportPlan plan = Exchange::PlanImport(markets, "Business Name,ZIP\r\nNew Press,11111\r\nOther Press,22222\r\n");
        QCOMPARE(plan.goodRows, qint64(2));
        Engine::Database(p.dataPath("Markets.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [Markets] ([Business Name], [ZIP]) VALUES ('New Press', '11111')", {});
        const QList<QStringList> before = tableRows(p.dataPath("Markets.mdb"), markets);
        const QString message = errorOf([&] { Exchange::ApplyImport(plan); });
        QVERIFY2(message.startsWith("The data changed after the rows were shown"), qPrintable(message));
        QCOMPARE(tableRows(p.dataPath("Markets.mdb"), markets), before);
    }

    // "All tables" is one transaction: kill -9 between two tables leaves
    // every table as it was, and no comments file; killed after the commit,
    // before the comments files, the records are in and no comments file
    // names a work; a second try then brings the comments and doubles
    // nothing.
    void killedAllTablesImportStoresAllOrNothing()
    {
        QTemporaryDir out;
        const QMap<QString, QStringList> ties = exportFixtureWithHistory(out.path());
        TestProgram q;
        emptyDataFolder(q);
        auto everything = [&] { return everyTableRows(q); };
        auto comments = [&] { return QDir(q.dataPath()).entryList({"*.nts"}, QDir::Files); };
        // Runs the helper; kills it once it says it stored `waitAfter`.
        auto run = [&](const QString& waitAfter) {
            QProcess helper;
            helper.start(QBX_IMPORT_HELPER, QStringList{q.folder(), "All tables", out.path()} << (waitAfter.isNull() ? QStringList() : QStringList{waitAfter}));
            helper.waitForStarted();
            const QString wanted = "stored " + (waitAfter == "committed" ? QString() : waitAfter);
            QString said;
            while (helper.waitForReadyRead(30000) || helper.canReadLine()) {
                while (helper.canReadLine())
                    said = QString::fromLocal8Bit(helper.readLine()).chopped(1);
                if (!waitAfter.isNull() && said == wanted)
                    break;
            }
            if (!waitAfter.isNull())
                ::kill(pid_t(helper.processId()), SIGKILL);
            helper.waitForFinished(10000);
            return said;
        };
        // The associations' indexes, dropped while their empty table fills
        // and made again before the commit.
        auto indexes = [&] {
            QStringList out;
            Engine::Database db(q.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
            Engine::Statement s = db.prepare("SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
            while (s.step())
                out << s.value(0).toString();
            return out;
        };
        const QStringList indexesBefore = indexes();
        QCOMPARE(indexesBefore.size(), 3);
        const QList<QList<QStringList>> before = everything();
        for (const QString& between : {QString("Markets"), QString("Historic works"), QString("Resource associations")}) {
            QCOMPARE(run(between), "stored " + between);
            QCOMPARE(everything(), before);
            QCOMPARE(indexes(), indexesBefore);
            QCOMPARE(comments(), QStringList());
        }
        QCOMPARE(run("committed"), QString("stored "));
        QCOMPARE(indexes(), indexesBefore);
        QMap<QString, QStringList> withoutComments = ties;
        for (QStringList& list : withoutComments)
            list.removeIf([](const QString& tie) { return tie.startsWith("comments "); });
        QCOMPARE(tiesByTitle(q), withoutComments);
        QCOMPARE(comments(), QStringList());
        QVERIFY(run(QString()).startsWith("done 2")); // the comments of two works, nothing else
        QCOMPARE(tiesByTitle(q), ties);
    }

    // A work link names exactly one work: a number both Current and
    // Historic works hold (in the data, or in the files of one import) is
    // refused, and a link to a table the import brings is translated
    // through its file only, never tied to a record of the same number.
    void aWorkLinkNamesOneWork()
    {
        TestProgram p;
        fillFixture(p);
        Engine::Database(p.dataPath("Historic.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [Current] ([Date ], [Title], [Record Number]) VALUES ('1998-08-08', 'Same number', 12)", {});
        const Exchange::Table& associations = *Exchange::TableNamed("Market associations");
        const QByteArray sent("Date,LinkToCurrentDb,LinkToMarketsDb\r\n2010-01-01,12,3\r\n2010-01-02,7,3\r\n");
        const Exchange::ImportPlan alone = Exchange::PlanImport(associations, sent);
        QCOMPARE(alone.goodRows, qint64(1));
        QCOMPARE(alone.refusals.size(), 1);
        QCOMPARE(alone.refusals[0].reason, QString("''LinkToCurrentDb'' names a current and a historical work both (12)"));

        const QList<Exchange::ImportPlan> plans = Exchange::PlanImports(
            {{Exchange::TableNamed("Current works"), {}, "Date,Title,Record Number\r\n2001-01-01,Here,7\r\n"},
             {Exchange::TableNamed("Historic works"), {}, "Date,Title,Record Number\r\n2001-01-01,There,7\r\n2001-01-02,Gone,8\r\n"},
             {&associations, {}, "Date,LinkToCurrentDb,LinkToMarketsDb\r\n2010-01-01,7,3\r\n2010-01-02,8,3\r\n2010-01-03,12,3\r\n"}});
        QCOMPARE(plans.size(), 3);
        // Works 12 (in the data) and the new ones: 13, then 14 and 15.
        QCOMPARE(plans[0].given, (QHash<QString, qint64>{{"7", 13}}));
        QCOMPARE(plans[1].given, (QHash<QString, qint64>{{"7", 14}, {"8", 15}}));
        QStringList reasons;
        for (const Exchange::Refusal& r : plans[2].refusals)
            reasons << QString::number(r.line) + ": " + r.reason;
        QCOMPARE(reasons, (QStringList{"2: ''LinkToCurrentDb'' names a current and a historical work both (7)",
                                       "4: ''LinkToCurrentDb'' names a record that doesn't exist (12)"}));
        QCOMPARE(plans[2].preview.size(), 1);
        QCOMPARE(plans[2].preview[0].values[7].toString(), QString("15"));
    }

    // Comments come in for works without a comments file only; a work's
    // file is never written over; a full disk on the way is error 61, with
    // the records kept and no half file.
    void commentsAreNeverWrittenOver()
    {
        TestProgram p;
        fillFixture(p);
        Assoc::CommentsFile::Save("7", "Mine");
        const Exchange::Table& comments = *Exchange::TableNamed("Comments");
        const QByteArray csv("LinkToCurrentDb,Comments\r\n7,Theirs\r\n12,\"New\r\nnotes\"\r\n99,Nobody's\r\n12,Twice\r\n7,Mine\r\n");
        const Exchange::ImportPlan plan = Exchange::PlanImport(comments, csv);
        QStringList reasons;
        for (const Exchange::Refusal& r : plan.refusals)
            reasons << QString::number(r.line) + ": " + r.reason;
        QCOMPARE(reasons, (QStringList{"2: the work has comments already (they are kept)",
                                       "5: ''LinkToCurrentDb'' names a record that doesn't exist (99)",
                                       "6: the work's comments are in an earlier row of the file"}));
        QCOMPARE(plan.there, QList<int>{7});
        QCOMPARE(plan.goodRows, qint64(1));

        CodeMod::SetWriteFaultForTesting([](const char* step) { return std::strcmp(step, "write") == 0 ? ENOSPC : 0; });
        const Exchange::ImportResult full = Exchange::ApplyImports({plan});
        CodeMod::SetWriteFaultForTesting(nullptr);
        QVERIFY(full.commentsFailure);
        QCOMPARE(full.commentsFailure->number(), 61);
        QCOMPARE(QDir(p.dataPath()).entryList({"*.nts*"}, QDir::Files), QStringList{"7.nts"});

        QCOMPARE(Exchange::ApplyImport(plan), qint64(1));
        QCOMPARE(Assoc::CommentsFile::Load("12"), std::optional<QString>("New\nnotes"));
        QCOMPARE(Assoc::CommentsFile::Load("7"), std::optional<QString>("Mine"));
    }

    // Every row that would be refused is listed with its line and reason,
    // and nothing of it is stored; the good rows are.
    void refusals_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("refusals"); // "line: reason part" by "|"
        QTest::addColumn<int>("good");
        QTest::newRow("works") << "Current works"
                               << QByteArray("Date,Title,Status\r\n2001-01-01,Fine,i\r\n13/45/2001,Bad date,\r\n,No date,\r\n"
                                             "2001-01-02,\"" + QByteArray(Schema::TitleLength + 1, 'x') + "\",\r\n2001-01-03,Odd status,Maybe\r\n"
                                             "07/04/99,Program's own date form,COMPLETE\r\n")
                               << "3: ''Date'' is not a date (13/45/2001)|4: ''Date'' is empty|5: ''Title'' is too long by 1 character (it takes at most 200)|"
                                  "6: ''Status'' is not a Status the program allows (Maybe)" << 2;
        QTest::newRow("links") << "Market associations"
                               << QByteArray("Date,Business Name,LinkToCurrentDb,LinkToMarketsDb,LinkToContactsDb\n"
                                             "2001-01-01,Acme,7,3,\n2001-01-01,Nowhere,999,3,\n2001-01-01,No market,7,x,1\n")
                               << "3: ''LinkToCurrentDb'' names a record that doesn't exist (999)|4: ''LinkToMarketsDb'' names a record that doesn't exist (x)" << 1;
        QTest::newRow("shape") << "Markets"
                               << QByteArray("Business Name,ZIP\n\"Unclosed,1\nA,2,extra\nB,3,,\n")
                               << "2: a quoted value is never closed" << 0;
        QTest::newRow("too many values") << "Markets" << QByteArray("Business Name,ZIP\nA,2,extra\nB,3,,\n")
                                         << "2: it has more values than the first line has names" << 1;
        QTest::newRow("not a number") << "Markets" << QByteArray("Business Name,Record Number\nA,two\n")
                                      << "2: ''Record Number'' is not a Record Number" << 0;
        // Association 4 (work 12, market 3, 2005-05-05) has no outcome; the
        // good row (line 8) gives it one, and the row after can't replace it.
        QTest::newRow("outcomes") << "Outcomes"
                                  << QByteArray("LinkToMktAssocDb,Answer Date,Answer,Fee Paid,Payment Received\r\n"
                                                "4,2005-13-01,,,\r\n"
                                                "4,,Maybe,,\r\n"
                                                "4,,,\"12,50\",\r\n"
                                                "4,,,,1234567890123\r\n"
                                                ",,Rejected,,\r\n"
                                                "1,,Rejected,,\r\n"
                                                "4,2005-06-01,accepted, 25 ,\r\n"
                                                "4,,Withdrawn,,\r\n"
                                                "99,,Withdrawn,,\r\n")
                                  << "2: ''Answer Date'' is not a date (2005-13-01)|3: ''Answer'' is not one of the answers|"
                                     "4: ''Fee Paid'' is not an amount|5: ''Payment Received'' is too long by 1 character|"
                                     "6: it names no market association|7: this submission has an outcome already|"
                                     "9: this submission has an outcome already|10: ''LinkToMktAssocDb'' names a record that doesn't exist (99)" << 1;
        // The earlier form (work, market and date sent): the links checked
        // as links; association 4 takes the good row's outcome; both of
        // 2003-03-03 (1 and 5) have theirs; line 8 is association 2's
        // outcome, there already.
        QTest::newRow("outcomes of the earlier form")
            << "Outcomes"
            << QByteArray("\xEF\xBB\xBF" "LinkToCurrentDb,LinkToMarketsDb,Date,Answer Date,Answer,Fee Paid,Fee Currency,Payment Received,Payment Currency\r\n"
                          "12,3,2005-05-05,2005-06-01,accepted, 25 ,,,\r\n"
                          "7,3,2003-03-03,,Rejected,,,,\r\n"
                          "7,3,2003-03-04,,Rejected,,,,\r\n"
                          "99,3,2003-03-03,,Rejected,,,,\r\n"
                          "7,3,2003-13-03,,Rejected,,,,\r\n"
                          "12,3,2005-05-05,,Withdrawn,,,,\r\n"
                          "7,3,,2003-01-02,Lost,,,,\r\n")
            << "3: this submission has an outcome already (it is kept)|4: no market association for this work, market and date|"
               "5: ''LinkToCurrentDb'' names a record that doesn't exist (99)|6: ''Date'' is not a date (2003-13-03)|"
               "7: this submission has an outcome already (it is kept)" << 1;
    }

    void refusals()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, csv);
        QFETCH(QString, refusals);
        QFETCH(int, good);
        TestProgram p;
        fillFixture(p);
        QVERIFY(Exchange::TableNamed(table));
        const Exchange::Table& t = *Exchange::TableNamed(table);
        const int before = tableRows(p.dataPath(t.database), t).size();
        const Exchange::ImportPlan plan = Exchange::PlanImport(t, csv);
        QVERIFY(plan.notCsv.isEmpty());
        QStringList got;
        for (const Exchange::Refusal& r : plan.refusals)
            got << QString::number(r.line) + ": " + r.reason;
        const QStringList wanted = refusals.split('|');
        QCOMPARE(got.size(), wanted.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(got[i].startsWith(wanted[i]), qPrintable(got[i]));
        QCOMPARE(plan.goodRows, qint64(good));
        Exchange::ApplyImport(plan);
        QCOMPARE(tableRows(p.dataPath(t.database), t).size(), before + good);
        if (table == "Current works") {
            const QList<QStringList> rows = tableRows(p.dataPath(t.database), t);
            QCOMPARE(rows[before][5], QString("I"));
            QCOMPARE(rows[before + 1][0], QString("1999-07-04"));
            QCOMPARE(rows[before + 1][5], QString("Complete"));
        }
        if (table == "Outcomes") // as the grid stores it: the answer spelled as listed, the amount with the system's currency
            QVERIFY(tableRows(p.dataPath(t.database), t).contains(QStringList{"4", "2005-06-01", "Accepted", "25", Outcomes::DefaultCurrency(), "", "", ""}));
    }

    // What people have: a mark, Windows-1252, semicolons, names in any
    // case; unknown columns listed and left out, missing ones empty; a file
    // that isn't CSV of the table is said to be so.
    void headersAndEncodings()
    {
        TestProgram p;
        fillFixture(p);
        const Exchange::Table& markets = *Exchange::TableNamed("Markets");
        const Exchange::ImportPlan plan = Exchange::PlanImport(markets, QByteArray("business name;zip;Favourite colour\r\n\x93" "Caf\xE9\x94" " Press;02134;blue\r\n"));
        QCOMPARE(plan.encoding, Csv::Encoding::Windows1252);
        QCOMPARE(plan.separator, QChar(';'));
        QCOMPARE(plan.unknown, QStringList{"Favourite colour"});
        QVERIFY(plan.missing.contains("Publisher") && plan.missing.contains("Record Number"));
        QCOMPARE(plan.goodRows, qint64(1));
        QCOMPARE(plan.preview[0].values[0].toString(), QString::fromUtf8("\u201CCaf\u00E9\u201D Press"));
        QCOMPARE(plan.preview[0].values[6].toString(), QString("02134"));
        QCOMPARE(plan.preview[0].values[1].toString(), QString());

        for (const QByteArray& junk : {QByteArray(), QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), QByteArray("just,some,words\n1,2,3\n")}) {
            const Exchange::ImportPlan bad = Exchange::PlanImport(markets, junk);
            QVERIFY2(!bad.notCsv.isEmpty(), junk.constData());
            QVERIFY(bad.goodRows == 0);
        }
    }

    // A failure half-way through the writing leaves the table as it was.
    void aFailedImportStoresNothing()
    {
        TestProgram p;
        fillFixture(p);
        const Exchange::Table& works = *Exchange::TableNamed("Current works");
        const Exchange::ImportPlan plan = Exchange::PlanImport(works, QByteArray("Date,Title\n2001-01-01,One\n2001-01-02,Two\n2001-01-03,Three\n"));
        QCOMPARE(plan.goodRows, qint64(3));
        // The engine refuses the second row, after the first was written.
        Engine::Database(p.dataPath(works.database), Engine::Database::OpenMode::ReadWrite)
            .exec("CREATE TRIGGER refuse BEFORE INSERT ON [Current] WHEN NEW.[Title] = 'Two' BEGIN SELECT RAISE(ABORT, 'refused'); END");
        const QList<QStringList> before = tableRows(p.dataPath(works.database), works);
        bool raised = false;
        try {
            Exchange::ApplyImport(plan);
        } catch (const QbxError& e) {
            raised = e.description().contains("Nothing was imported");
        }
        QVERIFY(raised);
        QCOMPARE(tableRows(p.dataPath(works.database), works), before);
    }

    // kill -9 at any moment of an import leaves the table with none of the
    // file's rows or all of them, and the file whole.
    void killedImportStoresAllOrNothing()
    {
        TestProgram p;
        fillFixture(p);
        const Exchange::Table& works = *Exchange::TableNamed("Current works");
        QTemporaryDir in;
        const QString csv = in.filePath("many.csv");
        {
            QByteArray bytes("Date,Title,Minutiae\r\n");
            for (int i = 0; i < 40000; ++i)
                bytes += "2011-11-11,Work " + QByteArray::number(i) + ",Minutiae long enough to make the pages many\r\n";
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const int base = tableRows(p.dataPath(works.database), works).size();
        auto run = [&](int killAfterMs) {
            QProcess helper;
            helper.start(QBX_IMPORT_HELPER, {p.folder(), works.name, csv});
            helper.waitForStarted();
            if (!helper.waitForReadyRead(30000))
                return -1.0;
            QElapsedTimer t;
            t.start();
            if (killAfterMs < 0) {
                helper.waitForFinished(60000);
                return double(t.elapsed());
            }
            QTest::qSleep(killAfterMs);
            ::kill(pid_t(helper.processId()), SIGKILL);
            helper.waitForFinished(10000);
            return double(t.elapsed());
        };
        // Once whole, to know how long the storing takes, then undone.
        const double whole = run(-1);
        QVERIFY(whole >= 0);
        QCOMPARE(tableRows(p.dataPath(works.database), works).size(), base + 40000);
        Engine::Database(p.dataPath(works.database), Engine::Database::OpenMode::ReadWrite).exec("DELETE FROM [Current] WHERE [Title] LIKE 'Work %'", {});
        QCOMPARE(tableRows(p.dataPath(works.database), works).size(), base);
        QSet<int> seen;
        for (int i = 0; i < 10; ++i) {
            run(int(whole * i / 10));
            Engine::Database db(p.dataPath(works.database), Engine::Database::OpenMode::ReadWrite);
            QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QString("ok"));
            const int count = db.scalar("SELECT count(*) FROM [Current]").toInt();
            QVERIFY2(count == base || count == base + 40000, qPrintable(QString::number(count)));
            seen << count;
            if (count != base)
                db.exec("DELETE FROM [Current] WHERE [Title] LIKE 'Work %'", {});
        }
        QVERIFY(seen.contains(base)); // a kill landed before the commit
    }

    // File > Export...: every table into a folder, on a worker, the
    // progress full at the end; a cancelled choice writes nothing; Cancel
    // while it runs leaves no file; a full disk is shown as an error.
    void exportWindow()
    {
        TestProgram p;
        fillFixture(p);
        MsgRecorder boxes;
        QTemporaryDir out;
        QString answer;
        Exchange::SetPathChooserForTesting([&](bool save, bool folder, const QString&) { return save && folder == answer.endsWith('/') ? answer : QString(); });
        auto main = ShowMainWindow();
        QStringList seen, asked;
        QTimer::singleShot(0, [&] {
            Exchange::frmExport* w = Exchange::frmExport::instance();
            answer = QString();
            seen << QString::number(w->startExport());
            answer = out.path() + '/';
            w->cboTable->setCurrentIndex(0);
            w->cmdExport->click();
            if (!QTest::qWaitFor([&] { return !w->running() && w->cmdExport->isEnabled(); }, 20000))
                seen << "the export never ended";
            seen << w->lblStatus->text() << QString::number(w->prgExport->value());
            // Every table again into that folder: asked first; No writes nothing.
            boxes.answer(MessageBox::vbNo);
            asked << QString::number(w->startExport()) << QString::number(w->running());
            // One table, cancelled at once: no file.
            answer = out.filePath("cancelled.csv");
            w->cboTable->setCurrentIndex(1);
            w->cmdExport->click();
            w->cmdCancel->click();
            if (!QTest::qWaitFor([&] { return !w->running() && w->cmdExport->isEnabled(); }, 20000))
                seen << "the export never ended";
            seen << w->lblStatus->text();
            // A full disk: the error is shown, no file.
            answer = out.filePath("full.csv");
            CodeMod::SetWriteFaultForTesting([](const char* step) { return std::strcmp(step, "write") == 0 ? ENOSPC : 0; });
            w->cmdExport->click();
            if (!QTest::qWaitFor([&] { return !w->running() && w->cmdExport->isEnabled(); }, 20000))
                seen << "the export never ended";
            CodeMod::SetWriteFaultForTesting(nullptr);
            w->cmdExit->click();
        });
        main->item("mnuFileExport")->trigger();
        Exchange::SetPathChooserForTesting(nullptr);
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen[0], QString("0"));
        QVERIFY2(seen[1].startsWith("10 tables (") && seen[1].contains("written to"), qPrintable(seen[1]));
        QCOMPARE(seen[2], QString("100"));
        QVERIFY2(seen[3].contains("cancelled") || seen[3].startsWith("3 records"), qPrintable(seen[3]));
        QStringList files = QDir(out.path()).entryList(QDir::Files);
        QVERIFY(!files.contains("full.csv"));
        files.removeAll("cancelled.csv"); // the tiny table may finish before Cancel is read
        QCOMPARE(files.size(), 10);
        QVERIFY(files.contains("Outcomes.csv"));
        QCOMPARE(asked, (QStringList{"0", "0"}));
        QCOMPARE(boxes.titles(), (QStringList{"Export Records", "Error"}));
        QVERIFY2(boxes.shown[0].message.startsWith("The folder holds files of these names already: Current works.csv, ")
                     && boxes.shown[0].message.endsWith("Replace them?") && boxes.shown[0].buttons == MessageBox::vbYesNo + MessageBox::vbDefaultButton2,
                 qPrintable(boxes.shown[0].message));
        // A full disk is error 61, as on import.
        QVERIFY(boxes.shown[1].message.contains("Disk full"));
        QVERIFY2(boxes.shown[1].message.endsWith("\n\n61"), qPrintable(boxes.shown[1].message));
        QVERIFY(!Exchange::frmExport::instance());
    }

    // A MktAssoc.mdb of the earlier layout (not upgraded: read-only here)
    // has no outcomes: "All tables" writes the other eight files and says
    // nothing wrong; "Outcomes" alone writes no file and says why.
    void anEarlierLayoutExportsNoOutcomes()
    {
        TestProgram p;
        fillFixture(p, false);
        QFile::setPermissions(p.dataPath("MktAssoc.mdb"), QFile::ReadOwner | QFile::ReadUser);
        MsgRecorder boxes;
        QTemporaryDir out;
        QString answer;
        Exchange::SetPathChooserForTesting([&](bool, bool, const QString&) { return answer; });
        auto main = ShowMainWindow();
        QStringList seen;
        QTimer::singleShot(0, [&] {
            Exchange::frmExport* w = Exchange::frmExport::instance();
            for (const QString& table : {QString("All tables"), QString("Outcomes")}) {
                w->cboTable->setCurrentIndex(table == "Outcomes" ? w->cboTable->findText(table) : 0);
                answer = table == "Outcomes" ? out.filePath("Outcomes.csv") : out.path();
                w->cmdExport->click();
                if (!QTest::qWaitFor([&] { return !w->running() && w->cmdExport->isEnabled(); }, 20000))
                    seen << "the export never ended";
                seen << w->lblStatus->text();
            }
            w->cmdExit->click();
        });
        main->item("mnuFileExport")->trigger();
        Exchange::SetPathChooserForTesting(nullptr);
        QFile::setPermissions(p.dataPath("MktAssoc.mdb"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(seen.size(), 2);
        QVERIFY2(seen[0].startsWith("9 tables (") && seen[0].contains("written to"), qPrintable(seen[0]));
        QCOMPARE(seen[1], QString("There is nothing to export: the data folder has no ''Outcomes'' yet."));
        QStringList files = QDir(out.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 9);
        QVERIFY(!files.contains("Outcomes.csv"));
        QVERIFY(files.contains("Market associations.csv"));
        QCOMPARE(boxes.shown.size(), 0);
        QVERIFY(!Outcomes::IsUpgraded(p.dataPath("MktAssoc.mdb")));
    }

    // File > Import... of a folder exported with outcomes, into empty
    // databases: the preview refuses none of the outcomes (their
    // associations come in the same import), and after it every outcome
    // names its association's new Record Number.
    void importFolderWithOutcomes()
    {
        QTemporaryDir out;
        QList<QStringList> before;
        const Exchange::Table* outcomes = Exchange::TableNamed("Outcomes");
        QVERIFY(outcomes);
        {
            TestProgram p;
            fillFixture(p);
            for (const Exchange::Table& table : Exchange::Tables())
                Exchange::ExportTable(table, out.filePath(table.fileName()));
            before = tableRows(p.dataPath("MktAssoc.mdb"), *outcomes);
        }
        TestProgram q;
        emptyDataFolder(q);
        Engine::Database(q.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [MktAssoc] ([Business Name], [LinkToCurrentDb]) VALUES ('Already here', '1')", {});
        const QStringList seen = ImportFolderThroughWindow(out.path());
        QVERIFY2(seen.size() == 2 && seen[0] == "14 rows will be imported, 0 rows refused.", qPrintable(seen.join('|')));
        QVERIFY2(seen[1].contains("4 rows into ''Outcomes''"), qPrintable(seen[1]));
        // The associations came after the one there: each is one number on.
        for (QStringList& row : before)
            row[0] = QString::number(row[0].toInt() + 1);
        QCOMPARE(tableRows(q.dataPath("MktAssoc.mdb"), *outcomes), before);
    }

    // A folder exported by the earlier version, its outcomes named by work,
    // market and date sent, into an empty data folder: every outcome goes
    // to its association, the one of the two submissions of 2003-03-03 to
    // both (as the upgrade of such a data file gives it); the preview and
    // the result say the file's rows and the outcomes stored. Imported
    // twice, nothing is added.
    void earlierOutcomesFolderImports()
    {
        QTemporaryDir out;
        QMap<QString, QStringList> ties = exportFixtureWithHistory(out.path());
        writeEarlierOutcomes(out.filePath("Outcomes.csv"), "7,3,2003-03-03,2003-06-30,Revise and resubmit,0012.50,EUR,,\r\n"
                                                           "12,3,2004-04-04,,,,,007,USD\r\n"
                                                           "7,3,,2003-01-02,Lost,,,,\r\n"
                                                           "9,3,2006-06-06,2006-07-07,Accepted,,,,\r\n");
        QStringList& shared = ties["Comma, \"quoted\""];
        QVERIFY(shared.removeOne("answer Accepted")); // the second submission's own answer the earlier form didn't have
        shared << "answer Revise and resubmit";
        shared.sort();
        TestProgram q;
        emptyDataFolder(q);
        QString summary;
        const QStringList seen = ImportThroughWindow(out.path(), "All tables", false, &summary);
        QVERIFY2(seen.size() == 2 && seen[0] == "21 rows will be imported, 0 rows refused.", qPrintable(seen.join('|')));
        QVERIFY2(summary.contains("Outcomes.csv, Outcomes of the earlier form (by work, market and date sent): 4 rows as 5 outcomes"), qPrintable(summary));
        QVERIFY2(seen[1].contains(", 4 rows as 5 outcomes into ''Outcomes'', "), qPrintable(seen[1]));
        QCOMPARE(tiesByTitle(q), ties);
        // Works 7, 12 and 9 are 2, 3 and 4 here; each association has the
        // whole outcome of its work, market and date.
        auto outcomes = [&] {
            Engine::Database db(q.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
            return db.scalar("SELECT group_concat(r, '|') FROM (SELECT m.[Record Number] || ':' || m.[LinkToCurrentDb] || '/' || coalesce(m.[Date ], '') "
                             "|| '/' || coalesce(o.[Answer Date], '') || '/' || o.[Answer] || '/' || o.[Fee Paid] || o.[Fee Currency] || '/' "
                             "|| o.[Payment Received] || o.[Payment Currency] AS r FROM [Outcomes] o JOIN [MktAssoc] m "
                             "ON m.[Record Number] = o.[LinkToMktAssocDb] ORDER BY m.[Record Number])")
                .toString();
        };
        QCOMPARE(outcomes(), QString("1:2/2003-03-03/2003-06-30/Revise and resubmit/0012.50EUR/|2:2//2003-01-02/Lost//|3:3/2004-04-04////007USD|"
                                     "5:2/2003-03-03/2003-06-30/Revise and resubmit/0012.50EUR/|6:4/2006-06-06/2006-07-07/Accepted//"));

        const QList<QList<QStringList>> once = everyTableRows(q);
        const QStringList twice = ImportFolderThroughWindow(out.path());
        QCOMPARE(twice.first(), QString("0 rows will be imported, 21 rows already there left out, 0 rows refused."));
        QVERIFY(twice.contains("Outcomes.csv, line 5: already there (left out)"));
        QCOMPARE(everyTableRows(q), once);
    }

    // An Outcomes.csv of the earlier form alone, through File > Import...,
    // against associations already there: a copy for each association of
    // the submission without an outcome (5 of 2003-03-03, whose twin keeps
    // its own; both of 2007-07-07), the rows that can't be placed refused
    // with their reasons. Read again, every good row is there. A file that
    // names the association's number too is read by the number.
    void earlierOutcomesFileImports()
    {
        TestProgram p;
        fillFixture(p);
        {
            Engine::Database assoc(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
            assoc.exec("DELETE FROM [Outcomes] WHERE [LinkToMktAssocDb] = 5", {});
            assoc.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) "
                       "VALUES ('2007-07-07', 'Acme; Press', '12', '3'), ('2007-07-07', 'Acme; Press', '12', '3')", {});
        }
        QTemporaryDir in;
        const QString csv = in.filePath("Outcomes.csv");
        writeEarlierOutcomes(csv, "7,3,2003-03-03,2003-07-01,Accepted,,,,\r\n"
                                  "12,3,2007-07-07,2007-08-01,Rejected,,,,\r\n"
                                  "7,3,,2003-01-02,Lost,,,,\r\n"
                                  "12,3,2004-04-04,,Rejected,,,,\r\n"
                                  "12,3,2009-09-09,,Rejected,,,,\r\n");
        QString summary;
        const QStringList seen = ImportThroughWindow(csv, "Outcomes", false, &summary);
        QCOMPARE(seen, (QStringList{"2 rows will be imported, 1 row already there left out, 2 rows refused.",
                                    "line 5: this submission has an outcome already (it is kept)",
                                    "line 6: no market association for this work, market and date", "line 4: already there (left out)",
                                    "Import Records: Imported 2 rows as 3 outcomes into ''Outcomes''. 1 row was there already and left out."}));
        QVERIFY2(summary.contains("Outcomes of the earlier form (by work, market and date sent): 2 rows as 3 outcomes"), qPrintable(summary));
        QVERIFY2(!summary.contains("Columns"), qPrintable(summary));
        const Exchange::Table& outcomes = *Exchange::TableNamed("Outcomes");
        QList<QStringList> stored = tableRows(p.dataPath("MktAssoc.mdb"), outcomes);
        std::sort(stored.begin(), stored.end(), [](const QStringList& a, const QStringList& b) { return a[0].toInt() < b[0].toInt(); });
        QStringList answers;
        for (const QStringList& row : stored)
            answers << row[0] + " " + row[1] + " " + row[2];
        QCOMPARE(answers, (QStringList{"1 2003-06-30 Revise and resubmit", "2 2003-01-02 Lost", "3  ", "5 2003-07-01 Accepted",
                                       "6 2007-08-01 Rejected", "7 2007-08-01 Rejected"}));

        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const Exchange::ImportPlan again = Exchange::PlanImport(outcomes, f.readAll());
        QCOMPARE(again.goodRows, qint64(0));
        QCOMPARE(again.there, (QList<int>{2, 3, 4}));
        QCOMPARE(again.refusals.size(), 2);

        const Exchange::ImportPlan both = Exchange::PlanImport(outcomes, "LinkToMktAssocDb,LinkToCurrentDb,LinkToMarketsDb,Date,Answer\r\n4,7,3,2003-03-03,Rejected\r\n");
        QCOMPARE(both.unknown, (QStringList{"LinkToCurrentDb", "LinkToMarketsDb", "Date"}));
        QCOMPARE(both.goodRows, qint64(1));
        QCOMPARE(both.preview.size(), 1);
        QCOMPARE(both.preview[0].values[0].toString(), QString("4"));

        // A second association of a submission after the preview: the
        // outcome would be stored twice, not once as shown; nothing is.
        Engine::Database assoc(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
        const QString sent = "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES ('2008-08-08', 'Acme; Press', '12', '3')";
        assoc.exec(sent, {});
        const Exchange::ImportPlan once = Exchange::PlanImport(outcomes, "LinkToCurrentDb,LinkToMarketsDb,Date,Answer\r\n12,3,2008-08-08,Rejected\r\n");
        QCOMPARE(once.preview.size(), 1);
        assoc.exec(sent, {});
        const QString message = errorOf([&] { Exchange::ApplyImport(once); });
        QVERIFY2(message.startsWith("The data changed after the rows were shown"), qPrintable(message));
        QCOMPARE(tableRows(p.dataPath("MktAssoc.mdb"), outcomes).size(), stored.size());
    }

    // File > Import...: a file with good and bad rows: the preview shows the
    // rows as they will be stored, the refusals their lines and reasons;
    // Import the Good Rows stores them (after the snapshot hook) and the
    // open works window shows them. A file that isn't CSV can't be imported.
    void importWindow()
    {
        TestProgram p;
        fillFixture(p);
        MsgRecorder boxes;
        QTemporaryDir in;
        auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(in.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            return in.filePath(name);
        };
        const QString good = write("works.csv", "Date;Title;Status;Shoe size\r\n2020-02-02;Imported one;c;9\r\n2020-02-30;Bad date;;\r\n03/04/2021;Imported two;;\r\n");
        const QString junk = write("photo.csv", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
        QString answer;
        Exchange::SetPathChooserForTesting([&](bool save, bool folder, const QString&) { return !save && !folder ? answer : QString(); });
        auto main = ShowMainWindow();
        // The program's own hook takes a snapshot of the data folder.
        Snapshots::WaitForBackground();
        auto snapshots = [&] { return QDir(p.dataPath("Snapshots")).entryList({"20*"}, QDir::Dirs).size(); };
        const int before = snapshots();
        Views::frmCurrent::DisplayForm();
        Views::DataGrid* grid = Views::frmCurrent::instance()->grid();
        QTRY_COMPARE(grid->view()->model()->rowCount(), 3); // two works and the new-row line
        QStringList seen;
        QTimer::singleShot(0, [&] {
            Exchange::frmImport* w = Exchange::frmImport::instance();
            answer = junk;
            w->cmdChoose->click();
            seen << w->lblSummary->text() << QString::number(w->cmdImport->isEnabled());
            answer = good;
            w->cmdChoose->click();
            seen << w->cboSeparator->currentText() << w->lblEncoding->text() << w->lblSummary->text();
            seen << QString::number(w->grdPreview->rowCount()) << w->grdPreview->item(0, 0)->text() << w->grdPreview->item(0, 5)->text()
                 << w->grdPreview->item(1, 0)->text();
            for (int i = 0; i < w->lstRefused->count(); ++i)
                seen << w->lstRefused->item(i)->text();
            w->cmdImport->click();
        });
        main->item("mnuFileImport")->trigger();
        Exchange::SetPathChooserForTesting(nullptr);
        QCOMPARE(seen.size(), 10);
        QVERIFY2(seen[0].contains("isn't a CSV file of that table"), qPrintable(seen[0]));
        QCOMPARE(seen[1], QString("0"));
        QCOMPARE(seen[2], QString("Semicolon"));
        QCOMPARE(seen[3], QString("Text: UTF-8"));
        QVERIFY2(seen[4].startsWith("2 rows will be imported, 1 row refused.") && seen[4].contains("Shoe size"), qPrintable(seen[4]));
        QCOMPARE(seen.mid(5, 4), (QStringList{"2", "02/02/2020", "C", "03/04/2021"}));
        QVERIFY2(seen[9].startsWith("line 3: ''Date'' is not a date"), qPrintable(seen[9]));
        QCOMPARE(snapshots(), before + 1);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, QString("Imported 2 rows into ''Current works''."));
        QVERIFY(!Exchange::frmImport::instance());
        QTRY_COMPARE(grid->view()->model()->rowCount(), 5);
        const QList<QStringList> rows = tableRows(p.dataPath("Current.mdb"), *Exchange::TableNamed("Current works"));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[2].mid(0, 2), (QStringList{"2020-02-02", "Imported one"}));
        QCOMPARE(rows[3][0], QString("2021-03-04"));
    }
};

QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
