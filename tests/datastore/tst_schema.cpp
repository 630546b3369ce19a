// The eight databases as created: tables, field names, order, declared
// types, text lengths enforced by the file itself, the record counter; the
// re-creation that replaces a file whole; the "Create Empty Databases" window.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/DataLayout.h"
#include "datastore/Schema.h"
#include "datastore/frmCreateDatabases.h"
#include "widgets/Layout.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

using Engine::Database;

namespace {
// An expected column, in the order in which it must stand in its table. A negative length also
// marks the primary key, so the tests need no separate flag for it.
struct Col {
    const char* name;
    int length; // 0: date, -1: counter, n: text of n characters
};
using Cols = QList<Col>;

// Shared by Current.mdb and Historic.mdb, which must have the same layout.
const Cols currentCols = {{"Date ", 0}, {"Title", 200}, {"Subject", 35}, {"Genre", 35}, {"Submitted", 40},
                          {"Status", 10}, {"Minutiae", 4000}, {"Record Number", -1}};

// Turns a length into the type text stored in the file: 0 gives DATETIME, -1 gives INTEGER and 200
// gives VARCHAR(200). The counter has to be declared exactly INTEGER, since SQLite allows
// AUTOINCREMENT on no other type.
QString declared(int length)
{
    return length == 0 ? "DATETIME" : length < 0 ? "INTEGER" : QString("VARCHAR(%1)").arg(length);
}
} // namespace

// Lets a list of columns travel through QFETCH as a test value. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Cols)

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. It drops the prompt set by
    // createButtonReply, whose lambda refers to local variables of a call that has ended by then.
    void init() { frmCreateDatabases::SetPrompt(nullptr); }

    // The table isn't always named after its file: Historic.mdb holds a table "Current" and
    // Resource.mdb a table "Resources". A file without a -1 entry has no counter and must have no
    // primary key.
    void tablesAsCreated_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<Cols>("cols");
        QTest::newRow("Current") << "Current.mdb" << "Current" << currentCols;
        QTest::newRow("Historic") << "Historic.mdb" << "Current" << currentCols;
        QTest::newRow("Resource") << "Resource.mdb" << "Resources"
                                  << Cols{{"Date ", 0}, {"Major", 50}, {"Minor", 35}, {"Reference", 35}, {"Minutiae", 4000}, {"Record Number", -1}};
        QTest::newRow("Markets") << "Markets.mdb" << "Markets"
                                 << Cols{{"Business Name", 200}, {"Publisher", 200}, {"Mail Address", 35}, {"Street Address", 35},
                                         {"City", 35}, {"State", 18}, {"ZIP", 13}, {"E-Mail", 254}, {"Telephone", 40},
                                         {"Facsimile", 40}, {"Minutiae", 4000}, {"Record Number", -1}};
        QTest::newRow("Contacts") << "Contacts.mdb" << "Contacts"
                                  << Cols{{"First Name", 100}, {"Last Name", 100}, {"Mail Address", 35}, {"Street Address", 35},
                                          {"City", 25}, {"State", 18}, {"ZIP", 13}, {"E-Mail", 254}, {"Telephone", 40},
                                          {"Facsimile", 40}, {"Minutiae", 4000}, {"Business Name", 200}, {"LinkToMarketsDb", 20},
                                          {"Record Number", -1}};
        // This is the table as CreateADatabase makes it by itself. What Outcomes::Upgrade adds for
        // the outcomes isn't part of this list.
        QTest::newRow("MktAssoc") << "MktAssoc.mdb" << "MktAssoc"
                                  << Cols{{"Date ", 0}, {"Business Name", 200}, {"Contact Name", 201}, {"E-Mail", 254},
                                          {"Telephone", 40}, {"Facsimile", 40}, {"Minutiae", 4000}, {"LinkToCurrentDb", 20},
                                          {"LinkToMarketsDb", 20}, {"LinkToContactsDb", 20}};
        QTest::newRow("ResAssoc") << "ResAssoc.mdb" << "ResAssoc"
                                  << Cols{{"Date ", 0}, {"Major", 50}, {"Minor", 35}, {"Reference", 35}, {"Minutiae", 4000},
                                          {"LinkToCurrentDb", 20}, {"LinkToResourcesDb", 20}};
        QTest::newRow("Reminder") << "Reminder.mdb" << "Reminder"
                                  << Cols{{"IndexDate", 0}, {"TitleField", 200}, {"SubjectField", 250}};
    }

    // Names (with "Date " keeping its blank), order and declared types are
    // read back from the file, and every text field takes the empty string
    // and exactly its length, and refuses one character more.
    void tablesAsCreated()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(Cols, cols);
        TestProgram p;
        frmCreateDatabases creator;
        creator.CreateADatabase(file);
        QCOMPARE(Schema::TableNameFor(file), table);

        Database db(p.dataPath(file), Database::OpenMode::ReadWrite);
        // The names are joined, so a surplus table would show up in the comparison. SQLite makes
        // sqlite_sequence by itself for AUTOINCREMENT, which is why it is left out.
        QCOMPARE(db.scalar("SELECT group_concat(name, '|') FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'").toString(), table);
        const auto columns = db.columns(table);
        // Compared before the loop, which indexes both lists by the same number.
        QCOMPARE(columns.size(), cols.size());
        for (int i = 0; i < cols.size(); ++i) {
            QCOMPARE(columns[i].name, QString::fromLatin1(cols[i].name));
            QCOMPARE(columns[i].declaredType, declared(cols[i].length));
            QCOMPARE(columns[i].primaryKey, cols[i].length < 0);
        }
        for (const Col& c : cols) {
            // Dates and the counter have no text length to try.
            if (c.length <= 0)
                continue;
            // Each insert fills a single field, so it also shows that no other field of the table
            // is required. The names need quoting because of their blanks and hyphens.
            const QString insert = "INSERT INTO " + Engine::quoteIdentifier(table) + " (" + Engine::quoteIdentifier(c.name) + ") VALUES (?)";
            // Qt tells a null string from an empty one; a field has to accept both.
            db.exec(insert, {QString()});
            db.exec(insert, {QString("")});
            // The letter takes two bytes in UTF-8, so a field of 200 gets 400 bytes here and must
            // still accept them.
            db.exec(insert, {QString(c.length, QChar(0x00e9))}); // length counts characters, not bytes
            // QFAIL records the failure and returns from the test, so only an error thrown by the
            // insert reaches the handler.
            try {
                db.exec(insert, {QString(c.length + 1, 'x')});
                QFAIL(qPrintable(QString("%1 took %2 characters").arg(c.name).arg(c.length + 1)));
            } catch (const QbxError& e) {
                QCOMPARE(e.number(), int(Engine::FieldTooSmall));
            }
        }
    }

    // The counter depends on AUTOINCREMENT. A plain integer key takes the highest number present
    // plus one and would hand out a deleted last number again.
    void counterCountsAndNeverReuses()
    {
        TestProgram p;
        frmCreateDatabases creator;
        creator.CreateADatabase("Current.mdb");
        Database db(p.dataPath("Current.mdb"), Database::OpenMode::ReadWrite);
        db.exec("INSERT INTO [Current] ([Title]) VALUES (?)", {"one"});
        QCOMPARE(db.lastInsertRowId(), 1);
        db.exec("INSERT INTO [Current] ([Title]) VALUES (?)", {"two"});
        QCOMPARE(db.lastInsertRowId(), 2);
        // Deletes the highest number, the one case in which a plain key would repeat itself: the
        // next row would get 2 again instead of 3.
        db.exec("DELETE FROM [Current] WHERE [Record Number] = ?", {2});
        db.exec("INSERT INTO [Current] ([Title]) VALUES (?)", {"three"});
        QCOMPARE(db.lastInsertRowId(), 3);
        // A transferred work keeps its number.
        db.exec("INSERT INTO [Current] ([Title], [Record Number]) VALUES (?, ?)", {"moved", 12});
        // A number given explicitly is kept although it leaves a gap after 3.
        QCOMPARE(db.scalar("SELECT [Title] FROM [Current] WHERE [Record Number] = 12").toString(), QString("moved"));
    }

    // The stock tool knows none of the program's own functions or collations. A check or an index
    // in the schema that relied on one would make this insert fail.
    void stockToolReadsTheFiles()
    {
        const QString tool = QStandardPaths::findExecutable("sqlite3");
        // The tool is optional, so its absence skips the test and doesn't fail it.
        if (tool.isEmpty())
            QSKIP("no sqlite3 tool on this machine");
        TestProgram p;
        frmCreateDatabases creator;
        creator.CreateADatabase("Contacts.mdb");
        QProcess proc;
        // The arguments go to the process as a list without a shell, so the brackets and quotes in
        // the SQL arrive unchanged.
        proc.start(tool, {p.dataPath("Contacts.mdb"), "INSERT INTO [Contacts] ([Last Name]) VALUES ('Ng'); SELECT [Record Number], [Last Name] FROM [Contacts];"});
        QVERIFY(proc.waitForFinished(10000));
        QCOMPARE(proc.exitCode(), 0);
        // The counter gives 1 in a foreign program too; the bar is the tool's usual column
        // separator.
        QCOMPARE(QString::fromUtf8(proc.readAllStandardOutput()).trimmed(), QString("1|Ng"));
    }

    // Kind 0 extracts the names, 1 the type numbers and 2 the sizes, each in field order. Lined up
    // with currentCols, the date has type 8, the six text fields have 10 and the counter has 4.
    void fieldDataParts()
    {
        const auto fields = Schema::DefineCurrentHistoricDb();
        QCOMPARE(Schema::ExtractFieldData(fields, 0).first().toString(), QString("Date "));
        QCOMPARE(Schema::ExtractFieldData(fields, 1),
                 QVariantList({8, 10, 10, 10, 10, 10, 10, 4}));
        // For text fields the size is the declared length. The sizes of the date and the counter,
        // 8 and 20, don't appear in their declared types.
        QCOMPARE(Schema::ExtractFieldData(fields, 2),
                 QVariantList({8, 200, 35, 35, 40, 10, 4000, 20}));
        try {
            Schema::ExtractFieldData(fields, 3);
            QFAIL("an extraction of kind 3 was accepted");
        } catch (const QbxError& e) {
            // The source of an error is a trail of procedure names, one to a line and indented by
            // four blanks. It names frmCreateDatabases although the call goes through Schema.
            QCOMPARE(e.source(), QString("    frmCreateDatabases.ExtractFieldData\n"));
            QVERIFY(e.description().endsWith(".  The name of the fields for the database couldn't be derived."));
        }
        // The order counts as well: the messages expected in createButtonReply follow it.
        QCOMPARE(Schema::DatabaseList(),
                 QStringList({"Current.mdb", "Historic.mdb", "Resource.mdb", "Markets.mdb", "Contacts.mdb",
                              "MktAssoc.mdb", "ResAssoc.mdb", "Reminder.mdb"}));
    }

    // Re-creation empties a database; a re-creation that fails leaves the
    // old file exactly as it was, under its own name.
    void recreationReplacesWholeOrNotAtAll()
    {
        TestProgram p;
        frmCreateDatabases creator;
        creator.CreateADatabase("Markets.mdb");
        {
            // The block closes the connection before the file is replaced.
            Database db(p.dataPath("Markets.mdb"), Database::OpenMode::ReadWrite);
            db.exec("INSERT INTO [Markets] ([City]) VALUES ('Oslo')");
        }
        // A hot journal left by a crash belongs to the old data: it must not
        // be played into the new file. Make one by copying the journal of a
        // transaction that has already written pages.
        {
            Database db(p.dataPath("Markets.mdb"), Database::OpenMode::ReadWrite);
            // With so small a cache SQLite must write changed pages to the file before the commit,
            // which makes the journal a hot one. Otherwise the 400 rows, about 60,000 characters,
            // would fit in memory and the file would stay untouched.
            db.exec("PRAGMA cache_size = 1");
            // Never committed. Leaving the block rolls it back and deletes the journal, so the
            // copy has to be taken while the transaction is open.
            Engine::Transaction t(db);
            for (int i = 0; i < 400; ++i)
                db.exec("INSERT INTO [Markets] ([Minutiae]) VALUES (?)", {QString(150, 'm')});
            QVERIFY(QFile::copy(p.dataPath("Markets.mdb-journal"), p.dataPath("hot")));
        }
        // The rename waits until the connection is closed. QFile::rename doesn't overwrite, so it
        // also shows that the real journal is gone.
        QVERIFY(QFile::rename(p.dataPath("hot"), p.dataPath("Markets.mdb-journal")));
        creator.CreateADatabase("Markets.mdb");
        {
            Database db(p.dataPath("Markets.mdb"), Database::OpenMode::ReadWrite);
            // If the stale journal were still beside the new file, SQLite would play old pages
            // back into it on this first read.
            QCOMPARE(db.scalar("SELECT count(*) FROM [Markets]").toInt(), 0);
            // Gives the file a row to lose, so that the failed creation below is tested on a
            // database with data.
            db.exec("INSERT INTO [Markets] ([City]) VALUES ('Bergen')");
        }
        // Read after the connection is closed, so the bytes are those of a file at rest.
        QFile f(p.dataPath("Markets.mdb"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        // Something in the way of the new file makes the creation fail.
        QVERIFY(QDir().mkpath(p.dataPath("Markets.mdb.creating")));
        try {
            creator.CreateADatabase("Markets.mdb");
            QFAIL("the creation went through");
        } catch (const QbxError& e) {
            // The trail starts with the outermost procedure. Only its beginning is compared,
            // because deeper entries may follow.
            QVERIFY(e.source().startsWith("    frmCreateDatabases.CreateADatabase\n    frmCreateDatabases.CreateDatabaseShell\n"));
            QVERIFY2(e.description().endsWith("  The shell for the Markets.mdb couldn't be created.  The database wasn't created:  Markets.mdb"),
                     qPrintable(e.description()));
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Comparing bytes is stricter than counting rows: even a rewrite with the same content
        // would show.
        QCOMPARE(f.readAll(), before);
    }

    void windowAsLoaded()
    {
        TestProgram p;
        frmCreateDatabases form;
        form.MakeAdjustmentsToForm();
        QCOMPARE(form.windowTitle(), QString("Create Empty Databases"));
        QCOMPARE(form.size(), QSize(CodeMod::TwipsToPixelsX(4605), CodeMod::TwipsToPixelsY(2655)));
        // Equal minimum and maximum sizes keep the user from resizing the window.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        auto* button = form.findChild<QPushButton*>("cmdCreate");
        QVERIFY(button);
        QCOMPARE(button->text(), QString("Create"));
        QVERIFY(form.lblNote->font().bold());
        QCOMPARE(form.lblNote->text(),
                 QString("When this creates new databases, it always writes over any data that might have been in the databases.  It never creates just one database; They are created as a set."));
    }

    // Only the whole word counts, in any case. Nothing is trimmed, so a trailing blank refuses.
    // Cancelling and an empty reply both create nothing but arrive differently, as no value and as
    // an empty string.
    void createButtonReply_data()
    {
        QTest::addColumn<QVariant>("reply"); // a null QVariant: cancelled
        QTest::addColumn<bool>("creates");
        QTest::newRow("Yes") << QVariant("Yes") << true;
        QTest::newRow("yes") << QVariant("yes") << true;
        QTest::newRow("yEs") << QVariant("yEs") << true;
        QTest::newRow("y") << QVariant("y") << false;
        QTest::newRow("yes with blank") << QVariant("yes ") << false;
        QTest::newRow("empty") << QVariant("") << false;
        QTest::newRow("cancel") << QVariant() << false;
    }

    void createButtonReply()
    {
        QFETCH(QVariant, reply);
        QFETCH(bool, creates);
        TestProgram p;
        MsgRecorder rec;
        QStringList asked;
        // Takes the place of the input box, so the test doesn't wait for a user. It refers to
        // local variables and must not be called after this function ends; init() removes it
        // before the next run.
        frmCreateDatabases::SetPrompt([&](QWidget*, const QString& title, const QString& prompt) -> std::optional<QString> {
            asked << title << prompt;
            if (reply.isNull())
                return std::nullopt;
            return reply.toString();
        });
        // An old database with data is emptied by the creation.
        QDir().mkpath(p.dataPath());
        {
            // Only this one of the eight files exists beforehand, with a table that no creation
            // makes. It shows later whether the file was replaced or left alone.
            Database db(p.dataPath("Reminder.mdb"), Database::OpenMode::Create);
            db.exec("CREATE TABLE [Old] ([X])");
        }
        frmCreateDatabases form;
        form.MakeAdjustmentsToForm();
        form.show();
        // The window must be on screen before a simulated click can reach its button.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The click is handled before this call returns, the prompt and any creation included, so
        // the results can be checked at once.
        QTest::mouseClick(form.cmdCreate, Qt::LeftButton);

        // Title and text are appended at each call, so the list also shows that the user was asked
        // once only.
        QCOMPARE(asked, QStringList({"WARNING!",
                                     "     If you continue, any data contained in the databases you have selected for creation will be permanently destroyed.\n"
                                     "     If you want to continue, type ''yes'' in the input-field."}));
        if (creates) {
            QStringList texts;
            for (const auto& b : rec.shown) {
                texts << b.message;
                QCOMPARE(b.title, QString("Quillbox"));
                QCOMPARE(b.buttons, 0);
            }
            QCOMPARE(texts, QStringList({"The Current database was created.", "The Historic database was created.",
                                         "The Resource database was created.", "The Markets database was created.",
                                         "The Contacts database was created.", "The MktAssoc database was created.",
                                         "The ResAssoc database was created.", "The Reminder database was created."}));
            QVERIFY(!form.isVisible());
            for (const QString& name : Schema::DatabaseList())
                QVERIFY(QFile::exists(p.dataPath(name)));
            Database db(p.dataPath("Reminder.mdb"), Database::OpenMode::ReadOnly);
            // The old table is gone, so the file was replaced and not merely added to.
            QVERIFY(!db.tableExists("Old"));
            QVERIFY(db.tableExists("Reminder"));
        } else {
            QVERIFY(rec.shown.isEmpty());
            // A refusal leaves the window open for another try, while a successful creation closes
            // it.
            QVERIFY(form.isVisible());
            // No other file was begun, not even a temporary one.
            QCOMPARE(QDir(p.dataPath()).entryList(QDir::Files), QStringList({"Reminder.mdb"}));
        }
    }

    // The same creation run without a visible window must report through its return value and show
    // no message.
    void componentCreatesSilently()
    {
        TestProgram p;
        MsgRecorder rec;
        frmCreateDatabases creator; // loaded, never shown
        QVERIFY(creator.CreateAllDatabases());
        QVERIFY(rec.shown.isEmpty());
        // Exactly the eight databases: a journal or a ".creating" file left behind would raise the
        // count.
        QCOMPARE(QDir(p.dataPath()).entryList(QDir::Files).size(), 8);
        // Every file of a new data folder has the present layout, the
        // outcomes' too: the next start has nothing to upgrade.
        QCOMPARE(DataLayout::FilesToUpgrade(p.dataPath()), QStringList());
    }
};

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
