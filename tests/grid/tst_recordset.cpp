// The record set over a real database file: its order, lazy reading, the
// record source text, the works filters, changes by row, dates, and moving a
// record between the two works databases in one transaction.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/frmCreateDatabases.h"
#include "base/CodeMod.h"
#include "grid/RecordSet.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using Engine::Database;
using Views::DataSource;
using Views::RecordSet;
using Views::Where;

namespace {

// A works database of the program's own layout in the data folder.
QString makeWorks(TestProgram& p, const QString& file = "Current.mdb")
{
    (void)p;
    const QString path = CodeMod::CreateDataFolderPathname(file); // makes the folder
    // The file and its table are made in this order, and only after the path call above has made
    // the folder they go in.
    frmCreateDatabases::CreateDatabaseShell(path, file);
    frmCreateDatabases::CreateTableAppendFields(path, file);
    return path;
}

// Tests fill this by position, in the order date, title, submitted, status, number. The table's
// other three fields are left out of the insert, so they stay null in each work added this way.
struct Work {
    QString date; // as stored: yyyy-MM-dd or empty
    QString title;
    QString submitted;
    QString status;
    // A 0 is bound as null in addWorks, and an integer key given null takes the next free number.
    qint64 number = 0; // 0: the engine's next
};

// Adds the works in list order. In a new table with no numbers given, the first work gets key 1,
// the second key 2 and so on, and many tests count on this when they work out the expected
// bookmarks.
void addWorks(const QString& path, const QList<Work>& works)
{
    Database db(path, Database::OpenMode::ReadWrite);
    // One transaction covers the whole list, so a thousand works cost one commit, and an insert
    // that throws leaves the function before the commit.
    Engine::Transaction t(db);
    for (const Work& w : works)
        db.exec("INSERT INTO [Current] ([Date ], [Title], [Submitted], [Status], [Record Number]) VALUES (?, ?, ?, ?, ?)",
                {w.date.isEmpty() ? QVariant() : QVariant(w.date), w.title, w.submitted, w.status,
                 w.number ? QVariant(qlonglong(w.number)) : QVariant()});
    t.commit();
}

// Gives one field of each row as display text, in the set's order. It asks for recordCount, so the
// full key list is taken over here; do not use it where a test must look at a partly loaded set.
// The field must exist, as the index is passed on unchecked.
QStringList column(const RecordSet& rs, const QString& field)
{
    QStringList out;
    const int f = rs.fieldIndex(field);
    for (int r = 0; r < rs.recordCount(); ++r)
        out << RecordSet::displayText(rs.value(r, f), rs.field(f).type);
    return out;
}

// Reads the file through its own connection and not through a record set, so a test sees what was
// really stored. Each entry is key and title, such as "7:Goes", in key order.
QStringList titlesIn(const QString& path)
{
    Database db(path, Database::OpenMode::ReadOnly);
    QStringList out;
    auto s = db.prepare("SELECT [Record Number], [Title] FROM [Current] ORDER BY [Record Number]");
    while (s.step())
        out << QString::number(s.int64(0)) + ":" + s.text(1);
    return out;
}

} // namespace

// Each test builds its own files and then works on them. Bare field numbers in the calls follow
// the table's layout: 0 is the date, 1 Title, 2 Subject, 3 Genre, 4 Submitted, 5 Status, 6
// Minutiae and 7 Record Number.
class TestRecordSet : public QObject {
    Q_OBJECT
private slots:
    void fieldsFromTheTable()
    {
        TestProgram p;
        RecordSet rs(makeWorks(p), "Current", Where(), "Date ");
        QCOMPARE(rs.fieldCount(), 8);
        // Name, type and size in the order the table declares them. A change of order here would
        // also shift the bare field numbers the other tests use.
        const QList<std::tuple<QString, int, int>> want = {
            {"Date ", dbDate, 8}, {"Title", dbText, 200}, {"Subject", dbText, 35}, {"Genre", dbText, 35},
            {"Submitted", dbText, 40}, {"Status", dbText, 10}, {"Minutiae", dbText, 4000}, {"Record Number", dbLong, 4}};
        for (int i = 0; i < want.size(); ++i) {
            QCOMPARE(rs.field(i).name, std::get<0>(want[i]));
            QCOMPARE(rs.field(i).type, std::get<1>(want[i]));
            QCOMPARE(rs.field(i).size, std::get<2>(want[i]));
        }
        QCOMPARE(rs.keyField(), 7);
        // Field names are matched without regard to case, but blanks count.
        QCOMPARE(rs.fieldIndex("record number"), 7);
        QCOMPARE(rs.fieldIndex("Date"), -1); // the field is "Date " with its blank
    }

    // Text without regard to case for every letter (accented letters after
    // the plain ones, each whatever its case), dates by date (not by their
    // text), ties by the record's key.
    void ordering()
    {
        TestProgram p;
        const QString path = makeWorks(p);
        // The keys run from 1 to 10 in this order, which settles the ties: "apple" has key 4 and
        // "Apple" key 7, "Émile" key 2 and "ÉMILE" key 6.
        addWorks(path, {{"2001-03-04", "zebra", "", "", 0}, {"1999-01-02", "Émile", "", "", 0},
                        {"2000-12-31", "éclair", "", "", 0}, {"1998-07-04", "apple", "", "", 0},
                        {"2010-01-01", "Banana", "", "", 0}, {"2000-12-31", "ÉMILE", "", "", 0},
                        {"", "Apple", "", "", 0}, {"2011-01-01", "zebra Émile", "", "", 0},
                        {"2011-01-02", "ZEBRA éclair", "", "", 0}, {"2011-01-03", "Bananas", "", "", 0}});
        // The two titles that begin with zebra and a blank show that case is ignored past the
        // first letter too: "éclair" comes before "Émile" because c precedes m. By plain character
        // codes the capital É would come first.
        RecordSet byTitle(path, "Current", Where(), "Title");
        QCOMPARE(column(byTitle, "Title"), (QStringList{"apple", "Apple", "Banana", "Bananas", "zebra", "ZEBRA éclair", "zebra Émile",
                                                          "éclair", "Émile", "ÉMILE"}));
        // The missing date comes first. Sorted by the text shown, "01/01/2010" would come before
        // "07/04/1998", so this order can only come from the dates themselves.
        RecordSet byDate(path, "Current", Where(), "Date ");
        QCOMPARE(column(byDate, "Date "), (QStringList{"", "07/04/1998", "01/02/1999", "12/31/2000", "12/31/2000",
                                                       "03/04/2001", "01/01/2010", "01/01/2011", "01/02/2011", "01/03/2011"}));
        // Rows 3 and 4 share 12/31/2000; key 3 ("éclair") precedes key 6 ("ÉMILE").
        QCOMPARE(column(byDate, "Title").mid(3, 2), (QStringList{"éclair", "ÉMILE"}));
    }

    // Opening reads only the keys; values come a block at a time when asked.
    void readsValuesOnlyWhenAsked()
    {
        TestProgram p;
        const QString path = makeWorks(p);
        QList<Work> works;
        // The number is padded to four digits so that text order equals number order. Row r then
        // holds "Title r" and key r + 1, which the checks below rely on.
        for (int i = 0; i < 1000; ++i)
            works << Work{"2001-01-01", QString("Title %1").arg(i, 4, 10, QChar('0')), "", "", 0};
        addWorks(path, works);
        RecordSet rs(path, "Current", Where(), "Title");
        QCOMPARE(rs.recordCount(), 1000);
        QCOMPARE(rs.rowsRead(), 0);
        QCOMPARE(rs.value(500, 1).toString(), QString("Title 0500"));
        // One value may bring in a block of at most 64 rows, not the whole table.
        QVERIFY(rs.rowsRead() > 0 && rs.rowsRead() <= 64);
        QCOMPARE(rs.value(999, 7).toLongLong(), 1000LL);
        QCOMPARE(rs.bookmark(999), 1000LL);
        // Key 501 belongs to row 500. Neither this nor bookmark needs field values, so the limit
        // below is two blocks of 64: one for row 500 and one for row 999.
        QCOMPARE(rs.rowOfBookmark(501), 500);
        QVERIFY(rs.rowsRead() <= 128);
    }

    // A large set opens with its first screen; the rest of the keys arrive
    // from the worker through the event loop, in the order a full read
    // gives: case-blind for every letter, ties by the key.
    void firstScreenThenTheWholeList()
    {
        TestProgram p;
        const QString path = makeWorks(p);
        // The stems mix case pairs, accented letters and a ligature, so that an order which folds
        // only the plain letters would differ from the expected one.
        static const char* const stems[] = {"éclair", "Émile", "ÉMILE", "eagle", "Eagle", "über", "Ubu", "ubu", "zebra",
                                            "Zebra", "ñu", "Ñandú", "apple", "Apple", "ångström", "Ålborg", "oeuvre", "Œuvre"};
        const int count = 600;
        QList<Work> works;
        QList<QPair<QString, qint64>> expected;
        for (int i = 0; i < count; ++i) {
            // With 18 stems and 7 endings the same title returns every 126 works, so 600 works
            // hold each title four or five times. These ties, and those between case variants,
            // test the ordering by key.
            const QString title = QString::fromUtf8(stems[i % 18]) + QString(" %1").arg(i % 7);
            works << Work{"", title, "", "", 0};
            expected << qMakePair(title, qint64(i + 1));
        }
        addWorks(path, works);
        // The list starts in key order and the sort is stable, so titles that compare equal stay
        // in key order. That is the tie rule the set must follow.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return Engine::compareNoCase(a.first, b.first) < 0; });

        RecordSet rs(path, "Current", Where(), "Title");
        int heard = 0;
        // Starts as true so that the check for false below also proves the handler was given
        // false.
        bool reordered = true;
        // The handler is set before the event loop runs again, so the arrival of the keys cannot
        // be missed.
        rs.setKeysCompleteHandler([&](bool r) {
            ++heard;
            reordered = r;
        });
        QCOMPARE(rs.loadedCount(), RecordSet::FirstScreenRows);
        QVERIFY(!rs.keysComplete());
        // The loop goes by loadedCount because recordCount has to know the whole list and would
        // end the partly loaded state being tested.
        for (int r = 0; r < rs.loadedCount(); ++r)
            QCOMPARE(rs.bookmark(r), expected[r].second);
        QVERIFY(!rs.keysComplete()); // the first screen's rows need no wait
        // This keeps the event loop running while it waits; a plain check would never let the
        // worker's keys be delivered.
        QTRY_VERIFY(rs.keysComplete());
        QCOMPARE(heard, 1);
        QVERIFY(!reordered);
        QCOMPARE(rs.loadedCount(), count);
        for (int r = 0; r < count; ++r)
            QCOMPARE(rs.bookmark(r), expected[r].second);

        // A question about every row takes the list over at once.
        RecordSet asked(path, "Current", Where(), "Title");
        QVERIFY(!asked.keysComplete());
        // The last record's row is known only from the full list, so the call completes it without
        // the event loop. The check after it shows that the state has changed by the time the call
        // returns.
        QCOMPARE(asked.rowOfBookmark(expected.last().second), count - 1);
        QVERIFY(asked.keysComplete());
        // The pattern matches a plain e in either case but not é. Of the 18 stems only "eagle" and
        // "Eagle" qualify, each used 34 times in 600 works, so 68 rows are expected.
        RecordSet counted(path, "Current", Where::constant(" WHERE [Title] LIKE 'e*' "), "Title");
        const auto eagles = std::count_if(works.begin(), works.end(), [](const Work& w) { return w.title.startsWith("eagle", Qt::CaseInsensitive); });
        QCOMPARE(counted.recordCount(), int(eagles));
        // A set closed while its worker reads goes at once.
        { RecordSet dropped(path, "Current", Where(), "Title"); }
    }

    // Before the whole list arrives, the last screen's keys (read in reverse
    // order beside the first screen) join the known rows after the first
    // screen's, each record once; when the list arrives they are its last
    // rows, unless the file changed in between (then the set says so).
    void lastRowsBeforeTheWholeList_data()
    {
        // The count is the number of works in the file; the flag says whether another connection
        // adds one before the full list is delivered.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("changedMeanwhile");
        QTest::newRow("two screens and more") << 600 << false;
        QTest::newRow("screens overlapping") << 200 << false;
        QTest::newRow("a record added meanwhile") << 600 << true;
    }
    void lastRowsBeforeTheWholeList()
    {
        QFETCH(int, count);
        QFETCH(bool, changedMeanwhile);
        TestProgram p;
        const QString path = makeWorks(p);
        QList<Work> works;
        // Titles count down while keys count up: of 600 works, key 1 is "Title 0600" and key 600
        // is "Title 0001". Keys mixed up with row numbers would therefore show at once.
        for (int i = 0; i < count; ++i)
            works << Work{"", QString("Title %1").arg(count - i, 4, 10, QChar('0')), "", "", 0}; // reverse key order
        addWorks(path, works);

        // The hold must be in place before the set opens; otherwise a fast worker could complete
        // the list before the partial state is examined.
        RecordSet::holdKeyLoaders(true);
        // A failed check returns from the function early, and the hold applies to all record sets.
        // Without this guard one failure here would stall the sets of later tests.
        auto release = qScopeGuard([] { RecordSet::holdKeyLoaders(false); });
        RecordSet rs(path, "Current", Where(), "Title");
        int heard = 0;
        bool reordered = false;
        rs.setKeysCompleteHandler([&](bool r) {
            ++heard;
            reordered = r;
        });
        const int screen = RecordSet::FirstScreenRows;
        QCOMPARE(rs.loadedCount(), screen);
        // When less than a full screen is left after the first one, only those remaining rows are
        // added, since the two ranges overlap and no record may appear twice.
        const int last = std::min(screen, count - screen);
        QCOMPARE(rs.showLastRows(), last);
        QCOMPARE(rs.showLastRows(), 0); // shown already
        QCOMPARE(rs.lastRowsShown(), last);
        QCOMPARE(rs.loadedCount(), screen + last);
        QVERIFY(!rs.keysComplete());
        // Row r of the list is "Title r+1", the work with key count - r.
        for (int r = 0; r < rs.loadedCount(); ++r) {
            // Rows of the first screen keep their place; the others are counted back from the end.
            // The last loaded row, r = loadedCount - 1, gives count - 1, and its key is 1.
            const int listRow = r < screen ? r : count - (rs.loadedCount() - r);
            QCOMPARE(rs.bookmark(r), qint64(count - listRow));
            QCOMPARE(rs.value(r, rs.fieldIndex("Title")).toString(), QString("Title %1").arg(listRow + 1, 4, 10, QChar('0')));
        }
        // "Zulu" sorts after every "Title" and is added while the worker is held, so the last rows
        // already shown are no longer the end of the list.
        if (changedMeanwhile)
            addWorks(path, {Work{"", "Zulu", "", "", 0}});
        RecordSet::holdKeyLoaders(false);
        QTRY_VERIFY(rs.keysComplete());
        // The handler is called once even though the last rows had been shown earlier.
        QCOMPARE(heard, 1);
        QCOMPARE(reordered, changedMeanwhile);
        // Once the list is complete the last screen is no longer a separate group; its rows are
        // ordinary rows of the list.
        QCOMPARE(rs.lastRowsShown(), 0);
        QCOMPARE(rs.loadedCount(), count + (changedMeanwhile ? 1 : 0));
        // This holds in both cases: key 1 has the highest "Title", and an added "Zulu" takes the
        // row after it.
        QCOMPARE(rs.bookmark(count - 1), 1LL);
    }

    // However far the user reads, only a bounded number of row blocks is
    // kept; a row read again after it was let go has the file's values,
    // including changes made since; blocks in use stay.
    void memoryStaysBounded()
    {
        TestProgram p;
        const QString path = makeWorks(p);
        const int count = 20000;
        // One recursive statement makes all the rows, with keys and padded titles rising together,
        // so row r holds "Title r+1". The connection is a temporary and is gone when the statement
        // ends.
        Database(path, Database::OpenMode::ReadWrite)
            .exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO [Current] ([Title]) SELECT printf('Title %05d', i) FROM n")
                      .arg(count));
        RecordSet rs(path, "Current", Where(), "Title");
        const int title = rs.fieldIndex("Title");
        int most = 0;
        // At no more than 64 rows a block, 20000 rows pass through at least 313 blocks. The count
        // is taken after each read to catch a peak during the walk, not just the final state.
        for (int r = 0; r < rs.recordCount(); ++r) {
            QCOMPARE(rs.value(r, title).toString(), QString("Title %1").arg(r + 1, 5, 10, QChar('0')));
            most = std::max(most, rs.cachedBlockCount());
        }
        QVERIFY(most <= RecordSet::MaxCachedBlocks);
        QVERIFY(rs.rowsRead() <= RecordSet::MaxCachedBlocks * 64);
        // The next step depends on this: only a row that was let go is read from the file again.
        QVERIFY(!rs.isRowRead(0));

        // The change comes from another connection and the set is not requeried. The set keeps its
        // key order, so row 0 is still this record, and only its values are fetched anew.
        Database(path, Database::OpenMode::ReadWrite).exec("UPDATE [Current] SET [Title] = 'Changed' WHERE rowid = 1");
        QCOMPARE(rs.value(0, title).toString(), QString("Changed"));
        rs.setValue(1, title, "Mine");
        // Row 0 is touched every 500 rows, about eight blocks of 64, while 10000 other rows go by.
        // That use must be enough to keep its block, although it was loaded before the others.
        for (int r = count / 2; r < count; ++r) {
            rs.value(r, title);
            if (r % 500 == 0)
                rs.value(0, title); // the first block stays in use
        }
        QVERIFY(rs.isRowRead(0));
        QVERIFY(rs.cachedBlockCount() <= RecordSet::MaxCachedBlocks);
        // The value written through the set must survive the long walk, whether its block was kept
        // or read again.
        QCOMPARE(rs.value(1, title).toString(), QString("Mine"));
        QCOMPARE(rs.value(count - 1, title).toString(), QString("Title %1").arg(count));
    }

    // What the program opens stays the stock sqlite3 tool's: it can write
    // into and read every table of every database afterwards, while the
    // program's sets are still open.
    void stockToolWritesAndReadsEveryTable()
    {
        TestProgram p;
        CreateMainDatabasesAndDefaults();
        const QString cli = QStandardPaths::findExecutable("sqlite3");
        // The test needs the sqlite3 tool on the search path and fails without it; it is not
        // skipped.
        QVERIFY(!cli.isEmpty());
        const QDir data(QFileInfo(p.dataPath("Current.mdb")).absolutePath());
        const QStringList files = data.entryList({"*.mdb"}, QDir::Files);
        QVERIFY(files.size() >= 7);
        // Holds the sets open until the test ends, so each tool run meets the sets opened so far,
        // including the one on its own table.
        std::vector<std::unique_ptr<RecordSet>> open;
        for (const QString& file : files) {
            const QString path = data.filePath(file);
            QStringList tables;
            {
                Database db(path, Database::OpenMode::ReadOnly);
                // Tables whose names begin with sqlite_ belong to the engine and are left out.
                Engine::Statement s = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
                while (s.step())
                    tables << s.text(0);
            }
            QVERIFY2(!tables.isEmpty(), qPrintable(file));
            for (const QString& table : tables) {
                // Tables differ in their fields, so the set is sorted by whichever field comes
                // first.
                open.push_back(std::make_unique<RecordSet>(path, table, Where(), RecordSet::TableFields(path, table).first().name));
                QCOMPARE(open.back()->recordCount(), 0);
                QProcess tool;
                // Every field takes its default, so one statement fits all tables. The set has
                // just shown the table empty, so the tool must count exactly 1. A lock still held
                // by an open set would make the insert fail and give a non-zero exit code.
                tool.start(cli, {path, QString("INSERT INTO [%1] DEFAULT VALUES; SELECT count(*) FROM [%1];").arg(table)});
                QVERIFY(tool.waitForFinished(30000));
                QVERIFY2(tool.exitCode() == 0, qPrintable(file + ": " + tool.readAllStandardError()));
                QCOMPARE(tool.readAllStandardOutput().trimmed(), QByteArray("1"));
                // The set keeps its old list until it is requeried.
                open.back()->requery();
                QCOMPARE(open.back()->recordCount(), 1);
            }
        }
    }

    // A set gives its connection up idle when it goes, and the next set of
    // the file takes it, the table's layout kept: a field the sqlite3 tool
    // added since, and its rows, are still seen.
    void nextSetSeesWhatTheToolChanged()
    {
        TestProgram p;
        const QString path = makeWorks(p);
        addWorks(path, {{"2001-01-01", "First", "", "", 0}});
        {
            // The inner scope matters: the set must be gone before the idle connection is counted
            // and before the tool changes the table.
            RecordSet rs(path, "Current", Where(), "Title");
            QCOMPARE(rs.fieldCount(), 8);
            QCOMPARE(column(rs, "Title"), QStringList{"First"});
        }
        QCOMPARE(Engine::IdleConnectionCount(path), 1);
        QProcess tool;
        // The tool alters the table while the program's idle connection to the file still exists,
        // so a layout kept from before is now out of date.
        tool.start(QStandardPaths::findExecutable("sqlite3"),
                   {path, "ALTER TABLE [Current] ADD COLUMN [Shelf] VARCHAR(12); INSERT INTO [Current] ([Title], [Shelf]) VALUES ('Second', 'top');"});
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        RecordSet rs(path, "Current", Where(), "Title");
        // The count drops from 1 to 0 because the new set took over the idle connection, yet the
        // nine fields below show that it noticed the new layout.
        QCOMPARE(Engine::IdleConnectionCount(path), 0);
        QCOMPARE(rs.fieldCount(), 9);
        QCOMPARE(rs.field(8).name, QString("Shelf"));
        QCOMPARE(rs.field(8).size, 12);
        QCOMPARE(column(rs, "Title"), (QStringList{"First", "Second"}));
        // "First" was stored before the field existed, so its value is null and is shown as empty
        // text.
        QCOMPARE(column(rs, "Shelf"), (QStringList{"", "top"}));
    }

    void recordSourceText_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("text");
        // Two blanks before ORDER BY are intended: one stands on each side of the filter, and both
        // remain when the filter is empty. A filter with its own outer blanks likewise gets two at
        // each end.
        QTest::newRow("no filter") << "Current" << "" << "Title" << " SELECT * FROM [Current]  ORDER BY [Title]";
        QTest::newRow("date field") << "Current" << "" << "Date " << " SELECT * FROM [Current]  ORDER BY [Date ]";
        QTest::newRow("filter") << "Current" << " WHERE [Status] LIKE 'C' OR [Status] LIKE 'Complete' " << "Title"
                                << " SELECT * FROM [Current]  WHERE [Status] LIKE 'C' OR [Status] LIKE 'Complete'  ORDER BY [Title]";
    }
    void recordSourceText()
    {
        QFETCH(QString, table);
        QFETCH(QString, where);
        QFETCH(QString, sort);
        QFETCH(QString, text);
        TestProgram p;
        RecordSet rs(makeWorks(p), table, Where::constant(where), sort);
        QCOMPARE(rs.recordSource(), text);
        // The data source builds the same text with no database name set and no refresh, so the
        // text does not depend on an open set.
        DataSource source("datCurrent");
        source.setRecordSource(table, Where::constant(where), sort);
        QCOMPARE(source.recordSource(), text);
    }

    void worksFilters_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("shown");
        // The star stands for any run of characters, so any text with two slashes passes, even
        // "sent 1/2/99 by mail", while "1-2-99" does not. A pattern without a star must match the
        // whole text, whatever its case: "YES" passes and "Yes please" does not.
        const QString submitted = " WHERE [Submitted] LIKE '*/*/*' OR [Submitted] LIKE 'Yes' ";
        QTest::newRow("submitted") << submitted << "Submitted"
                                   << QStringList{"yes", "1/2/99", "no", "pending", "1-2-99", "YES", "3/14/1998", "", "Yes please", "sent 1/2/99 by mail"}
                                   << QStringList{"1/2/99", "3/14/1998", "sent 1/2/99 by mail", "yes", "YES"};
        // "In" is refused because neither pattern has a star: it is more than "I" and less than
        // "Incomplete".
        QTest::newRow("incomplete") << " WHERE [Status] LIKE 'I' OR [Status] LIKE 'Incomplete' " << "Status"
                                    << QStringList{"I", "i", "Incomplete", "INCOMPLETE", "C", "Complete", "", "In"}
                                    << QStringList{"I", "i", "Incomplete", "INCOMPLETE"};
        QTest::newRow("complete") << " WHERE [Status] LIKE 'C' OR [Status] LIKE 'Complete' " << "Status"
                                  << QStringList{"I", "c", "Complete", "complete", "Completed", ""}
                                  << QStringList{"c", "Complete", "complete"};
    }
    void worksFilters()
    {
        QFETCH(QString, where);
        QFETCH(QString, field);
        QFETCH(QStringList, values);
        QFETCH(QStringList, shown);
        TestProgram p;
        const QString path = makeWorks(p);
        QList<Work> works;
        // Each value is also stored as the title, so the rows that pass can be listed by title
        // whichever field the filter tests.
        for (const QString& v : values)
            works << Work{"2001-01-01", v, field == "Submitted" ? v : "", field == "Status" ? v : "", 0};
        addWorks(path, works);
        RecordSet rs(path, "Current", Where::constant(where), "Record Number");
        QStringList got = column(rs, "Title");
        // The set comes in key order and the expected list does not, so both are sorted before
        // they are compared.
        got.sort(Qt::CaseInsensitive);
        shown.sort(Qt::CaseInsensitive);
        QCOMPARE(got, shown);
    }

    // Each change goes to the file at once and reads back from a new set.
    void changesRoundTrip()
    {
        TestProgram p;
        const QString path = makeWorks(p);
        addWorks(path, {{"2001-01-01", "First", "", "", 0}, {"2002-02-02", "Second", "", "", 0}});
        RecordSet rs(path, "Current", Where(), "Title");
        rs.setValue(0, 1, "First, revised");
        // A date may be given as month/day/year text or as a date value; the text is turned into a
        // real date, as the two checks below show.
        rs.setValue(0, 0, "1/2/1999");
        rs.setValue(1, 0, QDate(2003, 3, 3));
        rs.setValue(1, 5, "");
        QCOMPARE(rs.value(0, 0).toDate(), QDate(1999, 1, 2));
        QCOMPARE(RecordSet::displayText(rs.value(0, 0), dbDate), QString("01/02/1999"));

        // An explicit Record Number is kept; without one the engine gives the next.
        const int added = rs.addNew({"07/04/2001", "Third", "", "", "yes", "C", "", 500});
        QCOMPARE(added, 2);
        QCOMPARE(rs.value(added, 7).toLongLong(), 500LL);
        // The year-first form of a date is taken as well. The highest key is now 500, so the
        // engine gives 501.
        const int next = rs.addNew({"2001-07-05", "Fourth"});
        QCOMPARE(rs.value(next, 7).toLongLong(), 501LL);
        QVERIFY(rs.value(next, 2).isNull()); // a position not given stays empty
        rs.deleteRow(1); // "Second"
        QCOMPARE(rs.recordCount(), 3);

        // A new set sorts from the file, so "Fourth" (key 501) comes before "Third" (key 500),
        // although it was added later.
        RecordSet again(path, "Current", Where(), "Title");
        QCOMPARE(column(again, "Title"), (QStringList{"First, revised", "Fourth", "Third"}));
        QCOMPARE(column(again, "Date "), (QStringList{"01/02/1999", "07/05/2001", "07/04/2001"}));
        QCOMPARE(column(again, "Record Number"), (QStringList{"1", "501", "500"}));
        QCOMPARE(titlesIn(path), (QStringList{"1:First, revised", "500:Third", "501:Fourth"}));

        // requery picks up a change made by another connection.
        addWorks(path, {{"2004-04-04", "Aardvark", "", "", 0}});
        // Still 3: the open set does not see the other connection's record until requery reads the
        // list again.
        QCOMPARE(again.recordCount(), 3);
        again.requery();
        QCOMPARE(column(again, "Title").first(), QString("Aardvark"));
    }

    // A text that is no date is refused with 16389 and changes nothing.
    void invalidDateIsRefused()
    {
        TestProgram p;
        const QString path = makeWorks(p);
        addWorks(path, {{"2001-01-01", "First", "", "", 0}});
        RecordSet rs(path, "Current", Where(), "Title");
        // One text has the form of a date but names a day that does not exist; the other is no
        // date at all. Both must give the same error number.
        for (const QVariant& bad : {QVariant("2/30/2001"), QVariant("soon")}) {
            try {
                rs.setValue(0, 0, bad);
                // Reached only if setValue did not throw.
                QFAIL("no error");
            } catch (const QbxError& e) {
                QCOMPARE(e.number(), 16389);
            }
        }
        try {
            // Text dates are read month first, so 31 is no month; the text is not tried again as
            // day first. The check of the record count below shows that no part of the new row was
            // stored.
            rs.addNew({"31/12/2001", "Bad"});
            QFAIL("no error");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 16389);
        }
        RecordSet again(path, "Current", Where(), "Title");
        QCOMPARE(column(again, "Date "), QStringList{"01/01/2001"});
        QCOMPARE(again.recordCount(), 1);
    }

    // findFirst: Record Number given as the text "12", exact text on a text field.
    void findFirstRow()
    {
        TestProgram p;
        const QString path = makeWorks(p);
        addWorks(path, {{"2001-01-01", "Beta", "", "", 12}, {"2001-01-02", "Alpha", "", "", 13}, {"2001-01-03", "alpha", "", "", 14}});
        // The rows are "Alpha" (13), "alpha" (14) and "Beta" (12): equal but for case, the first
        // two are ordered by key.
        RecordSet rs(path, "Current", Where(), "Title");
        QCOMPARE(rs.findFirst(7, "12"), 2);
        QCOMPARE(rs.findFirst(7, 13), 0);
        QCOMPARE(rs.findFirst(7, "99"), -1);
        QCOMPARE(rs.findFirst(1, "alpha"), 1);
        // The search is stricter than the sort: case counts, and a beginning such as "Alph" is no
        // match.
        QCOMPARE(rs.findFirst(1, "ALPHA"), -1);
        QCOMPARE(rs.findFirst(1, "Alph"), -1);
        // The date is compared by value, so text without leading zeros finds the record.
        QCOMPARE(rs.findFirst(0, "1/2/2001"), 0);
        // None of the searches loaded any row values into the set.
        QCOMPARE(rs.rowsRead(), 0);
    }

    void missingTableOrField_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sort");
        QTest::newRow("sort field") << "Current" << "Titel";
        QTest::newRow("date without its blank") << "Current" << "Date";
        QTest::newRow("table") << "Markets" << "Title";
    }
    void missingTableOrField()
    {
        QFETCH(QString, table);
        QFETCH(QString, sort);
        TestProgram p;
        const QString path = makeWorks(p);
        // The error must come from the constructor itself, not from the first later read.
        QVERIFY_THROWS_EXCEPTION(QbxError, RecordSet(path, table, Where(), sort));
    }

    // The data source opens a new set on each refresh and says so; a failed
    // refresh keeps the set it had.
    void dataSourceRefresh()
    {
        TestProgram p;
        const QString path = makeWorks(p);
        addWorks(path, {{"2001-01-01", "One", "", "", 0}});
        DataSource source("datCurrent");
        QSignalSpy refreshed(&source, &DataSource::refreshed);
        source.setDatabaseName(path);
        source.setRecordSource("Current", Where(), "Title");
        source.refresh();
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(source.recordset()->recordCount(), 1);
        RecordSet* first = source.recordset();
        // Setting a new source does not touch the open set; only refresh tries it. After the
        // failure the old set is still in place, and the signal count stays at 1.
        source.setRecordSource("Current", Where(), "Nothing");
        QVERIFY_THROWS_EXCEPTION(QbxError, source.refresh());
        QCOMPARE(source.recordset(), first);
        QCOMPARE(refreshed.count(), 1);
    }

    // A work moves with its Record Number; afterwards it is in exactly one file.
    void moveRecordBetweenDatabases()
    {
        TestProgram p;
        const QString current = makeWorks(p, "Current.mdb");
        const QString historic = makeWorks(p, "Historic.mdb");
        addWorks(current, {{"2001-01-01", "Stays", "", "", 3}, {"2001-01-02", "Goes", "1/2/99", "C", 7}});
        RecordSet::MoveRecord(current, historic, "Current", 7);
        QCOMPARE(titlesIn(current), QStringList{"3:Stays"});
        QCOMPARE(titlesIn(historic), QStringList{"7:Goes"});
        RecordSet moved(historic, "Current", Where(), "Title");
        // Fields that were never filled arrive as null, not as empty text, and the date and key
        // come back with their own types.
        QCOMPARE(moved.rowValues(0), (QVariantList{QDate(2001, 1, 2), "Goes", QVariant(), QVariant(), "1/2/99", "C", QVariant(), 7LL}));

        // And back again through an open record set.
        moved.moveRowTo(0, current);
        QCOMPARE(moved.recordCount(), 0);
        QCOMPARE(titlesIn(current), (QStringList{"3:Stays", "7:Goes"}));
        QCOMPARE(titlesIn(historic), QStringList{});
    }

    // A failure at any step leaves the record where it was, once.
    void moveRecordFailsWhole_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("number taken in the target") << "duplicate";
        QTest::newRow("delete refused in the source") << "trigger";
        QTest::newRow("no such record") << "missing";
        QTest::newRow("target not a database") << "garbage";
    }
    void moveRecordFailsWhole()
    {
        QFETCH(QString, fault);
        TestProgram p;
        const QString current = makeWorks(p, "Current.mdb");
        const QString historic = makeWorks(p, "Historic.mdb");
        addWorks(current, {{"2001-01-02", "Goes", "", "", 7}});
        QStringList historicBefore;
        qint64 rowid = 7;
        if (fault == "duplicate") {
            // The target already has key 7, so the copy cannot be inserted.
            addWorks(historic, {{"1999-09-09", "Other", "", "", 7}});
            historicBefore = {"7:Other"};
        } else if (fault == "trigger") {
            Database db(current, Database::OpenMode::ReadWrite);
            // The trigger stops the delete in the source. A copy already made in the target must
            // then be undone too, which is why both files need to share one transaction.
            db.exec("CREATE TRIGGER keep BEFORE DELETE ON [Current] BEGIN SELECT RAISE(ABORT, 'kept'); END");
        } else if (fault == "missing") {
            rowid = 8;
        } else if (fault == "garbage") {
            QFile::remove(historic);
            QFile f(historic);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // These bytes have no SQLite header, so the file cannot be read as a database.
            f.write(QByteArray(4096, 'x'));
        }
        QVERIFY_THROWS_EXCEPTION(QbxError, RecordSet::MoveRecord(current, historic, "Current", rowid));
        QCOMPARE(titlesIn(current), QStringList{"7:Goes"});
        // The damaged file cannot be queried, so its titles are not compared.
        if (fault != "garbage")
            QCOMPARE(titlesIn(historic), historicBefore);
        // A journal file left behind would mean that a transaction on that file was neither
        // committed nor rolled back.
        QVERIFY(!QFile::exists(current + "-journal"));
        QVERIFY(!QFile::exists(historic + "-journal"));
    }
};

// Supplies main with an application object, which the tests that wait for keys from the worker
// need for their event loop.
QTEST_MAIN(TestRecordSet)
#include "tst_recordset.moc"
