// Start-up end to end in a temporary program folder: the first run, a normal
// second start, a second copy, and the start-ups that fail.
#include "TestSupport.h"
#include "app/Startup.h"
#include "widgets/frmHelp.h"
#include "app/frmMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QToolBar>
#include <QtTest>
#include <sqlite3.h>

namespace {

// A file that can't be opened gives an empty array, the same as an empty file, so a comparison
// with non-empty text fails when the file is missing. The file is read without text translation,
// which keeps each CR LF pair for the exact byte checks.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes the first family the font database lists, so the tests don't depend on a named font being
// installed. With no fonts the result is an empty string.
QString testFamily()
{
    return QFontDatabase::families().value(0);
}

// Opens read-only, so a missing database isn't created by the check and gives an empty list. The
// query has no ORDER BY: names come back as SQLite yields them, and callers compare them in that
// order.
QStringList tablesOf(const QString& path)
{
    sqlite3* db = nullptr;
    QStringList names;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    // SQLite usually hands back a handle even when opening fails, so the close stands outside the
    // success branch.
    sqlite3_close(db);
    return names;
}

// Runs a first start to its end, creating every database.
void firstStart()
{
    MsgRecorder boxes;
    // Answers go by title here, not by position, so the two questions get Yes wherever they come
    // among the other boxes.
    boxes.onBox = [&](const MessageBox::Shown& b) {
        if (b.title == "File Not Found" || b.title == "Caution")
            boxes.answer(MessageBox::vbYes);
    };
    std::unique_ptr<frmMain> main = CodeMod::StartProgram();
    QVERIFY(main && !main->startupFailed());
    // The window goes first, then the lock. Without the release, the caller's next StartProgram in
    // this same process could be taken for a second copy.
    main.reset();
    CodeMod::ReleaseInstanceLock();
}

// Ends a start-up even when a failed QVERIFY returns early from the test. Declare it after
// TestProgram and MsgRecorder: locals are destroyed in reverse order, so the window closes while
// both still exist.
struct Session {
    std::unique_ptr<frmMain> main;
    ~Session()
    {
        // Members are destroyed only after the destructor body, so without this reset the lock
        // would be released while the window still existed.
        main.reset();
        CodeMod::ReleaseInstanceLock();
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        frmMain::SetFontChooser([] { return std::optional<QFont>(QFont(testFamily(), 10)); });
    }
    // Also drops the chooser set in firstRunInEmptyFolder, which refers to a local counter that is
    // gone once that test returns.
    void cleanup() { frmMain::SetFontChooser(nullptr); }

    void firstRunInEmptyFolder()
    {
        TestProgram p;
        MsgRecorder boxes;
        int fontRequests = 0;
        frmMain::SetFontChooser([&]() -> std::optional<QFont> {
            // The first request is cancelled: the request comes back at once.
            if (++fontRequests == 1)
                return std::nullopt;
            return QFont(testFamily(), 11);
        });
        // Answers are queued before the start, one for each box in order of appearance. A box
        // added or removed during start-up shifts all the later answers.
        boxes.answer(1);                 // Printer Font Not Found
        boxes.answer(1);                 // ... again after the cancel
        boxes.answer(MessageBox::vbYes); // File Not Found: create Reminder.mdb
        boxes.answer(1);                 // created
        boxes.answer(MessageBox::vbYes); // Caution: first run
        boxes.answer(1);                 // created anew
        boxes.answer(MessageBox::vbNo);  // tutorial
        boxes.answer(1);                 // where to find it
        Session s;
        s.main = CodeMod::StartProgram();
        QVERIFY(s.main);
        QCOMPARE(boxes.titles(), QStringList({"Printer Font Not Found", "Printer Font Not Found", "File Not Found",
                                              "Quillbox", "Caution", "Quillbox", "Quillbox", "Quillbox"}));
        // Indexes follow the title list above, from zero: 2 is File Not Found, 4 is Caution and 6
        // is the tutorial question.
        QCOMPARE(boxes.shown[2].buttons, 16644);
        QCOMPARE(boxes.shown[4].buttons, 16900);
        QCOMPARE(boxes.shown[4].helpContext, 11200);
        QCOMPARE(boxes.shown[4].kind, 2);
        QCOMPARE(boxes.shown[6].message, QString("              Would you care to view the ''Instruction Book Tutorial'' for the program?"));

        // Every configuration file but the printer's is written with its defaults.
        QCOMPARE(fileBytes(p.dataPath("Current.dat")), QByteArray("Date \r\n") + QByteArray("900\r\n").repeated(8) + "\r\n");
        QCOMPARE(fileBytes(p.dataPath("Contacts.dat")), QByteArray("Last Name\r\n") + QByteArray("900\r\n").repeated(14) + "\r\n");
        QCOMPARE(fileBytes(p.dataPath("DataFont.dat")), QByteArray("MS Sans Serif\r\nFalse\r\nFalse\r\n10\r\n\r\n"));
        // The tutorial is offered once: element 8 is now False.
        QCOMPARE(fileBytes(p.dataPath("Misc.dat")),
                 QByteArray("True\r\nFalse\r\nTrue\r\nTrue\r\nTrue\r\nTrue\r\nTrue\r\n0\r\nFalse\r\n\r\n\r\n\r\n\r\n"));
        const QStringList printer = QString::fromUtf8(fileBytes(p.dataPath("Printer.dat"))).split("\r\n");
        QCOMPARE(printer.size(), 10); // nine lines, each ended by CR LF
        QCOMPARE(printer[0], testFamily());
        // Size 11 comes from the second font request. A 10 here would mean the chooser from init()
        // had been used instead.
        QCOMPARE(printer[3], QString("11"));

        const QStringList dbs = {"Current.mdb", "Historic.mdb", "Resource.mdb", "Markets.mdb", "Contacts.mdb",
                                 "MktAssoc.mdb", "ResAssoc.mdb", "Reminder.mdb"};
        // Runs parallel to dbs, index by index. Historic.mdb at index 1 holds a table called
        // Current, just as Current.mdb does.
        const QStringList tables = {"Current", "Current", "Resources", "Markets", "Contacts", "MktAssoc", "ResAssoc", "Reminder"};
        // The associations' file is upgraded at once: it holds the outcomes too.
        for (int i = 0; i < dbs.size(); ++i)
            QCOMPARE(tablesOf(p.dataPath(dbs[i])), dbs[i] == "MktAssoc.mdb" ? QStringList({tables[i], "Outcomes"}) : QStringList(tables[i]));
        QVERIFY(!s.main->startupFailed());
        QVERIFY(s.main->item("mnuDatabases")->isEnabled());
    }

    void secondStartGoesStraightToIdle()
    {
        TestProgram p;
        firstStart();
        // A new recorder, made after firstStart() has finished with its own, so a box found here
        // can only come from the second start.
        MsgRecorder boxes;
        Session s;
        s.main = CodeMod::StartProgram();
        QVERIFY(s.main);
        // The list should be empty, so value(0) is used for the failure text: it gives a blank
        // entry where an index would be out of range.
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.shown.value(0).title + ": " + boxes.shown.value(0).message));
        QVERIFY(s.main->isVisible());
        QCOMPARE(s.main->windowTitle(), QString("Quillbox"));
    }

    void secondCopyShowsOnlyTheNotice()
    {
        TestProgram p;
        MsgRecorder boxes;
        Session first;
        first.main = CodeMod::StartProgram();
        QVERIFY(first.main);
        // Drops the first start's boxes, so the count of one below belongs to the second copy
        // alone.
        boxes.shown.clear();
        std::unique_ptr<frmMain> second = CodeMod::StartProgram();
        // A refused copy returns no window at all, unlike a failed start, which returns one with
        // startupFailed() set.
        QVERIFY(!second);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, QString("A copy of the Quillbox is presently running."));
        QCOMPARE(boxes.shown[0].alignment, 2);
    }

    void shortMiscFileFailsIntoEmergencyState()
    {
        TestProgram p;
        // Three elements, where a first run writes thirteen lines.
        p.writeDataLines("Misc.dat", {"True", "False", "True"});
        MsgRecorder boxes;
        Session s;
        s.main = CodeMod::StartProgram();
        QVERIFY(s.main);
        QVERIFY(s.main->startupFailed());
        // Refers to an entry inside boxes.shown, so it must not be used after the list is cleared
        // further down.
        const MessageBox::Shown& report = boxes.shown.last();
        QCOMPARE(report.title, QString("Error"));
        QCOMPARE(report.kind, 2);
        // The call sequence lists the outermost procedure first.
        QVERIFY(report.message.startsWith("Call Sequence:\n    frmMain.MainLoadProcedure\n    frmCfg.ReadCfgFile\n"));
        QVERIFY(report.message.contains("type in the word ''Troubleshooting'' and follow the suggestions"));
        frmMain& w = *s.main;
        for (const char* off : {"mnuEdit", "mnuView", "mnuDatabases", "mnuTools", "mnuSetup", "mnuFilePrint", "mnuFilePrintSetup"})
            QVERIFY2(!w.item(off)->isEnabled(), off);
        QVERIFY(w.item("mnuFile")->isEnabled());
        QVERIFY(w.item("mnuFileExit")->isEnabled());
        QVERIFY(!w.item("mnuHelp")->isVisible());
        QVERIFY(w.item("mnuEmergencyHelp")->isVisible());
        QVERIFY(!w.toolbar()->isEnabled());
        // The file is not rewritten by the failed start.
        QCOMPARE(fileBytes(p.dataPath("Misc.dat")), QByteArray("True\r\nFalse\r\nTrue\r\n"));

        // Emergency Help, Troubleshooting: the warning, then the topic.
        boxes.shown.clear();
        w.item("mnuEmergencyHelpTS")->trigger();
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].title, QString("Critical Situation"));
        QCOMPARE(boxes.shown[0].kind, 2);
    }

    // A data folder that can't be written (here a file stands in its
    // place) ends the start-up in its failed state, naming the folder, with
    // Emergency Help working.
    void unwritableDataFolderFailsIntoEmergencyState()
    {
        TestProgram p;
        {
            // The inner block closes the file before the start. An ordinary file of this name
            // blocks the folder whatever rights the user has, which permission bits wouldn't do
            // for an administrator.
            QFile blocker(p.folder() + "/QbxFiles");
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        MsgRecorder boxes;
        Session s;
        s.main = CodeMod::StartProgram();
        QVERIFY(s.main);
        QVERIFY(s.main->startupFailed());
        QCOMPARE(boxes.titles(), QStringList{"Error"});
        QVERIFY(boxes.shown[0].message.contains("    frmMain.MainLoadProcedure\n    CodeMod.ConfirmWritableDataFolder\n"));
        QVERIFY(boxes.shown[0].message.contains("The data folder ''" + QDir::toNativeSeparators(p.folder() + "/QbxFiles") + "'' can't be written to"));
        QVERIFY(!s.main->item("mnuEdit")->isEnabled());
        QVERIFY(s.main->item("mnuEmergencyHelp")->isVisible());
        // The help path is already set although the start failed, and it lies in the program
        // folder, not in the blocked data folder.
        QCOMPARE(p.st().helpFilePath, p.folder() + "/Qbx.hlp");
        boxes.shown.clear();
        s.main->item("mnuEmergencyHelpTS")->trigger();
        QCOMPARE(boxes.titles(), QStringList{"Critical Situation"});
        // Help may appear only after events are processed, so the check is retried. The instance
        // is tested before it is used, as it may still be null.
        QTRY_VERIFY(frmHelp::instance() && frmHelp::instance()->isVisible());
    }

    void someDatabasesMissingStopsStartup()
    {
        TestProgram p;
        firstStart();
        // Only one of the eight databases is removed. With just Reminder.mdb or all of them absent
        // the outcome could differ, as the first run is offered creation.
        QVERIFY(QFile::remove(p.dataPath("Markets.mdb")));
        MsgRecorder boxes;
        Session s;
        s.main = CodeMod::StartProgram();
        QVERIFY(s.main->startupFailed());
        QCOMPARE(boxes.titles(), QStringList({"Files-Not-Found", "Error"}));
        QVERIFY(boxes.shown[0].message.startsWith("   This file is missing:\n\n        Markets.mdb\n\n"));
        QVERIFY(QFile::exists(p.dataPath("Current.mdb")));
        // The missing database is reported but not replaced by an empty one, and the others stay
        // in place.
        QVERIFY(!QFile::exists(p.dataPath("Markets.mdb")));
    }

    void missingLayoutTableEndsTheProgram()
    {
        TestProgram p(false);
        MsgRecorder boxes;
        Session s;
        s.main = CodeMod::StartProgram();
        QVERIFY(!s.main);
        // Guards the indexes 0 and 1 used below, and leaves room for further boxes.
        QVERIFY(boxes.shown.size() >= 2);
        QVERIFY(boxes.shown[0].system);
        QCOMPARE(boxes.shown[0].message, QString("File not found: ResCfg.mdb"));
        QVERIFY(boxes.shown[1].message.contains("Any failure of this nature keeps the program from running."));
        QVERIFY(boxes.shown[1].message.contains("    CodeMod.Main\n    CodeMod.GetControlDefaults\n"));
    }
};

// Supplies main() with a QApplication, which the fonts and windows here need. Each test slot runs
// between init() and cleanup().
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
