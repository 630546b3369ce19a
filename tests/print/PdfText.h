#pragma once
// Reads back a PDF the program wrote, with the system's PDF tools.
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace PdfText {

// The text of every page (pdftotext, reading order).
inline QString text(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The words of every page in reading order (pdftotext), as split by
// white space: a line printed twice shows its words twice.
inline QStringList words(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The number of pages (pdfinfo), or -1.
inline int pages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// What wrote the file (pdfinfo's Producer line).
inline QString producer(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Producer:\\s+([^\\n]*)")).match(info);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The fonts of the file (pdffonts, a line each, without the header), and
// whatever the PDF tools complained of while reading it.
inline QStringList fonts(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {pdf});
    p.waitForFinished(30000);
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(2);
}
inline QString complaints(const QString& pdf)
{
    QString all;
    for (const QString& tool : {QStringLiteral("pdftotext"), QStringLiteral("pdffonts")}) {
        QProcess p;
        p.start(tool, tool == QLatin1String("pdftotext") ? QStringList{pdf, QStringLiteral("/dev/null")} : QStringList{pdf});
        p.waitForFinished(30000);
        all += QString::fromUtf8(p.readAllStandardError());
    }
    return all;
}

// The box, in points, of the first word `word` on any page (pdftotext
// -bbox): left, top, right, bottom; an empty box when there is none.
inline QRectF boxOf(const QString& pdf, const QString& word)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">")
                                + QRegularExpression::escape(word) + QStringLiteral("</word>"));
    const QRegularExpressionMatch m = re.match(html);
    if (!m.hasMatch())
        return QRectF();
    return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()), QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
}

// The left edge, in points from the page's left, of the first word `word`
// on any page, or -1.
inline double leftOf(const QString& pdf, const QString& word)
{
    const QRectF box = boxOf(pdf, word);
    return box.isNull() ? -1 : box.left();
}

} // namespace PdfText
