// The start-up checks of the databases: first run, missing files, and files
// that are present but can't be used, which are reported and never touched.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "datastore/frmCreateDatabases.h"
#include "datastore/frmLocDatabases.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using MessageBox::vbNo;
using MessageBox::vbRetry;
using MessageBox::vbYes;
using MessageBox::vbOK;

namespace {
// Gives the whole content of a file, or an empty array when it can't be opened. A missing file and
// an empty one therefore look the same to the callers.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// All seven main databases, created as the program creates them.
void createMainDatabases()
{
    frmCreateDatabases creator;
    for (const QString& name : Schema::MainDatabaseList())
        creator.CreateADatabase(name);
}

// Joins the names of the plain files in the data folder with commas. An empty string means that
// nothing is there, which is how a test shows that no database was created.
QString dataFiles(const TestProgram& p) { return QDir(p.dataPath()).entryList(QDir::Files).join(','); }

// The end of the box about missing files. The test puts the list of names in front of it and
// compares the whole text, so each space and line break counts.
const char* SomeMissingTail =
    "     When Quillbox ran the first time, it should have created a series of databases it uses for storing your data.  "
    "It now appears that all of them aren't present.\n"
    "      Before the program can function, it must have all of its databases.  "
    "After you close this form, the program will provide direction for resolving this critical issue.";
// The closing sentence of the error descriptions for databases that are missing or can't be used.
// It is kept here once because three tests expect it.
const char* LocateSentence =
    "The program had difficulty in locating the databases.  Please refer to the main help file for troubleshooting hints.";
} // namespace

// Each test makes its own TestProgram, prepares the data folder, queues answers in a MsgRecorder
// and runs the checks of frmLocDatabases. It then compares the boxes, the error and the files on
// disk with what is expected. The recorder has to exist before the checks run, since it supplies
// the answers to their questions.
class TestLocate : public QObject {
    Q_OBJECT
private slots:
    // Starts with no databases, so both checks have to ask. The answers are used in the order
    // queued: Yes to the reminders question, OK to the notice that follows, Yes to the first-run
    // question. The fourth box has no queued answer.
    void firstRunAsksAndCreatesAll()
    {
        TestProgram p;
        p.st().helpFilePath = p.folder() + "/Qbx.hlp";
        MsgRecorder rec;
        rec.answer(vbYes); // create the reminders database
        rec.answer(vbOK);
        rec.answer(vbYes); // first run
        frmLocDatabases loc;
        loc.LocateRemindersDatabase();
        loc.LocateTheDatabases();

        // The order of the titles shows that the reminders are dealt with completely before the
        // main databases are looked for.
        QCOMPARE(rec.titles(), QStringList({"File Not Found", "Quillbox", "Caution", "Quillbox"}));
        const auto& reminder = rec.shown[0];
        QCOMPARE(reminder.message, QString("      The ''Reminders'' database wasn't found.\n"
                                           "      Creating a new database will erase any reminders that you may have already created.\n"
                                           "       Do you want to create a new ''Reminders'' database?"));
        QCOMPARE(reminder.buttons, 16644);
        QCOMPARE(reminder.helpContext, 0);
        QCOMPARE(reminder.kind, 1);
        QCOMPARE(rec.shown[1].message, QString("The ''Reminders'' database was created."));
        const auto& caution = rec.shown[2];
        QCOMPARE(caution.message,
                 QString("      When the program starts, it looks to see if all of its databases are present, but this time it didn't find any of them.\n"
                         "       If this is the first time that you have started the Quillbox program after installing it in this folder, that's normal.  "
                         "But if you have been using the program, it's a disaster.  Therefore, make absolutely certain that you respond to the next question correctly.\n"
                         "  \n"
                         "       Is this the first time you have run Quillbox?\n"));
        QCOMPARE(caution.buttons, 16900);
        // This must be the path put in helpFilePath at the top of the test, which shows that the
        // box takes its help file from the program's state.
        QCOMPARE(caution.helpFile, p.folder() + "/Qbx.hlp");
        QCOMPARE(caution.helpContext, 11200);
        QCOMPARE(caution.kind, 2);
        QCOMPARE(caution.wideForm, true);
        QCOMPARE(rec.shown[3].message, QString("         Your databases have been created anew."));

        // Existing isn't enough: each file must also pass the check that the start-up uses, or the
        // second run below would report it.
        for (const QString& name : Schema::DatabaseList()) {
            QCOMPARE(Schema::CheckDatabaseFile(p.dataPath(name), name), Schema::FileProblem::None);
        }
        // The next start finds everything and says nothing.
        rec.shown.clear();
        // The list of boxes was just emptied, so any entry found after these two calls comes from
        // the second start.
        loc.LocateRemindersDatabase();
        loc.LocateTheDatabases();
        QVERIFY(rec.shown.isEmpty());
    }

    // Missing reminders don't stop the program. No answer is queued, so the recorder takes the
    // default button, and the check of the main databases then runs without a box or an error.
    void reminderDeclinedStartupGoesOn()
    {
        TestProgram p;
        createMainDatabases();
        MsgRecorder rec; // the default button of 16644 is "&No"
        frmLocDatabases loc;
        loc.LocateRemindersDatabase();
        loc.LocateTheDatabases();
        QCOMPARE(rec.titles(), QStringList({"File Not Found"}));
        QVERIFY(!QFile::exists(p.dataPath("Reminder.mdb")));
    }

    void someMissingStopsStartup_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("opening");
        // The opening differs between one file and several. Each name stands on its own line
        // behind eight spaces, and a blank line separates the list from the common ending.
        QTest::newRow("one") << QStringList({"Markets.mdb"}) << "   This file is missing:\n\n        Markets.mdb\n\n";
        QTest::newRow("two") << QStringList({"Current.mdb", "ResAssoc.mdb"})
                             << "   These files are missing:\n\n        Current.mdb\n        ResAssoc.mdb\n\n";
    }

    // A partial loss must raise an error and must not lead to new empty databases beside the files
    // that remain. The first-run question isn't asked here; the only box is the list of missing
    // files.
    void someMissingStopsStartup()
    {
        QFETCH(QStringList, missing);
        QFETCH(QString, opening);
        TestProgram p;
        createMainDatabases();
        for (const QString& m : missing)
            QVERIFY(QFile::remove(p.dataPath(m)));
        // The content of each remaining file, by name. QMap sorts its keys and QDir lists by name,
        // so the two lists can be compared directly later. QMap heeds case and QDir by default
        // doesn't, so a new file name that sorts differently under the two would upset that
        // comparison.
        QMap<QString, QByteArray> before;
        for (const QString& n : QDir(p.dataPath()).entryList(QDir::Files))
            before[n] = bytesOf(p.dataPath(n));

        MsgRecorder rec;
        try {
            frmLocDatabases().LocateTheDatabases();
            // Reached only when no error was raised. Without it the test would pass over the catch
            // block and miss a start-up that went on.
            QFAIL("the start-up went on");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 53);
            // The source is a trail of routines, the outermost first, each behind four spaces and
            // ended by a line break. Renaming a routine in the trail or adding a level changes
            // this text.
            QCOMPARE(e.source(), QString("    frmLocDatabases.LocateTheDatabases\n    frmCfg.SomeAreMissing\n"));
            QCOMPARE(e.description(), QString("File not found.  This is a critical problem.  Some of the main databases are missing.  ") + LocateSentence);
        }
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0].message, opening + SomeMissingTail);
        QCOMPARE(rec.shown[0].title, QString("Files-Not-Found"));
        QCOMPARE(rec.shown[0].kind, 2);
        // Nothing was created, and the present files are untouched.
        QCOMPARE(QStringList(before.keys()), QDir(p.dataPath()).entryList(QDir::Files));
        // The names were compared just above, so what remains is to show that no file's content
        // changed.
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(bytesOf(p.dataPath(it.key())), it.value());
    }

    // The same empty folder as on a first run, but the user answers No. That answer alone must
    // turn the creation of the databases into an error.
    void allMissingAndNotFirstRun()
    {
        TestProgram p;
        MsgRecorder rec;
        rec.answer(vbNo);
        try {
            frmLocDatabases().LocateTheDatabases();
            QFAIL("the start-up went on");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 53);
            QCOMPARE(e.source(), QString("    frmLocDatabases.LocateTheDatabases\n    frmLocDatabases.NoDatabasesArePresent\n"
                                         "    frmCfg.MsgYouMustFixTheProblem\n"));
            QCOMPARE(e.description(), QString("File not found.  This is a critical problem.  All of the main databases are missing.  ") + LocateSentence);
        }
        // The question comes first and the explanation after the No. Only the first box has a
        // queued answer.
        QCOMPARE(rec.titles(), QStringList({"Caution", "Files-Not-Found"}));
        QCOMPARE(rec.shown[1].message,
                 QString("     When Quillbox ran the first time, it should have created a series of databases it uses for storing your data.  "
                         "It now appears that none of the databases exist.\n"
                         "      Before the program can function in any reasonable capacity, it must have the missing databases.  "
                         "When you close this form, the program will indicate what steps you should take to resolve this issue favorably.\n"));
        QCOMPARE(rec.shown[1].kind, 2);
        // Nothing may be created after a No, since new empty files would hide the loss at the next
        // start.
        QCOMPARE(dataFiles(p), QString());
    }

    void unusableFileIsReportedAndKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray access(4096, '\0');
        // The length of 19 is given because the text contains zero bytes: without it QByteArray
        // would stop at the first one and be empty. Four bytes and the 15 characters of the name
        // make 19, and replacing 19 bytes by 19 keeps the size at 4096.
        access.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
        QTest::newRow("old database of another engine") << access;
        QTest::newRow("garbage") << QByteArray(5000, '\x13');
        QTest::newRow("empty") << QByteArray();
        // Not content to be written but a mark, which the test recognises and answers by copying a
        // real database.
        QTest::newRow("other table") << QByteArray("other table");
    }

    // The contacts' file is spoiled in one of four ways while the other six stay good. The box
    // must name just this file, and its bytes must be the same afterwards.
    void unusableFileIsReportedAndKept()
    {
        QFETCH(QByteArray, bytes);
        TestProgram p;
        createMainDatabases();
        QByteArray content = bytes;
        if (bytes == "other table") {
            // A real database, but the markets' file under the contacts' name.
            QVERIFY(QFile::remove(p.dataPath("Contacts.mdb")));
            // QFile::copy doesn't overwrite, so the old contacts' file has to be removed first.
            // The copy opens as a database, and only its table shows that it is the wrong one.
            QVERIFY(QFile::copy(p.dataPath("Markets.mdb"), p.dataPath("Contacts.mdb")));
            content = bytesOf(p.dataPath("Contacts.mdb"));
        } else {
            // The file object ends with this block, which flushes and closes it before the check
            // reads the file. For the empty row, Truncate alone does the work.
            QFile f(p.dataPath("Contacts.mdb"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        MsgRecorder rec;
        try {
            frmLocDatabases().LocateTheDatabases();
            QFAIL("the start-up went on");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), int(Engine::CantOpenDatabase));
            QCOMPARE(e.source(), QString("    frmLocDatabases.LocateTheDatabases\n    frmLocDatabases.SomeAreUnusable\n"));
            // Only the end is compared, because the beginning may differ with the kind of damage.
            QVERIFY(e.description().endsWith("  This is a critical problem.  Some of the main databases can't be used.  " + QString(LocateSentence)));
        }
        QCOMPARE(rec.titles(), QStringList({"Database Not Usable"}));
        QVERIFY(rec.shown[0].message.startsWith("   This file isn't a database that Quillbox can use:\n\n        Contacts.mdb\n\n"));
        QCOMPARE(rec.shown[0].kind, 2);
        QCOMPARE(bytesOf(p.dataPath("Contacts.mdb")), content);
        // A journal left beside the file would be a trace of the check on the disk, even with the
        // file itself unchanged.
        QVERIFY(!QFile::exists(p.dataPath("Contacts.mdb-journal")));
    }

    void readOnlyFileStopsStartup()
    {
        TestProgram p;
        createMainDatabases();
        const QString path = p.dataPath("Current.mdb");
        const QByteArray before = bytesOf(path);
        // Write permission is taken away after the databases are created, so the file is sound and
        // only the writing is barred.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        MsgRecorder rec;
        try {
            frmLocDatabases().LocateTheDatabases();
            QFAIL("the start-up went on");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 75);
            QCOMPARE(e.source(), QString("    frmLocDatabases.LocateTheDatabases\n    frmLocDatabases.SomeAreReadOnly\n"));
        }
        QCOMPARE(rec.titles(), QStringList({"Database Is Read-Only"}));
        QVERIFY(rec.shown[0].message.startsWith("   Quillbox can't write to this database:\n\n        Current.mdb\n\n"));
        QCOMPARE(bytesOf(path), before);
    }

    // A database that another program holds (the stock sqlite3 tool in
    // BEGIN EXCLUSIVE) is in use, not damaged: the box says so and offers
    // Retry, never advises replacing the file, and the file is untouched.
    // Retry after the other program has finished goes on as if nothing had
    // happened; Cancel stops the start-up (the reminders: goes on without).
    void aDatabaseInUseIsNotCalledDamaged_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("retry");
        QTest::newRow("main database, cancel") << "Current.mdb" << false;
        QTest::newRow("main database, retry") << "Markets.mdb" << true;
        QTest::newRow("reminders, cancel") << "Reminder.mdb" << false;
        QTest::newRow("reminders, retry") << "Reminder.mdb" << true;
    }
    // The reminders are created as well, so their check has no reason to ask about a missing file.
    // The single box expected in each row can then come only from the held database.
    void aDatabaseInUseIsNotCalledDamaged()
    {
        QFETCH(QString, file);
        QFETCH(bool, retry);
        TestProgram p;
        createMainDatabases();
        frmCreateDatabases().CreateADatabase("Reminder.mdb");
        const QByteArray before = bytesOf(p.dataPath(file));
        HeldByAnotherProgram other(p.dataPath(file));
        // If the tool couldn't take its lock, the rest would test an ordinary start, so the test
        // ends here.
        QVERIFY(other.holding());
        MsgRecorder rec;
        // Runs when a box appears, so the answer can depend on the box and the lock can be dropped
        // at just that moment.
        rec.onBox = [&](const MessageBox::Shown& b) {
            if (b.title != "Database In Use")
                return;
            // The lock has to go before Retry is answered. Otherwise the next attempt would find
            // the file still in use and show a second box, and the list of titles below would no
            // longer match.
            if (retry)
                other.release(); // the other program has finished
            rec.answer(retry ? vbRetry : MessageBox::vbCancel);
        };
        const bool main = file != "Reminder.mdb";
        frmLocDatabases loc;
        loc.LocateRemindersDatabase();
        try {
            loc.LocateTheDatabases();
            // Getting past the call is right in three of the four rows. Only Cancel for a main
            // database must raise the error, and the catch block checks the opposite condition.
            QVERIFY(retry || !main);
        } catch (const QbxError& e) {
            QVERIFY(main && !retry);
            QCOMPARE(e.number(), int(Engine::RecordLocked));
            QCOMPARE(e.source(), QString("    frmLocDatabases.LocateTheDatabases\n    frmLocDatabases.SomeAreInUse\n"));
            QVERIFY2(e.description().contains("in use by another program"), qPrintable(e.description()));
        }
        QCOMPARE(rec.titles(), QStringList({"Database In Use"}));
        const MessageBox::Shown& box = rec.shown[0];
        QCOMPARE(box.buttons, int(MessageBox::vbRetryCancel));
        QVERIFY2(box.message.startsWith("   Another program is using this database:\n\n        " + file + "\n\n"), qPrintable(box.message));
        QVERIFY(box.message.contains(main ? "''Cancel'' ends the start-up" : "''Cancel'' goes on without the reminders."));
        // Words that belong to advice about damaged files. Following such advice here could cost
        // the user a good database.
        for (const char* never : {"good copy", "backup", "damaged or empty", "isn't a database"})
            QVERIFY2(!box.message.contains(never), never);
        // In the Retry rows the lock is already gone and this is a repeat. In the Cancel rows it
        // ends the hold before the bytes are compared.
        other.release();
        QCOMPARE(bytesOf(p.dataPath(file)), before);
    }

    void unusableReminderIsReportedAndKept()
    {
        TestProgram p;
        // No database is created in this test, so the data folder has to be made before the file
        // can be written.
        QDir().mkpath(p.dataPath());
        {
            QFile f(p.dataPath("Reminder.mdb"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a database at all, but long enough to look like one to nobody");
        }
        MsgRecorder rec;
        // There is no try block, so an error that got out would fail the test.
        frmLocDatabases().LocateRemindersDatabase(); // never raises
        QCOMPARE(rec.titles(), QStringList({"Database Not Usable"}));
        QVERIFY(rec.shown[0].message.contains("        Reminder.mdb\n"));
        QVERIFY(rec.shown[0].message.contains("The program will go on without its reminders."));
        QCOMPARE(bytesOf(p.dataPath("Reminder.mdb")), QByteArray("not a database at all, but long enough to look like one to nobody"));
    }

    void reminderCreationFailureIsShown()
    {
        TestProgram p;
        // Making this folder also makes the data folder above it. Reminder.mdb itself is still
        // absent, so the question is asked as usual and the failure comes only after the Yes.
        QDir().mkpath(p.dataPath("Reminder.mdb.creating")); // in the way of the new file
        MsgRecorder rec;
        rec.answer(vbYes);
        frmLocDatabases().LocateRemindersDatabase(); // never raises
        QCOMPARE(rec.titles(), QStringList({"File Not Found", "Error"}));
        // The error is shown in the box instead of being raised, and the trail in its text still
        // names the routine that failed.
        QVERIFY(rec.shown[1].message.contains("    frmLocDatabases.LocateRemindersDatabase\n    frmCreateDatabases.CreateADatabase\n"));
        QVERIFY(rec.shown[1].message.contains("\n  An error occurred while trying to locate or create the ''Reminders'' database."));
        QVERIFY(!QFile::exists(p.dataPath("Reminder.mdb")));
    }
};

// Runs the private slots as tests, with a slot ending in _data supplying the rows for its
// namesake. The moc file is included below because the class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_MAIN(TestLocate)
#include "tst_locate.moc"
