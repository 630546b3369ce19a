// Line files (one value per line, CR LF, UTF-8; read as Windows-1252 when
// not UTF-8) and the date files that mark a database.
#include "base/CodeMod.h"

#include "base/QbxError.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

namespace CodeMod {

namespace {
// Each value is closed with CR LF, the last one too: "a" and "b" give "a\r\nb\r\n". An empty list
// gives no bytes, while a list with one empty string gives a single CR LF.
QByteArray lineFileBytes(const QStringList& values)
{
    QByteArray out;
    for (const QString& v : values) {
        QString line = v;
        // Breaks are first brought down to LF and then all raised to CR LF. Without the first
        // step, "a\r\nb" would become "a\r\r\nb". A value with a break inside comes back from
        // ReadFileAsAnArray as several lines.
        line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        line.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        throw QbxError(QbxError::FileNotFound);
    if (!f.open(QIODevice::ReadOnly))
        throw QbxError(QbxError::FileAccess);
    QByteArray bytes = f.readAll();
    // readAll has no failure result of its own and may return part of the file, so the error state
    // has to be asked.
    if (f.error() != QFileDevice::NoError)
        throw QbxError(QbxError::FileAccess);
    return bytes;
}
} // namespace

QString ReadFileAsAString(const QString& path)
{
    return withTrail("CodeMod.ReadFileAsAString", QStringLiteral("The file's data couldn't be retrieved."), [&] {
        QStringList lines = ReadFileAsAnArray(path);
        // The lines are joined with nothing between them, so a file with the lines "ab" and "cd"
        // gives "abcd".
        return lines.join(QString());
    });
}

QStringList ReadFileAsAnArray(const QString& path)
{
    return withTrail("CodeMod.ReadFileAsAnArray", QStringLiteral("The file's data couldn't be retrieved."), [&] {
        const QString text = DecodeText(readWhole(path));
        QStringList lines;
        if (text.isEmpty())
            return lines;
        qsizetype start = 0;
        // The loop ends when a break was the last character, so a closing CR LF adds no empty
        // line: "a\r\n\r\nb\r\n" gives "a", "" and "b".
        while (start < text.size()) {
            qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
            qsizetype end = nl < 0 ? text.size() : nl;
            qsizetype lineEnd = end;
            // One CR before the LF is dropped, so files with LF alone read the same. The test
            // against start keeps an empty first line from looking at position -1.
            if (lineEnd > start && text.at(lineEnd - 1) == QLatin1Char('\r'))
                --lineEnd;
            lines << text.mid(start, lineEnd - start);
            if (nl < 0)
                break;
            start = nl + 1;
        }
        return lines;
    });
}

QString ReadStringFromFile(const QString& path)
{
    return withTrail("CodeMod.ReadStringFromFile", QStringLiteral("The file's data couldn't be retrieved."), [&] {
        QStringList lines = ReadFileAsAnArray(path);
        // An empty file gives a null string and no error.
        return lines.isEmpty() ? QString() : lines.first();
    });
}

void WriteDataStringToFile(const QString& path, const QString& value)
{
    withTrail("CodeMod.WriteDataStringToFile", QStringLiteral("The data couldn't be written to the file."),
              [&] { SaveFileAtomically(path, lineFileBytes({value})); });
}

void WriteDataArrayToFile(const QString& path, const QStringList& values)
{
    withTrail("CodeMod.WriteDataArrayToFile", QStringLiteral("The data couldn't be written to the file."),
              [&] { SaveFileAtomically(path, lineFileBytes(values)); });
}

QString DateFilePath(const QString& databaseFileName, const QString& newExtension)
{
    // Cuts the last four characters, so the name must end in a dot and three letters, and
    // newExtension brings its own dot: "Works.mdb" with ".dat" gives "Works.dat".
    return CreateDataFolderPathname(databaseFileName.left(databaseFileName.size() - 4) + newExtension);
}

namespace {
QString dateFileLine() { return QStringLiteral("Quillbox  ") + LegalNotice(); }
} // namespace

// Built from the same line and the same encoding as CreateDateFile uses, so the bytes can be
// compared with a date file. A change to one must reach both.
QByteArray DateFileBytes() { return lineFileBytes({dateFileLine()}); }

void CreateDateFile(const QString& databaseFileName, const QString& newExtension)
{
    withTrail("CodeMod.CreateDateFile",
              QStringLiteral("Couldn't create the ''date'' file for: ") + databaseFileName + QLatin1Char('.'), [&] {
                  WriteDataStringToFile(DateFilePath(databaseFileName, newExtension), dateFileLine());
                  // Waiting events are handled here, so other code of the program may run before
                  // this function returns.
                  QCoreApplication::processEvents();
              });
}

QString DecodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // The choice is made for the whole text: a single invalid sequence sends every byte through
    // the Windows-1252 path.
    if (!utf8.hasError())
        return text;
    // Windows-1252: Latin-1 with printable characters in 0x80..0x9F.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // A plain char may be signed, and a byte such as 0x80 would then be negative, miss the
        // range test and never reach high[0].
        const unsigned char b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}
} // namespace CodeMod
