// Deleting and restoring records of the works, markets and contacts grids:
// what blocks a deletion, the confirmation, the comments file, and restoring
// the last deleted record (a work with its comments) only into the table it
// came from.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "base/CodeMod.h"
#include "datastore/CommentsFile.h"
#include "views/MenuMod.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "views/Deletion.h"
#include "views/frmDelete.h"
#include "views/frmMarkets.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace Views;

namespace {

// Each test builds its own Fixture, so it starts from a fresh program folder holding two works,
// Alpha and Beta. Members are destroyed in reverse order: the main window goes first, while the
// message recorder and the program folder it was built on still exist.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    Fixture()
    {
        {
            // The inner block ends the creator's life before the configuration is written and the
            // main window is built.
            frmCreateDatabases creator;
            for (const char* db : {"Current.mdb", "Historic.mdb", "MktAssoc.mdb", "ResAssoc.mdb", "Markets.mdb", "Contacts.mdb", "Resource.mdb"})
                creator.CreateADatabase(db);
        }
        for (Cfg c : {Cfg::Current, Cfg::Historic, Cfg::Markets, Cfg::Resource, Cfg::Contacts, Cfg::Misc})
            frmCfg::WriteDefaultCfg(c);
        main = std::make_unique<frmMain>();
        main->resize(1000, 700);
        main->show();
        MenuMod::ManageInitialMenuDefaults(1);
        // Both rows go into an empty table in one statement, so Alpha gets record number 1 and
        // Beta 2. Tests below write '1' or '2' straight into the link columns and expect those
        // titles back; changing the order here breaks them.
        exec("Current.mdb", "INSERT INTO [Current] ([Title], [Subject]) VALUES ('Alpha', 's'), ('Beta', 's')");
    }
    void exec(const char* file, const QString& sql)
    {
        // The connection is local to the call, so none of these helpers keeps the file open while
        // the window under test works on it.
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadWrite);
        db.exec(sql);
    }
    QVariant scalar(const char* file, const QString& sql)
    {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadOnly);
        return db.scalar(sql);
    }
    frmCurrent* current()
    {
        frmCurrent::DisplayForm();
        return frmCurrent::instance();
    }
    // Selects the row whose title is `title` and presses Delete.
    bool deleteWork(frmCurrent* w, const QString& title)
    {
        // The column is looked up by name, so the helper doesn't depend on where Title stands in
        // the grid.
        const int col = w->grid()->columnIndex(QStringLiteral("Title"));
        for (int r = 0; r < w->dataSource()->recordset()->recordCount(); ++r)
            if (w->grid()->cellText(r, col) == title) {
                // Selections left from earlier calls must go first: with two rows selected the
                // delete key is refused, as selectionRules shows.
                w->grid()->clearSelectedRows();
                w->grid()->selectRow(r);
                return HandleDeleteKey(QStringLiteral("Current.mdb"), *w->dataSource(), *w->grid());
            }
        // False also stands for "no such title", so a caller expecting a refusal has to check the
        // table or the message as well. When titles repeat, the loop has already acted on the
        // first match.
        return false;
    }
};

} // namespace

class TestDelete : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test and each data row. The hook set in
    // workWithAssociationsIsBlocked captures that function's locals by reference, so it must not
    // survive into the next run.
    void init() { frmDelete::SetShowHook({}); }

    void workWithAssociationsIsBlocked_data()
    {
        QTest::addColumn<int>("markets");
        QTest::addColumn<int>("resources");
        QTest::addColumn<QString>("firstLine");
        // One market and no resource make one association and the singular "record"; the next
        // row's 2 + 1 = 3 need the plural "records".
        QTest::newRow("one") << 1 << 0 << "       The work you have chosen for deletion is associated with the record shown below it.";
        QTest::newRow("three") << 2 << 1 << "       The work you have chosen for deletion is associated with the records shown below it.";
    }
    void workWithAssociationsIsBlocked()
    {
        QFETCH(int, markets);
        QFETCH(int, resources);
        QFETCH(QString, firstLine);
        Fixture f;
        // Kept as text because the link columns of the association tables are filled with the
        // record number as a string.
        const QString n = f.scalar("Current.mdb", "SELECT [Record Number] FROM [Current] WHERE [Title] = 'Alpha'").toString();
        for (int i = 0; i < markets; ++i)
            f.exec("MktAssoc.mdb", QStringLiteral("INSERT INTO [MktAssoc] ([Business Name], [LinkToCurrentDb]) VALUES ('Mag %1', '%2')").arg(i).arg(n));
        // Major is left empty on purpose, to bring out the placeholder text expected for the
        // resource node below.
        for (int i = 0; i < resources; ++i)
            f.exec("ResAssoc.mdb", QStringLiteral("INSERT INTO [ResAssoc] ([Major], [LinkToCurrentDb]) VALUES ('', '%1')").arg(n));
        QStringList nodes;
        QString msg, title;
        // The hook runs inside deleteWork, while the form exists. It just copies texts into locals
        // and leaves the checks for later: a failing QCOMPARE returns from the function it stands
        // in, which here would be the lambda and not the test.
        frmDelete::SetShowHook([&](frmDelete& d) {
            QTreeWidgetItem* root = d.tree()->topLevelItem(0);
            nodes << root->text(0);
            for (int i = 0; i < root->childCount(); ++i)
                nodes << root->child(i)->text(0);
            msg = d.message()->text();
            title = d.findChild<QLabel*>("lblControlBar")->text();
        });
        frmCurrent* w = f.current();
        QVERIFY(!f.deleteWork(w, "Alpha"));
        // One root plus one child for each association: 1 + 1 + 0 = 2 for the first row, 1 + 2 + 1
        // = 4 for the second. If the hook never ran the list is empty and the test stops here,
        // before first() and at() would reach into it.
        QCOMPARE(nodes.size(), 1 + markets + resources);
        QCOMPARE(nodes.first(), QStringLiteral("Work Title:  Alpha"));
        QCOMPARE(nodes.at(1), QStringLiteral("Market-Association:  Mag 0"));
        // Resource associations are listed after the market ones, so the last node is the
        // resource.
        if (resources)
            QCOMPARE(nodes.last(), QStringLiteral("Resource-Association:  [Major Isn't Present]"));
        QCOMPARE(msg.section('\n', 0, 0), firstLine);
        QCOMPARE(title, QStringLiteral("   Can't Delete The Work"));
        QCOMPARE(f.scalar("Current.mdb", "SELECT COUNT(*) FROM [Current]").toInt(), 2);
    }

    void marketAndContactBlockers()
    {
        Fixture f;
        // The first market gets record number 1, which is what the contact's LinkToMarketsDb
        // refers to.
        f.exec("Markets.mdb", "INSERT INTO [Markets] ([Business Name]) VALUES ('Press')");
        f.exec("Contacts.mdb", "INSERT INTO [Contacts] ([First Name], [Last Name], [LinkToMarketsDb]) VALUES ('Ann', 'Lee', '1')");
        RecordSet markets(f.p.dataPath("Markets.mdb"), "Markets", Where(), "Business Name");
        // The last argument is the row in the sorted record set, counted from 0, not the record
        // number.
        Deletion::Blockers b = Deletion::CheckBlocking("Markets.mdb", markets, 0);
        QVERIFY(b.blocked());
        QCOMPARE(b.root.text, QStringLiteral("Market is:  Press"));
        // value(0) yields an empty node when there are no children, so a missing blocker shows up
        // as a failed comparison and not as an access out of range.
        QCOMPARE(b.root.children.value(0).text, QStringLiteral("Contact is:  Ann Lee"));
        QCOMPARE(b.title, QStringLiteral("   Can't Delete The Market"));

        RecordSet contacts(f.p.dataPath("Contacts.mdb"), "Contacts", Where(), "Last Name");
        // Ann Lee's own link to a market doesn't keep her from being deleted; the association
        // added next does.
        QVERIFY(!Deletion::CheckBlocking("Contacts.mdb", contacts, 0).blocked());
        f.exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Business Name], [LinkToCurrentDb], [LinkToContactsDb]) VALUES ('Press', '1', '1')");
        b = Deletion::CheckBlocking("Contacts.mdb", contacts, 0);
        QCOMPARE(b.root.children.size(), 1);
        // The tree is one level deeper here: contact, then association, then the work.
        // LinkToCurrentDb '1' is resolved to the title Alpha.
        QCOMPARE(b.root.children[0].children.value(0).text, QStringLiteral("Current Work is:  Alpha"));
        QCOMPARE(b.message.section('\n', 1, 1), QStringLiteral("       The associated record must be deleted before the contact may be deleted."));

        // A market without contacts that a work was sent to is kept too.
        f.exec("Markets.mdb", "INSERT INTO [Markets] ([Business Name]) VALUES ('Web Form Review')");
        // LinkToMarketsDb '2' is the market just inserted, and the empty LinkToContactsDb makes
        // this an association with the market itself.
        f.exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Business Name], [LinkToCurrentDb], [LinkToMarketsDb], [LinkToContactsDb]) "
                               "VALUES ('Web Form Review', '1', '2', '')");
        // A new record set, since the one above was opened before the second market existed.
        // Sorted by name, Press is row 0 and Web Form Review row 1.
        RecordSet again(f.p.dataPath("Markets.mdb"), "Markets", Where(), "Business Name");
        b = Deletion::CheckBlocking("Markets.mdb", again, 1);
        QVERIFY(b.blocked());
        QCOMPARE(b.root.text, QStringLiteral("Market is:  Web Form Review"));
        QCOMPARE(b.root.children.size(), 1);
        QCOMPARE(b.root.children[0].text, QStringLiteral("Current-Association is for:  Alpha"));
        QVERIFY(b.message.contains("Associations made with the market itself (without a contact) must be removed too."));
    }

    void resourceWithAssociationsIsBlocked()
    {
        Fixture f;
        // Inserted against the sort order on purpose: row 0 has record number 2 and row 1 has
        // number 1, so a mix-up of row and record number would give the wrong answer in both
        // checks.
        f.exec("Resource.mdb", "INSERT INTO [Resources] ([Major], [Minor]) VALUES ('Maps', 'Coast'), ('Atlas', 'World')");
        f.exec("ResAssoc.mdb", "INSERT INTO [ResAssoc] ([Major], [LinkToCurrentDb], [LinkToResourcesDb]) VALUES ('Maps', '2', '1')");
        RecordSet resources(f.p.dataPath("Resource.mdb"), "Resources", Where(), "Major");
        // Sorted by Major: Atlas (2) is free, Maps (1) is used by the work Beta.
        QVERIFY(!Deletion::CheckBlocking("Resource.mdb", resources, 0).blocked());
        Deletion::Blockers b = Deletion::CheckBlocking("Resource.mdb", resources, 1);
        QVERIFY(b.blocked());
        QCOMPARE(b.root.children.size(), 1);
        QVERIFY(b.message.contains("resource"));
    }

    void deleteWithAndWithoutWarning_data()
    {
        QTest::addColumn<bool>("warn");
        QTest::newRow("warning on") << true;
        QTest::newRow("warning off") << false;
    }
    void deleteWithAndWithoutWarning()
    {
        QFETCH(bool, warn);
        Fixture f;
        // Configuration values are text, hence "True" and "False" and not a bool.
        f.p.st().cfg(Cfg::Misc, MiscCfg::WarnBeforeDelete) = warn ? "True" : "False";
        const QString n = f.scalar("Current.mdb", "SELECT [Record Number] FROM [Current] WHERE [Title] = 'Alpha'").toString();
        // The comments file is named after the record number, so it can be found again only if a
        // restored work keeps its number.
        const QString notes = CodeMod::CreateDataFolderPathname(n + ".nts");
        Assoc::CommentsFile::Save(n, "Sent to Brook Press\nasked for a rewrite");
        frmCurrent* w = f.current();
        if (warn) {
            // The answer is given before the key is pressed because the question is asked and
            // answered inside deleteWork. Answering No must leave both works in place; the Yes
            // given afterwards serves the second attempt.
            f.boxes.answer(MessageBox::vbNo);
            f.deleteWork(w, "Alpha");
            QCOMPARE(f.scalar("Current.mdb", "SELECT COUNT(*) FROM [Current]").toInt(), 2);
            f.boxes.answer(MessageBox::vbYes);
        }
        f.deleteWork(w, "Alpha");
        QCOMPARE(f.scalar("Current.mdb", "SELECT COUNT(*) FROM [Current] WHERE [Title] = 'Alpha'").toInt(), 0);
        QVERIFY(!QFile::exists(notes));
        // Both sides are bools. With the warning off, the last box must be this notice, true ==
        // true; with it on, the last box must be something else, false == false.
        QCOMPARE(f.boxes.shown.last().message == QStringLiteral("Record deleted as requested."), !warn);
        QVERIFY(f.main->item("mnuEditRestoreRecord")->isEnabled());

        // Restore puts it back with the same number, once, and its comments with it.
        QVERIFY(Deletion::RestoreLastRecord(*w->dataSource(), *w->grid(), Cfg::Current, 7));
        // Looking the work up by its old number proves that the number was kept, not just the
        // title.
        QCOMPARE(f.scalar("Current.mdb", QStringLiteral("SELECT [Title] FROM [Current] WHERE [Record Number] = %1").arg(n)).toString(), QStringLiteral("Alpha"));
        QCOMPARE(Assoc::CommentsFile::Load(n), std::optional<QString>("Sent to Brook Press\nasked for a rewrite"));
        QCOMPARE(w->dataSource()->recordset()->recordCount(), 2);
        // A restored record can't be restored a second time: the menu item, enabled by the
        // deletion, is disabled again.
        QVERIFY(!f.main->item("mnuEditRestoreRecord")->isEnabled());
    }

    // Deleting the last record keeps the maintenance columns on show when
    // they are shown; a deletion the engine refuses says so.
    void lastRecordAndAFailedDeletion()
    {
        Fixture f;
        f.p.st().cfg(Cfg::Misc, MiscCfg::WarnBeforeDelete) = "False";
        // Set before the window opens, so that the grid comes up with the maintenance columns on
        // show.
        f.p.st().gShowMaintColumns = true;
        frmCurrent* w = f.current();
        QVERIFY(w->grid()->columnVisible(7));
        for (int r = 0; r < 2; ++r) // the rows are read before the file is locked
            w->grid()->cellText(r, 1);
        {
            // BEGIN EXCLUSIVE on a second connection holds the file's lock until the ROLLBACK, so
            // the deletion in between can't be written.
            Engine::Database locker(f.p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
            locker.exec("BEGIN EXCLUSIVE");
            f.deleteWork(w, "Beta");
            QVERIFY(f.boxes.shown.last().message.contains("The deletion failed."));
            locker.exec("ROLLBACK");
        }
        QCOMPARE(f.scalar("Current.mdb", "SELECT COUNT(*) FROM [Current]").toInt(), 2);
        // The same work again, now without the lock: a failed attempt must leave it deletable.
        // Alpha then empties the table, the case in which the columns must stay on show.
        f.deleteWork(w, "Beta");
        f.deleteWork(w, "Alpha");
        QCOMPARE(f.scalar("Current.mdb", "SELECT COUNT(*) FROM [Current]").toInt(), 0);
        QVERIFY(w->grid()->columnVisible(7));
        f.p.st().gShowMaintColumns = false;
    }

    // A deletion leaves the view where it was: every row above the deleted
    // one stays at its place on the screen and the next record moves up into
    // the deleted one's place, so that a double-click where the writer looks
    // lands on the record they see there.
    void theRowsAboveStayWhereTheyWere_data()
    {
        // The row to bring to the top of the view; -1 scrolls to the end. A -1 for the second
        // column means the last record.
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("below"); // the deleted row, counted from the top row shown
        QTest::newRow("a row in the middle of the view") << 30 << 5;
        QTest::newRow("the first row shown") << 12 << 0;
        QTest::newRow("the last record") << -1 << -1;
    }
    void theRowsAboveStayWhereTheyWere()
    {
        QFETCH(int, top);
        QFETCH(int, below);
        Fixture f;
        f.p.st().cfg(Cfg::Misc, MiscCfg::WarnBeforeDelete) = "False";
        // Builds one INSERT with 80 value lists, Work 00 to Work 79. With Alpha and Beta that
        // makes 82 records, and each title occurs once, so a title identifies its row.
        QString values;
        for (int i = 0; i < 80; ++i)
            values += QString("%1('Work %2', 's')").arg(i ? ", " : "").arg(i, 2, 10, QChar('0'));
        f.exec("Current.mdb", "INSERT INTO [Current] ([Title], [Subject]) VALUES " + values);
        frmCurrent* w = f.current();
        QTableView* view = w->grid()->view();
        const int col = w->grid()->columnIndex(QStringLiteral("Title"));
        const int count = w->dataSource()->recordset()->recordCount();
        if (top < 0)
            view->scrollToBottom();
        else
            view->scrollTo(view->model()->index(top, col), QAbstractItemView::PositionAtTop);
        // Lets the view carry out pending layout and scrolling before positions are read from it.
        QCoreApplication::processEvents();
        // The top row is read back from the view, not taken from `top`. With 30 at the top and
        // `below` 5, row 35 is deleted; for the last record it is 82 - 1 = 81.
        const int first = view->rowAt(0);
        const int deleted = below < 0 ? count - 1 : first + below;
        // Reads the titles on screen from top to bottom, stepping by the height of row 0, which
        // assumes rows of equal height. It asks the view afresh at each call, so it serves both
        // before and after the deletion.
        const auto shown = [&] {
            QStringList out;
            for (int y = 0; y < view->viewport()->height(); y += view->rowHeight(0))
                out << w->grid()->cellText(view->rowAt(y), col);
            return out;
        };
        const QStringList before = shown();
        // Fetched before the deletion, after which the same row number stands for another record.
        const QString title = w->grid()->cellText(deleted, col);
        f.deleteWork(w, title);
        QCOMPARE(w->dataSource()->recordset()->recordCount(), count - 1);
        QCoreApplication::processEvents();
        const QStringList after = shown();
        const int place = deleted - first;
        // For place 5, positions 0 to 4 must be unchanged and position 5 must show what stood at
        // 6. For place 0 the first comparison is of two empty lists and the second carries the
        // check.
        if (below >= 0) {
            QCOMPARE(after.mid(0, place), before.mid(0, place));
            QCOMPARE(after.value(place), before.value(place + 1));
        } else {
            // The view can't scroll past the end of the list: with the last
            // record gone the rows above move down one place, together.
            QCOMPARE(after.mid(1, place), before.mid(0, place));
        }
        QVERIFY(!after.contains(title));
    }

    void restoreRefusesAnotherTable()
    {
        Fixture f;
        f.p.st().cfg(Cfg::Misc, MiscCfg::WarnBeforeDelete) = "False";
        frmCurrent* w = f.current();
        f.deleteWork(w, "Beta");
        // A data source on Markets while the buffered record comes from Current: the two tables
        // differ, and that alone must lead to the refusal.
        DataSource markets("datMarkets");
        markets.setDatabaseName(f.p.dataPath("Markets.mdb"));
        markets.setRecordSource("Markets", Where(), "Business Name");
        markets.refresh();
        QVERIFY(!Deletion::RestoreLastRecord(markets, *w->grid(), Cfg::Markets, 11));
        QCOMPARE(f.boxes.shown.last().message, QString("The last deleted record came from Current.mdb and can only be restored in that database's window."));
        QCOMPARE(f.scalar("Markets.mdb", "SELECT COUNT(*) FROM [Markets]").toInt(), 0);
        // The refusal leaves the buffer filled, so the work can still be restored in its own
        // window.
        QCOMPARE(Deletion::BufferedTable(), QStringLiteral("Current"));
    }

    void selectionRules()
    {
        Fixture f;
        frmCurrent* w = f.current();
        w->grid()->clearSelectedRows();
        // With no row selected the call returns true although nothing is deleted, so the result
        // doesn't tell whether a record is gone.
        QVERIFY(HandleDeleteKey("Current.mdb", *w->dataSource(), *w->grid()));
        w->grid()->selectRow(0);
        // The second argument adds the row to the selection, giving the 2 that the message
        // reports.
        w->grid()->selectRow(1, true);
        QVERIFY(!HandleDeleteKey("Current.mdb", *w->dataSource(), *w->grid()));
        QCOMPARE(f.boxes.shown.last().message,
                 QStringLiteral("         The program will only delete one record at a time and you have selected 2 records."));
        QCOMPARE(f.scalar("Current.mdb", "SELECT COUNT(*) FROM [Current]").toInt(), 2);
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestDelete)
#include "tst_delete.moc"
