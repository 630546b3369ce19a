// Printing through a real print queue, end to end: a report of several
// pages and labels go from the program to the print server's default queue
// (a cups-pdf queue of a cupsd of the test's own, see TestPrintQueue.h),
// and the PDF files the queue writes are read back. Skipped where CUPS or
// cups-pdf is missing.
#include "PdfText.h"
#include "TestPrintQueue.h"
#include "TestSupport.h"
#include "engine/Engine.h"
#include "print/PrintMod.h"
#include "print/frmLabels.h"
#include "print/frmPrint.h"
#include "base/QbxError.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "views/frmContacts.h"
#include "views/frmWorks.h"

#include <QPlainTextEdit>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QTextDocument>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using Printing::frmLabels;
using Printing::frmPrint;

namespace {

QStringList wordsOf(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

class TestPrintQueueEndToEnd : public QObject {
    Q_OBJECT
    std::unique_ptr<TestPrintQueue> queue;

private slots:
    void initTestCase()
    {
        initTestFont();
        if (const QString lacking = TestPrintQueue::missing(); !lacking.isEmpty())
            QSKIP(qPrintable(QStringLiteral("No print queue to print through: ") + lacking));
        queue = std::make_unique<TestPrintQueue>();
        QVERIFY2(queue->error().isEmpty(), qPrintable(queue->error()));
        // The program finds the print server through the environment, read
        // at its first look at the printers; nothing else names a printer.
        qputenv("CUPS_SERVER", queue->socket().toLocal8Bit());
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
        QCOMPARE(QPrinterInfo::defaultPrinter().printerName(), queue->name());
    }

    void cleanupTestCase() { queue.reset(); }

    // A report of twelve works, Ctrl+P in the report window: one job whose
    // PDF holds every word of the report once, in order, over its pages.
    void report()
    {
        TestProgram p;
        MsgRecorder boxes;
        CreateMainDatabasesAndDefaults();
        p.st().cfg(Cfg::Printer, 0) = "DejaVu Sans";
        p.st().cfg(Cfg::Printer, 3) = "12";
        Engine::Database works(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
        for (int i = 1; i <= 12; ++i)
            works.exec("INSERT INTO [Current] ([Date ], [Title], [Subject], [Minutiae]) VALUES (?, ?, 'Poems', ?)",
                       {QString("2001-07-%1").arg(i, 2, 10, QLatin1Char('0')), QString("Title%1").arg(i, 2, 10, QLatin1Char('0')),
                        QString("Notes of work %1, sent twice").arg(i)});
        auto main = ShowMainWindow();
        Views::frmCurrent::DisplayForm();
        Views::WorksWindow* list = Views::frmCurrent::instance();
        QVERIFY(list);
        for (int r = 0; r < 12; ++r)
            list->grid()->selectRow(r, true);
        main->item("mnuFilePrint")->trigger();
        frmPrint* form = frmPrint::instance();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(!form->composing() && !form->rtfBox->toPlainText().isEmpty(), 5000);

        QTest::keyClick(form->rtfBox, Qt::Key_P, Qt::ControlModifier);
        const QStringList pdfs = queue->waitForJobs(1);
        QVERIFY2(pdfs.size() == 1, qPrintable(queue->error()));
        QVERIFY(PdfText::pages(pdfs[0]) >= 2);
        QCOMPARE(PdfText::words(pdfs[0]), wordsOf(form->rtfBox->toPlainText()));
        QVERIFY(boxes.shown.isEmpty());
    }

    // A queue that can't be reached (the print server gone) is an error
    // the user is shown, not a job reported as printed.
    void anUnreachableQueueIsAnError()
    {
        TestProgram p;
        MsgRecorder boxes;
        const QByteArray server = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", QDir::temp().filePath("qbx-no-such-server.sock").toLocal8Bit());
        QTextDocument doc;
        doc.setPlainText("Title:\tNobody prints this");
        QString message;
        try {
            PrintMod::PrintRTF(doc);
        } catch (const QbxError& e) {
            message = e.description();
        }
        qputenv("CUPS_SERVER", server);
        QVERIFY2(message.startsWith("The printer couldn't be started"), qPrintable(message));
    }

    // Three contacts' labels at two sets a page: two jobs, of two sets and
    // one, each set the return address and the mailing address.
    void labels()
    {
        TestProgram p;
        MsgRecorder boxes;
        CreateMainDatabasesAndDefaults();
        Engine::Database db(p.dataPath("Contacts.mdb"), Engine::Database::OpenMode::ReadWrite);
        for (int i = 1; i <= 3; ++i)
            db.exec("INSERT INTO [Contacts] ([First Name], [Last Name], [Mail Address], [City], [State], [ZIP]) "
                    "VALUES (?, ?, 'PO Box 1', 'Salem', 'OR', '97301')",
                    {QString("Name%1").arg(i), QString("Last%1").arg(i)});
        auto main = ShowMainWindow();
        Views::frmContacts::DisplayForm();
        QTreeWidget* list = Views::frmContacts::instance()->list();
        for (int r = 0; r < 3; ++r)
            list->topLevelItem(r)->setSelected(true);
        bool printed = false;
        QTimer::singleShot(0, [&] {
            if (frmLabels* form = frmLabels::instance()) {
                form->cboSets->setCurrentIndex(1); // "2 Labels"
                form->rtfFromAddress->setPlainText("Sender Street");
                form->cmdPrint[1]->click();
                printed = true;
                form->cmdExit->click();
            }
        });
        main->item("mnuFilePrintLabels")->trigger();
        QVERIFY(printed);

        const QStringList pdfs = queue->waitForJobs(2);
        QVERIFY2(pdfs.size() == 2, qPrintable(queue->error()));
        const QList<QList<int>> sets{{1, 2}, {3}};
        for (int j = 0; j < 2; ++j) {
            QStringList expected;
            for (int c : sets[j])
                expected << "Sender" << "Street" << QString("Name%1").arg(c) << QString("Last%1").arg(c) << "PO" << "Box" << "1"
                         << "Salem," << "OR" << "97301";
            QCOMPARE(PdfText::pages(pdfs[j]), 1);
            QCOMPARE(PdfText::words(pdfs[j]), expected);
        }
        QVERIFY(boxes.shown.isEmpty());
    }
};

QTEST_MAIN(TestPrintQueueEndToEnd)
#include "tst_printqueue.moc"
