// Cell editing: undo and redo of the cell being edited with the Edit menu
// and toolbar states, the length check, the Status values and the
// data-error reports.
#include "TestSupport.h"
#include "base/CodeMod.h"
#include "engine/Engine.h"
#include "datastore/frmCreateDatabases.h"
#include "app/frmMain.h"
#include "grid/CellEditing.h"
#include "grid/DataGrid.h"
#include "grid/DatabaseMod.h"
#include "grid/RecordSet.h"
#include "grid/RecordSetModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QtTest>

using Views::DataGrid;
using Views::DataSource;

namespace {

// Column positions in the grid, used wherever a test picks or checks a cell. QCOMPARE and the data
// rows need matching types, so these names are cast with int() there.
enum Col { DateCol = 0, TitleCol = 1, SubjectCol = 2, StatusCol = 5 };

// A works database with two works and a grid over it, handled the way the
// works window handles it.
struct Works {
    // Member order matters here. The program is built first and destroyed last, because the data
    // paths come from it. The source stands before the grid, so the grid is gone before the source
    // it points to.
    TestProgram program;
    // Message boxes raised during a test land in its shown list, which the tests count and
    // compare.
    MsgRecorder boxes;
    DataSource source{"datCurrent"};
    DataGrid grid{"dbgCurrent"};

    // Builds the fixture in a fixed order: folder, database file, two rows, then the source and
    // the grid over them. The tests count on grid row 0 holding record 1, "Alpha", and row 1
    // holding record 2, "Beta".
    Works()
    {
        QDir().mkpath(program.dataPath());
        frmCreateDatabases creator;
        creator.CreateADatabase("Current.mdb");
        {
            // The inner block closes this writing connection before the data source opens the same
            // file.
            Engine::Database db(path(), Engine::Database::OpenMode::ReadWrite);
            // The field name really ends in a blank, so it must be written [Date ] here. The same
            // blank shows up in the expected messages as ''Date ''.
            db.exec("INSERT INTO [Current] ([Date ], [Title]) VALUES (?, ?)", {QDate(2001, 1, 1), "Alpha"});
            db.exec("INSERT INTO [Current] ([Date ], [Title]) VALUES (?, ?)", {QDate(2001, 1, 2), "Beta"});
        }
        source.setDatabaseName(path());
        source.setRecordSource("Current", Views::Where(), "Record Number");
        source.refresh();
        grid.setDataSource(&source);
        grid.setAllowUpdate(true);
        grid.resize(800, 300);
    }
    QString path() const { return program.dataPath("Current.mdb"); }
    // Reads through a connection of its own, so the result is what has reached the table and not
    // the text the grid is showing. An edit that is still pending does not appear here.
    QString storedTitle(qlonglong key) const
    {
        Engine::Database db(path(), Engine::Database::OpenMode::ReadOnly);
        return db.scalar("SELECT [Title] FROM [Current] WHERE [Record Number] = ?", {key}).toString();
    }
    // Typing goes to the focused widget, so tests that send keys call this first. It waits until
    // the window is active, because the application has no focus widget before that. QVERIFY
    // leaves by a plain return on failure, so the function must stay void.
    void show()
    {
        grid.show();
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        grid.view()->setFocus();
    }
    static void type(const QString& text)
    {
        // The focus widget is looked up again for every character, because the first key can open
        // an editor that takes the focus from the view. toLatin1() turns characters outside
        // Latin-1 into zero, so this suits only Latin-1 text.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
};

} // namespace

// QtTest runs the private slots, and a slot ending in _data supplies the rows for the test of the
// same name. Each test sets up its own program folder and message recorder, so none depends on
// what another left behind.
class TestCellEditing : public QObject {
    Q_OBJECT

    // Undo, Redo, their toolbar buttons: enabled?
    static QList<bool> commands(const frmMain& w)
    {
        // The order is menu Undo, toolbar Undo, menu Redo, toolbar Redo. {true, true, false,
        // false} therefore means that only Undo is offered, and that menu and toolbar agree.
        QList<bool> on;
        for (const char* name : {"mnuEditUndo", "tlbUndo", "mnuEditRedo", "tlbRedo"})
            on << w.item(name)->isEnabled();
        return on;
    }

private slots:
    void undoRedoAndTheEndOfAnEdit()
    {
        Works works;
        frmMain main;
        // Starting with all four disabled means that any item found enabled later was switched on
        // by the edit.
        for (const char* name : {"mnuEditUndo", "tlbUndo", "mnuEditRedo", "tlbRedo"})
            main.item(name)->setEnabled(false);
        DataGrid& grid = works.grid;
        // The hook runs before the cell changes and hands over the old text as the undo value.
        // Returning false lets the edit go ahead.
        grid.beforeColEdit = [&](int) {
            DatabaseMod::InitiateCellEditing(grid.currentCellText());
            return false;
        };
        // Moving to another cell is what ends an edit: both saved texts are cleared and the
        // commands are disabled.
        grid.rowColChange = [] { DatabaseMod::TerminateCellEditing(); };
        works.show();
        grid.setCurrentCell(0, TitleCol);

        Works::type("Typed");
        // Five keys were sent, but the undo value is the whole old text and not "T" or "Type": it
        // is taken once, before the first key replaces the cell's text.
        QCOMPARE(works.program.st().gUndoValue.toString(), QString("Alpha"));
        QCOMPARE(commands(main), QList<bool>({true, true, false, false}));

        // Undo keeps the text it displaces as the redo value, so "Typed" can come back, and the
        // commands swap over.
        DatabaseMod::UndoLastCellEdit(grid);
        QCOMPARE(grid.currentCellText(), QString("Alpha"));
        QCOMPARE(works.program.st().gRedoValue.toString(), QString("Typed"));
        QCOMPARE(commands(main), QList<bool>({false, false, true, true}));

        DatabaseMod::RedoLastCellEdit(grid);
        QCOMPARE(grid.currentCellText(), QString("Typed"));
        QCOMPARE(commands(main), QList<bool>({true, true, false, false}));
        DatabaseMod::UndoLastCellEdit(grid); // the two texts alternate while the user stays
        QCOMPARE(grid.currentCellText(), QString("Alpha"));
        DatabaseMod::RedoLastCellEdit(grid);
        QCOMPARE(grid.currentCellText(), QString("Typed"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // another cell ends the edit
        QCOMPARE(commands(main), QList<bool>({false, false, false, false}));
        QVERIFY(works.program.st().gUndoValue.toString().isEmpty());
        QVERIFY(works.program.st().gRedoValue.toString().isEmpty());
        // The title is read from the table only after the pending edits have been written to it.
        QVERIFY(grid.storeEdits());
        QCOMPARE(works.storedTitle(1), QString("Typed"));

        // Undo of a finished cell edit, while the user is still on the cell,
        // puts the old text back into a new editor.
        grid.setCurrentCell(1, TitleCol);
        Works::type("Gamma");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Closing the editor after Return can be queued, so the waiting events must run before
        // isEditing() is checked.
        QCoreApplication::processEvents();
        QVERIFY(!grid.isEditing());
        // Return closed the editor without leaving the cell, so the undo value "Beta" is still
        // held. The undo opens an editor again, and its text still has to be stored to replace
        // "Gamma" in the table.
        DatabaseMod::UndoLastCellEdit(grid);
        QVERIFY(grid.isEditing());
        QVERIFY(grid.storeEdits());
        QCOMPARE(works.storedTitle(2), QString("Beta"));
    }

    // Starting and ending an edit must keep the undo value correct even when there is no main
    // window whose menu and toolbar could be updated.
    void editStateWithoutAMainWindow()
    {
        Works works;
        QVERIFY(!frmMain::instance());
        DatabaseMod::InitiateCellEditing("before");
        QCOMPARE(works.program.st().gUndoValue.toString(), QString("before"));
        DatabaseMod::TerminateCellEditing();
        QVERIFY(works.program.st().gUndoValue.toString().isEmpty());
    }

    // The rows sit on both sides of each limit. 200 characters fit a title; 201 is over by 1 and
    // 202 by 2, which also covers the singular and plural wording.
    void fieldIsTooLong_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: the text fits
        QTest::newRow("title of 200") << int(TitleCol) << QString(200, 'x') << QString();
        QTest::newRow("title of 201") << int(TitleCol) << QString(201, 'x')
                                     << "\nThe data in the ''Title'' field is too long by 1 character.\n\n"
                                        "Maximum Field Length:  200";
        QTest::newRow("title of 202") << int(TitleCol) << QString(202, 'x')
                                     << "\nThe data in the ''Title'' field is too long by 2 characters.\n\n"
                                        "Maximum Field Length:  200";
        // "Incomplete" has exactly 10 letters and is the longest Status value, so one more letter
        // is enough to pass the limit.
        QTest::newRow("status of 11") << int(StatusCol) << "Incompletes"
                                      << "\nThe data in the ''Status'' field is too long by 1 character.\n\n"
                                         "Maximum Field Length:  10";
        // "01/02/19999" has 11 characters against a limit of 10. Only the date column adds the
        // line about the format.
        QTest::newRow("five-digit year") << int(DateCol) << "01/02/19999"
                                         << "\nThe data in the ''Date '' field is too long by 1 character.\n\n"
                                            "Maximum Field Length:  10\n\nFormat should be:  mm/dd/yyyy";
        // Characters are counted as the user sees them (and as the engine's
        // length() counts them): an emoji is one character, not two units.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x9A"); // a stack of books
        // This string holds 400 QChar units but 200 characters, so a check based on
        // QString::size() would refuse it.
        QTest::newRow("title of 200 emoji") << int(TitleCol) << emoji.repeated(200) << QString();
        QTest::newRow("title of 201 emoji") << int(TitleCol) << emoji.repeated(201)
                                           << "\nThe data in the ''Title'' field is too long by 1 character.\n\n"
                                              "Maximum Field Length:  200";
        // Six characters pass: the length check sets an upper limit and does not ask for the full
        // mm/dd/yyyy form.
        QTest::newRow("short date") << int(DateCol) << "1/2/99" << QString();
        QTest::newRow("full date") << int(DateCol) << "01/02/1999" << QString();
    }
    void fieldIsTooLong()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Works works;
        // No data row uses the Subject column, so the current column shows afterwards what the
        // check did: it stays here when the text fits and moves to the offending column when it
        // does not.
        works.grid.setCurrentCell(0, SubjectCol);
        const bool tooLong = CodeMod::FieldIsTooLong(works.source, works.grid, column, text);
        QCOMPARE(tooLong, !message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(works.boxes.shown.isEmpty());
            QCOMPARE(works.grid.currentColumn(), int(SubjectCol));
            return;
        }
        QCOMPARE(works.boxes.shown.size(), 1);
        const auto& box = works.boxes.shown[0];
        QCOMPARE(box.message, message);
        QCOMPARE(box.title, QString("Input Exceeds Field's Length"));
        QCOMPARE(box.buttons, 0);
        QCOMPARE(box.alignment, int(MessageBox::AlignCentre));
        QVERIFY(box.wideForm);
        QCOMPARE(box.kind, 1);
        QCOMPARE(works.grid.currentColumn(), column);
    }

    // Fifty emoji fit a fifty-character title in the grid and in the table.
    void emojiTitleIsStored()
    {
        Works works;
        // Returning true from this hook refuses the update, so the result of the length check can
        // be passed on directly.
        works.grid.beforeColUpdate = [&](int column, QString& text) {
            return CodeMod::FieldIsTooLong(works.source, works.grid, column, text);
        };
        const QString title = QString::fromUtf8("\xF0\x9F\x93\x9A").repeated(200);
        works.grid.setCurrentCell(0, TitleCol);
        // The text is set directly because the typing helper cannot send characters outside
        // Latin-1.
        works.grid.setCurrentCellText(title);
        QVERIFY(works.grid.storeEdits());
        QVERIFY(works.boxes.shown.isEmpty());
        QCOMPARE(works.storedTitle(1), title);
        // A copy cut to a field's length never keeps half a character.
        QCOMPARE(CodeMod::LeftCharacters(title, 3), title.left(6));
        // Five units are two whole emoji and the first half of a third: 2 + 1 = 3.
        QCOMPARE(CodeMod::CharacterCount(title.left(5)), 3); // a lone half counts as one
    }

    // Tries to leave a cell with a text that is too long, first by key and then by mouse. Both
    // times the user must stay in the cell with the typed text intact, and nothing may reach the
    // table.
    void tooLongTitleIsRefusedInTheGrid()
    {
        Works works;
        works.grid.beforeColUpdate = [&](int column, QString& text) {
            return CodeMod::FieldIsTooLong(works.source, works.grid, column, text);
        };
        works.show();
        works.grid.setCurrentCell(0, TitleCol);
        Works::type(QString(201, 'y'));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(works.boxes.titles(), QStringList{"Input Exceeds Field's Length"});
        QCOMPARE(works.grid.currentRow(), 0);
        QCOMPARE(works.grid.currentCellText(), QString(201, 'y'));
        // A click on another row: one message for the one gesture.
        const QPoint at = works.grid.view()->visualRect(works.grid.model()->index(1, TitleCol)).center();
        // visualRect() gives viewport coordinates, so the click has to go to the viewport and not
        // to the view itself.
        QTest::mouseClick(works.grid.view()->viewport(), Qt::LeftButton, {}, at);
        // Running the waiting events first lets a late second message show up in the count below.
        QCoreApplication::processEvents();
        // This is a running total: one message from the Down key and one from the click.
        QCOMPARE(works.boxes.shown.size(), 2);
        QCOMPARE(works.grid.currentRow(), 0);
        QVERIFY(works.grid.isEditing());
        // The focus must be back in the cell's open editor, so that the user can go on correcting
        // the text.
        QCOMPARE(QApplication::focusWidget(), works.grid.view()->indexWidget(works.grid.view()->currentIndex()));
        QCOMPARE(works.storedTitle(1), QString("Alpha"));
    }

    void statusValues_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // "refused" when refused
        QTest::newRow("empty") << "" << "";
        QTest::newRow("i") << "i" << "I";
        QTest::newRow("I") << "I" << "I";
        QTest::newRow("c") << "c" << "C";
        QTest::newRow("complete") << "complete" << "Complete";
        QTest::newRow("COMPLETE") << "COMPLETE" << "Complete";
        QTest::newRow("Complete") << "Complete" << "Complete";
        QTest::newRow("iNCOMPLETE") << "iNCOMPLETE" << "Incomplete";
        QTest::newRow("done") << "done" << "refused";
        QTest::newRow("blank after") << "C " << "refused";
        QTest::newRow("comp") << "comp" << "refused";
    }
    void statusValues()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TestProgram program;
        // Set before the check, because the message box is expected to carry this path as its help
        // file.
        program.st().helpFilePath = program.folder() + "/Qbx.hlp";
        MsgRecorder boxes;
        // The check rewrites its argument, so it works on a copy and the typed text stays
        // available for NormaliseStatus().
        QString text = typed;
        const bool refused = DatabaseMod::StatusIsRefused(text);
        QCOMPARE(refused, stored == "refused");
        // An absent value means refused. The empty status must therefore come back as a present
        // but empty string.
        QCOMPARE(DatabaseMod::NormaliseStatus(typed).has_value(), !refused);
        if (!refused) {
            QCOMPARE(text, stored);
            QVERIFY(boxes.shown.isEmpty());
            return;
        }
        // A refused entry is cleared, not left for correction as a title that is too long is.
        QVERIFY(text.isEmpty());
        QCOMPARE(boxes.shown.size(), 1);
        const auto& box = boxes.shown[0];
        QCOMPARE(box.message, QString("        If something is placed within the Status field, it must take one of these forms:\n\n"
                                      "     I,  i,  C,  c,  Incomplete,  Complete"));
        QCOMPARE(box.buttons, 16384);
        QCOMPARE(box.title, QString("Quillbox"));
        QCOMPARE(box.helpFile, program.folder() + "/Qbx.hlp");
        QCOMPARE(box.helpContext, 20902);
        QCOMPARE(box.alignment, int(MessageBox::AlignLeft));
        QVERIFY(box.wideForm);
    }

    // The same number, 16389, gives the date message when the grid reports it and the
    // undefined-error message when the data source does. 3163 is undefined for the grid too.
    void dataErrorReports()
    {
        Works works;
        works.grid.setCurrentCell(1, TitleCol);
        // The example date in the message takes its year from today, so a fixed day in 2026 gives
        // 12/31/2026. The setting is undone right after the call, before any check can end the
        // test early.
        CodeMod::SetTodayForTesting(QDate(2026, 6, 1));
        DatabaseMod::ReportGridError("frmCurrent", works.grid, 16389);
        CodeMod::SetTodayForTesting(std::nullopt);
        DatabaseMod::ReportGridError("frmCurrent", works.grid, 3163);
        DatabaseMod::ReportDataSourceError("frmCurrent", "datCurrent", 16389);
        QCOMPARE(works.boxes.shown.size(), 3);
        QCOMPARE(works.boxes.shown[0].message, QString("A valid date is required by the ''Date'' field.\n"
                                                       "Type it as mm/dd/yyyy, for example 12/31/2026.\nError #16389"));
        QCOMPARE(works.boxes.shown[1].message, QString("Undefined data error in:  frmCurrent.dbgCurrent_Error\nError #3163"));
        QCOMPARE(works.boxes.shown[2].message, QString("Undefined data error in:  frmCurrent.datCurrent_Error\nError #16389"));
        for (const auto& box : works.boxes.shown) {
            QCOMPARE(box.title, QString("Quillbox"));
            QCOMPARE(box.alignment, int(MessageBox::AlignCentre));
            QCOMPARE(box.buttons, 0);
            QVERIFY(box.wideForm);
        }
        // The invalid date sends the user to the date column of the same row.
        QCOMPARE(works.grid.currentColumn(), int(DateCol));
        // The test began in the Title column of row 1, so only the column has changed.
        QCOMPARE(works.grid.currentRow(), 1);
    }

    // The date 2/30/2001 has 9 characters and fits the field, but there is no such day. It is
    // therefore reported through the grid's error hook when the user tries to leave the row.
    void invalidDateInTheGridIsReported()
    {
        Works works;
        works.grid.error = [&](int number) { DatabaseMod::ReportGridError("frmCurrent", works.grid, number); };
        works.show();
        works.grid.setCurrentCell(0, DateCol);
        Works::type("2/30/2001");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(works.boxes.shown.size(), 1);
        // Only the start is compared, because today is not fixed here and the example's year would
        // change with the calendar.
        QVERIFY(works.boxes.shown[0].message.startsWith("A valid date is required by the ''Date'' field.\nType it as mm/dd/yyyy"));
        QCOMPARE(works.grid.currentRow(), 0);
        QCOMPARE(works.grid.currentColumn(), int(DateCol));
        // The editor stays open on the bad date, so the user can correct it in place.
        QVERIFY(works.grid.isEditing());
    }
};

// Supplies a main() with the QApplication that the widgets need. The moc file is included because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCellEditing)
#include "tst_cellediting.moc"
