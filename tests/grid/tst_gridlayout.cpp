// Grid columns and windows as a user meets them: a column dragged wider
// stays at the width it was released at (and that width is saved), a
// double click on a border fits the column, a fresh grid's columns show
// their headings and dates in full, Down, Page Down and Enter from a new
// record store it, and the deletion window stands where the layout rule
// puts it.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "base/CodeMod.h"
#include "widgets/Layout.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "views/Deletion.h"
#include "views/frmDelete.h"
#include "views/frmMarkets.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace Views;

namespace {

// The members are built from top to bottom and destroyed from bottom to top, so the main window
// goes before the message recorder and the test program it runs in. The constructor body relies on
// p being ready, since it asks it for the data path.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    Fixture()
    {
        CreateMainDatabasesAndDefaults();
        main = ShowMainWindow();
        // The two works go in before works() opens their window, so the grid finds them there. The
        // temporary database object closes its connection at the end of the statement.
        Engine::Database(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [Current] ([Date ], [Title], [Genre]) VALUES ('2001-07-04', 'Alpha', 'Verse'), ('2002-01-01', 'Beta', '')");
    }
    frmCurrent* works()
    {
        frmCurrent::DisplayForm();
        return frmCurrent::instance();
    }
    // Counts over a read-only connection of its own, so it sees what has reached the file and not
    // what is still being typed in the grid.
    int count(const char* sql)
    {
        return Engine::Database(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadOnly).scalar(sql).toInt();
    }
};

// Drags the right border of a column's heading by `dx` pixels.
void dragBorder(DataGrid* grid, int column, int dx)
{
    QHeaderView* header = grid->view()->horizontalHeader();
    // The last pixel that belongs to the section, where the header takes hold of the right border.
    // A section starting at 100 and 80 wide gives 179.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const int y = header->height() / 2;
    // A header view is a scroll area and gets its mouse events through its viewport, so the events
    // are sent there.
    QWidget* port = header->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(x, y));
    // Multiplying before dividing makes the last step land exactly on dx: for 30 the pointer moves
    // to 7, 15, 22 and 30 pixels from the start.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(port, QPoint(x + dx * step / 4, y));
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(x + dx, y));
    QCoreApplication::processEvents();
}

} // namespace

class TestGridLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    // The hook set by theDeletionWindowIsCentred refers to that test's local variables, so it must
    // not outlive the test.
    void init() { frmDelete::SetShowHook({}); }

    void aDraggedColumnKeepsItsWidthAndItIsSaved()
    {
        Fixture f;
        frmCurrent* w = f.works();
        DataGrid* grid = w->grid();
        const int genre = grid->columnIndex("Genre");
        QHeaderView* header = grid->view()->horizontalHeader();
        const int start = header->sectionSize(genre);
        dragBorder(grid, genre, 60);
        QCOMPARE(header->sectionSize(genre), start + 60);
        // The border is looked up again from the new width, so the second drag adds to the first:
        // 60 and 30 make 90. A width that fell back in between would show here.
        dragBorder(grid, genre, 30);
        QCOMPARE(header->sectionSize(genre), start + 90);
        QCOMPARE(qRound(grid->columnWidthTwips(genre)), qRound(CodeMod::PixelsToTwipsX(start + 90)));

        // The answer is laid ready before the menu item is triggered, because the question comes
        // up during the save.
        f.boxes.answer(MessageBox::vbYes);
        f.main->item("mnuSetupSaveGridParameters")->trigger();
        QFile file(f.p.dataPath("Current.dat"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
        QCOMPARE(lines.value(1 + genre).toInt(), qRound(CodeMod::PixelsToTwipsX(start + 90)));
    }

    void aFreshGridShowsHeadingsAndDates()
    {
        Fixture f;
        DataGrid* grid = f.works()->grid();
        QHeaderView* header = grid->view()->horizontalHeader();
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (!grid->columnVisible(c))
                continue;
            // The size hint is the width the header needs for its heading; a failure names the
            // column by its caption.
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(grid->columnCaption(c)));
        }
        const int date = grid->columnIndex("Date ");
        QVERIFY(header->sectionSize(date) > grid->view()->fontMetrics().horizontalAdvance("07/04/2001"));
        // The file keeps the default until the user saves.
        QFile file(f.p.dataPath("Current.dat"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).split("\r\n").value(1), QString("900"));

        // A double click on a border fits the column to what it shows.
        const int genre = grid->columnIndex("Genre");
        // Starts well wider than Genre's short contents need, so that a fit shows as a smaller
        // width.
        header->resizeSection(genre, 200);
        const int x = header->sectionViewportPosition(genre) + header->sectionSize(genre) - 1;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCoreApplication::processEvents();
        QVERIFY(header->sectionSize(genre) < 200);
        // The reported width does not go below 900 twips. At 15 twips a pixel, a fit to 50 pixels
        // still reports 900, while one to 70 reports 1050.
        QCOMPARE(qRound(grid->columnWidthTwips(genre)), qRound(std::max(900.0, CodeMod::PixelsToTwipsX(header->sectionSize(genre)))));
    }

    void leavingANewRecordDownwardsStoresIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("fromEditor");
        QTest::newRow("Down from the open cell") << int(Qt::Key_Down) << true;
        QTest::newRow("Page Down from the open cell") << int(Qt::Key_PageDown) << true;
        QTest::newRow("Enter after the cell") << int(Qt::Key_Return) << false;
        QTest::newRow("Down after the cell") << int(Qt::Key_Down) << false;
    }

    void leavingANewRecordDownwardsStoresIt()
    {
        QFETCH(int, key);
        QFETCH(bool, fromEditor);
        Fixture f;
        frmCurrent* w = f.works();
        DataGrid* grid = w->grid();
        // Rows count from 0, so the record count is also the row of the blank new record: with two
        // works, row 2.
        const int newRow = w->dataSource()->recordset()->recordCount();
        TypeIntoCell(grid, newRow, "Date ", "03/03/2003", Qt::Key_Tab);
        // From the editor, the tested key itself ends the typing. Otherwise Return ends it and the
        // tested key goes to the grid afterwards.
        TypeIntoCell(grid, newRow, "Title", "Gamma", fromEditor ? Qt::Key(key) : Qt::Key_Return);
        if (!fromEditor)
            QTest::keyClick(grid->view(), Qt::Key(key));
        QCOMPARE(f.count("SELECT COUNT(*) FROM [Current] WHERE [Title] = 'Gamma'"), 1);
        QVERIFY(grid->isNewRowCurrent());
        // The stored record took row 2, so the next blank record is row 3.
        QCOMPARE(grid->currentRow(), newRow + 1);
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void theDeletionWindowIsCentred_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a work") << "work";
        QTest::newRow("a market") << "market";
    }

    void theDeletionWindowIsCentred()
    {
        QFETCH(QString, what);
        Fixture f;
        QRect placed;
        QString title;
        bool stripAtTop = false;
        // The hook only copies values out. A failed check inside it would return from the lambda
        // alone, so the checks wait until HandleDeleteKey is back.
        frmDelete::SetShowHook([&](frmDelete& d) {
            placed = d.geometry();
            auto* strip = d.findChild<QLabel*>("lblControlBar");
            auto* exit = d.findChild<QPushButton*>("cmdExit");
            title = strip->text();
            stripAtTop = strip->y() < 10 && exit->y() < 10 && exit->width() < d.width() / 4;
        });
        if (what == "work") {
            // The link to record 1 gives the work a dependent record, which leads to the refusal
            // title checked below.
            Engine::Database(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite)
                .exec("INSERT INTO [MktAssoc] ([Business Name], [LinkToCurrentDb]) VALUES ('Mag', '1')");
            frmCurrent* w = f.works();
            w->grid()->selectRow(0);
            HandleDeleteKey("Current.mdb", *w->dataSource(), *w->grid());
        } else {
            Engine::Database(f.p.dataPath("Markets.mdb"), Engine::Database::OpenMode::ReadWrite)
                .exec("INSERT INTO [Markets] ([Business Name]) VALUES ('A Press With A Long Name')");
            Engine::Database(f.p.dataPath("Contacts.mdb"), Engine::Database::OpenMode::ReadWrite)
                .exec("INSERT INTO [Contacts] ([First Name], [Last Name], [LinkToMarketsDb]) VALUES ('Ann', 'Lee', '1')");
            frmMarkets::DisplayForm();
            frmMarkets* m = frmMarkets::instance();
            m->grid()->selectRow(0);
            HandleDeleteKey("Markets.mdb", *m->dataSource(), *m->grid());
        }
        // The rectangle stays invalid if the hook did not run, so this also proves that the window
        // came up.
        QVERIFY(placed.isValid());
        QVERIFY(title.contains("Can't Delete"));
        QVERIFY(stripAtTop);
        const int left = (CodeMod::ScreenWidthPixels() - placed.width()) / 2;
        // The window stands lower than the middle: on a screen 1000 high, a window 400 high has
        // its top at 1.3 * 600 / 2 = 390 instead of 300.
        const int top = int(1.3 * (CodeMod::ScreenHeightPixels() - placed.height()) / 2);
        QVERIFY2(qAbs(placed.x() - left) <= 1 && qAbs(placed.y() - top) <= 1,
                 qPrintable(QString("%1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
    }
};

QTEST_MAIN(TestGridLayout)
#include "tst_gridlayout.moc"
