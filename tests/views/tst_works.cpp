// The Current and Historical works windows over real database files: display
// and sort, the read-only historical grid, the window's own cell checks, the
// filters, transfer between the two databases, and saving grid parameters.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "base/CodeMod.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "grid/DatabaseMod.h"
#include "datastore/Outcomes.h"
#include "widgets/Help.h"
#include "widgets/frmHelp.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QtTest>

using namespace Views;

namespace {

// Drives the works windows as a user would, through menu actions, toolbar buttons and key presses,
// and then checks both what the grid shows and what the database files hold. A Fixture creates the
// files, the main window and the starting works. A test changes the configuration arrays first if
// it needs to, opens a window through DisplayForm, and queries the files over separate
// connections. Message boxes are recorded and answered by the fixture, so refusals can be checked
// by their text. Hooks, openers and the pinned date are static state shared by the windows, so a
// test that sets one also clears it.
struct Work {
    QString date, title, subject, submitted, status;
};

// A program folder with both works databases, default configuration arrays
// and a main window.
struct Fixture {
    // Member order matters: members are destroyed in reverse, so the main window goes first while
    // the message recorder and the program folder still exist.
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    // Record Number is left out of the insert, so the works are numbered 1, 2, 3 in the order of
    // the list; several tests rely on those numbers. Genre and Minutiae are stored as empty text.
    explicit Fixture(const QList<Work>& works = {})
    {
        {
            // The inner block destroys the creator form before the configuration is written and
            // the main window is built.
            frmCreateDatabases creator;
            for (const char* db : {"Current.mdb", "Historic.mdb", "MktAssoc.mdb", "ResAssoc.mdb"})
                creator.CreateADatabase(db);
        }
        // Defaults are written before the main window exists. A test that wants another sort or
        // width overwrites single entries afterwards, before it opens a works window.
        for (Cfg c : {Cfg::Current, Cfg::Historic, Cfg::Misc})
            frmCfg::WriteDefaultCfg(c);
        CodeMod::CreateHelpPathname();
        main = std::make_unique<frmMain>();
        main->resize(1000, 700);
        main->show();
        MenuModSnapshot();
        // This connection lives only until the constructor returns, so it is closed before a test
        // opens a window on the same file.
        Engine::Database db(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
        for (const Work& w : works)
            db.exec("INSERT INTO [Current] ([Date ], [Title], [Subject], [Genre], [Submitted], [Status], [Minutiae]) VALUES (?, ?, ?, '', ?, ?, '')",
                    {w.date, w.title, w.subject, w.submitted, w.status});
    }
    // Only declared here, because the body needs MenuMod.h, which is included further down.
    static void MenuModSnapshot();
    // Opens a new read-only connection for each query, so the answer comes from the file and not
    // from what a grid still holds unsaved.
    QVariant scalar(const QString& dbFile, const QString& sql)
    {
        Engine::Database db(p.dataPath(dbFile), Engine::Database::OpenMode::ReadOnly);
        return db.scalar(sql);
    }
    // May be called while the window is already open: DisplayForm then refreshes it, and
    // instance() gives the window to work with.
    frmCurrent* openCurrent()
    {
        frmCurrent::DisplayForm();
        return frmCurrent::instance();
    }
};

} // namespace

#include "views/MenuMod.h"
// Called once the main window is shown, since the menu items whose starting state it handles
// belong to that window.
void Fixture::MenuModSnapshot() { MenuMod::ManageInitialMenuDefaults(1); }

// Each slot builds its own Fixture, so database contents and configuration do not carry over from
// one test to the next.
class TestWorks : public QObject {
    Q_OBJECT
private slots:
    void displaysSortedWithStoredLayout()
    {
        Fixture f({{"2001-07-04", "cherry", "s", "", ""}, {"1999-01-02", "Apple", "s", "", ""}, {"2010-05-06", "banana", "s", "", ""}});
        f.p.st().cfg(Cfg::Current, 0) = "Title";
        // The width of grid column n is kept at index n + 1, after the sort field at index 0.
        // Index 2 is therefore the Title column, and 1800 twips at 15 per pixel give the 120
        // pixels checked below.
        f.p.st().cfg(Cfg::Current, 2) = "1800";
        frmCurrent* w = f.openCurrent();
        QVERIFY(w);
        // The record source is compared character by character, including its leading space and
        // the double space before ORDER BY.
        QCOMPARE(w->dataSource()->recordSource(), QString(" SELECT * FROM [Current]  ORDER BY [Title]"));
        QCOMPARE(w->windowTitle(), QString("Current Database -- Sorted by Title"));
        DataGrid* g = w->grid();
        QCOMPARE(g->caption(), QString("All Records Shown"));
        QCOMPARE(g->cellText(0, 1), QString("Apple"));
        QCOMPARE(g->cellText(1, 1), QString("banana"));
        QCOMPARE(g->cellText(2, 1), QString("cherry"));
        // The file holds 1999-01-02; the grid shows it month first.
        QCOMPARE(g->cellText(0, 0), QString("01/02/1999"));
        QVERIFY(!g->columnVisible(7)); // Record Number
        QCOMPARE(qRound(g->columnWidthTwips(1) / 15.0), 120);
        // Menus of the Current window; closing puts the designed state back.
        QVERIFY(f.main->item("mnuEditTransferRecord")->isEnabled());
        QVERIFY(!f.main->item("tlbC")->isEnabled());
        QVERIFY(f.main->item("mnuViewAllRecords")->isChecked());
        // Sorting by date sorts by the date, not the text.
        f.p.st().cfg(Cfg::Current, 0) = "Date ";
        // The window is still open, so this sorts it again in place; the grid pointer taken
        // earlier stays in use.
        frmCurrent::DisplayForm();
        QCOMPARE(g->cellText(0, 1), QString("Apple"));
        // This row tells the two orders apart. As displayed text, 07/04/2001 (cherry) would come
        // after 05/06/2010 (banana); by date, 2010 is last.
        QCOMPARE(g->cellText(2, 1), QString("banana"));
        w->close();
        // The instance disappears only after events have been processed, so the test has to wait
        // for it before checking the restored menus.
        QTRY_VERIFY(!frmCurrent::instance());
        QVERIFY(f.main->item("tlbC")->isEnabled());
        QVERIFY(!f.main->item("mnuEditTransferRecord")->isEnabled());
    }

    void menuAndLetterButtonOpenTheWindow()
    {
        Fixture f({{"2001-07-04", "b", "Zebra", "", ""}, {"2001-07-05", "a", "apple", "", ""}});
        // The menu is found by its object name and the entry by position, so inserting an entry
        // ahead of Subject would make the next line trigger another one.
        QMenu* current = f.main->findChild<QMenu*>("mnuDatabasesCurrentMenu");
        current->actions()[2]->trigger(); // "&Subject"
        frmCurrent* w = frmCurrent::instance();
        QVERIFY(w);
        // The sort ignores case: a plain byte order would put "Zebra" before "apple", because
        // capitals come first.
        QCOMPARE(w->grid()->cellText(0, 2), QString("apple"));
        // Choosing a sort from the menu also writes the field name into the configuration array,
        // the same entry that other tests set by hand.
        QCOMPARE(f.p.st().cfg(Cfg::Current, 0), QString("Subject"));
        // While it is open no other grid window opens from the toolbar.
        QVERIFY(!f.main->item("tlbH")->isEnabled());
        QVERIFY(!f.main->item("mnuDatabases")->isEnabled());
        w->close();
        // The Historical button stays disabled until the Current window is really gone, so
        // triggering it without this wait would do nothing.
        QTRY_VERIFY(!frmCurrent::instance());
        f.main->item("tlbH")->trigger();
        QVERIFY(frmHistorical::instance());
        QCOMPARE(frmHistorical::instance()->windowTitle(), QString("Historical Database -- Sorted By Date   [READ ONLY]"));
    }

    void userClosesTheWindowFromTheMenuBar()
    {
        Fixture f;
        frmCurrent* w = f.openCurrent();
        // The form sits inside an MDI subwindow, which is what carries the maximised state, the
        // system menu and the close button.
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        QVERIFY(sub);
        QVERIFY(sub->isMaximized());
        // Maximised, its close button and system menu sit in the main
        // window's menu bar; the menu offers only Close.
        QVERIFY(sub->windowFlags() & Qt::WindowCloseButtonHint);
        QList<QAction*> actions = sub->systemMenu()->actions();
        // A QMdiSubWindow normally brings its own entries such as Restore, Move and Size, so a
        // count of one shows that they were replaced.
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]->text(), QString("&Close"));
        QCOMPARE(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
        QVERIFY(!sub->windowIcon().isNull());
        // Ctrl+F4 closes it from the keyboard, from inside the grid.
        f.main->activateWindow();
        // Shortcuts are matched only in the active window; without this wait the key press below
        // could be lost.
        QVERIFY(QTest::qWaitForWindowActive(f.main.get()));
        w->grid()->view()->setFocus();
        QTest::keyClick(w->grid()->view(), Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(!frmCurrent::instance());
        QVERIFY(f.main->item("mnuDatabases")->isEnabled());
    }

    void historicalIsReadOnly()
    {
        Fixture f;
        frmHistorical::DisplayForm();
        frmHistorical* w = frmHistorical::instance();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Historical Database -- Sorted By Date   [READ ONLY]"));
        QVERIFY(!w->grid()->allowUpdate());
        QVERIFY(!w->grid()->allowAddNew());
        QVERIFY(!w->grid()->allowDelete());
        QVERIFY(!f.main->item("mnuEditInsertTodaysDate")->isEnabled());
        // With adding switched off there is no blank row for a new record, so an empty table gives
        // exactly zero rows.
        QCOMPARE(w->grid()->view()->model()->rowCount(), 0);
    }

    // The two windows share one key path: F1 opens each one's help; only the
    // current window, which takes changes, deletes with Delete and Ctrl+D and
    // ends the cell editing with Escape.
    void keysOfTheTwoWindows_data()
    {
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("topic");
        QTest::newRow("current") << true << "The Current Works Window";
        QTest::newRow("historical") << false << "The Historical Works Window";
    }
    void keysOfTheTwoWindows()
    {
        QFETCH(bool, current);
        QFETCH(QString, topic);
        Fixture f;
        {
            // The works table is called Current in the historical file too, so one INSERT serves
            // both cases.
            Engine::Database db(f.p.dataPath(current ? "Current.mdb" : "Historic.mdb"), Engine::Database::OpenMode::ReadWrite);
            db.exec("INSERT INTO [Current] ([Date ], [Title], [Subject], [Genre], [Submitted], [Status], [Minutiae]) "
                    "VALUES ('2001-07-04', 'One', 's', '', '', '', '')");
        }
        // Held through the common base class, so the key checks below run unchanged for either
        // window.
        WorksWindow* w = nullptr;
        if (current) {
            w = f.openCurrent();
        } else {
            frmHistorical::DisplayForm();
            w = frmHistorical::instance();
        }
        QVERIFY(w);
        DataGrid* g = w->grid();
        g->setCurrentCell(0, 1);
        QStringList deleting;
        // The hook notes the database file of the window that asked for the deletion. It captures
        // a local list by reference, so it has to be removed before this slot returns.
        WorksWindow::SetDeleteHook([&](WorksWindow& window) { deleting << window.databaseFile(); });
        QTest::keyClick(g->view(), Qt::Key_Delete);
        QTest::keyClick(g->view(), Qt::Key_D, Qt::ControlModifier);
        WorksWindow::SetDeleteHook(nullptr);
        // Two entries for the current window, one per key press; the historical window must not
        // reach the hook at all.
        QCOMPARE(deleting, current ? QStringList({"Current.mdb", "Current.mdb"}) : QStringList());
        if (current) {
            // Starts an edit so that Escape has something to end. The historical window skips
            // this, as its insert command is disabled.
            f.main->item("mnuEditInsertTodaysDate")->trigger();
            QVERIFY(f.main->item("mnuEditUndo")->isEnabled());
        }
        QTest::keyClick(g->view(), Qt::Key_Escape);
        QVERIFY(!f.main->item("mnuEditUndo")->isEnabled());
        QTest::keyClick(g->view(), Qt::Key_F1);
        QVERIFY(frmHelp::instance());
        QCOMPARE(frmHelp::instance()->topicTitle(), topic);
        CodeMod::CloseTheHelpWindow();
        // Neither run may raise a message, so keys that the historical window ignores are ignored
        // silently.
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void statusValuesAndRequiredDate()
    {
        Fixture f({{"2001-07-04", "One", "s", "", ""}});
        frmCurrent* w = f.openCurrent();
        DataGrid* g = w->grid();
        const int status = g->columnIndex("Status");
        // beforeColUpdate returns true to refuse the value and rewrites the text it is given;
        // "stored" is that text after the call.
        struct Case { QString typed; bool refused; QString stored; };
        // Letter case is normalised: "COMPLETE" becomes "Complete", and "i" becomes "I" without
        // being spelled out. An empty status is allowed. "done" is refused and its text is
        // blanked.
        const QList<Case> cases = {{"complete", false, "Complete"}, {"COMPLETE", false, "Complete"}, {"i", false, "I"},
                                   {"", false, ""}, {"done", true, ""}};
        for (const Case& c : cases) {
            QString text = c.typed;
            // Emptied for each case, so the count of one below belongs to this value alone.
            f.boxes.shown.clear();
            QCOMPARE(g->beforeColUpdate(status, text), c.refused);
            QCOMPARE(text, c.stored);
            if (c.refused) {
                QCOMPARE(f.boxes.shown.size(), 1);
                QCOMPARE(f.boxes.shown[0].buttons, 16384);
                QCOMPARE(f.boxes.shown[0].helpContext, 20902);
            }
        }
        // A title of 201 characters is too long by one.
        QString title(201, 'x');
        f.boxes.shown.clear();
        QVERIFY(g->beforeColUpdate(1, title));
        QVERIFY(f.boxes.shown[0].message.contains("field is too long by 1 character."));

        // A new work without a date is not stored; with one it is.
        const int newRow = 1;
        g->setCurrentCell(newRow, 1);
        g->setCurrentCellText("No date yet");
        // A refused store keeps the row pending with its title, which is why adding only the date
        // afterwards is enough to save it.
        QVERIFY(!g->storeEdits());
        QCOMPARE(f.scalar("Current.mdb", "SELECT count(*) FROM [Current]").toInt(), 1);
        g->setCurrentCell(newRow, 0);
        g->setCurrentCellText("3/14/1998");
        QVERIFY(g->storeEdits());
        QCOMPARE(f.scalar("Current.mdb", "SELECT count(*) FROM [Current]").toInt(), 2);
        // The refused attempt used up no number: the new work follows directly after record 1.
        QCOMPARE(f.scalar("Current.mdb", "SELECT [Record Number] FROM [Current] WHERE [Title] = 'No date yet'").toInt(), 2);
        // Typed as 3/14/1998, stored as ISO text with the month and day padded to two digits.
        QCOMPARE(f.scalar("Current.mdb", "SELECT [Date ] FROM [Current] WHERE [Title] = 'No date yet'").toString(), QString("1998-03-14"));
    }

    void editModeRefusesDoubleClickAndFind()
    {
        Fixture f({{"2001-07-04", "One", "s", "", ""}});
        QStringList opened;
        // Stands in for opening the associations window and collects the title, the record number
        // and whether access is read-only.
        WorksWindow::SetAssociationsOpener([&](const QString& t, const QString& n, bool ro) { opened << t << n << (ro ? "ro" : "rw"); });
        frmCurrent* w = f.openCurrent();
        DataGrid* g = w->grid();
        g->setCurrentCell(0, 2);
        // The typed text is left unstored on purpose, since that is what puts the window in edit
        // mode.
        g->setCurrentCellText("typed");
        QVERIFY(w->editMode());
        g->dblClick();
        QCOMPARE(f.boxes.shown.last().title, QString("Record Is In The Edit Mode"));
        w->Find();
        QCOMPARE(f.boxes.shown.last().message, QString("''Find'' can't be used while editing."));
        QVERIFY(opened.isEmpty());
        QVERIFY(g->storeEdits());
        QVERIFY(!w->editMode());
        g->dblClick();
        // The title and number come from the record, although the double-clicked cell is in the
        // Subject column.
        QCOMPARE(opened, QStringList({"One", "1", "rw"}));
        WorksWindow::SetAssociationsOpener(nullptr);
    }

    // Under a day-first locale the works grid shows, reads and refuses
    // dates in the writer's order; what is stored stays ISO text.
    void datesTypedInTheWritersOrder()
    {
        Fixture f({{"2001-07-04", "One", "s", "", ""}, {"2001-07-05", "Two", "s", "", ""}});
        const DefaultLocale inLocale("en_GB");
        // Day 15 cannot be a month, so a swapped day and month in the inserted date would show up.
        CodeMod::SetTodayForTesting(QDate(2026, 12, 15));
        frmCurrent* w = f.openCurrent();
        DataGrid* g = w->grid();
        // Looks the work up by title, because changing a date can move its row in a grid sorted by
        // date.
        auto storedDate = [&](const char* title) {
            return f.scalar("Current.mdb", QString("SELECT [Date ] FROM [Current] WHERE Title = '%1'").arg(title)).toString();
        };
        QCOMPARE(g->cellText(0, 0), QString("04/07/2001"));
        // Valid in both orders, so only the stored result shows which was used: day first gives
        // 2026-05-04, month first would give 2026-04-05.
        TypeIntoCell(g, 0, "Date ", "04/05/2026", Qt::Key_Return);
        TypeIntoCell(g, 1, "Date ", "31/12/2026", Qt::Key_Return);
        QVERIFY(g->storeEdits());
        QCOMPARE(f.boxes.shown.size(), 0);
        QCOMPARE(storedDate("One"), QString("2026-05-04"));
        QCOMPARE(storedDate("Two"), QString("2026-12-31"));
        // The rows may have changed places after the new dates, so the row holding "One" is
        // searched for again.
        const int one = g->cellText(0, 1) == "One" ? 0 : 1;
        QCOMPARE(g->cellText(one, 0), QString("04/05/2026"));
        // A month-first date is refused, and the refusal says the order.
        TypeIntoCell(g, one, "Date ", "12/31/2026", Qt::Key_Return);
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].message, QString("A valid date is required by the ''Date'' field.\n"
                                                   "Type it as dd/mm/yyyy, for example 31/12/2026.\nError #16389"));
        // The editor stays open on the refused text, so the insert that follows goes into the same
        // cell.
        QVERIFY(g->isEditing());
        // Today's date goes in in the same order and is read back as today.
        f.main->item("mnuEditInsertTodaysDate")->trigger();
        QCOMPARE(g->currentCellText(), QString("15/12/2026"));
        // Return sends the inserted text through the same date check as typed text, so it has to
        // be in the order that check accepts.
        QTest::keyClick(CellEditor(g), Qt::Key_Return);
        QVERIFY(g->storeEdits());
        QCOMPARE(storedDate("One"), QString("2026-12-15"));
        CodeMod::SetTodayForTesting(std::nullopt);
    }

    void todaysDateUndoRedoAndEsc()
    {
        Fixture f({{"2001-07-04", "One", "s", "", ""}});
        CodeMod::SetTodayForTesting(QDate(2026, 12, 15));
        frmCurrent* w = f.openCurrent();
        DataGrid* g = w->grid();
        // The title cell is chosen deliberately: today's date can be inserted as text outside the
        // Date column as well.
        g->setCurrentCell(0, 1);
        f.main->item("mnuEditInsertTodaysDate")->trigger();
        QCOMPARE(g->currentCellText(), QString("12/15/2026"));
        QVERIFY(w->editMode());
        QVERIFY(f.main->item("mnuEditUndo")->isEnabled());
        f.main->item("mnuEditUndo")->trigger();
        // Undo brings back the stored title but leaves the editor open, so Redo can apply the date
        // again.
        QCOMPARE(g->currentCellText(), QString("One"));
        QVERIFY(f.main->item("mnuEditRedo")->isEnabled());
        f.main->item("mnuEditRedo")->trigger();
        QCOMPARE(g->currentCellText(), QString("12/15/2026"));
        // Esc takes the edit back: the cell shows its stored text again and
        // the undo state ends.
        QVERIFY(g->isEditing());
        QTest::keyClick(CellEditor(g), Qt::Key_Escape);
        QVERIFY(!g->isEditing());
        QCOMPARE(g->currentCellText(), QString("One"));
        QVERIFY(!w->editMode());
        QVERIFY(!f.main->item("mnuEditUndo")->isEnabled());
        QVERIFY(!f.main->item("mnuEditRedo")->isEnabled());
        // Delete inside the cell edits its text; it deletes no record.
        int deletions = 0;
        WorksWindow::SetDeleteHook([&](WorksWindow&) { ++deletions; });
        QTest::keyClick(g->view(), Qt::Key_F2);
        QLineEdit* editor = CellEditor(g);
        QVERIFY(editor);
        // With the cursor in front, Delete removes the "O" and leaves "ne".
        editor->setCursorPosition(0);
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(g->currentCellText(), QString("ne"));
        QCOMPARE(deletions, 0);
        WorksWindow::SetDeleteHook(nullptr);
        QVERIFY(f.main->item("mnuEditUndo")->isEnabled()); // F2 began an edit
        CodeMod::SetTodayForTesting(std::nullopt);
    }

    void filtersAndTheirMessages()
    {
        // "yes" and the slashed date count as submitted; "no" and the dashed date do not, which
        // gives two rows. For the incomplete filter, "i" and "Incomplete" match, while "C" and an
        // empty status do not.
        Fixture f({{"2001-07-04", "A", "s", "yes", "C"}, {"2001-07-05", "B", "s", "1/2/99", "i"},
                   {"2001-07-06", "C", "s", "no", "Incomplete"}, {"2001-07-07", "D", "s", "1-2-99", ""}});
        frmCurrent* w = f.openCurrent();
        DataGrid* g = w->grid();
        f.main->item("mnuViewOnlySubmittedRecords")->trigger();
        // The model also counts the blank row for a new record when adding is allowed, so that row
        // is taken off.
        QCOMPARE(g->view()->model()->rowCount() - (g->allowAddNew() ? 1 : 0), 2);
        QCOMPARE(g->caption(), QString("Only Submitted Records Shown"));
        QVERIFY(f.main->item("mnuViewOnlySubmittedRecords")->isChecked());
        QVERIFY(!f.main->item("mnuViewAllRecords")->isChecked());
        f.main->item("mnuViewOnlyIncompleteRecords")->trigger();
        QCOMPARE(g->cellText(0, 1), QString("B"));
        QCOMPARE(g->cellText(1, 1), QString("C"));
        f.boxes.shown.clear();
        // Empties the table behind the window's back through a temporary connection, which closes
        // at the end of this statement. The menu action after it has to read the file again to
        // notice.
        Engine::Database(f.p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite).exec("DELETE FROM [Current]");
        f.main->item("mnuViewAllRecords")->trigger();
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].message, QString("No records were found."));
        QCOMPARE(f.boxes.shown[0].alignment, 2);
    }

    // View > Only Submitted Records: the works out at a market (a market
    // association whose outcome gives no final answer) and those marked by
    // hand; in either works window. By hand from the fixture:
    //   1 Out      no outcome                               listed
    //   2 Fee      a fee paid, no answer yet                listed
    //   3 Done     rejected                                 -
    //   4 Again    rejected, and sent again                 listed
    //   5 Yes      "yes" typed, never sent                  listed
    //   6 Dated    a date typed, accepted                   listed
    //   7 Idle     never sent                               -
    //   8 Other    withdrawn, lost                          -
    // Historic:  9 Old  no outcome                          listed
    void onlySubmittedListsTheWorksOut()
    {
        Fixture f({{"2001-01-01", "Out", "", "", ""}, {"2001-01-02", "Fee", "", "", ""}, {"2001-01-03", "Done", "", "", ""},
                   {"2001-01-04", "Again", "", "", ""}, {"2001-01-05", "Yes", "", "yes", ""}, {"2001-01-06", "Dated", "", "3/1/2003", ""},
                   {"2001-01-07", "Idle", "", "", ""}, {"2001-01-08", "Other", "", "", ""}});
        // Number 9 is given explicitly so that it differs from the current works 1 to 8;
        // associations refer to works of both databases by number in the same column.
        Engine::Database(f.p.dataPath("Historic.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [Current] ([Record Number], [Date ], [Title]) VALUES (9, '2000-01-01', 'Old')");
        const QString assoc = f.p.dataPath("MktAssoc.mdb");
        // The rows are numbered 1 to 9 as inserted. Work 4 owns associations 4 and 5, and work 8
        // owns 7 and 8; up to work 3 the two numbers agree.
        Engine::Database(assoc, Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES "
                  "('2003-01-01', 'M', '1', '1'), ('2003-01-01', 'M', '2', '1'), ('2003-01-01', 'M', '3', '1'), ('2003-01-01', 'M', '4', '1'), "
                  "('2003-06-01', 'M', '4', '1'), ('2003-01-01', 'M', '6', '1'), ('2003-01-01', 'M', '8', '1'), ('2003-01-02', 'N', '8', '2'), "
                  "('2003-01-01', 'M', '9', '1')");
        // Triggers the filter anew on each call and counts records rather than model rows, so the
        // blank row stays out. Sorting the titles makes the comparison independent of the grid's
        // order.
        auto listed = [&](WorksWindow* w) {
            f.main->item("mnuViewOnlySubmittedRecords")->trigger();
            QStringList titles;
            DataGrid* g = w->grid();
            for (int r = 0; r < w->dataSource()->recordset()->recordCount(); ++r)
                titles << g->cellText(r, g->columnIndex("Title"));
            titles.sort();
            return titles;
        };
        // Before the outcomes' upgrade nothing is answered: every work sent is out.
        QCOMPARE(listed(f.openCurrent()), QStringList({"Again", "Dated", "Done", "Fee", "Other", "Out", "Yes"}));
        // Runs after the first listing, so the filter is tested on an association file both
        // without and with outcomes.
        Outcomes::Upgrade(assoc);
        {
            Engine::Database db(assoc, Engine::Database::OpenMode::ReadWrite);
            Outcomes::Write(db, 2, {QDate(), "", "5", "USD", "", ""});
            Outcomes::Write(db, 3, {QDate(2003, 2, 1), "Rejected", "", "", "", ""});
            // The second argument is the association's number, not the work's. Association 4 is
            // rejected while 5, the later one for the same work, stays open, so "Again" is still
            // out.
            Outcomes::Write(db, 4, {QDate(2003, 2, 1), "Rejected", "", "", "", ""});
            Outcomes::Write(db, 6, {QDate(2003, 2, 1), "Accepted", "", "", "", ""});
            Outcomes::Write(db, 7, {QDate(2003, 2, 1), "Withdrawn", "", "", "", ""});
            // Together with the withdrawn association 7 this closes both submissions of work 8, so
            // "Other" leaves the list.
            Outcomes::Write(db, 8, {QDate(2003, 2, 1), "Lost", "", "", "", ""});
        }
        QCOMPARE(listed(f.openCurrent()), QStringList({"Again", "Dated", "Fee", "Out", "Yes"}));
        QCOMPARE(f.boxes.titles(), QStringList());
        frmHistorical::DisplayForm();
        QCOMPARE(listed(frmHistorical::instance()), QStringList({"Old"}));
        // The works' read goes through the associations' index by work.
        Engine::Database db(f.p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadOnly);
        // The filter's SQL refers to the association tables under this alias, so the file must be
        // attached before the statement is prepared.
        db.attach(assoc, DatabaseMod::SubmissionsAlias);
        const Views::Where where = DatabaseMod::OnlySubmittedWhere("Current");
        // EXPLAIN QUERY PLAN returns the steps SQLite would take without running the query; column
        // 3 of each row holds the readable description.
        Engine::Statement plan = db.prepare("EXPLAIN QUERY PLAN SELECT rowid FROM [Current]" + where.sql);
        QStringList steps;
        while (plan.step())
            steps << plan.text(3);
        // Looks for the index name in the plan and prints the whole plan on failure, so a change
        // that falls back to scanning is easy to see.
        QVERIFY2(steps.join('\n').contains(Outcomes::WorkIndex), qPrintable(steps.join('\n')));
    }

    void transferBothWaysKeepsTheNumber()
    {
        Fixture f({{"2001-07-04", "One", "s", "", ""}, {"2001-07-05", "Two", "s", "", ""}});
        frmCurrent* w = f.openCurrent();
        DataGrid* g = w->grid();
        // Nothing selected, then two rows.
        w->TransferRecord();
        QCOMPARE(f.boxes.shown.last().message, QString("     Please select a record to transfer."));
        g->selectRow(0);
        // The second argument adds this row to the selection instead of replacing it, which
        // produces the two-row case that is refused.
        g->selectRow(1, true);
        w->TransferRecord();
        QCOMPARE(f.boxes.shown.last().title, QString("Record-Selection Error"));
        // The user's unsaved column widths outlast a transfer that leaves records.
        g->setColumnWidthTwips(1, 3000);
        // One row; "No" to the question changes nothing.
        g->selectRow(1);
        // The answer is queued before the call, because the question is asked and answered inside
        // TransferRecord.
        f.boxes.answer(MessageBox::vbNo);
        w->TransferRecord();
        QCOMPARE(f.boxes.shown.last().message, QString("     Move this record to the Historical database?"));
        QCOMPARE(f.scalar("Current.mdb", "SELECT count(*) FROM [Current]").toInt(), 2);
        // Both files are counted, so a copy made before the question was answered would be
        // noticed.
        QCOMPARE(f.scalar("Historic.mdb", "SELECT count(*) FROM [Current]").toInt(), 0);
        // With the warning off, no question.
        f.p.st().cfg(Cfg::Misc, 0) = "False";
        g->selectRow(1);
        const int before = f.boxes.shown.size();
        w->TransferRecord();
        QCOMPARE(f.boxes.shown.size(), before);
        QCOMPARE(f.scalar("Current.mdb", "SELECT count(*) FROM [Current]").toInt(), 1);
        // Historic was empty, so a freshly assigned number would be 1; finding 2 shows that the
        // work kept its own.
        QCOMPARE(f.scalar("Historic.mdb", "SELECT [Record Number] FROM [Current] WHERE [Title] = 'Two'").toInt(), 2);
        QCOMPARE(qRound(g->columnWidthTwips(1)), 3000);
        // The last work leaves an empty grid, laid out again.
        g->selectRow(0);
        w->TransferRecord();
        QCOMPARE(f.scalar("Current.mdb", "SELECT count(*) FROM [Current]").toInt(), 0);
        // The reload that follows the last transfer must hide the Record Number column again.
        QVERIFY(!g->columnVisible(7));
        // And back from the historical window, keeping the number.
        w->close();
        frmHistorical::DisplayForm();
        frmHistorical* h = frmHistorical::instance();
        QCOMPARE(h->grid()->view()->model()->rowCount(), 2);
        // Sorted by date, row 0 is "One" (July 4) and row 1 is "Two" (July 5), so this selects
        // record 2. The warning is still off, so no answer is queued.
        h->grid()->selectRow(1);
        h->TransferRecord();
        QCOMPARE(f.scalar("Current.mdb", "SELECT [Title] FROM [Current] WHERE [Record Number] = 2").toString(), QString("Two"));
        // Only "One" remains here: the work was moved, not copied.
        QCOMPARE(f.scalar("Historic.mdb", "SELECT count(*) FROM [Current]").toInt(), 1);
    }

    void saveGridParameters()
    {
        Fixture f;
        f.p.st().cfg(Cfg::Current, 0) = "Subject";
        frmCurrent* w = f.openCurrent();
        w->grid()->setColumnWidthTwips(2, 2400);
        // After No, the file must still hold the default sort field, although the array in memory
        // already says Subject.
        f.boxes.answer(MessageBox::vbNo);
        w->SaveGridParameters();
        QCOMPARE(CodeMod::ReadFileAsAnArray(f.p.dataPath("Current.dat")).value(0), QString("Date "));
        f.boxes.answer(MessageBox::vbYes);
        w->SaveGridParameters();
        const QStringList lines = CodeMod::ReadFileAsAnArray(f.p.dataPath("Current.dat"));
        QCOMPARE(lines.value(0), QString("Subject"));
        QCOMPARE(lines.value(3), QString("2400"));
        QCOMPARE(lines.size(), 10);
    }
};

// Supplies main() with a QApplication, which the windows need. The moc file is included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWorks)
#include "tst_works.moc"
