// Verified snapshots of the data files: a snapshot taken while the files are
// open and written, a copy that fails its verification (removed, told once),
// a snapshot changed since it was taken (not restored), the retention rule,
// the restore through the Snapshots window (the works' comments files with
// it), a snapshot of the earlier version without comments, and a process
// killed at every step of a snapshot and of a restore.
#include "../maint/MaintFixture.h"
#include "../tools/PersonalFixture.h"
#include "TestSupport.h"
#include "datastore/Backup.h"
#include "datastore/CommentsFile.h"
#include "maint/FileSafety.h"
#include "maint/frmCompactRepair.h"
#include "settings/SnapshotSetting.h"
#include "settings/frmDefaults.h"
#include "base/CodeMod.h"
#include "app/frmMain.h"
#include "snapshot/Snapshot.h"
#include "snapshot/SnapshotService.h"
#include "snapshot/frmSnapshots.h"
#include "tools/frmNotepad.h"
#include "widgets/NoticeBar.h"
#include "views/frmWorks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTextEdit>
#include <QToolButton>
#include <QLocale>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>
#include <sys/stat.h>

using namespace Snapshots;

namespace {

const QDateTime T0(QDate(2026, 3, 2), QTime(9, 30, 0));

// The eight databases with known rows, the configuration files, a notepad
// and the comments of works 1 and 12.
struct Data {
    TestProgram p;
    MsgRecorder boxes;
    QString data;
    Data()
    {
        CreateMainDatabasesAndDefaults();
        MaintFixture::Create(p.dataPath());
        p.writeDataLines("Notepad.txt", {"as it was"});
        p.writeDataLines("1.nts", {"Sent to Brook Press", "in May"});
        p.writeDataLines("12.nts", {"Second draft"});
        data = QDir::cleanPath(p.dataPath());
    }
    QByteArray bytes(const QString& file) const { return MaintFixture::Bytes(data + "/" + file); }
    QStringList boxesTitled(const QString& title) const
    {
        QStringList out;
        for (const MessageBox::Shown& s : boxes.shown)
            if (s.title == title)
                out << s.message;
        return out;
    }
};

void insertRows(const QString& path, const QString& file, int n)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
    const QString sql = "INSERT INTO " + Engine::quoteIdentifier(Schema::TableNameFor(file)) + " (" +
                        Engine::quoteIdentifier(MaintFixture::TextField(file)) + ") VALUES (?)";
    for (int i = 0; i < n; ++i)
        db.exec(sql, {QString("added %1").arg(i)});
}

// Every file of a folder with a hash of its bytes.
QMap<QString, QByteArray> fingerprint(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        out.insert(fi.fileName(), QCryptographicHash::hash(MaintFixture::Bytes(fi.absoluteFilePath()), QCryptographicHash::Sha1));
    return out;
}

bool copyFiles(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir()) {
            if (!copyFiles(fi.absoluteFilePath(), to + "/" + fi.fileName()))
                return false;
        } else if (!QFile::copy(fi.absoluteFilePath(), to + "/" + fi.fileName())) {
            return false;
        }
    }
    return true;
}

// Empty when every snapshot listed is sound and holds what its manifest says.
QString checkSnapshots(const QString& data)
{
    for (const Snapshot& s : List(data)) {
        for (const FileEntry& f : s.manifest.files) {
            const QString path = s.folder + "/" + f.file;
            if (QFileInfo(path).size() != f.bytes)
                return s.name + "/" + f.file + ": size differs from the manifest";
            if (!f.database) {
                if (s.manifest.holdsComments
                    && f.sha256 != QCryptographicHash::hash(MaintFixture::Bytes(path), QCryptographicHash::Sha256).toHex())
                    return s.name + "/" + f.file + ": digest differs from the manifest";
                continue;
            }
            const Engine::DatabaseCheck check = Engine::CheckDatabase(path);
            if (check.integrity != "ok" || check.tables != f.tables)
                return s.name + "/" + f.file + ": " + check.integrity;
        }
    }
    return QString();
}

// Every row of every table of a database, in rowid order, as text: two
// files hold the same data when these are equal.
QStringList everyRow(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    QStringList rows;
    Engine::Statement tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tables.step()) {
        const QString table = tables.text(0);
        Engine::Statement all = db.prepare("SELECT * FROM " + Engine::quoteIdentifier(table) + " ORDER BY rowid");
        while (all.step()) {
            QStringList values;
            for (const QVariant& v : all.row())
                values << (v.isNull() ? QString("NULL") : v.toString());
            rows << table + ": " + values.join('|');
        }
    }
    return rows;
}

// A write of another program: the stock sqlite3 tool.
bool writeFromAnotherProcess(const QString& path, const QString& sql)
{
    QProcess tool;
    tool.start("sqlite3", {path, sql});
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}
int linkCount(const QString& path) { return int(statOf(path).st_nlink); }
quint64 inodeOf(const QString& path) { return quint64(statOf(path).st_ino); }

} // namespace

class TestSnapshot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    void cleanup()
    {
        SetStepHookForTesting(nullptr);
        Maintenance::SetFaultHookForTesting(nullptr);
        Engine::SetCopyStepForTesting(0);
        WaitForBackground(false);
    }

    // A writer of another connection keeps adding works while the snapshot
    // is taken, and another connection holds Markets.mdb open: the copy is
    // sound and holds exactly the rows counted with it.
    void snapshotWhileFilesAreOpenAndWritten()
    {
        Data d;
        Engine::Database held(d.data + "/Markets.mdb", Engine::Database::OpenMode::ReadWrite);
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::thread writer([&] {
            try {
                Engine::Database db(d.data + "/Current.mdb", Engine::Database::OpenMode::ReadWrite);
                while (!stop) {
                    db.exec("INSERT INTO [Current] ([Title]) VALUES (?)", {QString("written meanwhile")});
                    ++written;
                    QThread::msleep(2); // a busy user, not a loop that never lets a reader in
                }
            } catch (const std::exception& e) {
                qWarning("writer: %s", e.what());
                written = -1000000;
            }
        });
        while (written >= 0 && written < 20)
            QThread::msleep(1);
        Snapshot s;
        QString failure;
        try {
            s = Take(d.data, T0, 10);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        stop = true;
        writer.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(written > 0);

        QCOMPARE(s.name, QString("2026-03-02 093000"));
        QStringList files;
        for (const FileEntry& f : s.manifest.files)
            files << f.file;
        QCOMPARE(files, FilesToTake(d.data));
        QVERIFY(files.contains("Misc.dat") && files.contains("Notepad.txt") && files.contains("Reminder.mdb"));
        // Every comments file, by record number, after the line files.
        QCOMPARE(files.mid(files.size() - 2), QStringList({"1.nts", "12.nts"}));
        QVERIFY(s.manifest.holdsComments);
        for (const QString& bad : files)
            QVERIFY2(!bad.endsWith("-journal") && !bad.startsWith("."), qPrintable(bad));

        const FileEntry current = s.manifest.files[Schema::DatabaseList().indexOf("Current.mdb")];
        qint64 rows = -1;
        for (const Engine::TableRows& t : current.tables)
            if (t.table == "Current")
                rows = t.rows;
        QVERIFY(rows >= MaintFixture::RowsOf("Current.mdb") + 20);
        QVERIFY(rows <= MaintFixture::RowsOf("Current.mdb") + written);
        QCOMPARE(checkSnapshots(d.data), QString());
        QCOMPARE(MaintFixture::Bytes(s.folder + "/Notepad.txt"), QByteArray("as it was\r\n"));
        QCOMPARE(MaintFixture::Bytes(s.folder + "/1.nts"), QByteArray("Sent to Brook Press\r\nin May\r\n"));
        // The manifest read back is the one written.
        const QList<Snapshot> listed = List(d.data);
        QCOMPARE(listed.size(), 1);
        QVERIFY(listed[0].manifest.holdsComments);
        QCOMPARE(listed[0].manifest.files.last().sha256, QCryptographicHash::hash(d.bytes("12.nts"), QCryptographicHash::Sha256).toHex());
        QCOMPARE(listed[0].manifest.taken, T0);
        QCOMPARE(listed[0].manifest.totalRows(), s.manifest.totalRows());
        QCOMPARE(MaintFixture::Count(d.data + "/Current.mdb", "Current.mdb"), MaintFixture::RowsOf("Current.mdb") + written);
    }

    // A copy damaged before its verification: the snapshot is removed and
    // the user is told once, whether the program waits for the worker or
    // the worker's end is reported by the event loop.
    void verificationFailureIsDeletedAndToldOnce_data()
    {
        QTest::addColumn<bool>("waited");
        QTest::newRow("reported by the event loop") << false;
        QTest::newRow("waited for") << true;
    }
    void verificationFailureIsDeletedAndToldOnce()
    {
        QFETCH(bool, waited);
        Data d;
        SetStepHookForTesting([](const QString& step, const QString& path) {
            if (step == "verify")
                DamagePages(path + "/Current.mdb", 2, 2);
        });
        StartInBackground();
        if (waited)
            WaitForBackground();
        QTRY_COMPARE(d.boxesTitled("Snapshot Failed").size(), 1);
        QTest::qWait(200);
        WaitForBackground();
        const QStringList told = d.boxesTitled("Snapshot Failed");
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("failed its verification, so it was deleted") && told[0].contains("''Current.mdb''"), qPrintable(told[0]));
        QCOMPARE(d.boxes.shown.size(), 1);
        QCOMPARE(QDir(SnapshotsFolder(d.data)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(MaintFixture::CheckAll(d.data), QString());

        // Before a change the user chooses: No stops it.
        d.boxes.answer(MessageBox::vbNo);
        QVERIFY(!TakeBefore("compaction"));
        QCOMPARE(d.boxesTitled("Snapshot Failed").size(), 2);
        QVERIFY(d.boxesTitled("Snapshot Failed")[1].contains("Go on with the compaction without a snapshot"));
        d.boxes.answer(MessageBox::vbYes);
        QVERIFY(TakeBefore("compaction"));
        SetStepHookForTesting(nullptr);
        QVERIFY(TakeBefore("compaction"));
        QCOMPARE(List(d.data).size(), 1);
    }

    // A copy of a line file or a comments file whose bytes, read back, are
    // not those of its data file fails the snapshot, which is removed.
    void aCopyThatDiffersFailsTheSnapshot_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("comments") << "12.nts";
        QTest::newRow("notepad") << "Notepad.txt";
        // One letter of a title: the integrity check and the row counts
        // can't see it, the digest of the page read can.
        QTest::newRow("works database") << "Current.mdb";
    }
    void aCopyThatDiffersFailsTheSnapshot()
    {
        QFETCH(QString, file);
        Data d;
        const bool database = file.endsWith(".mdb");
        if (database) {
            Engine::Database db(d.data + "/" + file, Engine::Database::OpenMode::ReadWrite);
            db.exec("INSERT INTO [Current] ([Title]) VALUES (?)", {QString("The Lighthouse Keeper")});
        }
        // The copies are verified on threads of their own: the first hook
        // to find the copy changes it, before its own verification reads it.
        std::mutex changing;
        bool changed = false;
        SetStepHookForTesting([&](const QString& step, const QString& path) {
            const std::lock_guard<std::mutex> lock(changing);
            QFile copy(path + "/" + file);
            if (step != "verify" || changed || !copy.exists() || !copy.open(QIODevice::ReadWrite))
                return;
            if (!database) {
                copy.write("X");
            } else {
                QByteArray bytes = copy.readAll();
                const qsizetype at = bytes.indexOf("Lighthouse");
                QVERIFY(at > 0);
                bytes[at] = 'l';
                copy.seek(0);
                copy.write(bytes);
                copy.close();
                QCOMPARE(Engine::CheckDatabase(path + "/" + file).integrity, QString("ok"));
            }
            changed = true;
        });
        try {
            Take(d.data, T0, 10);
            QFAIL("a snapshot with a copy that differs was kept");
        } catch (const QbxError& e) {
            QVERIFY2(e.description().contains("failed its verification") && e.description().contains("''" + file + "''"),
                     qPrintable(e.description()));
            if (database)
                QVERIFY2(e.description().contains("isn't what was read from the data file"), qPrintable(e.description()));
        }
        QVERIFY(changed);
        QCOMPARE(QDir(SnapshotsFolder(d.data)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    // The copy goes in steps of two pages; between two steps another
    // connection of the program writes the works database. Its busy time
    // is 0: a lock the copy held between steps would fail the write. The
    // copy is the file as it is at the end, byte for byte.
    void writesBetweenStepsAreCopied_data()
    {
        QTest::addColumn<QStringList>("writes"); // one at each step, in turn
        const QString grow = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                             "INSERT INTO [Current] ([Title], [Minutiae]) SELECT 'grown', printf('%.140c', 'g') FROM n";
        QTest::newRow("inserts") << QStringList{"INSERT INTO [Current] ([Title]) VALUES ('added between steps')"};
        QTest::newRow("updates") << QStringList{"UPDATE [Current] SET [Subject] = printf('changed %d', abs(random() % 1000)) WHERE rowid % 3 = 0"};
        QTest::newRow("deletes") << QStringList{"DELETE FROM [Current] WHERE rowid IN (SELECT max(rowid) FROM [Current])"};
        QTest::newRow("the file growing") << QStringList{grow};
        // The fixture's file has free pages: a vacuum cuts it shorter.
        QTest::newRow("a vacuum that shrinks it, then growth")
            << QStringList{"VACUUM", grow, grow, "DELETE FROM [Current] WHERE [Title] = 'grown'", "VACUUM"};
    }
    void writesBetweenStepsAreCopied()
    {
        QFETCH(QStringList, writes);
        Data d;
        const QString works = d.data + "/Current.mdb";
        Engine::Database writer(works, Engine::Database::OpenMode::ReadWrite);
        sqlite3_busy_timeout(writer.handle(), 0);
        Engine::SetCopyStepForTesting(2);
        int steps = 0;
        QString failure;
        const qint64 before = QFileInfo(works).size();
        qint64 shortest = before;
        SetStepHookForTesting([&](const QString& step, const QString& path) {
            if (step != "chunk" || !path.endsWith("/Current.mdb") || steps >= 12)
                return;
            try {
                writer.exec(writes[steps++ % writes.size()]);
            } catch (const QbxError& e) {
                failure = e.description();
            }
            shortest = std::min(shortest, QFileInfo(works).size());
        });
        const Snapshot s = Take(d.data, T0, 10);
        SetStepHookForTesting(nullptr);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(steps, 12);
        if (writes.first() == "VACUUM")
            QVERIFY(shortest < before);
        QCOMPARE(everyRow(s.folder + "/Current.mdb"), everyRow(works));
        QCOMPARE(MaintFixture::Bytes(s.folder + "/Current.mdb"), d.bytes("Current.mdb"));
        QCOMPARE(checkSnapshots(d.data), QString());
    }

    // Another program writes the works database between two steps: the
    // program's page watch can't see its pages, so the copy starts again
    // (and after a few starts is taken in one read transaction), and is
    // still the file as it is at the end.
    void aWriteOfAnotherProgramStartsTheCopyAgain_data()
    {
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("alsoHere");
        QTest::newRow("once") << 1 << false;
        // The program's next write raises the counter past the other's.
        QTest::newRow("once, then the program") << 1 << true;
        QTest::newRow("at every step") << 100 << false;
    }
    void aWriteOfAnotherProgramStartsTheCopyAgain()
    {
        QFETCH(int, times);
        QFETCH(bool, alsoHere);
        if (QStandardPaths::findExecutable("sqlite3").isEmpty())
            QSKIP("the sqlite3 tool isn't installed");
        Data d;
        const QString works = d.data + "/Current.mdb";
        Engine::Database writer(works, Engine::Database::OpenMode::ReadWrite);
        writer.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                    "INSERT INTO [Current] ([Title]) SELECT printf('work %d of a long series of works', i) FROM n");
        QVERIFY(QFileInfo(works).size() >= 24 * 4096);
        Engine::SetCopyStepForTesting(2);
        // From the fourth step on, when pages of the table have been
        // copied: the other program changes a row on every one.
        int steps = 0;
        int written = 0;
        bool refused = false;
        SetStepHookForTesting([&](const QString& step, const QString& path) {
            if (step != "chunk" || !path.endsWith("/Current.mdb") || ++steps < 4 || written >= times)
                return;
            ++written;
            refused = refused || !writeFromAnotherProcess(works, QString("UPDATE [Current] SET [Status] = 'other %1'").arg(written));
            if (alsoHere)
                writer.exec("INSERT INTO [Current] ([Title]) VALUES ('and from here')");
        });
        const Snapshot s = Take(d.data, T0, 10);
        SetStepHookForTesting(nullptr);
        QVERIFY(!refused);
        QVERIFY(written >= 1);
        QVERIFY(everyRow(works).join('\n').contains("|other " + QString::number(written) + "|"));
        QCOMPARE(everyRow(s.folder + "/Current.mdb"), everyRow(works));
        QCOMPARE(MaintFixture::Bytes(s.folder + "/Current.mdb"), d.bytes("Current.mdb"));
        QCOMPARE(checkSnapshots(d.data), QString());
    }

    // While an unchanged file is linked, the snapshot holds it still:
    // another program can't write it (reading its state once closed a
    // descriptor of the file, which dropped the lock that kept it still).
    void anUnchangedFileIsHeldWhileLinked()
    {
        if (QStandardPaths::findExecutable("sqlite3").isEmpty())
            QSKIP("the sqlite3 tool isn't installed");
        Data d;
        Take(d.data, T0, 10);
        const QString works = d.data + "/Current.mdb";
        int tried = 0;
        SetStepHookForTesting([&](const QString& step, const QString& path) {
            if (step == "link" && path.endsWith("/Current.mdb")) {
                ++tried;
                QVERIFY(!writeFromAnotherProcess(works, "INSERT INTO [Current] ([Title]) VALUES ('while linked')"));
            }
        });
        const Snapshot s = Take(d.data, T0.addSecs(60), 10);
        SetStepHookForTesting(nullptr);
        QCOMPARE(tried, 1);
        QCOMPARE(linkCount(s.folder + "/Current.mdb"), 2);
        QCOMPARE(MaintFixture::Bytes(s.folder + "/Current.mdb"), d.bytes("Current.mdb"));
    }

    // The comments of a work deleted while the snapshot is taken are gone
    // with the work: the snapshot holds the others and is whole.
    void commentsDeletedWhileTakenAreLeftOut()
    {
        Data d;
        SetStepHookForTesting([&](const QString& step, const QString& path) {
            if (step == "copy" && path.endsWith("/1.nts"))
                QFile::remove(d.data + "/1.nts");
        });
        const Snapshot s = Take(d.data, T0, 10);
        QStringList files;
        for (const FileEntry& f : s.manifest.files)
            files << f.file;
        QVERIFY(!files.contains("1.nts") && files.contains("12.nts"));
        QCOMPARE(checkSnapshots(d.data), QString());
    }

    // A second snapshot links each file that is the one the first holds
    // (same inode, one more link, not backed up or checked again, its
    // manifest entry carried over) and copies each file changed since; the
    // first stays as it was.
    void anUnchangedFileIsLinkedAChangedOneCopied_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("copied");
        QTest::newRow("nothing") << "" << QStringList{};
        QTest::newRow("rows added") << "rows" << QStringList{"Current.mdb"};
        QTest::newRow("database replaced by a copy of itself") << "replaced" << QStringList{"Markets.mdb"};
        QTest::newRow("notepad written again as it was") << "same notepad" << QStringList{};
        QTest::newRow("comments changed") << "comments" << QStringList{"12.nts"};
    }
    void anUnchangedFileIsLinkedAChangedOneCopied()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, copied);
        Data d;
        const Snapshot first = Take(d.data, T0, 10);
        const QMap<QString, QByteArray> firstFiles = fingerprint(first.folder);
        if (change == "rows")
            insertRows(d.data + "/Current.mdb", "Current.mdb", 2);
        else if (change == "replaced") {
            QVERIFY(QFile::copy(d.data + "/Markets.mdb", d.data + "/Markets.copy"));
            Maintenance::CopyFileDurably(d.data + "/Markets.copy", d.data + "/Markets.mdb");
            QFile::remove(d.data + "/Markets.copy");
        } else if (change == "same notepad")
            d.p.writeDataLines("Notepad.txt", {"as it was"});
        else if (change == "comments")
            d.p.writeDataLines("12.nts", {"Third draft"});

        QStringList backedUp, linked, verified;
        SetStepHookForTesting([&](const QString& step, const QString& path) {
            const QString name = QFileInfo(path).fileName();
            if (step == "backup")
                backedUp << name;
            else if (step == "link")
                linked << name;
            else if (step == "verify")
                verified << name;
        });
        const Snapshot second = Take(d.data, T0.addSecs(60), 10);
        SetStepHookForTesting(nullptr);
        QStringList copiedFiles;
        for (const FileEntry& f : second.manifest.files) {
            const QString path = second.folder + "/" + f.file;
            const QString was = first.folder + "/" + f.file;
            QVERIFY2((statOf(path).st_mode & 0222) == 0, qPrintable(f.file + " is writable"));
            QVERIFY(inodeOf(path) != inodeOf(d.data + "/" + f.file));
            if (f.linkedFrom.isEmpty()) {
                copiedFiles << f.file;
                QVERIFY(inodeOf(path) != inodeOf(was));
                continue;
            }
            QCOMPARE(f.linkedFrom, first.name);
            QCOMPARE(inodeOf(path), inodeOf(was));
            QCOMPARE(linkCount(path), 2);
            QVERIFY2(!backedUp.contains(f.file), qPrintable(f.file));
        }
        QCOMPARE(copiedFiles, copied);
        QCOMPARE(linked.size(), second.manifest.files.size() - copied.size());
        // Only a copy is checked: none at all when every file was linked.
        QCOMPARE(verified.isEmpty(), copied.isEmpty());
        QCOMPARE(fingerprint(first.folder), firstFiles);
        QCOMPARE(checkSnapshots(d.data), QString());
        if (change == "rows")
            QCOMPARE(MaintFixture::Count(second.folder + "/Current.mdb", "Current.mdb"), MaintFixture::RowsOf("Current.mdb") + 2);
    }

    // Removing the snapshot whose files a newer one links leaves the newer
    // whole; a restore from it gives the data folder files of their own,
    // writable, and writing them leaves the snapshot as it was.
    void aLinkedSnapshotOutlivesTheOldOneAndRestores()
    {
        Data d;
        const Snapshot old = Take(d.data, T0, 10);
        // Two years on, with one kept, the old one goes.
        const Snapshot newer = Take(d.data, T0.addYears(2), 1);
        QCOMPARE(List(d.data).size(), 1);
        QVERIFY(!QFileInfo::exists(old.folder));
        QCOMPARE(checkSnapshots(d.data), QString());
        QCOMPARE(linkCount(newer.folder + "/Current.mdb"), 1);
        const QMap<QString, QByteArray> newerFiles = fingerprint(newer.folder);

        insertRows(d.data + "/Current.mdb", "Current.mdb", 4);
        d.p.writeDataLines("Notepad.txt", {"changed since"});
        Restore(d.data, List(d.data).first());
        QCOMPARE(MaintFixture::CheckAll(d.data), QString());
        QCOMPARE(d.bytes("Notepad.txt"), QByteArray("as it was\r\n"));
        for (const QString& f : {QStringLiteral("Current.mdb"), QStringLiteral("Notepad.txt")}) {
            QVERIFY(QFileInfo(d.data + "/" + f).isWritable());
            QVERIFY(inodeOf(d.data + "/" + f) != inodeOf(newer.folder + "/" + f));
        }
        insertRows(d.data + "/Current.mdb", "Current.mdb", 1);
        d.p.writeDataLines("Notepad.txt", {"written after the restore"});
        QCOMPARE(fingerprint(newer.folder), newerFiles);
        QCOMPARE(checkSnapshots(d.data), QString());
    }

    // A snapshot whose files are no longer those its manifest describes is
    // refused before anything of the data folder is touched.
    void aSnapshotChangedSinceIsNotRestored_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::newRow("comments changed") << "1.nts" << "change";
        QTest::newRow("comments gone") << "12.nts" << "remove";
        QTest::newRow("configuration changed") << "Misc.dat" << "change";
        QTest::newRow("database cut short") << "Current.mdb" << "truncate";
    }
    void aSnapshotChangedSinceIsNotRestored()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        Data d;
        const Snapshot s = Take(d.data, T0, 10);
        insertRows(d.data + "/Current.mdb", "Current.mdb", 2);
        d.p.writeDataLines("1.nts", {"changed since"});
        const QMap<QString, QByteArray> before = fingerprint(d.data);
        QFile copy(s.folder + "/" + file);
        if (damage == "remove") {
            QVERIFY(copy.remove());
        } else if (damage == "truncate") {
            QVERIFY(copy.resize(copy.size() - 1024));
        } else {
            QVERIFY(copy.open(QIODevice::ReadWrite));
            copy.write("#");
            copy.close();
        }
        try {
            Restore(d.data, s);
            QFAIL("a damaged snapshot was restored");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 59);
            QVERIFY2(e.description().contains("''" + file + "''"), qPrintable(e.description()));
        }
        QCOMPARE(fingerprint(d.data), before);
        QVERIFY(!QFileInfo::exists(SnapshotsFolder(d.data) + "/" + RestoreMarkerName));
    }

    // A snapshot taken before comments were taken (its manifest has no
    // digests and doesn't say it holds the comments) is listed and restored;
    // the comments files of the data folder, which it never held, stay.
    void aSnapshotOfTheEarlierVersionStillRestores()
    {
        Data d;
        const Snapshot taken = Take(d.data, T0, 10);
        QJsonObject root = QJsonDocument::fromJson(MaintFixture::Bytes(taken.folder + "/" + ManifestName)).object();
        QVERIFY(root.contains("comments"));
        root.remove("comments");
        QJsonArray files;
        for (const QJsonValue& v : root.value("files").toArray()) {
            QJsonObject o = v.toObject();
            QVERIFY(o.contains("sha256") != o.contains("tables"));
            o.remove("sha256");
            o.remove("source");
            o.remove("linked");
            if (o.value("file").toString().endsWith(".nts"))
                QVERIFY(QFile::remove(taken.folder + "/" + o.value("file").toString()));
            else
                files.append(o);
        }
        root.insert("files", files);
        QFile manifest(taken.folder + "/" + ManifestName);
        QVERIFY(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
        manifest.write(QJsonDocument(root).toJson());
        manifest.close();

        insertRows(d.data + "/Current.mdb", "Current.mdb", 3);
        d.p.writeDataLines("Notepad.txt", {"changed since"});
        d.p.writeDataLines("30.nts", {"a work added since"});
        const QList<Snapshot> listed = List(d.data);
        QCOMPARE(listed.size(), 1);
        QVERIFY(!listed[0].manifest.holdsComments);
        QCOMPARE(checkSnapshots(d.data), QString());
        // Its files can't be proved the same as the data files: the next
        // snapshot copies them all.
        for (const FileEntry& f : Take(d.data, T0.addSecs(60), 10).manifest.files)
            QVERIFY2(f.linkedFrom.isEmpty(), qPrintable(f.file));
        Restore(d.data, listed[0]);
        QCOMPARE(MaintFixture::CheckAll(d.data), QString());
        QCOMPARE(d.bytes("Notepad.txt"), QByteArray("as it was\r\n"));
        QCOMPARE(Assoc::CommentsFile::FileNamesIn(d.data), QStringList({"1.nts", "12.nts", "30.nts"}));
    }

    // The start-up snapshot fails while the notepad, opened at start-up,
    // has the writer's typing: the failure is a notice in the main window's
    // bar, no box comes up, and every key typed reaches the text at its
    // caret. The bar stays until the writer closes it, and takes no focus.
    void aFailureAtStartUpLeavesTheKeyboardToTheWriter()
    {
        PersonalFixture f;
        f.p.st().cfg(Cfg::Misc, MiscCfg::ShowNotepadAtStartup) = "True";
        frmCfg::WriteMiscCfg();
        f.p.writeDataLines("Notepad.txt", {"Notes"});
        // The disk fills up while the worker writes the snapshot.
        SetStepHookForTesting([](const QString& step, const QString&) {
            if (step == "manifest" && QThread::currentThread() != qApp->thread())
                throw QbxError(61, "Disk full:  the snapshot can't be written because the disk that holds it is full");
        });
        NoticeBar* bar = f.main->noticeBar();
        QVERIFY(bar);
        QString text;
        WhenOpen<Personal::frmNotepad> when(
            [&](Personal::frmNotepad& w) {
                w.rtfBox->moveCursor(QTextCursor::End);
                TypeText(w.focusWidget(), " Dear");
                QTRY_COMPARE(bar->notices().size(), 1);
                TypeText(w.focusWidget(), " editor");
                QCOMPARE(w.focusWidget(), static_cast<QWidget*>(w.rtfBox));
                QCOMPARE(w.rtfBox->textCursor().position(), w.rtfBox->toPlainText().size());
                text = w.rtfBox->toPlainText();
            },
            [&](Personal::frmNotepad& w) {
                f.boxes.answer(MessageBox::vbNo);
                w.cmdExit->click();
            });
        f.runStartUp();
        QVERIFY(when.ran());
        QCOMPARE(text, QString("Notes\n Dear editor"));
        QCOMPARE(f.boxes.shown.size(), 1); // only the notepad's own question
        QCOMPARE(f.boxes.shown[0].title, QString("Notepad"));
        QVERIFY(bar->isVisible());
        QVERIFY2(bar->notices()[0].startsWith("Snapshot Failed:  ") && bar->notices()[0].contains("Disk full:  the snapshot can't be written")
                     && bar->notices()[0].contains("Your data files weren't changed."),
                 qPrintable(bar->notices()[0]));
        QCOMPARE(bar->lblNotices->text(), bar->notices()[0]);
        for (QWidget* part : bar->findChildren<QWidget*>())
            QCOMPARE(part->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(bar->cmdClose, Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        QCOMPARE(bar->notices(), QStringList());
    }

    // The rule at a fixed time: the last N, and beyond them the first of
    // each of the last 30 days and of each of the last 12 months. Times
    // newest first.
    void retentionRule_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<int>("keep");
        QTest::addColumn<QList<int>>("removed");
        QTest::newRow("fewer than N") << QStringList{"2026-05-20 04:00", "2026-05-20 03:00", "2026-05-19 23:00"} << 10 << QList<int>{};
        QTest::newRow("a morning's imports keep its first")
            << QStringList{"2026-05-20 04:50", "2026-05-20 04:40", "2026-05-20 04:30", "2026-05-20 04:20", "2026-05-20 04:00"} << 3
            << QList<int>{3};
        QTest::newRow("first of each of the last 30 days")
            << QStringList{"2026-05-20 04:00", "2026-05-19 20:00", "2026-05-19 08:00", "2026-04-21 10:00", "2026-04-21 09:00"} << 1
            << QList<int>{1, 3};
        QTest::newRow("beyond 30 days, the month's first")
            << QStringList{"2026-05-20 04:00", "2026-04-20 10:00", "2026-04-20 09:00", "2026-04-02 09:00"} << 1 << QList<int>{1, 2};
        QTest::newRow("first of each of the last 12 months")
            << QStringList{"2026-05-20 04:00", "2025-06-30 10:00", "2025-06-01 09:00", "2025-05-31 09:00"} << 1 << QList<int>{1, 3};
        QTest::newRow("the last N however old")
            << QStringList{"2026-05-20 04:00", "2025-01-01 10:00", "2024-01-01 10:00", "2023-01-01 10:00"} << 4 << QList<int>{};
        QTest::newRow("one") << QStringList{"2026-05-20 04:00"} << 1 << QList<int>{};
    }
    void retentionRule()
    {
        QFETCH(QStringList, taken);
        QFETCH(int, keep);
        QFETCH(QList<int>, removed);
        const QDateTime now(QDate(2026, 5, 20), QTime(5, 0));
        QList<QDateTime> times;
        for (const QString& t : taken)
            times << QDateTime::fromString(t, "yyyy-MM-dd HH:mm");
        QCOMPARE(ToRemove(times, keep, now), removed);
    }

    // The Defaults window says the rule with the stored N, and follows the
    // setting as it is changed.
    void theDefaultsWindowSaysTheRule()
    {
        Data d;
        Settings::StoreSnapshotsKept(7);
        auto main = ShowMainWindow();
        QStringList said;
        QTimer::singleShot(0, [&] {
            Settings::frmDefaults* form = Settings::frmDefaults::instance();
            if (!form)
                return;
            auto* rule = form->findChild<QLabel*>("lblSnapshotRule");
            said << (rule ? rule->text() : QString());
            form->findChild<QSpinBox*>("spnSnapshotsKept")->setValue(12);
            said << (rule ? rule->text() : QString());
            form->close();
        });
        main->item("mnuSetupDefaults")->trigger();
        QCOMPARE(said, QStringList({"The last 7 snapshots are kept, and beyond them the first of each of the last 30 days and the "
                                    "first of each of the last 12 months.",
                                    "The last 12 snapshots are kept, and beyond them the first of each of the last 30 days and the "
                                    "first of each of the last 12 months."}));
    }

    // On disk: the Defaults setting decides N, removed snapshots go whole,
    // and a leftover ".partial" is removed by the next snapshot.
    void retentionOnDiskFollowsTheStoredSetting()
    {
        Data d;
        Settings::StoreSnapshotsKept(4);
        QCOMPARE(MaintFixture::Bytes(d.data + "/Snapshot.dat"), QByteArray("4\r\n\r\n"));
        QCOMPARE(Settings::SnapshotsKept(), 4);
        QDir().mkpath(SnapshotsFolder(d.data) + "/2026-01-01 000000.partial");
        for (int day = 0; day < 6; ++day)
            for (int hour : {8, 20})
                Take(d.data, QDateTime(QDate(2026, 4, 1 + day), QTime(hour, 0)), Settings::SnapshotsKept());
        QStringList names;
        for (const Snapshot& s : List(d.data))
            names << s.name;
        QCOMPARE(names, QStringList({"2026-04-06 200000", "2026-04-06 080000", "2026-04-05 200000", "2026-04-05 080000",
                                     "2026-04-04 080000", "2026-04-03 080000", "2026-04-02 080000", "2026-04-01 080000"}));
        // Nothing changed between them: one file, linked from each.
        QCOMPARE(linkCount(SnapshotsFolder(d.data) + "/2026-04-01 080000/Current.mdb"), 8);
        QCOMPARE(QDir(SnapshotsFolder(d.data)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList(names.rbegin(), names.rend()));
        QCOMPARE(checkSnapshots(d.data), QString());
        // A stored value out of range reads as the default.
        d.p.writeDataLines("Snapshot.dat", {"0", ""});
        QCOMPARE(Settings::SnapshotsKept(), Settings::DefaultSnapshotsKept);
    }

    // The Snapshots window dates a snapshot as the grids date a day: in the
    // writer's order, with the year in four digits.
    void snapshotDatesInTheWritersOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("day");
        QTest::newRow("en_US") << "en_US" << int(CodeMod::DateOrderChoice::Locale) << "03/02/2026";
        QTest::newRow("en_GB") << "en_GB" << int(CodeMod::DateOrderChoice::Locale) << "02/03/2026";
        QTest::newRow("en_GB, year first") << "en_GB" << int(CodeMod::DateOrderChoice::YearMonthDay) << "2026-03-02";
    }
    void snapshotDatesInTheWritersOrder()
    {
        QFETCH(QString, locale);
        QFETCH(int, order);
        QFETCH(QString, day);
        const DefaultLocale inLocale(locale);
        Data d;
        d.p.st().dateOrder = order;
        const QString shown = DisplayDate(T0);
        QVERIFY2(shown.startsWith(day + " ") && shown.contains("30"), qPrintable(shown));
    }

    // Tools > Snapshots: the list, and a restore that closes the record
    // windows, snapshots the present files and puts the chosen ones back.
    void restoreThroughTheWindow()
    {
        Data d;
        auto main = ShowMainWindow();
        d.p.writeDataLines("DateOrder.dat", {"yyyy-mm-dd", ""});
        const Snapshot earlier = Take(d.data, T0, 10);
        insertRows(d.data + "/Current.mdb", "Current.mdb", 5);
        d.p.writeDataLines("Notepad.txt", {"changed since"});
        // The comments of a work changed, of another removed, and of a work
        // added since.
        d.p.writeDataLines("1.nts", {"changed since"});
        QVERIFY(QFile::remove(d.data + "/12.nts"));
        d.p.writeDataLines("121.nts", {"a work added since"});
        d.p.writeDataLines("DateOrder.dat", {"mm/dd/yyyy", ""});
        d.p.st().dateOrder = int(CodeMod::DateOrderChoice::MonthDayYear);
        Views::frmCurrent::DisplayForm();
        QCOMPARE(main->mdiArea()->subWindowList().size(), 1);

        bool opened = false;
        QTimer::singleShot(0, [&] {
            frmSnapshots* form = frmSnapshots::instance();
            if (!form)
                return;
            opened = true;
            // Closed also when a check fails, so that the test goes on.
            struct Close {
                ~Close()
                {
                    if (frmSnapshots::instance())
                        frmSnapshots::instance()->cmdExit->click();
                }
            } close;
            QCOMPARE(form->lvwBox->topLevelItemCount(), 1);
            QTreeWidgetItem* row = form->lvwBox->topLevelItem(0);
            QCOMPARE(row->text(0), DisplayDate(T0));
            QVERIFY(row->text(1).endsWith(" bytes"));
            // The program's tables, not the engine's counters beside them.
            int tables = 0;
            qint64 rows = 0;
            for (const FileEntry& f : earlier.manifest.files)
                for (const Engine::TableRows& t : f.tables)
                    if (!t.table.startsWith("sqlite_")) {
                        ++tables;
                        rows += t.rows;
                    }
            QCOMPARE(tables, 8);
            QCOMPARE(row->text(2), QString("%1 tables, %2 rows").arg(tables).arg(QLocale().toString(rows)));
            QCOMPARE(row->childCount(), earlier.manifest.files.size());
            QCOMPARE(row->child(0)->text(0), QString("Current.mdb"));
            QVERIFY(row->child(0)->text(2).contains("Current: 120 rows"));

            d.boxes.answer(MessageBox::vbYes);
            form->cmdRestore->click();
            QCOMPARE(d.boxes.titles().value(0), QString("Caution"));
            QVERIFY2(d.boxesTitled("Snapshots").value(0).startsWith("Your data files were restored from the snapshot of"),
                     qPrintable(d.boxes.titles().join(", ")));
            // The present files were kept first; the window lists both.
            QCOMPARE(form->snapshots().size(), 2);
            QCOMPARE(form->lvwBox->topLevelItemCount(), 2);
        });
        frmSnapshots::DisplayForm();
        QVERIFY(opened);
        QVERIFY(!frmSnapshots::instance());
        QVERIFY(main->mdiArea()->subWindowList().isEmpty());
        QCOMPARE(MaintFixture::CheckAll(d.data), QString());
        QCOMPARE(MaintFixture::Bytes(d.data + "/Notepad.txt"), QByteArray("as it was\r\n"));
        // The comments are those of the snapshot's works, and only those.
        QCOMPARE(Assoc::CommentsFile::FileNamesIn(d.data), QStringList({"1.nts", "12.nts"}));
        QCOMPARE(d.bytes("1.nts"), QByteArray("Sent to Brook Press\r\nin May\r\n"));
        QCOMPARE(d.bytes("12.nts"), QByteArray("Second draft\r\n"));
        // The restored settings are in force: the date order too.
        QCOMPARE(d.p.st().dateOrder, int(CodeMod::DateOrderChoice::YearMonthDay));
        const QList<Snapshot> list = List(d.data);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[1].name, earlier.name);
        QCOMPARE(MaintFixture::Count(list[0].folder + "/Current.mdb", "Current.mdb"), MaintFixture::RowsOf("Current.mdb") + 5);
        QCOMPARE(MaintFixture::Bytes(list[0].folder + "/Notepad.txt"), QByteArray("changed since\r\n"));
        // What was taken away is kept in the snapshot taken before.
        QCOMPARE(MaintFixture::Bytes(list[0].folder + "/121.nts"), QByteArray("a work added since\r\n"));
        QCOMPARE(MaintFixture::Bytes(list[0].folder + "/1.nts"), QByteArray("changed since\r\n"));
        QVERIFY(!QFileInfo::exists(list[0].folder + "/12.nts"));
        QCOMPARE(d.boxesTitled("Error"), QStringList());
    }

    // A works window over a damaged database reports it with the next step:
    // a repair with Tools > Compact Databases, and a restore with Tools >
    // Snapshots where a verified snapshot holds the file.
    void damagedDatabaseOffersRestoreAndRepair_data()
    {
        QTest::addColumn<bool>("snapshot");
        QTest::newRow("a snapshot holds the file") << true;
        QTest::newRow("no snapshot") << false;
    }
    void damagedDatabaseOffersRestoreAndRepair()
    {
        QFETCH(bool, snapshot);
        Data d;
        auto main = ShowMainWindow();
        if (snapshot)
            Take(d.data, T0, 10);
        DamagePages(d.data + "/Current.mdb", 2, 1);
        Views::frmCurrent::DisplayForm();
        const QStringList errors = d.boxesTitled("Error");
        QCOMPARE(errors.size(), 1);
        const QString repair = "Tools > Compact Databases repairs the file, keeping every record that can still be read.";
        const QString step = snapshot ? "Tools > Snapshots restores your data files from the snapshot of " + DisplayDate(T0) +
                                            ", which holds a sound copy of Current.mdb (what was changed since is lost), or " + repair
                                      : repair;
        QVERIFY2(errors[0].contains("is damaged:  part of the file can't be read."), qPrintable(errors[0]));
        QVERIFY2(errors[0].contains("The recordset for this database couldn't be retrieved:  Current.mdb.\n  " + step),
                 qPrintable(errors[0]));
    }

    // Part I of compact and repair starts with a snapshot of the files as
    // they were, and the start-up takes one on its worker.
    void compactionAndStartUpTakeASnapshot()
    {
        Data d;
        auto main = ShowMainWindow();
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            auto* form = Maintenance::frmCompactRepair::instance();
            if (!form)
                return;
            QTest::qWait(600);
            form->cmdRepair->click();
            clicked = true;
            // "Process Not Complete": yes, close it after Part I.
            d.boxes.answer(MessageBox::vbYes);
            form->cmdExit->click();
        });
        main->item("mnuToolsCompactDatabases")->trigger();
        QVERIFY(clicked);
        QCOMPARE(List(d.data).size(), 1);
        QCOMPARE(MaintFixture::Count(List(d.data)[0].folder + "/Current.mdb", "Current.mdb"), MaintFixture::RowsOf("Current.mdb"));
        QCOMPARE(MaintFixture::CheckAll(d.data), QString());

        StartInBackground();
        QTRY_COMPARE(List(d.data).size(), 2);
        // The snapshot has its name before the worker has applied the
        // retention rule and posted its notice: wait for the worker's end.
        QTRY_VERIFY(!BackgroundRunning());
        QCOMPARE(d.boxesTitled("Snapshot Failed"), QStringList());
    }

    // Nothing is replaced while the program holds a database open.
    void restoreRefusesAnOpenDatabase()
    {
        Data d;
        const Snapshot s = Take(d.data, T0, 10);
        insertRows(d.data + "/Markets.mdb", "Markets.mdb", 2);
        const QMap<QString, QByteArray> before = fingerprint(d.data);
        Engine::Database held(d.data + "/Contacts.mdb", Engine::Database::OpenMode::ReadOnly);
        try {
            Restore(d.data, s);
            QFAIL("restored under an open connection");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 70);
        }
        QCOMPARE(fingerprint(d.data), before);
        QVERIFY(!QFileInfo::exists(SnapshotsFolder(d.data) + "/" + RestoreMarkerName));
    }

    // kill -9 at every step of a snapshot and of a restore (and at random
    // moments): the data files are whole, every earlier snapshot is as it
    // was, and a restore is either not begun or, after the next start,
    // complete.
    void killedDuringSnapshotOrRestore_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("snapshot") << "take";
        // Nothing changed since the earlier snapshot: the files are linked.
        QTest::newRow("snapshot of unchanged files") << "link";
        QTest::newRow("restore") << "restore";
    }
    void killedDuringSnapshotOrRestore()
    {
        QFETCH(QString, mode);
        Data d;
        const Snapshot earlier = Take(d.data, T0, 10);
        if (mode == "restore") {
            insertRows(d.data + "/Current.mdb", "Current.mdb", 5);
            insertRows(d.data + "/Markets.mdb", "Markets.mdb", 5);
            d.p.writeDataLines("1.nts", {"changed since"});
            d.p.writeDataLines("121.nts", {"a work added since"});
        }
        const QMap<QString, QByteArray> restored = fingerprint(earlier.folder);
        const QString pristine = d.p.folder() + "/pristine";
        QVERIFY(copyFiles(d.data, pristine));
        const QMap<QString, QByteArray> earlierFiles = fingerprint(earlier.folder);
        const QStringList args{d.p.folder()};
        const QStringList tail = mode != "restore" ? QStringList{"take"} : QStringList{"restore", earlier.name};

        QProcess full;
        full.start(QStringLiteral(QBX_SNAPSHOT_HELPER), args + QStringList{"0"} + tail);
        QVERIFY(full.waitForFinished(60000));
        const QByteArray out = full.readAllStandardOutput();
        QVERIFY2(full.exitCode() == 0 && out.startsWith("done "), full.readAllStandardError().constData());
        const int operations = out.mid(5).trimmed().toInt();
        QVERIFY(operations > 10);
        if (mode == "link")
            QCOMPARE(linkCount(List(d.data).first().folder + "/Current.mdb"), 2);

        auto killAndCheck = [&](int stopAt, int delayMicroseconds) {
            // A snapshot doesn't write the data files: left as they are,
            // they stay the ones the earlier snapshot holds.
            if (mode == "link")
                QVERIFY(copyFiles(pristine + "/" + FolderName, SnapshotsFolder(d.data)));
            else
                QVERIFY(copyFiles(pristine, d.data));
            QProcess helper;
            helper.start(QStringLiteral(QBX_SNAPSHOT_HELPER), args + QStringList{QString::number(stopAt)} + tail);
            QVERIFY(helper.waitForStarted(10000));
            if (stopAt > 0) {
                while (!helper.canReadLine() && helper.state() == QProcess::Running)
                    helper.waitForReadyRead(10000);
                QCOMPARE(helper.readLine().trimmed(), QByteArray("stopped"));
            } else {
                QThread::usleep(delayMicroseconds);
            }
            ::kill(pid_t(helper.processId()), SIGKILL);
            QVERIFY(helper.waitForFinished(10000));
            const QString where = QString("killed at %1 (%2 us)").arg(stopAt).arg(delayMicroseconds);

            // What the program does at its next start, then the checks.
            Maintenance::FinishInterruptedMaintenance(d.data, d.p.folder() + "/QbxSafe");
            FinishInterruptedRestore(d.data);
            QVERIFY2(!QFileInfo::exists(SnapshotsFolder(d.data) + "/" + RestoreMarkerName), qPrintable(where));
            const int added = MaintFixture::Count(d.data + "/Current.mdb", "Current.mdb") - MaintFixture::RowsOf("Current.mdb");
            QVERIFY2(added == 0 || (mode == "restore" && added == 5), qPrintable(where));
            QCOMPARE(MaintFixture::Count(d.data + "/Markets.mdb", "Markets.mdb") - MaintFixture::RowsOf("Markets.mdb"), added);
            // The works' comments go with the works: those of the snapshot,
            // or all as they were before the restore.
            const QStringList comments = Assoc::CommentsFile::FileNamesIn(d.data);
            if (added == 0) {
                QVERIFY2(comments == QStringList({"1.nts", "12.nts"}), qPrintable(where + ": " + comments.join(' ')));
                for (const QString& c : comments)
                    QVERIFY2(fingerprint(d.data).value(c) == restored.value(c), qPrintable(where + ": " + c));
            } else {
                QVERIFY2(comments == QStringList({"1.nts", "12.nts", "121.nts"}), qPrintable(where + ": " + comments.join(' ')));
                QCOMPARE(d.bytes("1.nts"), QByteArray("changed since\r\n"));
            }
            const QString problem = MaintFixture::CheckAll(d.data, added ? QStringList{"Current.mdb", "Markets.mdb"} : QStringList{});
            QVERIFY2(problem.isEmpty(), qPrintable(where + ": " + problem));
            QCOMPARE(MaintFixture::Integrity(d.data + "/Current.mdb"), QString("ok"));
            QCOMPARE(fingerprint(earlier.folder), earlierFiles);
            const QString snapshots = checkSnapshots(d.data);
            QVERIFY2(snapshots.isEmpty(), qPrintable(where + ": " + snapshots));
            QVERIFY(List(d.data).size() <= 2);
            // The next snapshot removes what was left half made.
            Take(d.data, T0.addDays(1), 10);
            QCOMPARE(QDir(SnapshotsFolder(d.data)).entryList({"*.partial"}, QDir::Dirs), QStringList());
        };
        const int points = std::min(operations, 40);
        for (int k = 0; k < points; ++k) {
            killAndCheck(1 + int(qint64(k) * operations / points), 0);
            if (QTest::currentTestFailed())
                return;
        }
        for (int i = 0; i < 6; ++i) {
            killAndCheck(0, QRandomGenerator::global()->bounded(2000, 40000));
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
