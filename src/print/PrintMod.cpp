#include "print/PrintMod.h"

#include "print/PlainPdf.h"

#include "base/CfgTable.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/MainWindow.h"

#include <QFileDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>

#include <algorithm>
#include <memory>
#include <vector>

namespace PrintMod {

namespace {

std::function<QString()>& pdfTarget()
{
    static std::function<QString()> target;
    return target;
}

double marginOf(int element)
{
    bool ok = false;
    const double inches = state().cfg(Cfg::Printer, element).trimmed().toDouble(&ok);
    return ok && inches > 0 && inches < 10 ? inches : 1.0;
}

// The resolution the box laid its text out in (the screen's).
double layoutDpiX()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}
double layoutDpiY()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

// Where the job goes: the default printer, or a PDF file. False when the
// user cancelled the choice of a file.
bool chooseOutput(QPrinter& printer)
{
    QString pdf;
    if (pdfTarget()) {
        pdf = pdfTarget()();
        if (pdf.isEmpty())
            return false;
    } else if (QPrinterInfo::defaultPrinter().isNull()) {
        pdf = QFileDialog::getSaveFileName(MainWindow::instance(), QStringLiteral("No Printer Installed: Save As PDF"),
                                           CodeMod::CreateDataFolderPathname(QStringLiteral("Printout.pdf")),
                                           QStringLiteral("PDF Files (*.pdf)"));
        if (pdf.isEmpty())
            return false;
    }
    if (!pdf.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }
    return true;
}

// A paragraph of the document laid out on its own, at the resolution the
// box lays its text out in, `width` wide, with the paragraph's own
// character formats over the document's font. Printing lays out one
// paragraph at a time and lets it go once its lines are drawn, so that a
// long document is never laid out whole.
std::unique_ptr<QTextLayout> layOut(const QTextBlock& block, const QFont& font, QTextOption option, double width)
{
    auto layout = std::make_unique<QTextLayout>(block.text(), font);
    QList<QTextLayout::FormatRange> formats;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && !fragment.charFormat().properties().isEmpty())
            formats.append({fragment.position() - block.position(), fragment.length(), fragment.charFormat()});
    }
    if (!formats.isEmpty())
        layout->setFormats(formats);
    if (const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask)
        option.setAlignment(a);
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
        line.setLineWidth(width);
    layout->endLayout();
    return layout;
}

// Hands a PDF file to the print server's queue for the printer (the
// server's own command, the file and the printer named as arguments).
void sendToQueue(const QString& command, const QPrinter& printer, const QString& pdf)
{
    QProcess lp;
    lp.start(command, {QStringLiteral("-d"), printer.printerName(), QStringLiteral("-t"), printer.docName(), QStringLiteral("-n"),
                       QString::number(std::max(1, printer.copyCount())), QStringLiteral("--"), pdf});
    const bool done = lp.waitForFinished(120000);
    if (!done || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(lp.readAllStandardError()).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!done)
            lp.kill();
        throw QbxError(QbxError::FileAccess, QStringLiteral("The printer couldn't be started") + (said.isEmpty() ? QString() : QStringLiteral(" (") + said + QStringLiteral(")"))
                                                 + QStringLiteral("."));
    }
}

} // namespace

Margins CurrentMargins()
{
    return {marginOf(PrinterCfg::TopMargin), marginOf(PrinterCfg::LeftMargin), marginOf(PrinterCfg::RightMargin),
            marginOf(PrinterCfg::BottomMargin)};
}

void SetPdfTargetForTesting(std::function<QString()> target) { pdfTarget() = std::move(target); }

bool PrintRTF(QTextEdit* box)
{
    if (!box)
        throw QbxError::objectNotSet(QStringLiteral("rtfBox"));
    return PrintRTF(*box->document());
}

bool PrintRTF(const QTextDocument& document)
{
    return withTrail(QStringLiteral("PrintMod.PrintRTF"), QString(), [&] {
        QPrinter printer(QPrinter::HighResolution);
        if (!chooseOutput(printer))
            return false;
        printer.setDocName(QStringLiteral("Quillbox"));
        printer.setFullPage(true);


        // The text is laid out at the resolution the box uses and drawn
        // scaled to the printer's, so tab stops and line breaks fall on
        // paper where they fall on screen.
        const double scaleX = printer.logicalDpiX() / layoutDpiX();
        const double scaleY = printer.logicalDpiY() / layoutDpiY();
        const Margins m = CurrentMargins();
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const double inchX = printer.logicalDpiX(), inchY = printer.logicalDpiY();
        // At least an inch of text each way, whatever the margins.
        const double width = std::max(paper.width() - (m.left + m.right) * inchX, inchX);
        const double height = std::max(paper.height() - (m.top + m.bottom) * inchY, inchY);
        const QRectF body(m.left * inchX, m.top * inchY, width, height);

        // Plain text is written as PDF by the program's own writer, which
        // lays out and draws a long report many times faster than Qt's; for
        // a printer, the file goes to the print server's queue.
        const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
        const QString queue = toFile ? QString() : QStandardPaths::findExecutable(QStringLiteral("lp"));
        if (toFile || (!queue.isEmpty() && !printer.printerName().isEmpty())) {
            const double toPoints = 72.0 / layoutDpiY();
            const QFont font = document.defaultFont();
            const QFontMetricsF metrics(font);
            PlainPdfLayout plain;
            plain.paper = printer.paperRect(QPrinter::Point).size();
            plain.body = QRectF(m.left * 72, m.top * 72, width / inchX * 72, height / inchY * 72);
            plain.tabStop = document.defaultTextOption().tabStopDistance() * 72.0 / layoutDpiX();
            plain.fontSize = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * toPoints;
            plain.lineHeight = metrics.height() * toPoints;
            plain.ascent = metrics.ascent() * toPoints;
            if (toFile) {
                if (WritePlainPdf(document, font, plain, printer.outputFileName()))
                    return true;
            } else {
                QTemporaryDir folder;
                const QString job = folder.filePath(QStringLiteral("Quillbox.pdf"));
                if (folder.isValid() && WritePlainPdf(document, font, plain, job)) {
                    sendToQueue(queue, printer, job);
                    return true;
                }
            }
        }

        QPainter painter;
        if (!painter.begin(&printer))
            throw QbxError(QbxError::FileAccess, printer.outputFormat() == QPrinter::PdfFormat
                                                     ? QStringLiteral("The PDF file ''") + printer.outputFileName() + QStringLiteral("'' couldn't be written.")
                                                     : QStringLiteral("The printer couldn't be started."));

        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QSizeF page(body.width() / scaleX, body.height() / scaleY);
        const QFont font = document.defaultFont();

        // Lines go onto the page in the order of the text; a line that would
        // cross the page's end starts the next page, so each line is drawn
        // whole on exactly one page (a line drawn beside a page, even clipped
        // away, would still be in the file for a search or a copy to find).
        painter.setPen(Qt::black);
        auto startPage = [&] {
            painter.save();
            painter.translate(body.topLeft());
            painter.scale(scaleX, scaleY);
            painter.setClipRect(QRectF(QPointF(0, 0), page));
        };
        startPage();
        double y = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (!block.isVisible())
                continue;
            const std::unique_ptr<QTextLayout> layout = layOut(block, font, option, page.width());
            for (int l = 0; l < layout->lineCount(); ++l) {
                const QTextLine line = layout->lineAt(l);
                if (y > 0 && y + line.height() > page.height()) {
                    painter.restore();
                    if (!printer.newPage())
                        throw QbxError(QbxError::FileAccess, QStringLiteral("The printer couldn't start a new page."));
                    startPage();
                    y = 0;
                }
                line.draw(&painter, QPointF(0, y - line.y()));
                y += line.height();
            }
        }
        painter.restore();
        if (!painter.end())
            throw QbxError(QbxError::FileAccess, QStringLiteral("The print job couldn't be finished."));
        return true;
    });
}

void SetRTFBoxFont(QTextEdit* box)
{
    withTrail(QStringLiteral("PrintMod.SetRTFBoxFont"), QStringLiteral("Couldn't set the font or the width of the display box."), [&] {
        if (!box)
            throw QbxError::objectNotSet(QStringLiteral("rtfBox"));
        const QStringList& printer = state().cfg(Cfg::Printer);
        QFont font = box->font();
        if (!printer.value(PrinterCfg::FontName).isEmpty())
            font.setFamily(printer.value(PrinterCfg::FontName));
        font.setItalic(printer.value(PrinterCfg::Italic).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
        font.setBold(printer.value(PrinterCfg::Bold).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
        if (const double size = printer.value(PrinterCfg::Size).toDouble(); size > 0)
            font.setPointSizeF(size);
        box->setFont(font);
        box->document()->setDefaultFont(font);
    }, true);
}

} // namespace PrintMod
