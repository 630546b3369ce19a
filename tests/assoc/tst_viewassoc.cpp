// The detail texts of the association windows, and the windows that show an
// association's market and contact, or its resource, as they are now; links
// that name no record give the error report and no window.
#include "TestSupport.h"
#include "assoc/AssocTexts.h"
#include "assoc/frmViewMktAssoc.h"
#include "assoc/frmViewResAssoc.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "widgets/Help.h"
#include "widgets/frmHelp.h"
#include "grid/RecordSet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Assoc;
using Views::RecordSet;

namespace {

// The tests build real database files, fill them with rows through SQL, and compare the texts that
// the association code makes from those rows. Each test starts from its own Fixture, which creates
// the databases and writes default configurations. Text tests read a row back through a RecordSet
// and call a builder function directly. Window tests go through whileOpen, because DisplayForm
// blocks while its modal window is up, so the checks must run inside that window's loop. Reported
// errors arrive in the fixture's boxes, which a test expecting success requires to be empty.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;

    Fixture()
    {
        {
            // The inner block ends the creator's life before the default configurations are
            // written.
            frmCreateDatabases creator;
            for (const char* db : {"Markets.mdb", "Contacts.mdb", "Resource.mdb"})
                creator.CreateADatabase(db);
        }
        for (Cfg c : {Cfg::Markets, Cfg::Contacts, Cfg::Resource, Cfg::Misc})
            frmCfg::WriteDefaultCfg(c);
        CodeMod::CreateHelpPathname();
        p.st().developmentMode = true; // layout errors would show as boxes
    }
    void exec(const QString& file, const QString& sql, const QVariantList& values = {})
    {
        // The database object lives for this call only, so it is gone before the code under test
        // opens the same file.
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadWrite);
        db.exec(sql, values);
    }
    // Inserts one record from "Field=Value" pairs.
    void insert(const QString& file, const QString& table, const QStringList& pairs)
    {
        // Names, marks and values grow in step, so the n-th "?" is bound to the n-th value. A
        // field left out of the pairs isn't named in the INSERT at all, while "Telephone=" stores
        // an empty text.
        QStringList names, marks;
        QVariantList values;
        for (const QString& pair : pairs) {
            // The name is the part before the first "=", and the value is everything after it, so
            // a value may hold "=" itself. Blanks are kept: "Date =2001-07-04" gives the field
            // "Date " with its trailing blank. The brackets let names such as E-Mail or Business
            // Name stand in SQL.
            names << "[" + pair.section('=', 0, 0) + "]";
            marks << "?";
            values << pair.section('=', 1);
        }
        exec(file, "INSERT INTO [" + table + "] (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")", values);
    }
    void addMarket()
    {
        // In a fresh file this row becomes record 1, the number that the window tests pass as the
        // market link. The "&" in the publisher makes the doubling visible in the label texts.
        insert("Markets.mdb", "Markets",
               {"Business Name=Beta Books", "Publisher=Pub & Co", "Mail Address=PO Box 9", "City=Albany", "State=NY",
                "ZIP=12207", "E-Mail=ed@m.org", "Telephone=555-0100", "Facsimile=555-0101", "Minutiae=Pays late"});
    }
    void addContact(const QString& first, const QString& last)
    {
        // Contacts are numbered in the order they are added, so a second call gives record 2. The
        // telephone and facsimile are empty on purpose: the view must then show its "Phone:" and
        // "Fax:" labels with nothing after them.
        insert("Contacts.mdb", "Contacts",
               {"First Name=" + first, "Last Name=" + last, "Mail Address=PO Box 1", "Street Address=2 Elm St", "City=Troy",
                "State=NY", "ZIP=12180", "E-Mail=ann@m.org", "Telephone=", "Facsimile=", "Minutiae=Met 2001",
                "LinkToMarketsDb=1"});
    }
};

// Runs `open` (which shows a modal window) and, once the window's loop runs,
// `act` on it before closing it with "X". Returns whether a window showed.
template <class W>
bool whileOpen(const std::function<void()>& open, const std::function<void(W&)>& act)
{
    // The timer below is tied to this object. If `open` returns without running an event loop,
    // guard dies with this function and the pending call is dropped, so the lambda can't run later
    // on references to locals that are gone.
    QObject guard;
    bool shown = false;
    // A zero timer fires when an event loop next runs, which here is the loop of the modal window
    // that `open` starts.
    QTimer::singleShot(0, &guard, [&] {
        // The cast gives null when no modal window is active or when it is of another class, and
        // `shown` then stays false.
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w)
            return;
        shown = true;
        // A QCOMPARE that fails inside `act` returns from `act` alone, so the click below still
        // closes the window and `open` can return.
        act(*w);
        w->cmdExit->click();
    });
    open();
    return shown;
}

} // namespace

class TestViewAssoc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }

    // The builder column holds a name that detailTexts looks up in its map, so a new name here
    // needs an entry there.
    void detailTexts_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("builder");
        QTest::addColumn<QString>("expected");

        // Several values hold "&" because the texts go to labels, where a single "&" marks a
        // shortcut key; the builders must double it, so "S&S" becomes "S&&S".
        const QStringList market{"Business Name=Smith & Sons", "Publisher=S&S", "Mail Address=PO Box 9", "City=Albany",
                                 "State=NY", "ZIP=12207", "E-Mail=ed@m.org", "Telephone=555-0100",
                                 "Facsimile=555-0101", "Minutiae=Q&A only"};
        // The create text leaves out the business name, which the view text puts first.
        QTest::newRow("create market") << "Markets.mdb" << market << "CreateMarket"
                                       << "S&&S\nPO Box 9\nAlbany, NY   12207\n\ned@m.org\n\n555-0100\n555-0101\n\nQ&&A only";
        QTest::newRow("view market") << "Markets.mdb" << market << "ViewMarket"
                                     << "Smith && Sons\nS&&S\nPO Box 9\nAlbany, NY   12207\n\ned@m.org\n\n555-0100\n555-0101\n\nQ&&A only";
        // Empty fields give empty text; the separators stay.
        QTest::newRow("empty market") << "Markets.mdb" << QStringList{"Business Name=Bare"} << "ViewMarket"
                                      << "Bare\n\n\n,    \n\n\n\n\n\n\n";

        const QStringList contact{"First Name=Ann", "Last Name=Lee", "Mail Address=PO Box 1", "Street Address=2 Elm St",
                                  "City=Troy", "State=NY", "ZIP=12180", "E-Mail=ann@m.org", "Telephone=555-0200",
                                  "Facsimile=555-0201", "Minutiae=R&D"};
        // The create text has no name line and shows the bare numbers; the view text adds "Ann
        // Lee" and the "Phone:" and "Fax:" labels.
        QTest::newRow("create contact") << "Contacts.mdb" << contact << "CreateContact"
                                        << "PO Box 1\n2 Elm St\nTroy, NY   12180\n\n\nann@m.org\n555-0200\n555-0201\n\nR&&D";
        QTest::newRow("view contact") << "Contacts.mdb" << contact << "ViewContact"
                                      << "Ann Lee\nPO Box 1\n2 Elm St\nTroy, NY   12180\n\n\nann@m.org\nPhone:  555-0200\nFax:  555-0201\n\nR&&D";
        // The first name is left unset and the last name is stored empty. The name line is then
        // the single blank that separates the two.
        QTest::newRow("view contact, no names or numbers")
            << "Contacts.mdb" << QStringList{"Last Name=", "City=Troy"} << "ViewContact"
            << " \n\n\nTroy,    \n\n\n\nPhone:  \nFax:  \n\n";
        QTest::newRow("contact list, no first name") << "Contacts.mdb" << QStringList{"Last Name=Lee"} << "ContactList"
                                                     << " Lee";

        const QStringList resource{"Date =2001-07-04", "Major=Arts & Crafts", "Minor=Knots", "Reference=p. 12",
                                   "Minutiae=lent"};
        // The same five fields are split by one line end here and by an empty line in the view
        // text. The stored 2001-07-04 comes out month first.
        QTest::newRow("create resource") << "Resource.mdb" << resource << "CreateResource"
                                         << "07/04/2001\nArts && Crafts\nKnots\np. 12\nlent";
        QTest::newRow("view resource") << "Resource.mdb" << resource << "ViewResource"
                                       << "07/04/2001\n\nArts && Crafts\n\nKnots\n\np. 12\n\nlent";
        QTest::newRow("view resource, no date") << "Resource.mdb" << QStringList{"Major=Maps"} << "ViewResource"
                                                << "\n\nMaps\n\n\n\n\n\n";
    }
    void detailTexts()
    {
        QFETCH(QString, database);
        QFETCH(QStringList, fields);
        QFETCH(QString, builder);
        QFETCH(QString, expected);
        Fixture f;
        const QString table = Schema::TableNameFor(database);
        f.insert(database, table, fields);
        // The table holds just the row inserted above, so index 0 below is that row.
        RecordSet rs(f.p.dataPath(database), table, Views::Where(), "Record Number");
        const QMap<QString, std::function<QString(const RecordSet&, int)>> builders{
            {"CreateMarket", CreateMarketDetails},   {"ViewMarket", ViewMarketDetails},
            {"CreateContact", CreateContactDetails}, {"ViewContact", ViewContactDetails},
            {"ContactList", ContactListText},        {"CreateResource", CreateResourceDetails},
            {"ViewResource", ViewResourceDetails},
        };
        // A name missing from the map would give an empty function, and calling that throws
        // std::bad_function_call.
        QCOMPARE(builders.value(builder)(rs, 0), expected);
    }

    void aFieldTheTableLacksIsAnError()
    {
        Fixture f;
        f.insert("Resource.mdb", "Resources", {"Major=Maps"});
        // A resource row is handed to the market builder, whose first field that table lacks; the
        // lookup must throw, not yield empty text.
        RecordSet rs(f.p.dataPath("Resource.mdb"), "Resources", Views::Where(), "Major");
        try {
            ViewMarketDetails(rs, 0);
            QFAIL("a resource has no Business Name");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 3265);
        }
    }

    void marketViewShowsTheRecordsAsTheyAreNow()
    {
        Fixture f;
        f.addMarket();
        f.addContact("Ann", "Lee");
        // The market moved after the association was made.
        f.exec("Markets.mdb", "UPDATE [Markets] SET [Mail Address] = '1 New Rd', [City] = 'Utica'");
        // The first argument is the market's record number and the second the contact's. The
        // expected text mixes the updated address and city with the untouched ZIP, which shows
        // that the row is read when the window opens.
        QVERIFY(whileOpen<frmViewMktAssoc>([] { frmViewMktAssoc::DisplayForm("1", "1"); }, [](frmViewMktAssoc& w) {
            QCOMPARE(w.lblControlBar->text(), QString("  View The Market-Association"));
            QCOMPARE(w.lblMarket->text(), QString("  Market  "));
            QCOMPARE(w.lblContact->text(), QString("  Contact"));
            QCOMPARE(w.lblMktDisplay->text(),
                     QString("Beta Books\nPub && Co\n1 New Rd\nUtica, NY   12207\n\ned@m.org\n\n555-0100\n555-0101\n\nPays late"));
            QCOMPARE(w.lblContactDisplay->text(),
                     QString("Ann Lee\nPO Box 1\n2 Elm St\nTroy, NY   12180\n\n\nann@m.org\nPhone:  \nFax:  \n\nMet 2001"));
            // keyClick delivers the key before it returns, so the help window can be checked on
            // the next line.
            QTest::keyClick(&w, Qt::Key_F1);
            QVERIFY(frmHelp::instance());
            QCOMPARE(frmHelp::instance()->topicTitle(), QString("Viewing a Market Association"));
        }));
        QVERIFY(!frmHelp::instance()); // closing the window closed the help window
        QVERIFY(!frmViewMktAssoc::instance());
        // Since the fixture turns developmentMode on, this also rules out layout errors.
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // A work sent to a market without contacts: the market, and no contact.
    void marketViewWithoutAContact()
    {
        Fixture f;
        f.addMarket();
        // An empty contact link is a valid case, unlike an empty market link, which
        // linksToNoRecordAreReported expects to fail.
        QVERIFY(whileOpen<frmViewMktAssoc>([] { frmViewMktAssoc::DisplayForm("1", ""); }, [](frmViewMktAssoc& w) {
            QCOMPARE(w.lblMktDisplay->text().section('\n', 0, 2), QString("Beta Books\nPub && Co\nPO Box 9"));
            QCOMPARE(w.lblContactDisplay->text(), QString("No contact:  the work went to the market itself."));
        }));
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void resourceView()
    {
        Fixture f;
        // This row takes number 1, so opening "2" shows that the link picks the record by number
        // and not simply the first row.
        f.insert("Resource.mdb", "Resources", {"Major=Maps"});
        f.insert("Resource.mdb", "Resources", {"Date =2001-07-04", "Major=Atlases & Maps", "Minor=Old", "Reference=R1",
                                               "Minutiae=fragile"});
        QVERIFY(whileOpen<frmViewResAssoc>([] { frmViewResAssoc::DisplayForm("2"); }, [](frmViewResAssoc& w) {
            QCOMPARE(w.lblControlBar->text(), QString("  View The Resource Association"));
            QCOMPARE(w.lblResource->text(), QString("  Resource"));
            QCOMPARE(w.lblResDisplay->text(), QString("07/04/2001\n\nAtlases && Maps\n\nOld\n\nR1\n\nfragile"));
            QTest::keyClick(&w, Qt::Key_F1);
            QCOMPARE(frmHelp::instance()->topicTitle(), QString("Viewing a Resource Association"));
        }));
        QVERIFY(!frmHelp::instance());
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // `market` chooses the window; `second` is unused for resource rows. A number that matches no
    // record expects 3021, and a link that can't be read as a number, empty text included, expects
    // 13.
    void linksToNoRecordAreReported_data()
    {
        QTest::addColumn<bool>("market");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("number");
        QTest::newRow("removed contact") << true << "1" << "2" << 3021;
        QTest::newRow("removed market") << true << "5" << "1" << 3021;
        QTest::newRow("empty market link") << true << "" << "1" << 13;
        QTest::newRow("text for a number") << true << "1" << "Ann" << 13;
        QTest::newRow("removed resource") << false << "2" << "" << 3021;
        QTest::newRow("empty resource link") << false << "" << "" << 13;
    }
    void linksToNoRecordAreReported()
    {
        QFETCH(bool, market);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, number);
        Fixture f;
        f.addMarket();
        f.addContact("Ann", "Lee");
        f.addContact("Bob", "Ray");
        // Bob, record 2, goes while Ann stays as record 1. In the "removed market" row the contact
        // link "1" is therefore good, and the market alone causes the error.
        f.exec("Contacts.mdb", "DELETE FROM [Contacts] WHERE [Record Number] = 2");
        f.insert("Resource.mdb", "Resources", {"Major=Maps"});
        bool shown = false;
        if (market)
            shown = whileOpen<frmViewMktAssoc>([&] { frmViewMktAssoc::DisplayForm(first, second); }, [](frmViewMktAssoc&) {});
        else
            shown = whileOpen<frmViewResAssoc>([&] { frmViewResAssoc::DisplayForm(first); }, [](frmViewResAssoc&) {});
        QVERIFY(!shown);
        QVERIFY(!frmViewMktAssoc::instance() && !frmViewResAssoc::instance());
        // Exactly one box must appear: the error is reported once, even though it passes through
        // several procedures.
        QCOMPARE(f.boxes.shown.size(), 1);
        const MessageBox::Shown& box = f.boxes.shown[0];
        QCOMPARE(box.title, QString("Error"));
        // The message names the procedure that failed on a line indented by four blanks.
        QVERIFY2(box.message.contains(market ? "    frmViewMktAssoc.DisplayForm\n" : "    frmViewResAssoc.DisplayForm\n"),
                 qPrintable(box.message));
        QVERIFY2(box.message.contains(".\n  Can't display the ''view-association'' form.\n"), qPrintable(box.message));
        QVERIFY(box.message.endsWith("\n\n" + QString::number(number)));
    }
};

QTEST_MAIN(TestViewAssoc)
#include "tst_viewassoc.moc"
