#include "exchange/Csv.h"

#include "base/CodeMod.h"

#include <QStringDecoder>

namespace Csv {

QByteArray Field(const QString& value, QChar separator)
{
    bool quote = false;
    for (QChar c : value) {
        if (c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return value.toUtf8();
    QByteArray out;
    out.reserve(value.size() + 8);
    out.append('"');
    out.append(QString(value).replace(QLatin1Char('"'), QLatin1String("\"\"")).toUtf8());
    out.append('"');
    return out;
}

void AppendRecord(QByteArray& out, const QStringList& fields, QChar separator)
{
    const QByteArray sep = QString(separator).toUtf8();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out.append(sep);
        out.append(Field(fields[i], separator));
    }
    out.append("\r\n");
}

QString EncodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Utf8WithMark:
        return QStringLiteral("UTF-8 with byte order mark");
    case Encoding::Windows1252:
        break;
    }
    return QStringLiteral("Windows-1252");
}

QString Decode(const QByteArray& bytes, Encoding* detected)
{
    const bool mark = bytes.startsWith(ByteOrderMark);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(mark ? bytes.mid(3) : bytes);
    Encoding found = mark ? Encoding::Utf8WithMark : Encoding::Utf8;
    if (utf8.hasError()) {
        // Not UTF-8: the program's one reading of other text files.
        text = CodeMod::DecodeText(bytes);
        found = Encoding::Windows1252;
    }
    if (detected)
        *detected = found;
    return text;
}

QChar DetectSeparator(const QString& text)
{
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else if (c == QLatin1Char(','))
            ++comma;
        else if (c == QLatin1Char(';'))
            ++semicolon;
        else if (c == QLatin1Char('\t'))
            ++tab;
    }
    if (semicolon > comma && semicolon >= tab)
        return QLatin1Char(';');
    if (tab > comma && tab > semicolon)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

QString SeparatorName(QChar separator)
{
    if (separator == QLatin1Char('\t'))
        return QStringLiteral("TAB");
    return separator;
}

QList<Record> Parse(const QString& text, QChar separator)
{
    QList<Record> records;
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    int line = 1;
    while (p < end) {
        Record record;
        record.line = line;
        QString field;
        bool recordEnds = false;
        while (!recordEnds) {
            field.clear();
            if (p < end && *p == QLatin1Char('"')) {
                // A quoted field: up to the quote not doubled.
                ++p;
                bool closed = false;
                while (p < end) {
                    if (*p == QLatin1Char('"')) {
                        if (p + 1 < end && p[1] == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            p += 2;
                            continue;
                        }
                        ++p;
                        closed = true;
                        break;
                    }
                    if (*p == QLatin1Char('\n') || (*p == QLatin1Char('\r') && !(p + 1 < end && p[1] == QLatin1Char('\n'))))
                        ++line;
                    field += *p++;
                }
                if (!closed)
                    record.unclosed = true;
            }
            // An unquoted field, or what follows a closing quote, runs to the
            // separator or the line's end.
            while (p < end && *p != separator && *p != QLatin1Char('\n') && *p != QLatin1Char('\r'))
                field += *p++;
            record.fields << field;
            if (p < end && *p == separator) {
                ++p;
                continue;
            }
            recordEnds = true;
            if (p < end && *p == QLatin1Char('\r'))
                ++p;
            if (p < end && *p == QLatin1Char('\n'))
                ++p;
            ++line;
        }
        records << record;
    }
    return records;
}

} // namespace Csv
