// The report window over real databases: the exact report text of works
// with their linked records, the boxes that re-compose it, the tab stop,
// saving and opening report files, the keys, and printing it to paper
// (a PDF file read back).
#include "PdfText.h"
#include "TestSupport.h"
#include "engine/Engine.h"
#include "print/PrintMod.h"
#include "print/frmPrint.h"
#include "print/frmLabels.h"
#include "datastore/Schema.h"
#include "print/ReportText.h"
#include "base/CodeMod.h"
#include "app/frmMain.h"
#include "widgets/NoticeBar.h"
#include "grid/DataGrid.h"
#include "views/frmMarkets.h"
#include "views/frmWorks.h"
#include "grid/ChildWindow.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QRegularExpression>
#include <QTextEdit>
#include <QThread>
#include <QtTest>

#include <atomic>

using Printing::frmPrint;

namespace {

// Twenty-eight equals signs. With two spaces and a name after it this makes a heading line of the
// report; alone on a line it parts two linked records of the same kind.
const QString Rule(28, '=');

// A program folder with known works and market associations, and the main window over it. The
// members go in reverse order at the end of a test, so the window is gone before the message
// recorder and the program's data are.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    // With moreWorks at 0 the works are just the two the exact texts below expect. A larger number
    // adds that many plain works after them, each with one association.
    explicit Fixture(int moreWorks = 0)
    {
        // Creates the tables that the inserts below fill, so it has to come first.
        CreateMainDatabasesAndDefaults();
        p.st().cfg(Cfg::Printer, 0) = "DejaVu Sans";
        p.st().cfg(Cfg::Printer, 3) = "10";
        Engine::Database works(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
        // The first note is full of punctuation that must come through unchanged, and the second
        // holds a line break that the report has to turn into a space. The two works are records 1
        // and 2, which the links below rely on.
        works.exec("INSERT INTO [Current] ([Date ], [Title], [Subject], [Genre], [Submitted], [Status], [Minutiae]) VALUES "
                   "('2001-07-04', 'Love Letters', 'Poems', 'Verse', '', 'I', '100% {sure} ^+~ (yes)'), "
                   "('2002-01-02', 'Kitchen', 'Fire', '', '', '', 'line one\nline two')");
        Engine::Database assoc(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
        // The links are record numbers kept as text. Two rows point at work 1 and are inserted
        // with the later date first, so the report must sort them by date itself. The third points
        // at 99, which is no work of the small fixture, so its business must not turn up there.
        assoc.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [Contact Name], [E-Mail], [Telephone], [Facsimile], "
                   "[Minutiae], [LinkToCurrentDb], [LinkToMarketsDb], [LinkToContactsDb]) VALUES "
                   "('2001-08-01', 'Acme Press', 'Ann', '', '', '', 'sent', '1', '', ''), "
                   "('2001-07-20', 'Birch Books', '', 'b@example.org', '', '', '', '1', '', ''), "
                   "('2001-07-21', 'Elsewhere', '', '', '', '', '', '99', '', '')");
        // For 1200 more works the record numbers run from 3 to 1202, because two works are there
        // already.
        if (moreWorks > 0) {
            // Later works, each with a market association whose note holds a
            // line separator.
            works.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO [Current] ([Date ], [Title]) SELECT '2010-01-01', 'Work ' || i FROM n")
                           .arg(moreWorks));
            // Counts from 3 to moreWorks + 2 so that each number is the record number of one added
            // work. Character 8232 is the Unicode line separator, which the text box itself uses
            // for line breaks inside a paragraph; the report has to show such a note as "a b".
            assoc.exec(QString("WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO [MktAssoc] ([Date ], [Business Name], [Minutiae], [LinkToCurrentDb]) "
                               "SELECT '2011-01-01', 'House ' || i, 'a' || char(8232) || 'b', CAST(i AS TEXT) FROM n")
                           .arg(moreWorks + 2));
        }
        // The windows open after the inserts, so the works grid is filled from the finished
        // databases.
        main = ShowMainWindow();
        Views::frmCurrent::DisplayForm();
    }

    Views::WorksWindow* works() const { return Views::frmCurrent::instance(); }

    // Prints the given rows of the works window and waits for the report.
    frmPrint* report(const QList<int>& rows)
    {
        // The loop adds rows to the selection, so rows left from an earlier call would be printed
        // as well if it weren't emptied first.
        works()->grid()->clearSelectedRows();
        for (int r : rows)
            works()->grid()->selectRow(r, true);
        main->item("mnuFilePrint")->trigger();
        frmPrint* form = frmPrint::instance();
        // Without a selection no report window opens. The wait is then skipped and the caller gets
        // null.
        if (form) {
            QElapsedTimer t;
            t.start();
            // The text comes in from a worker, so the event loop has to run for it to arrive.
            // After five seconds the form is returned as it is, and the caller's comparison fails
            // instead of the test hanging.
            while ((form->composing() || form->rtfBox->toPlainText().isEmpty()) && t.elapsed() < 5000)
                QTest::qWait(20);
        }
        return form;
    }
};

// The expected text of one work with "Submitted" left empty, as it is in both works of the
// fixture. The first caption ends in a space because the database field is named "Date " with one.
QString workLines(const QString& date, const QString& title, const QString& subject, const QString& genre, const QString& status,
                  const QString& minutiae)
{
    // A record opens with a line break and two lines of a single space, then its heading. For the
    // first record this leaves an empty line at the very top of the report.
    return "\n \n \n" + Rule + "  MANUSCRIPT\n" + "Date \t" + date + "\nTitle\t" + title + "\nSubject\t" + subject + "\nGenre\t" + genre
         + "\nSubmitted\t\nStatus\t" + status + "\nMinutiae\t" + minutiae + "\n";
}

// The expected lines of one linked market record, with telephone and facsimile empty. It has no
// heading of its own, since the heading is written once for the whole group; the caller adds that
// and the rule between two records.
QString marketAssociation(const QString& date, const QString& business, const QString& contact, const QString& mail,
                          const QString& minutiae)
{
    return "Date \t" + date + "\nBusiness Name\t" + business + "\nContact Name\t" + contact + "\nE-Mail\t" + mail
         + "\nTelephone\t\nFacsimile\t\nMinutiae\t" + minutiae + "\n";
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    // Runs after each test, a failed one too. The functions set here refer to local variables of
    // the test that set them, so they must not outlive it.
    void cleanup()
    {
        frmPrint::SetFileChooserForTesting(nullptr);
        PrintMod::SetPdfTargetForTesting(nullptr);
    }

    // A report keeps the program's own date form whatever order the grid
    // shows dates in, the row being edited (whose texts come from the grid)
    // as well as the rows read from the file.
    void reportDatesKeepTheirFormUnderADayFirstLocale()
    {
        const DefaultLocale inLocale("en_GB");
        Fixture f;
        Views::DataGrid* g = f.works()->grid();
        QCOMPARE(g->cellText(0, 0), QString("04/07/2001"));
        TypeIntoCell(g, 0, "Title", "Love Letters, revised", Qt::Key_unknown); // row 0 is being edited
        frmPrint* form = f.report({0, 1});
        QVERIFY(form);
        const QString text = form->rtfBox->toPlainText();
        QVERIFY2(text.startsWith(workLines("07/04/2001", "Love Letters, revised", "Poems", "Verse", "I", "100% {sure} ^+~ (yes)")), qPrintable(text));
        QVERIFY(text.contains(workLines("01/02/2002", "Kitchen", "Fire", "", "", "line one line two")));
        QVERIFY(text.contains(marketAssociation("07/20/2001", "Birch Books", "", "b@example.org", "")));
        QVERIFY(Views::CloseChildWindow(form));
        QTRY_VERIFY(!frmPrint::instance());
    }

    // Compares the whole report character by character, then again with both boxes unticked, and
    // looks at the tab stop and the menu lock around the window's life.
    void reportTextOfTwoWorks()
    {
        Fixture f;
        frmPrint* form = f.report({0, 1}); // sorted by date: Love Letters, Kitchen
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString("Current Database"));
        QCOMPARE(form->chkBox[0]->text(), QString("Market-Associations"));
        QCOMPARE(form->chkBox[1]->text(), QString("Resource-Associations"));
        QVERIFY(form->chkBox[0]->isChecked() && form->chkBox[1]->isChecked());
        // Love Letters has two market records, so one heading, the July record, a bare rule and
        // the August record. A group without records still gets its heading, followed by "NONE "
        // with a space at the end.
        const QString expected =
            workLines("07/04/2001", "Love Letters", "Poems", "Verse", "I", "100% {sure} ^+~ (yes)")
            + Rule + "  MARKET-ASSOCIATION\n"
            + marketAssociation("07/20/2001", "Birch Books", "", "b@example.org", "") + Rule + "\n"
            + marketAssociation("08/01/2001", "Acme Press", "Ann", "", "sent")
            + Rule + "  RESOURCE-ASSOCIATION\nNONE \n"
            // A line break inside a value doesn't break its line.
            + workLines("01/02/2002", "Kitchen", "Fire", "", "", "line one line two")
            + Rule + "  MARKET-ASSOCIATION\nNONE \n" + Rule + "  RESOURCE-ASSOCIATION\nNONE \n";
        QCOMPARE(form->rtfBox->toPlainText(), expected);

        // Unticking both boxes composes the report without linked records.
        // Each tick composes it again; the boxes wait while it is written.
        form->chkBox[0]->click();
        QVERIFY(form->composing() && !form->chkBox[1]->isEnabled());
        QTRY_VERIFY(!form->composing());
        form->chkBox[1]->click();
        QTRY_VERIFY(!form->composing());
        // With the boxes unticked the group headings and their NONE lines go too, not just the
        // linked records.
        QCOMPARE(form->rtfBox->toPlainText(),
                 (workLines("07/04/2001", "Love Letters", "Poems", "Verse", "I", "100% {sure} ^+~ (yes)")
                  + workLines("01/02/2002", "Kitchen", "Fire", "", "", "line one line two")));

        // The tab stop clears the widest caption of the association grids
        // ("Business Name") even with their boxes unticked.
        const QFontMetricsF metrics(form->rtfBox->font());
        // The values start at least five spaces' width to the right of the widest caption. Half a
        // unit is allowed for rounding.
        QVERIFY(form->tabStop() >= metrics.horizontalAdvance("Business Name") + metrics.horizontalAdvance("     ") - 0.5);
        QCOMPARE(form->rtfBox->tabStopDistance(), form->tabStop());

        // The menus are locked while the report is open, and free again after.
        QVERIFY(!f.main->item("mnuFile")->isEnabled());
        QVERIFY(Views::CloseChildWindow(form));
        // The window may go only once the event loop runs again, so its end is waited for before
        // the menu is looked at.
        QTRY_VERIFY(!frmPrint::instance());
        QVERIFY(f.main->item("mnuFile")->isEnabled());
    }

    // A long report shows its first records while the rest is written on
    // a worker; the box takes no typing meanwhile, and once whole it reads
    // exactly as the report is composed, one paragraph per record, and an
    // undo doesn't take any of it away. Closing the window while a report is
    // being written stops the writing.
    void aLongReportComesInPieces()
    {
        // 1200 added works and the fixture's own two make the 1202 rows selected below.
        Fixture f(1200);
        // Atomic because the test's thread sets it while the worker reads it.
        std::atomic<bool> release{false};
        // Called on the worker with the number of records written so far. It holds the worker
        // right after the first piece until the test releases it or the composer asks it to stop.
        // Without the look at stop(), closing the window at the end, with release false, would
        // wait for a worker that never returns.
        Printing::ReportComposer::SetPieceHookForTesting([&](int records, const std::function<bool()>& stop) {
            while (records == Printing::ReportComposer::FirstPieceRecords && !release && !stop())
                QThread::msleep(1);
        });
        QList<int> all;
        for (int r = 0; r < 1202; ++r)
            all << r;
        f.works()->grid()->clearSelectedRows();
        for (int r : all)
            f.works()->grid()->selectRow(r, true);
        f.main->item("mnuFilePrint")->trigger();
        frmPrint* form = frmPrint::instance();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(!form->rtfBox->toPlainText().isEmpty(), 5000);
        // The worker is held in the hook by now, so this state can't pass before it is checked,
        // however fast the machine is.
        QVERIFY(form->composing());
        QVERIFY(form->rtfBox->isReadOnly() && !form->chkBox[0]->isEnabled());
        // Each work has one such heading, so counting them counts the records shown.
        QCOMPARE(form->rtfBox->toPlainText().count("  MANUSCRIPT\n"), Printing::ReportComposer::FirstPieceRecords);
        QTest::keyClick(form->rtfBox, Qt::Key_X);
        QCOMPARE(form->rtfBox->toPlainText().count("  MANUSCRIPT\n"), Printing::ReportComposer::FirstPieceRecords);

        release = true;
        QTRY_VERIFY_WITH_TIMEOUT(!form->composing(), 10000);
        QVERIFY(!form->rtfBox->isReadOnly() && form->chkBox[0]->isEnabled());
        // Adding the later pieces must leave the cursor at the top, where the user starts reading.
        QCOMPARE(form->rtfBox->textCursor().position(), 0);
        // Builds by hand the input the window should have made from the grid, then composes it in
        // one go on this thread. The pieces put together must equal that text.
        Printing::ReportInput input;
        input.recordType = Printing::Works;
        const Views::DataGrid& grid = *f.works()->grid();
        for (int c = 0; c < grid.columnCount(); ++c)
            if (grid.columnVisible(c))
                input.captions << grid.columnCaption(c);
        for (int r : all) {
            // Takes the same visible columns in the same order as the captions above, so that each
            // text stands under its own caption.
            QStringList texts;
            for (int c = 0; c < grid.columnCount(); ++c)
                if (grid.columnVisible(c))
                    texts << grid.cellText(r, c);
            input.rows << texts;
            input.recordNumbers << f.works()->dataSource()->recordset()->bookmark(r);
        }
        // Both kinds are listed because both boxes are ticked when the window opens.
        input.linked = {Printing::Linked::MarketAssociations, Printing::Linked::ResourceAssociations};
        const QString whole = Printing::ComposeReport(input);
        // Looks at the composed text by itself: the comparison below would also pass if both sides
        // kept the line separator.
        QVERIFY(whole.contains("Minutiae\ta b\n"));
        QCOMPARE(form->rtfBox->toPlainText(), whole);
        QCOMPARE(form->rtfBox->document()->blockCount(), 1 + 1202); // the empty first line, then a record each
        QTest::keyClick(form->rtfBox, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->rtfBox->toPlainText(), whole);

        // Ticking a box writes it again; closing meanwhile stops the worker.
        release = false;
        form->chkBox[1]->click();
        // release is false again, so the worker stops after the first piece and the window is
        // closed with the writing surely unfinished.
        QTRY_VERIFY(form->composing() && !form->rtfBox->toPlainText().isEmpty());
        QVERIFY(Views::CloseChildWindow(form));
        QTRY_VERIFY(!frmPrint::instance());
        QVERIFY(f.main->item("mnuFile")->isEnabled());
        // Stopping half way must take back the wait cursor as well, or it would stay over the
        // whole program.
        QVERIFY(!QApplication::overrideCursor());
        Printing::ReportComposer::SetPieceHookForTesting(nullptr);
    }

    // A report whose writing fails on the worker after its first page: the
    // failure is a notice in the main window's bar (a box would come up
    // over the page the writer reads), and the first page stays.
    void aFailureWhileWritingIsANotice()
    {
        Fixture f(40);
        Printing::ReportComposer::SetPieceHookForTesting([](int records, const std::function<bool()>&) {
            if (records == Printing::ReportComposer::FirstPieceRecords)
                throw QbxError(QbxError::DatabaseEngine, "The database ''MktAssoc.mdb'' couldn't be read");
        });
        f.works()->grid()->clearSelectedRows();
        for (int r = 0; r < 42; ++r)
            f.works()->grid()->selectRow(r, true);
        f.main->item("mnuFilePrint")->trigger();
        frmPrint* form = frmPrint::instance();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(!form->rtfBox->toPlainText().isEmpty() && !form->composing(), 5000);
        Printing::ReportComposer::SetPieceHookForTesting(nullptr);
        QCOMPARE(f.boxes.shown.size(), 0);
        const QStringList notices = f.main->noticeBar()->notices();
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith("Error:  ") && notices[0].contains("''MktAssoc.mdb'' couldn't be read"), qPrintable(notices[0]));
        QCOMPARE(form->rtfBox->toPlainText().count("  MANUSCRIPT\n"), Printing::ReportComposer::FirstPieceRecords);
        QVERIFY(Views::CloseChildWindow(form));
    }

    void noSelectionOnlyTheMessage()
    {
        Fixture f;
        QVERIFY(!f.report({}));
        QCOMPARE(f.boxes.titles(), QStringList{"Print Records"});
        QCOMPARE(f.boxes.shown[0].message, QString("No records have been selected for printing."));
    }

    // A market report has a single group of linked records, so one box is shown and the second is
    // hidden. The contact is linked to market 1, the only row inserted.
    void marketsReportWithContacts()
    {
        Fixture f;
        // The database is a temporary object, closed at the end of the statement and so before the
        // markets window reads the file.
        Engine::Database(f.p.dataPath("Markets.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [Markets] ([Business Name], [City]) VALUES ('Acme Press', 'Salem')");
        Engine::Database(f.p.dataPath("Contacts.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [Contacts] ([First Name], [Last Name], [LinkToMarketsDb]) VALUES ('Ann', 'Lee', '1')");
        Views::frmMarkets::DisplayForm();
        auto* markets = Views::frmMarkets::instance();
        QVERIFY(markets);
        markets->grid()->selectRow(0);
        f.main->item("mnuFilePrint")->trigger();
        frmPrint* form = frmPrint::instance();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(!form->composing() && !form->rtfBox->toPlainText().isEmpty(), 5000);
        const QString text = form->rtfBox->toPlainText();
        QVERIFY(text.startsWith("\n \n \n" + Rule + "  MARKET\nBusiness Name\tAcme Press\nPublisher\t\n"));
        QVERIFY(text.contains("\nCity\tSalem\n"));
        QVERIFY(text.contains(Rule + "  CONTACT-ASSOCIATION\nFirst Name\tAnn\nLast Name\tLee\n"));
        QVERIFY(form->chkBox[1]->isHidden());
    }

    // The longest e-mail address and business name, typed into the markets
    // window, are stored whole, come whole into the market's report (on
    // screen and printed) and onto its label (which carries the name and
    // the postal address); one character more is refused, naming the limit.
    void longestFieldsFromTheMarketsWindowPrintWhole()
    {
        Fixture f;
        const QString email = "fiction.submissions." + QString(44, 'x') + "@" + QString(63, 'a') + "." + QString(63, 'b') + "." + QString(53, 'c')
                              + ".example";
        QCOMPARE(email.size(), Schema::EmailLength);
        QString business;
        while (business.size() < Schema::NameLength)
            business += "Tin Roof Review ";
        business = business.left(Schema::NameLength - 1) + "Z";
        Views::frmMarkets::DisplayForm();
        auto* markets = Views::frmMarkets::instance();
        QVERIFY(markets);
        Views::DataGrid* g = markets->grid();
        TypeIntoCell(g, 0, "Business Name", business, Qt::Key_Tab);
        TypeIntoCell(g, 0, "E-Mail", email + "x", Qt::Key_Tab);
        QCOMPARE(f.boxes.titles(), QStringList{"Input Exceeds Field's Length"});
        QVERIFY2(f.boxes.shown[0].message.contains("too long by 1 character.\n\nMaximum Field Length:  254"), qPrintable(f.boxes.shown[0].message));
        f.boxes.shown.clear();
        // The refused text stays in the cell for the writer to shorten.
        QLineEdit* editor = CellEditor(g);
        QVERIFY(editor);
        QCOMPARE(editor->text(), email + "x");
        editor->setText(email);
        QTest::keyClick(editor, Qt::Key_Tab);
        QVERIFY(g->storeEdits());
        QCOMPARE(f.boxes.titles(), QStringList());
        Engine::Database db(f.p.dataPath("Markets.mdb"), Engine::Database::OpenMode::ReadOnly);
        QCOMPARE(db.scalar("SELECT [E-Mail] || '|' || [Business Name] FROM [Markets]").toString(), email + "|" + business);

        g->selectRow(0);
        f.main->item("mnuFilePrint")->trigger();
        frmPrint* form = frmPrint::instance();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(!form->composing() && !form->rtfBox->toPlainText().isEmpty(), 5000);
        const QString text = form->rtfBox->toPlainText();
        QVERIFY(text.contains("\nBusiness Name\t" + business + "\n"));
        QVERIFY(text.contains("\nE-Mail\t" + email + "\n"));
        QTemporaryDir out;
        const QString pdf = out.filePath("report.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        QTest::keyClick(form->rtfBox, Qt::Key_P, Qt::ControlModifier);
        auto joined = [](QString t) {
            t.remove(QRegularExpression("\\s"));
            return t;
        };
        // The printed lines wrap a long value; read back, it is all there.
        QVERIFY2(joined(PdfText::text(pdf)).contains(joined(email)), qPrintable(PdfText::text(pdf)));
        QVERIFY(joined(PdfText::text(pdf)).contains(joined(business)));
        QVERIFY(Views::CloseChildWindow(form));
        QTRY_VERIFY(!frmPrint::instance());

        const QString label = out.filePath("label.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return label; });
        bool opened = false;
        QTimer::singleShot(0, [&] {
            if (Printing::frmLabels* labels = Printing::frmLabels::instance()) {
                opened = true;
                QVERIFY(labels->rtfToAddress->toPlainText().startsWith(business + "\n"));
                labels->cmdPrint[1]->click();
                if (Printing::frmLabels::instance())
                    Printing::frmLabels::instance()->cmdExit->click();
            }
        });
        g->selectRow(0);
        f.main->item("mnuFilePrintLabels")->trigger();
        QVERIFY(opened);
        QVERIFY2(joined(PdfText::text(label)).contains(joined(business)), qPrintable(PdfText::text(label)));
        QCOMPARE(f.boxes.titles(), QStringList());
        PrintMod::SetPdfTargetForTesting(nullptr);
    }

    void saveOpenAndKeys()
    {
        Fixture f;
        frmPrint* form = f.report({0});
        QVERIFY(form);
        QTemporaryDir out;
        const QString saved = out.filePath("report.txt");
        QString proposed;
        // Stands in for the file dialog: it notes the path the program offers and answers with the
        // same file for saving and opening.
        frmPrint::SetFileChooserForTesting([&](bool save, const QString& offered) {
            proposed = offered;
            return save ? saved : saved;
        });
        // Ctrl+S inside the report box saves; the first offer is Data.txt.
        QTest::keyClick(form->rtfBox, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(proposed, f.p.dataPath("Data.txt"));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is the box's text in UTF-8 and nothing else, with no other line endings and no
        // extra last line.
        QCOMPARE(QString::fromUtf8(file.readAll()), form->rtfBox->toPlainText());
        file.close();

        // Saving again asks before writing over; No keeps the file.
        QFile::remove(saved);
        // Puts an empty file in place of the saved one, so a size of 0 further down proves that
        // nothing was written after the No.
        QVERIFY(QFile(saved).open(QIODevice::WriteOnly));
        f.boxes.answer(MessageBox::vbNo);
        form->SaveReport();
        // The path of the last save is offered now instead of Data.txt.
        QCOMPARE(proposed, saved);
        QCOMPARE(f.boxes.shown.last().message, QString("     Write over it?"));
        QCOMPARE(f.boxes.shown.last().buttons, 260);
        QCOMPARE(QFileInfo(saved).size(), 0);

        // Opening a file that isn't text shows it, without its control codes.
        const QString binary = out.filePath("binary.txt");
        QFile b(binary);
        QVERIFY(b.open(QIODevice::WriteOnly));
        // The length is given because the zero byte would end the string early: three letters,
        // three single bytes and " end" make 10. Byte E9 isn't valid UTF-8 here and has to be read
        // as Latin-1, which gives é; the zero and the 1 each become a replacement character.
        b.write(QByteArray("caf\xe9\x00\x01 end", 10));
        b.close();
        frmPrint::SetFileChooserForTesting([&](bool, const QString&) { return binary; });
        form->OpenReport();
        QCOMPARE(form->rtfBox->toPlainText(), QString("caf\u00e9\uFFFD\uFFFD end"));
        // The boxes for linked records belong to a composed report, so they are hidden for a text
        // from a file.
        QVERIFY(form->fraControl->isHidden());
        QVERIFY(form->windowTitle().startsWith(binary + "    "));

        // F12: the printer font; Ctrl+P on an empty report: the refusal.
        f.boxes.shown.clear();
        QTest::keyClick(form->rtfBox, Qt::Key_F12);
        QCOMPARE(f.boxes.titles(), QStringList{"Print Preview Form"});
        QVERIFY(f.boxes.shown[0].message.startsWith("Font Name:  DejaVu Sans\nItalic:  "));
        form->rtfBox->clear();
        int jobs = 0;
        // The target is asked for when a job starts, so a count of 0 shows that the empty report
        // was refused before any printing began.
        PrintMod::SetPdfTargetForTesting([&] { ++jobs; return out.filePath("x.pdf"); });
        QTest::keyClick(form->rtfBox, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(f.boxes.shown.last().message, QString("There is nothing to print."));
        QCOMPARE(jobs, 0);
    }

    void printsEveryLine()
    {
        Fixture f;
        frmPrint* form = f.report({0, 1});
        QVERIFY(form);
        QTemporaryDir out;
        const QString pdf = out.filePath("report.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        QTest::keyClick(form->rtfBox, Qt::Key_P, Qt::ControlModifier);
        const QString text = PdfText::text(pdf);
        // These words come from different parts of the report, so a missing one tells which part
        // was lost before the full comparison is made.
        for (const char* word : {"MANUSCRIPT", "Birch", "Acme", "Kitchen", "NONE"})
            QVERIFY2(text.contains(word), word);
        QVERIFY(f.boxes.shown.isEmpty());
        // A report is plain text: the program's own PDF writer prints it,
        // every line as the box shows it.
        QCOMPARE(PdfText::producer(pdf), QString("Quillbox"));
        // Brings both texts to the same form. A PDF has positions instead of tabs, so
        // "Title\tKitchen" and "Title   Kitchen" both become "Title Kitchen", and lines of nothing
        // but spaces are dropped.
        auto rows = [](QString t) {
            t.replace(QChar(0x2028), '\n');
            QStringList lines;
            for (const QString& line : t.split('\n'))
                if (const QString row = line.simplified(); !row.isEmpty())
                    lines << row;
            return lines;
        };
        // Compares order and number of lines too, so a line that is lost, doubled or wrapped on
        // paper fails here.
        QCOMPARE(rows(text), rows(form->rtfBox->toPlainText()));
    }
};

// The window classes need a QApplication, which this macro creates because the widgets module is
// in use.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
