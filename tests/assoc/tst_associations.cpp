// The associations window over real database files: a work with two market
// associations and one resource association, opened from the works windows;
// its grids, editing, deletion and restoration, the comments pad and its
// file, the menu toggle, the read-only historical mode, and the way to the
// create and view windows.
#include "TestSupport.h"
#include "AssocDriver.h"
#include "../maint/MaintFixture.h"
#include "datastore/CommentsFile.h"
#include "assoc/frmAssociations.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "base/CodeMod.h"
#include "views/MenuMod.h"
#include "widgets/frmHelp.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "grid/RecordSetModel.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QtTest>
#include "assoc/frmCreateMktAssoc.h"
#include "grid/ChildWindow.h"

using namespace Assoc;
using Views::DataGrid;

namespace {

// A program folder with every database, default configuration arrays, a
// main window, and the work "Ode" (Record Number 1): two market associations
// (Brook Press through Ann Lee, Zenith Review through Bob Ray) and one
// resource association (Atlas). A second work, "Elegy", has none.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    Fixture()
    {
        CreateMainDatabasesAndDefaults();
        main = ShowMainWindow();
        p.st().helpFilePath = p.folder() + "/Qbx.hlp";
        p.st().developmentMode = true; // a layout that doesn't fit is shown
        exec("Current.mdb", "INSERT INTO [Current] ([Date ], [Title], [Subject]) VALUES ('2001-07-04', 'Ode', 's'), ('2002-01-01', 'Elegy', 's')");
        exec("Markets.mdb", "INSERT INTO [Markets] ([Business Name], [City]) VALUES ('Brook Press', 'Leeds'), ('Zenith Review', 'York')");
        exec("Contacts.mdb", "INSERT INTO [Contacts] ([First Name], [Last Name], [LinkToMarketsDb]) VALUES ('Ann', 'Lee', '1'), ('Bob', 'Ray', '2')");
        exec("Resource.mdb", "INSERT INTO [Resources] ([Date ], [Major], [Minor]) VALUES ('2000-01-01', 'Atlas', 'World')");
        exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [Contact Name], [Minutiae], [LinkToCurrentDb], "
                             "[LinkToMarketsDb], [LinkToContactsDb]) VALUES "
                             "('2003-03-01', 'Zenith Review', 'Bob Ray', 'sent', '1', '2', '2'), "
                             "('2003-02-01', 'Brook Press', 'Ann Lee', '', '1', '1', '1'), "
                             "('2003-02-01', 'Other Work Press', 'X Y', '', '2', '1', '1')");
        exec("ResAssoc.mdb", "INSERT INTO [ResAssoc] ([Date ], [Major], [Minor], [LinkToCurrentDb], [LinkToResourcesDb]) VALUES "
                             "('2003-01-01', 'Atlas', 'World', '1', '1')");
    }
    void exec(const char* file, const QString& sql)
    {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadWrite);
        db.exec(sql);
    }
    QVariant scalar(const char* file, const QString& sql)
    {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadOnly);
        return db.scalar(sql);
    }
    // Opens the works window and double-clicks the work's row.
    frmAssociations* open(const QString& title, bool current = true) { return AssocDriver::OpenAssociationsOf(title, current); }
    // Waits for the Create and Update buttons to become usable.
    static void waitForDelay(frmAssociations* w) { QTRY_VERIFY(w->updateCommentsButton()->isEnabled()); }
    bool enabled(const char* item) const { return main->item(item)->isEnabled(); }
};

// Types into a cell as the user does, leaving its editor open.
void type(DataGrid* g, int row, const char* caption, const QString& text)
{
    TypeIntoCell(g, row, caption, text, Qt::Key_unknown);
}

// The pad of a work without comments shows the notice (as its text, or
// as what an empty pad shows).
bool showsTheNotice(QPlainTextEdit* pad)
{
    return (pad->toPlainText().isEmpty() ? pad->placeholderText() : pad->toPlainText())
           == "<<No associated-comments file is present.>>";
}

QStringList columnTexts(DataGrid* g, const char* caption)
{
    QStringList out;
    const int c = g->columnIndex(caption);
    for (int r = 0; r < g->model()->rowCount(); ++r)
        if (!g->model()->isNewRow(r))
            out << g->cellText(r, c);
    return out;
}

} // namespace

class TestAssociations : public QObject {
    Q_OBJECT
private slots:
    // The associations window is the modal layer over the works window: the
    // works window can't be activated or changed until it closes, and then
    // it is active again with its commands working.
    void worksWindowWaitsUnderTheAssociations()
    {
        Fixture f;
        frmAssociations* a = f.open("Ode");
        QVERIFY(a);
        auto* works = Views::frmCurrent::instance();
        QMdiArea* area = f.main->mdiArea();
        QCOMPARE(area->activeSubWindow()->widget(), a);
        QVERIFY(!works->parentWidget()->isEnabled());
        area->activateNextSubWindow();
        QTest::keyClick(a->marketGrid()->view(), Qt::Key_Tab, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(area->activeSubWindow()->widget(), a);

        // Another work's associations open on the first request.
        frmAssociations::DisplayForm("Elegy", "2");
        QVERIFY(frmAssociations::instance());
        QCOMPARE(frmAssociations::instance()->workTitle(), QString("Elegy"));
        QVERIFY(!works->parentWidget()->isEnabled());

        QVERIFY(Views::CloseChildWindow(frmAssociations::instance()));
        QTRY_VERIFY(!frmAssociations::instance());
        QVERIFY(works->parentWidget()->isEnabled());
        QCOMPARE(area->activeSubWindow()->widget(), works);
        QVERIFY(f.enabled("mnuEditTransferRecord"));
        works->grid()->selectRow(0);
        f.boxes.shown.clear();
        f.boxes.answer(MessageBox::vbNo);
        f.main->item("mnuEditTransferRecord")->trigger();
        QCOMPARE(f.boxes.titles(), QStringList{"Transfer Record"});
    }

    // Access keys reach the window's buttons: Alt+M is not taken by the
    // hidden Maintenance menu, and Alt+U treats the untouched no-file notice
    // as an empty pad, as a click does.
    void accessKeysOfTheButtons()
    {
        Fixture f;
        frmAssociations* a = f.open("Elegy");
        QVERIFY(a);
        Fixture::waitForDelay(a);
        QVERIFY(!f.main->item("mnuMaintenance")->isVisible());
        f.boxes.answer(MessageBox::vbNo);
        QTest::keyClick(a->commentsPad(), Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(f.boxes.titles(), QStringList{"Save Associated Notes"});
        QVERIFY(!QFile::exists(f.p.dataPath("2.nts")));

        bool created = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* c = qobject_cast<frmCreateMktAssoc*>(QApplication::activeModalWidget())) {
                created = true;
                c->cmdExit->click();
            }
        });
        watch.start(10);
        QTest::keyClick(a->commentsPad(), Qt::Key_M, Qt::AltModifier);
        QTRY_VERIFY(created);
    }

    void init() { CodeMod::SetTodayForTesting(QDate(2026, 12, 15)); }
    void cleanup() { CodeMod::SetTodayForTesting(std::nullopt); }

    void showsTheWorksAssociationsAndTogglesTheMenus()
    {
        Fixture f;
        Assoc::CommentsFile::Save("1", "First line\nSecond line");
        const bool labelsBefore = f.enabled("mnuFilePrintLabels");
        frmAssociations* w = f.open("Ode");
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Current Associations for:  Ode"));
        QCOMPARE(w->mode(), frmAssociations::Mode::Current);
        QCOMPARE(w->workKey(), QString("1"));

        // Only this work's rows, sorted by date; link columns hidden.
        DataGrid* m = w->marketGrid();
        QCOMPARE(columnTexts(m, "Business Name"), QStringList({"Brook Press", "Zenith Review"}));
        QCOMPARE(columnTexts(m, "Date "), QStringList({"02/01/2003", "03/01/2003"}));
        for (int c = 0; c < m->columnCount(); ++c)
            QCOMPARE(m->columnVisible(c), c < frmAssociations::MarketFieldCount);
        DataGrid* r = w->resourceGrid();
        QCOMPARE(columnTexts(r, "Major"), QStringList({"Atlas"}));
        for (int c = 0; c < r->columnCount(); ++c)
            QCOMPARE(r->columnVisible(c), c < frmAssociations::ResourceFieldCount);
        QVERIFY(!m->allowAddNew());
        QVERIFY(m->geometry().top() < r->geometry().top());

        // The comments file, in the data font.
        QCOMPARE(w->commentsPad()->toPlainText(), QString("First line\nSecond line"));
        QCOMPARE(w->commentsPad()->font().family(), QFont("MS Sans Serif").family());
        QVERIFY(!w->commentsChanged());

        // The buttons become usable only after the delay.
        for (int i : {0, 1})
            QVERIFY(w->createButton(i)->isVisible() && !w->createButton(i)->isEnabled());
        QVERIFY(!w->updateCommentsButton()->isEnabled());
        Fixture::waitForDelay(w);
        QVERIFY(w->createButton(0)->isEnabled() && w->createButton(1)->isEnabled());
        QCOMPARE(w->createButton(0)->text(), QString("Create A &Market Association"));
        QCOMPARE(w->createButton(0)->geometry().bottom() + 1, m->geometry().top());

        // The menu toggle while it is open, undone on closing.
        QVERIFY(!f.enabled("mnuEditTransferRecord"));
        QVERIFY(!f.enabled("mnuEditFind"));
        // Of the View menu only Out Now is offered.
        QVERIFY(f.enabled("mnuView") && f.enabled("mnuViewOutNow"));
        for (const char* off : {"mnuViewAllRecords", "mnuViewOnlySubmittedRecords", "mnuViewOnlyCompleteRecords",
                                "mnuViewOnlyIncompleteRecords", "mnuViewDatabaseStatistics", "mnuViewToolbar"})
            QVERIFY2(!f.enabled(off), off);
        QVERIFY(!f.enabled("tlbFind"));
        QVERIFY(f.enabled("mnuFilePrintLabels"));
        QTest::keyClick(m->view(), Qt::Key_F1);
        QVERIFY(frmHelp::instance());
        QCOMPARE(frmHelp::instance()->topicTitle(), QString("The Associations Window"));
        w->close();
        QTRY_VERIFY(!frmAssociations::instance());
        QVERIFY(!frmHelp::instance());
        QVERIFY(f.enabled("mnuEditTransferRecord"));
        QVERIFY(f.enabled("mnuView"));
        QVERIFY(f.enabled("mnuViewAllRecords"));
        QCOMPARE(f.enabled("mnuFilePrintLabels"), labelsBefore);
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // The date and notes columns are edited, with undo; the copied columns
    // are not.
    void theDateAndNotesColumnsAreEditedWithUndo()
    {
        Fixture f;
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        for (const char* copied : {"Business Name", "Contact Name", "E-Mail"}) {
            type(m, 0, copied, "Changed");
            QVERIFY(!m->isEditing());
        }
        QCOMPARE(m->cellText(0, m->columnIndex("Business Name")), QString("Brook Press"));
        type(w->resourceGrid(), 0, "Major", "Changed");
        QVERIFY(!w->resourceGrid()->isEditing());

        type(m, 1, "Minutiae", "sent twice");
        QCOMPARE(m->currentCellText(), QString("sent twice"));
        QCOMPARE(w->activeGrid(), frmAssociations::ActiveGrid::Markets);
        f.main->item("mnuEditUndo")->trigger();
        QCOMPARE(m->currentCellText(), QString("sent"));
        f.main->item("mnuEditRedo")->trigger();
        QCOMPARE(m->currentCellText(), QString("sent twice"));
        // Moving to the other grid stores the edit.
        w->resourceGrid()->view()->setFocus(Qt::TabFocusReason);
        QCOMPARE(w->activeGrid(), frmAssociations::ActiveGrid::Resources);
        QCOMPARE(f.scalar("MktAssoc.mdb", "SELECT [Minutiae] FROM [MktAssoc] WHERE [Business Name] = 'Zenith Review'").toString(),
                 QString("sent twice"));
        // The notes column takes no more than its field's size.
        DataGrid* r = w->resourceGrid();
        type(r, 0, "Minutiae", QString(Schema::NotesLength + 1, 'x'));
        r->setCurrentCell(0, 0);
        QCOMPARE(f.boxes.titles(), QStringList({"Input Exceeds Field's Length"}));
        r->storeEdits();
        QCOMPARE(f.scalar("ResAssoc.mdb", "SELECT [Minutiae] FROM [ResAssoc]").toString(), QString());

        // A resource association's date, in the writer's order (en_GB),
        // stored as ISO text, with undo.
        const DefaultLocale inLocale("en_GB");
        f.main->item("mnuEditUndo")->trigger(); // the notes too long, taken back
        f.boxes.shown.clear();
        type(r, 0, "Date ", "2/1/2003");
        f.main->item("mnuEditUndo")->trigger();
        QCOMPARE(r->currentCellText(), QString("01/01/2003"));
        f.main->item("mnuEditRedo")->trigger();
        QVERIFY(r->storeEdits());
        QCOMPARE(f.scalar("ResAssoc.mdb", "SELECT [Date ] FROM [ResAssoc]").toString(), QString("2003-01-02"));
        QCOMPARE(r->cellText(0, r->columnIndex("Date ")), QString("02/01/2003"));
        QCOMPARE(f.boxes.titles(), QStringList());
    }

    void commentsPadRoundTripAndClosingQuestion()
    {
        Fixture f;
        frmAssociations* w = f.open("Ode");
        Fixture::waitForDelay(w);
        QPlainTextEdit* pad = w->commentsPad();
        QVERIFY(showsTheNotice(pad));
        // Leaving the pad clears the notice.
        QTRY_VERIFY(pad->hasFocus());
        w->marketGrid()->view()->setFocus(Qt::TabFocusReason);
        QVERIFY(!showsTheNotice(pad));
        QCOMPARE(pad->toPlainText(), QString());
        QVERIFY(!w->commentsChanged());

        // An empty pad is written only on request ("&No" is the default).
        w->cmdUpdateComments_Click();
        QCOMPARE(f.boxes.shown.last().message, QString("The comments pad is empty.  Save it anyway?"));
        QCOMPARE(f.boxes.shown.last().buttons, 260);
        QCOMPARE(f.boxes.shown.last().title, QString("Save Associated Notes"));
        QVERIFY(!QFile::exists(f.p.dataPath("1.nts")));

        pad->setFocus();
        QTest::keyClicks(pad, "Sent in May");
        pad->insertPlainText(QString::fromUtf8(" — café"));
        QVERIFY(w->commentsChanged());
        w->cmdUpdateComments_Click();
        QVERIFY(!w->commentsChanged());
        QFile file(f.p.dataPath("1.nts"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QString::fromUtf8("Sent in May — café").toUtf8());
        file.close();

        // Changed comments: the question on closing; "&No" keeps the file.
        QTest::keyClick(pad, Qt::Key_Return);
        QTest::keyClicks(pad, "more");
        f.boxes.answer(MessageBox::vbNo);
        w->close();
        QTRY_VERIFY(!frmAssociations::instance());
        QCOMPARE(f.boxes.shown.last().message, QString("      Your comments have changed.  Save them?"));
        QCOMPARE(f.boxes.shown.last().buttons, 4);
        QCOMPARE(*Assoc::CommentsFile::Load("1"), QString::fromUtf8("Sent in May — café"));

        // "&Yes" writes them, line ends as CR LF.
        w = f.open("Ode");
        Fixture::waitForDelay(w);
        w->commentsPad()->setPlainText("one\ntwo");
        f.boxes.answer(MessageBox::vbYes);
        w->close();
        QTRY_VERIFY(!frmAssociations::instance());
        QFile again(f.p.dataPath("1.nts"));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("one\r\ntwo"));
    }

    // A work without comments: the pad shows the notice with the caret in
    // it, and the first key the writer types (wherever the caret was put),
    // a paste, or a Backspace replaces the whole notice; the notice is never
    // written to the file. Keys that only move the caret change nothing,
    // and nothing is written or asked on closing.
    void theNoticeGivesWayToTheFirstKey_data()
    {
        QTest::addColumn<QString>("script"); // steps between "|": "type:<text>", "click", "paste:<text>" or a key's name
        QTest::addColumn<QString>("saved");  // empty: no file is written
        QTest::newRow("a key") << "type:a" << "a";
        QTest::newRow("words") << "type:Sent in May" << "Sent in May";
        QTest::newRow("a key after End") << "End|type:a" << "a";
        QTest::newRow("a key after a click in the notice") << "click|type:a" << "a";
        QTest::newRow("Return first") << "Return|type:b" << "\r\nb";
        QTest::newRow("Backspace first") << "Backspace|type:b" << "b";
        QTest::newRow("Delete first") << "Del|type:b" << "b";
        QTest::newRow("a paste") << "paste:from the clipboard" << "from the clipboard";
        QTest::newRow("a paste after a click") << "click|paste:two\nlines" << "two\r\nlines";
        QTest::newRow("keys that only move") << "Right|Right|End|Home|click" << "";
    }
    void theNoticeGivesWayToTheFirstKey()
    {
        QFETCH(QString, script);
        QFETCH(QString, saved);
        Fixture f;
        frmAssociations* w = f.open("Ode");
        Fixture::waitForDelay(w);
        QPlainTextEdit* pad = w->commentsPad();
        QTRY_VERIFY(pad->hasFocus());
        QVERIFY(showsTheNotice(pad));
        for (const QString& step : script.split('|')) {
            if (step.startsWith("type:")) {
                QTest::keyClicks(pad, step.mid(5));
            } else if (step == "click") {
                QTest::mouseClick(pad->viewport(), Qt::LeftButton, {}, pad->cursorRect(pad->textCursor()).center() + QPoint(40, 0));
            } else if (step.startsWith("paste:")) {
                QGuiApplication::clipboard()->setText(step.mid(6));
                QTest::keyClick(pad, Qt::Key_V, Qt::ControlModifier);
            } else {
                const QKeySequence key = QKeySequence::fromString(step);
                QVERIFY2(!key.isEmpty(), qPrintable(step));
                QTest::keyClick(pad, key[0].key(), key[0].keyboardModifiers());
            }
        }
        const QByteArray expected = saved.toUtf8();
        if (expected.isEmpty())
            QVERIFY(showsTheNotice(pad));
        else
            QCOMPARE(pad->toPlainText(), QString(saved).replace("\r\n", "\n"));
        QCOMPARE(w->commentsChanged(), !expected.isEmpty());
        if (!expected.isEmpty()) {
            w->cmdUpdateComments_Click();
            QCOMPARE(MaintFixture::Bytes(f.p.dataPath("1.nts")), expected);
            QCOMPARE(f.boxes.shown.size(), 0);
            return;
        }
        w->close();
        QTRY_VERIFY(!frmAssociations::instance());
        QCOMPARE(f.boxes.shown.size(), 0);
        QVERIFY(!QFile::exists(f.p.dataPath("1.nts")));
    }

    // The keys of the pad under a real X server: this program again, on an
    // Xvfb display of its own, running the pad's cases there.
    void theNoticeGivesWayUnderARealWindowSystem()
    {
        if (QGuiApplication::platformName() != "offscreen")
            QSKIP("runs the cases under xcb from an offscreen run");
        QProcess xvfb;
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        QVERIFY2(xvfb.waitForStarted(10000), "Xvfb can't be started (scripts/setup.sh installs it)");
        struct Stop {
            QProcess& p;
            ~Stop()
            {
                p.terminate();
                p.waitForFinished(5000);
            }
        } stop{xvfb};
        QByteArray display;
        while (!display.endsWith('\n') && xvfb.waitForReadyRead(10000))
            display += xvfb.readAllStandardOutput();
        QVERIFY2(!display.trimmed().isEmpty(), "Xvfb named no display");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {"theNoticeGivesWayToTheFirstKey", "commentsPadRoundTripAndClosingQuestion", "accessKeysOfTheButtons"});
        QVERIFY(run.waitForFinished(120000));
        const QByteArray out = run.readAll();
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, out.constData());
        QVERIFY2(out.contains("Totals: ") && !out.contains(" 0 passed"), out.constData());
    }

    void commentsFileRules()
    {
        TestProgram p;
        // A file from another system in Windows-1252 opens as that text.
        CodeMod::ConfirmOrCreateFolder(CodeMod::DataFolderName);
        QFile legacy(p.dataPath("7.nts"));
        QVERIFY(legacy.open(QIODevice::WriteOnly));
        legacy.write("Caf\xe9 \x93quoted\x94\r\nnext");
        legacy.close();
        QCOMPARE(*Assoc::CommentsFile::Load("7"), QString::fromUtf8("Café “quoted”\nnext"));
        QVERIFY(!Assoc::CommentsFile::Load("8"));
        // Only a record number names a comments file.
        for (const char* key : {"../Misc", "1/2", "", "x1"}) {
            QVERIFY_THROWS_EXCEPTION(QbxError, Assoc::CommentsFile::Pathname(key));
        }
        // The comments files of the folder, by number; a copy in progress,
        // another name or another case is none.
        for (const char* name : {"10.nts", "9.nts", "x1.nts", "1.NTS", "3.nts.qbx-a1b2c3", "4.nts-part", "Notes.nts"})
            p.writeDataLines(name, {"text"});
        QCOMPARE(Assoc::CommentsFile::FileNamesIn(p.dataPath()), QStringList({"7.nts", "9.nts", "10.nts"}));
    }

    void deleteAndRestoreInBothGrids()
    {
        Fixture f;
        f.p.st().cfg(Cfg::Misc, MiscCfg::WarnBeforeDelete) = "False";
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* r = w->resourceGrid();

        // Delete with no grid touched does nothing.
        QTest::keyClick(w->commentsPad(), Qt::Key_Delete);
        QCOMPARE(f.scalar("MktAssoc.mdb", "SELECT COUNT(*) FROM [MktAssoc]").toInt(), 3);

        QTest::mouseClick(m->view()->viewport(), Qt::LeftButton, {}, m->view()->visualRect(m->model()->index(0, 1)).center());
        QCOMPARE(w->activeGrid(), frmAssociations::ActiveGrid::Markets);
        m->selectRow(0);
        QTest::keyClick(m->view(), Qt::Key_Delete);
        QCOMPARE(columnTexts(m, "Business Name"), QStringList({"Zenith Review"}));
        QCOMPARE(f.scalar("MktAssoc.mdb", "SELECT COUNT(*) FROM [MktAssoc]").toInt(), 2);
        QVERIFY(f.enabled("mnuEditRestoreRecord"));

        // Clicking into the other grid: restore is off, the selection of the
        // first grid is gone.
        m->selectRow(0);
        QTest::mouseClick(r->view()->viewport(), Qt::LeftButton, {}, r->view()->visualRect(r->model()->index(0, 1)).center());
        QCOMPARE(w->activeGrid(), frmAssociations::ActiveGrid::Resources);
        QVERIFY(!f.enabled("mnuEditRestoreRecord"));
        QVERIFY(m->selectedRows().isEmpty());
        // Restoring from the resource grid refuses a market association.
        w->RestoreRecord();
        QVERIFY(f.boxes.shown.last().message.contains("MktAssoc.mdb"));
        QCOMPARE(f.scalar("MktAssoc.mdb", "SELECT COUNT(*) FROM [MktAssoc]").toInt(), 2);

        // Back in the market grid it comes back with its number and link.
        QTest::mouseClick(m->view()->viewport(), Qt::LeftButton, {}, m->view()->visualRect(m->model()->index(0, 1)).center());
        f.main->item("mnuEditRestoreRecord")->setEnabled(true);
        f.main->item("mnuEditRestoreRecord")->trigger();
        QCOMPARE(columnTexts(m, "Business Name"), QStringList({"Brook Press", "Zenith Review"}));
        QCOMPARE(f.scalar("MktAssoc.mdb", "SELECT [LinkToCurrentDb] FROM [MktAssoc] WHERE [Business Name] = 'Brook Press'").toString(),
                 QString("1"));

        // Ctrl+D in the resource grid deletes its row.
        r->view()->setFocus(Qt::TabFocusReason);
        r->selectRow(0);
        QTest::keyClick(r->view(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(f.scalar("ResAssoc.mdb", "SELECT COUNT(*) FROM [ResAssoc]").toInt(), 0);

        // Delete typed in the comments pad edits the pad, never a row.
        m->selectRow(0);
        w->commentsPad()->setPlainText("abc");
        w->commentsPad()->setFocus();
        w->commentsPad()->moveCursor(QTextCursor::Start);
        QTest::keyClick(w->commentsPad(), Qt::Key_Delete);
        QCOMPARE(w->commentsPad()->toPlainText(), QString("bc"));
        QCOMPARE(f.scalar("MktAssoc.mdb", "SELECT COUNT(*) FROM [MktAssoc]").toInt(), 3);
        f.boxes.answer(MessageBox::vbNo);
    }

    void historicalWorkIsReadOnly()
    {
        Fixture f;
        f.exec("Historic.mdb", "INSERT INTO [Current] ([Record Number], [Date ], [Title]) VALUES (5, '1990-01-01', '')");
        f.exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Business Name], [LinkToCurrentDb]) VALUES ('Old Press', '5')");
        frmAssociations* w = f.open("", false);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Historical Associations for:    [READ ONLY]"));
        QCOMPARE(w->mode(), frmAssociations::Mode::Historical);
        QTest::qWait(frmAssociations::DelayMilliseconds + 100);
        QVERIFY(!w->createButton(0)->isVisible());
        QVERIFY(!w->createButton(1)->isVisible());
        QVERIFY(!w->updateCommentsButton()->isVisible());
        QVERIFY(!w->readOnlyNote()->isVisible());

        // Typing shows the note and changes nothing.
        QPlainTextEdit* pad = w->commentsPad();
        pad->setFocus();
        QTest::keyClicks(pad, "x");
        QVERIFY(w->readOnlyNote()->isVisible());
        QVERIFY(w->readOnlyNote()->findChild<QLabel*>("lblEditMsg")->text().contains("as a \"historical\" record"));
        QVERIFY(!w->commentsChanged());

        // No edit, no deletion.
        DataGrid* m = w->marketGrid();
        type(m, 0, "Minutiae", "note");
        QVERIFY(!m->isEditing());
        m->view()->setFocus(Qt::TabFocusReason);
        m->selectRow(0);
        QTest::keyClick(m->view(), Qt::Key_Delete);
        QCOMPARE(f.boxes.shown.last().message, QString("A deletion isn't allowed for this grid."));
        QCOMPARE(f.scalar("MktAssoc.mdb", "SELECT COUNT(*) FROM [MktAssoc] WHERE [LinkToCurrentDb] = '5'").toInt(), 1);

        // Nothing is asked on closing, and no file is written.
        const int shown = f.boxes.shown.size();
        w->close();
        QTRY_VERIFY(!frmAssociations::instance());
        QCOMPARE(f.boxes.shown.size(), shown);
        QVERIFY(!QFile::exists(f.p.dataPath("5.nts")));
    }

    void printCommandsChooseTheGrid()
    {
        Fixture f;
        QStringList calls;
        frmAssociations::SetReportHook([&](Views::DataSource& s, DataGrid& g, int type, const QString& caption) {
            calls << QString("%1 %2 %3 %4").arg(s.objectName(), g.objectName()).arg(type).arg(caption);
        });
        frmAssociations::SetLabelsHook([&](Views::DataSource& s, DataGrid&, int type) { calls << QString("labels %1 %2").arg(s.objectName()).arg(type); });
        frmAssociations* w = f.open("Ode");
        f.main->item("mnuFilePrint")->trigger();
        QTableView* view = w->marketGrid()->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 1)).center());
        f.main->item("mnuFilePrint")->trigger();
        f.main->item("mnuFilePrintLabels")->trigger();
        frmAssociations::SetReportHook(nullptr);
        frmAssociations::SetLabelsHook(nullptr);
        QCOMPARE(calls, QStringList({"datResAssoc dbgResAssoc 3 Resource-Associations for Ode",
                                     "datMktAssoc dbgMktAssoc 2 Market-Associations for Ode", "labels datMktAssoc 2"}));
    }

    void saveGridParametersWritesBothFiles()
    {
        Fixture f;
        frmAssociations* w = f.open("Ode");
        w->marketGrid()->setColumnWidthTwips(1, 2400);
        w->resourceGrid()->setColumnWidthTwips(2, 1800);
        f.boxes.answer(MessageBox::vbYes);
        f.main->item("mnuSetupSaveGridParameters")->trigger();
        QCOMPARE(f.boxes.shown.last().message, QString("Save the column-widths of the grids?"));
        QCOMPARE(f.boxes.shown.last().buttons, 260);
        QStringList mkt = CodeMod::ReadFileAsAnArray(f.p.dataPath("MktAssoc.dat"));
        QStringList res = CodeMod::ReadFileAsAnArray(f.p.dataPath("ResAssoc.dat"));
        QCOMPARE(mkt.value(2), QString("2400")); // element k: column k - 1
        QCOMPARE(res.value(3), QString("1800"));
    }

    void transferKeepsAssociationsAndComments()
    {
        Fixture f;
        f.p.st().cfg(Cfg::Misc, MiscCfg::WarnBeforeTransfer) = "False";
        Assoc::CommentsFile::Save("1", "kept");
        Views::frmCurrent::DisplayForm();
        Views::frmCurrent* current = Views::frmCurrent::instance();
        current->grid()->selectRow(0); // sorted by date: Ode first
        current->TransferRecord();
        current->close();
        QTRY_VERIFY(!Views::frmCurrent::instance());

        frmAssociations* w = f.open("Ode", false);
        QVERIFY(w);
        QCOMPARE(w->workKey(), QString("1"));
        QCOMPARE(columnTexts(w->marketGrid(), "Business Name"), QStringList({"Brook Press", "Zenith Review"}));
        QCOMPARE(w->commentsPad()->toPlainText(), QString("kept"));
        w->close();
        QTRY_VERIFY(!frmAssociations::instance());
    }

    void createAndViewThroughTheirWindows()
    {
        Fixture f;
        frmAssociations* w = f.open("Elegy");
        Fixture::waitForDelay(w);
        QCOMPARE(columnTexts(w->marketGrid(), "Business Name"), QStringList({"Other Work Press"}));
        // Accept in the create window adds a row dated today for this work.
        QTimer::singleShot(0, [] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            dialog->findChild<QPushButton*>("cmdAccept")->click();
        });
        w->createButton(0)->click();
        QCOMPARE(columnTexts(w->marketGrid(), "Business Name"), QStringList({"Other Work Press", "Brook Press"}));
        QCOMPARE(columnTexts(w->marketGrid(), "Date "), QStringList({"02/01/2003", "12/15/2026"}));
        QCOMPARE(f.scalar("MktAssoc.mdb", "SELECT [LinkToCurrentDb] || '/' || [LinkToMarketsDb] || '/' || [LinkToContactsDb] "
                                          "FROM [MktAssoc] WHERE [Contact Name] = 'Ann Lee' AND [LinkToCurrentDb] = '2'").toString(),
                 QString("2/1/1"));

        // A double-click views the association's market and contact as they are now.
        f.exec("Markets.mdb", "UPDATE [Markets] SET [City] = 'Hull' WHERE [Business Name] = 'Brook Press'");
        QString shown;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            shown = dialog->findChild<QLabel*>("lblMktDisplay")->text();
            dialog->close();
        });
        w->marketGrid()->setCurrentCell(1, 1);
        w->marketGrid()->dblClick();
        QVERIFY(shown.contains("Hull"));

        // A contact removed since gives the error report and no window.
        f.exec("Contacts.mdb", "DELETE FROM [Contacts] WHERE [First Name] = 'Ann'");
        const int before = f.boxes.shown.size();
        w->marketGrid()->dblClick();
        QCOMPARE(f.boxes.shown.size(), before + 1);
        QVERIFY(f.boxes.shown.last().message.contains("Can't display the ''view-association'' form."));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestAssociations)
#include "tst_associations.moc"
