// Printing a text document to paper (here a PDF file read back): every
// line on exactly one page, new pages as needed, the margins of Printer.dat, one
// blank page for an empty document, and no job when the user cancels.
#include "PdfText.h"
#include "TestSupport.h"
#include "print/PrintMod.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

class TestPrintMod : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    void cleanup() { PrintMod::SetPdfTargetForTesting(nullptr); }

    // Text over many pages, each line on exactly one page: none lost, none
    // written a second time (even hidden) on the page before or after, in
    // the order of the text. Lines of one size, of mixed sizes and bold (as
    // the labels print), and long values wrapping over a page's end.
    void everyLineOnExactlyOnePage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("topBottom");
        QTest::newRow("plain lines") << "plain" << "1";
        QTest::newRow("plain lines, odd margins") << "plain" << "0.37";
        QTest::newRow("mixed sizes and bold") << "mixed" << "1";
        QTest::newRow("wrapped values") << "wrapped" << "0.8";
    }

    void everyLineOnExactlyOnePage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, topBottom);
        TestProgram p;
        p.st().cfg(Cfg::Printer, 4) = topBottom;
        p.st().cfg(Cfg::Printer, 7) = topBottom;
        QTemporaryDir out;
        const QString pdf = out.filePath("long.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });

        QTextDocument doc;
        QTextCursor cursor(&doc);
        for (int i = 1; i <= 240; ++i) {
            QTextCharFormat format;
            QString text = QStringLiteral("L%1 of the report").arg(i, 3, 10, QLatin1Char('0'));
            if (kind == "mixed") {
                format.setFontPointSize(8 + (i % 5) * 4.5);
                format.setFontWeight(i % 2 ? QFont::Bold : QFont::Normal);
            } else if (kind == "wrapped") {
                if (i > 70)
                    break;
                QStringList words;
                for (int w = 1; w <= 30; ++w)
                    words << QStringLiteral("B%1w%2").arg(i, 2, 10, QLatin1Char('0')).arg(w, 2, 10, QLatin1Char('0'));
                text = words.join(' ');
            }
            if (i > 1)
                cursor.insertBlock();
            cursor.insertText(text, format);
        }
        QVERIFY(PrintMod::PrintRTF(doc));
        QVERIFY(PdfText::pages(pdf) > 2);
        QCOMPARE(PdfText::words(pdf), doc.toPlainText().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts));
        if (kind == "mixed") {
            // Each line keeps its own size: L004 is 26 points, L005 8.
            const double big = PdfText::boxOf(pdf, "L004").height(), small = PdfText::boxOf(pdf, "L005").height();
            QVERIFY2(big > 2.5 * small && small > 0, qPrintable(QString("%1 %2").arg(big).arg(small)));
        }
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
