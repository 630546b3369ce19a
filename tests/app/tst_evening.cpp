// A new writer's evening through the real windows, under a day-first
// locale: works, markets and contacts typed, two submissions of one work to
// one market on one day, their answers and a fee, the work's comments,
// a filter and a sort, a transfer, an association deleted and restored,
// windows closed over half-typed rows, every table exported and the folder
// imported into a second data folder. After each step that stores
// something the databases and files are read back.
#include "TestSupport.h"
#include "../assoc/AssocDriver.h"
#include "app/frmMain.h"
#include "assoc/frmAssociations.h"
#include "assoc/frmCreateMktAssoc.h"
#include "base/CodeMod.h"
#include "datastore/CommentsFile.h"
#include "datastore/Outcomes.h"
#include "datastore/Schema.h"
#include "engine/Engine.h"
#include "exchange/Csv.h"
#include "exchange/Exchange.h"
#include "exchange/frmExchange.h"
#include "grid/ChildWindow.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"
#include "grid/RecordSetModel.h"
#include "views/frmAddressbook.h"
#include "views/frmMarkets.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using Views::DataGrid;

namespace {

// Every row of a query, its values joined by "|".
QStringList rows(const QString& path, const QString& sql)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s = db.prepare(sql);
    QStringList out;
    while (s.step()) {
        QStringList fields;
        for (int c = 0; c < s.columnCount(); ++c)
            fields << s.text(c);
        out << fields.join('|');
    }
    return out;
}

// The records of an exported CSV file (its header first), fields joined by "|".
QStringList csvRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {"(no file " + path + ")"};
    QStringList out;
    for (const Csv::Record& r : Csv::Parse(Csv::Decode(file.readAll()), ','))
        out << r.fields.join('|');
    return out;
}

// Types the cells of a grid's row, one after another, each finished with Tab.
void typeRow(DataGrid* g, int row, const QList<std::pair<const char*, QString>>& cells)
{
    for (const auto& [caption, text] : cells)
        TypeIntoCell(g, row, caption, text, Qt::Key_Tab);
}

int rowWith(DataGrid* g, const char* caption, const QString& text)
{
    const int c = g->columnIndex(QString::fromLatin1(caption));
    for (int r = 0; r < g->model()->rowCount(); ++r)
        if (g->cellText(r, c) == text)
            return r;
    return -1;
}

// Runs `act` on the modal window `open` shows, once its loop runs.
void whileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& act)
{
    QObject guard;
    QTimer::singleShot(0, &guard, [&] { act(QApplication::activeModalWidget()); });
    open();
}

// What ties to each work, by its title, in a data folder: its associations
// (market, contact, date sent, notes) with their outcomes, and its comments.
QStringList tiesByTitle(const TestProgram& p)
{
    QStringList out;
    for (const char* file : {"Current.mdb", "Historic.mdb"})
        for (const QString& work : rows(p.dataPath(file), "SELECT [Record Number] || '|' || [Title] || '|' || [Date ] FROM [Current] ORDER BY [Title]")) {
            const QString number = work.section('|', 0, 0);
            QString line = QString(file).section('.', 0, 0) + ": " + work.section('|', 1);
            const QStringList sent = rows(p.dataPath("MktAssoc.mdb"),
                                          "SELECT a.[Business Name], a.[Contact Name], a.[Date ], a.[Minutiae], "
                                          "ifnull(o.[Answer], ''), ifnull(o.[Answer Date], ''), ifnull(o.[Fee Paid], ''), "
                                          "ifnull(o.[Fee Currency], '') FROM [MktAssoc] a LEFT JOIN [Outcomes] o "
                                          "ON o.[LinkToMktAssocDb] = a.[Record Number] WHERE a.[LinkToCurrentDb] = '"
                                              + number + "' ORDER BY a.[Contact Name]");
            for (const QString& s : sent)
                line += " / " + s;
            if (const std::optional<QString> comments = Assoc::CommentsFile::Load(number))
                line += " / comments: " + *comments;
            out << line;
        }
    return out;
}

// A data folder as the first start leaves it: every database (the
// reminders' too), the outcomes' layout, the default configuration.
void NewDataFolder(const TestProgram& p)
{
    CreateMainDatabasesAndDefaults();
    QVERIFY(Outcomes::Upgrade(p.dataPath("MktAssoc.mdb")));
    Engine::Database(p.dataPath("Reminder.mdb"), Engine::Database::OpenMode::Create)
        .exec(Schema::CreateTableStatement("Reminder", Schema::FieldsFor("Reminder.mdb")));
}

} // namespace

class TestEvening : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    void cleanup() { CodeMod::SetTodayForTesting(std::nullopt); }

    void aNewWritersEvening()
    {
        DefaultLocale britain("en_GB");
        CodeMod::SetTodayForTesting(QDate(2027, 1, 4));
        QTemporaryDir exported;
        QStringList ties;
        {
            TestProgram p;
            MsgRecorder boxes;
            NewDataFolder(p);
            std::unique_ptr<frmMain> main = ShowMainWindow();
            const QString current = p.dataPath("Current.mdb");
            const QString mkt = p.dataPath("MktAssoc.mdb");

            // Three works, dates typed day first; leaving a row stores it.
            Views::frmCurrent::DisplayForm();
            Views::WorksWindow* works = Views::frmCurrent::instance();
            DataGrid* g = works->grid();
            typeRow(g, 0, {{"Date ", "04/05/2026"}, {"Title", "Ode to Rain"}, {"Subject", "weather"}, {"Status", "I"}});
            typeRow(g, 1, {{"Date ", "13/06/2026"}, {"Title", "Elegy"}, {"Subject", "loss"}, {"Status", "C"}});
            typeRow(g, 2, {{"Date ", "1/2/2025"}});
            TypeIntoCell(g, 2, "Title", "Caf", Qt::Key_unknown);
            QTest::sendKeyEvent(QTest::Click, CellEditor(g), Qt::Key_Eacute, QString::fromUtf8("é"), Qt::NoModifier);
            QTest::keyClicks(CellEditor(g), " Stories");
            QTest::keyClick(CellEditor(g), Qt::Key_Tab);
            typeRow(g, 2, {{"Subject", "town"}});
            TypeIntoCell(g, 0, "Minutiae", "first draft", Qt::Key_Return);
            // The row being edited is stored as the window closes.
            QVERIFY(Views::CloseChildWindow(works));
            QTRY_VERIFY(!Views::frmCurrent::instance());
            QCOMPARE(rows(current, "SELECT [Record Number], [Date ], [Title], [Subject], [Status], [Minutiae] FROM [Current] ORDER BY 1"),
                     (QStringList{"1|2026-05-04|Ode to Rain|weather|I|first draft", "2|2026-06-13|Elegy|loss|C|",
                                  QString::fromUtf8("3|2025-02-01|Café Stories|town||")}));

            // Two markets, and their contacts typed in the address book.
            Views::frmMarkets::DisplayForm();
            Views::frmMarkets* markets = Views::frmMarkets::instance();
            typeRow(markets->grid(), 0, {{"Business Name", "Brook Press"}, {"City", "Leeds"}});
            typeRow(markets->grid(), 1, {{"Business Name", "Zenith Review"}, {"City", "York"}});
            QVERIFY(Views::CloseChildWindow(markets));
            QTRY_VERIFY(!Views::frmMarkets::instance());
            QCOMPARE(rows(p.dataPath("Markets.mdb"), "SELECT [Record Number], [Business Name], [City] FROM [Markets] ORDER BY 1"),
                     (QStringList{"1|Brook Press|Leeds", "2|Zenith Review|York"}));
            Views::frmAddressbook::DisplayForm();
            Views::frmAddressbook* book = Views::frmAddressbook::instance();
            QCOMPARE(book->marketList()->currentText(), QString("Brook Press"));
            typeRow(book->grid(), 0, {{"First Name", "Ann"}, {"Last Name", "Lee"}});
            typeRow(book->grid(), 1, {{"First Name", "Cy"}, {"Last Name", "Moss"}});
            emit book->marketList()->activated(1);
            typeRow(book->grid(), 0, {{"First Name", "Bob"}, {"Last Name", "Ray"}});
            QVERIFY(Views::CloseChildWindow(book));
            QTRY_VERIFY(!Views::frmAddressbook::instance());
            QCOMPARE(rows(p.dataPath("Contacts.mdb"), "SELECT [Record Number], [First Name], [Last Name], [LinkToMarketsDb] FROM [Contacts] ORDER BY 1"),
                     (QStringList{"1|Ann|Lee|1", "2|Cy|Moss|1", "3|Bob|Ray|2"}));

            // Café Stories sent twice to Brook Press today, through Ann and through Cy.
            Assoc::frmAssociations* a = AssocDriver::OpenAssociationsOf(QString::fromUtf8("Café Stories"));
            QVERIFY(a);
            QTRY_VERIFY(a->createButton(0)->isEnabled());
            for (const int contact : {0, 1}) {
                whileModal([&] { a->createButton(0)->click(); }, [&](QWidget* w) {
                    auto* create = qobject_cast<Assoc::frmCreateMktAssoc*>(w);
                    QVERIFY(create);
                    QCOMPARE(create->dbcMarkets->currentText(), QString("Brook Press"));
                    create->dbcContacts->setCurrentIndex(contact);
                    emit create->dbcContacts->activated(contact);
                    create->findChild<QPushButton*>("cmdAccept")->click();
                });
            }
            QCOMPARE(boxes.titles().count("Already Sent"), 1); // asked before the second, Yes by default
            QCOMPARE(rows(mkt, "SELECT [Record Number], [Date ], [Business Name], [Contact Name], [LinkToCurrentDb], [LinkToMarketsDb], "
                               "[LinkToContactsDb] FROM [MktAssoc] ORDER BY 1"),
                     (QStringList{"1|2027-01-04|Brook Press|Ann Lee|3|1|1", "2|2027-01-04|Brook Press|Cy Moss|3|1|2"}));

            // Their answers: Cy's accepted with a fee (not withdrawing Ann's), Ann's refused.
            DataGrid* m = a->marketGrid();
            DataGrid* o = a->outcomeGrid();
            const int cy = rowWith(m, "Contact Name", "Cy Moss");
            const int ann = rowWith(m, "Contact Name", "Ann Lee");
            QVERIFY(cy >= 0 && ann >= 0);
            QTRY_COMPARE(o->model()->rowCount(), 2); // the outcome rows follow the new associations
            typeRow(o, cy, {{"Answer Date", "20/01/2027"}, {"Answer", "Accepted"}, {"Fee Paid", "12.50"}, {"Fee Currency", "gbp"}});
            boxes.answer(MessageBox::vbNo); // "Mark these submissions Withdrawn?"
            typeRow(o, ann, {{"Answer Date", "18/01/2027"}, {"Answer", "Rejected"}});
            QVERIFY(a->StoreEdits());
            QVERIFY(boxes.titles().contains("Acceptance"));
            QCOMPARE(rows(mkt, "SELECT [LinkToMktAssocDb], [Answer Date], [Answer], [Fee Paid], [Fee Currency] FROM [Outcomes] ORDER BY 1"),
                     (QStringList{"1|2027-01-18|Rejected||", "2|2027-01-20|Accepted|12.50|GBP"}));

            // The work's comments.
            QPlainTextEdit* pad = a->commentsPad();
            pad->setFocus();
            QTest::keyClicks(pad, "Sent both on Monday");
            QTest::keyClick(pad, Qt::Key_Return);
            QTest::keyClicks(pad, "Ann wants a rewrite");
            a->updateCommentsButton()->click();
            QFile nts(p.dataPath("3.nts"));
            QVERIFY(nts.open(QIODevice::ReadOnly));
            QCOMPARE(nts.readAll(), QByteArray("Sent both on Monday\r\nAnn wants a rewrite"));
            nts.close();

            // Ann's submission deleted and restored: it comes back (under a new number) with its outcome.
            m->view()->setFocus(Qt::TabFocusReason);
            m->setCurrentCell(ann, 1);
            m->selectRow(ann);
            boxes.answer(MessageBox::vbYes);
            QTest::keyClick(m->view(), Qt::Key_Delete);
            QCOMPARE(boxes.shown.last().title, QString("Caution"));
            QVERIFY2(boxes.shown.last().message.contains("Its outcome (Rejected on 18/01/2027) is deleted with it."),
                     qPrintable(boxes.shown.last().message)); // the date as the writer reads dates
            QCOMPARE(rows(mkt, "SELECT [Record Number] || [Contact Name] FROM [MktAssoc]"), QStringList{"2Cy Moss"});
            QCOMPARE(rows(mkt, "SELECT [LinkToMktAssocDb] FROM [Outcomes]"), QStringList{"2"});
            main->item("mnuEditRestoreRecord")->trigger();
            QCOMPARE(rows(mkt, "SELECT a.[Record Number], a.[Contact Name], o.[Answer] FROM [MktAssoc] a JOIN [Outcomes] o "
                               "ON o.[LinkToMktAssocDb] = a.[Record Number] ORDER BY 1"),
                     (QStringList{"2|Cy Moss|Accepted", "3|Ann Lee|Rejected"}));

            // A note half typed into Ann's row when the window is closed is stored.
            TypeIntoCell(m, rowWith(m, "Contact Name", "Ann Lee"), "Minutiae", "resend in March", Qt::Key_unknown);
            QVERIFY(Views::CloseChildWindow(a));
            QTRY_VERIFY(!Assoc::frmAssociations::instance());
            QCOMPARE(rows(mkt, "SELECT [Record Number], [Minutiae] FROM [MktAssoc] ORDER BY 1"), (QStringList{"2|", "3|resend in March"}));

            // A filter and a sort, then Café Stories goes to the historical works with its number.
            works = Views::frmCurrent::instance();
            QVERIFY(works);
            g = works->grid();
            QTRY_VERIFY(works->parentWidget()->isEnabled());
            main->item("mnuViewOnlyCompleteRecords")->trigger();
            QCOMPARE(rowWith(g, "Title", "Elegy"), 0);
            QCOMPARE(rowWith(g, "Title", "Ode to Rain"), -1);
            main->item("mnuViewAllRecords")->trigger();
            main->findChild<QMenu*>("mnuDatabasesCurrentMenu")->actions()[1]->trigger(); // "&Title"
            QCOMPARE(works->windowTitle(), QString("Current Database -- Sorted by Title"));
            QCOMPARE(rowWith(g, "Title", QString::fromUtf8("Café Stories")), 0);
            g->selectRow(rowWith(g, "Title", QString::fromUtf8("Café Stories")));
            boxes.answer(MessageBox::vbYes);
            works->TransferRecord();
            QCOMPARE(rows(p.dataPath("Historic.mdb"), "SELECT [Record Number], [Title], [Date ] FROM [Current]"), QStringList{QString::fromUtf8("3|Café Stories|2025-02-01")});
            QCOMPARE(rows(current, "SELECT [Record Number] FROM [Current] ORDER BY 1"), (QStringList{"1", "2"}));

            // In the historical works its submissions, their answers and its comments are there to read.
            QVERIFY(Views::CloseChildWindow(works));
            QTRY_VERIFY(!Views::frmCurrent::instance());
            a = AssocDriver::OpenAssociationsOf(QString::fromUtf8("Café Stories"), false);
            QVERIFY(a);
            QCOMPARE(a->mode(), Assoc::frmAssociations::Mode::Historical);
            QTRY_COMPARE(a->outcomeGrid()->model()->rowCount(), 2);
            for (const char* contact : {"Cy Moss", "Ann Lee"}) {
                const int r = rowWith(a->marketGrid(), "Contact Name", contact);
                QVERIFY(r >= 0);
                QCOMPARE(a->outcomeGrid()->cellText(r, a->outcomeGrid()->columnIndex("Answer Date")),
                         QString(contact == QString("Cy Moss") ? "20/01/2027" : "18/01/2027"));
            }
            QCOMPARE(a->commentsPad()->toPlainText(), QString("Sent both on Monday\nAnn wants a rewrite"));
            QVERIFY(Views::CloseChildWindow(a));
            QTRY_VERIFY(!Assoc::frmAssociations::instance());
            Views::WorksWindow* historic = Views::frmHistorical::instance();
            QVERIFY(historic);
            QVERIFY(Views::CloseChildWindow(historic));
            QTRY_VERIFY(!Views::frmHistorical::instance());
            Views::frmCurrent::DisplayForm();
            works = Views::frmCurrent::instance();
            g = works->grid();

            // A new work half typed when the window is closed: asked, Yes stores it.
            const int fresh = works->dataSource()->recordset()->recordCount();
            TypeIntoCell(g, fresh, "Date ", "02/03/2026", Qt::Key_Tab);
            TypeIntoCell(g, fresh, "Title", "Half poem", Qt::Key_unknown);
            boxes.answer(MessageBox::vbYes);
            QVERIFY(Views::CloseChildWindow(works));
            QTRY_VERIFY(!Views::frmCurrent::instance());
            QCOMPARE(boxes.titles().last(), QString("New Record Not Stored"));
            QCOMPARE(rows(current, "SELECT [Record Number], [Date ], [Title] FROM [Current] WHERE [Title] = 'Half poem'"),
                     QStringList{"4|2026-03-02|Half poem"});

            // Every table exported into a folder, read back.
            Exchange::SetPathChooserForTesting([&](bool save, bool folder, const QString&) { return save && folder ? exported.path() : QString(); });
            QString status;
            QTimer::singleShot(0, [&] {
                Exchange::frmExport* w = Exchange::frmExport::instance();
                w->cboTable->setCurrentIndex(0);
                w->cmdExport->click();
                if (!QTest::qWaitFor([&] { return !w->running() && w->cmdExport->isEnabled(); }, 20000))
                    status = "the export never ended";
                else
                    status = w->lblStatus->text();
                w->cmdExit->click();
            });
            main->item("mnuFileExport")->trigger();
            Exchange::SetPathChooserForTesting(nullptr);
            QVERIFY2(status.startsWith("10 tables ("), qPrintable(status));
            const QString dir = exported.path() + '/';
            const QStringList assoc = csvRows(dir + "Market associations.csv");
            QCOMPARE(assoc.size(), 3);
            QVERIFY2(assoc[1].startsWith("2027-01-04|Brook Press|Cy Moss|") && assoc[1].endsWith("||3|1|2|2"), qPrintable(assoc[1]));
            QVERIFY2(assoc[2].startsWith("2027-01-04|Brook Press|Ann Lee|") && assoc[2].endsWith("|resend in March|3|1|1|3"), qPrintable(assoc[2]));
            QCOMPARE(csvRows(dir + "Outcomes.csv").mid(1), (QStringList{"2|2027-01-20|Accepted|12.50|GBP|||", "3|2027-01-18|Rejected|||||"}));
            QCOMPARE(csvRows(dir + "Comments.csv").mid(1), QStringList{"3|Sent both on Monday\nAnn wants a rewrite"});
            QCOMPARE(csvRows(dir + "Historic works.csv").size(), 2);
            QCOMPARE(csvRows(dir + "Current works.csv").size(), 4);
            ties = tiesByTitle(p);
            QCOMPARE(ties.size(), 4);
            QCOMPARE(ties[3], QString::fromUtf8("Historic: Café Stories|2025-02-01 / Brook Press|Ann Lee|2027-01-04|resend in March|Rejected|2027-01-18|| / "
                                                "Brook Press|Cy Moss|2027-01-04||Accepted|2027-01-20|12.50|GBP / comments: Sent both on Monday\n"
                                                "Ann wants a rewrite"));
            QCOMPARE(boxes.titles().count("Error"), 0);
        }

        // The folder imported into a fresh data folder: every work with its
        // submissions, their outcomes and its comments, as they were.
        TestProgram q;
        NewDataFolder(q);
        const QStringList seen = ImportFolderThroughWindow(exported.path());
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0], QString("14 rows will be imported, 0 rows refused."));
        QCOMPARE(seen[1], QString("Import Records: Imported 2 rows into ''Markets'', 3 rows into ''Contacts'', 3 rows into ''Current works'', "
                                  "1 row into ''Historic works'', 2 rows into ''Market associations'', 2 rows into ''Outcomes'', "
                                  "the comments of 1 work."));
        QCOMPARE(tiesByTitle(q), ties);
        QCOMPARE(rows(q.dataPath("Contacts.mdb"), "SELECT [First Name], [LinkToMarketsDb] FROM [Contacts] ORDER BY 1"),
                 (QStringList{"Ann|1", "Bob|2", "Cy|1"}));

        // The next work typed there is numbered after every imported one, the historical one too.
        MsgRecorder boxes;
        std::unique_ptr<frmMain> main = ShowMainWindow();
        Views::frmCurrent::DisplayForm();
        Views::WorksWindow* works = Views::frmCurrent::instance();
        const int fresh = works->dataSource()->recordset()->recordCount();
        QCOMPARE(fresh, 3);
        typeRow(works->grid(), fresh, {{"Date ", "05/01/2027"}, {"Title", "Sonnet"}});
        boxes.answer(MessageBox::vbYes);
        QVERIFY(Views::CloseChildWindow(works));
        QTRY_VERIFY(!Views::frmCurrent::instance());
        const QStringList numbers = rows(q.dataPath("Current.mdb"), "SELECT [Record Number] FROM [Current] WHERE [Title] = 'Sonnet'")
                                    + rows(q.dataPath("Historic.mdb"), "SELECT [Record Number] FROM [Current]")
                                    + rows(q.dataPath("Current.mdb"), "SELECT max([Record Number]) FROM [Current] WHERE [Title] <> 'Sonnet'");
        QCOMPARE(numbers.size(), 3);
        QVERIFY2(numbers[0].toInt() > std::max(numbers[1].toInt(), numbers[2].toInt()), qPrintable(numbers.join(' ')));
    }
};

QTEST_MAIN(TestEvening)
#include "tst_evening.moc"
