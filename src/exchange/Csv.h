#pragma once
// Comma-separated values as spreadsheets and other programs read and write
// them (RFC 4180): a record a line, CRLF between records, a field quoted
// when it holds the separator, a quote, a CR or an LF, with its quotes
// doubled. The reader also takes what people actually have: a UTF-8 byte
// order mark, Windows-1252 text, ";" or a TAB as the separator, LF or CRLF
// line ends, and a stray quote inside an unquoted field taken as it is.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Csv {

// Appends one record (no line end before it, CRLF after it).
void AppendRecord(QByteArray& out, const QStringList& fields, QChar separator = QLatin1Char(','));
// One field as it is written: quoted when it must be.
QByteArray Field(const QString& value, QChar separator = QLatin1Char(','));

// The UTF-8 byte order mark some programs need to read a file as UTF-8.
inline constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

enum class Encoding { Utf8, Utf8WithMark, Windows1252 };
QString EncodingName(Encoding encoding);

// A file's text: UTF-8 (with or without the mark) when the bytes are valid
// UTF-8, else Windows-1252.
QString Decode(const QByteArray& bytes, Encoding* detected = nullptr);

// The separator of a file: whichever of ",", ";" and TAB its first line
// holds most often outside quotes (a comma when it holds none of them).
QChar DetectSeparator(const QString& text);
QString SeparatorName(QChar separator);

struct Record {
    int line = 0;          // the line of the file the record starts on, from 1
    QStringList fields;
    bool unclosed = false; // a quoted field ran to the end of the file
};

// The records of a text one after another, as Parse gives them all.
class Reader {
public:
    Reader(QStringView text, QChar separator);
    // The next record into `record`; false at the end of the text.
    bool next(Record& record);

private:
    const QChar* m_p;
    const QChar* m_end;
    QChar m_separator;
    int m_line = 1;
};

// Every record of the text; a blank line is a record of one empty field,
// and the line end after the last record adds none.
QList<Record> Parse(const QString& text, QChar separator);

} // namespace Csv
