// A full disk never costs a file: on a real, small file system that is full
// (a tmpfs mounted over the data folder, where the test may mount one; else
// the writer's injected "disk full"), every kind of file the program writes
// whole keeps its old bytes, the user is told the disk is full, and no
// half-written file is left behind.
#include "TestSupport.h"
#include "datastore/CommentsFile.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "grid/DataGrid.h"
#include "grid/RecordSetModel.h"
#include "base/CodeMod.h"
#include "app/Startup.h"
#include "app/frmMain.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A 256 KiB tmpfs over the folder while it lives, or, where mounting is not
// allowed, the writer's injected ENOSPC once `fill` is called.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", folder}) == 0;
    }
    ~SmallDisk()
    {
        CodeMod::SetWriteFaultForTesting(nullptr);
        if (m_mounted)
            QProcess::execute("umount", {"-l", m_folder});
    }
    bool real() const { return m_mounted; }
    void fill()
    {
        if (!m_mounted) {
            CodeMod::SetWriteFaultForTesting([](const char* step) { return qstrcmp(step, "write") == 0 ? ENOSPC : 0; });
            return;
        }
        const QByteArray name = QFile::encodeName(m_folder + "/filler");
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(fd);
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Files the writer left behind in the folder (its temporary names).
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({"*.qbx-*"}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        frmMain::SetFontChooser([] { return std::optional<QFont>(QFont(QFontDatabase::families().value(0), 10)); });
    }
    void cleanup() { frmMain::SetFontChooser(nullptr); }

    void wholeFilesKeepTheirBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("Misc.dat from View, Toolbar") << "toolbar";
        QTest::newRow("Current.dat from Save Grid Parameters") << "grid";
        QTest::newRow("a work's comments") << "comments";
        QTest::newRow("Misc.dat missing at a start") << "start";
    }
    void wholeFilesKeepTheirBytes()
    {
        QFETCH(QString, kind);
        TestProgram p;
        SmallDisk disk(p.dataPath());
        CreateMainDatabasesAndDefaults();
        Assoc::CommentsFile::Save("1", "First draft sent.");
        MsgRecorder boxes;
        const QStringList files = {"Misc.dat", "Current.dat", "1.nts"};
        QMap<QString, QByteArray> before;
        for (const QString& f : files)
            before[f] = bytesOf(p.dataPath(f));
        if (kind == "start")
            QVERIFY(QFile::remove(p.dataPath("Misc.dat")));
        disk.fill();
        QString told; // what the user is told

        if (kind == "toolbar") {
            std::unique_ptr<frmMain> main = ShowMainWindow();
            main->item("mnuViewToolbar")->trigger();
        } else if (kind == "grid") {
            std::unique_ptr<frmMain> main = ShowMainWindow();
            Views::frmCurrent::DisplayForm();
            boxes.answer(MessageBox::vbYes);
            main->item("mnuSetupSaveGridParameters")->trigger();
            Views::frmCurrent::instance()->close();
        } else if (kind == "comments") {
            try {
                Assoc::CommentsFile::Save("1", "A longer text than before, which can't fit.");
                QFAIL("the comments were said to be written");
            } catch (const QbxError& e) {
                told = e.description();
            }
        } else {
            std::unique_ptr<frmMain> main = CodeMod::StartProgram();
            QVERIFY(main);
            QVERIFY(main->startupFailed());
            main.reset();
            CodeMod::ReleaseInstanceLock();
            before["Misc.dat"] = "<missing>"; // not written empty
        }
        for (const QString& f : files)
            QCOMPARE(bytesOf(p.dataPath(f)), before[f]);
        if (told.isEmpty() && !boxes.shown.isEmpty())
            told = boxes.shown.last().message;
        QVERIFY2(told.contains("Disk full:  ") && told.contains("the disk that holds it is full"), qPrintable(told));
        QCOMPARE(leftovers(p.dataPath()), QStringList());
    }

    // A cell edit the engine can't store says why in words, naming the
    // file, once, and the typed text stays in the grid.
    void storageErrorsSayWhatHappened_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("words");
        QTest::newRow("full disk") << "full" << "The disk that holds the database ''Current.mdb''";
        QTest::newRow("read-only database") << "read-only" << "The database ''Current.mdb''";
    }
    void storageErrorsSayWhatHappened()
    {
        QFETCH(QString, trouble);
        QFETCH(QString, words);
        TestProgram p;
        SmallDisk disk(p.dataPath());
        if (!disk.real())
            QSKIP("a small file system can't be mounted here");
        CreateMainDatabasesAndDefaults();
        {
            Engine::Database db(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
            db.exec("INSERT INTO [Current] ([Date ], [Title]) VALUES ('2001-01-01', 'Alpha')");
        }
        MsgRecorder boxes;
        std::unique_ptr<frmMain> main = ShowMainWindow();
        Views::frmCurrent::DisplayForm();
        Views::DataGrid* g = Views::frmCurrent::instance()->grid();
        QCOMPARE(g->cellText(0, 1), QString("Alpha"));
        if (trouble == "full")
            disk.fill();
        else // the connection can only read, as over a file that became read-only
            Views::frmCurrent::instance()->dataSource()->recordset()->database().exec("PRAGMA query_only = 1");
        TypeIntoCell(g, 0, "Title", QString(40, 'z'), Qt::Key_Return);
        QVERIFY(!g->storeEdits());
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY2(boxes.shown[0].message.startsWith("Undefined data error in:  frmCurrent.dbgCurrent_Error\nError #"), qPrintable(boxes.shown[0].message));
        QVERIFY2(boxes.shown[0].message.contains(words), qPrintable(boxes.shown[0].message));
        QVERIFY2(boxes.shown[0].message.contains(trouble == "full" ? " is full, so the change couldn't be stored" : " is read-only, so no change can be stored in it"),
                 qPrintable(boxes.shown[0].message));
        QVERIFY2(!boxes.shown[0].message.contains("UPDATE"), qPrintable(boxes.shown[0].message));
        QCOMPARE(g->cellText(0, 1), QString(40, 'z'));
        QCOMPARE(Views::frmCurrent::instance()->editMode(), true);
        // Leaving the row by a key tries once more and says so once.
        QTest::keyClick(g->view(), Qt::Key_Down);
        QCoreApplication::processEvents();
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(g->currentRow(), 0);
        g->model()->discardPendingRow();
        Views::frmCurrent::instance()->close();
    }

    // Each step of the writer that fails leaves the old file as it was.
    void everyStepOfTheWriterIsChecked()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        const QString path = p.dataPath("Misc.dat");
        CodeMod::SaveFileAtomically(path, "old\r\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        for (const char* step : {"open", "write", "fsync", "close", "rename"}) {
            CodeMod::SetWriteFaultForTesting([step](const char* s) { return qstrcmp(s, step) == 0 ? EROFS : 0; });
            try {
                CodeMod::SaveFileAtomically(path, "new\r\n");
                QFAIL(step);
            } catch (const QbxError& e) {
                QCOMPARE(e.number(), int(QbxError::FileAccess));
                QVERIFY(e.description().contains("read-only"));
            }
            QCOMPARE(bytesOf(path), QByteArray("old\r\n"));
            QCOMPARE(leftovers(p.dataPath()), QStringList());
        }
        CodeMod::SetWriteFaultForTesting(nullptr);
        CodeMod::SaveFileAtomically(path, "new\r\n");
        QCOMPARE(bytesOf(path), QByteArray("new\r\n"));
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther),
                 QFile::Permissions(QFile::ReadGroup));
    }
};

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
