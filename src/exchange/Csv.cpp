/*
 * Turns rows of fields into CSV bytes and CSV bytes back into records. Writing goes through
 * AppendRecord, which has Field quote what needs it. For reading, Decode makes text of the bytes,
 * DetectSeparator can pick the separator from it, and Reader walks it by pointer, one record a
 * call; Parse collects what Reader yields. Reader keeps its position and line count between calls,
 * so records come in file order.
 */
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
    // The copy is needed because replace works in place and value is const. With a comma as
    // separator, a"b,c is written as "a""b,c".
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
    // Stateless makes a multi-byte sequence cut short at the end of the input an error, where a
    // stateful decoder would wait for the rest; hasError then sends such bytes to the fallback.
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
    // A doubled quote flips this twice and so leaves it as it was; a line break inside quotes
    // doesn't end the count.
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
    // Ties fall to the comma first, then to the semicolon: 2 semicolons, 2 tabs and 1 comma give a
    // semicolon, while 2 of each give a comma.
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

// The reader keeps pointers into the text, not a copy, so the text must outlive it unchanged.
Reader::Reader(QStringView text, QChar separator) : m_p(text.data()), m_end(text.data() + text.size()), m_separator(separator) {}

bool Reader::next(Record& record)
{
    if (m_p >= m_end)
        return false;
    const QChar quote = QLatin1Char('"'), cr = QLatin1Char('\r'), lf = QLatin1Char('\n');
    record.line = m_line;
    record.fields.clear();
    record.unclosed = false;
    for (;;) {
        QString field;
        if (m_p < m_end && *m_p == quote) {
            // A quoted field: up to the quote not doubled, taken a run at a time.
            ++m_p;
            bool closed = false;
            while (m_p < m_end) {
                const QChar* run = m_p;
                while (m_p < m_end && *m_p != quote) {
                    // A CR followed by LF isn't counted here, as the LF after it will be; CRLF
                    // thus adds one line, the same as a lone LF or CR.
                    if (*m_p == lf || (*m_p == cr && !(m_p + 1 < m_end && m_p[1] == lf)))
                        ++m_line;
                    ++m_p;
                }
                field.append(run, m_p - run);
                if (m_p >= m_end)
                    break;
                // Two quotes together stand for one: in "a""b" the runs a and b are joined by a
                // single quote.
                if (m_p + 1 < m_end && m_p[1] == quote) {
                    field.append(quote);
                    m_p += 2;
                    continue;
                }
                ++m_p;
                closed = true;
                break;
            }
            if (!closed)
                record.unclosed = true;
        }
        // An unquoted field, or what follows a closing quote, runs to the
        // separator or the line's end.
        const QChar* run = m_p;
        while (m_p < m_end && *m_p != m_separator && *m_p != lf && *m_p != cr)
            ++m_p;
        if (m_p > run) {
            if (field.isEmpty())
                field = QString(run, m_p - run);
            else
                field.append(run, m_p - run);
        }
        record.fields.append(std::move(field));
        // Going round again after a separator means that a text ending in one still gets its last,
        // empty field.
        if (m_p < m_end && *m_p == m_separator) {
            ++m_p;
            continue;
        }
        if (m_p < m_end && *m_p == cr)
            ++m_p;
        if (m_p < m_end && *m_p == lf)
            ++m_p;
        ++m_line;
        return true;
    }
}

QList<Record> Parse(const QString& text, QChar separator)
{
    QList<Record> records;
    Reader reader(text, separator);
    Record record;
    while (reader.next(record))
        records.append(record);
    return records;
}

} // namespace Csv
