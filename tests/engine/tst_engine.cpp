// The engine layer: journal mode on every open, the case-blind collation and
// LIKE for every letter, identifier quoting, bound values, transactions, and
// clear errors for files that aren't databases.
#include "TestSupport.h"
#include "engine/Engine.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <random>

using Engine::Database;

namespace {
// Gives an empty array when the file can't be opened, so a missing file and an empty one look
// alike to the caller.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Replaces the whole content. The file is closed on return, so the bytes are on hand for the
// engine. A failed QVERIFY returns from this helper only, not from the test that called it.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Tests the engine layer on real files in temporary folders. Connections are opened in one of the
// modes ReadWrite, ReadOnly or Create, and several tests use Create for a second connection
// because such a one is neither taken from the idle connections nor kept among them. The idle
// connections and their lifetime are shared by the whole process, so a test that changes the
// lifetime sets it again at its end. Failures arrive as QbxError, and the tests check its number,
// source and description.
class TestEngine : public QObject {
    Q_OBJECT
private slots:
    // A super-journal no hot journal names is a leftover of a crash and
    // goes; one a journal still names stays for the engine's roll-back.
    void orphanSuperJournalsAreRemoved()
    {
        QTemporaryDir dir;
        writeBytes(dir.filePath("Current.mdb-mj0A1B2C3D"), "x");
        writeBytes(dir.filePath("Current.mdb-mj99887766"), "y");
        // A journal counts as hot only if it begins with these eight bytes. The length is given
        // explicitly because the bytes are raw data and not text.
        const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
        // The journal belongs to Historic.mdb but names a super-journal called after Current.mdb.
        // A commit over several files shares one super-journal, so the journals of all databases
        // in the folder have to be searched.
        writeBytes(dir.filePath("Historic.mdb-journal"), magic + "header" + dir.filePath("Current.mdb-mj99887766").toUtf8() + "....");
        // A journal whose header is zeroed isn't hot: the names in it don't count.
        writeBytes(dir.filePath("Markets.mdb-journal"), QByteArray(8, '\0') + dir.filePath("Current.mdb-mj0A1B2C3D").toUtf8());
        writeBytes(dir.filePath("Current.mdb"), "db");
        // Only the file ending in 0A1B2C3D goes, since the single journal that names it has a
        // zeroed header.
        QCOMPARE(Engine::RemoveOrphanSuperJournals(dir.path()), 1);
        QVERIFY(!QFile::exists(dir.filePath("Current.mdb-mj0A1B2C3D")));
        QVERIFY(QFile::exists(dir.filePath("Current.mdb-mj99887766")));
        QVERIFY(QFile::exists(dir.filePath("Current.mdb")));
        QFile::remove(dir.filePath("Historic.mdb-journal"));
        QFile::remove(dir.filePath("Markets.mdb-journal"));
        // With both journals gone nothing names the second super-journal any more, so it is now a
        // leftover too.
        QCOMPARE(Engine::RemoveOrphanSuperJournals(dir.path()), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Current.mdb"});
    }

    // SQLite commits several attached files as one only with rollback journals; in WAL mode each
    // file is atomic by itself. WAL is also recorded in the file and outlasts the connection that
    // set it, so the mode has to be put right on each open.
    void everyOpenUsesRollbackJournal()
    {
        TestProgram p;
        const QString path = p.folder() + "/j.mdb";
        {
            Database db(path, Database::OpenMode::Create);
            QCOMPARE(db.scalar("PRAGMA journal_mode").toString(), QString("delete"));
            // Zero would mean that SQLite no longer waits for data to reach the disk, and a power
            // cut could then spoil the file.
            QVERIFY(db.scalar("PRAGMA synchronous").toInt() != 0);
            db.exec("CREATE TABLE t (x)");
            // Someone else switches the file to WAL ...
            QCOMPARE(db.scalar("PRAGMA journal_mode=WAL").toString(), QString("wal"));
        }
        // ... and the next open puts it back.
        Database db(path, Database::OpenMode::ReadWrite);
        // Leaving WAL needs the file to itself, which is why the first connection is closed by its
        // block before this open.
        QCOMPARE(db.scalar("PRAGMA journal_mode").toString(), QString("delete"));
        QVERIFY(!QFile::exists(path + "-wal"));
    }

    // A connection given up idle is taken by the next open of the file in
    // the same mode, and only as it was opened: one in a transaction, with
    // a statement alive or a file attached is closed instead. What happened
    // to the file meanwhile is judged as a fresh open judges it: another
    // file renamed into its place is read, not the old one, and a file
    // another program switched to WAL is put back to the rollback journal.
    void idleConnectionsAreTakenOnlyAsTheyWereOpened_data()
    {
        QTest::addColumn<QString>("state");
        // Says whether the connection is held idle after release. In the last two rows it is held,
        // and the change to the file happens only afterwards.
        QTest::addColumn<bool>("kept");
        QTest::newRow("as opened") << "plain" << true;
        QTest::newRow("in a transaction") << "transaction" << false;
        QTest::newRow("a statement alive") << "statement" << false;
        QTest::newRow("a file attached") << "attached" << false;
        QTest::newRow("opened to create") << "create" << false;
        QTest::newRow("file renamed over") << "renamed" << true;
        QTest::newRow("file switched to WAL") << "wal" << true;
    }
    // Brings a connection into the given state, releases it and counts the idle ones. Then the
    // file is opened again, and the new connection must behave like a fresh one whether or not an
    // idle one was at hand.
    void idleConnectionsAreTakenOnlyAsTheyWereOpened()
    {
        QFETCH(QString, state);
        QFETCH(bool, kept);
        TestProgram p;
        const QString path = p.folder() + "/i.mdb";
        {
            // Opened to create and therefore never kept idle, so the counts below start from zero.
            Database db(path, Database::OpenMode::Create);
            db.exec("CREATE TABLE [T] ([X])");
            db.exec("INSERT INTO [T] VALUES ('old')");
        }
        // Holds another value in a table of the same name, so a query tells which file is really
        // being read.
        Database other(p.folder() + "/o.mdb", Database::OpenMode::Create);
        other.exec("CREATE TABLE [T] ([X])");
        other.exec("INSERT INTO [T] VALUES ('other')");
        other.close();

        Database db(path, state == "create" ? Database::OpenMode::Create : Database::OpenMode::ReadWrite);
        QCOMPARE(Engine::OpenConnectionCount(path), 1);
        // Declared outside the branches so that the statement and the transaction are still alive
        // when the connection is released.
        Engine::Statement alive;
        std::unique_ptr<Engine::Transaction> transaction;
        if (state == "transaction") {
            transaction = std::make_unique<Engine::Transaction>(db);
            db.exec("INSERT INTO [T] VALUES ('uncommitted')");
        } else if (state == "statement") {
            alive = db.prepare("SELECT [X] FROM [T]");
        } else if (state == "attached") {
            db.attach(p.folder() + "/o.mdb", "other");
        }
        // Gives the connection up for reuse; the object itself is closed from here on, whatever
        // happens to the connection behind it.
        db.release();
        QVERIFY(!db.isOpen());
        QCOMPARE(Engine::OpenConnectionCount(path), 0);
        QCOMPARE(Engine::IdleConnectionCount(path), kept ? 1 : 0);
        // Both objects have outlived the connection they belonged to, and ending them now must not
        // touch it.
        transaction.reset();
        alive = Engine::Statement();

        if (state == "renamed") {
            // std::rename replaces an existing file, which QFile::rename refuses to do. The idle
            // connection still holds the old file open at this point, so its path alone doesn't
            // show the change.
            QVERIFY(std::rename(QFile::encodeName(p.folder() + "/o.mdb").constData(), QFile::encodeName(path).constData()) == 0);
        } else if (state == "wal") {
            Database tool(path, Database::OpenMode::Create); // never an idle one
            QCOMPARE(tool.scalar("PRAGMA journal_mode=WAL").toString(), QString("wal"));
            tool.scalar("SELECT count(*) FROM [T]");
        }
        Database next(path, Database::OpenMode::ReadWrite);
        // The idle connection was either taken over or thrown away, never left beside a new one.
        QCOMPARE(Engine::IdleConnectionCount(path), 0);
        QCOMPARE(Engine::OpenConnectionCount(path), 1);
        // "old" standing alone also shows that the uncommitted row was rolled back when its
        // connection was released.
        QCOMPARE(next.scalar("SELECT group_concat([X]) FROM [T]").toString(), QString(state == "renamed" ? "other" : "old"));
        QCOMPARE(next.scalar("PRAGMA journal_mode").toString(), QString("delete"));
        QVERIFY(next.scalar("PRAGMA synchronous").toInt() != 0);
        QVERIFY(!QFile::exists(path + "-wal"));
        // Only the main file is listed, so nothing attached earlier has come along with the
        // connection.
        QCOMPARE(next.scalar("SELECT count(*) FROM pragma_database_list").toInt(), 1);
        next.release();
        // This connection was opened for reading and writing and is as it was opened, so release
        // keeps it in each of the data rows and there is exactly one to close.
        QCOMPARE(Engine::CloseIdleConnections(path), 1);
        QCOMPARE(Engine::IdleConnectionCount(path), 0);
    }

    // An idle connection is closed once its lifetime is over, so that the
    // file isn't held long after the last window of it went.
    void idleConnectionsAreClosedAfterAWhile()
    {
        TestProgram p;
        const QString path = p.folder() + "/w.mdb";
        // The unnamed connection ends with this statement, and one opened to create isn't kept, so
        // the count below concerns only the next connection.
        Database(path, Database::OpenMode::Create).exec("CREATE TABLE [T] ([X])");
        Engine::SetIdleConnectionLifetime(100);
        // The lifetime applies to the whole process. The guard sets it to 30000 even when a
        // failing comparison returns early.
        const auto restore = qScopeGuard([] { Engine::SetIdleConnectionLifetime(30000); });
        Database db(path, Database::OpenMode::ReadWrite);
        db.release();
        QCOMPARE(Engine::IdleConnectionCount(path), 1);
        // The macro runs the event loop while it waits, so a timer can fire. The limit of 5000 ms
        // leaves a slow machine ample room beyond the 100 ms set above.
        QTRY_COMPARE_WITH_TIMEOUT(Engine::IdleConnectionCount(path), 0, 5000);
    }

    // A table's layout is kept per file and schema version: a change by
    // another program, or another file of the same schema version renamed
    // into the file's place, is read afresh.
    void layoutFollowsTheFile()
    {
        TestProgram p;
        const QString path = p.folder() + "/l.mdb", twin = p.folder() + "/twin.mdb";
        // Reduces a layout to "name type" texts, so that one comparison covers the number, order,
        // names and types of the columns.
        auto names = [](const Database::Layout& l) {
            QStringList out;
            for (const Database::Column& c : l.columns)
                out << c.name + " " + c.declaredType;
            return out;
        };
        Database db(path, Database::OpenMode::Create);
        db.exec("CREATE TABLE [T] ([A] VARCHAR(5), [B] DATETIME)");
        db.exec("CREATE VIEW [V] AS SELECT [A] FROM [T]");
        QCOMPARE(names(db.layout("T")), (QStringList{"A VARCHAR(5)", "B DATETIME"}));
        QCOMPARE(db.layout("T").kind, Database::Layout::Table);
        QCOMPARE(db.layout("V").kind, Database::Layout::View);
        // An unknown name is no error; it gives a layout of the kind None.
        QCOMPARE(db.layout("None").kind, Database::Layout::None);

        {
            // A second connection plays the other program, while db stays open and has the old
            // layout already read.
            Database tool(path, Database::OpenMode::Create);
            tool.exec("ALTER TABLE [T] ADD COLUMN [C] INTEGER");
        }
        QCOMPARE(names(db.layout("T")), (QStringList{"A VARCHAR(5)", "B DATETIME", "C INTEGER"}));
        {
            Database tool(path, Database::OpenMode::Create);
            tool.exec("DROP VIEW [V]");
        }
        // The view was known to db a moment ago, so a remembered answer would still say View.
        QCOMPARE(db.layout("V").kind, Database::Layout::None);
        QCOMPARE(names(db.layout("T")), (QStringList{"A VARCHAR(5)", "B DATETIME", "C INTEGER"}));

        // A file of the same schema version, another layout.
        const int version = db.schemaVersion();
        // The connection must be gone before another file takes this path.
        db.close();
        {
            Database made(twin, Database::OpenMode::Create);
            // Each CREATE TABLE raises the schema version by one, and the last step is left for
            // the table T. With a version of 4, U0, U1 and U2 bring the new file to 3 and T brings
            // it to 4.
            while (made.schemaVersion() < version - 1)
                made.exec(QString("CREATE TABLE [U%1] ([Z])").arg(made.schemaVersion()));
            made.exec("CREATE TABLE [T] ([Q] TEXT)");
            // Guards the premise: with different versions the test would pass without showing
            // anything.
            QCOMPARE(made.schemaVersion(), version);
        }
        QVERIFY(std::rename(QFile::encodeName(twin).constData(), QFile::encodeName(path).constData()) == 0);
        Database again(path, Database::OpenMode::ReadWrite);
        // A layout kept by path and version alone would still give the columns A, B and C.
        QCOMPARE(names(again.layout("T")), (QStringList{"Q TEXT"}));
    }

    void collationIgnoresCaseOfEveryLetter()
    {
        TestProgram p;
        Database db(p.folder() + "/c.mdb", Database::OpenMode::Create);
        db.exec("CREATE TABLE [T] ([Name] TEXT)");
        // SQLite's own NOCASE folds only the 26 plain letters, so the accented words and the
        // ligature need the program's collation.
        for (const char* s : {"zebra", "Émile", "éclair", "apple", "Banana", "ÆSIR", "æble"})
            db.exec("INSERT INTO [T] VALUES (?)", {QString::fromUtf8(s)});
        // orderByClause puts the collation into the query, so the table itself needs no mention of
        // it.
        auto ordered = [&] {
            QStringList out;
            auto s = db.prepare("SELECT [Name] FROM [T]" + Engine::orderByClause("Name"));
            while (s.step())
                out << s.text(0);
            return out;
        };
        // Case is ignored: "Banana" sorts among the b's, "éclair" and "Émile"
        // together, whatever their case.
        const QStringList got = ordered();
        QCOMPARE(got.indexOf("apple"), 0);
        QCOMPARE(got.indexOf("Banana"), 1);
        // Only their being neighbours is tested, not which comes first or where the pair stands
        // among the other words.
        QVERIFY(qAbs(got.indexOf("éclair") - got.indexOf("Émile")) == 1);
        QVERIFY(qAbs(got.indexOf("ÆSIR") - got.indexOf("æble")) == 1);
        // The collation works for equality as well as for sorting: the capitals find the single
        // row "Émile".
        QCOMPARE(db.scalar("SELECT count(*) FROM [T] WHERE [Name] = ? COLLATE QBXNOCASE", {"ÉMILE"}).toInt(), 1);
        // The stored definition never names the collation.
        QVERIFY(!db.tableDefinition("T").contains("QBXNOCASE"));
    }

    // The engine's order is the order of comparing the texts as QString
    // does, case-blind, for any mix of characters: accented and Greek
    // letters, sharp s, letters beyond the basic plane (which sort by their
    // UTF-16 units), private-use characters and text that isn't UTF-8.
    void collationOrderIsTheTextOrder()
    {
        TestProgram p;
        Database db(p.folder() + "/order.mdb", Database::OpenMode::Create);
        db.exec("CREATE TABLE [T] ([Name] TEXT)");
        // Chosen for the places where orders differ. U+1F600 begins with the UTF-16 unit D83D and
        // sorts before U+E000, although its code point is higher and its UTF-8 bytes would sort
        // after it. The three sigmas and the pair U+10400 and U+10428 test case folding beyond
        // simple pairs.
        const QList<char32_t> alphabet{U'a', U'B', U'z', U'Z', U' ', U'0', U'é', U'É', U'e', U'ß', U'ẞ', U'Σ', U'σ', U'ς',
                                       U'Ü', U'ü', U'\U00010400', U'\U00010428', U'\U0001F600', U'\uE000', U'\uFFFD', U'語', U'Œ'};
        // The fixed seed gives the same texts on each run, so a failure can be repeated.
        std::mt19937 random(20261215u);
        {
            // One transaction for all the rows saves a commit to disk for each of them.
            Engine::Transaction t(db);
            for (int i = 0; i < 3000; ++i) {
                QString text;
                // Lengths run from 0 to 5, so empty texts and texts equal but for case turn up
                // often and test the ties.
                const int length = int(random() % 6);
                for (int k = 0; k < length; ++k)
                    text += QString::fromUcs4(&alphabet[random() % alphabet.size()], 1);
                db.exec("INSERT INTO [T] VALUES (?)", {text});
            }
            // The cast keeps raw bytes as text, which brings in broken sequences that a bound
            // QString couldn't carry.
            db.exec("INSERT INTO [T] VALUES (CAST(x'41C328' AS TEXT)), (CAST(x'C3A9E282' AS TEXT)), (CAST(x'C3A941' AS TEXT))");
            t.commit();
        }
        QList<QPair<qint64, QString>> rows;
        // Read as a blob, the bytes come out unaltered and are decoded here in the test. The rowid
        // settles ties, which makes the expected order unique.
        Engine::Statement s = db.prepare("SELECT rowid, CAST([Name] AS BLOB) FROM [T] ORDER BY [Name] COLLATE QBXNOCASE, rowid");
        while (s.step())
            rows << qMakePair(s.int64(0), QString::fromUtf8(s.value(1).toByteArray()));
        QCOMPARE(rows.size(), 3003);
        for (int r = 1; r < rows.size(); ++r) {
            // Neighbours suffice, because an order that holds for each adjacent pair holds for the
            // whole list. Where the texts compare equal the row numbers must rise; if the engine
            // saw a difference that compareNoCase doesn't, they would at some point fall.
            const int c = Engine::compareNoCase(rows[r - 1].second, rows[r].second);
            QVERIFY2(c < 0 || (c == 0 && rows[r - 1].first < rows[r].first),
                     qPrintable(rows[r - 1].second + " / " + rows[r].second));
        }
    }

    // A star or a percent sign stands for a run of characters, which may be empty, and a question
    // mark for exactly one. Everything else must match regardless of case, from the first
    // character to the last. The rows marked as escaped take their pattern from likeContains,
    // which searches for its text literally and anywhere.
    void likeRules_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("escaped");
        QTest::addColumn<bool>("matches");
        QTest::newRow("date slashes") << "*/*/*" << "3/14/1998" << false << true;
        QTest::newRow("dashes aren't slashes") << "*/*/*" << "1-2-99" << false << false;
        QTest::newRow("one slash") << "*/*/*" << "1/2" << false << false;
        QTest::newRow("word any case") << "Yes" << "yES" << false << true;
        QTest::newRow("not a prefix") << "Yes" << "Yes!" << false << false;
        QTest::newRow("accented capital") << "ÉMILE*" << "émile zola" << false << true;
        QTest::newRow("greek") << "*ΣΟΦΙΑ*" << "η σοφια μου" << false << true;
        QTest::newRow("percent is a run") << "a%c" << "abbbc" << false << true;
        QTest::newRow("question one char") << "a?c" << "abc" << false << true;
        QTest::newRow("question not two") << "a?c" << "abbc" << false << false;
        // The character takes four bytes in UTF-8 and two units in UTF-16, yet one question mark
        // covers it.
        QTest::newRow("one char is one code point") << "?" << QString::fromUtf8("\xF0\x9F\x98\x80") << false << true;
        QTest::newRow("empty value, run") << "*" << "" << false << true;
        // The search starts at the first A, finds A, A and then A where b is wanted, and has to
        // begin again one character later, where A, A, B fits. Going on from the point of failure
        // would miss it.
        QTest::newRow("anywhere, after a false start") << "*aab*" << "xAAAB" << false << true;
        QTest::newRow("anywhere, longer than the value") << "*abc*" << "ab" << false << false;
        QTest::newRow("anywhere, at the very end") << "*bc*" << "abC" << false << true;
        // The same pattern must find "100%" and refuse "1000", which it would accept if the
        // percent sign still stood for a run.
        QTest::newRow("literal percent") << Engine::likeContains("100%") << "costs 100% more" << true << true;
        QTest::newRow("literal percent is not a run") << Engine::likeContains("100%") << "costs 1000 more" << true << false;
        QTest::newRow("literal star") << Engine::likeContains("a*b") << "xa*by" << true << true;
        QTest::newRow("literal star not a run") << Engine::likeContains("a*b") << "axxb" << true << false;
        QTest::newRow("literal backslash") << Engine::likeContains("c:\\x") << "C:\\X" << true << true;
        QTest::newRow("literal quote") << Engine::likeContains("it's") << "IT'S" << true << true;
    }

    void likeRules()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, value);
        QFETCH(bool, escaped);
        QFETCH(bool, matches);
        TestProgram p;
        Database db(p.folder() + "/l.mdb", Database::OpenMode::Create);
        // The value is bound before the pattern, in the order of the SQL. Patterns from
        // likeContains mark literal characters with a backslash, which LIKE honours only when
        // ESCAPE names it.
        const QString sql = escaped ? "SELECT ? LIKE ? ESCAPE '\\'" : "SELECT ? LIKE ?";
        QCOMPARE(db.scalar(sql, {value, pattern}).toInt(), matches ? 1 : 0);
    }

    // Over a table the pattern is read once for all rows: every row still
    // gets the answer the rule gives for it alone, whatever its text (plain,
    // accented, outside the basic plane, bytes that aren't UTF-8).
    void likeOverRowsAgreesWithTheRule()
    {
        TestProgram p;
        Database db(p.folder() + "/rows.mdb", Database::OpenMode::Create);
        db.exec("CREATE TABLE [T] ([Name] TEXT)");
        const QStringList names{"Émile zola", "emile", "ÉMILE", "über alles", "Ubu", "η σοφια", QString::fromUtf8("\xF0\x9F\x98\x80x"),
                                "plain ascii", "", "a", "Kiwi"};
        for (const QString& n : names)
            db.exec("INSERT INTO [T] VALUES (?)", {n});
        db.exec("INSERT INTO [T] VALUES (CAST(x'41C328' AS TEXT)), (CAST(x'61E282' AS TEXT)), (CAST(x'61EDA080' AS TEXT))");
        QList<QPair<qint64, QString>> rows;
        {
            // The rows are read once with their raw bytes; the block ends the statement before the
            // searches begin.
            Engine::Statement s = db.prepare("SELECT rowid, CAST([Name] AS BLOB) FROM [T]");
            while (s.step())
                rows << qMakePair(s.int64(0), QString::fromUtf8(s.value(1).toByteArray()));
        }
        for (const QString& pattern : {QString("*émile*"), QString("u*"), QString("?x"), QString("a*"), QString("*"), QString("a?("), QString("*S"),
                                      QString("\u212A*")}) { // the Kelvin sign folds to "k"
            QList<qint64> got, expected;
            Engine::Statement s = db.prepare("SELECT rowid FROM [T] WHERE [Name] LIKE ? ORDER BY rowid");
            // The pattern is bound once and serves the whole scan, which is what lets the engine
            // prepare it a single time.
            s.bind(1, pattern);
            while (s.step())
                got << s.int64(0);
            for (const auto& row : rows)
                if (Engine::likeMatches(pattern, row.second))
                    expected << row.first;
            // Two empty lists would agree without proving anything, so apart from "*S" a pattern
            // must hit at least one row.
            QVERIFY2(!expected.isEmpty() || pattern == "*S", qPrintable(pattern));
            QCOMPARE(got, expected);
        }
    }

    void quotingRefusesWhatCantBeQuoted()
    {
        QCOMPARE(Engine::quoteIdentifier("Date "), QString("[Date ]"));
        QCOMPARE(Engine::quoteIdentifier("E-Mail"), QString("[E-Mail]"));
        // A closing bracket would end the quoted name, and SQLite has no way to escape it inside
        // brackets. An empty name names nothing, and a zero character would end the SQL text.
        for (const QString& bad : {QString("a]b"), QString(), QString("x") + QChar(0)}) {
            try {
                Engine::quoteIdentifier(bad);
                QFAIL("quoted a name that can't be quoted");
            } catch (const QbxError& e) {
                QCOMPARE(e.number(), 5);
            }
        }
    }

    void valuesAreBoundAndRead()
    {
        TestProgram p;
        Database db(p.folder() + "/v.mdb", Database::OpenMode::Create);
        // SQLite doesn't enforce the 5 in VARCHAR(5); the CHECK does that.
        db.exec("CREATE TABLE [T] ([Record Number] INTEGER PRIMARY KEY AUTOINCREMENT, [Date ] DATETIME,"
                " [Title] VARCHAR(5) CHECK(length([Title]) <= 5))");
        // exec returns the number of rows changed. The text holds both kinds of quotes and comes
        // through intact because it is bound and never pasted into the SQL.
        QCOMPARE(db.exec("INSERT INTO [T] ([Date ], [Title]) VALUES (?, ?)", {QDate(2024, 3, 5), "a'\"b"}), 1);
        QCOMPARE(db.lastInsertRowId(), 1);
        db.exec("INSERT INTO [T] ([Date ], [Title]) VALUES (?, ?)", {QVariant(), ""});
        auto s = db.prepare("SELECT [Date ], [Title], [Record Number] FROM [T] ORDER BY [Record Number]");
        QVERIFY(s.step());
        // A date is stored as ISO text and read back as a string, not as a QDate.
        QCOMPARE(s.value(0), QVariant(QString("2024-03-05")));
        QCOMPARE(s.text(1), QString("a'\"b"));
        QCOMPARE(s.columnDeclaredType(0), QString("DATETIME"));
        QVERIFY(s.step());
        QVERIFY(s.isNull(0));
        // An empty text stays an empty text, apart from the NULL that the null QVariant left in
        // the date.
        QCOMPARE(s.value(1), QVariant(QString("")));
        QCOMPARE(s.value(2), QVariant(qlonglong(2)));
        QVERIFY(!s.step());
        // Six characters in a field of five: the failed check is reported under the engine's own
        // number for texts that are too long.
        try {
            db.exec("INSERT INTO [T] ([Title]) VALUES (?)", {"123456"});
            QFAIL("a text longer than its field was stored");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), int(Engine::FieldTooSmall));
            QVERIFY(e.source().endsWith("    SQLite\n"));
        }
        // One placeholder and two values: a surplus value is an error and isn't silently dropped.
        try {
            db.exec("INSERT INTO [T] ([Title]) VALUES (?)", {"a", "b"});
            QFAIL("too many values were accepted");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 5);
        }
    }

    void transactionsRollBackUnlessCommitted()
    {
        TestProgram p;
        Database db(p.folder() + "/t.mdb", Database::OpenMode::Create);
        db.exec("CREATE TABLE [T] ([X])");
        try {
            Engine::Transaction t(db);
            db.exec("INSERT INTO [T] VALUES (1)");
            // Leaves the block without a commit, so the transaction's destructor has to undo the
            // insert while the exception passes through.
            throw QbxError(5);
        } catch (const QbxError&) {
        }
        QCOMPARE(db.scalar("SELECT count(*) FROM [T]").toInt(), 0);
        {
            Engine::Transaction outer(db);
            db.exec("INSERT INTO [T] VALUES (2)");
            {
                // SQLite can't nest transactions, so the inner one is a savepoint. Ending it
                // uncommitted takes back the 3 and leaves the outer transaction and its 2 in
                // place.
                Engine::Transaction inner(db); // a savepoint, undone alone
                db.exec("INSERT INTO [T] VALUES (3)");
            }
            outer.commit();
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(db.scalar("SELECT group_concat([X]) FROM [T]").toString(), QString("2"));
    }

    void attachedFileIsChecked()
    {
        TestProgram p;
        Database other(p.folder() + "/o.mdb", Database::OpenMode::Create);
        other.exec("CREATE TABLE [T] ([X])");
        other.close();
        // SQLite may accept an ATTACH without reading the file and notice only at the first use
        // that it is no database. The attach has to bring that error forward.
        writeBytes(p.folder() + "/junk.mdb", QByteArray(4096, 'x'));
        Database db(p.folder() + "/m.mdb", Database::OpenMode::Create);
        db.attach(p.folder() + "/o.mdb", "other");
        QVERIFY(db.tableExists("T", "other"));
        db.detach("other");
        try {
            db.attach(p.folder() + "/junk.mdb", "junk");
            QFAIL("a file that is no database was attached");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), int(Engine::CantOpenDatabase));
            QVERIFY(e.description().contains("junk.mdb"));
        }
        // Only the main file is left: the failed attach has withdrawn its entry, and "other" was
        // detached before it.
        QCOMPARE(db.scalar("SELECT count(*) FROM pragma_database_list").toInt(), 1);
    }

    // Every engine error names the file it is about and says the problem in
    // words; the statement and the engine's own message stay in the
    // error's detail. A file another program holds (the stock sqlite3 tool
    // in BEGIN EXCLUSIVE) is in use, never damaged; a file with spoilt
    // pages behind a sound first page is damaged.
    void failuresNameTheFileInWords_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("file"); // the file the words name
        QTest::newRow("main file held") << "held" << 3260 << "is in use by another program" << "Current.mdb";
        QTest::newRow("attached file held") << "attach held" << 3260 << "is in use by another program" << "Contacts.mdb";
        QTest::newRow("attached file held, written") << "write held" << 3260 << "is in use by another program" << "Contacts.mdb";
        QTest::newRow("damaged pages") << "damaged" << 3049 << "is damaged" << "Current.mdb";
    }
    // Each kind of trouble strikes at its own step: while Current.mdb is opened or first read, at
    // the attach, at the write into the attached file, or during the scan. One try block covers
    // them all, and what the error says is checked in the same way.
    void failuresNameTheFileInWords()
    {
        QFETCH(QString, trouble);
        QFETCH(int, number);
        QFETCH(QString, words);
        QFETCH(QString, file);
        TestProgram p;
        const QString current = p.folder() + "/Current.mdb", contacts = p.folder() + "/Contacts.mdb";
        for (const QString& path : {current, contacts}) {
            Database db(path, Database::OpenMode::Create);
            db.exec("CREATE TABLE [T] ([Record Number] INTEGER PRIMARY KEY, [Text] VARCHAR(250))");
            Engine::Transaction t(db);
            // 400 rows of 200 characters, about 80,000 bytes, spread the table over many pages, so
            // there are some to spoil behind the first.
            for (int i = 0; i < 400; ++i)
                db.exec("INSERT INTO [T] ([Text]) VALUES (?)", {QString(200, QChar('a' + i % 26))});
            t.commit();
        }
        std::unique_ptr<HeldByAnotherProgram> other;
        if (trouble == "damaged") {
            DamagePages(current, 3, 4);
        } else {
            other = std::make_unique<HeldByAnotherProgram>(trouble == "held" ? current : contacts);
            // Without a lock really in place the statements below would succeed for the wrong
            // reason.
            QVERIFY(other->holding());
        }
        // Taken after the damage was done, so the comparison at the end shows what the failed work
        // itself changed, which must be nothing.
        const QByteArray before = bytesOf(file == "Current.mdb" ? current : contacts);
        try {
            Database db(current, Database::OpenMode::ReadWrite);
            if (trouble == "write held") {
                // Attached while free, then held: the write in it fails.
                other->release();
                db.attach(contacts, "ContactsDb");
                // The lock is taken again only after the attach went through, so the failure falls
                // on the UPDATE and not on the attach.
                other = std::make_unique<HeldByAnotherProgram>(contacts);
                QVERIFY(other->holding());
                db.exec("UPDATE [ContactsDb].[T] SET [Text] = ? WHERE [Record Number] = 1", {"x"});
            }
            if (trouble == "attach held")
                db.attach(contacts, "ContactsDb");
            // The scan has to visit the whole table and so comes to the spoilt pages; the opening
            // alone may read no further than the first.
            Engine::Statement s = db.prepare("SELECT rowid, [Text] FROM [T] ORDER BY [Record Number]");
            while (s.step()) {
            }
            QFAIL("no error");
        } catch (const QbxError& e) {
            const QString d = e.description();
            QCOMPARE(e.number(), number);
            QVERIFY2(d.contains("''" + file + "''"), qPrintable(d));
            QVERIFY2(d.contains(words), qPrintable(d));
            // The connection's main file is Current.mdb even when Contacts.mdb is the one in
            // trouble, so the error has to work out which of them failed and name that one alone.
            QVERIFY2(!d.contains(file == "Current.mdb" ? "Contacts.mdb" : "Current.mdb"), qPrintable(d));
            for (const char* engine : {"SELECT", "ATTACH", "PRAGMA", "UPDATE", "database is locked", "malformed", "?"})
                QVERIFY2(!d.contains(engine), qPrintable(d));
            QCOMPARE(e.source(), QString("    SQLite\n"));
        }
        // The other program lets go before the file is read again for the comparison.
        if (other)
            other->release();
        QCOMPARE(bytesOf(file == "Current.mdb" ? current : contacts), before);
    }

    void notADatabase_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray access(2048, '\0');
        // The length is passed along because the bytes contain zeros, at which a plain string
        // would end.
        access.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
        QTest::newRow("old database of another engine") << access;
        QTest::newRow("garbage") << QByteArray(3000, '\x5a');
        QTest::newRow("text") << QByteArray("Date \r\n900\r\n");
        QByteArray damaged("SQLite format 3");
        // The constructor stops at the end of the literal, so the zero that belongs to the
        // signature is added by hand. 16 bytes of signature and 84 of filler make 100, the size of
        // SQLite's file header.
        damaged.append('\0');
        damaged.append(QByteArray(84, '\xff'));
        QTest::newRow("damaged header") << damaged;
    }

    void notADatabase()
    {
        QFETCH(QByteArray, bytes);
        TestProgram p;
        const QString path = p.folder() + "/Current.mdb";
        writeBytes(path, bytes);
        // Create is tried too: it may make a file that doesn't exist but must not overwrite one
        // that isn't a database.
        for (auto mode : {Database::OpenMode::ReadWrite, Database::OpenMode::ReadOnly, Database::OpenMode::Create}) {
            try {
                Database db(path, mode);
                QFAIL("a file that is no database was opened");
            } catch (const QbxError& e) {
                QCOMPARE(e.number(), int(Engine::CantOpenDatabase));
                QVERIFY2(e.description().contains("''Current.mdb''"), qPrintable(e.description()));
                QCOMPARE(e.source(), QString("    SQLite\n"));
            }
        }
        // The refusals have changed nothing, so the file can still be opened by the program it
        // belongs to.
        QCOMPARE(bytesOf(path), bytes);
        QVERIFY(!QFile::exists(path + "-journal"));
    }

    void missingAndEmptyFiles()
    {
        TestProgram p;
        const QString missing = p.folder() + "/none.mdb";
        try {
            Database db(missing, Database::OpenMode::ReadWrite);
            QFAIL("a missing file was opened");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), int(Engine::CouldNotFindFile));
            QVERIFY(e.description().contains("none.mdb"));
        }
        // SQLite can create a missing file on opening; in this mode that must not happen, or a
        // mistyped path would leave an empty database behind.
        QVERIFY(!QFile::exists(missing));
        // An empty file is an empty database: it opens, has no table, and
        // opening it writes nothing.
        const QString empty = p.folder() + "/empty.mdb";
        writeBytes(empty, QByteArray());
        Database db(empty, Database::OpenMode::ReadWrite);
        QVERIFY(!db.tableExists("Current"));
        // Asking for the columns of a table that doesn't exist gives an empty list and no error.
        QVERIFY(db.columns("Current").isEmpty());
        db.close();
        // Setting the journal mode on opening and the two questions above must all do without
        // writing a first page.
        QCOMPARE(QFileInfo(empty).size(), 0);
    }
};

QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
