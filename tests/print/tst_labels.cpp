// Mailing labels over real databases: the addresses of each record type,
// the placing on the label, jobs of so many sets a page (PDF files read
// back), the settings file and return address kept on closing, and the
// report margins put back.
#include "PdfText.h"
#include "../assoc/AssocDriver.h"
#include "TestSupport.h"
#include "engine/Engine.h"
#include "print/Labels.h"
#include "print/PrintMod.h"
#include "print/frmLabels.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "views/frmContacts.h"
#include "grid/RecordSet.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTableView>
#include "grid/RecordSetModel.h"
#include <QtTest>

using Printing::frmLabels;

namespace {

// Gives an empty array when the file can't be opened, so a missing file and an empty one look
// alike. The bytes come back untranslated, which lets a caller check the CR LF line ends
// themselves.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets up the data, shows the main window with the contacts list, and drives the labels window
// through labels(). Members are destroyed in reverse order, so the main window goes first, while
// the message recorder and the program's data folder still exist.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    explicit Fixture(int contacts)
    {
        CreateMainDatabasesAndDefaults();
        Engine::Database db(p.dataPath("Contacts.mdb"), Engine::Database::OpenMode::ReadWrite);
        // Contact 1 gets a null first name and every contact an empty street, so the composed
        // addresses must cope with both. The last names Last1, Last2 and so on make the order by
        // name the same as the order of insertion.
        for (int i = 1; i <= contacts; ++i)
            db.exec("INSERT INTO [Contacts] ([First Name], [Last Name], [Mail Address], [Street Address], [City], [State], [ZIP]) "
                    "VALUES (?, ?, 'PO Box 1', '', 'Salem', 'OR', '97301')",
                    {i == 1 ? QString() : QString("Name%1").arg(i), QString("Last%1").arg(i)});
        // The report margins in force.
        for (int e = 4; e <= 7; ++e)
            p.st().cfg(Cfg::Printer, e) = "1.2";
        // Data and margins are in place before the window is shown. The margins of 1.2 differ from
        // the labels' own 0.3 and 0.5, so a test can tell which set is in force.
        main = ShowMainWindow();
        Views::frmContacts::DisplayForm();
    }

    // Selects the rows, opens the labels window and runs `body` in it.
    bool labels(const QList<int>& rows, const std::function<void(frmLabels&)>& body)
    {
        QTreeWidget* list = Views::frmContacts::instance()->list();
        list->clearSelection();
        for (int r : rows)
            list->topLevelItem(r)->setSelected(true);
        bool opened = false;
        // Queued before the menu action is triggered, because the code after trigger() expects the
        // window to be gone again: the body has to run from the event loop while trigger() is
        // still working. The captures by reference hold only because this function's locals are
        // alive until then.
        QTimer::singleShot(0, [&] {
            if (frmLabels* form = frmLabels::instance()) {
                opened = true;
                body(*form);
                // The body may have closed the window itself, so the instance is asked for again
                // instead of using `form`. A QCOMPARE that fails in the body leaves only the body,
                // so the window is still closed here and the test is already marked as failed.
                if (frmLabels::instance())
                    frmLabels::instance()->cmdExit->click();
            }
        });
        main->item("mnuFilePrintLabels")->trigger();
        // True only if the window really appeared and has gone again; without `opened`, a body
        // that never ran would pass unnoticed.
        return opened && !frmLabels::instance();
    }
};

} // namespace

class TestLabels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    // Qt Test runs this after each test function, failed ones included. The PDF targets capture
    // locals of the test by reference, so none may stay installed for the next one.
    void cleanup() { PrintMod::SetPdfTargetForTesting(nullptr); }

    void placing_data()
    {
        QTest::addColumn<int>("across");
        QTest::addColumn<int>("down");
        QTest::addColumn<QString>("placed");
        // One step across puts 15 blanks before every line of the address, and one step down puts
        // a single line break before the whole: 8 across gives 8 * 15 = 120 blanks, 6 down gives 6
        // breaks.
        QTest::newRow("none") << 0 << 0 << "A\nB";
        QTest::newRow("one each") << 1 << 1 << "\n" + QString(15, ' ') + "A\n" + QString(15, ' ') + "B";
        QTest::newRow("the most") << 8 << 6 << QString(6, '\n') + QString(120, ' ') + "A\n" + QString(120, ' ') + "B";
    }

    void placing()
    {
        QFETCH(int, across);
        QFETCH(int, down);
        QFETCH(QString, placed);
        QCOMPARE(Printing::PlaceMailingAddress("A\nB", across, down), placed);
    }

    void jobSizes()
    {
        // The remainder makes a last, smaller job (5 = 2 + 2 + 1). An exact multiple must not add
        // an empty job, and fewer addresses than sets give one job of just those.
        QCOMPARE(Printing::JobSizes(5, 2), QList<int>({2, 2, 1}));
        QCOMPARE(Printing::JobSizes(4, 2), QList<int>({2, 2}));
        QCOMPARE(Printing::JobSizes(1, 6), QList<int>({1}));
    }

    // The first opening: defaults, one address listed per selected row, the
    // composed address; closing writes the settings and the return address
    // and puts the report margins back.
    void firstOpeningAndClosing()
    {
        Fixture f(2);
        f.p.writeDataLines("Address.txt", {"Me", "Here"});
        QVERIFY(f.labels({0}, [&](frmLabels& form) {
            QCOMPARE(form.lblControlBar->text(), QString("  Print Labels/Envelopes"));
            QCOMPARE(form.lstAddresses->count(), 1);
            // With a single address selected the second print button stays hidden;
            // fiveAddressesTwoPerPage sees it shown.
            QVERIFY(form.cmdPrint[1]->isHidden());
            // Sorted by last name: the contact without a first name comes first.
            QCOMPARE(form.lstAddresses->item(0)->text(), QString("  Last1"));
            // The leading blank is what the missing first name leaves before the last name, and
            // the empty line is the empty street: neither is dropped from the address.
            QCOMPARE(form.rtfToAddress->toPlainText(), QString(" Last1\nPO Box 1\n\nSalem, OR  97301"));
            QCOMPARE(form.rtfFromAddress->toPlainText(), QString("Me\nHere\n"));
            QVERIFY(form.optHorizontal[4]->isChecked() && form.optVertical[2]->isChecked());
            QVERIFY(form.chkIncludeFromAddress->isChecked());
            // Elements 4 to 7 hold the margins, 1.2 each before the window opened. While it is
            // open the labels' own values stand in the same place.
            QCOMPARE(f.p.st().cfg(Cfg::Printer).mid(4, 4), QStringList({"0.3", "0.3", "0.5", "0.5"}));
            QCOMPARE(form.cboSets->count(), 6);
            QCOMPARE(form.cboSets->itemText(0), QString("1 Label or Envelope"));
            QCOMPARE(form.cboSets->itemText(5), QString("6 Labels"));
            form.rtfFromAddress->setPlainText("New Me");
            form.optHorizontal[8]->click();
        }));
        // All four are back at 1.2 once the window has closed.
        QCOMPARE(f.p.st().cfg(Cfg::Printer).mid(4, 4), QStringList(4, "1.2"));
        QCOMPARE(QString::fromUtf8(readBytes(f.p.dataPath("Address.txt"))), QString("New Me"));
        // The fifth line is the 8 clicked above, the sixth the vertical 2 left at its default, and
        // the seventh is 1 because the return address is still included. The last four are the
        // label margins, saved here although the report's are back in force.
        QCOMPARE(readBytes(f.p.dataPath("AddrMisc.txt")),
                 QByteArray("False\r\n10\r\nFalse\r\n10\r\n8\r\n2\r\n1\r\n0.3\r\n0.3\r\n0.5\r\n0.5\r\n"));
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void excludedReturnAddressIsKept()
    {
        Fixture f(1);
        f.p.writeDataLines("Address.txt", {"Me"});
        // Taken before the window opens, so the comparison at the end is with the exact bytes on
        // disk.
        const QByteArray before = readBytes(f.p.dataPath("Address.txt"));
        QVERIFY(f.labels({0}, [&](frmLabels& form) {
            // Unticking empties and disables the box, ticking again brings the text back, and the
            // third click leaves it out at closing. The box is then empty, and that emptiness must
            // not be written over Address.txt.
            form.chkIncludeFromAddress->click();
            QVERIFY(!form.rtfFromAddress->isEnabled());
            QVERIFY(form.rtfFromAddress->toPlainText().isEmpty());
            form.chkIncludeFromAddress->click();
            QCOMPARE(form.rtfFromAddress->toPlainText(), QString("Me\n"));
            form.chkIncludeFromAddress->click();
        }));
        QCOMPARE(readBytes(f.p.dataPath("Address.txt")), before);
        QCOMPARE(QString::fromUtf8(readBytes(f.p.dataPath("AddrMisc.txt"))).split("\r\n").value(6), QString("0"));
    }

    // Five addresses at two sets a page: three jobs of two, two and one.
    void fiveAddressesTwoPerPage()
    {
        Fixture f(5);
        QTemporaryDir out;
        QStringList jobs;
        // Called once for each job; the number in the name is the count of jobs so far, giving
        // job0.pdf, job1.pdf and job2.pdf.
        PrintMod::SetPdfTargetForTesting([&] {
            jobs << out.filePath(QString("job%1.pdf").arg(jobs.size()));
            return jobs.last();
        });
        QVERIFY(f.labels({0, 1, 2, 3, 4}, [&](frmLabels& form) {
            QVERIFY(!form.cmdPrint[1]->isHidden());
            form.cboSets->setCurrentIndex(1); // "2 Labels"
            // The return address is printed with each set, so counting this word in a PDF gives
            // the number of sets on its page.
            form.rtfFromAddress->setPlainText("Sender");
            form.cmdPrint[1]->click();
            // The label margins were in force for the jobs.
            QCOMPARE(f.p.st().cfg(Cfg::Printer, 5), QString("0.3"));
        }));
        QCOMPARE(jobs.size(), 3);
        const QList<int> sets{2, 2, 1};
        // Runs on across the jobs: the first must hold Last1 and Last2, the second Last3 and
        // Last4, the third Last5.
        int contact = 1;
        for (int j = 0; j < 3; ++j) {
            QCOMPARE(PdfText::pages(jobs[j]), 1);
            const QString text = PdfText::text(jobs[j]);
            QCOMPARE(text.count("Sender"), sets[j]);
            for (int s = 0; s < sets[j]; ++s, ++contact)
                QVERIFY2(text.contains(QString("Last%1").arg(contact)), qPrintable(text));
        }
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void ctrlPWithoutAnAddressRefuses()
    {
        Fixture f(1);
        int jobs = 0;
        // An empty path stands for a cancelled choice, so nothing would be written even if the
        // refusal failed; the counter shows whether a target was asked for at all.
        PrintMod::SetPdfTargetForTesting([&] { ++jobs; return QString(); });
        QVERIFY(f.labels({0}, [&](frmLabels& form) {
            form.rtfToAddress->clear();
            QTest::keyClick(form.rtfToAddress, Qt::Key_P, Qt::ControlModifier);
        }));
        QCOMPARE(f.boxes.titles(), QStringList{"Quillbox"});
        QCOMPARE(f.boxes.shown[0].message, QString("There is nothing to print."));
        QCOMPARE(jobs, 0);
    }

    // A work sent to a market without contacts: its association's label,
    // from the associations window, is the market's own address (the lines
    // a market's label has), read afresh; printed and read back.
    void aMarketAssociationWithoutAContact()
    {
        TestProgram p;
        MsgRecorder boxes;
        CreateMainDatabasesAndDefaults();
        // The database is a temporary, closed at the end of each statement, so no connection is
        // left open when the next one or the program reads the file.
        auto exec = [&](const char* file, const QString& sql) {
            Engine::Database(p.dataPath(file), Engine::Database::OpenMode::ReadWrite).exec(sql);
        };
        exec("Current.mdb", "INSERT INTO [Current] ([Date ], [Title]) VALUES ('2001-07-04', 'Ode')");
        exec("Markets.mdb", "INSERT INTO [Markets] ([Business Name], [Publisher], [Mail Address], [Street Address], [City], [State], [ZIP]) "
                            "VALUES ('Web Review', 'WR Media', 'PO Box 5', '1 High St', 'Bath', 'SOM', 'BA1 1AA')");
        // The link to contacts is empty, which leaves the market as the only source of an address.
        exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb], [LinkToContactsDb]) "
                             "VALUES ('2026-01-05', 'Web Review', '1', '1', '')");
        // The market moved since.
        exec("Markets.mdb", "UPDATE [Markets] SET [Street Address] = '9 New Rd'");
        auto main = ShowMainWindow();
        Assoc::frmAssociations* w = AssocDriver::OpenAssociationsOf("Ode");
        Views::DataGrid* m = w->marketGrid();
        QTest::mouseClick(m->view()->viewport(), Qt::LeftButton, {}, m->view()->visualRect(m->model()->index(0, 1)).center());
        m->selectRow(0);
        QTemporaryDir out;
        const QString pdf = out.filePath("label.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        QString shown;
        QTimer::singleShot(0, [&] {
            if (frmLabels* form = frmLabels::instance()) {
                shown = form->rtfToAddress->toPlainText();
                form->chkIncludeFromAddress->setChecked(false);
                form->cmdPrint[0]->click();
                if (frmLabels::instance())
                    frmLabels::instance()->cmdExit->click();
            }
        });
        main->item("mnuFilePrintLabels")->trigger();
        const QString lines = "Web Review\nWR Media\nPO Box 5\n9 New Rd\nBath, SOM  BA1 1AA";
        // `shown` stays empty if the labels window never opened, so this also proves that it did.
        QCOMPARE(shown, lines);
        // The text extracted from the PDF runs blanks together.
        const QStringList printed = PdfText::text(pdf).split('\n');
        const QString text = printed.join('\n');
        // Each expected line must equal a whole printed line once its blanks are run together:
        // "Bath, SOM  BA1 1AA" is looked for with one blank. The original line is kept, so the
        // final comparison fails if a single one is missing.
        QStringList found;
        for (const QString& line : lines.split('\n'))
            if (printed.contains(line.simplified()))
                found << line;
        QVERIFY2(found == lines.split(QLatin1Char(0x0a)), qPrintable(text));
        QCOMPARE(boxes.titles(), QStringList());
        w->close();
    }

    // A market association's address names its contact, read afresh; a
    // contact that is gone is an error, not a crash.
    void marketAssociationAddresses()
    {
        TestProgram p;
        CreateMainDatabasesAndDefaults();
        Engine::Database(p.dataPath("Contacts.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [Contacts] ([First Name], [Last Name], [Mail Address], [City], [State], [ZIP]) "
                  "VALUES ('Ann', 'Lee', 'PO Box 9', 'Salem', 'OR', '97301')");
        Engine::Database(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("INSERT INTO [MktAssoc] ([Business Name], [LinkToCurrentDb], [LinkToContactsDb]) VALUES ('Acme', '1', '1'), ('Gone', '1', '7')");
        // Ordered by business name, so Acme is row 0 and Gone is row 1.
        Views::RecordSet rs(p.dataPath("MktAssoc.mdb"), "MktAssoc", Views::Where(), "Business Name");
        QCOMPARE(Printing::LabelListEntry(rs, 0, 2), QString("Acme"));
        QCOMPARE(Printing::LabelAddress(rs, 0, 2), QString("Acme\nAnn Lee\nPO Box 9\n\nSalem, OR  97301"));
        bool raised = false;
        try {
            // Gone links to contact 7, while only one contact was inserted.
            Printing::LabelAddress(rs, 1, 2);
        } catch (const QbxError& e) {
            // Another error number leaves `raised` false and fails the test: the missing contact
            // must be reported as having no current record.
            raised = e.number() == QbxError::NoCurrentRecord;
        }
        QVERIFY(raised);
    }
};

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
