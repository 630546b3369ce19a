// The windows that create a work's market and resource associations, over
// real database files: refusing an empty database, picking a market and its
// contacts, the exact rows accepted into the associations grid's record set,
// and Enter asking for help rather than accepting.
#include "TestSupport.h"
#include "assoc/frmCreateMktAssoc.h"
#include "assoc/frmCreateResAssoc.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/frmHelp.h"
#include "grid/DataGrid.h"
#include "grid/DatabaseMod.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Assoc;
using Views::DataGrid;
using Views::DataSource;

namespace {

// Drives the two modal create-association windows against databases built afresh for each test,
// then checks both the window's widgets and what reached the files. A Fixture makes the files, one
// work and two filtered grids; a test adds markets, contacts or resources and calls a window's
// DisplayForm through whileOpen. DisplayForm blocks while its window is up, so whileOpen queues
// the test's actions on a timer before making the call. Once the window has closed, the test reads
// the association tables, the grids and the recorded message boxes. The order matters: records and
// today's date must be in place before the window opens, since its lists are filled by then.
const QString kWork = QStringLiteral("7");

// Declared ahead of its definition because acceptFirstMarket, inside Fixture, calls it. W appears
// in the parameters only within a std::function, from which a lambda argument can't deduce it, so
// callers name the window type explicitly.
template <class W>
bool whileOpen(const std::function<void()>& open, const std::function<void(W&)>& act);

// A program folder with the databases the windows read, default
// configuration arrays, and the associations window's two data sources and
// grids over the associations of work 7.
struct Fixture {
    // Members are built in this order and destroyed in reverse: the program folder is there before
    // the constructor body writes files into it, and the grids go before the data sources they
    // show.
    TestProgram p;
    MsgRecorder boxes;
    DataSource datMktAssoc{QStringLiteral("datMktAssoc")};
    DataSource datResAssoc{QStringLiteral("datResAssoc")};
    DataGrid dbgMktAssoc{QStringLiteral("dbgMktAssoc")};
    DataGrid dbgResAssoc{QStringLiteral("dbgResAssoc")};

    Fixture()
    {
        {
            // The inner block ends the creator's life before the first exec opens one of the new
            // files for writing.
            frmCreateDatabases creator;
            for (const char* db : {"Current.mdb", "Markets.mdb", "Contacts.mdb", "Resource.mdb", "MktAssoc.mdb", "ResAssoc.mdb"})
                creator.CreateADatabase(db);
        }
        // The work the associations are made for.
        exec("Current.mdb", "INSERT INTO [Current] ([Record Number], [Date ], [Title]) VALUES (7, '2001-07-04', 'Ode')");
        // The default arrays must be written before prepareGrids runs, because it passes the
        // MktAssoc and ResAssoc arrays on to the grids.
        for (Cfg c : {Cfg::Markets, Cfg::Contacts, Cfg::Resource, Cfg::MktAssoc, Cfg::ResAssoc, Cfg::Misc})
            frmCfg::WriteDefaultCfg(c);
        CodeMod::CreateHelpPathname();
        // Layout errors would show as boxes.
        p.st().developmentMode = true;
        // Another work's association, which the grids must not show.
        exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Business Name], [LinkToCurrentDb]) VALUES ('Other', '8')");
        // Comes last: the files, the configuration and the other work's row all have to exist when
        // the record sets are opened.
        prepareGrids();
    }
    void prepareGrids()
    {
        // The link is matched as text, as the link columns hold it: '7' for this work, '8' for the
        // row that must stay out. One clause serves both tables, since they name the column alike.
        const Views::Where where = DatabaseMod::CreateWHEREClause("LinkToCurrentDb", kWork);
        // The closing 7 agrees with what the tests check later: of the ten columns, 0 to 6 show
        // and 7 to 9, the links to work, market and contact, are hidden. For resources the same
        // check splits seven columns at 5.
        DatabaseMod::PrepareDataControlAndGrid(datMktAssoc, "MktAssoc.mdb", "MktAssoc", p.st().cfg(Cfg::MktAssoc, 0), where,
                                               dbgMktAssoc, Cfg::MktAssoc, 7);
        DatabaseMod::PrepareDataControlAndGrid(datResAssoc, "ResAssoc.mdb", "ResAssoc", p.st().cfg(Cfg::ResAssoc, 0), where,
                                               dbgResAssoc, Cfg::ResAssoc, 5);
    }
    // Opens a connection of its own and lets it go on return, so the change is in the file before
    // a window or a later check reads it. Values fill the question marks in order.
    void exec(const char* file, const QString& sql, const QVariantList& values = {})
    {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadWrite);
        db.exec(sql, values);
    }
    // Gives no record number, so the tests count on numbering by insertion: the first market added
    // is 1, the second 2. The default publisher holds an ampersand so that the label's escaping
    // gets exercised.
    void addMarket(const QString& business, const QString& publisher = "Pub & Co")
    {
        exec("Markets.mdb",
             "INSERT INTO [Markets] ([Business Name], [Publisher], [Mail Address], [City], [State], [ZIP], [E-Mail], "
             "[Telephone], [Facsimile], [Minutiae]) VALUES (?, ?, 'PO Box 9', 'Albany', 'NY', '12207', 'ed@m.org', "
             "'555-0100', '555-0101', 'Pays late')",
             {business, publisher});
    }
    void addContact(const QString& first, const QString& last, int market, const QString& fax = "555-0201")
    {
        exec("Contacts.mdb",
             "INSERT INTO [Contacts] ([First Name], [Last Name], [Mail Address], [Street Address], [City], [State], [ZIP], "
             "[E-Mail], [Telephone], [Facsimile], [Minutiae], [LinkToMarketsDb]) VALUES (?, ?, 'PO Box 1', '2 Elm St', "
             "'Troy', 'NY', '12180', ?, '555-0200', ?, '', ?)",
             {first, last, last.toLower() + "@m.org", fax, QString::number(market)});
    }
    // The constructor's INSERT leaves this field out. The result stays a QVariant, and callers
    // compare it as a string, where null and empty look alike.
    QVariant submitted()
    {
        Engine::Database db(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadOnly);
        return db.scalar("SELECT [Submitted] FROM [Current] WHERE [Record Number] = 7");
    }
    // Opens Create A Market Association and accepts what it offers first.
    bool acceptFirstMarket()
    {
        // Stays false if no window shows, because the accepting click is then skipped. The first
        // offer is the first market by business name, not the first one added.
        bool added = false;
        whileOpen<frmCreateMktAssoc>([&] { added = frmCreateMktAssoc::DisplayForm(datMktAssoc, dbgMktAssoc, kWork); },
                                     [](frmCreateMktAssoc& w) { w.cmdAccept->click(); });
        return added;
    }
    // Every row of an association table, fields joined by "|", in insertion order.
    QStringList rows(const char* file, const QString& table)
    {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadOnly);
        // SELECT * gives the fields in the table's own column order, so an expected string has to
        // follow that order. Null and empty text both come out as nothing between two bars: a row
        // ending in "7|2|" has no contact link.
        Engine::Statement st = db.prepare("SELECT * FROM [" + table + "] WHERE [LinkToCurrentDb] = '7' ORDER BY rowid");
        QStringList out;
        while (st.step()) {
            QStringList fields;
            for (int i = 0; i < st.columnCount(); ++i)
                fields << st.value(i).toString();
            out << fields.join('|');
        }
        return out;
    }
};

// Runs `open` (which shows a modal window) and, once the window's loop runs,
// `act` on the window; a window still open after `act` is closed with "X".
// Returns whether a modal window showed.
template <class W>
bool whileOpen(const std::function<void()>& open, const std::function<void(W&)>& act)
{
    // Context object for the timer. If open() returns without having run an event loop, the
    // guard's destruction cancels the pending call, which would otherwise use references to locals
    // that are gone.
    QObject guard;
    bool shown = false;
    // A zero timeout fires as soon as an event loop runs, and here that is the modal window's own
    // loop inside open().
    QTimer::singleShot(0, &guard, [&] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        // With no modal window of type W, act is skipped and so are the checks inside it. Callers
        // therefore have to test the returned value, or such a test would pass without having
        // checked anything.
        if (!w)
            return;
        // Set before act runs, since a failing QVERIFY or QCOMPARE inside act returns from that
        // lambda alone. The result still says that the window showed, and the closing step below
        // still runs.
        shown = true;
        act(*w);
        // An accepting click may have closed the window already. One left visible would keep
        // open() waiting in its modal loop.
        if (w->isVisible())
            w->cmdExit->click();
    });
    open();
    return shown;
}

} // namespace

// QtTest runs the private slots in turn, and a slot ending in _data supplies the rows for the one
// that shares its name. Each test starts with a new Fixture, so record numbers begin again at 1
// and no association carries over.
class TestCreateAssoc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    // Runs after each test and each data row, also after a failure, so a date set by one test
    // doesn't reach the next.
    void cleanup() { CodeMod::SetTodayForTesting(std::nullopt); }

    // The texts are compared character for character, including the leading blanks and the doubled
    // single quotes around the database name.
    void emptyDatabaseIsExplained_data()
    {
        QTest::addColumn<bool>("market");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::newRow("markets") << true
                                 << "         The ''Markets'' database is empty.  At least one Market must be entered before an association to a market may be made."
                                 << "''Markets'' Database Is Empty";
        QTest::newRow("resources") << false
                                   << "         The ''Resources'' database is empty.  At least one resource must be entered before an association to a resource may be made."
                                   << "''Resources'' Database Is Empty";
    }
    void emptyDatabaseIsExplained()
    {
        QFETCH(bool, market);
        QFETCH(QString, message);
        QFETCH(QString, title);
        Fixture f;
        // Starts as true so that the later check proves DisplayForm really returned false, rather
        // than finding an untouched starting value.
        bool added = true;
        bool shown = false;
        // The action is empty because no window is expected. Should one appear, whileOpen closes
        // it and the test fails on the returned value instead of hanging.
        if (market)
            shown = whileOpen<frmCreateMktAssoc>([&] { added = frmCreateMktAssoc::DisplayForm(f.datMktAssoc, f.dbgMktAssoc, kWork); },
                                                 [](frmCreateMktAssoc&) {});
        else
            shown = whileOpen<frmCreateResAssoc>([&] { added = frmCreateResAssoc::DisplayForm(f.datResAssoc, f.dbgResAssoc, kWork); },
                                                 [](frmCreateResAssoc&) {});
        QVERIFY(!shown);
        QVERIFY(!added);
        // A refusal must leave no window object behind in either class, not just an invisible one.
        QVERIFY(!frmCreateMktAssoc::instance() && !frmCreateResAssoc::instance());
        QCOMPARE(f.boxes.shown.size(), 1);
        const MessageBox::Shown& box = f.boxes.shown[0];
        QCOMPARE(box.message, message);
        QCOMPARE(box.title, title);
        QCOMPARE(box.buttons, 0);
        QCOMPARE(box.alignment, int(MessageBox::AlignLeft));
        QVERIFY(box.wideForm);
        QCOMPARE(box.kind, int(MessageBox::Ordinary));
    }

    // Walks one open window from a market without contacts to one with two and back, checking that
    // the notice, the details and both lists follow. The key lists run parallel to the visible
    // lists: Alpha Press was added second and sorts first, so the market keys read "2", "1".
    void marketsWithAndWithoutContacts()
    {
        Fixture f;
        f.addMarket("Beta Books");                 // 1, two contacts
        f.addMarket("Alpha Press", "A & B Media"); // 2, none
        f.addContact("Zed", "Young", 1);
        f.addContact("Ann", "Lee", 1);
        // Linked to market 3, which doesn't exist. The counts of 0 and 2 contacts further down
        // fail if contacts are listed without regard to their market.
        f.addContact("Orphan", "Other", 3);
        const bool shown = whileOpen<frmCreateMktAssoc>(
            [&] { frmCreateMktAssoc::DisplayForm(f.datMktAssoc, f.dbgMktAssoc, kWork); },
            [&](frmCreateMktAssoc& w) {
                QCOMPARE(w.lblControlBar->text(), QString("  Create A Market-Association"));
                QCOMPARE(w.lblMarket->text(), QString("  Market"));
                QCOMPARE(w.lblContacts->text(), QString("  Contacts"));
                QVERIFY(w.cmdHelp->isDefault());
                QComboBox* markets = w.dbcMarkets;
                QCOMPARE(markets->count(), 2);
                QCOMPARE(markets->itemText(0), QString("Alpha Press")); // sorted by Business Name
                QCOMPARE(w.marketKeys(), QStringList({"2", "1"}));

                // The first market has no contacts.
                QCOMPARE(markets->currentText(), QString("Alpha Press"));
                // A QLabel takes a single ampersand as a shortcut mark, so the window doubles it
                // to show "A & B Media". The empty lines are part of the expected layout.
                QCOMPARE(w.lblMktDisplay->text(),
                         QString("A && B Media\nPO Box 9\nAlbany, NY   12207\n\ned@m.org\n\n555-0100\n555-0101\n\nPays late"));
                // It is sent to as it is: the notice explains, Accept is on.
                QVERIFY(w.lblNotice->isVisible());
                QCOMPARE(w.lblNotice->text(), QString("NO CONTACTS HAVE BEEN ENTERED FOR THIS MARKET\n\n"
                                                      "Accept sends the work to the market itself, with its e-mail address and telephone."));
                QCOMPARE(w.dbcContacts->count(), 0);
                QVERIFY(w.lblContactDisplay->text().isEmpty());
                QVERIFY(w.cmdAccept->isEnabled());

                // The other market's contacts, in the contacts sort order.
                emit markets->activated(1);
                QVERIFY(!w.lblNotice->isVisible());
                QCOMPARE(w.lblMktDisplay->text().section('\n', 0, 0), QString("Pub && Co"));
                QCOMPARE(w.dbcContacts->count(), 2);
                QCOMPARE(w.dbcContacts->itemText(0), QString("Ann Lee"));
                QCOMPARE(w.dbcContacts->itemText(1), QString("Zed Young"));
                // Ann Lee was added after Zed Young but sorts first, so her key, 2, leads. A key
                // list left in insertion order would link the association to the wrong person.
                QCOMPARE(w.contactKeys(), QStringList({"2", "1"}));
                QCOMPARE(w.lblContactDisplay->text(),
                         QString("PO Box 1\n2 Elm St\nTroy, NY   12180\n\n\nlee@m.org\n555-0200\n555-0201\n\n"));
                QVERIFY(w.cmdAccept->isEnabled());
                emit w.dbcContacts->activated(1);
                QVERIFY(w.lblContactDisplay->text().contains("young@m.org"));

                // Typing is put back: the lists only pick.
                QTest::keyClicks(markets->lineEdit(), "xy");
                QCOMPARE(markets->currentText(), QString("Beta Books"));
                QTest::keyClicks(w.dbcContacts->lineEdit(), "q");
                QCOMPARE(w.dbcContacts->currentText(), QString("Zed Young"));

                // Back to the market without contacts.
                emit markets->activated(0);
                QVERIFY(w.lblNotice->isVisible());
                QVERIFY(w.lblContactDisplay->text().isEmpty());
                QVERIFY(w.cmdAccept->isEnabled());
            });
        QVERIFY(shown);
        QVERIFY(f.boxes.shown.isEmpty());
        QVERIFY(f.rows("MktAssoc.mdb", "MktAssoc").isEmpty()); // closed with X: nothing added
    }

    // Accepts the same market twice on one day and expects two identical rows, so a repeated
    // submission is added beside the first one rather than replacing it.
    void acceptAddsTheMarketAssociation()
    {
        Fixture f;
        f.addMarket("Beta Books");
        // No first name; a facsimile with its extension.
        f.addContact("", "Lee", 1, "+44 20 7946 0000 ext 12");
        // Has to precede the opening of the window: this day becomes the date sent in the row, and
        // the repeat question quotes it too.
        CodeMod::SetTodayForTesting(QDate(2024, 3, 5));
        for (int i = 0; i < 2; ++i) {
            bool added = false;
            QVERIFY(whileOpen<frmCreateMktAssoc>([&] { added = frmCreateMktAssoc::DisplayForm(f.datMktAssoc, f.dbgMktAssoc, kWork); },
                                                 [](frmCreateMktAssoc& w) {
                                                     // The name is joined as first name, blank, last
                                                     // name, so an empty first name leaves a leading
                                                     // blank. It is carried unchanged into the stored row
                                                     // and the grid cell.
                                                     QCOMPARE(w.dbcContacts->itemText(0), QString(" Lee"));
                                                     w.cmdAccept->click();
                                                     // Checked inside the action, before whileOpen would
                                                     // close the window itself, so it shows that
                                                     // accepting closes it.
                                                     QVERIFY(!w.isVisible());
                                                 }));
            QVERIFY(added);
        }
        // The second time the work is out at the market already: the guard
        // asks, and its default goes on.
        QCOMPARE(f.boxes.titles(), QStringList({"Already Sent"}));
        QCOMPARE(f.boxes.shown[0].message,
                 QString("This work was already sent to Beta Books on 03/05/2024, no answer yet.\n\nCreate the association anyway?"));
        // Read from the left: date sent in ISO form, business name, contact, the contact's e-mail,
        // telephone and facsimile, empty minutiae, then the links to work 7, market 1 and contact
        // 1. The market's own 555-0100 and 555-0101 must not appear, because a contact was picked.
        const QString row = "2024-03-05|Beta Books| Lee|lee@m.org|555-0200|+44 20 7946 0000 ext 12||7|1|1";
        QCOMPARE(f.rows("MktAssoc.mdb", "MktAssoc"), QStringList({row, row}));
        // The grid shows both new rows, and its link columns stay hidden.
        QCOMPARE(f.datMktAssoc.recordset()->recordCount(), 2);
        // The file holds 2024-03-05 while the grid shows 03/05/2024, so the stored and the
        // displayed form are checked apart.
        QCOMPARE(f.dbgMktAssoc.cellText(0, 0), QString("03/05/2024"));
        QCOMPARE(f.dbgMktAssoc.cellText(1, 2), QString(" Lee"));
        for (int c = 0; c < f.dbgMktAssoc.columnCount(); ++c)
            QCOMPARE(f.dbgMktAssoc.columnVisible(c), c < 7);
    }

    // A market without contacts (a web form, no named editor) is sent to:
    // the contact columns stay empty and the market's own e-mail, telephone
    // and facsimile are copied into the association.
    void aMarketWithoutContactsIsSentTo()
    {
        Fixture f;
        f.addMarket("Beta Books");
        // Gives the other market a contact, so the empty contact columns expected below also show
        // that Ann Lee isn't picked up for Alpha Press.
        f.addContact("Ann", "Lee", 1);
        f.addMarket("Alpha Press"); // 2, none
        CodeMod::SetTodayForTesting(QDate(2024, 3, 5));
        QVERIFY(f.acceptFirstMarket()); // Alpha Press comes first
        QVERIFY(f.boxes.shown.isEmpty());
        // Compared with a row that has a contact, the third field and the last one are empty,
        // while e-mail, telephone and facsimile hold the market's values. The market link is 2
        // because Alpha Press was added second.
        QCOMPARE(f.rows("MktAssoc.mdb", "MktAssoc"), QStringList({"2024-03-05|Alpha Press||ed@m.org|555-0100|555-0101||7|2|"}));
        QCOMPARE(f.dbgMktAssoc.cellText(0, f.dbgMktAssoc.columnIndex("Business Name")), QString("Alpha Press"));
    }

    // The work's Submitted takes the date sent, in the writer's order, when
    // it is empty (blanks are no text); the writer's own text, and a date
    // written by an earlier association, are kept.
    void submittedIsWrittenOnce_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("null, en_US") << "en_US" << QVariant() << "03/05/2024";
        QTest::newRow("empty, en_GB") << "en_GB" << QVariant("") << "05/03/2024";
        QTest::newRow("blanks, de_DE") << "de_DE" << QVariant("   ") << "05.03.2024";
        QTest::newRow("the writer's word") << "en_GB" << QVariant("by post") << "by post";
        QTest::newRow("the writer's date") << "en_GB" << QVariant("01/01/2024") << "01/01/2024";
    }
    void submittedIsWrittenOnce()
    {
        QFETCH(QString, locale);
        QFETCH(QVariant, before);
        QFETCH(QString, after);
        // Declared before the Fixture, so the locale is in force while the configuration and grids
        // are set up, and lasts until they are gone.
        const DefaultLocale inLocale(locale);
        Fixture f;
        f.exec("Current.mdb", "UPDATE [Current] SET [Submitted] = ?", {before});
        f.addMarket("Beta Books");
        f.addContact("Ann", "Lee", 1);
        CodeMod::SetTodayForTesting(QDate(2024, 3, 5));
        QVERIFY(f.acceptFirstMarket());
        QCOMPARE(f.submitted().toString(), after);
        // Sent again a week later: the first date stays.
        CodeMod::SetTodayForTesting(QDate(2024, 3, 12));
        // The answer is queued beforehand because the question comes up inside DisplayForm, which
        // blocks until it is answered.
        f.boxes.answer(MessageBox::vbYes);
        QVERIFY(f.acceptFirstMarket());
        QCOMPARE(f.submitted().toString(), after);
        // A single title covers both rounds: the first acceptance asked nothing and the second
        // asked once, whatever Submitted held beforehand.
        QCOMPARE(f.boxes.titles(), QStringList({"Already Sent"}));
    }

    // Picks the second resource in the list, not the one offered first, so the stored row proves
    // that the selection is followed. Zoology is record 1 but sorts after the older record 2,
    // hence the keys "2", "1".
    void acceptAddsTheResourceAssociation()
    {
        Fixture f;
        f.exec("Resource.mdb", "INSERT INTO [Resources] ([Date ], [Major], [Minor], [Reference], [Minutiae]) VALUES "
                               "('2001-07-04', 'Zoology', 'Birds', 'Field guide', 'shelf 2'), "
                               "('1999-12-31', 'Art & Craft', '', 'Ref 9', '')");
        CodeMod::SetTodayForTesting(QDate(2024, 11, 30));
        bool added = false;
        QVERIFY(whileOpen<frmCreateResAssoc>(
            [&] { added = frmCreateResAssoc::DisplayForm(f.datResAssoc, f.dbgResAssoc, kWork); },
            [](frmCreateResAssoc& w) {
                QCOMPARE(w.lblControlBar->text(), QString("  Create A Resource-Association"));
                QCOMPARE(w.lblResource->text(), QString("  Resource"));
                // Sorted by date: the older resource first.
                QCOMPARE(w.dbcResources->itemText(0), QString("Art & Craft"));
                QCOMPARE(w.dbcResources->itemText(1), QString("Zoology"));
                QCOMPARE(w.resourceKeys(), QStringList({"2", "1"}));
                // Empty fields keep their lines: the missing Minor leaves a blank line and the
                // missing Minutiae a trailing line break.
                QCOMPARE(w.lblResDisplay->text(), QString("12/31/1999\nArt && Craft\n\nRef 9\n"));
                QVERIFY(w.lblResDisplay->font().bold());
                emit w.dbcResources->activated(1);
                QCOMPARE(w.lblResDisplay->text(), QString("07/04/2001\nZoology\nBirds\nField guide\nshelf 2"));
                QVERIFY(w.cmdAccept->isEnabled());
                w.cmdAccept->click();
            }));
        QVERIFY(added);
        QVERIFY(f.boxes.shown.isEmpty());
        // The resource's minutiae, "shelf 2", isn't copied: the fifth field is empty. The last two
        // are the links to work 7 and resource 1.
        QCOMPARE(f.rows("ResAssoc.mdb", "ResAssoc"), QStringList({"2024-11-30|Zoology|Birds|Field guide||7|1"}));
        QCOMPARE(f.datResAssoc.recordset()->recordCount(), 1);
        for (int c = 0; c < f.dbgResAssoc.columnCount(); ++c)
            QCOMPARE(f.dbgResAssoc.columnVisible(c), c < 5);
    }

    // A record removed after the list was filled: a notice, no details, and
    // nothing to accept.
    void aRecordGoneSinceTheListWasFilled_data()
    {
        QTest::addColumn<bool>("market");
        QTest::addColumn<QString>("message");
        QTest::newRow("market") << true << "The market's record wasn't found.";
        QTest::newRow("resource") << false << "The resource's record wasn't found.";
    }
    void aRecordGoneSinceTheListWasFilled()
    {
        QFETCH(bool, market);
        QFETCH(QString, message);
        Fixture f;
        f.addMarket("Alpha Press");
        f.addMarket("Beta Books");
        f.addContact("Ann", "Lee", 1);
        f.exec("Resource.mdb", "INSERT INTO [Resources] ([Major]) VALUES ('Atlas'), ('Maps')");
        // Shared by both windows. Record 2 stands at index 1 in both lists, so the record deleted
        // is the one picked next. Accept is checked first while still enabled, so its being off
        // afterwards comes from the missing record.
        auto check = [&](QComboBox* list, QLabel* details, QPushButton* accept, const char* db) {
            QVERIFY(accept->isEnabled());
            // Deleted through a separate connection while the window is open. The list still
            // offers the entry, and the lookup at picking time finds nothing.
            f.exec(db, QString("DELETE FROM [%1] WHERE [Record Number] = 2").arg(market ? "Markets" : "Resources"));
            emit list->activated(1);
            QVERIFY(details->text().isEmpty());
            QVERIFY(!accept->isEnabled());
        };
        if (market)
            QVERIFY(whileOpen<frmCreateMktAssoc>([&] { frmCreateMktAssoc::DisplayForm(f.datMktAssoc, f.dbgMktAssoc, kWork); },
                                                 [&](frmCreateMktAssoc& w) { check(w.dbcMarkets, w.lblMktDisplay, w.cmdAccept, "Markets.mdb"); }));
        else
            QVERIFY(whileOpen<frmCreateResAssoc>([&] { frmCreateResAssoc::DisplayForm(f.datResAssoc, f.dbgResAssoc, kWork); },
                                                 [&](frmCreateResAssoc& w) { check(w.dbcResources, w.lblResDisplay, w.cmdAccept, "Resource.mdb"); }));
        QCOMPARE(f.boxes.shown.size(), 1);
        const MessageBox::Shown& box = f.boxes.shown[0];
        QCOMPARE(box.message, message);
        QCOMPARE(box.title, MessageBox::ApplicationTitle());
        QCOMPARE(box.buttons, 0);
        QCOMPARE(box.alignment, int(MessageBox::AlignLeft));
        QVERIFY(box.wideForm);
    }

    // Each window's errors name that window's own trail lines and record set.
    void errorsNameTheirOwnWindow_data()
    {
        QTest::addColumn<bool>("market");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("target");
        QTest::newRow("market") << true << "frmCreateMktAssoc" << "datMktAssoc";
        QTest::newRow("resource") << false << "frmCreateResAssoc" << "datResAssoc";
    }
    // Provokes two failures in one open window: opening it a second time, then accepting into a
    // data source that has no record set. Both must be reported under the window's own name and
    // leave it open and usable.
    void errorsNameTheirOwnWindow()
    {
        QFETCH(bool, market);
        QFETCH(QString, window);
        QFETCH(QString, target);
        Fixture f;
        f.addMarket("Beta Books");
        f.addContact("Ann", "Lee", 1);
        f.exec("Resource.mdb", "INSERT INTO [Resources] ([Major]) VALUES ('Maps')");
        // A record set the associations window no longer holds.
        DataSource unloaded(QStringLiteral("unloaded"));
        const char* db = market ? "MktAssoc.mdb" : "ResAssoc.mdb";
        const char* table = market ? "MktAssoc" : "ResAssoc";
        const QStringList before = f.rows(db, table);
        // Both flags start as true, so the final check needs a real false from the outer call and
        // from the nested one.
        bool added = true;
        bool againAdded = true;
        auto act = [&](QWidget& w, QPushButton* accept, const std::function<bool()>& openAgain) {
            // Runs while the first window is still up. The call must return at once with an error
            // box; a second modal window would block here.
            againAdded = openAgain();
            QCOMPARE(f.boxes.shown.size(), 1);
            QVERIFY2(f.boxes.shown[0].message.contains("    " + window + ".DisplayForm\n"), qPrintable(f.boxes.shown[0].message));
            QVERIFY(f.boxes.shown[0].message.contains("Can't display the ''create-association'' form."));
            QVERIFY(w.isVisible());
            QVERIFY(accept->isEnabled());
            accept->click();
            QCOMPARE(f.boxes.shown.size(), 2);
            const QString& text = f.boxes.shown[1].message;
            QVERIFY2(text.contains("    " + window + ".cmdAccept_Click\n"), qPrintable(text));
            // The data source passed in is named "unloaded", yet the message must say datMktAssoc
            // or datResAssoc. The name reported is thus the window's own and not read from the
            // source.
            QVERIFY2(text.contains("(" + target + ")"), qPrintable(text));
            QVERIFY(w.isVisible());
        };
        if (market)
            QVERIFY(whileOpen<frmCreateMktAssoc>(
                [&] { added = frmCreateMktAssoc::DisplayForm(unloaded, f.dbgMktAssoc, kWork); },
                [&](frmCreateMktAssoc& w) {
                    act(w, w.cmdAccept, [&] { return frmCreateMktAssoc::DisplayForm(f.datMktAssoc, f.dbgMktAssoc, kWork); });
                    // The refused second opening must not replace or clear the registered
                    // instance, which still has to be this window.
                    QCOMPARE(frmCreateMktAssoc::instance(), &w);
                }));
        else
            QVERIFY(whileOpen<frmCreateResAssoc>(
                [&] { added = frmCreateResAssoc::DisplayForm(unloaded, f.dbgResAssoc, kWork); },
                [&](frmCreateResAssoc& w) {
                    act(w, w.cmdAccept, [&] { return frmCreateResAssoc::DisplayForm(f.datResAssoc, f.dbgResAssoc, kWork); });
                    QCOMPARE(frmCreateResAssoc::instance(), &w);
                }));
        QVERIFY(!added && !againAdded);
        QVERIFY(!frmCreateMktAssoc::instance() && !frmCreateResAssoc::instance());
        QCOMPARE(f.rows(db, table), before); // nothing added
    }

    void enterAsksForHelp()
    {
        Fixture f;
        f.addMarket("Beta Books");
        f.addContact("Ann", "Lee", 1);
        QVERIFY(whileOpen<frmCreateMktAssoc>([&] { frmCreateMktAssoc::DisplayForm(f.datMktAssoc, f.dbgMktAssoc, kWork); },
                                             [](frmCreateMktAssoc& w) {
                                                 w.activateWindow();
                                                 w.dbcContacts->setFocus();
                                                 // Rules out the easy explanation: Accept could have
                                                 // been triggered, so an empty table afterwards means
                                                 // that Enter went to Help.
                                                 QVERIFY(w.cmdAccept->isEnabled());
                                                 QTest::keyClick(w.dbcContacts->lineEdit(), Qt::Key_Return);
                                                 QVERIFY(w.isVisible());
                                                 QVERIFY(frmHelp::instance());
                                                 QCOMPARE(frmHelp::instance()->topicTitle(), QString("Creating a Market Association"));
                                             }));
        QVERIFY(!frmHelp::instance()); // closing the window closed the help window
        QVERIFY(f.rows("MktAssoc.mdb", "MktAssoc").isEmpty());

        f.exec("Resource.mdb", "INSERT INTO [Resources] ([Major]) VALUES ('Maps')");
        QVERIFY(whileOpen<frmCreateResAssoc>([&] { frmCreateResAssoc::DisplayForm(f.datResAssoc, f.dbgResAssoc, kWork); },
                                             [](frmCreateResAssoc& w) {
                                                 // The resource window is asked through F1, sent to
                                                 // the window itself, so between them the two halves
                                                 // cover both keys.
                                                 QTest::keyClick(&w, Qt::Key_F1);
                                                 QVERIFY(frmHelp::instance());
                                                 QCOMPARE(frmHelp::instance()->topicTitle(), QString("Creating a Resource Association"));
                                             }));
        QVERIFY(!frmHelp::instance());
        QVERIFY(f.rows("ResAssoc.mdb", "ResAssoc").isEmpty());
        QVERIFY(f.boxes.shown.isEmpty());
    }
};

// Supplies main() with an application object, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCreateAssoc)
#include "tst_createassoc.moc"
