// Printing a text document to paper (here a PDF file read back): every
// line on some page, new pages as needed, the margins of Printer.dat, one
// blank page for an empty document, and no job when the user cancels.
#include "PdfText.h"
#include "TestSupport.h"
#include "print/PrintMod.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

class TestPrintMod : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    void cleanup() { PrintMod::SetPdfTargetForTesting(nullptr); }

    void longTextRunsOverPagesAndLosesNoLine()
    {
        TestProgram p;
        QTemporaryDir out;
        const QString pdf = out.filePath("long.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        QStringList lines;
        for (int i = 1; i <= 150; ++i)
            lines << QStringLiteral("Line%1 of the report").arg(i, 3, 10, QLatin1Char('0'));
        QTextDocument doc;
        doc.setPlainText(lines.join('\n'));
        QVERIFY(PrintMod::PrintRTF(doc));
        QVERIFY(PdfText::pages(pdf) > 1);
        const QString text = PdfText::text(pdf);
        for (const QString& line : lines)
            QVERIFY2(text.contains(line), qPrintable(line));
    }

    void marginsComeFromThePrinterSettings()
    {
        TestProgram p;
        QTemporaryDir out;
        QString pdf;
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        QTextDocument doc;
        doc.setPlainText("Marginal");
        QList<double> lefts;
        for (const char* left : {"0.6", "1.6", ""}) {
            p.st().cfg(Cfg::Printer, 5) = left;
            pdf = out.filePath(QString("m%1.pdf").arg(lefts.size()));
            QVERIFY(PrintMod::PrintRTF(doc));
            lefts << PdfText::leftOf(pdf, "Marginal");
        }
        // 72 points to the inch; an empty margin is an inch.
        QVERIFY2(qAbs(lefts[0] - 0.6 * 72) < 3, qPrintable(QString::number(lefts[0])));
        QVERIFY2(qAbs(lefts[1] - 1.6 * 72) < 3, qPrintable(QString::number(lefts[1])));
        QVERIFY2(qAbs(lefts[2] - 72) < 3, qPrintable(QString::number(lefts[2])));
    }

    void emptyDocumentAndCancelledChoice()
    {
        TestProgram p;
        QTemporaryDir out;
        const QString pdf = out.filePath("empty.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        QTextEdit box;
        QVERIFY(PrintMod::PrintRTF(&box));
        QCOMPARE(PdfText::pages(pdf), 1);

        PrintMod::SetPdfTargetForTesting([] { return QString(); });
        QVERIFY(!PrintMod::PrintRTF(&box));
    }

    void anUnwritableFileIsAnError()
    {
        TestProgram p;
        PrintMod::SetPdfTargetForTesting([] { return QStringLiteral("/nonexistent-folder/x.pdf"); });
        QTextDocument doc;
        doc.setPlainText("x");
        bool raised = false;
        try {
            PrintMod::PrintRTF(doc);
        } catch (const QbxError& e) {
            raised = e.description().contains("couldn't be written");
        }
        QVERIFY(raised);
    }
};

QTEST_MAIN(TestPrintMod)
#include "tst_printmod.moc"
