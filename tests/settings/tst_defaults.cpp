// The Defaults window driven as a user drives it: the two ways of opening,
// the margin loading rule, the font check and the font dialog, the
// cautionary notes, the closing question, the three files it writes (byte
// for byte, together or not at all), the database field list, and the
// program search over a small tree.
#include "TestSupport.h"
#include "datastore/frmCfg.h"
#include "settings/frmDefaults.h"
#include "settings/DateOrderSetting.h"
#include "base/CodeMod.h"
#include "app/frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

using Settings::frmDefaults;

namespace {

// Opened without the Text flag, so the carriage returns a test compares are still there. A file
// that can't be opened reads as empty, just like an empty one; a test that must know a file is
// absent asks QFile::exists() as well.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The last line gets its line ending too, so a list that ends with an empty string stands for a
// file with a blank last line: {"yyyy-mm-dd", ""} becomes "yyyy-mm-dd", CRLF, CRLF.
QByteArray crlf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// The rows come in the order the tree shows them, top level only; a test that doesn't care about
// the order sorts the result itself.
QStringList treeRows(QTreeWidget* tree, int column = 0)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows << tree->topLevelItem(i)->text(column);
    return rows;
}

// Gives the index of the checked button in a margin group, or -1 when none is checked. The indexes
// stand for margins in steps of 0.2: 2 is 1.0, 3 is 1.2, 4 is 1.4 and 5 is 1.6.
int selectedIn(const std::array<QRadioButton*, 6>& group)
{
    for (int i = 0; i < 6; ++i)
        if (group[size_t(i)]->isChecked())
            return i;
    return -1;
}

// A program folder with its databases and default files, a printer font
// (unless asked not to) and the main window.
struct Fixture {
    // The order of these members matters: they are destroyed from the last to the first, so the
    // main window goes while the program's state and the message recorder are still there.
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    // Everything the main window may read is set up before ShowMainWindow(). Without a font no
    // Printer.dat is written here, which savingWithoutAFontSwitchesToThePrinterFrame() relies on
    // when it checks that the file doesn't exist.
    explicit Fixture(bool withFont = true)
    {
        CreateMainDatabasesAndDefaults();
        if (withFont) {
            // The entries have the same positions as the lines of Printer.dat: the family at 0,
            // bold at 2, the size in points at 3, and the four margins from 4 to 7, top first and
            // bottom last.
            QStringList& printer = p.st().cfg(Cfg::Printer);
            printer[0] = QFontDatabase::families().value(0);
            printer[1] = "False";
            printer[2] = "False";
            printer[3] = "10";
            frmCfg::WritePrinterCfg();
        }
        main = ShowMainWindow();
    }

    // Opens the window by a menu command and runs `body` while it waits
    // modally; a window still open afterwards is closed with its X button.
    // True when the window opened and is gone again.
    bool open(const char* command, const std::function<void(frmDefaults&)>& body)
    {
        // The window is modal, so trigger() below doesn't return until it is closed. The body
        // therefore has to be queued first; the zero timer fires in the window's own event loop,
        // once the window is up.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            frmDefaults* form = frmDefaults::instance();
            if (!form)
                return;
            opened = true;
            body(*form);
            // The instance is asked for again because the body may have closed the window itself,
            // with Save And Exit for example, and the reference may then be stale. A body that
            // leaves unsaved changes brings up the closing question here, so its test has to
            // provide an answer. A failed check inside the body returns from the body alone, and
            // the window is still closed.
            if (frmDefaults::instance())
                frmDefaults::instance()->cmdExit->click();
        });
        main->item(command)->trigger();
        return opened && !frmDefaults::instance();
    }

    // Reads the disk at each call, so a copy taken before an action can be compared with a second
    // call after it.
    QByteArray file(const QString& name) const { return readBytes(p.dataPath(name)); }
};

} // namespace

// Each test builds a Fixture of its own, queues answers for the boxes it expects, and works the
// window inside Fixture::open(). The outcome is then checked in up to three places: the boxes
// recorded, the program's state and the bytes of the files.
class TestDefaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    // The hooks are static and would last beyond the test that set them, some holding references
    // to its local variables. Qt Test calls cleanup() after each test function and each data row,
    // after a failed one too, so the next test starts without them.
    void cleanup()
    {
        frmDefaults::SetSearchRootsForTesting(nullptr);
        frmMain::SetFontChooser(nullptr);
        CodeMod::SetWriteFaultForTesting(nullptr);
    }

    void opensOnItsFrame_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("frame");
        QTest::newRow("Setup > Defaults") << "mnuSetupDefaults" << 0;
        QTest::newRow("File > Print Setup") << "mnuFilePrintSetup" << 1;
    }

    // The two menu commands open the same window and differ in the page shown first. Opening must
    // not count as a change, or the X button would ask its question and the list of boxes wouldn't
    // be empty.
    void opensOnItsFrame()
    {
        QFETCH(QString, command);
        QFETCH(int, frame);
        Fixture f;
        // The temporary byte array behind constData() lives to the end of the whole expression,
        // which covers the time the window is open.
        QVERIFY(f.open(command.toLatin1().constData(), [&](frmDefaults& form) {
            QCOMPARE(form.lblControlBar->text(), QString("  Setup Program Defaults"));
            QCOMPARE(form.visibleFrame(), frame);
            QVERIFY(form.optDefault[size_t(frame)]->isChecked());
            // This is the Save And Exit button, so Enter saves and closes.
            QVERIFY(form.cmdButton[1]->isDefault());
            QVERIFY(!form.changed());
        }));
        // Nothing changed, so closing asked nothing.
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // A stored margin is matched by its value, not its text, so "1.40" selects the 1.4 button and
    // is saved as "1.4". Text that is empty or no number falls back to 1.0, at index 2.
    void marginLoadingRule_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("saved");
        QTest::newRow("empty") << "" << 2 << "1.0";
        QTest::newRow("a whole number") << "1" << 2 << "1.0";
        QTest::newRow("trailing zero") << "1.40" << 4 << "1.4";
        // A number between two choices isn't rounded to either of them: no button is checked, and
        // the save writes an empty line.
        QTest::newRow("no such choice") << "0.7" << -1 << "";
        QTest::newRow("not a number") << "abc" << 2 << "1.0";
    }

    void marginLoadingRule()
    {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        QFETCH(QString, saved);
        Fixture f;
        // Entries 4 to 7 are the four margins. All get the same text, so one expected index holds
        // for the four button groups and one expected value for the four lines of the file.
        for (int e = 4; e <= 7; ++e)
            f.p.st().cfg(Cfg::Printer, e) = stored;
        QVERIFY(f.open("mnuFilePrintSetup", [&](frmDefaults& form) {
            for (const auto* group : {&form.optMarginTop, &form.optMarginLeft, &form.optMarginRight, &form.optMarginBottom})
                QCOMPARE(selectedIn(*group), selected);
            // Saves with no control touched, so what reaches Printer.dat is purely what loading
            // made of the stored text.
            form.cmdButton[0]->click();
        }));
        const QStringList lines = QString::fromUtf8(f.file("Printer.dat")).split("\r\n");
        QCOMPARE(lines.mid(4, 4), QStringList(4, saved));
    }

    // The font check stops the save before any file is written. The user is taken to the printer
    // page, where the font can be set, and the changes stay pending, which is why the X button
    // still asks afterwards.
    void savingWithoutAFontSwitchesToThePrinterFrame()
    {
        Fixture f(false);
        const QByteArray misc = f.file("Misc.dat");
        f.boxes.answer(MessageBox::vbOK);
        f.boxes.answer(MessageBox::vbNo); // the closing question
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            form.chkShowToolbar->click();
            // Leaves the window on a page other than the printer's, so the frame number checked
            // below can only come from the switch the refused save makes.
            form.optDefault[frmDefaults::Reminders]->click();
            form.cmdButton[1]->click();
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].message, QString("       A printer's font must be selected before saving the data."));
            QCOMPARE(f.boxes.shown[0].title, QString("Quillbox"));
            QVERIFY(frmDefaults::instance()); // still open
            QCOMPARE(form.visibleFrame(), 1);
            QVERIFY(form.optDefault[frmDefaults::Printer]->isChecked());
            QVERIFY(form.changed());
        }));
        QCOMPARE(f.boxes.titles(), QStringList({"Quillbox", "Setup Defaults"}));
        QCOMPARE(f.file("Misc.dat"), misc);
        QVERIFY(!QFile::exists(f.p.dataPath("Printer.dat")));
    }

    // A chosen font goes into the program's state at once and into Printer.dat with the save. A
    // cancelled dialog leaves both the state and the changed flag alone.
    void setFont()
    {
        Fixture f;
        const QStringList before = f.p.st().cfg(Cfg::Printer);
        // An empty optional stands for a font dialog that was cancelled.
        frmMain::SetFontChooser([] { return std::optional<QFont>(); });
        QVERIFY(f.open("mnuFilePrintSetup", [&](frmDefaults& form) {
            form.cmdSetFont->click();
            QCOMPARE(f.p.st().cfg(Cfg::Printer).mid(0, 4), before.mid(0, 4));
            QVERIFY(!form.changed());
            QVERIFY(f.boxes.shown.isEmpty());

            QFont chosen(QFontDatabase::families().value(0));
            // A size with a fraction shows that it is kept and displayed exactly, not rounded to a
            // whole point.
            chosen.setPointSizeF(9.75);
            chosen.setBold(true);
            frmMain::SetFontChooser([chosen] { return std::optional<QFont>(chosen); });
            form.cmdSetFont->click();
            QVERIFY(form.changed());
            QCOMPARE(f.p.st().cfg(Cfg::Printer).mid(0, 4), QStringList({chosen.family(), "False", "True", "9.75"}));
            QVERIFY(form.lblPrinterFont->text().contains("9.75 pt, bold"));
            form.cmdButton[0]->click();
        }));
        // Only the beginning is compared, because the margin lines follow the four font lines.
        QVERIFY(f.file("Printer.dat").startsWith(crlf({QFontDatabase::families().value(0), "False", "True", "9.75"})));
    }

    // A note belongs to one direction of each box: turning grid resizing on, and turning the
    // warning before deleting off. The opposite click must stay silent, and so must loading either
    // value.
    void cautionaryNotesOnlyOnTheUsersChange_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("note");
        QTest::newRow("checking resizing") << "chkAllowGridResizing" << "False" << "Cautionary Note";
        QTest::newRow("unchecking resizing") << "chkAllowGridResizing" << "True" << "";
        QTest::newRow("unchecking warn before deleting") << "chkWarnBeforeDeleting" << "True" << "Caution";
        QTest::newRow("checking warn before deleting") << "chkWarnBeforeDeleting" << "False" << "";
    }

    void cautionaryNotesOnlyOnTheUsersChange()
    {
        QFETCH(QString, box);
        QFETCH(QString, stored);
        QFETCH(QString, note);
        Fixture f;
        // Entry 3 of Misc holds grid resizing and entry 4 the warning before deleting. It is set
        // before the window opens, so the box is loaded with it rather than clicked.
        f.p.st().cfg(Cfg::Misc, box == "chkAllowGridResizing" ? 3 : 4) = stored;
        f.boxes.answer(MessageBox::vbNo); // the closing question, if any
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            // Loading the stored value showed nothing.
            QVERIFY(f.boxes.shown.isEmpty());
            auto* check = form.findChild<QCheckBox*>(box);
            QCOMPARE(check->isChecked(), stored == "True");
            if (!note.isEmpty())
                f.boxes.answer(MessageBox::vbOK);
            check->click();
            QCOMPARE(f.boxes.titles(), note.isEmpty() ? QStringList() : QStringList{note});
            QVERIFY(form.changed());
        }));
        // The note is the first box recorded, since the closing question comes up only after the
        // body has returned.
        if (!note.isEmpty())
            QVERIFY(f.boxes.shown[0].message.contains(box == "chkAllowGridResizing" ? "''Resizing,''" : "banishes the record forever"));
    }

    void closingAsksOnceWhenChanged_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(MessageBox::vbNo);
        QTest::newRow("Yes") << int(MessageBox::vbYes);
    }

    // The body makes one change and returns, so the X button clicked by Fixture::open() meets
    // unsaved data. With No the file and the toolbar stay as they were; with Yes both follow the
    // change.
    void closingAsksOnceWhenChanged()
    {
        QFETCH(int, answer);
        Fixture f;
        const QByteArray misc = f.file("Misc.dat");
        f.boxes.answer(answer);
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) { form.chkShowToolbar->click(); }));
        // A Yes gives two boxes of the same title: the question, then the word that the data has
        // been saved.
        const QStringList expected = answer == MessageBox::vbYes ? QStringList{"Setup Defaults", "Setup Defaults"} : QStringList{"Setup Defaults"};
        QCOMPARE(f.boxes.titles(), expected);
        QCOMPARE(f.boxes.shown[0].message, QString("Data appears to have been changed.  Save it?"));
        QCOMPARE(f.boxes.shown[0].buttons, int(MessageBox::vbYesNo));
        if (answer == MessageBox::vbNo) {
            QCOMPARE(f.file("Misc.dat"), misc);
            QVERIFY(f.main->toolbar()->isVisible());
        } else {
            QCOMPARE(f.boxes.shown[1].message, QString("Data has been saved."));
            QCOMPARE(QString::fromUtf8(f.file("Misc.dat")).split("\r\n").value(2), QString("False"));
            QVERIFY(!f.main->toolbar()->isVisible());
        }
    }

    // Garbage in the stored values shows the safe defaults, and the save
    // writes every file whole with valid values.
    void saveWritesTheThreeFiles()
    {
        Fixture f;
        QStringList& misc = f.p.st().cfg(Cfg::Misc);
        // Anything but a proper value counts as unchecked here, so "maybe" shows an empty toolbar
        // box and is saved as "False".
        misc[2] = "maybe";
        // There is no reminder choice 7, so the first option is shown as checked; the click on
        // option 2 further down makes the saved line "2".
        misc[7] = "7";
        misc[9] = "/opt/backup/bin/deja-dup";
        QStringList& printer = f.p.st().cfg(Cfg::Printer);
        printer[4] = "0.6";
        // Not a number, so this margin is saved as "1.0", while the valid "0.6" before it is
        // written back unchanged.
        printer[5] = "abc";
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            QVERIFY(!form.chkShowToolbar->isChecked());
            form.chkMonitorStyle->click();
            form.chkShowToolTips->click();
            form.chkShowNotepad->click();
            form.optDefault[frmDefaults::Reminders]->click();
            QVERIFY(form.optReminders[0]->isChecked());
            form.optReminders[2]->click();
            form.optDefault[frmDefaults::Printer]->click();
            form.optMarginBottom[5]->click();
            form.cmdButton[1]->click(); // Save And Exit
            // Either state counts as closed: the window object may be gone already, or still exist
            // but be out of sight.
            QVERIFY(!frmDefaults::instance() || !frmDefaults::instance()->isVisible());
        }));
        QCOMPARE(f.boxes.titles(), QStringList{"Setup Defaults"});
        QCOMPARE(f.boxes.shown[0].message, QString("Data has been saved."));
        QVERIFY(!f.boxes.shown[0].wideForm);
        QCOMPARE(f.file("Misc.dat"), crlf({"True", "True", "False", "True", "True", "False", "False", "2", "True",
                                           "/opt/backup/bin/deja-dup", "", "", ""}));
        // The name printer refers to the live settings, so printer[0] is the font family as it
        // stands after the save. The last margin is the 1.6 clicked at index 5 of the bottom
        // group.
        QCOMPARE(f.file("Printer.dat"), crlf({printer[0], "False", "False", "10", "0.6", "1.0", "1.0", "1.6", ""}));
        QCOMPARE(f.file("DataFont.dat"), crlf({"MS Sans Serif", "False", "False", "10", ""}));
        // Applied at once.
        QVERIFY(!f.main->toolbar()->isVisible());
        QVERIFY(!f.p.st().warningColour);
        QVERIFY(f.main->item("tlbFind")->toolTip().isEmpty());
    }

    // The date order: a missing file is the locale's order; a choice saved
    // goes to DateOrder.dat and the dates shown follow at once; the window
    // shows the stored choice when it opens again.
    void dateOrderIsSavedAndApplied()
    {
        Fixture f;
        const DefaultLocale inLocale("en_GB");
        QVERIFY(!QFileInfo::exists(f.p.dataPath("DateOrder.dat")));
        // Day and month are both below 13, so a mix-up of the two would still be a valid date and
        // shows only in the text: 04/05/2026 day first, 05/04/2026 month first.
        QCOMPARE(CodeMod::ShownDate(QDate(2026, 5, 4)), QString("04/05/2026"));
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            QCOMPARE(form.cboDateOrder->currentText(), QString("In The Locale's Order (dd/mm/yyyy)"));
            // The entry is looked up by its stored value, so the test doesn't depend on the order
            // of the list.
            form.cboDateOrder->setCurrentIndex(form.cboDateOrder->findData(int(CodeMod::DateOrderChoice::YearMonthDay)));
            form.cmdButton[1]->click(); // Save And Exit
        }));
        QCOMPARE(f.boxes.titles(), QStringList{"Setup Defaults"});
        QCOMPARE(f.file("DateOrder.dat"), crlf({"yyyy-mm-dd", ""}));
        QCOMPARE(CodeMod::ShownDate(QDate(2026, 5, 4)), QString("2026-05-04"));
        // Typed dates follow the chosen order too: with the year first, a text in the locale's
        // order is no longer read and gives an invalid date.
        QCOMPARE(CodeMod::ReadTypedDate("04/05/2026"), QDate());
        // Read back as the program reads it at start-up.
        f.p.st().dateOrder = 0;
        // The state was set to 0 just before, so the order found afterwards can only have been
        // read from DateOrder.dat.
        Settings::LoadDateOrder();
        QCOMPARE(f.p.st().dateOrder, int(CodeMod::DateOrderChoice::YearMonthDay));
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            QCOMPARE(form.cboDateOrder->currentData().toInt(), int(CodeMod::DateOrderChoice::YearMonthDay));
            form.cboDateOrder->setCurrentIndex(form.cboDateOrder->findData(int(CodeMod::DateOrderChoice::MonthDayYear)));
            form.cmdButton[1]->click();
        }));
        QCOMPARE(f.file("DateOrder.dat"), crlf({"mm/dd/yyyy", ""}));
        QCOMPARE(CodeMod::ShownDate(QDate(2026, 5, 4)), QString("05/04/2026"));
        // Anything else stored is the locale's order.
        f.p.writeDataLines("DateOrder.dat", {"dd-mm-yy", ""});
        Settings::LoadDateOrder();
        QCOMPARE(CodeMod::ShownDate(QDate(2026, 5, 4)), QString("04/05/2026"));
    }

    // Whichever page the window opens on and whichever page the user
    // changes, a save writes back every other stored line as it was: pages
    // never opened hold the stored values, not empty controls.
    void aSaveKeepsWhatWasNotChanged_data()
    {
        // Column "line" is the zero-based line of "file" expected to change, and "value" its new
        // text. An empty file name means that all three files must come out as they went in.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("page");   // the page clicked before the change, -1: none
        QTest::addColumn<int>("change"); // 0 toolbar box, 1 top margin 1.2, 2 reminders option 1, 3 nothing
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("Print Setup, top margin") << "mnuFilePrintSetup" << -1 << 1 << "Printer.dat" << 4 << "1.2";
        QTest::newRow("Print Setup, then General") << "mnuFilePrintSetup" << int(frmDefaults::General) << 0 << "Misc.dat" << 2 << "False";
        QTest::newRow("Print Setup, then Reminders") << "mnuFilePrintSetup" << int(frmDefaults::Reminders) << 2 << "Misc.dat" << 7 << "1";
        QTest::newRow("Defaults, toolbar") << "mnuSetupDefaults" << -1 << 0 << "Misc.dat" << 2 << "False";
        QTest::newRow("Defaults, then Printer") << "mnuSetupDefaults" << int(frmDefaults::Printer) << 1 << "Printer.dat" << 4 << "1.2";
        QTest::newRow("Defaults, then Reminders") << "mnuSetupDefaults" << int(frmDefaults::Reminders) << 2 << "Misc.dat" << 7 << "1";
        // In this row and the two after it a page is merely visited before the save. Filling its
        // controls must not alter a stored line.
        QTest::newRow("Defaults, then Backup") << "mnuSetupDefaults" << int(frmDefaults::Backup) << 3 << "" << -1 << "";
        QTest::newRow("Defaults, then Databases") << "mnuSetupDefaults" << int(frmDefaults::Databases) << 3 << "" << -1 << "";
        QTest::newRow("Defaults, then E-Mail") << "mnuSetupDefaults" << int(frmDefaults::Email) << 3 << "" << -1 << "";
    }

    // The stored values are written to disk and read back as the expectation, one line of it is
    // replaced, and after the save the three files are compared line by line. A line lost, added
    // or reset on any page therefore fails the test.
    void aSaveKeepsWhatWasNotChanged()
    {
        QFETCH(QString, command);
        QFETCH(int, page);
        QFETCH(int, change);
        QFETCH(QString, file);
        QFETCH(int, line);
        QFETCH(QString, value);
        Fixture f;
        // Stored values that differ from every default, so that a line
        // rewritten from an empty control shows.
        f.p.st().cfg(Cfg::Misc) = QStringList{"False", "True", "True", "False", "True", "False", "True", "2", "True",
                                              "/usr/bin/deja-dup", "/usr/bin/firefox", "/usr/bin/thunderbird", ""};
        QStringList& printer = f.p.st().cfg(Cfg::Printer);
        // The four margins differ from one another and from the fallback 1.0, so margins that were
        // swapped or reset would show.
        printer[4] = "0.8";
        printer[5] = "1.4";
        printer[6] = "0.6";
        printer[7] = "1.6";
        f.p.st().cfg(Cfg::DataFont) = QStringList{"DejaVu Serif", "True", "False", "12", ""};
        frmCfg::WriteMiscCfg();
        frmCfg::WritePrinterCfg();
        frmCfg::WriteDataFontCfgAsStored();
        const QStringList names{"Misc.dat", "Printer.dat", "DataFont.dat"};
        QMap<QString, QStringList> expected;
        for (const QString& name : names)
            expected[name] = QString::fromUtf8(f.file(name)).split("\r\n");
        // Makes sure the stored font really reached the disk. If the file held the default font, a
        // save that reset it would go unnoticed.
        QCOMPARE(expected["DataFont.dat"].value(0), QString("DejaVu Serif"));
        if (!file.isEmpty())
            expected[file][line] = value;

        QVERIFY(f.open(command.toLatin1().constData(), [&](frmDefaults& form) {
            // With -1 the window stays on the page its menu command opened.
            if (page >= 0)
                form.optDefault[size_t(page)]->click();
            switch (change) {
            case 0: form.chkShowToolbar->click(); break;
            case 1: form.optMarginTop[3]->click(); break;
            case 2: form.optReminders[1]->click(); break;
            default: break;
            }
            form.cmdButton[1]->click(); // Save And Exit
        }));
        for (const QString& name : names)
            QCOMPARE(QString::fromUtf8(f.file(name)).split("\r\n"), expected[name]);
    }

    // A file that can't be written leaves all three as they were and the
    // window open with its changes.
    void aFailedWriteChangesNoFile()
    {
        Fixture f;
        const QByteArray misc = f.file("Misc.dat"), printer = f.file("Printer.dat"), font = f.file("DataFont.dat");
        int syncs = 0;
        // The hook is given the name of each step of writing and returns 0 to let it go on or an
        // error number to make it fail. The counter is raised for "fsync" steps alone, and the
        // second of them reports a full disk. By then one has succeeded, so the test covers a save
        // that breaks off half-way.
        CodeMod::SetWriteFaultForTesting([&](const char* step) { return QByteArray(step) == "fsync" && ++syncs == 2 ? ENOSPC : 0; });
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            form.chkWarnBeforeTransferring->click();
            form.cmdButton[1]->click();
            QVERIFY(frmDefaults::instance());
            QVERIFY(form.changed());
            // The fault is taken away once the failed save has been checked, so that nothing done
            // while closing meets it.
            CodeMod::SetWriteFaultForTesting(nullptr);
            f.boxes.answer(MessageBox::vbNo);
        }));
        QCOMPARE(f.boxes.titles(), QStringList({"Error", "Setup Defaults"}));
        QVERIFY(f.boxes.shown[0].message.contains("Saving the defaults failed."));
        QVERIFY(f.boxes.shown[0].message.contains("Disk full"));
        QCOMPARE(f.file("Misc.dat"), misc);
        QCOMPARE(f.file("Printer.dat"), printer);
        QCOMPARE(f.file("DataFont.dat"), font);
        // The failed save must not leave any of its working files in the data folder either.
        QCOMPARE(QDir(f.p.dataPath()).entryList({"*.qbx-*"}, QDir::Files), QStringList());
    }

    void databaseFields_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("file");
        QTest::newRow("Current.mdb") << 0 << "Current.mdb";
        QTest::newRow("Historic.mdb, table Current") << 1 << "Historic.mdb";
    }

    // Both databases have the same seven fields. Looking through them is no change, so the window
    // closes without a question.
    void databaseFields()
    {
        QFETCH(int, position);
        QFETCH(QString, file);
        Fixture f;
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            form.optDefault[frmDefaults::Databases]->click();
            QCOMPARE(form.visibleFrame(), 4);
            QCOMPARE(form.cboDbNames->count(), 8);
            form.cboDbNames->setCurrentIndex(position);
            // QComboBox sends activated() only when a user picks an entry, not for
            // setCurrentIndex(), so the test sends the signal itself.
            emit form.cboDbNames->activated(position);
            QCOMPARE(form.cboDbNames->currentText(), file);
            // The name of the first field ends in a blank, which is part of the name.
            QCOMPARE(treeRows(form.lvwDbFields, 0), QStringList({"Date ", "Title", "Subject", "Genre", "Submitted", "Status", "Minutiae"}));
            // The lengths are shown with eight blanks in front, and the comparison includes them.
            QCOMPARE(treeRows(form.lvwDbFields, 1),
                     QStringList({"        8", "        200", "        35", "        35", "        40", "        10", "        4000"}));
            QCOMPARE(form.lvwDbFields->currentItem(), form.lvwDbFields->topLevelItem(0));
            QVERIFY(!form.changed());
        }));
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // Backup, browser and e-mail share frame 3, whose title, suggestion buttons and program name
    // are filled anew for the kind chosen. The test goes through the three in one window, so
    // anything left over from the kind before would show.
    void suggestionsOfTheBackupFrame()
    {
        Fixture f;
        f.boxes.answer(MessageBox::vbNo);
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            form.optDefault[frmDefaults::Backup]->click();
            QCOMPARE(form.visibleFrame(), 3);
            QCOMPARE(form.fraDisplay[3]->title(), QString("  Default Backup Program  "));
            QCOMPARE(form.txtSuggestedProgram->text(), QString("deja-dup"));
            QVERIFY(form.optSuggestion[0]->isChecked());
            // The third button is for the browser, which has two named suggestions and "Other";
            // for the other two kinds it is hidden.
            QVERIFY(form.optSuggestion[2]->isHidden());
            form.optSuggestion[1]->click();
            QCOMPARE(form.txtSuggestedProgram->text(), QString());
            form.optSuggestion[0]->click();
            QCOMPARE(form.txtSuggestedProgram->text(), QString("deja-dup"));

            form.optDefault[frmDefaults::Browser]->click();
            QCOMPARE(form.fraDisplay[3]->title(), QString("  Default Browser Program  "));
            QCOMPARE(form.optSuggestion[0]->text() + "|" + form.optSuggestion[1]->text() + "|" + form.optSuggestion[2]->text(),
                     QString("Firefox|Chromium|Other"));
            QVERIFY(!form.optSuggestion[0]->isChecked() && !form.optSuggestion[1]->isChecked());
            form.optSuggestion[1]->click();
            QCOMPARE(form.txtSuggestedProgram->text(), QString("chromium"));

            form.optDefault[frmDefaults::Email]->click();
            QCOMPARE(form.optSuggestion[0]->text(), QString("Thunderbird"));
            QVERIFY(form.optSuggestion[2]->isHidden());
            QCOMPARE(form.txtSuggestedProgram->text(), QString());

            // An empty name isn't searched for.
            form.cmdFindProgram[0]->click();
            QCOMPARE(f.boxes.shown.size(), 1);
            QVERIFY(f.boxes.shown[0].message.contains("Please enter the name of a program"));
            QVERIFY(!form.searching());
        }));
    }

    // The tree has three files that must be found and three traps: a file in a dot folder, a
    // folder with the searched name, and a link back into a part already searched. After the
    // search a row is picked with the mouse and saved.
    void searchAndPick()
    {
        QTemporaryDir tree;
        const QString root = tree.path();
        TouchFile(root + "/a/mail");
        TouchFile(root + "/a/b/mail");
        TouchFile(root + "/c/mail");
        TouchFile(root + "/.hidden/mail");
        QDir().mkpath(root + "/d/mail"); // a folder of that name isn't a match
        // If the link were followed, the two files under "a" would be listed a second time below
        // "c/loop".
        QVERIFY(QFile::link(root + "/a", root + "/c/loop"));
        // Confines the search to the small tree, whichever of the two search buttons is clicked,
        // so that files of the machine can't turn up in the result.
        frmDefaults::SetSearchRootsForTesting([root](int) { return QStringList{root}; });

        Fixture f;
        f.boxes.answer(MessageBox::vbOK);  // finished searching
        f.boxes.answer(MessageBox::vbYes); // save the selection
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            form.optDefault[frmDefaults::Email]->click();
            // The blanks around the name must be dropped before the search, since no file in the
            // tree is called " mail ".
            QTest::keyClicks(form.txtSuggestedProgram, " mail ");
            form.cmdFindProgram[1]->click();
            QVERIFY(form.searching());
            // The search runs on after the click has returned. Meanwhile the page buttons and the
            // save button are locked, and Cancel is the way out.
            QVERIFY(!form.fraOptionButtons->isEnabled() && !form.cmdButton[0]->isEnabled() && form.cmdCancelFind->isEnabled());
            QTRY_VERIFY(!form.searching());
            // Every match once (no link followed, no dot-folder entered),
            // a folder's own files before its subfolders' (the order of
            // folders is the listing's).
            QStringList rows = treeRows(form.lvwBox);
            // Has to be checked before the sort, which puts "/a/b/mail" ahead of "/a/mail".
            QVERIFY(rows.indexOf(root + "/a/mail") < rows.indexOf(root + "/a/b/mail"));
            rows.sort();
            QCOMPARE(rows, QStringList({root + "/a/b/mail", root + "/a/mail", root + "/c/mail"}));
            QCOMPARE(f.boxes.shown.value(0).message,
                     QString("           Finished searching.  Select the appropriate program file to use for your default file."));
            QVERIFY(form.fraOptionButtons->isEnabled() && form.cmdButton[0]->isEnabled() && !form.cmdCancelFind->isEnabled());

            QTreeWidgetItem* picked = form.lvwBox->findItems(root + "/a/b/mail", Qt::MatchExactly).value(0);
            QTest::mouseClick(form.lvwBox->viewport(), Qt::LeftButton, {}, form.lvwBox->visualItemRect(picked).center());
            QCOMPARE(form.txtPresentDefaultPathname->text(), root + "/a/b/mail");
            // The three boxes are the end of the search, the question about the selection, and the
            // report of the save that the Yes started.
            QCOMPARE(f.boxes.titles(), QStringList({"Quillbox", "Quillbox", "Setup Defaults"}));
            QCOMPARE(f.boxes.shown[1].message, QString("Do you want to ''save'' your selection?"));

            // Typing in the name box empties the list found.
            QTest::keyClicks(form.txtSuggestedProgram, "x");
            QCOMPARE(form.lvwBox->topLevelItemCount(), 0);
            QCOMPARE(form.txtPresentDefaultPathname->text(), QString());
            f.boxes.answer(MessageBox::vbNo);
        }));
        QCOMPARE(QString::fromUtf8(f.file("Misc.dat")).split("\r\n").value(11), root + "/a/b/mail");
    }

    void searchNotFoundAndCancel()
    {
        // The two buttons get different roots: button 0 searches the temporary folder for the name
        // that isn't found, and button 1 searches /usr, which has plenty of files for the search
        // that is cancelled.
        frmDefaults::SetSearchRootsForTesting([](int button) { return QStringList{button == 0 ? QDir::tempPath() : "/usr"}; });
        Fixture f;
        f.p.st().cfg(Cfg::Misc, 10) = "/usr/bin/firefox";
        f.boxes.answer(MessageBox::vbOK);
        f.boxes.answer(MessageBox::vbNo);
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            form.optDefault[frmDefaults::Browser]->click();
            QCOMPARE(form.txtPresentDefaultPathname->text(), QString("/usr/bin/firefox"));
            QTest::keyClicks(form.txtSuggestedProgram, "no-such-program-qbx");
            form.cmdFindProgram[0]->click();
            QTRY_VERIFY(!form.searching());
            QCOMPARE(f.boxes.shown.value(0).message, QString("           Searching is finished, but ''no-such-program-qbx'' wasn't found."));
            // The fruitless search empties the choice in the window, but the stored path is
            // replaced only by a save.
            QCOMPARE(form.chosenPath(Settings::ProgramKind::Browser), QString());

            // Cancel: no result message, the rows found so far stay.
            form.txtSuggestedProgram->clear();
            // The asterisk matches any name, so rows turn up soon after the start and there is
            // something to keep when the search is cancelled.
            QTest::keyClicks(form.txtSuggestedProgram, "*");
            form.cmdFindProgram[1]->click();
            QTRY_VERIFY(form.lvwBox->topLevelItemCount() > 0);
            form.cmdCancelFind->click();
            QTRY_VERIFY(!form.searching());
            const int rows = form.lvwBox->topLevelItemCount();
            QVERIFY(rows > 0);
            // The one box is still that of the first search; a cancelled search adds none.
            QCOMPARE(f.boxes.shown.size(), 1);
            QVERIFY(form.cmdFindProgram[0]->isEnabled());
        }));
        // The stored path stays: nothing was picked.
        QCOMPARE(f.p.st().cfg(Cfg::Misc, 10), QString("/usr/bin/firefox"));
    }

    // Closing the window while a search runs stops the search.
    void closingStopsASearch()
    {
        // A tree this big keeps the search busy until the window is closed, while a tiny one might
        // be finished before that.
        frmDefaults::SetSearchRootsForTesting([](int) { return QStringList{"/usr"}; });
        Fixture f;
        f.boxes.answer(MessageBox::vbNo);
        QVERIFY(f.open("mnuSetupDefaults", [&](frmDefaults& form) {
            form.optDefault[frmDefaults::Browser]->click();
            QTest::keyClicks(form.txtSuggestedProgram, "no-such-program-qbx");
            form.cmdFindProgram[1]->click();
            // The body ends with the search still running, and the X button clicked by
            // Fixture::open() then has to stop it. Typing the name counts as a change, hence the
            // closing question.
            QVERIFY(form.searching());
        }));
        // Only the closing question; no result message.
        QCOMPARE(f.boxes.titles(), QStringList{"Setup Defaults"});
    }
};

// Supplies main() with a QApplication, which the windows need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDefaults)
#include "tst_defaults.moc"
