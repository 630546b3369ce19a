#include "print/PrintMod.h"

#include "datastore/CfgTable.h"
#include "shell/CodeMod.h"
#include "shell/ProgramState.h"
#include "shell/QbxError.h"
#include "shell/frmMain.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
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
        pdf = QFileDialog::getSaveFileName(frmMain::instance(), QStringLiteral("No Printer Installed: Save As PDF"),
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

// A line of the laid-out text and where its paragraph begins.
struct PlacedLine {
    QTextLine line;
    QPointF blockAt;
};

// The lines of each page, in the order of the text: a line belongs to the
// page its middle falls on (the layout never lets a line cross a page's
// end, so that is the page holding all of it). The document is of
// paragraphs only, as the program's boxes take plain text.
std::vector<std::vector<PlacedLine>> linesByPage(const QTextDocument& doc, double pageHeight, int pages)
{
    std::vector<std::vector<PlacedLine>> linesOf(static_cast<size_t>(pages));
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!block.isVisible() || !layout)
            continue;
        const QPointF at = layout->position();
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            const double middle = at.y() + line.y() + line.height() / 2;
            const int page = std::clamp(static_cast<int>(middle / pageHeight), 0, pages - 1);
            linesOf[static_cast<size_t>(page)].push_back({line, at});
        }
    }
    return linesOf;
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

        QPainter painter;
        if (!painter.begin(&printer))
            throw QbxError(QbxError::FileAccess, printer.outputFormat() == QPrinter::PdfFormat
                                                     ? QStringLiteral("The PDF file ''") + printer.outputFileName() + QStringLiteral("'' couldn't be written.")
                                                     : QStringLiteral("The printer couldn't be started."));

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

        std::unique_ptr<QTextDocument> doc(document.clone());
        doc->setDocumentMargin(0);
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc->setDefaultTextOption(option);
        const QSizeF page(body.width() / scaleX, body.height() / scaleY);
        doc->setPageSize(page);

        // The layout moves a line that would cross a page's end onto the
        // next page. Each line is drawn on the page that holds it and on no
        // other: a line drawn beside a page, even clipped away, is still in
        // the file, where a search or a copy finds it twice.
        const int pages = std::max(1, doc->pageCount());
        const std::vector<std::vector<PlacedLine>> linesOf = linesByPage(*doc, page.height(), pages);
        painter.setPen(Qt::black);
        for (int i = 0; i < pages; ++i) {
            if (i > 0 && !printer.newPage())
                throw QbxError(QbxError::FileAccess, QStringLiteral("The printer couldn't start a new page."));
            painter.save();
            painter.translate(body.topLeft());
            painter.scale(scaleX, scaleY);
            painter.translate(0, -i * page.height());
            painter.setClipRect(QRectF(0, i * page.height(), page.width(), page.height()));
            for (const PlacedLine& placed : linesOf[i])
                placed.line.draw(&painter, placed.blockAt);
            painter.restore();
        }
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
