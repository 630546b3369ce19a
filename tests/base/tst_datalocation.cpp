// Where the program finds its files and keeps its data, the command line, and
// one running copy per data folder.
#include "TestSupport.h"
#include "base/CodeMod.h"
#include "base/DataLocation.h"
#include "app/Startup.h"
#include "app/frmAbout.h"
#include "app/frmMain.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QtTest>

using namespace CodeMod;

namespace {

// A start-up to its end that answers every question Yes and chooses a font.
std::unique_ptr<frmMain> startAndCreate(MsgRecorder& boxes)
{
    boxes.onBox = [&](const MessageBox::Shown& b) {
        if (b.title == "File Not Found" || b.title == "Caution")
            boxes.answer(MessageBox::vbYes);
    };
    return StartProgram();
}

} // namespace

class TestDataLocation : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        frmMain::SetFontChooser([] { return std::optional<QFont>(QFont(QFontDatabase::families().value(0), 10)); });
    }
    void cleanup() { frmMain::SetFontChooser(nullptr); }

    void programFolderBesideOrInstalled()
    {
        QTemporaryDir root;
        // Files beside the program: a build folder or an unpacked copy.
        TouchFile(root.path() + "/unpacked/ResCfg.mdb");
        ProgramFolders f = LocateProgramFolder(root.path() + "/unpacked");
        QCOMPARE(f.programFolder, root.path() + "/unpacked");
        QVERIFY(!f.installed);
        // An installed copy: <prefix>/bin/quillbox and <prefix>/share/quillbox.
        TouchFile(root.path() + "/usr/share/quillbox/ResCfg.mdb");
        QDir().mkpath(root.path() + "/usr/bin");
        f = LocateProgramFolder(root.path() + "/usr/bin");
        QCOMPARE(f.programFolder, root.path() + "/usr/share/quillbox");
        QVERIFY(f.installed);
    }

    void dataHomeRule_data()
    {
        QTest::addColumn<QString>("program"); // "writable", "closed" or "installed"
        QTest::addColumn<QString>("option");  // --data
        QTest::addColumn<QString>("expect");  // "program", "user" or the option's full path
        QTest::newRow("a folder the user owns keeps the data") << "writable" << "" << "program";
        QTest::newRow("a folder closed to the user") << "closed" << "" << "user";
        QTest::newRow("an installed copy, even writable") << "installed" << "" << "user";
        QTest::newRow("--data, relative") << "writable" << "pen2" << QDir::currentPath() + "/pen2";
        QTest::newRow("--data, full path") << "closed" << "/srv/pen/../names" << "/srv/names";
    }
    void dataHomeRule()
    {
        QFETCH(QString, program);
        QFETCH(QString, option);
        QFETCH(QString, expect);
        QTemporaryDir dir;
        // Even the administrator can't make a file in /proc.
        const ProgramFolders folders{program == "closed" ? QString("/proc") : dir.path(), program == "installed"};
        const QString user = "/home/writer/.local/share/Quillbox";
        const QString home = ChooseDataHome(folders, option, user);
        if (expect == "program")
            QCOMPARE(home, folders.programFolder);
        else if (expect == "user")
            QCOMPARE(home, user);
        else
            QCOMPARE(home, expect);
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("text"); // Print: the whole text or a part of the help; Refuse: a part
        QTest::addColumn<QString>("data");
        QTest::newRow("nothing") << QStringList{} << int(CommandLine::Run) << "" << "";
        QTest::newRow("--data DIR") << QStringList{"--data", "/x/pen name"} << int(CommandLine::Run) << "" << "/x/pen name";
        QTest::newRow("--data=DIR") << QStringList{"--data=pen"} << int(CommandLine::Run) << "" << "pen";
        QTest::newRow("--version") << QStringList{"--version"} << int(CommandLine::Print) << "Quillbox 1.2.3\n" << "";
        QTest::newRow("--help") << QStringList{"--help"} << int(CommandLine::Print) << "--data <folder>" << "";
        QTest::newRow("--help-all") << QStringList{"--help-all"} << int(CommandLine::Print) << "--data <folder>" << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << int(CommandLine::Refuse) << "bogus" << "";
        QTest::newRow("--data without a folder") << QStringList{"--data"} << int(CommandLine::Refuse) << "data" << "";
        QTest::newRow("--data empty") << QStringList{"--data="} << int(CommandLine::Refuse) << "needs a folder" << "";
        QTest::newRow("a stray argument") << QStringList{"notes.txt"} << int(CommandLine::Refuse) << "notes.txt" << "";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, action);
        QFETCH(QString, text);
        QFETCH(QString, data);
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName("Quillbox");
        QCoreApplication::setApplicationVersion("1.2.3");
        const CommandLine c = ParseCommandLine(QStringList{"quillbox"} + args);
        QCoreApplication::setApplicationName(name);
        QCOMPARE(int(c.action), action);
        QCOMPARE(c.dataFolder, data);
        if (text.endsWith('\n'))
            QCOMPARE(c.text, text);
        else
            QVERIFY2(c.text.contains(text), qPrintable(c.text));
        if (action == CommandLine::Print && args == QStringList{"--help"})
            QVERIFY(c.text.contains("--version"));
    }

    // The real program prints and ends without a window system: with no
    // display to connect to, making the application would abort it.
    void helpAndVersionWithoutADisplay()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        QTemporaryDir home;
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        const QString program = QStringLiteral(QBX_TEST_BIN_DIR) + "/quillbox";
        struct Case { QStringList args; int code; QString out; QString err; };
        const QList<Case> cases = {
            {{"--version"}, 0, QString("Quillbox %1.%2.%3\n").arg(QBX_VERSION_MAJOR).arg(QBX_VERSION_MINOR).arg(QBX_VERSION_PATCH), ""},
            {{"--help"}, 0, "--data <folder>", ""},
            {{"--help-all"}, 0, "--data <folder>", ""},
            {{"--no-such-option"}, 2, "", "no-such-option"},
        };
        for (const Case& c : cases) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program, c.args);
            QVERIFY(p.waitForFinished(60000));
            const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QVERIFY2(p.exitCode() == c.code, qPrintable(c.args.join(' ') + ": " + err));
            if (c.out.endsWith('\n'))
                QCOMPARE(out, c.out);
            QVERIFY2(out.contains(c.out), qPrintable(out));
            QVERIFY2(err.contains(c.err), qPrintable(err));
        }
        // Nothing was made anywhere: no data folder for a printout.
        QVERIFY(!QFileInfo::exists(home.path() + "/data"));
    }

    void dataLivesInTheDataHome()
    {
        TestProgram p;
        QTemporaryDir other;
        p.st().setDataHome(other.path() + "/pen name");
        MsgRecorder boxes;
        std::unique_ptr<frmMain> main = startAndCreate(boxes);
        QVERIFY(main && !main->startupFailed());
        for (const char* f : {"Current.mdb", "Reminder.mdb", "Current.dat", "Misc.dat"})
            QVERIFY2(QFileInfo(other.path() + "/pen name/QbxFiles/" + f).isFile(), f);
        QVERIFY(!QFileInfo::exists(p.folder() + "/QbxFiles"));
        QCOMPARE(CreateEmergencyFolderPathname("Current.mdb"), other.path() + "/pen name/QbxSafe/Current.mdb");
        QVERIFY(frmAbout::ProgramDataText(1024, 768).endsWith("Data Path:  " + other.path() + "/pen name/QbxFiles/"));

        // One running copy per data folder: the same one is refused...
        boxes.shown.clear();
        QVERIFY(!StartProgram());
        QCOMPARE(boxes.titles().size(), 1);
        QCOMPARE(boxes.shown[0].message, QString("A copy of the Quillbox is presently running."));
        // ... another data folder starts (its own first run).
        boxes.shown.clear();
        QTemporaryDir second;
        p.st().setDataHome(second.path());
        std::unique_ptr<frmMain> other2 = startAndCreate(boxes);
        QVERIFY(other2 && !other2->startupFailed());
        QVERIFY(QFileInfo(second.path() + "/QbxFiles/Current.mdb").isFile());
        other2.reset();
        main.reset();
        ReleaseInstanceLock();
    }

    // One running copy per data folder, whatever path names it: a copy of
    // the real program started on the folder keeps a copy started through a
    // link to it (or through "..") off; the lock lives in the data folder;
    // once that copy has died, its lock is taken over.
    void oneCopyPerFolderWhateverNamesIt()
    {
        TestProgram p;
        QTemporaryDir root;
        const QString real = root.path() + "/Quillbox";
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QFile::link(real, root.path() + "/writing"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", root.path());
        env.insert("XDG_DATA_HOME", root.path() + "/xdg");
        QProcess first; // stops at its first-run question, holding the folder
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(QBX_TEST_BIN_DIR) + "/quillbox", {"--data", real});
        QVERIFY(first.waitForStarted(60000));
        const QString lockFile = real + "/QbxFiles/.quillbox.lock";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(lockFile).isFile(), 60000);

        MsgRecorder boxes;
        for (const QString& name : {root.path() + "/writing", root.path() + "/writing/../writing", real}) {
            boxes.shown.clear();
            p.st().setDataHome(name);
            QVERIFY2(!StartProgram(), qPrintable(name));
            QCOMPARE(boxes.titles().size(), 1);
            QCOMPARE(boxes.shown[0].message, QString("A copy of the Quillbox is presently running."));
        }
        first.kill(); // dies without giving its lock back
        QVERIFY(first.waitForFinished(60000));
        QVERIFY(QFileInfo(lockFile).isFile());

        boxes.shown.clear();
        p.st().setDataHome(root.path() + "/writing");
        std::unique_ptr<frmMain> main = startAndCreate(boxes);
        QVERIFY(main && !main->startupFailed());
        QVERIFY(QFileInfo(real + "/QbxFiles/Current.mdb").isFile());
        main.reset();
        ReleaseInstanceLock();
    }
};

QTEST_MAIN(TestDataLocation)
#include "tst_datalocation.moc"
