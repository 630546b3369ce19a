// The Database Statistics window over a data folder with known counts and
// markers, and the Backup and Restore windows: the four file situations,
// the restore caution, and the external program started without a shell.
#include "MaintFixture.h"
#include "TestSupport.h"
#include "maint/CompactRepair.h"
#include "maint/frmBackup.h"
#include "maint/frmDatabaseStats.h"
#include "base/CodeMod.h"
#include "app/frmMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace Maintenance;

namespace {

// Reads the cells of one column from the top row down, so comparing the result with a list checks
// the row order and the number of rows as well as the texts.
QStringList column(QTreeWidget* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

// The bytes are written exactly as given and replace what the file held; the file is closed on
// return. A failing QVERIFY leaves only this function: the failure is recorded, but the caller
// goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Members are destroyed in reverse order, so the main window goes first, while the message
// recorder and the test program it runs on still exist. Each test makes its own Fixture, so files
// one test removes or spoils are there again for the next.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    Fixture()
    {
        CreateMainDatabasesAndDefaults();
        MaintFixture::Create(p.dataPath());
        writeFile(p.dataPath("Notepad.txt"), "notes\r\n");
        // 10 is written beside 2 because the two orders differ: sorted as text "10.nts" comes
        // first, sorted by record number "2.nts" does.
        writeFile(p.dataPath("10.nts"), "comments of work 10\r\n");
        writeFile(p.dataPath("2.nts"), "comments of work 2\r\n");
        // Shown last, so that the main window starts over a complete data folder.
        main = ShowMainWindow();
    }

    // Opens a window by its menu command, waits `settle` ms for its opening
    // notices and runs `body`; then closes it with its X button.
    template <class W>
    bool open(const char* command, const std::function<void(W&)>& body, int settle = 600)
    {
        bool opened = false;
        // Queued before the command is triggered, because trigger() is expected to return only
        // once the window has closed. The lambda then runs in the window's own event loop, while
        // the locals it captures by reference are still alive.
        QTimer::singleShot(0, [&] {
            W* form = W::instance();
            if (!form)
                return;
            // Set only when the window was found, so a command that opens nothing makes open()
            // return false.
            opened = true;
            QTest::qWait(settle);
            // A check that fails inside `body` returns from `body` alone, so the window is still
            // closed below and the test can't hang in it.
            body(*form);
            // Looked up again instead of using `form`, since `body` may have closed the window
            // itself.
            if (W::instance())
                W::instance()->cmdExit->click();
        });
        main->item(command)->trigger();
        // True only when the window was seen open and is gone again.
        return opened && !W::instance();
    }
};

} // namespace

class TestStatsBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }

    void statistics()
    {
        Fixture f;
        // Texts made with the default locale then don't depend on the machine's settings. The
        // default holds for the whole process, so later tests run with it too.
        QLocale::setDefault(QLocale::c());
        f.p.st().screenWidthPixels = 800;
        QVERIFY(QFile::remove(f.p.dataPath("Reminder.mdb")));
        // The file exists but holds no database, which must give "Error" in its row and not the
        // "File Not Found" of the removed Reminder.mdb.
        writeFile(f.p.dataPath("ResAssoc.mdb"), QByteArray(4096, 'x')); // can't be counted
        CodeMod::CreateDateFile("Current.mdb", ".rep");
        const QString repDate = MarkerDateText(f.p.dataPath("Current.rep"));
        // Without this check, a marker that couldn't be read would give an "unknown" text here and
        // in the window alike, and the comparison below would prove nothing.
        QVERIFY(!repDate.contains("Unknown"));

        QVERIFY(f.open<frmDatabaseStats>("mnuViewDatabaseStatistics", [&](frmDatabaseStats& form) {
            QCOMPARE(form.lvwBox->headerItem()->text(1), QString("  Record Count  "));
            QCOMPARE(column(form.lvwBox, 0), Schema::DatabaseList());
            QStringList counts;
            // The first six databases are intact; the seventh is the spoiled file and the eighth
            // the removed one, whose texts are added next.
            for (const QString& file : Schema::DatabaseList().mid(0, 6))
                counts << GroupedNumber(MaintFixture::RowsOf(file));
            counts << "Error" << "File Not Found";
            QCOMPARE(column(form.lvwBox, 1), counts);
            // The other expected counts are computed, so one is pinned to a literal.
            QCOMPARE(counts[0], QString("120"));
            // The column lines the counts up at its right edge, and each
            // shows whole (no leading blanks that push it past the edge).
            for (int i = 0; i < form.lvwBox->topLevelItemCount(); ++i)
                QCOMPARE(form.lvwBox->topLevelItem(i)->textAlignment(1) & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
            // Fitting the column to its contents is only a way to measure the width they need; the
            // window's own width is kept first and put back after.
            const int width = form.lvwBox->columnWidth(1);
            form.lvwBox->resizeColumnToContents(1);
            const int needed = form.lvwBox->columnWidth(1);
            form.lvwBox->setColumnWidth(1, width);
            QVERIFY2(needed <= width, qPrintable(QString("the counts need %1 pixels of %2").arg(needed).arg(width)));
            QCOMPARE(form.lvwBox->topLevelItem(0)->text(2), repDate);
            QCOMPARE(form.lvwBox->topLevelItem(0)->text(3), QString("     Date Unknown"));
            QCOMPARE(form.lvwBox->topLevelItem(1)->text(2), QString("     Date Unknown"));
            QCOMPARE(form.lvwBox->topLevelItem(7)->text(2), QString()); // a missing file has no dates
            // One box in all: the file that can't be counted raises none. This also ensures that
            // there is a first box to read below.
            QCOMPARE(f.boxes.titles(), QStringList({"File Not Found!"}));
            const MessageBox::Shown warning = f.boxes.shown[0];
            QCOMPARE(warning.message, QString("     Please note that one or more files were not found!"));
            QCOMPARE(warning.helpContext, 11200);
            QCOMPARE(warning.kind, int(MessageBox::Warning));
            QCOMPARE(warning.buttons, MessageBox::vbMsgBoxHelpButton + MessageBox::vbDefaultButton2);
        }));
    }

    // An empty message stands for no box at all, and `kind` isn't compared then. Reminder.mdb
    // counts as non-critical although it is a database, so the last row loses one file of each
    // sort.
    void backupAndRestoreReportMissingFiles_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("backupEnabled");
        QTest::newRow("all present") << QStringList() << QString() << 0 << true;
        QTest::newRow("notepad missing") << QStringList{"Notepad.txt"}
                                         << "        One, or more, of the non-critical files wasn't found, but all of the critical database files were found."
                                         << int(MessageBox::Ordinary) << true;
        QTest::newRow("current missing") << QStringList{"Current.mdb"}
                                         << "        One or more of the critical database files wasn't found.  Until all critical files are present, a backup can't be performed."
                                         << int(MessageBox::Warning) << false;
        QTest::newRow("both") << QStringList{"Current.mdb", "Reminder.mdb"}
                              << "        One or more of the critical database files wasn't found.  Also, at least one of the non-critical files wasn't found.\n"
                                 "         Until all critical files are present, a backup can't be performed."
                              << int(MessageBox::Warning) << false;
    }
    void backupAndRestoreReportMissingFiles()
    {
        QFETCH(QStringList, missing);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(bool, backupEnabled);
        Fixture f;
        for (const QString& file : missing)
            QVERIFY(QFile::remove(f.p.dataPath(file)));
        // The works' comments files follow the nine, by record number.
        const QStringList files = Schema::DatabaseList() + QStringList{"Notepad.txt", "2.nts", "10.nts"};
        // The expected second column, row for row with `files`. In the row "both", 2 of the 11
        // files are missing and the other 9 read "Yes".
        QStringList present;
        for (const QString& file : files)
            present << (missing.contains(file) ? "   File Is Missing" : "           Yes");

        QVERIFY(f.open<frmBackup>("mnuToolsBackupFiles", [&](frmBackup& form) {
            QCOMPARE(form.lblControlBar->text().trimmed(), QString("Backup Data Files"));
            QCOMPARE(column(form.lvwBox, 0), files);
            QCOMPARE(column(form.lvwBox, 1), present);
            QCOMPARE(form.lblFilesFolderMsg->text(), "Data files are stored in:\n" + QDir::toNativeSeparators(f.p.dataPath()));
            if (message.isEmpty()) {
                QVERIFY(f.boxes.shown.isEmpty());
            } else {
                // One box even when two files are missing.
                QCOMPARE(f.boxes.shown.size(), 1);
                QCOMPARE(f.boxes.shown[0].message, message);
                QCOMPARE(f.boxes.shown[0].title, QString("File Not Found"));
                QCOMPARE(f.boxes.shown[0].kind, kind);
                QCOMPARE(f.boxes.shown[0].helpContext, 11200);
                QCOMPARE(f.boxes.shown[0].buttons, int(MessageBox::vbMsgBoxHelpButton));
            }
            // Only a missing critical file disables the button; without Notepad.txt alone, a
            // backup can still start.
            QCOMPARE(form.cmdStart->isEnabled(), backupEnabled);
        }));

        // The recorder still holds the backup window's notice, which would otherwise be taken for
        // the restore window's first box.
        f.boxes.shown.clear();
        QVERIFY(f.open<frmRestore>("mnuToolsRestoreFiles", [&](frmRestore& form) {
            QStringList restoreColumn = present;
            // The restore window pads this text with five blanks where the backup window uses
            // three; the "Yes" texts are the same in both.
            restoreColumn.replaceInStrings("   File Is Missing", "     File Is Missing");
            QCOMPARE(column(form.lvwBox, 0), files);
            QCOMPARE(column(form.lvwBox, 1), restoreColumn);
            QCOMPARE(form.lblFilesFolderMsg->text(), "Restore your files to:\n" + QDir::toNativeSeparators(f.p.dataPath()));
            QCOMPARE(f.boxes.titles(), missing.isEmpty() ? QStringList() : QStringList{"Caution"});
            if (!missing.isEmpty()) {
                QVERIFY(f.boxes.shown[0].message.startsWith("       NEVER do a partial restore operation"));
                // The same two names are expected whichever file is missing, even when only
                // Current.mdb is.
                QVERIFY(f.boxes.shown[0].message.contains("\r\n\r\n       The files shown below may be restored individually.\r\n"
                                                          "             Notepad.txt\r\n             Reminder.mdb\r\n\r\n"));
                QCOMPARE(f.boxes.shown[0].kind, int(MessageBox::Warning));
            }
            // Unlike a backup, a restore can be started in all four situations, missing critical
            // files included.
            QVERIFY(form.cmdStart->isEnabled());
        }));
    }

    void theChosenProgramIsStarted()
    {
        Fixture f;
        // A reference to the setting itself: each assignment to `program` below changes what the
        // windows find as the chosen program.
        QString& program = f.p.st().cfg(Cfg::Misc, MiscCfg::BackupProgram);
        // The blank in the name matters: a command line split at blanks would look for a program
        // called "backup".
        const QString script = f.p.folder() + "/backup tool.sh";
        const QString record = f.p.folder() + "/started.txt";
        // The script records its argument count and then each argument, as printf repeats its
        // format for every value. No arguments give "0|"; a single argument x would give "1|x|".
        writeFile(script, QString("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '%1'\n").arg(record).toUtf8());
        // The file is started directly, so it needs the right to execute, which writing it doesn't
        // give.
        QFile(script).setPermissions(QFile::permissions(script) | QFile::ExeOwner);

        // None chosen, then one that has gone: a message each, the button stays.
        for (const QString& chosen : {QString(), f.p.folder() + "/gone.sh"}) {
            program = chosen;
            f.boxes.shown.clear();
            QVERIFY(f.open<frmBackup>("mnuToolsBackupFiles", [&](frmBackup& form) {
                form.cmdStart->click();
                QCOMPARE(f.boxes.shown.size(), 1);
                QVERIFY(f.boxes.shown[0].message.contains(chosen.isEmpty() ? "Please select a program to backup or restore"
                                                                           : "couldn't be found.  You may wish to reselect the program on the ''Defaults'' form.  ''Backup'' will be cancelled."));
                QVERIFY(form.cmdStart->isEnabled());
            }, 450));
        }
        f.boxes.shown.clear();
        program = f.p.folder() + "/gone.sh";
        QVERIFY(f.open<frmRestore>("mnuToolsRestoreFiles", [&](frmRestore& form) {
            form.cmdStart->click();
            // value(0) gives an empty entry when no box was shown, so the check fails instead of
            // reading past the end of the list.
            QVERIFY(f.boxes.shown.value(0).message.endsWith("''Restore'' will be cancelled."));
        }, 0));

        program = script;
        for (const char* command : {"mnuToolsBackupFiles", "mnuToolsRestoreFiles"}) {
            // The file left by the first pass would satisfy the wait below before the second
            // program had run.
            QFile::remove(record);
            // Taking the common base class lets one body serve both windows.
            auto body = [&](BackupRestoreWindow& form) {
                QVERIFY(form.cmdStart->isEnabled());
                form.cmdStart->click();
                // A successful start disables the button, whereas after the failed starts above it
                // stayed enabled.
                QVERIFY(!form.cmdStart->isEnabled());
                // The start doesn't wait for the script, and the shell creates the file before
                // printf fills it, so existence alone could be seen too early.
                QTRY_VERIFY(QFile::exists(record) && QFileInfo(record).size() > 0);
                QCOMPARE(MaintFixture::Bytes(record), QByteArray("0|")); // started with no arguments
            };
            // The window type is a template argument, fixed when compiling, so the command's name
            // has to choose between two calls. QByteArray compares the text, not the pointers.
            if (QByteArray(command) == "mnuToolsBackupFiles")
                QVERIFY(f.open<frmBackup>(command, body, 450));
            else
                QVERIFY(f.open<frmRestore>(command, body, 0));
        }
        // Opened again, the button is enabled again.
        QVERIFY(f.open<frmBackup>("mnuToolsBackupFiles", [&](frmBackup& form) { QVERIFY(form.cmdStart->isEnabled()); }, 450));
    }
};

QTEST_MAIN(TestStatsBackup)
#include "tst_statsbackup.moc"
