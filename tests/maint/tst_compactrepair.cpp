// The Compact Data Files window driven as a user drives it: both parts over
// a small data folder (rows intact, emergency copies, markers, sizes), a
// damaged file rebuilt, missing files, the disk-space rule, leftovers of
// earlier runs, faults injected at each step, closing while a part runs,
// and the start-up rule after a run was cut short.
#include "MaintFixture.h"
#include "TestSupport.h"
#include "datastore/DataLayout.h"
#include "datastore/Outcomes.h"
#include "grid/RecordSet.h"
#include "maint/CompactRepair.h"
#include "maint/FileSafety.h"
#include "maint/Repair.h"
#include "maint/frmCompactRepair.h"
#include "base/CodeMod.h"
#include "app/frmMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <sys/stat.h>

using Maintenance::frmCompactRepair;

namespace {

QStringList column(QTreeWidget* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Spoils one leaf page of a database's table: the engine's integrity check
// fails, the other pages can still be read.
void damage(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / 4096;
    QVERIFY(pages >= 4);
    f.seek((pages - 2) * 4096);
    f.write(QByteArray(16, char(0x7e)));
}


// Current.mdb of a test folder with 2,800 more works of varied values (the
// fixture's 200 deleted rows stay on free pages), for the salvage cases.
struct Works {
    QMap<qint64, QVariantList> rows; // every row by Record Number, all fields
    int pageSize = 0;
    // The table's leaf pages in key order: page number and the numbers on it.
    QList<QPair<int, QList<qint64>>> leaves;
    int root = 0;
    int counterPage = 0; // sqlite_sequence's page
    int lastPage = 0;
};

QMap<qint64, QVariantList> allRows(const QString& path)
{
    QMap<qint64, QVariantList> out;
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s(db, "SELECT * FROM [Current] ORDER BY [Record Number]");
    while (s.step())
        out.insert(s.int64(7), s.row());
    return out;
}

// Fills the file and maps its pages; false when the engine has no dbstat.
bool makeWorks(const QString& path, Works& w)
{
    {
        Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
        Engine::Transaction t(db);
        Engine::Statement insert(db, "INSERT INTO [Current] ([Date ], [Title], [Subject], [Genre], [Submitted], [Status], [Minutiae]) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < 2800; ++i) {
            insert.bindAll({i % 7 ? QVariant(QDate(2001, 1, 1).addDays(i).toString("yyyy-MM-dd")) : QVariant(),
                            QString("Work %1 \u00e9t\u00e9").arg(i), QString("Subject %1").arg(i * 7 % 13), i % 3 ? QString("Poetry") : QString(),
                            QString("Market %1").arg(i % 17), i % 2 ? QString("Sold") : QString("Out"),
                            QString(i % 150, QChar('a' + i % 26))}).run();
            insert.reset();
        }
        t.commit();
    }
    w.rows = allRows(path);
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    w.pageSize = db.scalar("PRAGMA page_size").toInt();
    w.root = db.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'Current'").toInt();
    w.counterPage = db.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_sequence'").toInt();
    w.lastPage = db.scalar("PRAGMA page_count").toInt();
    try {
        Engine::Statement s(db, "SELECT pageno, ncell FROM dbstat WHERE name = 'Current' AND pagetype = 'leaf' ORDER BY path");
        auto number = w.rows.keyBegin();
        while (s.step()) {
            QList<qint64> on;
            for (int i = 0; i < s.value(1).toInt(); ++i)
                on << *number++;
            w.leaves.append({s.value(0).toInt(), on});
        }
    } catch (const QbxError&) {
        return false;
    }
    return true;
}

void spoilPage(const QString& path, int page, int pageSize)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(qint64(page - 1) * pageSize));
    QByteArray junk(pageSize, char(0x7e));
    for (int i = 0; i < pageSize; i += 7)
        junk[i] = char(i * 31);
    QCOMPARE(f.write(junk), qint64(pageSize));
}

// The layout the program creates, as the file's schema states it.
QStringList schemaOf(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    QStringList out;
    while (s.step())
        out << s.row().at(0).toString() + "|" + s.row().at(1).toString() + "|" + s.row().at(2).toString() + "|" + s.row().at(3).toString();
    return out;
}

struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    Fixture()
    {
        CreateMainDatabasesAndDefaults();
        MaintFixture::Create(p.dataPath());
        main = ShowMainWindow();
    }

    // Opens the window from the Tools menu and runs `body` while it waits,
    // once the opening notices have been shown; a window still open then is
    // closed (answering Yes to the closing question).
    bool open(const std::function<void(frmCompactRepair&)>& body)
    {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            frmCompactRepair* form = frmCompactRepair::instance();
            if (!form)
                return;
            opened = true;
            QTRY_VERIFY(!form->tmrReporFileStatus->isActive() && boxes.titles().contains("Caution!"));
            body(*form);
            if (frmCompactRepair::instance()) {
                boxes.answer(MessageBox::vbYes);
                frmCompactRepair::instance()->cmdExit->click();
            }
        });
        main->item("mnuToolsCompactDatabases")->trigger();
        return opened && !frmCompactRepair::instance();
    }

    QStringList messagesTitled(const QString& title) const
    {
        QStringList out;
        for (const MessageBox::Shown& s : boxes.shown)
            if (s.title == title)
                out << s.message;
        return out;
    }
    QString errors() const { return messagesTitled("Error").join("\n----\n"); }
};

} // namespace

class TestCompactRepair : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    void cleanup()
    {
        CodeMod::SetFreeSpaceForTesting(nullptr);
        Maintenance::SetFaultHookForTesting(nullptr);
        Maintenance::SetRecoverToolForTesting(std::nullopt);
    }

    void sizesLineUpAndCountsAreGrouped_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("sizeSpaces");
        QTest::addColumn<QString>("digits");
        QTest::newRow("1 digit") << qint64(7) << 29 << "7";
        QTest::newRow("4 digits") << qint64(4096) << 22 << "4,096";
        QTest::newRow("5 digits") << qint64(99999) << 20 << "99,999";
        QTest::newRow("6 digits") << qint64(100000) << 18 << "100,000";
        QTest::newRow("7 digits") << qint64(1234567) << 15 << "1,234,567";
        QTest::newRow("10 digits") << qint64(5000000000) << 13 << "5,000,000,000";
    }
    void sizesLineUpAndCountsAreGrouped()
    {
        QFETCH(qint64, value);
        QFETCH(int, sizeSpaces);
        QFETCH(QString, digits);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(Maintenance::FormatValue(value), QString(sizeSpaces, ' ') + digits);
        QCOMPARE(Maintenance::GroupedNumber(value), digits);
    }

    // Both parts over all eight files, with a record window open and
    // leftovers of an earlier run in the data folder.
    void bothPartsKeepEveryRowAndReport()
    {
        Fixture f;
        // Leftovers: a TempComp.mdb with a journal that would spoil a new
        // file of that name, an unfinished copy, and a TempRep.mdb.
        writeFile(f.p.dataPath("TempRep.mdb"), "old repair copy");
        writeFile(f.p.dataPath("TempComp.mdb"), "old compact target");
        writeFile(f.p.dataPath("TempComp.mdb-journal"), QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + QByteArray(600, 'j'));
        QMap<QString, QByteArray> before;
        QMap<QString, qint64> sizes;
        for (const QString& file : Schema::DatabaseList()) {
            before[file] = MaintFixture::Bytes(f.p.dataPath(file));
            sizes[file] = before[file].size();
        }
        f.main->findChild<QMenu*>("mnuDatabasesCurrentMenu")->actions()[2]->trigger(); // a sort of Current
        QCOMPARE(f.main->mdiArea()->subWindowList().size(), 1);
        QVERIFY(Engine::OpenConnectionCount(f.p.dataPath("Current.mdb")) > 0);

        QVERIFY(f.open([&](frmCompactRepair& form) {
            QCOMPARE(column(form.lvwBox, 0), Schema::DatabaseList());
            QVERIFY(form.cmdRepair->isVisible());
            QVERIFY(form.cmdCompact->isHidden());

            form.cmdRepair->click();
            QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors()));
            // The record window went first, and with it its connection, also
            // the one it gave up idle for the next window.
            QVERIFY(f.main->mdiArea()->subWindowList().isEmpty());
            QCOMPARE(Engine::OpenConnectionCount(f.p.dataPath("Current.mdb")), 0);
            QCOMPARE(Engine::IdleConnectionCount(f.p.dataPath("Current.mdb")), 0);
            QCOMPARE(f.boxes.titles().mid(0, 2), QStringList({"Caution!", "Caution"}));
            QVERIFY(f.messagesTitled("Caution").first().startsWith("         If the process is interrupted"));
            const MessageBox::Shown copies = f.boxes.shown.at(2);
            QCOMPARE(copies.message, QString("Emergency copies were successfully made."));
            QCOMPARE(copies.alignment, int(MessageBox::AlignCentre));
            QCOMPARE(column(form.lvwBox, 1), QStringList(8, "    Part I Completed OK     Now Run Part II"));
            QVERIFY(form.cmdRepair->isHidden());
            QVERIFY(form.cmdCompact->isVisible());
            QVERIFY(form.prgBar->isHidden());
            for (const QString& file : Schema::DatabaseList()) {
                QCOMPARE(MaintFixture::Bytes(f.p.folder() + "/QbxSafe/" + file), before[file]);
                QVERIFY(QFile::exists(f.p.dataPath(file.left(file.size() - 4) + ".rep")));
            }
            QVERIFY(Maintenance::PassesIntegrityCheck(f.p.dataPath("TempRep.mdb")));
            QCOMPARE(MaintFixture::CheckAll(f.p.dataPath()), QString());

            // Sets opened and gone meanwhile leave their connections idle: the
            // compaction closes them before it replaces the file.
            {
                Views::RecordSet byTitle(f.p.dataPath("Current.mdb"), "Current", Views::Where(), "Title");
                Views::RecordSet byDate(f.p.dataPath("Current.mdb"), "Current", Views::Where(), "Date ");
            }
            QCOMPARE(Engine::IdleConnectionCount(f.p.dataPath("Current.mdb")), 2);
            form.cmdCompact->click();
            QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors()));
            QCOMPARE(Engine::IdleConnectionCount(f.p.dataPath("Current.mdb")), 0);
            QCOMPARE(form.lvwBox->columnCount(), 4);
            QCOMPARE(form.lvwBox->headerItem()->text(1), QString("      Size Before"));
            QCOMPARE(column(form.lvwBox, 0), Schema::DatabaseList());
            QCOMPARE(column(form.lvwBox, 3), QStringList(8, "     OK"));
            for (int i = 0; i < 8; ++i) {
                const QString file = Schema::DatabaseList()[i];
                QCOMPARE(form.lvwBox->topLevelItem(i)->text(1), Maintenance::FormatValue(sizes[file]));
                QCOMPARE(form.lvwBox->topLevelItem(i)->text(2), Maintenance::FormatValue(QFileInfo(f.p.dataPath(file)).size()));
                QVERIFY(QFile::exists(f.p.dataPath(file.left(file.size() - 4) + ".cmp")));
            }
            QVERIFY(QFileInfo(f.p.dataPath("Current.mdb")).size() < sizes["Current.mdb"]);
            QVERIFY(!QFile::exists(f.p.dataPath("TempComp.mdb")));
            QVERIFY(form.cmdCompact->isHidden());
        }));
        QCOMPARE(MaintFixture::CheckAll(f.p.dataPath()), QString());
        QCOMPARE(QDir(f.p.dataPath()).entryList({"*-part", "*-scratch", "TempComp*"}, QDir::Files), QStringList());
    }

    // A damaged file is rebuilt from what can still be read, with the
    // sqlite3 tool or, where it is missing or its recovery fails, by reading
    // the damaged file itself; the box says which, and for the associations
    // how many outcomes were kept.
    void damagedFileIsRebuilt_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("how");
        const QString itself = "so the program read the records from the damaged file's pages itself.";
        QTest::newRow("sqlite3 .recover") << "recovers" << "Historic.mdb"
                                          << "  The records were recovered with the ''sqlite3'' tool's ''.recover''.";
        QTest::newRow("sqlite3 whose .recover fails")
            << "fails" << "Historic.mdb"
            << "  The ''sqlite3'' tool of this computer couldn't recover the file (its ''.recover'' ended in an error), " + itself;
        QTest::newRow("no sqlite3 tool") << "" << "Historic.mdb" << "  The ''sqlite3'' tool isn't installed, " + itself;
        QTest::newRow("associations and their outcomes") << "" << "MktAssoc.mdb" << "  The ''sqlite3'' tool isn't installed, " + itself;
        QTest::newRow("resource associations") << "" << "ResAssoc.mdb" << "  The ''sqlite3'' tool isn't installed, " + itself;
    }
    void damagedFileIsRebuilt()
    {
        QFETCH(QString, tool);
        QFETCH(QString, file);
        QFETCH(QString, how);
        Fixture f;
        if (!tool.isEmpty()) {
            // A stand-in for the tool. One that recovers writes what the
            // damaged file still gives (through the real sqlite3's .dump) and
            // loads it in safe mode: the two processes, the pipe and the
            // scratch file are the program's own. One that fails does as the
            // sqlite3 of Debian 12 does: a few lines, then an error.
            const QString path = f.p.folder() + "/sqlite3-stand-in";
            writeFile(path, tool == "recovers" ? "#!/bin/sh\nif [ \"$1\" = -safe ]; then exec sqlite3 -safe \"$2\"; fi\n"
                                                 "[ \"$2\" = .recover ] || exit 2\n"
                                                 "sqlite3 \"$1\" .dump | sed 's/^ROLLBACK;.*/COMMIT;/'\nexit 0\n"
                                               : "#!/bin/sh\nif [ \"$1\" = -safe ]; then exec sqlite3 -safe \"$2\"; fi\n"
                                                 "echo 'BEGIN;'\necho 'sql error: SQL logic error (1)' >&2\nexit 1\n");
            QFile(path).setPermissions(QFile::permissions(path) | QFile::ExeOwner);
            Maintenance::SetRecoverToolForTesting(path);
        } else {
            Maintenance::SetRecoverToolForTesting(QString());
        }
        const QString damagedFile = f.p.dataPath(file);
        const bool associations = file == "MktAssoc.mdb";
        if (associations)
            QVERIFY(Outcomes::Upgrade(damagedFile) || Outcomes::IsUpgraded(damagedFile));
        {
            // Enough rows for several pages.
            Engine::Database db(damagedFile, Engine::Database::OpenMode::ReadWrite);
            Engine::Transaction t(db);
            for (int i = 0; i < 400; ++i) {
                if (associations) {
                    db.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) "
                            "VALUES ('2026-01-01', ?, ?, '1')",
                            {QString("Long market name %1").arg(i), QString::number(1000 + i)});
                    Outcomes::Write(db, db.lastInsertRowId(),
                                    {QDate(2026, 2, 1), "Rejected", "", "", "", ""});
                } else if (file == "ResAssoc.mdb") {
                    db.exec("INSERT INTO [ResAssoc] ([Major], [Minor], [LinkToCurrentDb]) VALUES (?, ?, ?)",
                            {QString("Long resource name %1").arg(i), QString(30, 'm'), QString::number(1000 + i)});
                } else {
                    db.exec("INSERT INTO [Current] ([Title], [Subject]) VALUES (?, ?)", {QString("Long work %1").arg(i), QString(30, 's')});
                }
            }
            t.commit();
        }
        damage(damagedFile);
        QVERIFY(!Maintenance::PassesIntegrityCheck(damagedFile));
        const QByteArray damaged = MaintFixture::Bytes(damagedFile);

        QVERIFY(f.open([&](frmCompactRepair& form) {
            form.cmdRepair->click();
            QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors()));
            const QStringList told = f.messagesTitled("Database Rebuilt");
            QCOMPARE(told.size(), 1);
            QVERIFY(told[0].startsWith("       The database ''" + file + "'' was damaged, so it has been rebuilt: the records "
                                       "that could still be read were copied into a fresh file, which took the damaged file's place."));
            QVERIFY2(told[0].contains(how + "\n       The file as it was before the repair is kept in the ''QbxSafe'' folder."),
                     qPrintable(told[0]));
            QVERIFY(form.cmdCompact->isVisible());
        }));
        QCOMPARE(MaintFixture::Bytes(f.p.folder() + "/QbxSafe/" + file), damaged);
        QCOMPARE(MaintFixture::Integrity(damagedFile), QString("ok"));
        const int kept = MaintFixture::Count(damagedFile, file);
        QVERIFY2(kept > 300 && kept < 440, qPrintable(QString::number(kept)));
        const QString told = f.messagesTitled("Database Rebuilt")[0];
        QVERIFY2(told.contains(QString("place.  %1 records were kept").arg(kept)), qPrintable(told));
        Engine::Database db(damagedFile, Engine::Database::OpenMode::ReadOnly);
        if (associations) {
            const int outcomes = db.scalar("SELECT count(*) FROM [Outcomes]").toInt();
            QVERIFY2(outcomes > 300, qPrintable(QString::number(outcomes)));
            QVERIFY2(told.contains(QString(".  %1 outcomes of the submissions were kept.  ").arg(outcomes)), qPrintable(told));
        } else {
            QVERIFY(!told.contains("outcome"));
            // The program's own layout, and numbers never handed out again.
            QCOMPARE(Schema::CheckDatabaseFile(damagedFile, file), Schema::FileProblem::None);
            if (file == "Historic.mdb")
                QVERIFY(db.scalar("SELECT seq FROM sqlite_sequence WHERE name = 'Current'").toInt() >= 440);
        }
        // The present layout, indexes included: nothing for the next start
        // to upgrade.
        QVERIFY(DataLayout::IsPresent(db, "main", file));
        QCOMPARE(MaintFixture::CheckAll(f.p.dataPath(), {file}), QString());
    }


    // A damaged Current.mdb of 2,920 works: every row on a sound page comes
    // back with its exact values, and the box tells what was kept and lost.
    // Kinds of damage: leaf pages of the table, its root (an interior page
    // over every leaf), the file's last page, the number counter's page, and
    // the schema's first page.
    void damagedFileKeepsEveryReadableRow_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("lostText");
        QTest::newRow("two leaf pages") << "leaves" << " and at most %1 records couldn't be read and are lost";
        QTest::newRow("root over every leaf") << "root" << " and at most 200 records couldn't be read and are lost";
        QTest::newRow("last page") << "last" << " and at most %1 records couldn't be read and are lost";
        QTest::newRow("counter page") << "counter" << " and none was lost.";
        QTest::newRow("first page, schema") << "first" << "; how many more were lost, the damaged file no longer tells.";
    }
    void damagedFileKeepsEveryReadableRow()
    {
        QFETCH(QString, shape);
        QFETCH(QString, lostText);
        Fixture f;
        Maintenance::SetRecoverToolForTesting(QString());
        const QString current = f.p.dataPath("Current.mdb");
        const QStringList layout = schemaOf(current);
        Works w;
        if (!makeWorks(current, w))
            QSKIP("the engine has no dbstat table to find the pages with");
        QCOMPARE(w.rows.size(), 2920);
        QVERIFY(w.leaves.size() > 60);

        QSet<qint64> gone; // the numbers on the spoilt pages
        QList<int> pages;
        if (shape == "leaves") {
            // Two leaves apart in the middle of the table.
            pages << w.leaves[w.leaves.size() / 3].first << w.leaves[w.leaves.size() / 2].first;
        } else if (shape == "root") {
            pages << w.root;
        } else if (shape == "last") {
            pages << w.lastPage;
            QCOMPARE(w.leaves.last().first, w.lastPage); // the newest works' leaf
        } else if (shape == "counter") {
            pages << w.counterPage;
        } else {
            pages << 1;
        }
        for (const auto& [page, numbers] : w.leaves)
            if (pages.contains(page))
                gone.unite(QSet<qint64>(numbers.begin(), numbers.end()));
        if (lostText.contains("%1"))
            lostText = lostText.arg(gone.size());
        for (int page : pages)
            spoilPage(current, page, w.pageSize);
        QVERIFY(!Maintenance::PassesIntegrityCheck(current));

        QVERIFY(f.open([&](frmCompactRepair& form) {
            form.cmdRepair->click();
            QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors()));
            QVERIFY(form.cmdCompact->isVisible());
        }));
        const QMap<qint64, QVariantList> kept = allRows(current);
        for (auto i = w.rows.begin(); i != w.rows.end(); ++i) {
            if (gone.contains(i.key()))
                QVERIFY2(!kept.contains(i.key()), qPrintable(QString::number(i.key())));
            else
                QVERIFY2(kept.value(i.key()) == i.value(), qPrintable(QString("Record %1 is missing or changed").arg(i.key())));
        }
        // Nothing else, but for the deleted works 1 to 200 when the free-page
        // list went with the first page.
        for (auto i = kept.begin(); i != kept.end(); ++i)
            QVERIFY2(w.rows.contains(i.key()) || (shape == "first" && i.key() <= 200), qPrintable(QString::number(i.key())));
        QCOMPARE(kept.size() - (shape == "first" ? int(std::count_if(kept.keyBegin(), kept.keyEnd(), [](qint64 k) { return k <= 200; })) : 0),
                 w.rows.size() - int(gone.size()));

        const QStringList told = f.messagesTitled("Database Rebuilt");
        QCOMPARE(told.size(), 1);
        QVERIFY(told[0].contains("''Current.mdb'' was damaged, so it has been rebuilt: the records that could still be read were "
                                 "copied into a fresh file, which took the damaged file's place.  "
                                 + QString::number(kept.size()) + " records were kept" + lostText));
        QVERIFY(told[0].contains("The ''sqlite3'' tool isn't installed"));
        QCOMPARE(schemaOf(current), layout);
        QCOMPARE(Schema::CheckDatabaseFile(current, "Current.mdb"), Schema::FileProblem::None);
        Engine::Database db(current, Engine::Database::OpenMode::ReadOnly);
        QCOMPARE(db.scalar("SELECT seq FROM sqlite_sequence WHERE name = 'Current'").toLongLong(), w.rows.lastKey());
        QCOMPARE(MaintFixture::CheckAll(f.p.dataPath(), {"Current.mdb"}), QString());
    }

    void missingFiles()
    {
        {
            // Reminders missing: a notice, then both parts without it.
            Fixture f;
            QVERIFY(QFile::remove(f.p.dataPath("Reminder.mdb")));
            QVERIFY(f.open([&](frmCompactRepair& form) {
                QCOMPARE(f.boxes.titles(), QStringList({"Caution!", "File Not Found"}));
                const MessageBox::Shown notice = f.boxes.shown[1];
                QCOMPARE(notice.buttons, MessageBox::vbMsgBoxHelpButton + MessageBox::vbDefaultButton2);
                QCOMPARE(notice.helpContext, 11200);
                QCOMPARE(notice.kind, int(MessageBox::Warning));
                QCOMPARE(form.lvwBox->topLevelItem(7)->text(1), QString("File Not Found"));
                form.cmdRepair->click();
                form.cmdCompact->click();
                QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors()));
                QCOMPARE(form.lvwBox->topLevelItem(6)->text(3), QString("     OK"));
                QCOMPARE(form.lvwBox->topLevelItem(7)->text(3), QString());
            }));
            QVERIFY(!QFile::exists(f.p.folder() + "/QbxSafe/Reminder.mdb"));
            QVERIFY(!QFile::exists(f.p.dataPath("Reminder.mdb")));
            QCOMPARE(MaintFixture::CheckAll(f.p.dataPath(), {"Reminder.mdb"}), QString());
        }
        {
            // A main file missing: the error, and Part I can't be started.
            Fixture f;
            QVERIFY(QFile::remove(f.p.dataPath("Markets.mdb")));
            QVERIFY(f.open([&](frmCompactRepair& form) {
                QCOMPARE(f.boxes.titles(), QStringList({"Caution!", "Error"}));
                QVERIFY(f.errors().contains("An error occurred while attempting to locate your database files.  The ''Start Part I'' "
                                            "button will be hidden and compacting can't proceed."));
                QVERIFY(form.cmdRepair->isHidden());
                QVERIFY(form.cmdCompact->isHidden());
                QCOMPARE(form.lvwBox->topLevelItem(3)->text(1), QString("File Not Found"));
            }));
            QVERIFY(!QDir(f.p.folder() + "/QbxSafe").exists());
        }
    }

    // Free space must be greater than five times the size; Part II measures
    // against the size recorded before Part I.
    void notEnoughDiskSpace()
    {
        Fixture f;
        const qint64 current = QFileInfo(f.p.dataPath("Current.mdb")).size();
        const QByteArray before = MaintFixture::Bytes(f.p.dataPath("Current.mdb"));
        CodeMod::SetFreeSpaceForTesting([&] { return 5 * current; });
        QVERIFY(f.open([&](frmCompactRepair& form) {
            form.cmdRepair->click();
            QCOMPARE(form.lvwBox->topLevelItem(0)->text(1), QString("** Not Enough Drive Space, Process Aborted **"));
            const QStringList notice = f.messagesTitled("Please Notice");
            QCOMPARE(notice.size(), 1);
            QVERIFY(notice[0].contains("to attempt the ''repair'' activity for the database named Current.mdb."));
            QVERIFY(notice[0].contains("empty the ''Trash'' and try again."));
            QVERIFY(form.cmdCompact->isHidden());
            QVERIFY(form.prgBar->isVisible());
        }));
        QCOMPARE(MaintFixture::Bytes(f.p.dataPath("Current.mdb")), before);
        CodeMod::SetFreeSpaceForTesting(nullptr);

        Fixture g;
        const qint64 sizeBefore = QFileInfo(g.p.dataPath("Current.mdb")).size();
        QVERIFY(g.open([&](frmCompactRepair& form) {
            form.cmdRepair->click();
            QVERIFY(form.cmdCompact->isVisible());
            CodeMod::SetFreeSpaceForTesting([&] { return 5 * sizeBefore; });
            form.cmdCompact->click();
            QCOMPARE(column(form.lvwBox, 1).first(), QString("Not Enough Drive"));
            QCOMPARE(column(form.lvwBox, 2).first(), QString("Space Is Present"));
            QCOMPARE(column(form.lvwBox, 3).first(), QString("  Failed!"));
            QVERIFY(g.messagesTitled("Please Notice").value(0).contains("''compact'' activity for the database named Current.mdb."));
            CodeMod::SetFreeSpaceForTesting([&] { return 5 * sizeBefore + 1; });
        }));
        QCOMPARE(MaintFixture::CheckAll(g.p.dataPath()), QString());
    }

    // A fault at a step ends the part with that step's sentence and leaves
    // every database whole under its own name.
    void faultsLeaveEveryDatabaseWhole_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("pathEnd");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("emergency folder") << 1 << "step" << "emergency folder" << EACCES << "create or empty the ''QbxSafe'' folder";
        QTest::newRow("emergency copy") << 1 << "write" << "QbxSafe/Contacts.mdb" << ENOSPC << "Fail-safe copies of your databases couldn't be made";
        QTest::newRow("repair copy") << 1 << "copy" << "QbxFiles/TempRep.mdb" << ENOSPC << "make a temporary copy of a file when the process failed.  Once an error has been encountered, the process is aborted.  Resolve the issues raised here before making any alterations to your databases whatsoever.  [5]";
        QTest::newRow("old repair copy") << 1 << "remove" << "QbxFiles/TempRep.mdb" << EACCES << "delete a temporary copy of a file when the process failed.";
        QTest::newRow("repair put back: disk full") << 1 << "write" << "QbxFiles/Markets.mdb" << ENOSPC << "copy a file to the ''data'' folder when the process failed.  Once an error has been encountered, the process is aborted.  Resolve the issues raised here before making any alterations to your databases whatsoever.  [8]";
        QTest::newRow("repair put back: rename") << 1 << "rename" << "QbxFiles/Markets.mdb" << EACCES << "[8]";
        QTest::newRow("compact") << 2 << "vacuum" << "QbxFiles/TempComp.mdb" << ENOSPC << "The ''compact'' process was attempting to compact a file when the process failed.  Once an error has been encountered, the process is aborted.  You should check the ''Troubleshooting'' section of the help filebefore making any alterations to your databases whatsoever.";
        QTest::newRow("compact sync") << 2 << "sync" << "QbxFiles/TempComp.mdb" << ENOSPC << "attempting to compact a file when";
        QTest::newRow("compact rename") << 2 << "rename" << "QbxFiles/Contacts.mdb" << EXDEV << "attempting to rename a file when";
    }
    void faultsLeaveEveryDatabaseWhole()
    {
        QFETCH(int, part);
        QFETCH(QString, operation);
        QFETCH(QString, pathEnd);
        QFETCH(int, error);
        QFETCH(QString, sentence);
        Fixture f;
        QMap<QString, QByteArray> before;
        for (const QString& file : Schema::DatabaseList())
            before[file] = MaintFixture::Bytes(f.p.dataPath(file));
        int injected = 0;
        const auto hook = [&](const QString& op, const QString& path) {
            if (op == operation && path.endsWith(pathEnd)) {
                ++injected;
                return error;
            }
            return 0;
        };
        QVERIFY(f.open([&](frmCompactRepair& form) {
            if (part == 1)
                Maintenance::SetFaultHookForTesting(hook);
            form.cmdRepair->click();
            if (part == 2) {
                QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors()));
                // Part II reads each file through a connection that could
                // write: what is compacted is left byte for byte until its
                // copy takes its place.
                for (const QString& file : Schema::DatabaseList())
                    before[file] = MaintFixture::Bytes(f.p.dataPath(file));
                Maintenance::SetFaultHookForTesting(hook);
                form.cmdCompact->click();
            }
            QVERIFY(injected > 0);
            QCOMPARE(f.messagesTitled("Error").size(), 1);
            QVERIFY2(f.errors().contains(sentence), qPrintable(f.errors()));
            QVERIFY(form.cmdRepair->isHidden());
            QVERIFY(form.cmdCompact->isHidden());
            // The busy bar runs on after a failure in a file's steps.
            QCOMPARE(form.prgBar->isVisible(), !sentence.contains("QbxSafe") && !sentence.contains("Fail-safe"));
        }));
        QCOMPARE(MaintFixture::CheckAll(f.p.dataPath()), QString());
        if (part == 2) {
            // The marker dates a compaction only once it has taken effect:
            // none for the file that failed, one for each file before it.
            const QString failed = pathEnd.endsWith("TempComp.mdb") ? QString("Current.mdb") : pathEnd.section('/', -1);
            const int at = Schema::DatabaseList().indexOf(failed);
            QVERIFY(at >= 0);
            for (int i = 0; i < Schema::DatabaseList().size(); ++i) {
                const QString file = Schema::DatabaseList()[i];
                QVERIFY2(QFile::exists(f.p.dataPath(file.left(file.size() - 4) + ".cmp")) == (i < at), qPrintable(file));
                if (i >= at)
                    QVERIFY2(MaintFixture::Bytes(f.p.dataPath(file)) == before[file], qPrintable(file));
            }
        }
        if (part == 1) // repair changes no healthy file's bytes
            for (const QString& file : Schema::DatabaseList())
                QCOMPARE(MaintFixture::Bytes(f.p.dataPath(file)), before[file]);
        QCOMPARE(QDir(f.p.dataPath()).entryList({"*-part"}, QDir::Files), QStringList());
    }

    // The sync that makes a file's rename durable runs while the next file
    // is compacted; when it fails, the part ends at that file ("rename a
    // file"): it and the files before it are compacted, each whole under its
    // own name with its marker, and the next replaces nothing.
    void aFolderSyncThatFailsEndsThePart()
    {
        Fixture f;
        QMap<QString, QByteArray> before;
        int syncs = 0;
        QVERIFY(f.open([&](frmCompactRepair& form) {
            form.cmdRepair->click();
            QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors()));
            for (const QString& file : Schema::DatabaseList())
                before[file] = MaintFixture::Bytes(f.p.dataPath(file));
            Maintenance::SetFaultHookForTesting([&](const QString& op, const QString& path) {
                return op == "sync" && path.endsWith("QbxFiles") && ++syncs == 2 ? EIO : 0;
            });
            form.cmdCompact->click();
            QCOMPARE(f.messagesTitled("Error").size(), 1);
            QVERIFY2(f.errors().contains("The ''compact'' process was attempting to rename a file when the process failed."),
                     qPrintable(f.errors()));
            QCOMPARE(column(form.lvwBox, 3), QStringList({"     OK", "", "", "", "", "", "", ""}));
        }));
        QCOMPARE(syncs, 2);
        const QStringList files = Schema::DatabaseList();
        for (int i = 0; i < int(files.size()); ++i) {
            QVERIFY2(QFile::exists(f.p.dataPath(files[i].left(files[i].size() - 4) + ".cmp")) == (i < 2), qPrintable(files[i]));
            if (i >= 2)
                QVERIFY2(MaintFixture::Bytes(f.p.dataPath(files[i])) == before[files[i]], qPrintable(files[i]));
        }
        QVERIFY(!QFile::exists(f.p.dataPath("TempComp.mdb")));
        QCOMPARE(MaintFixture::CheckAll(f.p.dataPath()), QString());
    }

    // The markers are written ahead of their files, yet each is dated when
    // its own file's compaction began (after the file before it was
    // written), and none written ahead is left behind, whether the part runs
    // through or a file fails.
    void markersAreDatedByTheirFileAndNoneIsLeft_data()
    {
        QTest::addColumn<int>("failAt"); // the compaction that fails, 0 for none
        QTest::newRow("all done") << 0;
        QTest::newRow("the fourth fails") << 4;
    }
    void markersAreDatedByTheirFileAndNoneIsLeft()
    {
        QFETCH(int, failAt);
        Fixture f;
        QVERIFY(f.open([&](frmCompactRepair& form) {
            form.cmdRepair->click();
            QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors()));
            // Each compaction takes long enough for the clock to show it.
            int vacuums = 0;
            Maintenance::SetFaultHookForTesting([&](const QString& op, const QString&) {
                if (op != "vacuum")
                    return 0;
                QThread::msleep(30);
                return ++vacuums == failAt ? ENOSPC : 0;
            });
            form.cmdCompact->click();
            QCOMPARE(f.messagesTitled("Error").size(), failAt ? 1 : 0);
        }));
        const QStringList files = Schema::DatabaseList();
        const int done = failAt ? failAt - 1 : int(files.size());
        for (int i = 0; i < int(files.size()); ++i) {
            const QFileInfo marker(f.p.dataPath(files[i].left(files[i].size() - 4) + ".cmp"));
            QCOMPARE(marker.exists(), i < done);
            if (i > 0 && i < done)
                QVERIFY2(marker.lastModified() >= QFileInfo(f.p.dataPath(files[i - 1])).lastModified(), qPrintable(files[i]));
        }
        QCOMPARE(QDir(f.p.dataPath()).entryList({"*.qbx-*"}, QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(MaintFixture::CheckAll(f.p.dataPath()), QString());
    }

    // A compacted copy that isn't a whole database is refused before it
    // could take the file's place: the part ends at "compact a file", the
    // file keeps its bytes and gets no marker, the files before it are done.
    void aSpoiltCopyIsRefused_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::newRow("cut short") << "truncate";
        QTest::newRow("schema page spoilt") << "schema";
        QTest::newRow("no database") << "header";
    }
    void aSpoiltCopyIsRefused()
    {
        QFETCH(QString, spoil);
        Fixture f;
        QByteArray markets;
        int syncs = 0;
        QVERIFY(f.open([&](frmCompactRepair& form) {
            form.cmdRepair->click();
            markets = MaintFixture::Bytes(f.p.dataPath("Markets.mdb"));
            // The fourth copy written is Markets.mdb's, spoilt as it is synced.
            Maintenance::SetFaultHookForTesting([&](const QString& op, const QString& path) {
                if (op != "sync" || !path.endsWith("QbxFiles/TempComp.mdb") || ++syncs != 4)
                    return 0;
                QFile copy(path);
                if (!copy.open(QIODevice::ReadWrite))
                    return EIO;
                if (spoil == "truncate")
                    copy.resize(copy.size() / 2);
                else if (spoil == "schema") // the first page past its header: the list of tables
                    copy.seek(100), copy.write(QByteArray(4096 - 100, char(0x7e)));
                else
                    copy.write(QByteArray(100, char(0x7e)));
                return 0;
            });
            form.cmdCompact->click();
            QCOMPARE(f.messagesTitled("Error").size(), 1);
            QVERIFY2(f.errors().contains("The ''compact'' process was attempting to compact a file when the process failed."),
                     qPrintable(f.errors()));
            QCOMPARE(column(form.lvwBox, 3), QStringList({"     OK", "     OK", "     OK", "", "", "", "", ""}));
        }));
        QCOMPARE(syncs, 4);
        QCOMPARE(MaintFixture::Bytes(f.p.dataPath("Markets.mdb")), markets);
        QVERIFY(!QFile::exists(f.p.dataPath("Markets.cmp")));
        QVERIFY(QFile::exists(f.p.dataPath("Resource.cmp")));
        QCOMPARE(MaintFixture::CheckAll(f.p.dataPath()), QString());
    }

    // A database another program holds (the stock sqlite3 tool in BEGIN
    // EXCLUSIVE) is neither copied, repaired nor replaced: the part stops
    // with words that say the file is in use (never that it is damaged),
    // and the file is the same file with the same bytes.
    void aFileInUseIsLeftAlone_data()
    {
        QTest::addColumn<int>("part");
        QTest::newRow("Part I") << 1;
        QTest::newRow("Part II") << 2;
    }
    void aFileInUseIsLeftAlone()
    {
        QFETCH(int, part);
        Fixture f;
        const QString markets = f.p.dataPath("Markets.mdb");
        std::unique_ptr<HeldByAnotherProgram> other;
        QByteArray before;
        ino_t inode = 0;
        const auto hold = [&] {
            before = MaintFixture::Bytes(markets);
            inode = inodeOf(markets);
            other = std::make_unique<HeldByAnotherProgram>(markets);
            QVERIFY(other->holding());
        };
        if (part == 1)
            hold();
        QVERIFY(f.open([&](frmCompactRepair& form) {
            form.cmdRepair->click();
            if (part == 2) {
                QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors()));
                hold();
                form.cmdCompact->click();
            }
            QCOMPARE(f.messagesTitled("Error").size(), 1);
            const QString error = f.errors();
            QVERIFY2(error.contains("The database ''Markets.mdb''") && error.contains("is in use by another program"), qPrintable(error));
            QVERIFY2(!error.contains("damaged") && !error.contains("database is locked"), qPrintable(error));
        }));
        other->release();
        QCOMPARE(inodeOf(markets), inode);
        QCOMPARE(MaintFixture::Bytes(markets), before);
        QCOMPARE(MaintFixture::CheckAll(f.p.dataPath()), QString());
    }

    // A close request while a part runs waits for the file in hand, then
    // the part stops and the window closes; closing after Part I asks.
    void closing()
    {
        Fixture f;
        QVERIFY(f.open([&](frmCompactRepair& form) {
            Maintenance::SetFaultHookForTesting([&](const QString& op, const QString& path) {
                if (op == "copy" && path.endsWith("QbxFiles/Historic.mdb") && form.running())
                    form.cmdExit->click();
                return 0;
            });
            form.cmdRepair->click();
            QVERIFY(frmCompactRepair::instance()); // still open: Part I ran on
        }));
        QVERIFY(!frmCompactRepair::instance());
        QVERIFY(f.errors().isEmpty());
        QVERIFY(QFile::exists(f.p.dataPath("Historic.rep")));
        QVERIFY(!QFile::exists(f.p.dataPath("Resource.rep"))); // stopped after the file in hand
        QCOMPARE(MaintFixture::CheckAll(f.p.dataPath()), QString());
        Maintenance::SetFaultHookForTesting(nullptr);

        // Part II works beside the window: the rows of the files done show
        // their results while the next file is compacted, and a close
        // request then lets the file in hand finish before the part stops.
        Fixture h;
        QStringList shownMeanwhile;
        QVERIFY(h.open([&](frmCompactRepair& form) {
            form.cmdRepair->click();
            Maintenance::SetFaultHookForTesting([&](const QString& op, const QString& path) {
                if (op == "rename" && path.endsWith("QbxFiles/Resource.mdb"))
                    QMetaObject::invokeMethod(
                        &form, [&] {
                            shownMeanwhile = column(form.lvwBox, 3);
                            form.cmdExit->click();
                        },
                        Qt::BlockingQueuedConnection);
                return 0;
            });
            form.cmdCompact->click();
        }));
        QVERIFY(!frmCompactRepair::instance());
        QVERIFY(h.errors().isEmpty());
        QCOMPARE(shownMeanwhile, QStringList({"     OK", "     OK", "", "", "", "", "", ""}));
        QVERIFY(QFile::exists(h.p.dataPath("Resource.cmp")));
        QVERIFY(!QFile::exists(h.p.dataPath("Markets.cmp")));
        QVERIFY(!QFile::exists(h.p.dataPath("TempComp.mdb")));
        QCOMPARE(MaintFixture::CheckAll(h.p.dataPath()), QString());
        Maintenance::SetFaultHookForTesting(nullptr);

        Fixture g;
        QVERIFY(g.open([&](frmCompactRepair& form) {
            form.cmdRepair->click();
            g.boxes.answer(MessageBox::vbNo);
            form.cmdExit->click();
            QVERIFY(frmCompactRepair::instance());
            const MessageBox::Shown q = g.boxes.shown.last();
            QCOMPARE(q.title, QString("Process Not Complete"));
            QCOMPARE(q.buttons, MessageBox::vbYesNo + MessageBox::vbDefaultButton2);
        }));
    }

    // What start-up does after a run was cut short: unfinished copies go,
    // the databases stay.
    void startupClearsUnfinishedCopies()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath());
        QDir().mkpath(p.folder() + "/QbxSafe");
        writeFile(p.dataPath("Current.mdb"), "a database");
        writeFile(p.dataPath("Current.mdb-part"), "half a copy");
        writeFile(p.dataPath("TempRep.mdb-scratch"), "scratch");
        writeFile(p.folder() + "/QbxSafe/Markets.mdb-part", "half a copy");
        writeFile(p.folder() + "/QbxSafe/Markets.mdb", "an emergency copy");
        QCOMPARE(Maintenance::FinishInterruptedMaintenance(p.dataPath(), p.folder() + "/QbxSafe"), 3);
        QCOMPARE(QDir(p.dataPath()).entryList(QDir::Files), QStringList({"Current.mdb"}));
        QCOMPARE(QDir(p.folder() + "/QbxSafe").entryList(QDir::Files), QStringList({"Markets.mdb"}));
    }
};

QTEST_MAIN(TestCompactRepair)
#include "tst_compactrepair.moc"
