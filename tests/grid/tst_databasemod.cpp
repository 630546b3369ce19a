// The grid procedures shared by the record windows, over real databases and
// a real grid: opening with a sort field and a filter, the WHERE texts,
// hiding the maintenance columns, widths, placement, the resizing rule,
// locating a record, the works filters with their menus and messages, and
// the list of databases.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/frmCreateDatabases.h"
#include "base/CodeMod.h"
#include "widgets/Layout.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "grid/DatabaseMod.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QtTest>

using Engine::Database;
using Views::DataGrid;
using Views::DataSource;
using Views::Where;

namespace {

// A works database in the data folder with (title, submitted, status) rows
// numbered 1, 2, ...; the works configuration array with widths 1000, 1100 ...
struct Works {
    // The members are built in this order and destroyed in reverse, so the program state exists
    // before the constructor body fills it, and the grid goes before the source it shows.
    TestProgram program;
    MsgRecorder boxes;
    DataSource source{"datCurrent"};
    DataGrid grid{"dbgCurrent"};

    // Each row lists title, submitted and status; value() gives an empty string for a part left
    // out, so {"a"} is a work with both other fields empty.
    explicit Works(const QList<QStringList>& rows = {})
    {
        const QString path = CodeMod::CreateDataFolderPathname("Current.mdb");
        frmCreateDatabases::CreateDatabaseShell(path, "Current.mdb");
        frmCreateDatabases::CreateTableAppendFields(path, "Current.mdb");
        // This connection closes when the constructor returns, before a test opens the same file
        // through the source.
        Database db(path, Database::OpenMode::ReadWrite);
        for (const QStringList& r : rows)
            db.exec("INSERT INTO [Current] ([Date ], [Title], [Submitted], [Status]) VALUES ('2001-01-01', ?, ?, ?)",
                    {r.value(0), r.value(1), r.value(2)});
        // Entry 0 is the sort field and entries 1 to 8 are the widths of columns 0 to 7, so column
        // c has 1000 + 100 * c twips in entry c + 1. An empty entry ends the array.
        QStringList cfg{"Title"};
        for (int i = 0; i < 8; ++i)
            cfg << QString::number(1000 + 100 * i);
        cfg << QString();
        program.st().cfg(Cfg::Current) = cfg;
        // Thirteen empty settings, so that single entries can be assigned; columnResizing() fills
        // in the one it needs.
        program.st().cfg(Cfg::Misc) = QStringList(13);
    }
    // Reads column 1, the title, row by row in recordset order, so one comparison checks both
    // which records were selected and how they were sorted.
    QStringList titles()
    {
        QStringList out;
        for (int r = 0; r < source.recordset()->recordCount(); ++r)
            out << source.recordset()->value(r, 1).toString();
        return out;
    }
};

// Lists the checked filter items and, with a prefix, the disabled ones. Comparing the result with
// a list of one name therefore proves that one item is marked and that none is disabled. It looks
// the items up through frmMain::instance(), so callers create a frmMain first.
QStringList checkedViewItems()
{
    QStringList out;
    for (const char* n : {"mnuViewAllRecords", "mnuViewOnlySubmittedRecords", "mnuViewOnlyIncompleteRecords", "mnuViewOnlyCompleteRecords"}) {
        QAction* a = frmMain::instance()->item(n);
        if (!a->isEnabled())
            out << QString("disabled ") + n;
        if (a->isChecked())
            out << n;
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot once per row
// of the slot with the same name plus _data. A test that needs a database builds its own Works, so
// none counts on rows another one inserted.
class TestDatabaseMod : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test.
    void initTestCase() { initTestFont(); }

    void loadRecordSetOpensTheDataFolderFile()
    {
        // The titles go in out of order, so the result below can come only from the sort and not
        // from the order of the record numbers.
        Works w({{"b"}, {"A"}, {"c"}});
        DatabaseMod::LoadRecordSet(w.source, "Current.mdb", "Current", "Title");
        QCOMPARE(w.source.databaseName(), CodeMod::CreateDataFolderPathname("Current.mdb"));
        // The two blanks before ORDER BY are where the WHERE text would stand; an empty Where
        // leaves nothing between them.
        QCOMPARE(w.source.recordSource(), QString(" SELECT * FROM [Current]  ORDER BY [Title]"));
        QCOMPARE(w.titles(), (QStringList{"A", "b", "c"}));
        QCOMPARE(w.source.recordset()->rowsRead(), 3); // read by titles() only
    }

    // A sort field that names no field fails in LoadRecordSet, and each
    // procedure on the way adds its line and its sentence.
    void sortFieldThatNamesNoFieldFails()
    {
        Works w({{"a"}});
        try {
            // The table's field is called "Date " with a trailing blank, as the INSERT in Works
            // shows, so "Date" without it matches nothing.
            DatabaseMod::PrepareDataControlAndGrid(w.source, "Current.mdb", "Current", "Date", Where(), w.grid, Cfg::Current, 7);
            // Without this line a call that throws nothing would count as a pass.
            QFAIL("no error");
        } catch (const QbxError& e) {
            // A procedure puts its line in front of those it receives, so the outermost one comes
            // first and the place of the failure last.
            QVERIFY2(e.source().startsWith("    DatabaseMod.PrepareDataControlAndGrid\n    DatabaseMod.LoadRecordSet\n"),
                     qPrintable(e.source()));
            // The sentences grow the other way: LoadRecordSet has added its own first, and
            // PrepareDataControlAndGrid puts the one about the grid after it.
            QVERIFY2(e.description().endsWith(".  The recordset for this database couldn't be retrieved:  Current.mdb."
                                              "  The grid can't display data.  Your database is unaffected."),
                     qPrintable(e.description()));
        }
        // No override cursor may be left behind, or the wait pointer would stay after the error.
        QVERIFY(!QApplication::overrideCursor());
    }

    void whereClause_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // The key may come as text but is written as a bare number, while values for the other
        // fields stand in double quotes even when they are numbers, as in the row for Submitted.
        QTest::newRow("record number as text") << "Record Number" << QVariant("2") << " WHERE [Record Number] = 2" << QStringList{"two"};
        QTest::newRow("record number") << "Record Number" << QVariant(3) << " WHERE [Record Number] = 3" << QStringList{"three"};
        QTest::newRow("text field") << "Title" << QVariant("one") << " WHERE [Title] = \"one\"" << QStringList{"one"};
        QTest::newRow("number into a text field") << "Submitted" << QVariant(12) << " WHERE [Submitted] = \"12\"" << QStringList{"two"};
        // The value is bound, never part of the query: quotes find only themselves.
        QTest::newRow("quotes") << "Title" << QVariant("x\" OR \"1\"=\"1") << " WHERE [Title] = \"x\" OR \"1\"=\"1\""
                                << QStringList{};
    }
    void whereClause()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        // The rows become records 1, 2 and 3. The 12 in the second one's Submitted field is there
        // for the case that looks up a number in a text field.
        Works w({{"one", "1/2/99"}, {"two", "12"}, {"three", "yes"}});
        const Where where = DatabaseMod::CreateWHEREClause(field, value);
        QCOMPARE(where.text, text);
        // The Where carries two forms: sql, which must not contain the value, and text, which
        // spells it out for reading.
        QVERIFY(!where.sql.contains(value.toString()));
        DatabaseMod::LoadRecordSet(w.source, "Current.mdb", "Current", "Title", where);
        // The source reports the readable text, with the value in it, and not the form that is
        // run.
        QCOMPARE(w.source.recordSource(), " SELECT * FROM [Current] " + text + " ORDER BY [Title]");
        QCOMPARE(w.titles(), found);
    }

    // The key field accepts a number or text that reads as one, like "2" in the cases above; other
    // text raises error 13, the type mismatch of Visual Basic, before any database is touched.
    void whereClauseRefusesANonNumberForTheKey()
    {
        try {
            DatabaseMod::CreateWHEREClause("Record Number", "twelve");
            QFAIL("no error");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 13);
            // Compares the first line of the source only, the one CreateWHEREClause adds itself.
            QCOMPARE(e.source().section('\n', 0, 0), QString("    DatabaseMod.CreateWHEREClause"));
        }
    }

    void locateFirstRecord()
    {
        // Records 1 to 4 in this order. Sorted without regard to case, both alphas precede Beta; a
        // sort by character code would give Alpha, Beta, alpha, gamma and put record 2 in row 2
        // instead of row 0.
        Works w({{"Beta"}, {"alpha"}, {"Alpha"}, {"gamma"}});
        DatabaseMod::LoadRecordSet(w.source, "Current.mdb", "Current", "Title");
        int row = -1;
        // The key is sought as text, and the row found comes back through the last argument, which
        // a caller who needs just the yes or no can leave out.
        QVERIFY(DatabaseMod::LocateFirstRecord(w.source, "2", "Record Number", &row));
        QCOMPARE(row, 0); // "alpha" is record 2 and sorts first
        QVERIFY(DatabaseMod::LocateFirstRecord(w.source, "Alpha", "Title", &row));
        QCOMPARE(w.source.recordset()->value(row, 1).toString(), QString("Alpha"));
        // The search respects case although the sort order doesn't, so neither "alpha" nor "Alpha"
        // answers to this.
        QVERIFY(!DatabaseMod::LocateFirstRecord(w.source, "ALPHA", "Title"));
        // The numbers are compared whole: records 1 and 2 exist, but neither is taken for 12.
        QVERIFY(!DatabaseMod::LocateFirstRecord(w.source, "12", "Record Number"));

        // With no rows at all the search answers false instead of raising an error.
        Works empty;
        DatabaseMod::LoadRecordSet(empty.source, "Current.mdb", "Current", "Title");
        QVERIFY(!DatabaseMod::LocateFirstRecord(empty.source, "1", "Record Number"));
    }

    void prepareHidesMaintenanceColumnsAndSetsWidths()
    {
        for (bool show : {false, true}) {
            Works w({{"a"}});
            // Must be set before the grid is prepared, because preparing is what shows or hides
            // the maintenance columns.
            w.program.st().gShowMaintColumns = show;
            DatabaseMod::PrepareDataControlAndGrid(w.source, "Current.mdb", "Current", "Title", Where(), w.grid, Cfg::Current, 7);
            QCOMPARE(w.grid.dataSource(), &w.source);
            // A hidden column still counts, so the column numbers stay the same whichever way the
            // setting stands.
            QCOMPARE(w.grid.columnCount(), 8);
            for (int c = 0; c < 8; ++c) {
                // The 7 passed above is the first maintenance column: columns 0 to 6 are visible
                // in both runs, column 7 only when the setting is on.
                QCOMPARE(w.grid.columnVisible(c), c < 7 || show);
                // Column c must have the width from entry c + 1 of the settings, also when it is
                // hidden. Two pixels of difference are allowed, since the screen works in whole
                // pixels.
                QVERIFY2(qAbs(w.grid.columnWidthTwips(c) - (1000 + 100 * c)) <= 2 * CodeMod::TwipsPerPixelX(),
                         qPrintable(QString::number(w.grid.columnWidthTwips(c))));
            }
        }
    }

    void tooFewWidthsFail()
    {
        Works w({{"a"}});
        // The sort field and two widths serve columns 0 and 1; column 2 would need entry 3, which
        // the array doesn't have.
        w.program.st().cfg(Cfg::Current) = QStringList{"Title", "1000", "1000"};
        try {
            DatabaseMod::PrepareDataControlAndGrid(w.source, "Current.mdb", "Current", "Title", Where(), w.grid, Cfg::Current, 7);
            QFAIL("no error");
        } catch (const QbxError& e) {
            QVERIFY2(e.description().startsWith("Subscript out of range:  the settings file ''Current.dat''"), qPrintable(e.description()));
            // The failing step, SetGridCellWidths, stands below its caller, and its sentence comes
            // before the caller's in the description.
            QVERIFY(e.source().startsWith("    DatabaseMod.PrepareDataControlAndGrid\n    DatabaseMod.SetGridCellWidths\n"));
            QVERIFY(e.description().endsWith("  The widths of the grid's columns couldn't be set."
                                             "  The grid can't display data.  Your database is unaffected."));
        }
    }

    // Widths that are no widths fail as a type mismatch: garbage text, and
    // the numbers a width can't be (not a number, infinite, negative). The
    // message names the settings file and the line the value is on.
    void widthsThatAreNoWidthsFail()
    {
        // "nan" and "inf" are in the list because Qt's conversion from text to a double accepts
        // them, so a check that the text converts would let them through. The last value also lies
        // outside the range of a 32-bit integer.
        for (const char* bad : {"abc", "nan", "inf", "-inf", "-5", "-99999999999"}) {
            Works w({{"a"}});
            // The sort field and eight good widths, so the bad entry is the sole reason to fail.
            QStringList array(9, "1000");
            array[0] = "Title";
            array[2] = bad;
            w.program.st().cfg(Cfg::Current) = array;
            try {
                DatabaseMod::PrepareDataControlAndGrid(w.source, "Current.mdb", "Current", "Title", Where(), w.grid, Cfg::Current, 7);
                QFAIL(bad);
            } catch (const QbxError& e) {
                QCOMPARE(e.number(), int(Engine::TypeMismatch));
                QVERIFY2(e.description().contains(QString("''%1'' isn't a column width (line 3 of the settings file ''Current.dat'' (%2))")
                                                      .arg(bad, w.program.dataPath("Current.dat"))),
                         qPrintable(e.description()));
            }
        }
    }

    // The result true refuses the new width. The width goes in by reference, so the procedure may
    // also accept the resizing and correct the value.
    void columnResizing_data()
    {
        QTest::addColumn<bool>("showMaint");
        QTest::addColumn<QString>("allow");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<double>("widthAfter");
        QTest::newRow("user column") << false << "True" << 2 << 1500.0 << false << 1500.0;
        // 300 twips lie below the minimum of 900, so the resizing is accepted and the width comes
        // back as 900.
        QTest::newRow("narrow springs to 900") << false << "True" << 2 << 300.0 << false << 900.0;
        // Column 7 is the first maintenance column; while those are hidden a resizing is refused
        // and the width stays as it was passed.
        QTest::newRow("maintenance column hidden") << false << "True" << 7 << 1500.0 << true << 1500.0;
        QTest::newRow("maintenance column shown") << true << "True" << 7 << 1500.0 << false << 1500.0;
        // The switch for resizing outranks the rest: column 2 is a user column and is refused all
        // the same.
        QTest::newRow("resizing off") << true << "False" << 2 << 1500.0 << true << 1500.0;
        // An empty setting counts as not allowed.
        QTest::newRow("setting unreadable") << false << "" << 2 << 1500.0 << true << 1500.0;
    }
    void columnResizing()
    {
        QFETCH(bool, showMaint);
        QFETCH(QString, allow);
        QFETCH(int, column);
        QFETCH(double, width);
        QFETCH(bool, refused);
        QFETCH(double, widthAfter);
        Works w({{"a"}});
        DatabaseMod::PrepareDataControlAndGrid(w.source, "Current.mdb", "Current", "Title", Where(), w.grid, Cfg::Current, 7);
        // Both settings change after the grid is prepared, so the outcome shows that they are read
        // at the moment of the resizing.
        w.program.st().gShowMaintColumns = showMaint;
        w.program.st().cfg(Cfg::Misc, MiscCfg::AllowColumnResizing) = allow;
        QCOMPARE(DatabaseMod::ManageColumnResizing(w.grid, column, 7, width), refused);
        QCOMPARE(width, widthAfter);
        // An accepted column has to be visible afterwards, and in the row "maintenance column
        // shown" that holds for column 7 too.
        if (!refused)
            QVERIFY(w.grid.columnVisible(column));
    }

    // Top and height are fractions of the inner height of the main window. Placement 1, for
    // example, starts at 15 percent and ends at 85, and placement 3 starts at 55 and ends there as
    // well. Placement 2 doesn't exist; the next test but one relies on that.
    void placeGrid_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("height");
        QTest::newRow("1") << 1 << 0.15 << 0.7;
        QTest::newRow("3") << 3 << 0.55 << 0.3;
        QTest::newRow("4") << 4 << 0.3 << 0.28;
        QTest::newRow("5") << 5 << 0.65 << 0.24;
    }
    void placeGrid()
    {
        QFETCH(int, placement);
        QFETCH(double, top);
        QFETCH(double, height);
        Works w;
        frmMain main;
        main.resize(1000, 760);
        main.show();
        // The window must be on screen and laid out before its inner size is read, or the expected
        // values would come from a size that still changes.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The fractions refer to the viewport of the MDI area, not to the whole window with its
        // menu and frame.
        const QWidget* inner = main.mdiArea()->viewport();
        const double H = CodeMod::PixelsToTwipsY(inner->height());
        const double W = CodeMod::PixelsToTwipsX(inner->width());
        DatabaseMod::PlaceGridOnTheForm(w.grid, placement);
        QCOMPARE(w.grid.x(), 0);
        // With an inner height of 700 pixels, placement 1 gives a top of 105 and a height of 490.
        // One pixel either way is allowed for rounding between twips and pixels.
        QVERIFY(qAbs(w.grid.y() - CodeMod::TwipsToPixelsY(top * H)) <= 1);
        QVERIFY(qAbs(w.grid.height() - CodeMod::TwipsToPixelsY(height * H)) <= 1);
        // The width leaves 120 twips free, which is 8 pixels at 15 twips to the pixel.
        QVERIFY(qAbs(w.grid.width() - CodeMod::TwipsToPixelsX(W - 120)) <= 1);
    }

    void placeGridRefusesUnknownCase()
    {
        Works w;
        frmMain main;
        try {
            // An unknown placement raises error 5, and the procedure still appends its own
            // sentence to the description.
            DatabaseMod::PlaceGridOnTheForm(w.grid, 2);
            QFAIL("no error");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 5);
            QVERIFY(e.description().endsWith("  The grid couldn't be placed onto the form properly or the grid's font "
                                             "wasn't set as was originally intended."));
        }
    }

    // The first columns describe a run that finds records, the last two the message shown when the
    // filter finds none.
    void worksFilters_data()
    {
        QTest::addColumn<int>("filter"); // 1 all, 2 submitted, 3 incomplete, 4 complete
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("emptyText");
        QTest::addColumn<int>("emptyAlignment");
        const QString none = "      No records were found which match your requirements.";
        QTest::newRow("all") << 1 << "All Records Shown" << "mnuViewAllRecords" << QStringList{"a", "b", "c", "d"}
                             << "No records were found." << 2;
        QTest::newRow("submitted") << 2 << "Only Submitted Records Shown" << "mnuViewOnlySubmittedRecords" << QStringList{"a", "c"}
                                   << "      No records were found to have been 'Submitted.'  Only works out at a market (a market "
                                      "association without a final answer) and works with a date or the word ''yes'' in the "
                                      "''Submitted'' field would be selected and displayed."
                                   << 0;
        QTest::newRow("incomplete") << 3 << "Only Incomplete Records Shown" << "mnuViewOnlyIncompleteRecords"
                                    << QStringList{"a", "b"} << none << 0;
        QTest::newRow("complete") << 4 << "Only Complete Records Shown" << "mnuViewOnlyCompleteRecords" << QStringList{"c"}
                                  << none << 0;
    }
    void worksFilters()
    {
        QFETCH(int, filter);
        QFETCH(QString, caption);
        QFETCH(QString, item);
        QFETCH(QStringList, shown);
        QFETCH(QString, emptyText);
        QFETCH(int, emptyAlignment);
        // Filters 3 and 4 share one procedure, whose last argument tells them apart: 1 for
        // incomplete, 2 for complete.
        auto run = [&](Works& w) {
            if (filter == 1)
                DatabaseMod::MainViewAllRecords(w.source, "Current.mdb", "Current", w.grid, Cfg::Current);
            else if (filter == 2)
                DatabaseMod::MainViewOnlySubmittedRecords(w.source, "Current.mdb", "Current", w.grid, Cfg::Current);
            else
                DatabaseMod::LoadOnlyIncompleteOrCompleteRecords(w.source, "Current.mdb", "Current", w.grid, Cfg::Current,
                                                                 filter == 3 ? 1 : 2);
        };
        {
            // Submitted takes c, because "YES" counts in any case, and a with its slashed date,
            // but not "no" or "1-2-99" with hyphens. Incomplete takes a and b, whose status may be
            // just "i", and complete takes c; d has an empty status and belongs to neither.
            Works w({{"d", "no", ""}, {"c", "YES", "complete"}, {"b", "1-2-99", "i"}, {"a", "3/14/1998", "Incomplete"}});
            frmMain main;
            // The menu starts in a wrong state on purpose: one item is disabled, and the mark on
            // the first is the opposite of what filter 1 needs. The filter has to enable the items
            // and move the mark for the check below to hold.
            main.item("mnuViewOnlyCompleteRecords")->setEnabled(false);
            main.item("mnuViewAllRecords")->setChecked(filter != 1);
            run(w);
            QCOMPARE(w.titles(), shown);
            QCOMPARE(w.grid.caption(), caption);
            QCOMPARE(checkedViewItems(), QStringList{item});
            QVERIFY(!w.grid.columnVisible(7));
            QVERIFY(w.boxes.shown.isEmpty());
            QVERIFY(!QApplication::overrideCursor());
        }
        {
            // A work with empty fields fits none of filters 2 to 4. Filter 1 would still show it,
            // so for that one the table is emptied below.
            Works empty({{"z", "", ""}});
            frmMain main;
            if (filter == 1) {
                Database db(CodeMod::CreateDataFolderPathname("Current.mdb"), Database::OpenMode::ReadWrite);
                db.exec("DELETE FROM [Current]");
            }
            run(empty);
            QCOMPARE(empty.source.recordset()->recordCount(), 0);
            QCOMPARE(empty.boxes.shown.size(), 1);
            const MessageBox::Shown& box = empty.boxes.shown[0];
            QCOMPARE(box.message, emptyText);
            QCOMPARE(box.title, QString("No Records Found"));
            QCOMPARE(box.alignment, emptyAlignment);
            QCOMPARE(box.buttons, 0);
            QVERIFY(box.wideForm);
            QCOMPARE(box.kind, 1);
            // The caption names the filter even when it found nothing.
            QCOMPARE(empty.grid.caption(), caption);
            QVERIFY(!QApplication::overrideCursor());
        }
    }

    // A failing filter restores the pointer and adds its own sentence.
    void failingFilterRestoresThePointer_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("all") << 1 << "    DatabaseMod.MainViewAllRecords\n" << "  The deisplayed-recordset may be incomplete.";
        QTest::newRow("submitted") << 2 << "    DatabaseMod.MainViewOnlySubmittedRecords\n"
                                   << "  The displayed-recordset may be incomplete.";
        QTest::newRow("complete") << 4 << "    DatabaseMod.LoadOnlyIncompleteOrCompleteRecords\n"
                                  << "  The displayed-recordset may be incomplete.";
    }
    void failingFilterRestoresThePointer()
    {
        QFETCH(int, filter);
        QFETCH(QString, line);
        QFETCH(QString, sentence);
        Works w({{"a"}});
        frmMain main;
        // Entry 0 is the sort field, so the settings now make LoadRecordSet fail inside the
        // filter.
        w.program.st().cfg(Cfg::Current, 0) = "No Such Field";
        try {
            if (filter == 1)
                DatabaseMod::MainViewAllRecords(w.source, "Current.mdb", "Current", w.grid, Cfg::Current);
            else if (filter == 2)
                DatabaseMod::MainViewOnlySubmittedRecords(w.source, "Current.mdb", "Current", w.grid, Cfg::Current);
            else
                DatabaseMod::LoadOnlyIncompleteOrCompleteRecords(w.source, "Current.mdb", "Current", w.grid, Cfg::Current, 2);
            QFAIL("no error");
        } catch (const QbxError& e) {
            // The line of LoadRecordSet follows directly, so the filters call it themselves and
            // not by way of PrepareDataControlAndGrid.
            QVERIFY2(e.source().startsWith(line + "    DatabaseMod.LoadRecordSet\n"), qPrintable(e.source()));
            QVERIFY(e.description().endsWith(sentence));
        }
        QVERIFY(!QApplication::overrideCursor());
        // The error goes to the caller; the filter shows no message of its own.
        QVERIFY(w.boxes.shown.isEmpty());
    }

    void viewMenuMarksOneFilter()
    {
        TestProgram p;
        frmMain main;
        // The numbers are those of the filters in worksFilters(). The mark of the previous round
        // is still set when the next begins, so a mark that isn't cleared would show up as a
        // second name.
        for (int which = 1; which <= 4; ++which) {
            DatabaseMod::ManageViewRecordsMenu(which);
            static const char* const names[] = {"mnuViewAllRecords", "mnuViewOnlySubmittedRecords",
                                                "mnuViewOnlyIncompleteRecords", "mnuViewOnlyCompleteRecords"};
            QCOMPARE(checkedViewItems(), QStringList{names[which - 1]});
        }
    }

    // The comparison includes the order of the names, so a database added or moved in the list has
    // to be changed here too.
    void listOfDatabases()
    {
        QCOMPARE(DatabaseMod::CreateAListOfDatabase(),
                 (QStringList{"Current.mdb", "Historic.mdb", "Resource.mdb", "Markets.mdb", "Contacts.mdb", "MktAssoc.mdb",
                              "ResAssoc.mdb", "Reminder.mdb"}));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the code moc
// generates for it has to be included below it.
QTEST_MAIN(TestDatabaseMod)
#include "tst_databasemod.moc"
