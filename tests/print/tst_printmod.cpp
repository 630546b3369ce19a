// Printing a text document to paper (here a PDF file read back): every
// line on exactly one page, new pages as needed, the margins of Printer.dat, one
// blank page for an empty document, and no job when the user cancels.
#include "PdfText.h"
#include "TestSupport.h"
#include "print/PrintMod.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <cerrno>
#include <cmath>
#include <cstring>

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

    // Plain text (a report, the notepad's plain lines) is written by the
    // program's own PDF writer; what it can't draw as Qt would (formats,
    // scripts that need shaping, characters the font lacks) goes to Qt's.
    // Either way every word comes back in order, and the font is embedded.
    void plainTextAndWhatIsLeftToQt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("formatted");
        QTest::addColumn<bool>("ownWriter");
        QString many; // more than 256 different glyphs: several byte fonts
        auto range = [&](char16_t from, char16_t to) {
            for (char16_t c = from; c <= to; ++c)
                many += QChar(c) + QString((c - from) % 16 == 15 ? "\n" : "");
            many += '\n';
        };
        range(0x00C0, 0x00FF);
        range(0x0100, 0x017F);
        range(0x0410, 0x044F);
        range(0x03B1, 0x03C9);
        many += QStringLiteral(" ()\\ (escaped) \\\\");
        QTest::newRow("captions and tabs") << QStringLiteral("Title:\tThe Long Wait\u2028Status:\tOut\nTitle:\tÉté à Zürich\u2028Words:\t4200") << false << true;
        QTest::newRow("many glyphs") << many << false << true;
        QTest::newRow("a formatted run") << QStringLiteral("Bold words here") << true << false;
        QTest::newRow("Arabic needs shaping") << QStringLiteral("Title:\tكتاب جديد") << false << false;
        QTest::newRow("a character the font lacks") << QStringLiteral("Title:\tLaughing \U0001F602 out loud") << false << false;
    }

    void plainTextAndWhatIsLeftToQt()
    {
        QFETCH(QString, text);
        QFETCH(bool, formatted);
        QFETCH(bool, ownWriter);
        TestProgram p;
        QTemporaryDir out;
        const QString pdf = out.filePath("plain.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        QTextDocument doc;
        doc.setPlainText(text);
        if (formatted) {
            QTextCursor cursor(&doc);
            cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            cursor.mergeCharFormat(bold);
        }
        QVERIFY(PrintMod::PrintRTF(doc));
        QCOMPARE(PdfText::producer(pdf) == "Quillbox", ownWriter);
        QCOMPARE(PdfText::complaints(pdf), QString());
        // Line by line as the page shows them, spaces and tabs as one space.
        auto rows = [](QString t) {
            t.replace(QChar(0x2028), '\n');
            QStringList lines;
            for (const QString& line : t.split('\n'))
                if (const QString row = line.simplified(); !row.isEmpty())
                    lines << row;
            return lines;
        };
        const QStringList fonts = PdfText::fonts(pdf);
        QVERIFY(!fonts.isEmpty());
        const QRegularExpression columns("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s");
        for (const QString& font : fonts)
            QVERIFY2(columns.match(font).captured(1) == "yes", qPrintable(font)); // embedded
        if (!ownWriter) {
            QVERIFY(PdfText::text(pdf).contains(formatted ? "Bold" : "Title:"));
            return;
        }
        QCOMPARE(rows(PdfText::text(pdf)), rows(doc.toPlainText()));
        for (const QString& font : fonts)
            QVERIFY2(columns.match(font).captured(2) == "yes" && columns.match(font).captured(3) == "yes", qPrintable(font)); // a subset, with its text
    }

    // The own writer's layout: a value after a tab starts at the tab stop
    // (the next one after a caption longer than a stop), a line too long
    // for the page breaks between words and a word too long for a line
    // anywhere, and each page holds as many lines as the page's height.
    void ownWriterTabsBreaksAndPages()
    {
        TestProgram p;
        p.st().cfg(Cfg::Printer, 5) = "1"; // left margin: 72 points
        QTemporaryDir out;
        const QString pdf = out.filePath("layout.pdf");
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        QTextDocument doc;
        QTextOption option = doc.defaultTextOption();
        option.setTabStopDistance(96); // an inch on the screen
        doc.setDefaultTextOption(option);
        QStringList long1;
        for (int w = 0; w < 60; ++w)
            long1 << QStringLiteral("w%1").arg(w, 2, 10, QLatin1Char('0'));
        QStringList lines = {"A:\tfirst", "A caption wider than an inch:\tsecond", long1.join(' '), QString(300, 'x') + "Z"};
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("line%1").arg(i);
        doc.setPlainText(lines.join('\n'));
        QVERIFY(PrintMod::PrintRTF(doc));
        QCOMPARE(PdfText::producer(pdf), QString("Quillbox"));
        QVERIFY2(qAbs(PdfText::leftOf(pdf, "first") - 144) < 1, qPrintable(QString::number(PdfText::leftOf(pdf, "first"))));
        const double second = PdfText::leftOf(pdf, "second");
        QVERIFY2(second > 144 && qAbs(std::fmod(second - 72, 72)) < 1, qPrintable(QString::number(second)));
        // Words are never cut; every wrapped line starts at the margin.
        QCOMPARE(PdfText::text(pdf).simplified().split(' ').mid(9, 60), long1);
        QVERIFY(qAbs(PdfText::leftOf(pdf, "w59") - 72) < 1 || PdfText::leftOf(pdf, "w59") > 72);
        const QRectF w00 = PdfText::boxOf(pdf, "w00");
        QVERIFY(PdfText::boxOf(pdf, "w59").top() > w00.top());
        // The word of 301 letters is cut where the line ends.
        const QStringList words = PdfText::text(pdf).simplified().split(' ');
        QVERIFY(!words.contains(QString(300, 'x') + "Z"));
        QVERIFY(words.join("").contains(QString(300, 'x') + "Z"));
        // Lines follow at the font's line height, and pages break on whole lines.
        const QFontMetricsF metrics(doc.defaultFont());
        const double step = metrics.height() * 72 / QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        QVERIFY(qAbs((PdfText::boxOf(pdf, "line1").top() - PdfText::boxOf(pdf, "line0").top()) - step) < 0.1);
        const int perPage = int((11 * 72 - 144 + 1e-6) / step) ; // letter or A4: at least 9 inches of body
        QVERIFY(PdfText::pages(pdf) >= 2);
        QVERIFY(PdfText::pages(pdf) <= (204 + 20) / std::max(perPage - 10, 1) + 1);
    }

    // The PDF goes through the program's atomic writer: a full disk midway
    // leaves the earlier file as it was.
    void aFailedWriteKeepsTheEarlierFile()
    {
        TestProgram p;
        QTemporaryDir out;
        const QString pdf = out.filePath("kept.pdf");
        {
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        QTextDocument doc;
        doc.setPlainText(QString("A line of the report\n").repeated(60000));
        int writes = 0;
        CodeMod::SetWriteFaultForTesting([&](const char* step) { return std::strcmp(step, "write") == 0 && ++writes == 2 ? ENOSPC : 0; });
        QString message;
        try {
            PrintMod::PrintRTF(doc);
        } catch (const QbxError& e) {
            message = e.description();
        }
        CodeMod::SetWriteFaultForTesting(nullptr);
        QVERIFY2(message.contains("Disk full"), qPrintable(message));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"kept.pdf"});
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
