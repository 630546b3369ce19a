// The Markets and Resources windows over real database files: display, sort
// and menus, the copies of a market's name and a resource's headings kept in
// step in the linked databases (and only there), the commands, and saving
// grid parameters.
#include "TestSupport.h"
#include "views/frmMarkets.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "views/MenuMod.h"
#include "widgets/frmHelp.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "views/frmMarkets.h"
#include "views/frmResources.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QtTest>

using namespace Views;

namespace {

// A program folder with the five databases of the address book and the
// associations, their default configuration arrays, and a main window.
//
// Markets: 1 "Acme" (City "Zurich"), 2 "Other" (City "Boston").
// Contacts: two of Acme, one of Other, one without a market.
// Market associations: three of Acme, one of Other, one linked to "11"
// (a number that merely starts like Acme's).
// Resources: 1 (Major "Maps"), 2 (Major "Atlases"); two associations of
// resource 1, one of resource 2.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    Fixture()
    {
        {
            frmCreateDatabases creator;
            for (const char* db : {"Markets.mdb", "Resource.mdb", "Contacts.mdb", "MktAssoc.mdb", "ResAssoc.mdb"})
                creator.CreateADatabase(db);
        }
        for (Cfg c : {Cfg::Markets, Cfg::Resource, Cfg::Contacts, Cfg::MktAssoc, Cfg::ResAssoc, Cfg::Misc})
            frmCfg::WriteDefaultCfg(c);
        CodeMod::CreateHelpPathname();
        main = std::make_unique<frmMain>();
        main->resize(1000, 700);
        main->show();
        MenuMod::ManageInitialMenuDefaults(1);

        exec("Markets.mdb", "INSERT INTO [Markets] ([Business Name], [City]) VALUES ('Acme', 'Zurich'), ('Other', 'Boston')");
        exec("Contacts.mdb", "INSERT INTO [Contacts] ([Last Name], [Business Name], [LinkToMarketsDb]) VALUES "
                             "('Ames', 'Acme', '1'), ('Bell', 'Acme', '1'), ('Cole', 'Other', '2'), ('Dunn', '', '')");
        exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES "
                             "('2001-01-01', 'Acme', '1', '1'), ('2001-01-02', 'Acme', '2', '1'), ('2001-01-03', 'Acme', '3', '1'), "
                             "('2001-01-04', 'Other', '1', '2'), ('2001-01-05', 'Eleven', '1', '11')");
        exec("Resource.mdb", "INSERT INTO [Resources] ([Date ], [Major], [Minor], [Reference], [Minutiae]) VALUES "
                             "('2002-02-02', 'Maps', 'Old', 'Shelf', 'x'), ('2003-03-03', 'Atlases', 'New', 'Desk', 'y')");
        exec("ResAssoc.mdb", "INSERT INTO [ResAssoc] ([Date ], [Major], [Minor], [Reference], [Minutiae], [LinkToCurrentDb], [LinkToResourcesDb]) VALUES "
                             "('2002-02-02', 'Maps', 'Old', 'Shelf', 'a', '1', '1'), ('2002-02-02', 'Maps', 'Old', 'Shelf', 'b', '2', '1'), "
                             "('2003-03-03', 'Atlases', 'New', 'Desk', 'c', '1', '2')");
    }
    void exec(const QString& dbFile, const QString& sql)
    {
        Engine::Database(p.dataPath(dbFile), Engine::Database::OpenMode::ReadWrite).exec(sql);
    }
    // One column of a table, in rowid order, "<null>" for NULL.
    QStringList column(const QString& dbFile, const QString& table, const QString& field)
    {
        Engine::Database db(p.dataPath(dbFile), Engine::Database::OpenMode::ReadOnly);
        Engine::Statement st = db.prepare("SELECT [" + field + "] FROM [" + table + "] ORDER BY rowid");
        QStringList out;
        while (st.step())
            out << (st.isNull(0) ? QString("<null>") : st.text(0));
        return out;
    }
    frmMarkets* openMarkets(const QString& sort = "Business Name")
    {
        p.st().cfg(Cfg::Markets, 0) = sort;
        frmMarkets::DisplayForm();
        return frmMarkets::instance();
    }
    frmResources* openResources(const QString& sort = "Date ")
    {
        p.st().cfg(Cfg::Resource, 0) = sort;
        frmResources::DisplayForm();
        return frmResources::instance();
    }
};

// Types `text` into a cell and leaves the row, as the user would.
bool typeAndStore(DataGrid* g, int row, const QString& caption, const QString& text)
{
    g->setCurrentCell(row, g->columnIndex(caption));
    g->setCurrentCellText(text);
    return g->storeEdits();
}

int rowOf(DataGrid* g, const QString& caption, const QString& text)
{
    const int c = g->columnIndex(caption);
    for (int r = 0; r < g->view()->model()->rowCount(); ++r)
        if (g->cellText(r, c) == text)
            return r;
    return -1;
}

} // namespace

class TestMarkets : public QObject {
    Q_OBJECT
private slots:
    void marketsDisplaySortAndMenus()
    {
        Fixture f;
        f.p.st().cfg(Cfg::Markets, 2) = "1800";
        QMenu* markets = f.main->findChild<QMenu*>("mnuDatabasesMarketsMenu");
        QVERIFY(markets);
        markets->actions()[4]->trigger(); // "&City"
        frmMarkets* w = frmMarkets::instance();
        QVERIFY(w);
        QCOMPARE(f.p.st().cfg(Cfg::Markets, 0), QString("City"));
        QCOMPARE(w->windowTitle(), QString("Markets Database -- Sorted by City"));
        QCOMPARE(w->dataSource()->recordSource(), QString(" SELECT * FROM [Markets]  ORDER BY [City]"));
        DataGrid* g = w->grid();
        QCOMPARE(g->objectName(), QString("dbgMarkets"));
        QCOMPARE(g->caption(), QString("All Records Shown"));
        QCOMPARE(g->cellText(0, 0), QString("Other"));
        QCOMPARE(g->cellText(1, 0), QString("Acme"));
        QVERIFY(g->columnVisible(10));
        QVERIFY(!g->columnVisible(11)); // Record Number
        QCOMPARE(qRound(g->columnWidthTwips(1) / 15.0), 120);
        QVERIFY(g->allowAddNew() && g->allowUpdate());
        QCOMPARE(w->findChild<QLabel*>("lblSearchResultsMsg")->height(), CodeMod::TwipsToPixelsY(300));
        // The markets window's menus; closing puts the designed state back.
        QVERIFY(f.main->item("mnuFilePrintLabels")->isEnabled());
        QVERIFY(f.main->item("mnuSetupSaveGridParameters")->isEnabled());
        QVERIFY(!f.main->item("mnuDatabases")->isEnabled());
        QVERIFY(!f.main->item("tlbR")->isEnabled());
        w->close();
        QTRY_VERIFY(!frmMarkets::instance());
        QVERIFY(f.main->item("tlbR")->isEnabled());
        QVERIFY(!f.main->item("mnuFilePrintLabels")->isEnabled());
    }

    void resourcesOpenFromTheLetterButton()
    {
        Fixture f;
        f.main->item("tlbR")->trigger();
        frmResources* w = frmResources::instance();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Resources Database -- Sorted By Date "));
        DataGrid* g = w->grid();
        QCOMPARE(g->objectName(), QString("dbgResources"));
        QCOMPARE(g->cellText(0, 0), QString("02/02/2002"));
        QCOMPARE(g->cellText(1, 1), QString("Atlases"));
        QVERIFY(!g->columnVisible(5));
        QVERIFY(!f.main->item("mnuFilePrintLabels")->isEnabled()); // resources have no labels
        QVERIFY(f.main->item("mnuEditInsertTodaysDate")->isEnabled());
        // Find is offered here too, from the menu and the toolbar.
        QVERIFY(f.main->item("mnuEditFind")->isEnabled());
        QVERIFY(f.main->item("tlbFind")->isEnabled());
        int finds = 0;
        LinkedRecordsWindow::SetFindHook([&](LinkedRecordsWindow& window) { finds += &window == w; });
        f.main->item("mnuEditFind")->trigger();
        QCOMPARE(finds, 1);
        LinkedRecordsWindow::SetFindHook(nullptr);
        w->close();
        QTRY_VERIFY(!frmResources::instance());
        // Sorted by Major from the menu, the same window type opens afresh.
        f.main->findChild<QMenu*>("mnuDatabasesResourcesMenu")->actions()[1]->trigger(); // "&Major"
        QCOMPARE(frmResources::instance()->grid()->cellText(0, 1), QString("Atlases"));
    }

    void renamingAMarketChangesExactlyItsCopies()
    {
        Fixture f;
        frmMarkets* w = f.openMarkets("City"); // Acme is the second row
        DataGrid* g = w->grid();
        const int acme = rowOf(g, "Business Name", "Acme");
        QCOMPARE(acme, 1);
        QVERIFY(typeAndStore(g, acme, "Business Name", "Acme Press"));
        QCOMPARE(f.column("Markets.mdb", "Markets", "Business Name"), QStringList({"Acme Press", "Other"}));
        QCOMPARE(f.column("MktAssoc.mdb", "MktAssoc", "Business Name"),
                 QStringList({"Acme Press", "Acme Press", "Acme Press", "Other", "Eleven"}));
        QCOMPARE(f.column("Contacts.mdb", "Contacts", "Business Name"), QStringList({"Acme Press", "Acme Press", "Other", ""}));
        QVERIFY(f.boxes.shown.isEmpty());

        // Another column of the market changes no copy.
        QVERIFY(typeAndStore(g, acme, "City", "Basel"));
        QCOMPARE(f.column("Contacts.mdb", "Contacts", "Business Name"), QStringList({"Acme Press", "Acme Press", "Other", ""}));

        // An emptied name is copied as empty text, not as a missing value.
        QVERIFY(typeAndStore(g, rowOf(g, "Business Name", "Other"), "Business Name", ""));
        QCOMPARE(f.column("MktAssoc.mdb", "MktAssoc", "Business Name").value(3), QString(""));
        QCOMPARE(f.column("Contacts.mdb", "Contacts", "Business Name").value(2), QString(""));

        // A market without links changes nothing else.
        f.exec("Markets.mdb", "INSERT INTO [Markets] ([Business Name], [City]) VALUES ('Lone', 'Athens')");
        frmMarkets::DisplayForm();
        QVERIFY(typeAndStore(g, rowOf(g, "Business Name", "Lone"), "Business Name", "Alone"));
        QCOMPARE(f.column("MktAssoc.mdb", "MktAssoc", "Business Name"),
                 QStringList({"Acme Press", "Acme Press", "Acme Press", "", "Eleven"}));
        QCOMPARE(f.column("Contacts.mdb", "Contacts", "Business Name"), QStringList({"Acme Press", "Acme Press", "", ""}));
    }

    void aNewMarketRowUpdatesNoCopies()
    {
        Fixture f;
        // Records a careless update could reach: empty links, and the number
        // the new market is about to receive.
        f.exec("Contacts.mdb", "INSERT INTO [Contacts] ([Last Name], [Business Name], [LinkToMarketsDb]) VALUES ('Eyre', 'Soon', '3')");
        frmMarkets* w = f.openMarkets();
        DataGrid* g = w->grid();
        const int newRow = g->view()->model()->rowCount() - 1;
        QVERIFY(typeAndStore(g, newRow, "Business Name", "Brand New"));
        QCOMPARE(f.column("Markets.mdb", "Markets", "Business Name"), QStringList({"Acme", "Other", "Brand New"}));
        QCOMPARE(f.column("Markets.mdb", "Markets", "Record Number").value(2), QString("3"));
        QCOMPARE(f.column("Contacts.mdb", "Contacts", "Business Name"), QStringList({"Acme", "Acme", "Other", "", "Soon"}));
        QCOMPARE(f.column("MktAssoc.mdb", "MktAssoc", "Business Name"), QStringList({"Acme", "Acme", "Acme", "Other", "Eleven"}));
    }

    void aFailedCopyChangesNoCopyAndKeepsTheValue()
    {
        Fixture f;
        // The contacts file refuses every change of a business name; the
        // associations, updated first in the same transaction, roll back.
        f.exec("Contacts.mdb", "CREATE TRIGGER refuse BEFORE UPDATE OF [Business Name] ON [Contacts] "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        frmMarkets* w = f.openMarkets();
        DataGrid* g = w->grid();
        QVERIFY(typeAndStore(g, 0, "Business Name", "Acme Press"));
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].title, QString("Error"));
        QVERIFY(f.boxes.shown[0].message.contains("frmMarkets.dbgMarkets_BeforeColUpdate"));
        QVERIFY(f.boxes.shown[0].message.contains("The linked records in the other databases keep their earlier value."));
        // The error names the file that refused, not the connection's first file.
        QVERIFY(f.boxes.shown[0].message.contains("in the database ''Contacts.mdb''"));
        QVERIFY(!f.boxes.shown[0].message.contains("''MktAssoc.mdb''"));
        QCOMPARE(f.column("MktAssoc.mdb", "MktAssoc", "Business Name"), QStringList({"Acme", "Acme", "Acme", "Other", "Eleven"}));
        QCOMPARE(f.column("Contacts.mdb", "Contacts", "Business Name"), QStringList({"Acme", "Acme", "Other", ""}));
        QCOMPARE(f.column("Markets.mdb", "Markets", "Business Name"), QStringList({"Acme Press", "Other"}));
    }

    // The contacts file held by another program (the stock sqlite3 tool)
    // while a market is renamed: the message names that file and says in
    // words that it is in use, without the statement; no copy changes and
    // the cell keeps the new name.
    void aRenameWithTheContactsInUseNamesThatFile()
    {
        Fixture f;
        frmMarkets* w = f.openMarkets();
        DataGrid* g = w->grid();
        HeldByAnotherProgram other(f.p.dataPath("Contacts.mdb"));
        QVERIFY(other.holding());
        QVERIFY(typeAndStore(g, 0, "Business Name", "Acme Press"));
        other.release();
        QCOMPARE(f.boxes.shown.size(), 1);
        const QString m = f.boxes.shown[0].message;
        QVERIFY2(m.contains("The database ''Contacts.mdb''") && m.contains("is in use by another program"), qPrintable(m));
        for (const char* never : {"MktAssoc.mdb", "ATTACH", "[ContactsDb]", "database is locked"})
            QVERIFY2(!m.contains(never), never);
        QCOMPARE(f.column("MktAssoc.mdb", "MktAssoc", "Business Name"), QStringList({"Acme", "Acme", "Acme", "Other", "Eleven"}));
        QCOMPARE(f.column("Contacts.mdb", "Contacts", "Business Name"), QStringList({"Acme", "Acme", "Other", ""}));
        QCOMPARE(g->cellText(0, g->columnIndex("Business Name")), QString("Acme Press"));
    }

    void resourceCopies_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("copied"); // what resource 1's associations hold afterwards
        QTest::addColumn<bool>("refused");
        // An association's date is its own: the resource's isn't copied over it.
        QTest::newRow("date") << "Date " << "1/2/1999" << "2002-02-02" << false;
        QTest::newRow("date emptied") << "Date " << "" << "2002-02-02" << false;
        QTest::newRow("date invalid") << "Date " << "13/45/1999" << "2002-02-02" << true;
        QTest::newRow("two-digit year") << "Date " << "1/2/99" << "2002-02-02" << true;
        QTest::newRow("major") << "Major" << "Charts" << "Charts" << false;
        QTest::newRow("minor") << "Minor" << "Older" << "Older" << false;
        QTest::newRow("reference") << "Reference" << "" << "" << false;
        QTest::newRow("minutiae is not copied") << "Minutiae" << "zzz" << "a" << false;
    }

    void resourceCopies()
    {
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        QFETCH(QString, copied);
        QFETCH(bool, refused);
        Fixture f;
        const QStringList before = f.column("ResAssoc.mdb", "ResAssoc", caption);
        frmResources* w = f.openResources("Major"); // resource 1 ("Maps") is the second row
        DataGrid* g = w->grid();
        QCOMPARE(typeAndStore(g, 1, caption, typed), !refused);
        const QStringList after = f.column("ResAssoc.mdb", "ResAssoc", caption);
        QCOMPARE(after.value(0), copied);
        QCOMPARE(after.value(1), caption == "Minutiae" ? QString("b") : copied);
        QCOMPARE(after.value(2), before.value(2)); // resource 2's association
        if (refused) {
            QCOMPARE(f.boxes.shown.size(), 1);
            QVERIFY(f.boxes.shown[0].message.startsWith("A valid date is required by the ''Date'' field."));
        } else {
            QVERIFY(f.boxes.shown.isEmpty());
        }
    }

    void commandsKeysAndHelp()
    {
        Fixture f;
        CodeMod::SetTodayForTesting(QDate(2026, 12, 15));
        frmResources* r = f.openResources();
        DataGrid* g = r->grid();
        // Today's date into the current cell, undone and redone.
        g->setCurrentCell(0, 1);
        f.main->item("mnuEditInsertTodaysDate")->trigger();
        QCOMPARE(g->currentCellText(), QString("12/15/2026"));
        QVERIFY(r->editMode());
        // No search while editing.
        r->Find();
        QCOMPARE(f.boxes.shown.last().message, QString("''Find'' can't be used while editing."));
        QCOMPARE(f.boxes.shown.last().alignment, int(MessageBox::AlignCentre));
        f.main->item("mnuEditUndo")->trigger();
        QCOMPARE(g->currentCellText(), QString("Maps"));
        f.main->item("mnuEditRedo")->trigger();
        QCOMPARE(g->currentCellText(), QString("12/15/2026"));
        // Esc takes the date back out; inserted again, it is stored.
        QTest::keyClick(g->view(), Qt::Key_Escape);
        QVERIFY(!f.main->item("mnuEditUndo")->isEnabled());
        QCOMPARE(g->currentCellText(), QString("Maps"));
        f.main->item("mnuEditInsertTodaysDate")->trigger();
        QVERIFY(g->storeEdits());
        QVERIFY(!r->editMode());
        // The copies follow an inserted date like a typed one.
        QCOMPARE(f.column("ResAssoc.mdb", "ResAssoc", "Major").value(0), QString("12/15/2026"));
        CodeMod::SetTodayForTesting(std::nullopt);

        // Ctrl+D and Delete ask for deletion; other windows' hooks receive the window.
        QStringList deleting;
        LinkedRecordsWindow::SetDeleteHook([&](LinkedRecordsWindow& w) { deleting << w.databaseFile(); });
        QTest::keyClick(g->view(), Qt::Key_D, Qt::ControlModifier);
        QTest::keyClick(g->view(), Qt::Key_Delete);
        LinkedRecordsWindow::SetDeleteHook(nullptr);
        QCOMPARE(deleting, QStringList({"Resource.mdb", "Resource.mdb"}));

        QTest::keyClick(g->view(), Qt::Key_F1);
        QVERIFY(frmHelp::instance());
        QCOMPARE(frmHelp::instance()->topicTitle(), QString("The Resources Window"));
        r->close();
        QTRY_VERIFY(!frmResources::instance());
        QVERIFY(!frmHelp::instance()); // closing the window closed the help window

        frmMarkets* m = f.openMarkets();
        QStringList labels;
        LinkedRecordsWindow::SetLabelsHook([&](LinkedRecordsWindow& w) { labels << QString::number(w.recordType()); });
        f.main->item("mnuFilePrintLabels")->trigger();
        LinkedRecordsWindow::SetLabelsHook(nullptr);
        QCOMPARE(labels, QStringList({"4"}));
        QTest::keyClick(m->grid()->view(), Qt::Key_F1);
        QCOMPARE(frmHelp::instance()->topicTitle(), QString("The Markets Window"));
        CodeMod::CloseTheHelpWindow();
    }

    void saveGridParameters_data()
    {
        QTest::addColumn<bool>("markets");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("lines");
        QTest::newRow("markets") << true << "State" << 14;
        QTest::newRow("resources") << false << "Reference" << 8;
    }

    void saveGridParameters()
    {
        QFETCH(bool, markets);
        QFETCH(QString, sort);
        QFETCH(int, lines);
        Fixture f;
        LinkedRecordsWindow* w = markets ? static_cast<LinkedRecordsWindow*>(f.openMarkets(sort)) : f.openResources(sort);
        const QString file = markets ? "Markets.dat" : "Resource.dat";
        w->grid()->setColumnWidthTwips(2, 2400);
        f.boxes.answer(MessageBox::vbNo);
        f.main->item("mnuSetupSaveGridParameters")->trigger();
        QCOMPARE(f.boxes.shown.last().message, QString("Save sort-sequence and column-widths?"));
        QCOMPARE(f.boxes.shown.last().buttons, 260);
        QCOMPARE(f.boxes.shown.last().title, QString("Save Grid Parameters"));
        QVERIFY(CodeMod::ReadFileAsAnArray(f.p.dataPath(file)).value(0) != sort);
        f.boxes.answer(MessageBox::vbYes);
        f.main->item("mnuSetupSaveGridParameters")->trigger();
        const QStringList saved = CodeMod::ReadFileAsAnArray(f.p.dataPath(file));
        QCOMPARE(saved.value(0), sort);
        QCOMPARE(saved.value(3), QString("2400"));
        // A column the user didn't touch is saved at the width it shows
        // (a fresh grid opens its default columns wide enough to read).
        QCOMPARE(saved.value(1), QString::number(qRound(w->grid()->columnWidthTwips(0))));
        QVERIFY(saved.value(1).toInt() >= 900);
        QCOMPARE(saved.size(), lines);
    }
};

QTEST_MAIN(TestMarkets)
#include "tst_markets.moc"
