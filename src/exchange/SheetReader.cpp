/*
 * Turns the bytes of a CSV, .ods or .xlsx file into one stream of rows, so the caller reads the
 * three forms the same way. The constructor of SheetReader picks the form from the bytes and
 * builds the matching Source, and each call of next pulls one more row from it. The two ZIP forms
 * walk their XML as it is unpacked and never hold the whole sheet as rows; they point into the
 * caller's bytes, which must stay alive and unchanged as long as the reader. Rows without a value
 * are passed over, yet the line numbers of .ods and .xlsx rows still count them. A container or
 * XML member that can't be read ends in a QbxError built by notASheet.
 */
#include "exchange/SheetReader.h"

#include "base/QbxError.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <optional>

namespace Exchange {

namespace {

// The error number of a file that isn't what its form says ("Invalid file
// format").
constexpr int InvalidFormat = 321;

// Only builds the error; the caller throws it. The reason is put in mid-sentence and gets its full
// stop here, so pass it without one.
QbxError notASheet(const QString& why)
{
    return QbxError(InvalidFormat, QStringLiteral("The file isn't a spreadsheet the program reads: ") + why + QLatin1Char('.'));
}

// An empty text gives an Empty cell rather than a Text one, which lets the row readers drop it
// from the end of a row. Blanks alone still make a Text cell.
Cell textCell(QString text)
{
    Cell c;
    c.type = text.isEmpty() ? Cell::Type::Empty : Cell::Type::Text;
    c.text = std::move(text);
    return c;
}

// The text is always year-month-day ("2024-03-05"), however the sheet displayed the date, so code
// that looks at the text alone meets a single form.
Cell dateCell(const QDate& date)
{
    Cell c;
    c.type = Cell::Type::Date;
    c.date = date;
    c.text = date.toString(Qt::ISODate);
    return c;
}

// Names are matched by namespace address, not by prefix, since a document may bind any prefix to
// these.
const QString OfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString TableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString TextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// The count of a "repeated" attribute: 1 when absent.
qint64 repeatOf(const QXmlStreamAttributes& attributes, const QString& ns, const QString& name)
{
    const QStringView v = attributes.value(ns, name);
    if (v.isEmpty())
        return 1;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // A count that isn't a number, or is zero or negative, is taken as 1, so the cell or row that
    // carries it is still read once.
    return ok && n > 0 ? n : 1;
}

} // namespace

QString FormatName(SheetFormat format)
{
    switch (format) {
    case SheetFormat::Ods:
        return QStringLiteral("OpenDocument spreadsheet (.ods)");
    case SheetFormat::Xlsx:
        return QStringLiteral("Excel workbook (.xlsx)");
    case SheetFormat::Csv:
        break;
    }
    return QStringLiteral("CSV text");
}

// What each form must provide: next fills the row and returns true, or returns false when no row
// is left, after which the row's content means nothing. The implementations overwrite cells, line
// and unclosed on each row returned, so a caller may pass the same SheetRow again and again.
class SheetReader::Source {
public:
    virtual ~Source() = default;
    virtual bool next(SheetRow& row) = 0;
};

namespace {

class CsvSource : public SheetReader::Source {
public:
    // The reader is built from m_text, not from the parameter, which has been moved away by then.
    // This relies on m_text being declared before m_reader.
    CsvSource(QString text, QChar separator) : m_text(std::move(text)), m_reader(m_text, separator) {}
    bool next(SheetRow& row) override
    {
        while (m_reader.next(m_record)) {
            bool any = false;
            for (const QString& f : std::as_const(m_record.fields))
                any = any || !f.trimmed().isEmpty();
            // A blank record is skipped unless its quote was never closed: that one is handed on,
            // so that the caller can see the flag and report it.
            if (!any && !m_record.unclosed)
                continue;
            row.line = m_record.line;
            row.unclosed = m_record.unclosed;
            row.cells.clear();
            // The fields are moved out, which leaves m_record without its texts; nothing reads
            // them again before the next record is fetched.
            for (QString& f : m_record.fields)
                row.cells << textCell(std::move(f));
            return true;
        }
        return false;
    }

private:
    QString m_text;
    Csv::Reader m_reader;
    Csv::Record m_record;
};

// A ZIP container over bytes in memory, its members read one at a time.
class Zip {
public:
    // QBuffer wants a pointer to a non-const array, hence the cast; the buffer is opened for
    // reading only, so the bytes aren't changed. They aren't copied either, and must outlive this
    // object.
    explicit Zip(const QByteArray& bytes) : m_buffer(const_cast<QByteArray*>(&bytes)), m_zip(&m_buffer)
    {
        m_buffer.open(QIODevice::ReadOnly);
        if (!m_zip.open(QuaZip::mdUnzip))
            throw notASheet(QStringLiteral("its ZIP container can't be read"));
        m_zip.setFileNameCodec("UTF-8");
    }
    // Moves the container's current member as a side effect, so it is called between reads and not
    // while a member is being streamed.
    bool has(const QString& name) { return m_zip.setCurrentFile(name); }
    // The member opened for reading (only one at a time).
    QuaZipFile& open(const QString& name)
    {
        // The previous member is closed before the container moves to another. A reference
        // returned by an earlier open is dead from here on, and so is any XML reader still using
        // it.
        m_file.reset();
        if (!m_zip.setCurrentFile(name))
            throw notASheet(QStringLiteral("it has no ") + name);
        m_file = std::make_unique<QuaZipFile>(&m_zip);
        if (!m_file->open(QIODevice::ReadOnly))
            throw notASheet(name + QStringLiteral(" can't be unpacked"));
        return *m_file;
    }
    // Unpacks the whole member into memory and closes it, so the result stays usable while other
    // members are looked up or opened.
    QByteArray read(const QString& name)
    {
        QuaZipFile& f = open(name);
        QByteArray all = f.readAll();
        m_file.reset();
        return all;
    }

private:
    QBuffer m_buffer;
    QuaZip m_zip;
    std::unique_ptr<QuaZipFile> m_file;
};

// Call it after a read loop: atEnd is true on an error as well as at the real end, so without this
// check a damaged member would pass for a shorter sheet.
void failOnXmlError(const QXmlStreamReader& xml, const QString& member)
{
    if (xml.hasError()) // a member cut short too
        throw notASheet(member + QStringLiteral(" is damaged (") + xml.errorString() + QLatin1Char(')'));
}

// The first table of an OpenDocument spreadsheet's content.xml.
class OdsSource : public SheetReader::Source {
public:
    // Stops just inside the first table, where next takes over. The member is opened while m_xml
    // is being built, so m_zip must stay declared before m_xml. With no table in the document
    // m_inTable stays false and next returns no rows.
    explicit OdsSource(const QByteArray& bytes) : m_zip(bytes), m_xml(&m_zip.open(QStringLiteral("content.xml")))
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() && m_xml.name() == QLatin1String("table") && m_xml.namespaceUri() == TableNs) {
                m_inTable = true;
                break;
            }
        }
        failOnXmlError(m_xml, QStringLiteral("content.xml"));
    }

    bool next(SheetRow& row) override
    {
        if (m_repeatsLeft > 0) {
            --m_repeatsLeft;
            row = m_repeated;
            row.line = ++m_line;
            return true;
        }
        while (m_inTable && !m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isEndElement() && m_xml.name() == QLatin1String("table")) {
                m_inTable = false;
                break;
            }
            if (!m_xml.isStartElement() || m_xml.name() != QLatin1String("table-row"))
                continue;
            const qint64 repeat = repeatOf(m_xml.attributes(), TableNs, QStringLiteral("number-rows-repeated"));
            row.cells.clear();
            row.unclosed = false;
            readRow(row.cells);
            if (row.cells.isEmpty()) {
                m_line += repeat;
                continue;
            }
            row.line = ++m_line;
            if (repeat > 1) {
                m_repeated = row;
                m_repeatsLeft = repeat - 1;
            }
            return true;
        }
        failOnXmlError(m_xml, QStringLiteral("content.xml"));
        return false;
    }

private:
    // The cells of the row the reader is at, up to the last with a value.
    void readRow(QList<Cell>& cells)
    {
        // Empty cells are only counted, and are written out when a value follows them. For "A", an
        // empty cell repeated twice, then "B", the row gets four cells; a run at the end of the
        // row is never written.
        qint64 emptyRun = 0;
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isEndElement() && m_xml.name() == QLatin1String("table-row"))
                return;
            if (!m_xml.isStartElement())
                continue;
            // A cell hidden under a merged one holds its column but gives no value, so it counts
            // as empty. It is still read through readCell, which moves the reader past its
            // content.
            const bool covered = m_xml.name() == QLatin1String("covered-table-cell");
            if (!covered && m_xml.name() != QLatin1String("table-cell"))
                continue;
            const qint64 repeat = repeatOf(m_xml.attributes(), TableNs, QStringLiteral("number-columns-repeated"));
            Cell cell = readCell();
            if (covered || cell.isEmpty()) {
                emptyRun += repeat;
                continue;
            }
            // The held-back empty cells come first, so that the value lands in its own column. The
            // value itself is then repeated at most 1024 times, whatever count the file gives.
            for (; emptyRun > 0; --emptyRun)
                cells << Cell{};
            // A value repeated across columns is written once with its count.
            for (qint64 i = 0; i < std::min<qint64>(repeat, 1024); ++i)
                cells << cell;
        }
    }

    // The cell the reader is at (its start element), read to its end.
    Cell readCell()
    {
        // The attributes are taken before the reader moves on, since they belong to the start
        // element it is at now.
        const QXmlStreamAttributes a = m_xml.attributes();
        const QString type = a.value(OfficeNs, QStringLiteral("value-type")).toString();
        QString shown;
        int paragraphs = 0;
        // The cell's own start element is already read, so depth begins at 1 and reaches 0 at its
        // end tag. Characters at depth 1 are the layout between paragraphs and are left out of the
        // text.
        int depth = 1;
        while (depth > 0 && !m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement()) {
                ++depth;
                if (m_xml.namespaceUri() != TextNs)
                    continue;
                if (m_xml.name() == QLatin1String("p") && paragraphs++ > 0)
                    shown += QLatin1Char('\n');
                else if (m_xml.name() == QLatin1String("s"))
                    shown += QString(int(repeatOf(m_xml.attributes(), TextNs, QStringLiteral("c"))), QLatin1Char(' '));
                else if (m_xml.name() == QLatin1String("tab"))
                    shown += QLatin1Char('\t');
                else if (m_xml.name() == QLatin1String("line-break"))
                    shown += QLatin1Char('\n');
                else if (m_xml.name() == QLatin1String("annotation")) {
                    m_xml.skipCurrentElement(); // a comment on the cell, not its value
                    --depth;
                }
            } else if (m_xml.isEndElement()) {
                --depth;
            } else if (m_xml.isCharacters() && depth > 1) {
                shown += m_xml.text();
            }
        }
        if (type == QLatin1String("date")) {
            const QString value = a.value(OfficeNs, QStringLiteral("date-value")).toString();
            // A date with a time, such as "2024-03-05T10:30:00", is cut to its first ten
            // characters. A value that gives no valid date falls through to the text shown in the
            // cell.
            const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
            if (date.isValid())
                return dateCell(date);
        }
        if (type == QLatin1String("float") || type == QLatin1String("currency") || type == QLatin1String("percentage")) {
            Cell c;
            c.type = Cell::Type::Number;
            // The stored value is used, not the displayed text: a cell showing 15% gives "0.15".
            // Without a stored value the displayed text is returned below.
            c.text = a.value(OfficeNs, QStringLiteral("value")).toString();
            if (!c.text.isEmpty())
                return c;
        }
        return textCell(shown);
    }

    Zip m_zip;
    QXmlStreamReader m_xml;
    bool m_inTable = false;
    int m_line = 0;
    SheetRow m_repeated;
    qint64 m_repeatsLeft = 0;
};

// Whether a number format's code shows a date: a day, month or year
// outside quoted text, brackets and escapes (a code of hours, minutes and
// seconds alone is a time, read as a number).
bool isDateFormat(const QString& code)
{
    // Only d and y decide. An m may mean minutes as well as months, so "mm:ss" is no date while
    // "dd/mm" is one by its d.
    bool quoted = false;
    int bracket = 0;
    bool date = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // These three signs take the next character as a literal, a width or a filler, so it
            // is skipped and can't be mistaken for a date letter.
            ++i;
        } else if (c == QLatin1Char('[')) {
            // Bracketed parts hold colours, locales and elapsed times: the d of "[Red]0.00" must
            // not make a number a date.
            ++bracket;
        } else if (c == QLatin1Char(']')) {
            // A closing bracket without an opening one leaves the depth at 0, so the rest of the
            // code is still looked at.
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            const QChar l = c.toLower();
            if (l == QLatin1Char('d') || l == QLatin1Char('y'))
                date = true;
        }
    }
    return date;
}

// Built-in formats are used by number without a format code in the styles, so isDateFormat never
// sees them and they are recognised by their id here.
bool isDateFormatId(int id)
{
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

// Column letters of a cell reference ("AB12") as a column index from 0.
int columnOf(QStringView reference)
{
    int column = 0;
    bool any = false;
    for (const QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        // Letters are digits in base 26 that run from 1 to 26, with no zero. "AB12" gives 1, then
        // 1 * 26 + 2 = 28, and so index 27. A reference that starts with no letter gives -1.
        column = column * 26 + (u - 'A' + 1);
        any = true;
    }
    return any ? column - 1 : -1;
}

// The first worksheet of an Office Open XML workbook, with its shared
// strings and the styles that make a number a date.
class XlsxSource : public SheetReader::Source {
public:
    // The order matters: the epoch, date styles and shared strings must be known before the first
    // cell is read, and the sheet is opened last because opening any other member would close it
    // under m_xml.
    explicit XlsxSource(const QByteArray& bytes) : m_zip(bytes)
    {
        const QString sheet = firstSheet();
        readStyles();
        readSharedStrings();
        m_xml.setDevice(&m_zip.open(sheet));
        m_member = sheet;
    }

    bool next(SheetRow& row) override
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isEndElement() && m_xml.name() == QLatin1String("sheetData"))
                break;
            if (!m_xml.isStartElement() || m_xml.name() != QLatin1String("row"))
                continue;
            bool ok = false;
            const int r = m_xml.attributes().value(QStringLiteral("r")).toInt(&ok);
            const int line = ok && r > m_line ? r : m_line + 1;
            m_line = line;
            row.cells.clear();
            row.unclosed = false;
            readRow(row.cells);
            if (row.cells.isEmpty())
                continue;
            row.line = line;
            return true;
        }
        failOnXmlError(m_xml, m_member);
        return false;
    }

private:
    QString firstSheet()
    {
        QString id;
        {
            // The member is read whole, which leaves the container free for the lookups that
            // follow. This pass also sets m_1904, on which every date of the sheet depends.
            QXmlStreamReader xml(m_zip.read(QStringLiteral("xl/workbook.xml")));
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("workbookPr"))
                    m_1904 = xml.attributes().value(QStringLiteral("date1904")) == QLatin1String("1")
                             || xml.attributes().value(QStringLiteral("date1904")) == QLatin1String("true");
                // The first sheet listed is the one taken. Its relationship id is matched by local
                // name, so "r:id" is found under any prefix while "sheetId" is not mistaken for
                // it.
                if (xml.name() == QLatin1String("sheet") && id.isEmpty())
                    for (const QXmlStreamAttribute& a : xml.attributes())
                        if (a.name() == QLatin1String("id"))
                            id = a.value().toString();
            }
            failOnXmlError(xml, QStringLiteral("xl/workbook.xml"));
        }
        if (!id.isEmpty() && m_zip.has(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
            QXmlStreamReader xml(m_zip.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") && xml.attributes().value(QStringLiteral("Id")) == id) {
                    QString target = xml.attributes().value(QStringLiteral("Target")).toString();
                    // A target with a leading slash counts from the container's root, any other
                    // from "xl/": "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
                    target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
                    if (m_zip.has(target))
                        return target;
                }
            }
        }
        // The usual path serves when the relationship is absent or leads to no member. If this one
        // is absent too, opening it raises the error.
        return QStringLiteral("xl/worksheets/sheet1.xml");
    }

    void readStyles()
    {
        // Without styles m_dateStyles stays empty, and plain numeric cells are all read as
        // numbers.
        if (!m_zip.has(QStringLiteral("xl/styles.xml")))
            return;
        QXmlStreamReader xml(m_zip.read(QStringLiteral("xl/styles.xml")));
        QSet<int> dateFormats;
        bool inXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("numFmt")) {
                if (isDateFormat(xml.attributes().value(QStringLiteral("formatCode")).toString()))
                    dateFormats.insert(xml.attributes().value(QStringLiteral("numFmtId")).toInt());
            } else if (xml.isStartElement() && xml.name() == QLatin1String("cellXfs")) {
                // Cells refer to the xf entries of cellXfs alone. Those of cellStyleXfs have the
                // same element name and would shift every index if they were counted.
                inXfs = true;
            } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
                inXfs = false;
            } else if (inXfs && xml.isStartElement() && xml.name() == QLatin1String("xf")) {
                const int id = xml.attributes().value(QStringLiteral("numFmtId")).toInt();
                // One entry per xf, in file order, because a cell's "s" attribute is a position in
                // this list. The custom formats come earlier in the styles, so one pass is enough.
                m_dateStyles << (dateFormats.contains(id) || isDateFormatId(id));
            }
        }
        failOnXmlError(xml, QStringLiteral("xl/styles.xml"));
    }

    void readSharedStrings()
    {
        if (!m_zip.has(QStringLiteral("xl/sharedStrings.xml")))
            return;
        // This member is streamed rather than read whole, so no other member may be opened or
        // looked up until the loop ends.
        QXmlStreamReader xml(&m_zip.open(QStringLiteral("xl/sharedStrings.xml")));
        QString text;
        bool inItem = false, inText = false;
        int phonetic = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("si")) {
                    inItem = true;
                    text.clear();
                } else if (xml.name() == QLatin1String("rPh")) {
                    ++phonetic; // a reading guide, not the text
                } else if (xml.name() == QLatin1String("t") && inItem && phonetic == 0) {
                    inText = true;
                }
            } else if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("si")) {
                    // An item is stored even when its text is empty, since cells refer to strings
                    // by position. A text split into formatted runs has several t elements, joined
                    // here into one string.
                    m_strings << text;
                    inItem = false;
                } else if (xml.name() == QLatin1String("rPh")) {
                    --phonetic;
                } else if (xml.name() == QLatin1String("t")) {
                    inText = false;
                }
            } else if (xml.isCharacters() && inText) {
                text += xml.text();
            }
        }
        failOnXmlError(xml, QStringLiteral("xl/sharedStrings.xml"));
    }

    void readRow(QList<Cell>& cells)
    {
        int column = 0;
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isEndElement() && m_xml.name() == QLatin1String("row"))
                return;
            if (!m_xml.isStartElement() || m_xml.name() != QLatin1String("c"))
                continue;
            const QXmlStreamAttributes a = m_xml.attributes();
            // The column comes from the cell's reference, because empty cells may be left out of
            // the file. A cell without a reference takes the column after the previous one.
            const int at = columnOf(a.value(QStringLiteral("r")));
            if (at >= 0)
                column = at;
            const QString type = a.value(QStringLiteral("t")).toString();
            const int style = a.value(QStringLiteral("s")).toInt();
            QString value, inline_;
            int depth = 1;
            QStringView element;
            while (depth > 0 && !m_xml.atEnd()) {
                m_xml.readNext();
                if (m_xml.isStartElement()) {
                    ++depth;
                    element = m_xml.name();
                    // Each of these calls reads through the child's end tag, so the depth is taken
                    // back by hand; the end-element branch won't see that tag.
                    if (element == QLatin1String("v"))
                        value = m_xml.readElementText(), --depth;
                    else if (element == QLatin1String("t"))
                        inline_ += m_xml.readElementText(), --depth;
                    else if (element == QLatin1String("rPh") || element == QLatin1String("f"))
                        m_xml.skipCurrentElement(), --depth;
                } else if (m_xml.isEndElement()) {
                    --depth;
                }
            }
            Cell cell;
            if (type == QLatin1String("s")) {
                // The value is an index into the shared strings; one past the end of the list
                // gives an empty cell.
                cell = textCell(m_strings.value(value.toInt()));
            } else if (type == QLatin1String("inlineStr")) {
                cell = textCell(inline_);
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                cell = textCell(value);
            } else if (type == QLatin1String("b")) {
                cell = textCell(value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            } else if (type == QLatin1String("d")) {
                const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
                cell = date.isValid() ? dateCell(date) : textCell(value);
            } else if (!value.isEmpty()) {
                bool ok = false;
                const double serial = value.toDouble(&ok);
                // A number becomes a date only through its style, a cell without one having style
                // 0. Numbers outside the range stay numbers.
                if (ok && style >= 0 && style < m_dateStyles.size() && m_dateStyles[style] && serial >= 0 && serial < 2958466) {
                    // Days since the workbook's epoch (the 1900 system counts
                    // a 29 February 1900 that never was: its day 60).
                    const QDate epoch = m_1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
                    // The fraction is the time of day and is dropped. In the 1900 system 45292.75
                    // is 1 January 2024, and day 61 is 1 March 1900.
                    cell = dateCell(epoch.addDays(qint64(serial)));
                } else {
                    cell.type = Cell::Type::Number;
                    cell.text = value;
                }
            }
            if (!cell.isEmpty()) {
                // Skipped columns are filled in only when a value follows: a row whose first value
                // is in column C gets two empty cells first, and empty cells at the end are never
                // added.
                while (cells.size() < column)
                    cells << Cell{};
                cells << cell;
            }
            ++column;
        }
    }

    Zip m_zip;
    QXmlStreamReader m_xml;
    QString m_member;
    QStringList m_strings;
    QList<bool> m_dateStyles;
    bool m_1904 = false;
    int m_line = 0;
};

} // namespace

// Goes by the content, not by a file name. Anything without the ZIP signature is taken as CSV, so
// plain text is never refused here; a ZIP file must hold one of the two known members.
SheetFormat FormatOf(const QByteArray& bytes)
{
    if (!bytes.startsWith("PK\x03\x04"))
        return SheetFormat::Csv;
    Zip zip(bytes);
    if (zip.has(QStringLiteral("content.xml")))
        return SheetFormat::Ods;
    if (zip.has(QStringLiteral("xl/workbook.xml")))
        return SheetFormat::Xlsx;
    throw notASheet(QStringLiteral("a ZIP file with neither an OpenDocument spreadsheet nor an Excel workbook in it"));
}

// The separator matters for CSV only; a null one is detected from the decoded text, which must
// happen before the text is moved into the source.
SheetReader::SheetReader(const QByteArray& bytes, QChar separator)
{
    withTrail(QStringLiteral("SheetReader.Open"), QString(), [&] {
        m_format = FormatOf(bytes);
        switch (m_format) {
        case SheetFormat::Csv: {
            QString text = Csv::Decode(bytes, &m_encoding);
            m_separator = separator.isNull() ? Csv::DetectSeparator(text) : separator;
            m_source = std::make_unique<CsvSource>(std::move(text), m_separator);
            break;
        }
        case SheetFormat::Ods:
            m_source = std::make_unique<OdsSource>(bytes);
            break;
        case SheetFormat::Xlsx:
            m_source = std::make_unique<XlsxSource>(bytes);
            break;
        }
    });
}

// Defined here because Source is complete only in this file, and destroying the source held by the
// reader needs its full type.
SheetReader::~SheetReader() = default;

// Damage further down the sheet shows up only when the reading gets there, so this can raise an
// error after many good rows.
bool SheetReader::next(SheetRow& row)
{
    return withTrail(QStringLiteral("SheetReader.Next"), QString(), [&] { return m_source->next(row); });
}

} // namespace Exchange
