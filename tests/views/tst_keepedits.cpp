// Nothing typed into a grid is lost: every command that reads a grid's
// records anew, leaves, copies or deletes them stores the edit first (or is
// not carried out when the edit is refused); the edit mode follows the row's
// real state; the program's Undo and Redo keys work inside an open cell.
// Each case drives the real windows with keys and reads the database back.
#include "TestSupport.h"
#include "assoc/frmAssociations.h"
#include "assoc/frmCreateMktAssoc.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "msgbox/frmMsgBox.h"
#include "base/CodeMod.h"
#include "views/MenuMod.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "views/frmMarkets.h"
#include "views/frmResources.h"
#include "grid/ChildWindow.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace Views;

namespace {

// Every database, default configuration, a main window, two works (Alpha
// 2001, Beta 2002), one market with one contact, and one market association
// of Alpha.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    Fixture()
    {
        CreateMainDatabasesAndDefaults();
        main = ShowMainWindow();
        exec("Current.mdb", "INSERT INTO [Current] ([Date ], [Title], [Subject]) VALUES ('2001-07-04', 'Alpha', 's'), ('2002-01-01', 'Beta', 's')");
        exec("Markets.mdb", "INSERT INTO [Markets] ([Business Name]) VALUES ('Brook Press')");
        exec("Contacts.mdb", "INSERT INTO [Contacts] ([First Name], [Last Name], [LinkToMarketsDb]) VALUES ('Ann', 'Lee', '1')");
        exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [Contact Name], [Minutiae], [LinkToCurrentDb], "
                             "[LinkToMarketsDb], [LinkToContactsDb]) VALUES ('2003-02-01', 'Brook Press', 'Ann Lee', '', '1', '1', '1')");
    }
    void exec(const char* file, const QString& sql)
    {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadWrite);
        db.exec(sql);
    }
    QString stored(const char* file, const QString& sql)
    {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadOnly);
        return db.scalar(sql).toString();
    }
    WorksWindow* current()
    {
        frmCurrent::DisplayForm();
        return frmCurrent::instance();
    }
};

QLineEdit* editorOf(DataGrid* g) { return CellEditor(g); }

void type(DataGrid* g, int row, const char* caption, const QString& text, Qt::Key finish = Qt::Key_Return)
{
    TypeIntoCell(g, row, caption, text, finish);
}

// The program's real message boxes in place of the recorder: each is
// answered with Return (its first button) once it is on screen, as the user
// does; the texts shown are kept.
struct RealBoxes {
    QStringList texts;
    RealBoxes()
    {
        MessageBox::SetResponder(nullptr);
        frmMsgBox::SetShownHook([this](frmMsgBox* box) {
            texts << box->lblMsg->text().trimmed();
            QTest::qWaitForWindowActive(box);
            QTest::keyClick(box, Qt::Key_Return);
        });
    }
    ~RealBoxes() { frmMsgBox::SetShownHook(nullptr); }
};

QString titleOf(Fixture& f, int record)
{
    return f.stored("Current.mdb", QString("SELECT [Title] FROM [Current] WHERE [Record Number] = %1").arg(record));
}


// Plays keys as a writer presses them, each to where the keyboard is (the
// open cell editor, else the grid): words separated by blanks, each a key
// ("F2", "Esc", "Down", "Up", "Tab", "BackTab", "Return", "Backspace", "^A" for Ctrl+A,
// "^U") or text to type, quoted ('XYZ').
void press(DataGrid* g, const QString& keys)
{
    static const QHash<QString, Qt::Key> named = {{"F2", Qt::Key_F2},     {"Esc", Qt::Key_Escape}, {"Down", Qt::Key_Down},
                                                  {"Up", Qt::Key_Up},     {"Tab", Qt::Key_Tab},    {"Return", Qt::Key_Return},
                                                  {"Backspace", Qt::Key_Backspace}};
    auto target = [g]() -> QWidget* {
        if (QLineEdit* editor = CellEditor(g))
            return editor;
        return g->view();
    };
    for (const QString& word : keys.split(' ', Qt::SkipEmptyParts)) {
        if (word.startsWith('\'')) {
            for (const QChar c : word.mid(1, word.size() - 2))
                QTest::keyClicks(target(), QString(c));
        } else if (word.startsWith('^')) {
            QTest::keyClick(target(), Qt::Key(word.at(1).toLatin1()), Qt::ControlModifier);
        } else {
            QVERIFY2(named.contains(word) || word == "BackTab", qPrintable(word));
            if (word == "BackTab")
                QTest::keyClick(target(), Qt::Key_Backtab, Qt::ShiftModifier);
            else
                QTest::keyClick(target(), named.value(word));
        }
        QCoreApplication::processEvents();
    }
}

void clickCell(DataGrid* g, int row, int column)
{
    QTableView* v = g->view();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, column)).center());
    QCoreApplication::processEvents();
}
} // namespace

class TestKeepEdits : public QObject {
    Q_OBJECT
private slots:
    // A message shown during an open cell edit (a refused command, a check's
    // message) leaves the cell open with its text and the caret where it
    // was: the keys typed after the box go on with the edit. Real boxes,
    // answered with Return; every key goes where the keyboard's focus is.
    void aMessageLeavesTheCellOpen_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caretLeft"); // Left presses before the message
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("stored");
        const QString subject = "SELECT [Subject] FROM [Current] WHERE [Record Number] = 1";
        QTest::newRow("works, Find refused") << "works" << "Subject" << "sought" << 0 << "ctrl+f"
                                             << "''Find'' can't be used while editing." << " more" << subject << "sought more";
        QTest::newRow("works, Find from the Edit menu by keys") << "works" << "Subject" << "sought" << 0 << "alt+e f"
                                                                << "''Find'' can't be used while editing." << " more" << subject
                                                                << "sought more";
        QTest::newRow("markets, Find refused, caret inside") << "markets" << "City" << "Leeds" << 2 << "ctrl+f"
                                                             << "''Find'' can't be used while editing." << "X"
                                                             << "SELECT [City] FROM [Markets]" << "LeeXds";
        QTest::newRow("works, too long") << "works" << "Subject" << QString(35, 'a') + "b" << 0 << "return"
                                         << "The data in the ''Subject'' field is too long by 1 character." << "\b" << subject
                                         << QString(35, 'a');
        QTest::newRow("works, Status refused") << "works" << "Status" << "x" << 0 << "return"
                                               << "If something is placed within the Status field" << "c"
                                               << "SELECT [Status] FROM [Current] WHERE [Record Number] = 1" << "C";
        QTest::newRow("works, invalid date") << "works" << "Date " << "1/1/200x" << 0 << "return"
                                             << "A valid date is required by the ''Date'' field." << "\b1"
                                             << "SELECT [Date ] FROM [Current] WHERE [Record Number] = 1" << "2001-01-01";
    }
    void aMessageLeavesTheCellOpen()
    {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        QFETCH(int, caretLeft);
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        QFETCH(QString, after);
        QFETCH(QString, query);
        QFETCH(QString, stored);
        Fixture f;
        DataGrid* g = nullptr;
        const char* file = "Current.mdb";
        if (window == "works") {
            g = f.current()->grid();
        } else {
            f.p.st().cfg(Cfg::Markets, 0) = "Business Name";
            frmMarkets::DisplayForm();
            g = frmMarkets::instance()->grid();
            file = "Markets.mdb";
        }
        type(g, 0, caption.toLatin1().constData(), typed, Qt::Key_unknown);
        QLineEdit* editor = editorOf(g);
        QVERIFY(editor);
        for (int i = 0; i < caretLeft; ++i)
            QTest::keyClick(editor, Qt::Key_Left);
        const int caret = editor->cursorPosition();

        RealBoxes boxes;
        if (trigger == "ctrl+f") {
            QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
        } else if (trigger == "alt+e f") {
            // The menu bar takes the keyboard for the Edit menu; F chooses Find.
            QTest::keyClick(editor, 'e', Qt::AltModifier);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), 'f');
        } else
            QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains(message), qPrintable(boxes.texts.first()));

        // The cell is open again, with the keyboard's focus, its text and caret.
        QTRY_VERIFY(g->isEditing());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editorOf(g)));
        editor = editorOf(g);
        if (trigger != "return") {
            QCOMPARE(editor->text(), typed);
            QCOMPARE(editor->cursorPosition(), caret);
        }
        QTest::keyClicks(QApplication::focusWidget(), after);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(g->storeEdits());
        QCOMPARE(f.stored(file, query), stored);
        QCOMPARE(boxes.texts.size(), 1);
    }

    // A title typed over Alpha's (record 1), Return pressed, and then a
    // command that reads, leaves or changes the grid's records: the title is
    // in Current.mdb afterwards.
    void commandsStoreTheTypedRowFirst_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* p : {"view all", "only submitted", "only incomplete", "sort change", "save grid parameters", "print",
                              "delete another row", "restore", "close", "double-click"})
            QTest::newRow(p) << QString(p);
    }
    void commandsStoreTheTypedRowFirst()
    {
        QFETCH(QString, path);
        Fixture f;
        WorksWindow* w = f.current();
        DataGrid* g = w->grid();
        if (path == "restore") {
            g->selectRow(1);
            f.boxes.answer(MessageBox::vbYes);
            QTest::keyClick(g->view(), Qt::Key_D, Qt::ControlModifier);
            QCOMPARE(f.stored("Current.mdb", "SELECT count(*) FROM [Current]"), QString("1"));
        }
        QStringList opened;
        WorksWindow::SetAssociationsOpener([&](const QString& t, const QString&, bool) { opened << t; });
        type(g, 0, "Title", "Zed");
        QVERIFY(g->hasPendingChanges());
        QCOMPARE(titleOf(f, 1), QString("Alpha"));

        if (path == "view all")
            f.main->item("mnuViewAllRecords")->trigger();
        else if (path == "only submitted")
            f.main->item("mnuViewOnlySubmittedRecords")->trigger();
        else if (path == "only incomplete")
            f.main->item("mnuViewOnlyIncompleteRecords")->trigger();
        else if (path == "sort change") {
            f.p.st().cfg(Cfg::Current, 0) = "Title";
            frmCurrent::DisplayForm();
        } else if (path == "save grid parameters") {
            f.boxes.answer(MessageBox::vbYes);
            f.main->item("mnuSetupSaveGridParameters")->trigger();
        } else if (path == "print")
            f.main->item("mnuFilePrint")->trigger();
        else if (path == "delete another row") {
            g->selectRow(1);
            f.boxes.answer(MessageBox::vbYes);
            QTest::keyClick(g->view(), Qt::Key_D, Qt::ControlModifier);
            QCOMPARE(f.stored("Current.mdb", "SELECT [Title] FROM [Current]"), QString("Zed"));
        } else if (path == "restore") {
            f.main->item("mnuEditRestoreRecord")->trigger();
            QCOMPARE(f.stored("Current.mdb", "SELECT count(*) FROM [Current]"), QString("2"));
        } else if (path == "close") {
            w->close();
            QTRY_VERIFY(!frmCurrent::instance());
        } else if (path == "double-click") {
            // The edit mode refuses the double-click, as the user is told;
            // after the row is stored it opens the work's associations.
            g->dblClick();
            QCOMPARE(f.boxes.shown.last().title, QString("Record Is In The Edit Mode"));
            QVERIFY(opened.isEmpty());
            QCOMPARE(titleOf(f, 1), QString("Alpha"));
            QVERIFY(g->storeEdits());
            g->dblClick();
            QCOMPARE(opened, QStringList{"Zed"});
        }
        WorksWindow::SetAssociationsOpener(nullptr);
        QCOMPARE(titleOf(f, 1), QString("Zed"));
        if (frmCurrent::instance()) {
            QVERIFY(!g->hasPendingChanges());
            const int title = g->columnIndex("Title");
            QStringList shown;
            for (int r = 0; r < w->dataSource()->recordset()->recordCount(); ++r)
                shown << g->cellText(r, title);
            QVERIFY2(shown.contains("Zed") || path == "only submitted" || path == "only incomplete", qPrintable(shown.join(',')));
        }
    }

    // A Status typed and the row transferred at once: the work arrives in
    // Historic.mdb with the typed Status.
    void transferCarriesTheTypedStatus()
    {
        Fixture f;
        WorksWindow* w = f.current();
        DataGrid* g = w->grid();
        type(g, 0, "Status", "complete");
        g->selectRow(0);
        f.boxes.answer(MessageBox::vbYes);
        QTest::keyClick(g->view(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(f.stored("Historic.mdb", "SELECT [Status] FROM [Current] WHERE [Record Number] = 1"), QString("Complete"));
        QCOMPARE(f.stored("Current.mdb", "SELECT count(*) FROM [Current] WHERE [Record Number] = 1"), QString("0"));
    }

    // A refused edit stops the command: a value too long, or a new work
    // without a date. The user is told, stays on the row with the text, and
    // the filter is not applied.
    void aRefusedEditStopsTheCommand()
    {
        Fixture f;
        WorksWindow* w = f.current();
        DataGrid* g = w->grid();
        type(g, 0, "Title", QString(201, 'x'), Qt::Key_unknown);
        f.boxes.shown.clear();
        f.main->item("mnuViewOnlySubmittedRecords")->trigger();
        QCOMPARE(f.boxes.titles(), QStringList{"Input Exceeds Field's Length"});
        QCOMPARE(g->caption(), QString("All Records Shown"));
        QCOMPARE(g->currentCellText(), QString(201, 'x'));
        QVERIFY(g->isEditing());
        QCOMPARE(titleOf(f, 1), QString("Alpha"));
        // Corrected, the command runs and the text is stored.
        editorOf(g)->setText("Fixed");
        f.main->item("mnuViewAllRecords")->trigger();
        QCOMPARE(titleOf(f, 1), QString("Fixed"));

        // A new work typed without a date.
        const int newRow = w->dataSource()->recordset()->recordCount();
        type(g, newRow, "Title", "Undated");
        f.boxes.shown.clear();
        f.main->item("mnuViewOnlySubmittedRecords")->trigger();
        QCOMPARE(f.boxes.titles(), QStringList{"Record Not Stored"});
        QCOMPARE(g->caption(), QString("All Records Shown"));
        QCOMPARE(g->currentRow(), newRow);
        QCOMPARE(g->cellText(newRow, 1), QString("Undated"));
        // Nor does the window close over it.
        w->close();
        QVERIFY(frmCurrent::instance());
        type(g, newRow, "Date ", "3/4/2005");
        w->close();
        QTRY_VERIFY(!frmCurrent::instance());
        QCOMPARE(f.stored("Current.mdb", "SELECT [Date ] FROM [Current] WHERE [Title] = 'Undated'"), QString("2005-03-04"));
    }

    // The same rule in the associations window and the markets window: a
    // note typed and then another association created, Restore, or the
    // window closed.
    void otherWindowsStoreFirst()
    {
        Fixture f;
        WorksWindow* works = f.current();
        works->grid()->setCurrentCell(0, 1);
        works->grid()->dblClick();
        Assoc::frmAssociations* a = Assoc::frmAssociations::instance();
        QVERIFY(a);
        QTRY_VERIFY(a->createButton(0)->isEnabled());
        DataGrid* g = a->marketGrid();
        type(g, 0, "Minutiae", "Liked it");
        QTimer::singleShot(0, [] {
            auto* c = qobject_cast<Assoc::frmCreateMktAssoc*>(QApplication::activeModalWidget());
            if (c)
                c->findChild<QPushButton*>("cmdAccept")->click();
        });
        a->cmdButton_Click(0);
        QCOMPARE(f.stored("MktAssoc.mdb", "SELECT count(*) FROM [MktAssoc]"), QString("2"));
        QCOMPARE(f.stored("MktAssoc.mdb", "SELECT count(*) FROM [MktAssoc] WHERE [Minutiae] = 'Liked it'"), QString("1"));
        type(g, 0, "Minutiae", "Second note");
        a->close();
        QTRY_VERIFY(!Assoc::frmAssociations::instance());
        QCOMPARE(f.stored("MktAssoc.mdb", "SELECT count(*) FROM [MktAssoc] WHERE [Minutiae] = 'Second note'"), QString("1"));
        works->close();
        QTRY_VERIFY(!frmCurrent::instance());

        f.p.st().cfg(Cfg::Markets, 0) = "Business Name";
        frmMarkets::DisplayForm();
        frmMarkets* m = frmMarkets::instance();
        QVERIFY(m);
        type(m->grid(), 0, "City", "Leeds");
        f.p.st().cfg(Cfg::Markets, 0) = "City";
        frmMarkets::DisplayForm();
        QCOMPARE(f.stored("Markets.mdb", "SELECT [City] FROM [Markets]"), QString("Leeds"));
    }

    // The edit mode follows the row: an edit that ends with the text it
    // began with leaves nothing pending, and Find and the double-click work.
    void editModeEndsWithTheEdit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("F2, Return") << "f2";
        QTest::newRow("typing, Undo, Return") << "undo";
        QTest::newRow("today's date, Undo, Return") << "date";
    }
    void editModeEndsWithTheEdit()
    {
        QFETCH(QString, how);
        Fixture f;
        WorksWindow* w = f.current();
        DataGrid* g = w->grid();
        g->view()->setFocus(Qt::TabFocusReason);
        g->setCurrentCell(0, 2);
        if (how == "f2") {
            QTest::keyClick(g->view(), Qt::Key_F2);
        } else if (how == "undo") {
            type(g, 0, "Subject", "new", Qt::Key_unknown);
            QTest::keyClick(editorOf(g), Qt::Key_U, Qt::ControlModifier);
        } else {
            QTest::keyClick(g->view(), Qt::Key_I, Qt::ControlModifier);
            QVERIFY(g->isEditing());
            QTest::keyClick(editorOf(g), Qt::Key_U, Qt::ControlModifier);
        }
        QVERIFY(w->editMode());
        QCOMPARE(g->currentCellText(), QString("s"));
        QTest::keyClick(editorOf(g), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!w->editMode());
        QStringList opened;
        WorksWindow::SetAssociationsOpener([&](const QString& t, const QString&, bool) { opened << t; });
        g->dblClick();
        WorksWindow::SetAssociationsOpener(nullptr);
        QCOMPARE(opened, QStringList{"Alpha"});
        QVERIFY(!f.boxes.titles().contains("Record Is In The Edit Mode"));
    }

    // Esc takes back what was typed: in an open cell, the cell's text from
    // before the edit; with no cell open, the row's changes not yet stored
    // (a stored record shows its stored values again). Undo goes with it.
    void escapeTakesBackTheEdit_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("stored"); // Business Name|Publisher of Brook Press afterwards
        QTest::newRow("F2, type, Esc, Down") << "F2 'XYZ' Esc Down" << "Brook Press|";
        QTest::newRow("typed over, Esc, Down") << "'XYZ' Esc Down" << "Brook Press|";
        QTest::newRow("cell left, Esc, Down") << "'XYZ' Tab Esc Down" << "Brook Press|";
        QTest::newRow("second cell, Esc once") << "'XYZ' Tab 'Inc' Esc Down" << "XYZ|";
        QTest::newRow("second cell, Esc twice") << "'XYZ' Tab 'Inc' Esc Esc Down" << "Brook Press|";
        QTest::newRow("Esc, then typed again") << "'XYZ' Esc 'Kite' Down" << "Kite|";
        QTest::newRow("without Esc") << "F2 'XYZ' Down" << "XYZ|";
    }
    void escapeTakesBackTheEdit()
    {
        QFETCH(QString, keys);
        QFETCH(QString, stored);
        Fixture f;
        frmMarkets::DisplayForm();
        DataGrid* g = frmMarkets::instance()->grid();
        g->view()->setFocus(Qt::TabFocusReason);
        g->setCurrentCell(0, g->columnIndex("Business Name"));
        press(g, keys);
        QVERIFY(!g->isEditing());
        QVERIFY(!g->hasPendingChanges());
        QVERIFY(!f.main->item("mnuEditUndo")->isEnabled());
        QVERIFY(f.boxes.shown.isEmpty());
        QCOMPARE(f.stored("Markets.mdb", "SELECT [Business Name] || '|' || coalesce([Publisher], '') FROM [Markets]"), stored);
        QCOMPARE(f.stored("Markets.mdb", "SELECT count(*) FROM [Markets]"), QString("1"));
    }

    // A new work with only a title typed can always be left: Esc or Ctrl+U
    // abandons it, a row emptied again is no record, a click away says why
    // it stays, and closing the window or quitting asks whether to store it,
    // drop it or go back to it.
    void aHalfTypedNewWorkCanBeLeft_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("then"); // "", "click", "close", "quit"
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("stays");   // the window stays on the new record with its title
        QTest::addColumn<int>("works");    // works stored afterwards
        const QStringList none;
        const QStringList question = {"New Record Not Stored"};
        const QStringList refused = {"Record Not Stored"};
        QTest::newRow("Esc in the cell, Esc") << "'Solo' Esc Esc" << "click" << 0 << none << false << 2;
        QTest::newRow("cell left, Esc") << "'Solo' Tab Esc" << "click" << 0 << none << false << 2;
        QTest::newRow("cell left, Ctrl+U") << "'Solo' Tab ^U" << "click" << 0 << none << false << 2;
        QTest::newRow("Return, Ctrl+U") << "'Solo' Return ^U" << "click" << 0 << none << false << 2;
        QTest::newRow("emptied, Down") << "'Solo' Tab BackTab F2 ^A Backspace Tab Down" << "" << 0 << none << false << 2;
        QTest::newRow("emptied, click") << "'Solo' Tab BackTab F2 ^A Backspace Tab" << "click" << 0 << none << false << 2;
        QTest::newRow("click away") << "'Solo' Tab" << "click" << 0 << refused << true << 2;
        QTest::newRow("Up") << "'Solo' Tab Up" << "" << 0 << refused << true << 2;
        QTest::newRow("close: store") << "'Solo' Tab" << "close" << int(MessageBox::vbYes) << (question + refused) << true << 2;
        QTest::newRow("close: drop") << "'Solo' Tab" << "close" << int(MessageBox::vbNo) << question << false << 2;
        QTest::newRow("close: go back") << "'Solo' Tab" << "close" << int(MessageBox::vbCancel) << question << true << 2;
        QTest::newRow("close in the cell: drop") << "'Solo'" << "close" << int(MessageBox::vbNo) << question << false << 2;
        QTest::newRow("dated, close: store") << "'Solo' Tab" << "dated close" << int(MessageBox::vbYes) << question << false << 3;
        QTest::newRow("quit: drop") << "'Solo' Tab" << "quit" << int(MessageBox::vbNo) << question << false << 2;
        QTest::newRow("quit: go back") << "'Solo' Tab" << "quit" << int(MessageBox::vbCancel) << question << true << 2;
    }
    void aHalfTypedNewWorkCanBeLeft()
    {
        QFETCH(QString, keys);
        QFETCH(QString, then);
        QFETCH(int, answer);
        QFETCH(QStringList, boxes);
        QFETCH(bool, stays);
        QFETCH(int, works);
        Fixture f;
        f.p.st().developmentMode = then == "quit"; // quitting with windows open is for development builds
        WorksWindow* w = f.current();
        DataGrid* g = w->grid();
        const int newRow = 2;
        const int title = g->columnIndex("Title");
        g->view()->setFocus(Qt::TabFocusReason);
        g->setCurrentCell(newRow, title);
        press(g, keys);
        if (answer)
            f.boxes.answer(answer);
        if (then == "click")
            clickCell(g, 0, title);
        if (then == "dated close") {
            g->setCurrentCell(newRow, 0);
            press(g, "'3/4/2005' Tab");
        }
        if (then.endsWith("close"))
            w->close();
        if (then == "quit")
            f.main->close();
        QCoreApplication::processEvents();
        QCOMPARE(f.boxes.titles(), boxes);
        if (stays) {
            QVERIFY(frmCurrent::instance());
            QCOMPARE(g->currentRow(), newRow);
            QCOMPARE(g->cellText(newRow, title), QString("Solo"));
            QVERIFY(g->hasPendingChanges());
        } else if (then == "click") {
            QCOMPARE(g->currentRow(), 0);
            QCOMPARE(g->cellText(newRow, title), QString());
        } else if (then.endsWith("close") || then == "quit") {
            QTRY_VERIFY(!frmCurrent::instance());
        } else {
            QVERIFY(!g->hasPendingChanges());
        }
        if (then == "quit")
            QCOMPARE(f.main->isVisible(), stays);
        QCOMPARE(f.stored("Current.mdb", "SELECT count(*) FROM [Current]").toInt(), works);
        QCOMPARE(f.stored("Current.mdb", "SELECT count(*) FROM [Current] WHERE [Title] = 'Solo'").toInt(), works - 2);
    }

    // The key cases above again under a real window system: an X server of
    // the test's own, the xcb platform, a window manager.
    void underARealWindowSystem()
    {
        XvfbDisplay x;
        if (!x.running())
            QSKIP("Xvfb isn't installed (scripts/setup.sh installs it)");
        QString output;
        const bool passed = RunTestsUnderXcb(x.display(), {"escapeTakesBackTheEdit", "aHalfTypedNewWorkCanBeLeft"}, &output);
        QVERIFY2(passed, qPrintable(output));
        QVERIFY2(output.contains(QRegularExpression("Totals: [1-9][0-9]* passed, 0 failed, 0 skipped")), qPrintable(output));
    }

    // Ctrl+U and Ctrl+R inside an open cell are the program's Undo and Redo
    // in every grid; the editor's own keys (Ctrl+D with a selection) stay.
    void undoKeysInsideACell()
    {
        Fixture f;
        WorksWindow* w = f.current();
        DataGrid* g = w->grid();
        type(g, 0, "Subject", "Poetry", Qt::Key_unknown);
        QLineEdit* editor = editorOf(g);
        QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(editor->text(), QString("s"));
        QVERIFY(f.main->item("mnuEditRedo")->isEnabled());
        QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(editor->text(), QString("Poetry"));
        // Ctrl+D with text selected removes the text, not the record.
        editor->setSelection(0, 2);
        QTest::keyClick(editor, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(editor->text(), QString("etry"));
        QCOMPARE(f.stored("Current.mdb", "SELECT count(*) FROM [Current]"), QString("2"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(g->storeEdits());
        QCOMPARE(f.stored("Current.mdb", "SELECT [Subject] FROM [Current] WHERE [Record Number] = 1"), QString("etry"));
        w->close();
        QTRY_VERIFY(!frmCurrent::instance());

        // The associations window's grid.
        f.current()->grid()->setCurrentCell(0, 1);
        frmCurrent::instance()->grid()->dblClick();
        Assoc::frmAssociations* a = Assoc::frmAssociations::instance();
        QVERIFY(a);
        DataGrid* mg = a->marketGrid();
        type(mg, 0, "Minutiae", "note", Qt::Key_unknown);
        QTest::keyClick(editorOf(mg), Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(editorOf(mg)->text(), QString(""));
        QTest::keyClick(editorOf(mg), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(editorOf(mg)->text(), QString("note"));
    }

    // What a writer does in an evening, in one session, by keys and menus:
    // a new work typed, another edited, filters and a new sort, a transfer,
    // an association created and annotated, deleted and restored, windows
    // closed. Then every database is read back.
    void anEveningsWork()
    {
        Fixture f;
        QMenu* byTitle = f.main->findChild<QMenu*>("mnuDatabasesCurrentMenu");
        byTitle->actions()[1]->trigger(); // "&Title"
        WorksWindow* w = frmCurrent::instance();
        QVERIFY(w);
        DataGrid* g = w->grid();
        const int newRow = w->dataSource()->recordset()->recordCount();
        type(g, newRow, "Date ", "12/15/2026", Qt::Key_Tab);
        type(g, newRow, "Title", "Night Train", Qt::Key_Tab);
        type(g, newRow, "Subject", "rail");
        type(g, 1, "Subject", "poem"); // Beta; leaving the new row stored it
        f.main->item("mnuViewOnlySubmittedRecords")->trigger();
        f.main->item("mnuViewAllRecords")->trigger();
        byTitle->actions()[2]->trigger(); // "&Subject"
        QCOMPARE(w->windowTitle(), QString("Current Database -- Sorted by Subject"));

        // Alpha goes to the historical works.
        const int title = g->columnIndex("Title");
        auto rowOf = [&](const QString& t) {
            for (int r = 0; r < w->dataSource()->recordset()->recordCount(); ++r)
                if (g->cellText(r, title) == t)
                    return r;
            return -1;
        };
        g->selectRow(rowOf("Alpha"));
        f.boxes.answer(MessageBox::vbYes);
        QTest::keyClick(g->view(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(rowOf("Alpha"), -1);

        // Night Train's associations: one created, annotated, deleted and restored.
        g->setCurrentCell(rowOf("Night Train"), title);
        g->dblClick();
        Assoc::frmAssociations* a = Assoc::frmAssociations::instance();
        QVERIFY(a);
        QTRY_VERIFY(a->createButton(0)->isEnabled());
        QTimer::singleShot(0, [] {
            if (auto* c = qobject_cast<Assoc::frmCreateMktAssoc*>(QApplication::activeModalWidget()))
                c->findChild<QPushButton*>("cmdAccept")->click();
        });
        a->cmdButton_Click(0);
        DataGrid* mg = a->marketGrid();
        QCOMPARE(a->marketSource()->recordset()->recordCount(), 1);
        type(mg, 0, "Minutiae", "sent by post");
        mg->selectRow(0);
        f.boxes.answer(MessageBox::vbYes);
        QTest::keyClick(mg->view(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(a->marketSource()->recordset()->recordCount(), 0);
        f.main->item("mnuEditRestoreRecord")->trigger();
        QCOMPARE(a->marketSource()->recordset()->recordCount(), 1);
        type(mg, 0, "Minutiae", "sent by post, again");
        QVERIFY(Views::CloseChildWindow(a));
        QTRY_VERIFY(!Assoc::frmAssociations::instance());
        QTRY_VERIFY(w->parentWidget()->isEnabled());
        QVERIFY(Views::CloseChildWindow(w));
        QTRY_VERIFY(!frmCurrent::instance());

        // Every keystroke's result is in the files.
        const QString night = f.stored("Current.mdb", "SELECT [Record Number] FROM [Current] WHERE [Title] = 'Night Train'");
        QVERIFY(!night.isEmpty());
        QCOMPARE(f.stored("Current.mdb", "SELECT [Date ] || '|' || [Subject] FROM [Current] WHERE [Title] = 'Night Train'"),
                 QString("2026-12-15|rail"));
        QCOMPARE(f.stored("Current.mdb", "SELECT [Subject] FROM [Current] WHERE [Title] = 'Beta'"), QString("poem"));
        QCOMPARE(f.stored("Current.mdb", "SELECT count(*) FROM [Current]"), QString("2"));
        QCOMPARE(f.stored("Historic.mdb", "SELECT [Title] || '|' || [Record Number] FROM [Current]"), QString("Alpha|1"));
        QCOMPARE(f.stored("MktAssoc.mdb", "SELECT [Business Name] || '|' || [Contact Name] || '|' || [Minutiae] FROM [MktAssoc] "
                                          "WHERE [LinkToCurrentDb] = '" + night + "'"),
                 QString("Brook Press|Ann Lee|sent by post, again"));
        QCOMPARE(f.stored("MktAssoc.mdb", "SELECT count(*) FROM [MktAssoc]"), QString("2"));
        for (const char* file : {"Current.mdb", "Historic.mdb", "MktAssoc.mdb"})
            QCOMPARE(f.stored(file, "PRAGMA integrity_check"), QString("ok"));
    }
};

QTEST_MAIN(TestKeepEdits)
#include "tst_keepedits.moc"
