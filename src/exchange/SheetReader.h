#pragma once
// The first sheet of a spreadsheet file as rows of cells, each with its
// type: a CSV text (any encoding and separator the CSV import takes,
// Csv.h), or an OpenDocument spreadsheet (.ods: content.xml) or an Office
// Open XML workbook (.xlsx: sharedStrings.xml and the first worksheet),
// both read straight out of their ZIP container. A date cell of an .ods or
// .xlsx file is a date; a CSV file's cells are all texts.
//
// Rows are read one at a time (the XML is read as it is unpacked), so a
// sheet of many rows costs no more than its bytes and one row.
#include "exchange/Csv.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <memory>

namespace Exchange {

struct Cell {
    enum class Type { Empty, Text, Number, Date };
    Type type = Type::Empty;
    QString text; // the text (Text), the number as written with "." (Number), yyyy-MM-dd (Date)
    QDate date;   // Date
    bool isEmpty() const { return type == Type::Empty || (type == Type::Text && text.trimmed().isEmpty()); }
};

struct SheetRow {
    int line = 0; // the row of the sheet (the line of a CSV file) it starts on, from 1
    QList<Cell> cells;
    bool unclosed = false; // CSV: a quoted value ran to the end of the file
};

enum class SheetFormat { Csv, Ods, Xlsx };
QString FormatName(SheetFormat format);

// The format of a file's bytes: a ZIP container holding content.xml (.ods)
// or xl/workbook.xml (.xlsx), else CSV text.
SheetFormat FormatOf(const QByteArray& bytes);

class SheetReader {
public:
    // Reads `bytes` (kept by reference: they must outlive the reader).
    // `separator` QChar() finds a CSV file's own. Raises QbxError (error
    // 321, "The file isn't a spreadsheet the program reads: ...") when a
    // ZIP file holds neither form, or its XML is damaged.
    explicit SheetReader(const QByteArray& bytes, QChar separator = QChar());
    ~SheetReader();
    SheetReader(const SheetReader&) = delete;
    SheetReader& operator=(const SheetReader&) = delete;

    SheetFormat format() const { return m_format; }
    // A CSV file's encoding and separator.
    Csv::Encoding encoding() const { return m_encoding; }
    QChar separator() const { return m_separator; }

    // The next row that has a cell with a value (empty rows are skipped,
    // their lines counted); false at the end of the sheet.
    bool next(SheetRow& row);

    class Source;

private:
    SheetFormat m_format = SheetFormat::Csv;
    Csv::Encoding m_encoding = Csv::Encoding::Utf8;
    QChar m_separator = QLatin1Char(',');
    std::unique_ptr<Source> m_source;
};

} // namespace Exchange
