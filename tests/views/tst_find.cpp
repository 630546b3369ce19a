// The search window over real database files: the offered columns, the
// search with its literal text and case-blind comparison, "nothing found",
// restoring the contents in force before the first search, and bad input.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "views/MenuMod.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "views/frmFind.h"
#include "views/frmMarkets.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Views;

namespace {

// One row of test data. The date is in the stored form, year first; the grid shows it in the order
// of the locale.
struct Work {
    QString date, title, subject, status;
};

// Most entries carry a character that a careless search could take for a pattern or a delimiter.
// The position gives the record number, so the third, Don't Panic, is number 3, and a test relies
// on that. The three with status "I" are those the incomplete-records filter shows. Adding or
// moving an entry changes the expected lists below.
const QList<Work> kWorks = {
    {"2001-07-04", "Love Letters", "Poems", "I"},
    {"2003-02-01", "Kitchen", "Cooking Over Fire", "C"},
    {"2001-07-09", "Don't Panic", "a*b", "I"},
    {"2002-03-04", "Why?", "100% sure", ""},
    {"2002-03-05", "snake_case", "[draft]", "I"},
    {"2002-03-06", "\u00C9COLE DU SOIR", "\u00D6lfeld", ""},
    {"2002-03-07", "Quote \"double\"", "\u2018curly\u2019 back\\slash", ""},
    {"2002-03-08", "Tabbed", "one\ttwo", ""},
};

// A program folder with the works and markets databases, default
// configuration arrays, a main window, and the current works window open
// sorted by Title.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    // Declared after the program folder and the recorder, so it is destroyed before them.
    std::unique_ptr<frmMain> main;
    // Borrowed from frmCurrent::instance() and good only while that window is open.
    frmCurrent* w = nullptr;

    Fixture()
    {
        {
            frmCreateDatabases creator;
            for (const char* db : {"Current.mdb", "Historic.mdb", "Markets.mdb", "Contacts.mdb", "MktAssoc.mdb", "ResAssoc.mdb"})
                creator.CreateADatabase(db);
        }
        for (Cfg c : {Cfg::Current, Cfg::Historic, Cfg::Markets, Cfg::Contacts, Cfg::MktAssoc, Cfg::ResAssoc, Cfg::Misc})
            frmCfg::WriteDefaultCfg(c);
        // Set after the defaults are written and before the window opens. The lists expected below
        // are in this order, which ignores case: snake_case stands between Quote "double" and
        // Tabbed.
        p.st().cfg(Cfg::Current, 0) = "Title";
        main = std::make_unique<frmMain>();
        main->resize(1000, 700);
        main->show();
        MenuMod::ManageInitialMenuDefaults(1);
        Engine::Database db(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
        // The values are bound, not pasted into the SQL, so quotes, backslashes and the tab reach
        // the table unchanged. The blank in [Date ] belongs to the column's name, and the tests
        // need it in the caption too.
        for (const Work& work : kWorks)
            db.exec("INSERT INTO [Current] ([Date ], [Title], [Subject], [Genre], [Submitted], [Status], [Minutiae]) "
                    "VALUES (?, ?, ?, '', '', ?, '')",
                    {work.date, work.title, work.subject, work.status});
        frmCurrent::DisplayForm();
        w = frmCurrent::instance();
    }

    // Opens the search window through the Edit menu's Find and runs `body`
    // on it while it waits modally; then closes it with its X button.
    // True when the window opened and is gone again.
    bool find(const std::function<void(frmFind&)>& body)
    {
        // Stays false when Find is refused and no window appears, which is how the refusal tests
        // use this function.
        bool opened = false;
        QTimer timer; // gone with the call, so it never fires later
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // By now the modal loop of the search window is running. Without a window there is
            // nothing to close, and the function returns false.
            frmFind* form = frmFind::instance();
            if (!form)
                return;
            opened = true;
            // A failed check inside `body` returns from `body` alone, so the click below still
            // happens. Without that click the modal loop would go on and trigger() wouldn't
            // return.
            body(*form);
            form->cmdExit->click();
        });
        // Must be started before the menu item is triggered, since trigger() comes back only after
        // the window has closed.
        timer.start(0);
        main->item("mnuEditFind")->trigger();
        return opened && !frmFind::instance();
    }

    // The titles in grid order, read through the grid's cells. The record set is asked for at each
    // call, so the list reflects the search or filter in force at that moment.
    QStringList titles() const
    {
        QStringList out;
        const RecordSet* rs = w->dataSource()->recordset();
        for (int r = 0; r < rs->recordCount(); ++r)
            out << w->grid()->cellText(r, 1);
        return out;
    }
};

void runSearch(frmFind& form, const QStringList& captions, const QString& text)
{
    // Sets every box, so ticks from an earlier search are cleared as well; an empty caption list
    // leaves none ticked. Captions must match exactly, including the blank in "Date ".
    for (QCheckBox* box : form.chkFieldName)
        box->setChecked(captions.contains(box->text()));
    form.txtInput->setText(text);
    form.cmdFind->click();
}

} // namespace

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }

    void search_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        const QStringList both{"Title", "Subject"};
        // Love Letters matches by its title and Kitchen by its subject, "Cooking Over Fire", where
        // the capital O also shows that case is ignored. The next row ticks Title alone, and
        // Kitchen drops out.
        QTest::newRow("anywhere in either column") << both << "ove" << QStringList{"Kitchen", "Love Letters"};
        QTest::newRow("only the ticked column") << QStringList{"Title"} << "OVE" << QStringList{"Love Letters"};
        // The straight apostrophe doesn't find the curly quotes in the subject of Quote "double".
        QTest::newRow("apostrophe") << both << "'" << QStringList{"Don't Panic"};
        // In a pattern an asterisk could stand for any text and would match far more than the one
        // subject "a*b". The same idea lies behind the question mark, percent, underscore and
        // bracket rows.
        QTest::newRow("asterisk") << both << "*" << QStringList{"Don't Panic"};
        QTest::newRow("question mark") << both << "?" << QStringList{"Why?"};
        QTest::newRow("percent") << both << "%" << QStringList{"Why?"};
        QTest::newRow("underscore") << both << "_" << QStringList{"snake_case"};
        QTest::newRow("bracket") << both << "[d" << QStringList{"snake_case"};
        QTest::newRow("backslash") << both << "\\" << QStringList{"Quote \"double\""};
        QTest::newRow("double quote") << both << "\"d" << QStringList{"Quote \"double\""};
        // The closing curly quote with the blank after it, as in the subject of that work.
        QTest::newRow("curly quote") << both << "\u2019 " << QStringList{"Quote \"double\""};
        QTest::newRow("tab") << both << "\t" << QStringList{"Tabbed"};
        QTest::newRow("accented capitals, small letters typed") << both << "\u00E9cole" << QStringList{"\u00C9COLE DU SOIR"};
        // The subject "Ölfeld" belongs to the work ÉCOLE DU SOIR, so case is ignored for letters
        // outside ASCII too.
        QTest::newRow("umlaut, mixed case") << QStringList{"Subject"} << "\u00F6LF" << QStringList{"\u00C9COLE DU SOIR"};
        // The stored dates contain no slash, so "07/0" can match only the text on show: 07/04/2001
        // and 07/09/2001.
        QTest::newRow("date as shown") << QStringList{"Date "} << "07/0" << QStringList{"Don't Panic", "Love Letters"};
    }

    void search()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        Fixture f;
        // Drops boxes recorded while the fixture was set up, so that the isEmpty check below
        // covers the search alone.
        f.boxes.shown.clear();
        QVERIFY(f.find([&](frmFind& form) {
            runSearch(form, columns, text);
            QCOMPARE(f.titles(), found);
            QCOMPARE(form.lblRecordsFound->text(), "Records Found:  " + QString::number(found.size()));
            QCOMPARE(f.w->grid()->caption(), "These Records Contain:  " + text);
            QVERIFY(!f.w->searchResultsLabel()->isHidden());
            QVERIFY(f.boxes.shown.isEmpty());
            // The text is selected, so that typing replaces it.
            QCOMPARE(form.txtInput->selectedText(), text);
        }));
        // Closing keeps the results on show.
        QCOMPARE(f.titles(), found);
        QVERIFY(!f.w->searchResultsLabel()->isHidden());
    }

    // Find searches the dates as the grid shows them, in the writer's order.
    void searchByDateInTheWritersOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // 2001-07-04 is shown as 04/07/2001 here. The last two slash rows use one record,
        // 2002-03-04, which is 04/03/2002 in en_GB and 03/04/2002 in en_US.
        QTest::newRow("en_GB day and month") << "en_GB" << "04/07" << QStringList{"Love Letters"};
        QTest::newRow("en_GB month and year") << "en_GB" << "/07/2001" << QStringList{"Don't Panic", "Love Letters"};
        QTest::newRow("en_GB day first") << "en_GB" << "04/03/" << QStringList{"Why?"};
        QTest::newRow("en_US month first") << "en_US" << "03/04/" << QStringList{"Why?"};
        QTest::newRow("de_DE dots") << "de_DE" << "04.07.2001" << QStringList{"Love Letters"};
        // The five works dated 2002-03-04 to 2002-03-08 share this beginning.
        QTest::newRow("sv_SE year first") << "sv_SE" << "2002-03-0" << QStringList{"Quote \"double\"", "snake_case", "Tabbed", "Why?", "\u00C9COLE DU SOIR"};
    }
    void searchByDateInTheWritersOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        // Must come before the fixture, so that the windows and the grid are built under this
        // locale; being declared first, it also outlives them.
        const DefaultLocale inLocale(locale);
        Fixture f;
        QVERIFY(f.find([&](frmFind& form) {
            runSearch(form, {"Date "}, text);
            QCOMPARE(f.titles(), found);
        }));
    }

    void offersTheVisibleColumnsOnly()
    {
        Fixture f;
        QVERIFY(f.find([&](frmFind& form) {
            QCOMPARE(form.lblControlBar->text(), QString("  Find for the Current Database"));
            const QStringList offered{"Date ", "Title", "Subject", "Genre", "Submitted", "Status", "Minutiae"};
            // The boxes are filled from the left in column order. Seven columns are visible, so
            // boxes 0 to 6 carry captions and those from 7 on stay hidden.
            for (int i = 0; i < frmFind::FieldBoxCount; ++i) {
                QCOMPARE(form.chkFieldName[i]->isHidden(), i >= offered.size());
                if (i < offered.size())
                    QCOMPARE(form.chkFieldName[i]->text(), offered[i]);
            }
            // Sized from the layout table (800-pixel column, 15 twips a pixel).
            QCOMPARE(form.size(), QSize(380, 340));
        }));
        // With the maintenance columns shown, Record Number is offered too.
        f.main->item("mnuMaintenanceToggleColumnDisplay")->trigger();
        // Shown again after the toggle, before the search window takes its list of columns from
        // the grid.
        frmCurrent::DisplayForm();
        QVERIFY(f.find([&](frmFind& form) {
            QCOMPARE(form.chkFieldName[7]->text(), QString("Record Number"));
            QVERIFY(!form.chkFieldName[7]->isHidden());
            // The records are numbered 1 to 8, so "3" occurs in a single number, that of Don't
            // Panic.
            runSearch(form, {"Record Number"}, "3");
            QCOMPARE(f.titles(), QStringList{"Don't Panic"});
            // A search must not hide maintenance columns that were on show.
            QVERIFY(f.w->grid()->columnVisible(7));
        }));

        // The markets grid, of eleven user columns, offers its first ten.
        f.w->close();
        // The window may go only once the event loop has run, so its end is waited for. From here
        // on f.w is no longer used.
        QTRY_VERIFY(!frmCurrent::instance());
        // The temporary connection ends with this statement, before the markets window opens. The
        // second record has "acme" in Minutiae alone, the eleventh column, which gets no box.
        Engine::Database(f.p.dataPath("Markets.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [Markets] ([Business Name], [Minutiae]) VALUES ('Acme', 'note'), ('Other', 'acme')");
        f.main->item("mnuMaintenanceToggleColumnDisplay")->trigger(); // hidden again
        frmMarkets::DisplayForm();
        frmMarkets* m = frmMarkets::instance();
        QVERIFY(m);
        const QString caption = m->grid()->caption();
        QVERIFY(f.find([&](frmFind& form) {
            QCOMPARE(form.lblControlBar->text(), QString("  Find for the Markets Database"));
            QStringList offered;
            for (QCheckBox* box : form.chkFieldName)
                if (!box->isHidden())
                    offered << box->text();
            QCOMPARE(offered.size(), 10);
            QCOMPARE(offered.first(), QString("Business Name"));
            QCOMPARE(offered.last(), QString("Facsimile"));
            // All ten offered boxes are ticked, yet just one of the two records is found: Other
            // matches only in the column that isn't offered.
            runSearch(form, offered, "ACME");
            QCOMPARE(m->dataSource()->recordset()->recordCount(), 1);
            QVERIFY(!m->searchResultsLabel()->isHidden());
            // Columns count from 0, so 11 is the first one after the eleven user columns; a search
            // must leave it hidden.
            QVERIFY(!m->grid()->columnVisible(11));
            form.cmdRestore->click();
            QCOMPARE(m->dataSource()->recordset()->recordCount(), 2);
            QCOMPARE(m->grid()->caption(), caption);
            QVERIFY(m->searchResultsLabel()->isHidden());
        }));
    }

    void nothingFoundAndRestoreGoBackToTheFilterInForce()
    {
        Fixture f;
        // Puts a filter in force before the first search, so that going back to it can be told
        // apart from going back to the whole table.
        f.main->item("mnuViewOnlyIncompleteRecords")->trigger();
        const QStringList incomplete{"Don't Panic", "Love Letters", "snake_case"};
        QCOMPARE(f.titles(), incomplete);
        QCOMPARE(f.w->grid()->caption(), QString("Only Incomplete Records Shown"));
        f.boxes.shown.clear();
        QVERIFY(f.find([&](frmFind& form) {
            // Each search starts from the whole table, not from the filter.
            runSearch(form, {"Title"}, "Kitchen");
            QCOMPARE(f.titles(), QStringList{"Kitchen"});
            // Run while the result "Kitchen" is on show. Finding nothing must lead back to the
            // filtered list, not to that earlier result.
            runSearch(form, {"Title", "Subject"}, "no such text");
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].message, QString("        No records containing that search criteria were found."));
            QCOMPARE(f.boxes.shown[0].title, QString("Find Results"));
            QCOMPARE(f.boxes.shown[0].alignment, 0);
            QCOMPARE(form.lblRecordsFound->text(), QString("Records Found:  0"));
            QCOMPARE(f.titles(), incomplete);
            QCOMPARE(f.w->grid()->caption(), QString("Only Incomplete Records Shown"));
            QVERIFY(f.w->searchResultsLabel()->isHidden());
            // Found, then Restore.
            runSearch(form, {"Subject"}, "o");
            // The subjects "Poems", "Cooking Over Fire" and "one two" contain an o. "Ölfeld" is
            // not found: case is ignored, but accents count. The extra parentheses keep the macro
            // from splitting the list at its commas.
            QCOMPARE(f.titles(), (QStringList{"Kitchen", "Love Letters", "Tabbed"}));
            form.cmdRestore->click();
            QCOMPARE(f.titles(), incomplete);
            QCOMPARE(f.w->grid()->caption(), QString("Only Incomplete Records Shown"));
            QVERIFY(f.w->searchResultsLabel()->isHidden());
            QVERIFY(!f.w->grid()->columnVisible(7));
            // Left showing results when the window closes.
            runSearch(form, {"Title"}, "Why");
        }));
        QCOMPARE(f.titles(), QStringList{"Why?"});
        // The menu still marks the filter while search results are on show, since the filter is
        // what Restore returns to.
        QVERIFY(f.main->item("mnuViewOnlyIncompleteRecords")->isChecked());
        // Opened again over the results, Restore still goes back to the
        // contents before the first search.
        QVERIFY(f.find([&](frmFind& form) { form.cmdRestore->click(); }));
        QCOMPARE(f.titles(), incomplete);
        QCOMPARE(f.w->grid()->caption(), QString("Only Incomplete Records Shown"));
        QVERIFY(f.w->searchResultsLabel()->isHidden());
    }

    // A found set larger than its first screen shows its first rows at
    // once and its count when the whole key list has arrived; Restore before
    // then still shows the search's count.
    void largeFoundSetShowsRowsFirstAndCountOnArrival()
    {
        Fixture f;
        // Has to be larger than RecordSet::FirstScreenRows, otherwise the keys would be complete
        // at once and the checks below would fail.
        const int matches = 2000;
        {
            Engine::Database db(f.p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
            // One transaction for all rows, which avoids a commit for each. The block closes the
            // connection before the window is shown again.
            Engine::Transaction t(db);
            for (int i = 0; i < matches; ++i)
                db.exec("INSERT INTO [Current] ([Date ], [Title], [Subject], [Genre], [Submitted], [Status], [Minutiae]) "
                        "VALUES ('2004-01-01', ?, '', '', '', '', '')",
                        {QStringLiteral("Up River %1").arg(i, 4, 10, QLatin1Char('0'))});
            t.commit();
        }
        frmCurrent::DisplayForm();
        f.boxes.shown.clear();
        QVERIFY(f.find([&](frmFind& form) {
            // Round 0 waits for the count to arrive; round 1 presses Restore before it has. Both
            // begin with the same search and the same checks.
            for (int round = 0; round < 2; ++round) {
                runSearch(form, {"Title"}, "RIVER");
                const RecordSet* rs = f.w->dataSource()->recordset();
                // These checks must follow the search directly. Anything that runs the event loop
                // in between could let the remaining keys arrive.
                QVERIFY(!rs->keysComplete());
                QCOMPARE(rs->loadedCount(), RecordSet::FirstScreenRows);
                QCOMPARE(f.w->grid()->cellText(0, 1), QString("Up River 0000"));
                QCOMPARE(f.w->grid()->caption(), QString("These Records Contain:  RIVER"));
                QVERIFY(!f.w->searchResultsLabel()->isHidden());
                // No number until the count is known, so that a partial count isn't taken for the
                // result.
                QCOMPARE(form.lblRecordsFound->text(), QString("Records Found:"));
                if (round == 0) {
                    // Runs the event loop until the label changes, which is what lets the rest of
                    // the keys come in.
                    QTRY_COMPARE(form.lblRecordsFound->text(), "Records Found:  " + QString::number(matches));
                    QVERIFY(rs->keysComplete());
                    QCOMPARE(f.titles().last(), QString("Up River 1999"));
                } else {
                    // Restored before the count arrived: the search's count
                    // is shown, the restored set's never replaces it.
                    form.cmdRestore->click();
                    QCOMPARE(form.lblRecordsFound->text(), "Records Found:  " + QString::number(matches));
                    QVERIFY(f.w->searchResultsLabel()->isHidden());
                    // The record set is fetched anew and not through `rs`, which was taken before
                    // Restore. Once its keys are complete it holds 2000 + 8 = 2008 records, while
                    // the label must still say 2000.
                    QTRY_VERIFY(f.w->dataSource()->recordset()->keysComplete());
                    QCOMPARE(f.w->dataSource()->recordset()->recordCount(), matches + int(kWorks.size()));
                    QCOMPARE(form.lblRecordsFound->text(), "Records Found:  " + QString::number(matches));
                }
            }
            // A small search after a large one: its count at once.
            runSearch(form, {"Title"}, "ove");
            QCOMPARE(form.lblRecordsFound->text(), QString("Records Found:  1"));
            QVERIFY(f.boxes.shown.isEmpty());
        }));
    }

    void refusalsAndBadInput()
    {
        Fixture f;
        QVERIFY(f.find([&](frmFind& form) {
            form.txtInput->clear();
            form.cmdFind->click();
            QCOMPARE(f.boxes.shown.last().message, QString("Please enter text in the search-for box."));
            QCOMPARE(f.boxes.shown.last().title, QString("Quillbox"));
            QCOMPARE(f.boxes.shown.last().alignment, 2);
            runSearch(form, {}, "ove");
            QCOMPARE(f.boxes.shown.last().message, QString("At least one column-name box must be checked."));
            // Neither refusal may touch the grid: all eight works are still there.
            QCOMPARE(f.titles().size(), kWorks.size());
            f.boxes.shown.clear();
            // Ten thousand characters of pattern and quote characters, and
            // control characters: no error, and nothing matches.
            QString monster;
            // Sixteen characters, so 10000 / 16 = 625 full rounds, each with every quote, wildcard
            // and control character in it.
            const QString pieces = QStringLiteral("'\"%_*?[]\\\u2018\u201C`\x01\x1f\r\n");
            for (int i = 0; i < 10000; ++i)
                monster += pieces.at(i % pieces.size());
            runSearch(form, {"Date ", "Title", "Subject", "Genre", "Submitted", "Status", "Minutiae"}, monster);
            // The boxes were cleared above, so exactly one box may have come up, the notice that
            // nothing was found. An error message would make a second entry or a different title.
            QCOMPARE(f.boxes.titles(), QStringList{"Find Results"});
            QCOMPARE(f.titles().size(), kWorks.size());
            // Nor does a text that only an unescaped pattern would match.
            runSearch(form, {"Title"}, "L%e");
            QCOMPARE(f.boxes.titles().last(), QString("Find Results"));
            QVERIFY(f.w->searchResultsLabel()->isHidden());
        }));

        // Find is refused while a cell is being edited.
        f.w->grid()->setCurrentCell(0, 1);
        // Changing the text without storing it puts the grid into editing, the state in which Find
        // must be refused.
        f.w->grid()->setCurrentCellText(f.w->grid()->currentCellText() + "!");
        QVERIFY(!f.find([](frmFind&) {}));
        QCOMPARE(f.boxes.shown.last().message, QString("''Find'' can't be used while editing."));
        // Ends the edit; otherwise the next attempt would be refused for editing and not for the
        // empty grid.
        QVERIFY(f.w->grid()->storeEdits());

        // An empty grid has nothing to search.
        Engine::Database(f.p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite).exec("DELETE FROM [Current]");
        // The rows were deleted behind the window's back, so it is shown again to take in the
        // empty table.
        frmCurrent::DisplayForm();
        f.boxes.shown.clear();
        QVERIFY(!f.find([](frmFind&) {}));
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].message, QString("     There are no records in the active database that may be searched."));
        QCOMPARE(f.boxes.shown[0].title, QString("No Records To Search"));
    }
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
