// The program ended from outside keeps what was typed. A helper process
// (EditHelper) types into the real windows up to one moment of typing and is
// sent SIGTERM, SIGHUP or SIGINT there; it must end on its own, exit code 0,
// with every pending edit in the database, and what can't be stored (a
// refused value) in the recovery file, which the next start offers back.
// The built program itself is signalled too: it ends cleanly and lets its
// data folder's lock go.
#include "TestSupport.h"
#include "app/Ending.h"
#include "app/frmMain.h"
#include "grid/ChildWindow.h"
#include "grid/DataGrid.h"
#include "views/frmWorks.h"
#include "base/CodeMod.h"
#include "datastore/CommentsFile.h"
#include "datastore/RecoveryFile.h"
#include "datastore/Schema.h"
#include "engine/Engine.h"
#include "tools/Notepad.h"
#include "tools/Recovered.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

QString stored(const TestProgram& p, const QString& sql)
{
    Engine::Database db(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadOnly);
    return db.scalar(sql).toString();
}

// Starts the helper on the scenario and waits for its "ready".
bool startHelper(QProcess& helper, const TestProgram& p, const QString& scenario)
{
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.start(QStringLiteral(QBX_EDIT_HELPER), {p.folder(), scenario});
    if (!helper.waitForStarted(30000))
        return false;
    QByteArray out;
    while (!out.contains("ready\n") && helper.state() == QProcess::Running)
        if (helper.waitForReadyRead(30000))
            out += helper.readAllStandardOutput();
        else if (helper.state() != QProcess::Running)
            break;
    return out.contains("ready\n");
}

// Sends `signal` and waits for the process to end on its own; empty when it
// ended normally with exit code 0, else what happened.
QString endWith(QProcess& process, int signal)
{
    ::kill(pid_t(process.processId()), signal);
    if (!process.waitForFinished(60000))
        return QStringLiteral("still running");
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("ended by a signal");
    if (process.exitCode() != 0)
        return QStringLiteral("exit code %1: %2").arg(process.exitCode()).arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString();
}

} // namespace

class TestEnding : public QObject {
    Q_OBJECT
private slots:
    void signalStoresWhatWasTyped_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("query");    // read back from Current.mdb
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("recovered"); // "field|text" kept in the recovery file, or empty
        const QString alpha = "SELECT [Title] FROM [Current] WHERE [Record Number] = 1";
        QTest::newRow("editor open, TERM") << "cell open" << SIGTERM << alpha << "Typed" << "";
        QTest::newRow("editor open, HUP") << "cell open" << SIGHUP << alpha << "Typed" << "";
        QTest::newRow("editor open, INT") << "cell open" << SIGINT << alpha << "Typed" << "";
        QTest::newRow("row dirty, TERM") << "row left" << SIGTERM << alpha << "Typed" << "";
        QTest::newRow("new row half-typed, TERM")
            << "new row" << SIGTERM << "SELECT [Date ] || '|' || [Title] FROM [Current] WHERE [Record Number] = 3"
            << "2005-03-04|Night" << "";
        QTest::newRow("new work without a date, TERM")
            << "undated" << SIGTERM << "SELECT count(*) FROM [Current]" << "2" << "Title|Orphan";
        QTest::newRow("title too long, TERM") << "too long" << SIGTERM << alpha << "Alpha" << "Title|" + QString(Schema::TitleLength + 1, 'x');
    }
    void signalStoresWhatWasTyped()
    {
        QFETCH(QString, scenario);
        QFETCH(int, signal);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QFETCH(QString, recovered);
        TestProgram p;
        QProcess helper;
        QVERIFY2(startHelper(helper, p, scenario), helper.readAllStandardError().constData());
        QCOMPARE(endWith(helper, signal), QString());
        QCOMPARE(stored(p, query), expected);
        QCOMPARE(stored(p, "PRAGMA integrity_check"), QString("ok"));
        const QList<Recovery::Entry> entries = Recovery::Read();
        if (recovered.isEmpty()) {
            QVERIFY(entries.isEmpty());
            return;
        }
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].field + '|' + entries[0].text, recovered);
        QVERIFY(entries[0].window.startsWith("Current Database"));
        QCOMPARE(entries[0].record, scenario == "undated" ? QString("new record") : QString("record 1"));
        QVERIFY(!entries[0].written.isEmpty());
        // No file is left half-written: the data folder holds the file and no copy in progress.
        const QStringList left = QDir(p.dataPath()).entryList({"Recovered*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{"Recovered.json"});
    }

    // The notepad is a modal window: a signal inside its loop saves its text.
    void signalSavesTheNotepad()
    {
        TestProgram p;
        QProcess helper;
        QVERIFY2(startHelper(helper, p, "notepad"), helper.readAllStandardError().constData());
        QCOMPARE(endWith(helper, SIGTERM), QString());
        QCOMPARE(Personal::ReadNotepadFile(Personal::NotepadFilePath()).value_or(QString()), QString("Note typed"));
    }

    // The desktop's logout (commitData): what can be stored is stored at once;
    // what can't is asked about when the desktop lets the program ask (Yes
    // keeps it in the recovery file, No goes back to it and stops the
    // logout), and kept in the recovery file when it doesn't.
    void logoutStoresAndAsks_data()
    {
        QTest::addColumn<bool>("mayAsk");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("asked, kept") << true << int(MessageBox::vbYes) << true;
        QTest::newRow("asked, back to it") << true << int(MessageBox::vbNo) << false;
        QTest::newRow("not allowed to ask") << false << 0 << true;
    }
    void logoutStoresAndAsks()
    {
        QFETCH(bool, mayAsk);
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        TestProgram p;
        CreateMainDatabasesAndDefaults();
        {
            Engine::Database db(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
            db.exec("INSERT INTO [Current] ([Date ], [Title]) VALUES ('2001-07-04', 'Alpha')");
        }
        MsgRecorder boxes;
        auto main = ShowMainWindow();
        Views::frmCurrent::DisplayForm();
        Views::frmCurrent* w = Views::frmCurrent::instance();
        Views::DataGrid* g = w->grid();
        TypeIntoCell(g, 1, "Title", "Orphan", Qt::Key_Tab); // a new work without a date
        if (answer)
            boxes.answer(answer);
        QCOMPARE(CodeMod::CommitDataForLogout([mayAsk] { return mayAsk; }), goesOn);
        QCOMPARE(boxes.titles(), mayAsk ? QStringList{"Text Not Stored"} : QStringList());
        const QList<Recovery::Entry> kept = Recovery::Read();
        if (goesOn) {
            QCOMPARE(kept.size(), 1);
            QCOMPARE(kept[0].text, QString("Orphan"));
            QVERIFY(!g->hasPendingChanges()); // kept: the window closes without a question
            QVERIFY(Views::CloseChildWindow(w));
        } else {
            QVERIFY(kept.isEmpty());
            QCOMPARE(g->cellText(1, g->columnIndex("Title")), QString("Orphan"));
            QVERIFY(g->hasPendingChanges());
            // Dated, it is stored at the next logout without a question.
            boxes.shown.clear();
            TypeIntoCell(g, 1, "Date ", "3/4/2005", Qt::Key_unknown);
            QVERIFY(CodeMod::CommitDataForLogout([] { return true; }));
            QVERIFY(boxes.shown.isEmpty());
            QCOMPARE(stored(p, "SELECT [Title] FROM [Current] WHERE [Record Number] = 2"), QString("Orphan"));
        }
    }

    // The associations window's comments pad, changed and not saved, is
    // saved to the work's comments file.
    void signalSavesTheComments()
    {
        TestProgram p;
        QProcess helper;
        QVERIFY2(startHelper(helper, p, "comments"), helper.readAllStandardError().constData());
        QCOMPARE(endWith(helper, SIGTERM), QString());
        QCOMPARE(Assoc::CommentsFile::Load("1").value_or(QString()), QString("Sent in spring"));
        QVERIFY(Recovery::Read().isEmpty());
    }

    // The helper's windows under a real window system: an X server of the
    // test's own, the xcb platform, a window manager.
    void underARealWindowSystem()
    {
        XvfbDisplay x;
        if (!x.running())
            QSKIP("Xvfb isn't installed (scripts/setup.sh installs it)");
        QString output;
        const bool passed = RunTestsUnderXcb(x.display(), {"signalStoresWhatWasTyped", "signalSavesTheNotepad", "signalSavesTheComments"}, &output);
        QVERIFY2(passed, qPrintable(output));
        QVERIFY2(output.contains(QRegularExpression("Totals: [1-9][0-9]* passed, 0 failed, 0 skipped")), qPrintable(output));
    }

    // At the next start the recovery file is offered back: Yes puts its texts
    // at the end of the notepad, No discards them, Cancel keeps them.
    void recoveredTextIsOfferedBack_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("onTheNotepad");
        QTest::addColumn<bool>("fileKept");
        QTest::newRow("put back") << int(MessageBox::vbYes) << true << false;
        QTest::newRow("discard") << int(MessageBox::vbNo) << false << false;
        QTest::newRow("keep") << int(MessageBox::vbCancel) << false << true;
    }
    void recoveredTextIsOfferedBack()
    {
        QFETCH(int, answer);
        QFETCH(bool, onTheNotepad);
        QFETCH(bool, fileKept);
        TestProgram p;
        QDir().mkpath(p.dataPath());
        Personal::WriteNotepadFile(Personal::NotepadFilePath(), "Earlier notes");
        Recovery::Add({{QString(), "Current Database -- Sorted by Date ", "new record", "Title", "Orphan"}});
        Recovery::Add({{QString(), "Markets Database", "record 4", "City", "Rye"}}); // added to the first
        QCOMPARE(Recovery::Read().size(), 2);
        MsgRecorder boxes;
        boxes.answer(answer);
        Personal::OfferRecoveredTexts();
        QCOMPARE(boxes.titles(), QStringList{"Text Not Stored"});
        QVERIFY(boxes.shown[0].message.contains("Current Database -- Sorted by Date , new record, ''Title'':  Orphan"));
        QVERIFY(boxes.shown[0].message.contains("Markets Database, record 4, ''City'':  Rye"));
        const QString notepad = Personal::ReadNotepadFile(Personal::NotepadFilePath()).value_or(QString());
        if (onTheNotepad) {
            QVERIFY(notepad.startsWith("Earlier notes\n\n"));
            QVERIFY(notepad.contains("Current Database -- Sorted by Date , new record, ''Title'':  Orphan\n"));
            QVERIFY(notepad.contains("Markets Database, record 4, ''City'':  Rye\n"));
        } else {
            QCOMPARE(notepad, QString("Earlier notes"));
        }
        QCOMPARE(QFile::exists(Recovery::FilePath()), fileKept);
        // Nothing more is offered once it is decided.
        boxes.shown.clear();
        Personal::OfferRecoveredTexts();
        QCOMPARE(boxes.shown.size(), fileKept ? 1 : 0);
    }

    // The built program, sent SIGTERM while it starts and once it has
    // started, ends on its own with exit code 0 and releases its lock.
    void theProgramEndsCleanly_data()
    {
        QTest::addColumn<bool>("firstStart");
        QTest::newRow("at its first start") << true;
        QTest::newRow("over its databases") << false;
    }
    void theProgramEndsCleanly()
    {
        QFETCH(bool, firstStart);
        TestProgram p;
        if (!firstStart) {
            CreateMainDatabasesAndDefaults();
            Engine::Database db(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
            db.exec("INSERT INTO [Current] ([Date ], [Title]) VALUES ('2001-07-04', 'Alpha')");
        }
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(QBX_PROGRAM), {"--data", p.folder()});
        QVERIFY(program.waitForStarted(30000));
        const QString lock = p.dataPath(".quillbox.lock");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 30000);
        // The handler is in place once SIGTERM shows as caught.
        auto catches = [&] {
            QFile status(QString("/proc/%1/status").arg(program.processId()));
            if (!status.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("SigCgt:"))
                    return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(catches() || program.state() != QProcess::Running, 30000);
        QCOMPARE(endWith(program, SIGTERM), QString());
        QVERIFY(!QFile::exists(lock));
        if (!firstStart)
            QCOMPARE(stored(p, "SELECT [Title] FROM [Current]"), QString("Alpha"));
    }
};

QTEST_MAIN(TestEnding)
#include "tst_ending.moc"
