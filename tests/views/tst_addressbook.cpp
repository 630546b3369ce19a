// The address book and the contacts list over real database files: picking a
// market, contacts joining the market on show, the copies a contact's edits
// make in the market associations, and the read-only contacts list with its
// sorting and the marking of selected contacts for printing.
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "base/CodeMod.h"
#include "views/MenuMod.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "views/frmAddressbook.h"
#include "views/frmContacts.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace Views;

namespace {

// Holds only what the tests vary. The Fixture constructor fills the other market columns with
// fixed text, so an expected market display can be written out in full.
struct Market {
    QString business, city, state, telephone;
};
// The business name is stored as given and is not looked up from the market number, so a test can
// give a contact a name that differs from its market's.
struct Contact {
    QString first, last, city, state, telephone, email, business;
    int market; // Record Number of the market
};
struct Assoc {
    QString contactName;
    int contact; // LinkToContactsDb; 0 for none
};

// A program folder with the address-book databases filled from the lists
// (markets get Record Numbers 1, 2, ... in list order; contacts too), default
// configuration arrays and a main window.
struct Fixture {
    // Members are destroyed in reverse order, so the main window goes first, then the message
    // recorder, and the program folder last. Keep this order, or the window would outlive what it
    // works on.
    TestProgram p;
    // Tests read the boxes that came up from boxes.shown and set a reply beforehand with
    // boxes.answer().
    MsgRecorder boxes;
    // A pointer, because the window may be built only after the constructor body has written the
    // databases and configuration.
    std::unique_ptr<frmMain> main;

    // The steps build on each other: files, then configuration, then the window, then rows. Forms
    // are opened by the tests afterwards, so they find the rows in place.
    Fixture(const QList<Market>& markets, const QList<Contact>& contacts = {}, const QList<Assoc>& assocs = {})
    {
        {
            // The inner block ends the creator's life before the same files are opened below to
            // insert rows.
            frmCreateDatabases creator;
            for (const char* db : {"Markets.mdb", "Contacts.mdb", "MktAssoc.mdb"})
                creator.CreateADatabase(db);
        }
        for (Cfg c : {Cfg::Markets, Cfg::Contacts, Cfg::MktAssoc, Cfg::Misc})
            frmCfg::WriteDefaultCfg(c);
        main = std::make_unique<frmMain>();
        main->resize(1000, 700);
        main->show();
        MenuMod::ManageInitialMenuDefaults(1);
        // The three writing connections are locals and close when the constructor returns, before
        // a test opens a form or reads a file back.
        Engine::Database m(p.dataPath("Markets.mdb"), Engine::Database::OpenMode::ReadWrite);
        // The business name is bound twice because the publisher is derived from it: "Acme" is
        // stored with the publisher "Pub Acme". The facsimile is left empty on purpose of the
        // display check.
        for (const Market& x : markets)
            m.exec("INSERT INTO [Markets] ([Business Name], [Publisher], [Mail Address], [City], [State], [ZIP], [E-Mail], "
                   "[Telephone], [Facsimile], [Minutiae]) VALUES (?, 'Pub ' || ?, '1 Main St', ?, ?, '12345', 'ed@x.org', ?, '', 'Pays on time')",
                   {x.business, x.business, x.city, x.state, x.telephone});
        Engine::Database c(p.dataPath("Contacts.mdb"), Engine::Database::OpenMode::ReadWrite);
        // The market number is bound as text, and the tests likewise compare the link with strings
        // such as "2".
        for (const Contact& x : contacts)
            c.exec("INSERT INTO [Contacts] ([First Name], [Last Name], [City], [State], [Telephone], [E-Mail], [Business Name], "
                   "[LinkToMarketsDb]) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   {x.first, x.last, x.city, x.state, x.telephone, x.email, x.business, QString::number(x.market)});
        Engine::Database a(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
        // A contact of 0 is stored as an empty link, not as '0'. Each association belongs to
        // market 1 under the name Acme, whatever markets the test lists.
        for (const Assoc& x : assocs)
            a.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [Contact Name], [E-Mail], [Telephone], [Facsimile], "
                   "[LinkToCurrentDb], [LinkToMarketsDb], [LinkToContactsDb]) VALUES ('2001-07-04', 'Acme', ?, 'old@x.org', "
                   "'555-0000', '555-9999', '1', '1', ?)",
                   {x.contactName, x.contact ? QString::number(x.contact) : QString("")});
    }
    QVariant scalar(const QString& dbFile, const QString& sql, const QVariantList& values = {})
    {
        // A new read-only connection for each call makes the result show what has reached the
        // file, not what a grid still holds in memory.
        Engine::Database db(p.dataPath(dbFile), Engine::Database::OpenMode::ReadOnly);
        return db.scalar(sql, values);
    }
    QStringList column(const QString& dbFile, const QString& sql)
    {
        Engine::Database db(p.dataPath(dbFile), Engine::Database::OpenMode::ReadOnly);
        Engine::Statement st = db.prepare(sql);
        QStringList out;
        // Only the first field of each row is kept, so a test that needs several fields joins them
        // in its SQL. Row order is that of the query.
        while (st.step())
            out << st.value(0).toString();
        return out;
    }
    frmAddressbook* openAddressbook()
    {
        // Give the fixture at least one market before calling this: with an empty Markets database
        // the form explains itself and goes away, and the returned pointer would be of no use.
        frmAddressbook::DisplayForm();
        return frmAddressbook::instance();
    }
    // The Last Name column of the grid's records, in the grid's order.
    static QStringList lastNames(DataGrid* g)
    {
        QStringList names;
        const int last = g->columnIndex("Last Name");
        // While adding is allowed the model has one extra blank row at the end, which is not a
        // record. Two contacts then make a row count of 3, of which 2 are read.
        const int records = g->view()->model()->rowCount() - (g->allowAddNew() ? 1 : 0);
        for (int r = 0; r < records; ++r)
            names << g->cellText(r, last);
        return names;
    }
    // Types a value into a cell and leaves the row, as the user does.
    static bool edit(DataGrid* g, int row, const QString& caption, const QString& text)
    {
        // The row number may also be that of the blank last row, in which case the edit adds a
        // record. On an empty grid that is row 0.
        g->setCurrentCell(row, g->columnIndex(caption));
        g->setCurrentCellText(text);
        return g->storeEdits();
    }
};

// Two contacts of market 1, three associations (two through Ann Lee, one
// through Bob Ray) and one association made without a contact.
Fixture* copyFixture()
{
    // The caller owns the fixture. Ann Lee becomes contact 1 and Bob Ray contact 2, and these are
    // the numbers the third list refers to.
    return new Fixture({{"Acme", "Boston", "MA", ""}},
                       {{"Ann", "Lee", "", "", "", "", "Acme", 1}, {"Bob", "Ray", "", "", "", "", "Acme", 1}},
                       {{"Ann Lee", 1}, {"Ann Lee", 1}, {"Bob Ray", 2}, {"", 0}});
}

} // namespace

// Each test builds its own Fixture, so Record Numbers start from 1 again. The contact hooks and
// the test date are set through static calls outside the Fixture, so the tests that set them also
// clear them.
class TestAddressbook : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the tests, so the font is set up before a window exists.
    void initTestCase() { initTestFont(); }

    void emptyDatabasesAreExplained()
    {
        // The database files exist but hold no rows.
        Fixture f({});
        f.main->item("tlbA")->trigger();
        QCOMPARE(f.boxes.shown.size(), 1);
        const MessageBox::Shown& box = f.boxes.shown[0];
        QCOMPARE(box.message, QString("         The ''Markets'' database is empty.  At least one Market must be entered before the AddressBook may be displayed."));
        QCOMPARE(box.title, QString("''Markets'' Database Is Empty"));
        QCOMPARE(box.buttons, 0);
        QCOMPARE(box.alignment, int(MessageBox::AlignLeft));
        // The form need not be gone when trigger() returns. QTRY_VERIFY keeps the event loop
        // running until it is, or until the wait times out.
        QTRY_VERIFY(!frmAddressbook::instance());
        QVERIFY(f.main->item("tlbA")->isEnabled()); // menus are back

        // Emptied so that the next box is again number 0 and the count of 1 covers the contacts
        // command alone.
        f.boxes.shown.clear();
        f.main->item("mnuDatabasesContacts")->trigger();
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].message, QString("There are no contacts to show."));
        QCOMPARE(f.boxes.shown[0].title, MessageBox::ApplicationTitle());
        QCOMPARE(f.boxes.shown[0].alignment, int(MessageBox::AlignCentre));
        QTRY_VERIFY(!frmContacts::instance());
    }

    void pickFollowsTheSortFieldAndShowsTheMarket()
    {
        Fixture f({{"Zeta Press", "Albany", "NY", "555-1234"}, {"Alpha Books", "Chicago", "IL", ""}},
                  {{"Ann", "Lee", "", "", "", "", "Zeta Press", 1}, {"Cy", "Fox", "", "", "", "", "Alpha Books", 2},
                   {"Bo", "Diaz", "", "", "", "", "Zeta Press", 1}});
        // Set before the form opens, because the market list is sorted when it is filled. By city
        // Albany precedes Chicago; by name Alpha Books would have come first, so the test can tell
        // the two orders apart.
        f.p.st().cfg(Cfg::Markets, 0) = "City";
        f.main->item("tlbA")->trigger();
        frmAddressbook* w = frmAddressbook::instance();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Addressbook -- Sorted by:  City"));
        QComboBox* list = w->findChild<QComboBox*>("dbcMarkets");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QString("Zeta Press")); // Albany before Chicago
        // The keys are the Record Numbers as text, in the order of the list's items, so an item's
        // index also finds its market.
        QCOMPARE(w->marketKeys(), QStringList({"1", "2"}));
        QCOMPARE(list->currentText(), QString("Zeta Press"));
        QCOMPARE(w->findChild<QLabel*>("lblMktDisplay")->text(),
                 QString("Pub Zeta Press\n1 Main St\nAlbany, NY   12345\n\ned@x.org\n\nTelephone:  555-1234\nFacsimile:    \n\nPays on time"));
        DataGrid* g = w->grid();
        QCOMPARE(g->caption(), QString("Contacts for Zeta Press"));
        // Lee was entered before Diaz, so this order shows sorting by last name. Fox belongs to
        // market 2 and must be missing.
        QCOMPARE(Fixture::lastNames(g), QStringList({"Diaz", "Lee"}));
        // The columns are hidden but still part of the grid, which is why columnIndex() can find
        // them.
        for (const char* hidden : {"Business Name", "LinkToMarketsDb", "Record Number"})
            QVERIFY(!g->columnVisible(g->columnIndex(hidden)));
        QVERIFY(g->columnVisible(g->columnIndex("Minutiae")));

        // A click on the other market shows its contacts.
        emit list->activated(1);
        // Emitting activated() does not itself move a combo box. The form's slot has to select the
        // item, which the currentText() check below confirms.
        QCOMPARE(w->selectedIndex(), 1);
        QCOMPARE(g->caption(), QString("Contacts for Alpha Books"));
        QCOMPARE(Fixture::lastNames(g), QStringList({"Fox"}));
        QVERIFY(w->marketDisplay()->text().contains("Chicago, IL   12345"));
        // Text typed into the list is put back.
        QTest::keyClicks(list->lineEdit(), "xyz");
        QCOMPARE(list->currentText(), QString("Alpha Books"));
        QCOMPARE(w->selectedIndex(), 1);
    }

    void newContactsJoinThePickedMarket()
    {
        // An association made without a contact has an empty link.
        Fixture f({{"Acme", "Boston", "MA", ""}, {"Bolt", "Denver", "CO", ""}}, {}, {{"Nobody", 0}});
        frmAddressbook* w = f.openAddressbook();
        QComboBox* list = w->marketList();
        DataGrid* g = w->grid();
        emit list->activated(1); // Bolt
        QVERIFY(Fixture::lastNames(g).isEmpty());
        // Bolt has no contacts, so row 0 is the blank new row. Only the last name is typed; the
        // form has to supply the market link and business name. If the new contact's missing
        // number were matched with empty links, the "Nobody" association would be overwritten.
        QVERIFY(Fixture::edit(g, 0, "Last Name", "Newman"));
        QCOMPARE(f.scalar("Contacts.mdb", "SELECT [LinkToMarketsDb] FROM [Contacts] WHERE [Last Name] = 'Newman'").toString(), QString("2"));
        QCOMPARE(f.scalar("Contacts.mdb", "SELECT [Business Name] FROM [Contacts] WHERE [Last Name] = 'Newman'").toString(), QString("Bolt"));
        // A contact not yet stored has no associations to update.
        QCOMPARE(f.scalar("MktAssoc.mdb", "SELECT [Contact Name] FROM [MktAssoc]").toString(), QString("Nobody"));

        // A row still being typed when the user picks another market stays
        // with the market it was typed under.
        g->setCurrentCell(1, g->columnIndex("Last Name"));
        // Newman now fills row 0, so row 1 is the new one. No storeEdits() follows, which leaves
        // the row pending.
        g->setCurrentCellText("Oakes");
        // The pending row has to be stored before the picked market changes; stored afterwards,
        // Oakes would get link "1" instead of "2".
        emit list->activated(0); // Acme
        QCOMPARE(f.scalar("Contacts.mdb", "SELECT [LinkToMarketsDb] FROM [Contacts] WHERE [Last Name] = 'Oakes'").toString(), QString("2"));
        QVERIFY(Fixture::lastNames(g).isEmpty());
        emit list->activated(1);
        QCOMPARE(Fixture::lastNames(g), QStringList({"Newman", "Oakes"}));
    }

    // Qt Test runs the test of the same name once for each row here. An empty assocField marks a
    // column whose edit must leave the associations alone.
    void contactEditsAreCopiedIntoTheirAssociations_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("assocField");
        QTest::addColumn<QString>("copied");
        // The contact name is put together from both name columns, so changing either one rewrites
        // the whole: "Ann" and "Leigh" give "Ann Leigh".
        QTest::newRow("last name") << "Last Name" << "Leigh" << "Contact Name" << "Ann Leigh";
        QTest::newRow("first name") << "First Name" << "Anne" << "Contact Name" << "Anne Lee";
        QTest::newRow("e-mail") << "E-Mail" << "ann@y.org" << "E-Mail" << "ann@y.org";
        QTest::newRow("telephone") << "Telephone" << "555-2222" << "Telephone" << "555-2222";
        QTest::newRow("facsimile") << "Facsimile" << "555-3333" << "Facsimile" << "555-3333";
        QTest::newRow("street address") << "Street Address" << "9 Elm" << "" << "";
    }

    void contactEditsAreCopiedIntoTheirAssociations()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, assocField);
        QFETCH(QString, copied);
        std::unique_ptr<Fixture> f(copyFixture());
        frmAddressbook* w = f->openAddressbook();
        DataGrid* g = w->grid();
        QCOMPARE(Fixture::lastNames(g), QStringList({"Lee", "Ray"}));
        const QString before = f->column("MktAssoc.mdb", "SELECT [Contact Name] || '|' || [E-Mail] || '|' || [Telephone] || '|' || "
                                                         "[Facsimile] FROM [MktAssoc] ORDER BY rowid").join('/');
        // Row 0 is Ann Lee, contact 1, because the grid sorts Lee before Ray.
        QVERIFY(Fixture::edit(g, 0, column, value));
        QCOMPARE(f->scalar("Contacts.mdb", "SELECT [" + column + "] FROM [Contacts] WHERE [Record Number] = 1").toString(), value);
        if (assocField.isEmpty()) {
            QCOMPARE(f->column("MktAssoc.mdb", "SELECT [Contact Name] || '|' || [E-Mail] || '|' || [Telephone] || '|' || "
                                               "[Facsimile] FROM [MktAssoc] ORDER BY rowid").join('/'), before);
            // Ends only this data row; Qt Test goes on with the next one.
            return;
        }
        // Ordering by rowid keeps the order of insertion, so positions 0 and 1 are Ann Lee's, 2 is
        // Bob Ray's and 3 has no contact.
        const QString q = "SELECT [" + assocField + "] FROM [MktAssoc] ORDER BY rowid";
        const QStringList after = f->column("MktAssoc.mdb", q);
        // The two associations made through Ann Lee change; Bob Ray's and the
        // one without a contact keep their values.
        QCOMPARE(after.value(0), copied);
        QCOMPARE(after.value(1), copied);
        QVERIFY(after.value(2) != copied);
        QVERIFY(after.value(3) != copied);
        QVERIFY(f->boxes.shown.isEmpty());
    }

    void copiesForAnAssociationAreWhole_data()
    {
        QTest::addColumn<QString>("firstName"); // typed first; empty: left alone
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("assocField");
        // The text expected in the association, which differs from the typed value only for the
        // combined name: 100 + 1 + 100 = 201 characters.
        QTest::addColumn<QString>("copy");
        // The longest first and last names with a blank between make the
        // longest contact name an association takes (201).
        QTest::newRow("combined name of 201") << QString(100, 'F') << "Last Name" << QString(100, 'L') << "Contact Name"
                                              << QString(100, 'F') + ' ' + QString(100, 'L');
        QTest::newRow("facsimile of 40") << QString() << "Facsimile" << QString(40, '5') << "Facsimile" << QString(40, '5');
        // The domain part has 12 characters, so 242 + 12 = 254.
        QTest::newRow("e-mail of 254") << QString() << "E-Mail" << QString(242, 'e') + "@example.org" << "E-Mail"
                                       << QString(242, 'e') + "@example.org";
    }

    void copiesForAnAssociationAreWhole()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, assocField);
        QFETCH(QString, copy);
        std::unique_ptr<Fixture> f(copyFixture());
        frmAddressbook* w = f->openAddressbook();
        DataGrid* g = w->grid();
        // Stored as an edit of its own, so the last name typed next is combined with the long
        // first name and not with "Ann".
        if (!firstName.isEmpty())
            QVERIFY(Fixture::edit(g, 0, "First Name", firstName));
        // The link is text, hence the quoted '1'. It picks the two associations made through Ann
        // Lee.
        const QString q = "SELECT [" + assocField + "] FROM [MktAssoc] WHERE [LinkToContactsDb] = '1'";
        QVERIFY(Fixture::edit(g, 0, column, value));
        QVERIFY(f->boxes.shown.isEmpty());
        // The associations keep the copy as their field takes it; the
        // contact has its whole new value.
        const QStringList copies = f->column("MktAssoc.mdb", q);
        // Without this check an empty result would skip the loop below and pass.
        QVERIFY(!copies.isEmpty());
        for (const QString& c : copies)
            QCOMPARE(c, copy);
        QCOMPARE(f->scalar("Contacts.mdb", "SELECT [" + column + "] FROM [Contacts] WHERE [Record Number] = 1").toString(), value);
    }

    void keysAndCommandsReachTheContacts()
    {
        Fixture f({{"Acme", "Boston", "MA", ""}}, {{"Ann", "Lee", "", "", "", "", "Acme", 1}});
        frmAddressbook* w = f.openAddressbook();
        DataGrid* g = w->grid();
        QStringList deletes;
        ContactsHooks::SetDeleteHook([&](const QString& file, DataSource& source, DataGrid& grid) {
            // A failed QVERIFY here returns from the lambda only. The file name is then not
            // recorded, so the comparison of deletes fails too.
            QVERIFY(&source == w->dataSource() && &grid == g);
            deletes << file;
        });
        g->setCurrentCell(0, 1);
        QTest::keyClick(g->view(), Qt::Key_Delete);
        QTest::keyClick(g->view(), Qt::Key_D, Qt::ControlModifier);
        QTest::keyClick(g->view(), Qt::Key_Delete, Qt::ShiftModifier);
        // Three key presses were sent, but exactly two may reach the hook.
        QCOMPARE(deletes, QStringList({"Contacts.mdb", "Contacts.mdb"}));
        // The hook refers to local variables of this test, so it has to be removed before they go
        // out of scope.
        ContactsHooks::SetDeleteHook(nullptr);

        // Column widths go to Contacts.dat on "Yes" only.
        g->setColumnWidthTwips(1, 2400);
        // The reply is set before the command is triggered, because the question is asked while
        // the command runs.
        f.boxes.answer(MessageBox::vbNo);
        f.main->item("mnuSetupSaveGridParameters")->trigger();
        QCOMPARE(f.boxes.shown.last().message, QString("Save column-widths for the Contacts grid?"));
        QCOMPARE(f.boxes.shown.last().buttons, 260);
        // After "No" the file still has the width from the default configuration, although the
        // grid already shows 2400.
        QCOMPARE(CodeMod::ReadFileAsAnArray(f.p.dataPath("Contacts.dat")).value(2), QString("900"));
        f.boxes.answer(MessageBox::vbYes);
        // Calls the form directly this time; the menu route was covered above.
        w->SaveGridParameters();
        const QStringList lines = CodeMod::ReadFileAsAnArray(f.p.dataPath("Contacts.dat"));
        QCOMPARE(lines.value(0), QString("Last Name"));
        QCOMPARE(lines.value(2), QString("2400"));
    }

    void contactsListShowsEveryContact()
    {
        // All three contacts link to Acme but carry different business names, so the list must
        // take the name from the contact itself. The lower-case "adams" tests the sorting:
        // compared by character code it would come after "Moss".
        Fixture f({{"Acme", "", "", ""}},
                  {{"Ann", "Lee", "Boston", "MA", "555-1", "ann@x.org", "Acme", 1},
                   {"Bob", "adams", "Denver", "CO", "", "bob@x.org", "Zed Press", 1},
                   {"Cy", "Moss", "Albany", "NY", "555-3", "", "Bolt", 1}});
        f.main->item("mnuDatabasesContacts")->trigger();
        frmContacts* w = frmContacts::instance();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Contacts List   [Read Only]"));
        QTreeWidget* list = w->findChild<QTreeWidget*>("lvwBox");
        QVERIFY(list->isVisible());
        QStringList headers;
        for (int c = 0; c < list->columnCount(); ++c)
            headers << list->headerItem()->text(c);
        QCOMPARE(headers, QStringList({"Name", "Telephone", "Location", "E-Mail", "Business"}));
        QCOMPARE(list->topLevelItemCount(), 3);
        // Collects the five cells of a row so that a whole row is compared at once.
        auto row = [&](int i) {
            QStringList cells;
            for (int c = 0; c < 5; ++c)
                cells << list->topLevelItem(i)->text(c);
            return cells;
        };
        // The name is shown as last name, comma, first name, and the location as city, comma,
        // state. A missing telephone leaves an empty cell.
        QCOMPARE(row(0), QStringList({"adams, Bob", "", "Denver, CO", "bob@x.org", "Zed Press"}));
        QCOMPARE(row(1), QStringList({"Lee, Ann", "555-1", "Boston, MA", "ann@x.org", "Acme"}));
        QCOMPARE(row(2), QStringList({"Moss, Cy", "555-3", "Albany, NY", "", "Bolt"}));
        QVERIFY(f.main->item("mnuFilePrintLabels")->isEnabled());
        QVERIFY(!f.main->item("tlbA")->isEnabled());
        // Commands the read-only list can't carry out are not offered.
        QVERIFY(!f.main->item("mnuEditInsertTodaysDate")->isEnabled());
        QVERIFY(!f.main->item("mnuSetupSaveGridParameters")->isEnabled());
    }

    void todaysDateGoesIntoTheContactCell()
    {
        Fixture f({{"Acme", "", "", ""}}, {{"Ann", "Lee", "Boston", "MA", "555-1", "ann@x.org", "Acme", 1}});
        // A fixed date makes the expected text constant. A day of 15 cannot be taken for a month,
        // so the check also settles that the month comes first.
        CodeMod::SetTodayForTesting(QDate(2026, 12, 15));
        frmAddressbook* w = f.openAddressbook();
        QVERIFY(w);
        DataGrid* g = w->findChild<DataGrid*>("dbgContacts");
        g->setCurrentCell(0, g->columnIndex("Minutiae"));
        f.main->item("mnuEditInsertTodaysDate")->trigger();
        QCOMPARE(g->currentCellText(), QString("12/15/2026"));
        QVERIFY(f.main->item("mnuEditUndo")->isEnabled());
        // The cell was empty before the insertion, so undoing must bring back an empty text and
        // not just a shorter one.
        f.main->item("mnuEditUndo")->trigger();
        QCOMPARE(g->currentCellText(), QString(""));
        CodeMod::SetTodayForTesting(std::nullopt);
    }

    // The user selects rows in the visible list, while the report reads the selected rows of a
    // grid over the records. The test checks that each list row still leads to its own record once
    // the list order has changed.
    void selectedRowsMarkTheirContactsAfterAResort()
    {
        Fixture f({{"Acme", "", "", ""}},
                  {{"Ann", "Lee", "Boston", "MA", "", "", "Bolt", 1},
                   {"Bob", "Adams", "Denver", "CO", "", "", "Crest", 1},
                   {"Cy", "Moss", "Albany", "NY", "", "", "Acme", 1},
                   {"Di", "Kim", "Erie", "PA", "", "", "Dune", 1}});
        QList<QStringList> printed;
        QList<int> types;
        // Stands in as the receiver of the report and notes the last names of the marked records,
        // one list for each call.
        ContactsHooks::SetReportHook([&](DataSource& source, DataGrid& grid, int type, const QString& title) {
            QCOMPARE(title, QString("Contacts Database"));
            types << type;
            QStringList names;
            const int last = source.recordset()->fieldIndex("Last Name");
            // A selected grid row number is used directly as a record position in the recordset,
            // so a wrong mark shows up as a wrong name.
            for (int r : grid.selectedRows())
                names << source.recordset()->value(r, last).toString();
            // Sorted so that the comparison does not depend on the order in which rows were
            // marked.
            names.sort();
            printed << names;
        });
        frmContacts::DisplayForm();
        frmContacts* w = frmContacts::instance();
        QTreeWidget* list = w->list();

        // Nothing selected: an empty selection is handed on.
        f.main->item("mnuFilePrint")->trigger();
        QCOMPARE(printed.size(), 1);
        QVERIFY(printed[0].isEmpty());
        QCOMPARE(types, QList<int>({5}));

        // A click on the "Location" header sorts by city.
        QHeaderView* header = list->header();
        // The click goes to the header's viewport, which receives the mouse events, at a point 5
        // pixels inside section 2 and halfway down.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
        QCOMPARE(list->sortColumn(), 2);
        QStringList order;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            order << list->topLevelItem(i)->text(0);
        // The cities run Albany, Boston, Denver, Erie. By name the order would have been Adams,
        // Kim, Lee, Moss, so the click has had an effect.
        QCOMPARE(order, QStringList({"Moss, Cy", "Lee, Ann", "Adams, Bob", "Kim, Di"}));

        // The first and third rows as they now stand: Moss and Adams.
        list->topLevelItem(0)->setSelected(true);
        // List rows 0 and 2 are now Moss and Adams. The same positions would be Lee and Moss in
        // order of entry, or Adams and Lee by name, so marking by position would print the wrong
        // people.
        list->topLevelItem(2)->setSelected(true);
        f.main->item("mnuFilePrint")->trigger();
        QCOMPARE(printed.last(), QStringList({"Adams", "Moss"}));
        QCOMPARE(w->grid()->selectedRows().size(), 2);

        // Re-sorted again, the marking still follows the rows.
        list->sortItems(4, Qt::AscendingOrder);
        // A selection stays with its items through a sort, so Moss and Adams have to be deselected
        // first.
        list->clearSelection();
        list->topLevelItem(3)->setSelected(true); // Dune: Kim
        w->PrintData();
        // Kim alone shows that the marks of the previous report were dropped and not added to.
        QCOMPARE(printed.last(), QStringList({"Kim"}));
        ContactsHooks::SetReportHook(nullptr);
    }
};

// Supplies main() with the application object. The .moc file is included after it because a
// Q_OBJECT class declared in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestAddressbook)
#include "tst_addressbook.moc"
