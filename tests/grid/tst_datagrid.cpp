// The data grid over a real works database: lazy rows, typing and storing
// rows, the new-row line, refusals, date errors, resizing and the record
// selectors.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/frmCreateDatabases.h"
#include "widgets/Layout.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"
#include "grid/RecordSetModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QScopeGuard>
#include <QWheelEvent>
#include <QtTest>

using Views::DataGrid;
using Views::DataSource;
using Views::RecordSet;

namespace {

// Positions of the fields in the table, which are also the grid's column numbers. It is a plain
// enum, so the values pass as int arguments, while QCOMPARE needs the explicit int() because it
// compares like types.
enum Col { DateCol = 0, TitleCol = 1, SubjectCol = 2, StatusCol = 5, KeyCol = 7 };

// A works database with the given titles (dated 01/0n/2001), and a grid
// over it sorted by Record Number, shown and focused.
struct Fixture {
    TestProgram program;
    MsgRecorder boxes;
    // Source and grid are pointers because the database must exist before they are set up. The
    // grid is declared last and so destroyed first, while its source still lives.
    std::unique_ptr<DataSource> source;
    std::unique_ptr<DataGrid> grid;

    // The titled rows come first, then the extra ones, which have just a title and are counted
    // from 0. Without titles "Work n" is therefore record n + 1 and stands in row n; the tests
    // with large sets calculate with this.
    explicit Fixture(const QStringList& titles, int extraRows = 0)
    {
        QDir().mkpath(program.dataPath());
        frmCreateDatabases creator;
        creator.CreateADatabase("Current.mdb");
        {
            // The block closes this connection before the source opens the file.
            Engine::Database db(path(), Engine::Database::OpenMode::ReadWrite);
            // One transaction for the whole filling; otherwise the 20000 inserts of the large
            // tests would commit one by one and take far longer.
            Engine::Transaction t(db);
            int day = 1;
            // The day goes up with each title, so the first is dated 01/01/2001 and the second
            // 01/02/2001.
            for (const QString& title : titles)
                db.exec("INSERT INTO [Current] ([Date ], [Title], [Subject]) VALUES (?, ?, ?)",
                        {QDate(2001, 1, day++), title, QString("subject of %1").arg(title)});
            for (int i = 0; i < extraRows; ++i)
                db.exec("INSERT INTO [Current] ([Title]) VALUES (?)", {QString("Work %1").arg(i)});
            t.commit();
        }
        source = std::make_unique<DataSource>("datCurrent");
        source->setDatabaseName(path());
        // Sorted by its key, a record stands in the row one below its number, which lets the tests
        // turn a row into a key.
        source->setRecordSource("Current", Views::Where(), "Record Number");
        source->refresh();
        grid = std::make_unique<DataGrid>("dbgCurrent");
        grid->setDataSource(source.get());
        // A fixed size, so that a few hundred rows don't fit and there is something to page and
        // scroll through.
        grid->resize(800, 400);
        // Adding records isn't switched on here; a test that wants the new-row line asks for it.
        grid->setAllowUpdate(true);
    }

    QString path() const { return program.dataPath("Current.mdb"); }

    // type() and key() send to the widget that has the focus, so the window must be active and the
    // table focused before a test uses them.
    void show()
    {
        grid->show();
        grid->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(grid.get()));
        grid->view()->setFocus();
    }

    // Reads through a connection of its own, so the answer is what the file holds and not what the
    // grid still keeps pending. A field name can't be bound as a parameter and is put into the
    // text; the key is bound.
    QVariant stored(const QString& field, qlonglong key) const
    {
        Engine::Database db(path(), Engine::Database::OpenMode::ReadOnly);
        return db.scalar(QString("SELECT [%1] FROM [Current] WHERE [Record Number] = ?").arg(field), {key});
    }
    qlonglong storedCount() const
    {
        Engine::Database db(path(), Engine::Database::OpenMode::ReadOnly);
        return db.scalar("SELECT COUNT(*) FROM [Current]").toLongLong();
    }

    // Types as the user does: the keys go to whatever has the focus.
    static void type(const QString& text)
    {
        // The focus is asked for again at each character, because the first one opens a cell
        // editor that takes the focus and must receive the rest.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
        QCoreApplication::processEvents(); // Return ends a cell edit through a queued call
    }

    // Clicks the middle of the cell as it lies on screen, so the row has to be scrolled into view
    // beforehand.
    void clickCell(int row, int column, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTableView* v = grid->view();
        const QPoint at = v->visualRect(grid->model()->index(row, column)).center();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, at);
        QCoreApplication::processEvents();
    }
    // The record selectors are the sections of the vertical header, and a click there goes to the
    // header's viewport, not to that of the table.
    void clickSelector(int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QHeaderView* h = grid->view()->verticalHeader();
        const QPoint at(h->width() / 2, h->sectionViewportPosition(row) + h->sectionSize(row) / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, at);
    }
};

// A mouse drag on a header's viewport, with the button held during the move.
void drag(QWidget* target, QPoint from, QPoint to)
{
    // The events are built by hand so that the set of held buttons can be given for every step.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A stop halfway, so that the header sees a movement in progress and not one jump to the end.
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    // On release the button is named as the one that changed but is no longer among those held.
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QCoreApplication::processEvents();
}

} // namespace

class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void modelStaysConsistentThroughEditsAndAdds()
    {
        Fixture f({"Alpha", "Beta"});
        // The tester follows the model's signals from here on and turns an inconsistency, such as
        // a row count that changes without notice, into a test failure.
        QAbstractItemModelTester tester(f.grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.grid->setAllowAddNew(true);
        auto* m = f.grid->model();
        // Two records and the new-row line.
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->headerData(DateCol, Qt::Horizontal).toString(), QString("Date "));
        QCOMPARE(m->data(m->index(0, DateCol)).toString(), QString("01/01/2001"));
        // The new-row line has no record behind it, and its cells answer with empty text.
        QCOMPARE(m->data(m->index(2, TitleCol)).toString(), QString());

        // Writing into the new-row line only makes the row pending; storeEdits() turns it into a
        // record, and a fresh line follows, hence 4 rows.
        QVERIFY(m->setData(m->index(2, TitleCol), "Gamma"));
        QVERIFY(f.grid->storeEdits());
        QCOMPARE(m->rowCount(), 4);
        QVERIFY(m->setData(m->index(0, SubjectCol), "changed"));
        QVERIFY(f.grid->storeEdits());
        // Takes the new-row line away again, which leaves the three records.
        f.grid->setAllowAddNew(false);
        QCOMPARE(m->rowCount(), 3);
        // Opens the set again, so the comparisons below see what was stored and not what the model
        // remembered.
        f.source->refresh();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->data(m->index(2, TitleCol)).toString(), QString("Gamma"));
        QCOMPARE(m->data(m->index(0, SubjectCol)).toString(), QString("changed"));
    }

    // In an empty table the first new record typed gets a fresh new-row
    // line below it, so the user can leave the row downwards and store it.
    void firstRecordOfAnEmptyTableCanBeLeft()
    {
        Fixture f({});
        QAbstractItemModelTester tester(f.grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.grid->setAllowAddNew(true);
        f.show();
        auto* m = f.grid->model();
        // No records, so the new-row line is row 0.
        QCOMPARE(m->rowCount(), 1);
        f.grid->setCurrentCell(0, DateCol);
        f.type("1/2/2003");
        f.key(Qt::Key_Return);
        // Taking the cell makes row 0 a pending record, and a second line appears below it
        // although nothing is stored yet. Without that line Key_Down would have nowhere to go.
        QCOMPARE(m->rowCount(), 2);
        QVERIFY(f.grid->isNewRowCurrent());
        f.key(Qt::Key_Down);
        QCOMPARE(f.grid->currentRow(), 1);
        // Leaving the row is what stored it.
        QCOMPARE(f.storedCount(), 1);
        QCOMPARE(m->rowCount(), 2); // the record and the new-row line
        QCOMPARE(f.stored("Date ", 1).toString(), QString("2003-01-02"));
        // A new row typed and taken back leaves one new-row line.
        f.grid->setCurrentCell(1, TitleCol);
        f.type("x");
        // While the editor is still open the count stays: the record and the line being typed in.
        // The extra line comes when Return takes the cell.
        QCOMPARE(m->rowCount(), 2);
        f.key(Qt::Key_Return);
        QCOMPARE(m->rowCount(), 3);
        // The pending row and the line it had brought along shrink back to one.
        f.grid->model()->discardPendingRow();
        QCOMPARE(m->rowCount(), 2);
    }

    // Rows are read while the grid paints; a database locked past the busy
    // time-out is reported once through the error display, not thrown out
    // of the painting.
    void aReadErrorWhilePaintingIsReported()
    {
        // Three hundred rows, so that row 250 lies far from the part read for the first screen.
        Fixture f({}, 300);
        f.show();
        Engine::Database locker(f.path(), Engine::Database::OpenMode::ReadWrite);
        // An exclusive transaction keeps the grid's own connection from reading until the ROLLBACK
        // below.
        locker.exec("BEGIN EXCLUSIVE");
        // Scrolling brings unread rows into view, and the repaint then has to read them from the
        // locked file.
        f.grid->view()->scrollToBottom();
        f.grid->view()->viewport()->repaint();
        // A cell whose row can't be read gives an empty value instead of an exception.
        QCOMPARE(f.grid->model()->data(f.grid->model()->index(250, TitleCol)), QVariant());
        // The message comes through the event loop after the painting, so the test has to wait for
        // it.
        QTRY_COMPARE(f.boxes.shown.size(), 1);
        QVERIFY(f.boxes.shown[0].message.contains("dbgCurrent_Paint"));
        QVERIFY2(f.boxes.shown[0].message.contains("is in use by another program"), qPrintable(f.boxes.shown[0].message));
        // Rows read before stay; unread ones wait quietly, with no new box.
        QCOMPARE(f.grid->model()->data(f.grid->model()->index(0, TitleCol)).toString(), QString("Work 0"));
        QCOMPARE(f.grid->model()->data(f.grid->model()->index(200, TitleCol)), QVariant());
        QCoreApplication::processEvents();
        QCOMPARE(f.boxes.shown.size(), 1);
        locker.exec("ROLLBACK");
        // Opening the set again ends the quiet state, and rows are read as before.
        f.source->refresh();
        QCOMPARE(f.grid->cellText(250, TitleCol), QString("Work 250"));
    }

    // A grid taken apart with a cell editor open closes the editor first,
    // storing nothing (the window that keeps edits stores them before).
    void aGridGoesWithItsEditorOpen()
    {
        Fixture f({"Alpha"});
        f.show();
        f.grid->setCurrentCell(0, TitleCol);
        f.type("Zed");
        QVERIFY(f.grid->isEditing());
        // Destroys the grid while "Zed" is still in the editor.
        f.grid.reset();
        // Runs calls still queued at that point, which must not reach the grid that is gone.
        QCoreApplication::processEvents();
        QCOMPARE(f.stored("Title", 1).toString(), QString("Alpha"));
    }

    void largeSetOpensWithoutReadingEveryRow()
    {
        Fixture f({}, 20000);
        f.show();
        // The first screen at once, the other rows as their keys arrive.
        QVERIFY(f.grid->model()->rowCount() <= 20000);
        // The row count grows as the keys come in; the contents of a row are read separately and
        // later, so having 20000 rows says nothing about how many were read.
        QTRY_COMPARE(f.grid->model()->rowCount(), 20000);
        QVERIFY(f.source->recordset()->rowsRead() < 1000);
        // Jumping to the last row must read what lies around it and not the thousands of rows on
        // the way, which is what the limit of 2000 checks.
        f.grid->setCurrentCell(19999, TitleCol);
        QCOMPARE(f.grid->currentCellText(), QString("Work 19999"));
        QVERIFY(f.source->recordset()->rowsRead() < 2000);
    }

    // While the set's other keys are still being read (its worker held
    // back), keys, clicks and wheel turns act on the rows known without
    // taking the list over; Ctrl+End shows the last records at once. When
    // the list arrives the same record stays current and in view, among
    // every row; code asking for the current row gets its final number.
    void keysActOnTheKnownRowsWhileTheListArrives()
    {
        Fixture f({}, 20000);
        f.show();
        // Must come before refresh(), because opening the set is what starts the worker that reads
        // the keys.
        RecordSet::holdKeyLoaders(true);
        // A failed comparison leaves the function at once; the guard makes sure the workers are
        // let go even then.
        auto release = qScopeGuard([] { RecordSet::holdKeyLoaders(false); });
        f.source->refresh();
        QTableView* v = f.grid->view();
        const RecordSet* rs = f.source->recordset();
        const int screen = RecordSet::FirstScreenRows;
        // Asks the view and not the grid: currentRow() of the grid waits for the whole list, which
        // would end the state this test is about.
        auto row = [v] { return v->currentIndex().row(); };
        auto title = [v] { return v->currentIndex().siblingAtColumn(TitleCol).data().toString(); };
        auto inView = [v] { return v->viewport()->rect().contains(v->visualRect(v->currentIndex()).center()); };
        // The rows known so far are those of the first screen.
        QCOMPARE(f.grid->model()->rowCount(), screen);
        f.grid->setCurrentCell(0, TitleCol);

        Fixture::key(Qt::Key_Down);
        QCOMPARE(row(), 1);
        Fixture::key(Qt::Key_PageDown);
        QVERIFY(row() > 1 && row() < screen);
        QCOMPARE(title(), QString("Work %1").arg(row()));
        const int scrolled = v->verticalScrollBar()->value();
        const QPoint middle = v->viewport()->rect().center();
        // An angle of -120 is one notch of the wheel towards the user, which scrolls down.
        QWheelEvent wheel(middle, v->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(v->viewport(), &wheel);
        QVERIFY(v->verticalScrollBar()->value() > scrolled);
        // The wheel has moved the rows, so the row under the middle is looked up again before it
        // is clicked.
        const int clicked = v->rowAt(middle.y());
        f.clickCell(clicked, SubjectCol);
        QCOMPARE(row(), clicked);
        QCOMPARE(title(), QString("Work %1").arg(clicked));
        // Far more pages than the known rows have. The current row stops at the last known one,
        // and the row count shows that no more were fetched.
        for (int i = 0; i < 20; ++i)
            Fixture::key(Qt::Key_PageDown);
        QCOMPARE(row(), screen - 1); // the last row known
        QCOMPARE(f.grid->model()->rowCount(), screen);

        // The last record shows whole, and still does once the list arrives.
        auto wholeInView = [v](int r) {
            const QRect at = v->visualRect(v->model()->index(r, 0));
            return at.top() >= 0 && at.bottom() < v->viewport()->height();
        };
        Fixture::key(Qt::Key_End, Qt::ControlModifier);
        // The last records join directly below the first ones, with the gap between them left out.
        // If a screen has S rows there are now 2 * S, and the last of them, row 2 * S - 1, is
        // record 20000.
        QCOMPARE(f.grid->model()->rowCount(), 2 * screen);
        QCOMPARE(row(), 2 * screen - 1);
        QCOMPARE(v->currentIndex().siblingAtColumn(KeyCol).data().toString(), QString("20000"));
        QVERIFY(inView());
        QVERIFY(wholeInView(2 * screen - 1));
        Fixture::key(Qt::Key_Up);
        // One row up is record 19999, whose title is "Work 19998" because the titles count from 0.
        QCOMPARE(v->currentIndex().siblingAtColumn(KeyCol).data().toString(), QString("19999"));
        QCOMPARE(v->currentIndex().siblingAtColumn(TitleCol).data().toString(), QString("Work 19998"));
        QVERIFY(!rs->keysComplete());
        // Neither the keys nor running the event loop may have completed the list while the worker
        // is held.
        QCoreApplication::processEvents();
        QVERIFY(!rs->keysComplete());

        // The list arrives: the rows between join above, and what was in
        // view stays in view.
        RecordSet::holdKeyLoaders(false);
        // The worker is free, but the rows still have their old numbers until the list is taken
        // over. This remembers the topmost one for the comparison below.
        const int top = v->rowAt(0);
        // This call waits for the list without the event loop. The current row was 2 * S - 2, and
        // the 20000 - 2 * S missing rows now stand above it, which gives 19998.
        QCOMPARE(f.grid->currentRow(), 19998);
        QVERIFY(rs->keysComplete());
        QCOMPARE(f.grid->model()->rowCount(), 20000);
        QCOMPARE(v->currentIndex().siblingAtColumn(TitleCol).data().toString(), QString("Work 19998"));
        // What was at the top of the view has moved down by the same number of rows and should
        // still be at the top, give or take one.
        QVERIFY(qAbs(v->rowAt(0) - (top + 20000 - 2 * screen)) <= 1);
        QVERIFY(inView());
        QTRY_VERIFY(wholeInView(19999));
        QCOMPARE(v->model()->headerData(19998, Qt::Vertical).toString(), QString("\u25B8")); // the current row's marker
        qDebug() << "marker" << v->model()->headerData(19999, Qt::Vertical) << v->model()->headerData(19998, Qt::Vertical) << f.grid->currentRow() << v->currentIndex().row();
        QCOMPARE(f.grid->cellText(19999, TitleCol), QString("Work 19999"));
        // A row from the former gap, in neither of the parts known before.
        QCOMPARE(f.grid->cellText(5000, TitleCol), QString("Work 5000"));
        Fixture::key(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(row(), 0);
        Fixture::key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(row(), 19999);
    }

    void typingThenLeavingTheRowStoresIt()
    {
        Fixture f({"Alpha", "Beta"});
        QList<int> edits;
        QStringList checked;
        int stored = 0, moves = 0;
        // In these handlers false means go on and true would refuse, so here they merely record
        // what happens.
        f.grid->beforeColEdit = [&](int column) { edits << column; return false; };
        f.grid->beforeColUpdate = [&](int, QString& text) { checked << text; return false; };
        f.grid->afterUpdate = [&] { ++stored; };
        f.grid->rowColChange = [&] { ++moves; };
        f.show();
        f.grid->setCurrentCell(0, TitleCol);
        // Making the cell current may already have counted as a move.
        moves = 0;

        Fixture::type("Omega");
        QVERIFY(f.grid->isEditing());
        // Five characters, but one start of an edit, asked about once.
        QCOMPARE(edits, QList<int>{TitleCol});
        // During an edit this is the text in the editor, which the file doesn't have yet.
        QCOMPARE(f.grid->currentCellText(), QString("Omega"));
        Fixture::key(Qt::Key_Tab); // to Subject: the cell is taken, the row not yet stored
        QCOMPARE(checked, QStringList{"Omega"});
        QCOMPARE(f.grid->currentColumn(), int(SubjectCol));
        QVERIFY(!f.grid->isEditing());
        // Tab hands the text to the row and to beforeColUpdate, but the file still has the old
        // title until the row is left.
        QCOMPARE(f.stored("Title", 1).toString(), QString("Alpha"));
        QCOMPARE(stored, 0);
        QCOMPARE(edits.size(), 1); // moving on starts no edit

        Fixture::key(Qt::Key_Down);
        QCOMPARE(f.grid->currentRow(), 1);
        QCOMPARE(stored, 1);
        // Tab was the first move and Down the second.
        QCOMPARE(moves, 2);
        QCOMPARE(f.stored("Title", 1).toString(), QString("Omega"));
        QCOMPARE(f.grid->cellText(0, TitleCol), QString("Omega"));

        // An unchanged cell stores nothing and asks nothing.
        Fixture::key(Qt::Key_F2);
        // F2 opens the editor on the old text, and that counts as the start of an edit even if
        // nothing is changed.
        QCOMPARE(edits.size(), 2);
        Fixture::key(Qt::Key_Return);
        Fixture::key(Qt::Key_Up);
        QCOMPARE(checked.size(), 1);
        QCOMPARE(stored, 1);
    }

    void newRowLineAddsARecordNumberedByTheEngine()
    {
        Fixture f({"Alpha", "Beta"});
        f.grid->setAllowAddNew(true);
        f.show();
        QCOMPARE(f.grid->model()->rowCount(), 3);
        f.clickCell(2, DateCol);
        // With two records, row 2 is the new-row line.
        QVERIFY(f.grid->isNewRowCurrent());
        Fixture::type("7/4/2001");
        Fixture::key(Qt::Key_Tab);
        Fixture::type("Gamma");
        // Leaving the row upwards stores date and title together as one record.
        Fixture::key(Qt::Key_Up);

        QCOMPARE(f.storedCount(), 3);
        QCOMPARE(f.stored("Title", 3).toString(), QString("Gamma"));
        // The typed 7/4/2001 is read as month, day, year. The file holds it with the year first,
        // and the grid shows it with two digits each for month and day.
        QCOMPARE(f.stored("Date ", 3).toString(), QString("2001-07-04"));
        QCOMPARE(f.grid->model()->rowCount(), 4); // the record, then a fresh new-row line
        // The number was given by the engine during storing and is shown in the row without a new
        // opening of the set.
        QCOMPARE(f.grid->cellText(2, KeyCol), QString("3"));
        QCOMPARE(f.grid->cellText(2, DateCol), QString("07/04/2001"));
        QVERIFY(f.grid->cellText(3, TitleCol).isEmpty());
        QCOMPARE(f.grid->currentRow(), 1);
        // The engine's key is never typed.
        QVERIFY(!(f.grid->model()->flags(f.grid->model()->index(0, KeyCol)) & Qt::ItemIsEditable));
    }

    void refusedRowKeepsTheUserOnIt()
    {
        Fixture f({"Alpha"});
        f.grid->setAllowAddNew(true);
        int asked = 0;
        // Called before a row is stored; true refuses it. The date is read with cellText(), which
        // gives the pending text of the new row.
        f.grid->beforeUpdate = [&] {
            ++asked;
            return f.grid->cellText(f.grid->currentRow(), DateCol).isEmpty();
        };
        f.show();
        f.grid->setCurrentCell(1, TitleCol);
        Fixture::type("Undated");
        Fixture::key(Qt::Key_Up);
        QCOMPARE(asked, 1);
        // After the refusal the user is still on the row, the file is unchanged and the typed text
        // is kept.
        QCOMPARE(f.grid->currentRow(), 1);
        QCOMPARE(f.storedCount(), 1);
        QVERIFY(f.grid->hasPendingChanges());
        f.clickCell(0, TitleCol); // a click elsewhere is refused the same way
        QCOMPARE(asked, 2);
        QCOMPARE(f.grid->currentRow(), 1);
        // Storing by code passes the same question and reports the refusal as false.
        QVERIFY(!f.grid->storeEdits());

        // Going to another cell of the same row doesn't store the row, so the missing date can be
        // filled in.
        f.grid->setCurrentCell(1, DateCol);
        QCOMPARE(f.grid->currentRow(), 1);
        Fixture::type("2/3/2004");
        // The row now has a date, so the same click that was refused before stores it and moves
        // on.
        f.clickCell(0, TitleCol);
        QCOMPARE(f.grid->currentRow(), 0);
        QCOMPARE(f.storedCount(), 2);
        QCOMPARE(f.stored("Title", 2).toString(), QString("Undated"));
    }

    void invalidDateRaisesTheDataErrorAndIsRefused()
    {
        Fixture f({"Alpha", "Beta"});
        QList<int> errors;
        f.grid->error = [&](int number) { errors << number; };
        f.show();
        f.grid->setCurrentCell(0, DateCol);
        Fixture::type("13/45/2001");
        Fixture::key(Qt::Key_Down);
        // One attempt to leave the cell gives one error.
        QCOMPARE(errors, QList<int>{16389});
        QCOMPARE(f.grid->currentRow(), 0);
        // The cell is refused before the row, so the editor remains open and the move down doesn't
        // take place.
        QVERIFY(f.grid->isEditing());
        QCOMPARE(f.grid->currentCellText(), QString("13/45/2001")); // kept for correction
        QCOMPARE(f.stored("Date ", 1).toString(), QString("2001-01-01"));
        // A value set by code takes the same check: it raises the error a second time and returns
        // false.
        QVERIFY(!f.grid->model()->setData(f.grid->model()->index(0, DateCol), "not a date"));
        QCOMPARE(errors.size(), 2);
        // An emptied date cell is no error.
        QVERIFY(f.grid->model()->setData(f.grid->model()->index(0, DateCol), ""));
    }

    void columnUpdateMayChangeOrRefuseTheText()
    {
        Fixture f({"Alpha", "Beta"});
        // The handler gets the text by reference and may change it before it is taken, or return
        // true to refuse it.
        f.grid->beforeColUpdate = [&](int column, QString& text) {
            if (column == StatusCol) {
                text = text.toUpper();
                return false;
            }
            return text == "bad";
        };
        f.show();
        f.grid->setCurrentCell(0, TitleCol);
        Fixture::type("bad");
        Fixture::key(Qt::Key_Tab);
        // After the refusal the focus cell, the editor and its text are as before the Tab.
        QCOMPARE(f.grid->currentColumn(), int(TitleCol));
        QVERIFY(f.grid->isEditing());
        QCOMPARE(f.grid->currentCellText(), QString("bad"));
        // A click on another row is held back by the same refusal, so it can't be used to get
        // around the check.
        f.clickCell(1, TitleCol);
        QCOMPARE(f.grid->currentRow(), 0);
        QCOMPARE(f.stored("Title", 1).toString(), QString("Alpha"));

        // Correcting the text lets the user go on.
        Fixture::key(Qt::Key_Backspace);
        Fixture::key(Qt::Key_Backspace);
        Fixture::key(Qt::Key_Backspace);
        Fixture::type("Good");
        Fixture::key(Qt::Key_Return);
        QVERIFY(!f.grid->isEditing());
        f.grid->setCurrentCell(0, StatusCol);
        Fixture::type("c");
        // The editor is still open here: storeEdits() first takes its text through
        // beforeColUpdate, which makes "c" into "C", and then stores the row.
        QVERIFY(f.grid->storeEdits());
        QCOMPARE(f.stored("Title", 1).toString(), QString("Good"));
        QCOMPARE(f.stored("Status", 1).toString(), QString("C"));
    }

    void columnResizeGoesThroughTheEvent()
    {
        Fixture f({"Alpha"});
        f.show();
        f.grid->setColumnWidthTwips(TitleCol, 1500);
        f.grid->setColumnWidthTwips(SubjectCol, 1500);
        QCOMPARE(f.grid->columnWidthTwips(TitleCol), 1500.0); // kept as given
        QList<int> asked;
        // True refuses the new width; otherwise the handler may correct it by reference, here to
        // at least 900.
        f.grid->columnResize = [&](int column, double& twips) {
            asked << column;
            if (column == TitleCol)
                return true;
            if (twips < 900)
                twips = 900;
            return false;
        };
        QHeaderView* h = f.grid->view()->horizontalHeader();
        // The last pixel of a section, where the header takes hold of its right border for
        // resizing.
        auto border = [&](int c) { return QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) - 1, h->height() / 2); };
        const int titlePixels = h->sectionSize(TitleCol);
        drag(h->viewport(), border(TitleCol), border(TitleCol) + QPoint(60, 0));
        // One question for the whole drag, although the pointer moved twice.
        QCOMPARE(asked, QList<int>{TitleCol});
        // After the refusal the section on screen has its old size again, not just the stored
        // width.
        QCOMPARE(h->sectionSize(TitleCol), titlePixels);
        QCOMPARE(f.grid->columnWidthTwips(TitleCol), 1500.0);

        // At 15 twips to the pixel, 1500 twips are 100 pixels. 70 fewer leave 30 pixels or 450
        // twips, which the handler raises to 900.
        drag(h->viewport(), border(SubjectCol), border(SubjectCol) - QPoint(70, 0));
        QCOMPARE(asked, QList<int>({TitleCol, SubjectCol}));
        QCOMPARE(f.grid->columnWidthTwips(SubjectCol), 900.0);
        QCOMPARE(h->sectionSize(SubjectCol), CodeMod::TwipsToPixelsX(900));

        // A width given to a hidden column is kept for it.
        f.grid->setColumnVisible(KeyCol, false);
        f.grid->setColumnWidthTwips(KeyCol, 1200);
        QVERIFY(!f.grid->columnVisible(KeyCol));
        QCOMPARE(f.grid->columnWidthTwips(KeyCol), 1200.0);
        f.grid->setColumnVisible(KeyCol, true);
        // The width set while the column was hidden takes effect when it is shown.
        QCOMPARE(h->sectionSize(KeyCol), CodeMod::TwipsToPixelsX(1200));
    }

    void rowsCannotBeResized()
    {
        Fixture f({"Alpha", "Beta"});
        f.show();
        QHeaderView* v = f.grid->view()->verticalHeader();
        const int height = v->sectionSize(0);
        // The lower edge of the first row's selector, where a header with movable borders would
        // start resizing.
        const QPoint border(v->width() / 2, v->sectionViewportPosition(0) + height - 1);
        drag(v->viewport(), border, border + QPoint(0, 30));
        QCOMPARE(v->sectionSize(0), height);
        QCOMPARE(v->sectionResizeMode(0), QHeaderView::Fixed);
    }

    void recordSelectorsSelectRows()
    {
        Fixture f({"A", "B", "C", "D", "E", "F"});
        f.grid->setAllowAddNew(true);
        f.show();
        f.grid->setCurrentCell(0, SubjectCol);
        f.clickSelector(1);
        QCOMPARE(f.grid->selectedRows(), QList<int>{1});
        // A click on a selector also makes that row current but leaves the column as it was.
        QCOMPARE(f.grid->currentRow(), 1);
        QCOMPARE(f.grid->currentColumn(), int(SubjectCol));
        // With Control the click adds a row, and a second one on the same row takes it out again.
        f.clickSelector(3, Qt::ControlModifier);
        QCOMPARE(f.grid->selectedRows(), QList<int>({1, 3}));
        f.clickSelector(1, Qt::ControlModifier);
        QCOMPARE(f.grid->selectedRows(), QList<int>{3});
        f.clickSelector(3);
        // Shift selects from the row clicked before, 3, up to this one.
        f.clickSelector(5, Qt::ShiftModifier);
        QCOMPARE(f.grid->selectedRows(), QList<int>({3, 4, 5}));
        f.clickSelector(6); // the new-row line is no record
        QVERIFY(f.grid->selectedRows().isEmpty());
        // Six records are rows 0 to 5, so row 6 is the new-row line. The click makes it current
        // and empties the selection.
        QCOMPARE(f.grid->currentRow(), 6);

        Fixture::key(Qt::Key_Up);
        Fixture::key(Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(f.grid->selectedRows(), QList<int>{5});
        // The second argument adds the row to the selection instead of replacing it.
        f.grid->selectRow(2, true);
        QCOMPARE(f.grid->selectedRows(), QList<int>({2, 5}));
        // The selection the view draws has to agree with the list the grid keeps.
        QCOMPARE(f.grid->view()->selectionModel()->selectedRows().size(), 2);
        f.clickCell(0, TitleCol); // a cell click ends the selection
        QVERIFY(f.grid->selectedRows().isEmpty());
    }

    void doubleClickIsNotAnEdit()
    {
        Fixture f({"Alpha"});
        int dbl = 0, edits = 0;
        f.grid->dblClick = [&] { ++dbl; };
        f.grid->beforeColEdit = [&](int) { ++edits; return false; };
        f.show();
        QTableView* v = f.grid->view();
        const QPoint at = v->visualRect(f.grid->model()->index(0, TitleCol)).center();
        // A real double click starts with an ordinary press and release, so that is sent first.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(dbl, 1);
        QCOMPARE(edits, 0);
        QVERIFY(!f.grid->isEditing());

        // A cancelled edit start opens no editor.
        f.grid->beforeColEdit = [&](int) { ++edits; return true; };
        Fixture::type("x");
        // The handler was asked, and its true kept the editor from opening.
        QCOMPARE(edits, 1);
        QVERIFY(!f.grid->isEditing());
    }

    void programTextGoesIntoTheEditorWithoutAnEditStart()
    {
        Fixture f({"Alpha"});
        int edits = 0;
        f.grid->beforeColEdit = [&](int) { ++edits; return false; };
        f.show();
        f.grid->setCurrentCell(0, TitleCol);
        // Opens an editor with this text without asking beforeColEdit, which is meant for the
        // user's own edits. Like typed text it reaches the file only through storeEdits().
        f.grid->setCurrentCellText("Inserted");
        QCOMPARE(edits, 0);
        QVERIFY(f.grid->isEditing());
        QCOMPARE(f.grid->currentCellText(), QString("Inserted"));
        QCOMPARE(f.stored("Title", 1).toString(), QString("Alpha"));
        QVERIFY(f.grid->storeEdits());
        QCOMPARE(f.stored("Title", 1).toString(), QString("Inserted"));

        // A grid that doesn't allow updates takes no text.
        f.grid->setAllowUpdate(false);
        f.grid->setCurrentCellText("Refused");
        QVERIFY(!f.grid->isEditing());
        QCOMPARE(f.grid->currentCellText(), QString("Inserted"));
    }

    void captionAndRefresh()
    {
        Fixture f({"Alpha", "Beta"});
        f.show();
        f.grid->setCaption("All Records Shown");
        QCOMPARE(f.grid->findChild<QLabel*>("lblCaption")->text(), QString("All Records Shown"));
        QCOMPARE(f.grid->columnIndex("Status"), int(StatusCol));
        QCOMPARE(f.grid->columnIndex("Nothing"), -1);
        f.grid->setCurrentCell(1, TitleCol);
        // Set through the model, so the change is pending with no editor open.
        f.grid->model()->setData(f.grid->model()->index(1, TitleCol), "pending");
        // Takes effect at the refresh() below. Sorted by title, "Alpha" comes before "pending", so
        // the changed record is found in row 1.
        f.source->setRecordSource("Current", Views::Where(), "Title");
        f.source->refresh(); // the pending change is stored first; the first record is current
        QVERIFY(!f.grid->hasPendingChanges());
        QCOMPARE(f.grid->currentRow(), 0);
        QCOMPARE(f.grid->cellText(1, TitleCol), QString("pending"));
        QCOMPARE(f.storedCount(), 2);
    }

    void rowsRemovedByCodeKeepTheLayout()
    {
        Fixture f({"Alpha", "Beta", "Gamma"});
        f.show();
        f.grid->setColumnVisible(KeyCol, false);
        f.grid->setColumnWidthTwips(TitleCol, 2000);
        f.grid->setColumnWidthTwips(KeyCol, 1100);
        f.grid->setCurrentCell(2, SubjectCol);
        // The record is removed from the set by code; the signal below is what lets the grid take
        // the change over.
        f.source->recordset()->deleteRow(2);
        emit f.source->rowsChanged();
        QCOMPARE(f.grid->model()->rowCount(), 2);
        QVERIFY(!f.grid->columnVisible(KeyCol));
        QCOMPARE(f.grid->columnWidthTwips(TitleCol), 2000.0);
        QCOMPARE(f.grid->columnWidthTwips(KeyCol), 1100.0);
        // The current row 2 was the one removed, so the last row left becomes current, in the same
        // column.
        QCOMPARE(f.grid->currentRow(), 1);
        QCOMPARE(f.grid->currentColumn(), int(SubjectCol));
        // A new opening lays the grid out afresh.
        f.source->refresh();
        QVERIFY(f.grid->columnVisible(KeyCol));
    }
};

// The test class is defined in this source file, so its moc code is included after it.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
