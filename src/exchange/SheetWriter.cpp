#include "exchange/SheetWriter.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace Exchange {

QString SuffixOf(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Ods:
        return QStringLiteral(".ods");
    case ExportFormat::Xlsx:
        return QStringLiteral(".xlsx");
    case ExportFormat::Csv:
        break;
    }
    return QStringLiteral(".csv");
}

QString FilterOf(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Ods:
        return QStringLiteral("LibreOffice Spreadsheets (*.ods)");
    case ExportFormat::Xlsx:
        return QStringLiteral("Excel Workbooks (*.xlsx)");
    case ExportFormat::Csv:
        break;
    }
    return QStringLiteral("CSV Files (*.csv)");
}

CellKind KindOf(const Column& column)
{
    const QString& name = column.field.name;
    if (column.field.type == dbDate)
        return CellKind::Date;
    if (column.field.type == dbLong || name.startsWith(QLatin1String("LinkTo")))
        return CellKind::Number;
    if (name == QLatin1String("Fee Paid") || name == QLatin1String("Payment Received"))
        return CellKind::Amount;
    return CellKind::Text;
}

namespace {

qint64 g_sheetRows = 0; // tests: rows of a sheet instead of SheetRows

// A value as a cell of its column holds it: its kind, or Text when the
// value isn't one of its column's type (it is then written as stored).
struct Typed {
    CellKind kind = CellKind::Text;
    QDate date;
    double number = 0;
};

bool allDigits(QStringView v)
{
    return std::all_of(v.begin(), v.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

Typed typed(CellKind kind, const QString& value)
{
    Typed t;
    switch (kind) {
    case CellKind::Date:
        // Stored as yyyy-MM-dd.
        if (value.size() == 10 && value[4] == QLatin1Char('-') && value[7] == QLatin1Char('-')) {
            t.date = QDate::fromString(value, Qt::ISODate);
            if (t.date.isValid())
                t.kind = CellKind::Date;
        }
        break;
    case CellKind::Number:
        // A Record Number: digits a double holds exactly.
        if (!value.isEmpty() && value.size() <= 15 && allDigits(value)) {
            t.number = double(value.toLongLong());
            t.kind = CellKind::Number;
        }
        break;
    case CellKind::Amount: {
        // As the outcomes store it: digits with at most one point.
        const qsizetype point = value.indexOf(QLatin1Char('.'));
        const QStringView whole = QStringView(value).left(point < 0 ? value.size() : point);
        const QStringView part = point < 0 ? QStringView() : QStringView(value).mid(point + 1);
        if (value.size() <= 20 && whole.size() + part.size() > 0 && allDigits(whole) && allDigits(part)) {
            bool ok = false;
            t.number = QStringView(value).toDouble(&ok);
            if (ok)
                t.kind = CellKind::Amount;
        }
        break;
    }
    case CellKind::Text:
        break;
    }
    return t;
}

// The width of a column, in characters of the default font.
int widthOf(const Column& column)
{
    int width = 0;
    switch (KindOf(column)) {
    case CellKind::Date:
        width = 11;
        break;
    case CellKind::Number:
        width = 8;
        break;
    case CellKind::Amount:
        width = 10;
        break;
    case CellKind::Text:
        width = std::clamp(column.field.length, 6, 40);
        break;
    }
    return std::max(width, int(column.caption.size()) + 2);
}

// One workbook being written: sheets one after another, each a header row
// and then rows in order.
class Book {
public:
    virtual ~Book() = default;
    virtual void sheet(const QString& name, const QList<Column>& columns) = 0;
    // Raises TooLong for a value the format's cell can't hold.
    virtual void row(const QStringList& fields) = 0;
    // Completes the file and puts it in its target's place.
    virtual void finish() = 0;
};

struct TooLong {};

[[noreturn]] void unwritable(const QString& path, const QString& why)
{
    throw QbxError(QbxError::FileAccess, QStringLiteral("Path/File access error:  ''") + QFileInfo(path).fileName()
                                             + QStringLiteral("'' couldn't be written (") + why + QStringLiteral(")."));
}

// ---------------------------------------------------------------- .ods

// The zip as it is written: the program's atomic writer, a piece at a
// time, as a sequential device (so QuaZip writes each entry's sizes after
// its data, and never seeks back). A write that fails keeps the writer's
// error, which the book raises; once the book is given up nothing more is
// written.
class WriterDevice : public QIODevice {
public:
    explicit WriterDevice(CodeMod::StreamedFile& file) : m_file(file) {}
    bool isSequential() const override { return true; }
    std::optional<QbxError> failure;
    bool abandoned = false;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (failure || abandoned)
            return -1;
        try {
            m_file.write(data, size);
            return size;
        } catch (const QbxError& e) {
            failure = e;
            return -1;
        }
    }

private:
    CodeMod::StreamedFile& m_file;
};

// What QXmlStreamWriter writes, gathered and handed to the zip entry in
// pieces of 256 KB rather than a few bytes at a time.
class Pieces : public QIODevice {
public:
    explicit Pieces(QIODevice& to) : m_to(to) {}
    bool failed = false;
    void flush()
    {
        if (!m_buffer.isEmpty() && m_to.write(m_buffer) != m_buffer.size())
            failed = true;
        m_buffer.resize(0);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_buffer.append(data, size);
        if (m_buffer.size() >= (1 << 18))
            flush();
        return size;
    }

private:
    QIODevice& m_to;
    QByteArray m_buffer;
};

// XML 1.0 can't hold most control characters: each becomes U+FFFD.
bool xmlChar(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x20 ? u != 0xFFFE && u != 0xFFFF : u == 0x09 || u == 0x0A || u == 0x0D;
}

// A zip package, as both workbooks are, written into the program's atomic
// writer as it goes: small entries whole, a large one streamed (one at a
// time). Any failure is raised as the writer's error (a full disk
// is 61) or the zip's; once the package is given up (destroyed before
// finish) nothing more is written, and the file written so far is removed
// (StreamedFile).
class Package {
public:
    explicit Package(const QString& path) : m_path(path), m_file(path), m_device(m_file), m_zip(&m_device), m_entry(&m_zip), m_pieces(m_entry)
    {
        m_zip.setZip64Enabled(false);
        if (!m_zip.open(QuaZip::mdCreate))
            fail();
        m_pieces.open(QIODevice::WriteOnly);
    }

    ~Package() { m_device.abandoned = true; }

    const QString& path() const { return m_path; }

    // An entry of a few kilobytes, written whole, without zip64's extra
    // field; stored rather than deflated if asked.
    void add(const QString& name, QByteArrayView text, bool compressed = true)
    {
        QuaZipFile f(&m_zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, compressed ? Z_DEFLATED : 0, compressed ? Z_DEFAULT_COMPRESSION : 0))
            fail();
        if (f.write(text.data(), text.size()) != text.size())
            fail();
        f.close();
        if (f.getZipError() != ZIP_OK && !m_device.failure)
            unwritable(m_path, QStringLiteral("the zip library's error %1").arg(f.getZipError()));
        check();
    }

    // Begins an entry written as it comes by the writer returned, until
    // end(): zip64, since it may pass 4 GB, and deflated at
    // level 1 (the rows are most of the time an export takes).
    QXmlStreamWriter& begin(const QString& name)
    {
        m_zip.setZip64Enabled(true);
        const bool opened = m_entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, 1);
        m_zip.setZip64Enabled(false);
        if (!opened)
            fail();
        m_xml.emplace(&m_pieces);
        return *m_xml;
    }

    // Closes the document begun and its entry.
    void end()
    {
        m_xml->writeEndDocument();
        m_xml.reset();
        m_pieces.flush();
        check();
        m_entry.close();
        check();
    }

    // Completes the zip and puts the file in its target's place.
    void finish()
    {
        m_zip.close();
        check();
        m_file.finish();
    }

    // Raises the writer's error, or the zip's, if any.
    void check()
    {
        if (m_device.failure || m_pieces.failed || m_zip.getZipError() != ZIP_OK || (m_entry.isOpen() && m_entry.getZipError() != ZIP_OK))
            fail();
    }

private:
    [[noreturn]] void fail()
    {
        if (m_device.failure)
            throw *m_device.failure;
        unwritable(m_path, QStringLiteral("the zip library's error %1").arg(m_zip.getZipError() != ZIP_OK ? m_zip.getZipError() : m_entry.getZipError()));
    }

    QString m_path;
    CodeMod::StreamedFile m_file;
    WriterDevice m_device;
    QuaZip m_zip;
    QuaZipFile m_entry;
    Pieces m_pieces;
    std::optional<QXmlStreamWriter> m_xml;
};

// An OpenDocument spreadsheet (ODF 1.3): mimetype (stored, first), the
// manifest, and content.xml with every sheet, written as the rows come.
class OdsBook : public Book {
public:
    explicit OdsBook(const QString& path) : m_zip(path), m_xml(begin(m_zip))
    {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("office:document-content"));
        const char* namespaces[][2] = {
            {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
            {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
            {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
            {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
            {"number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
            {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
        };
        for (const auto& ns : namespaces)
            m_xml.writeAttribute(QStringLiteral("xmlns:") + QLatin1String(ns[0]), QLatin1String(ns[1]));
        m_xml.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.3"));
        writeStyles();
        m_xml.writeStartElement(QStringLiteral("office:body"));
        m_xml.writeStartElement(QStringLiteral("office:spreadsheet"));
    }

    void sheet(const QString& name, const QList<Column>& columns) override
    {
        if (m_inSheet)
            m_xml.writeEndElement(); // table:table
        m_inSheet = true;
        m_kinds.clear();
        m_xml.writeStartElement(QStringLiteral("table:table"));
        m_xml.writeAttribute(QStringLiteral("table:name"), name);
        for (const Column& c : columns) {
            const CellKind kind = KindOf(c);
            m_kinds << kind;
            m_xml.writeEmptyElement(QStringLiteral("table:table-column"));
            m_xml.writeAttribute(QStringLiteral("table:style-name"), columnStyle(widthOf(c)));
            // Text columns take text as typed later too (a new ZIP keeps its zeros).
            if (kind != CellKind::Number)
                m_xml.writeAttribute(QStringLiteral("table:default-cell-style-name"), kind == CellKind::Date     ? QStringLiteral("ceD")
                                                                                      : kind == CellKind::Amount ? QStringLiteral("ceA")
                                                                                                                 : QStringLiteral("ceT"));
        }
        m_xml.writeStartElement(QStringLiteral("table:table-header-rows"));
        m_xml.writeStartElement(QStringLiteral("table:table-row"));
        for (const Column& c : columns) {
            m_xml.writeStartElement(QStringLiteral("table:table-cell"));
            m_xml.writeAttribute(QStringLiteral("table:style-name"), QStringLiteral("ceH"));
            m_xml.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("string"));
            paragraphs(c.caption);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
        m_xml.writeEndElement();
        check();
    }

    void row(const QStringList& fields) override
    {
        m_xml.writeStartElement(QStringLiteral("table:table-row"));
        for (qsizetype c = 0; c < fields.size(); ++c) {
            const QString& value = fields[c];
            if (value.isEmpty()) {
                m_xml.writeEmptyElement(QStringLiteral("table:table-cell"));
                continue;
            }
            const Typed t = typed(m_kinds.value(c, CellKind::Text), value);
            m_xml.writeStartElement(QStringLiteral("table:table-cell"));
            switch (t.kind) {
            case CellKind::Date:
                m_xml.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("date"));
                m_xml.writeAttribute(QStringLiteral("office:date-value"), value);
                m_xml.writeTextElement(QStringLiteral("text:p"), value);
                break;
            case CellKind::Number:
            case CellKind::Amount: {
                const QString number = QString::number(t.number, 'f', t.kind == CellKind::Amount ? 2 : 0);
                m_xml.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("float"));
                // The decimal as stored (a valid xsd:double, "0012.50" too): no binary rounding.
                m_xml.writeAttribute(QStringLiteral("office:value"), value);
                m_xml.writeTextElement(QStringLiteral("text:p"), number);
                break;
            }
            case CellKind::Text:
                m_xml.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("string"));
                paragraphs(value);
                break;
            }
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
        check();
    }

    void finish() override
    {
        if (m_inSheet)
            m_xml.writeEndElement();
        m_zip.end(); // closes spreadsheet, body, document-content
        m_zip.finish();
    }

private:
    // The first entry, uncompressed and without an extra field, so that the
    // file's type shows at a fixed place; then the manifest, and content.xml
    // begun (it may pass 4 GB with every table of a large data folder).
    static QXmlStreamWriter& begin(Package& zip)
    {
        zip.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", false);
        zip.add(QStringLiteral("META-INF/manifest.xml"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">\n"
                " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
                "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
                " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
                "</manifest:manifest>\n");
        return zip.begin(QStringLiteral("content.xml"));
    }

    void check() { m_zip.check(); }

    void writeStyles()
    {
        m_xml.writeStartElement(QStringLiteral("office:automatic-styles"));
        // Dates as YYYY-MM-DD, as the program shows them in its files.
        m_xml.writeStartElement(QStringLiteral("number:date-style"));
        m_xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("N1"));
        for (const char* part : {"year", "-", "month", "-", "day"}) {
            if (*part == '-') {
                m_xml.writeTextElement(QStringLiteral("number:text"), QStringLiteral("-"));
                continue;
            }
            m_xml.writeEmptyElement(QStringLiteral("number:") + QLatin1String(part));
            m_xml.writeAttribute(QStringLiteral("number:style"), QStringLiteral("long"));
        }
        m_xml.writeEndElement();
        // Amounts with two decimals and thousands separated.
        m_xml.writeStartElement(QStringLiteral("number:number-style"));
        m_xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("N2"));
        m_xml.writeEmptyElement(QStringLiteral("number:number"));
        m_xml.writeAttribute(QStringLiteral("number:decimal-places"), QStringLiteral("2"));
        m_xml.writeAttribute(QStringLiteral("number:min-decimal-places"), QStringLiteral("2"));
        m_xml.writeAttribute(QStringLiteral("number:min-integer-digits"), QStringLiteral("1"));
        m_xml.writeAttribute(QStringLiteral("number:grouping"), QStringLiteral("true"));
        m_xml.writeEndElement();
        // Text (the "@" format).
        m_xml.writeStartElement(QStringLiteral("number:text-style"));
        m_xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("N3"));
        m_xml.writeEmptyElement(QStringLiteral("number:text-content"));
        m_xml.writeEndElement();
        for (const auto& [name, data] : {std::pair{"ceD", "N1"}, std::pair{"ceA", "N2"}, std::pair{"ceT", "N3"}}) {
            m_xml.writeEmptyElement(QStringLiteral("style:style"));
            m_xml.writeAttribute(QStringLiteral("style:name"), QLatin1String(name));
            m_xml.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-cell"));
            m_xml.writeAttribute(QStringLiteral("style:data-style-name"), QLatin1String(data));
        }
        m_xml.writeStartElement(QStringLiteral("style:style"));
        m_xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("ceH"));
        m_xml.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-cell"));
        m_xml.writeEmptyElement(QStringLiteral("style:text-properties"));
        m_xml.writeAttribute(QStringLiteral("fo:font-weight"), QStringLiteral("bold"));
        m_xml.writeEndElement();
        // A column style for each width 1 to 60 characters (0.075 in each).
        for (int w = 1; w <= 60; ++w) {
            m_xml.writeStartElement(QStringLiteral("style:style"));
            m_xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("co%1").arg(w));
            m_xml.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-column"));
            m_xml.writeEmptyElement(QStringLiteral("style:table-column-properties"));
            m_xml.writeAttribute(QStringLiteral("style:column-width"), QString::number(0.075 * w + 0.1, 'f', 3) + QStringLiteral("in"));
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    static QString columnStyle(int width) { return QStringLiteral("co%1").arg(std::clamp(width, 1, 60)); }

    // A text as cell paragraphs: a paragraph a line; every space that the
    // format would fold away (at either end, beside a TAB, or after another)
    // written as its element.
    void paragraphs(const QString& value)
    {
        qsizetype start = 0;
        for (;;) {
            qsizetype end = start;
            while (end < value.size() && value[end] != QLatin1Char('\n') && value[end] != QLatin1Char('\r'))
                ++end;
            paragraph(QStringView(value).mid(start, end - start));
            if (end >= value.size())
                break;
            if (value[end] == QLatin1Char('\r') && end + 1 < value.size() && value[end + 1] == QLatin1Char('\n'))
                ++end;
            start = end + 1;
        }
    }

    void paragraph(QStringView line)
    {
        m_xml.writeStartElement(QStringLiteral("text:p"));
        QString run;
        auto flush = [&] {
            if (!run.isEmpty())
                m_xml.writeCharacters(run);
            run.clear();
        };
        for (qsizetype i = 0; i < line.size();) {
            const QChar c = line[i];
            if (c == QLatin1Char('\t')) {
                // As the character: Calc (7.4) keeps a TAB so, and drops a
                // <text:tab/> in a cell (though it writes one).
                run += c;
                ++i;
                continue;
            }
            if (c == QLatin1Char(' ')) {
                qsizetype n = 0;
                while (i + n < line.size() && line[i + n] == QLatin1Char(' '))
                    ++n;
                // One space between two other characters stays a space.
                const bool inner = i > 0 && i + n < line.size() && line[i - 1] != QLatin1Char('\t') && line[i + n] != QLatin1Char('\t');
                if (inner) {
                    run += QLatin1Char(' ');
                    --n;
                }
                if (n > 0) {
                    flush();
                    m_xml.writeEmptyElement(QStringLiteral("text:s"));
                    if (n > 1)
                        m_xml.writeAttribute(QStringLiteral("text:c"), QString::number(n));
                }
                i += n + (inner ? 1 : 0);
                continue;
            }
            run += xmlChar(c) ? c : QChar(QChar::ReplacementCharacter);
            ++i;
        }
        flush();
        m_xml.writeEndElement();
    }

    Package m_zip;
    QXmlStreamWriter& m_xml; // content.xml
    QList<CellKind> m_kinds;
    bool m_inSheet = false;
};

// ---------------------------------------------------------------- .xlsx

namespace Ooxml {
const QString Main = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString Relationships = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString DocumentRelationships = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString ContentTypes = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString Worksheet = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");

// The cell formats of styles.xml (cellXfs), by their index.
enum Style { General = 0, Header, DateStyle, AmountStyle, TextStyle, WholeStyle };

// The fonts, fills and borders Excel expects (the second fill is one it
// keeps for itself), and a format for each kind of cell. The package has no
// theme, so the fonts name no theme's colour or font scheme.
constexpr char Styles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
    "<fonts count=\"2\">"
    "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "</fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"6\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "<dxfs count=\"0\"/><tableStyles count=\"0\"/>"
    "</styleSheet>\n";

constexpr char PackageRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "</Relationships>\n";

// "A", "B" ... "Z", "AA" ...: the letters of a column (0 is A).
QString columnLetters(qsizetype column)
{
    QString letters;
    for (qsizetype n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    return letters;
}

// The width Excel stores for a column of `characters` digits of the
// default font (Calibri 11: 7 pixels a digit, 5 of padding), in 1/256ths.
double columnWidth(int characters)
{
    constexpr double digit = 7, padding = 5;
    return std::trunc((characters * digit + padding) / digit * 256) / 256;
}

bool hexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Whether an escape _xHHHH_ begins at `i`: Excel reads one as the
// character it names, wherever it stands in a text.
bool escapeAt(QStringView text, qsizetype i)
{
    return i + 7 <= text.size() && text[i] == u'_' && (text[i + 1] == u'x' || text[i + 1] == u'X') && hexDigit(text[i + 2]) && hexDigit(text[i + 3])
        && hexDigit(text[i + 4]) && hexDigit(text[i + 5]) && text[i + 6] == u'_';
}

// A text as a cell holds it: each line end (CR LF, CR) a LF, a character
// XML can't hold as Excel's escape of it (_x0001_), and the underscore of
// anything in the text that reads as an escape escaped itself (_x005F_),
// so that the cell shows what was stored.
QString cellText(const QString& value)
{
    const auto plain = [&](qsizetype i) {
        const QChar c = value[i];
        return c != u'\r' && xmlChar(c) && !(c == u'_' && escapeAt(value, i));
    };
    qsizetype i = 0;
    while (i < value.size() && plain(i))
        ++i;
    if (i == value.size())
        return value;
    QString text = value.left(i);
    text.reserve(value.size() + 16);
    for (; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\r') {
            text += u'\n';
            if (i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
        } else if (!xmlChar(c) || (c == u'_' && escapeAt(value, i))) {
            text += QStringLiteral("_x") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0') + u'_';
        } else {
            text += c;
        }
    }
    return text;
}

// A decimal as the outcomes store it ("0012.50", ".5", "12."), as a cell's
// value: the same number in the form XML Schema's decimals take ("12.50",
// "0.5", "12"), without binary rounding.
QString decimal(const QString& value)
{
    const qsizetype point = value.indexOf(u'.');
    QStringView whole = QStringView(value).left(point < 0 ? value.size() : point);
    while (whole.size() > 1 && whole[0] == u'0')
        whole = whole.mid(1);
    QString number = whole.isEmpty() ? QStringLiteral("0") : whole.toString();
    if (point >= 0 && point + 1 < value.size()) {
        number += QLatin1Char('.');
        number += QStringView(value).mid(point + 1);
    }
    return number;
}
} // namespace Ooxml

// An Office Open XML workbook (SpreadsheetML, the transitional schema
// Excel writes), zipped by QuaZip into the program's atomic writer as the
// rows come: the package's relationships and the styles first, each sheet
// as its rows are written (texts inline, so that no table of shared strings
// is kept), then the workbook that names the sheets and the content types
// of every part, which only the end knows.
class XlsxBook : public Book {
public:
    explicit XlsxBook(const QString& path) : m_zip(path)
    {
        // Relationships first: what tells an OOXML package from another zip
        // at its start.
        m_zip.add(QStringLiteral("_rels/.rels"), Ooxml::PackageRelationships);
        m_zip.add(QStringLiteral("xl/styles.xml"), Ooxml::Styles);
    }

    void sheet(const QString& name, const QList<Column>& columns) override
    {
        endSheet();
        // What Excel takes as a sheet's name.
        static const QRegularExpression refused(QStringLiteral("[][:*?/\\\\]"));
        if (name.isEmpty() || name.size() > 31 || name.contains(refused) || name.startsWith(u'\'') || name.endsWith(u'\''))
            unwritable(m_zip.path(), QStringLiteral("a sheet can't be named ''") + name + QStringLiteral("''"));
        m_names << name;
        m_kinds.clear();
        m_letters.clear();
        for (qsizetype c = 0; c < columns.size(); ++c) {
            m_kinds << KindOf(columns[c]);
            m_letters << Ooxml::columnLetters(c);
        }
        m_xml = &m_zip.begin(QStringLiteral("xl/worksheets/sheet%1.xml").arg(m_names.size()));
        QXmlStreamWriter& x = *m_xml;
        x.writeStartDocument(QStringLiteral("1.0"), true);
        x.writeStartElement(QStringLiteral("worksheet"));
        x.writeDefaultNamespace(Ooxml::Main);
        // The header row stays in view (frozen) as the rows scroll.
        x.writeStartElement(QStringLiteral("sheetViews"));
        x.writeStartElement(QStringLiteral("sheetView"));
        if (m_names.size() == 1)
            x.writeAttribute(QStringLiteral("tabSelected"), QStringLiteral("1"));
        x.writeAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
        x.writeEmptyElement(QStringLiteral("pane"));
        x.writeAttribute(QStringLiteral("ySplit"), QStringLiteral("1"));
        x.writeAttribute(QStringLiteral("topLeftCell"), QStringLiteral("A2"));
        x.writeAttribute(QStringLiteral("activePane"), QStringLiteral("bottomLeft"));
        x.writeAttribute(QStringLiteral("state"), QStringLiteral("frozen"));
        x.writeEmptyElement(QStringLiteral("selection"));
        x.writeAttribute(QStringLiteral("pane"), QStringLiteral("bottomLeft"));
        x.writeEndElement();
        x.writeEndElement();
        x.writeEmptyElement(QStringLiteral("sheetFormatPr"));
        x.writeAttribute(QStringLiteral("defaultRowHeight"), QStringLiteral("15"));
        // Each column's width, and its format for what is typed into it
        // later too (a new ZIP in a text column keeps its zeros).
        if (!columns.isEmpty()) {
            x.writeStartElement(QStringLiteral("cols"));
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const QString n = QString::number(c + 1);
                x.writeEmptyElement(QStringLiteral("col"));
                x.writeAttribute(QStringLiteral("min"), n);
                x.writeAttribute(QStringLiteral("max"), n);
                x.writeAttribute(QStringLiteral("width"), QString::number(Ooxml::columnWidth(widthOf(columns[c])), 'g', 10));
                if (m_kinds[c] != CellKind::Number)
                    x.writeAttribute(QStringLiteral("style"), QString::number(columnStyle(m_kinds[c])));
                x.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
            }
            x.writeEndElement();
        }
        x.writeStartElement(QStringLiteral("sheetData"));
        m_row = 1;
        x.writeStartElement(QStringLiteral("row"));
        x.writeAttribute(QStringLiteral("r"), QStringLiteral("1"));
        for (qsizetype c = 0; c < columns.size(); ++c)
            text(c, QStringLiteral("1"), columns[c].caption, Ooxml::Header);
        x.writeEndElement();
        m_zip.check();
    }

    void row(const QStringList& fields) override
    {
        QXmlStreamWriter& x = *m_xml;
        const QString r = QString::number(++m_row);
        x.writeStartElement(QStringLiteral("row"));
        x.writeAttribute(QStringLiteral("r"), r);
        for (qsizetype c = 0; c < fields.size() && c < m_kinds.size(); ++c) {
            const QString& value = fields[c];
            if (value.isEmpty())
                continue;
            const Typed t = typed(m_kinds[c], value);
            switch (t.kind) {
            case CellKind::Date:
                // Excel's days begin in 1900 (and its 1900 has a 29 February
                // that never was, so that its day numbers count from
                // 1899-12-30 from March on): an earlier date is text.
                if (t.date >= QDate(1900, 3, 1)) {
                    number(c, r, QString::number(QDate(1899, 12, 30).daysTo(t.date)), Ooxml::DateStyle);
                    continue;
                }
                break;
            case CellKind::Number:
                number(c, r, QString::number(qint64(t.number)), Ooxml::WholeStyle);
                continue;
            case CellKind::Amount:
                number(c, r, Ooxml::decimal(value), Ooxml::AmountStyle);
                continue;
            case CellKind::Text:
                break;
            }
            text(c, r, value, Ooxml::TextStyle);
        }
        x.writeEndElement();
        m_zip.check();
    }

    void finish() override
    {
        endSheet();
        QByteArray workbook, relationships, types;
        {
            QXmlStreamWriter x(&workbook);
            x.writeStartDocument(QStringLiteral("1.0"), true);
            x.writeStartElement(QStringLiteral("workbook"));
            x.writeDefaultNamespace(Ooxml::Main);
            x.writeNamespace(Ooxml::DocumentRelationships, QStringLiteral("r"));
            x.writeStartElement(QStringLiteral("bookViews"));
            x.writeEmptyElement(QStringLiteral("workbookView"));
            x.writeAttribute(QStringLiteral("activeTab"), QStringLiteral("0"));
            x.writeEndElement();
            x.writeStartElement(QStringLiteral("sheets"));
            for (qsizetype i = 0; i < m_names.size(); ++i) {
                x.writeEmptyElement(QStringLiteral("sheet"));
                x.writeAttribute(QStringLiteral("name"), m_names[i]);
                x.writeAttribute(QStringLiteral("sheetId"), QString::number(i + 1));
                x.writeAttribute(Ooxml::DocumentRelationships, QStringLiteral("id"), QStringLiteral("rId%1").arg(i + 1));
            }
            x.writeEndDocument();
        }
        {
            QXmlStreamWriter x(&relationships);
            x.writeStartDocument(QStringLiteral("1.0"), true);
            x.writeStartElement(QStringLiteral("Relationships"));
            x.writeDefaultNamespace(Ooxml::Relationships);
            auto relationship = [&](qsizetype id, const QString& type, const QString& target) {
                x.writeEmptyElement(QStringLiteral("Relationship"));
                x.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId%1").arg(id));
                x.writeAttribute(QStringLiteral("Type"), Ooxml::DocumentRelationships + u'/' + type);
                x.writeAttribute(QStringLiteral("Target"), target);
            };
            for (qsizetype i = 0; i < m_names.size(); ++i)
                relationship(i + 1, QStringLiteral("worksheet"), QStringLiteral("worksheets/sheet%1.xml").arg(i + 1));
            relationship(m_names.size() + 1, QStringLiteral("styles"), QStringLiteral("styles.xml"));
            x.writeEndDocument();
        }
        {
            QXmlStreamWriter x(&types);
            x.writeStartDocument(QStringLiteral("1.0"), true);
            x.writeStartElement(QStringLiteral("Types"));
            x.writeDefaultNamespace(Ooxml::ContentTypes);
            for (const auto& [extension, type] : {std::pair{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                                                  std::pair{"xml", "application/xml"}}) {
                x.writeEmptyElement(QStringLiteral("Default"));
                x.writeAttribute(QStringLiteral("Extension"), QLatin1String(extension));
                x.writeAttribute(QStringLiteral("ContentType"), QLatin1String(type));
            }
            auto part = [&](const QString& name, const QString& type) {
                x.writeEmptyElement(QStringLiteral("Override"));
                x.writeAttribute(QStringLiteral("PartName"), name);
                x.writeAttribute(QStringLiteral("ContentType"), type);
            };
            part(QStringLiteral("/xl/workbook.xml"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"));
            part(QStringLiteral("/xl/styles.xml"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"));
            for (qsizetype i = 0; i < m_names.size(); ++i)
                part(QStringLiteral("/xl/worksheets/sheet%1.xml").arg(i + 1), Ooxml::Worksheet);
            x.writeEndDocument();
        }
        m_zip.add(QStringLiteral("xl/workbook.xml"), workbook);
        m_zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), relationships);
        m_zip.add(QStringLiteral("[Content_Types].xml"), types);
        m_zip.finish();
    }

private:
    static int columnStyle(CellKind kind)
    {
        switch (kind) {
        case CellKind::Date:
            return Ooxml::DateStyle;
        case CellKind::Amount:
            return Ooxml::AmountStyle;
        case CellKind::Text:
            return Ooxml::TextStyle;
        case CellKind::Number:
            break;
        }
        return Ooxml::WholeStyle;
    }

    // The sheet being written, closed.
    void endSheet()
    {
        if (!m_xml)
            return;
        m_xml->writeEndElement(); // sheetData
        m_zip.end();              // closes the worksheet
        m_xml = nullptr;
    }

    void begin(qsizetype column, const QString& row, int style)
    {
        m_xml->writeStartElement(QStringLiteral("c"));
        m_xml->writeAttribute(QStringLiteral("r"), m_letters[column] + row);
        m_xml->writeAttribute(QStringLiteral("s"), QString::number(style));
    }

    void number(qsizetype column, const QString& row, const QString& value, int style)
    {
        begin(column, row, style);
        m_xml->writeTextElement(QStringLiteral("v"), value);
        m_xml->writeEndElement();
    }

    // Raises TooLong for a text longer than a cell holds (UTF-16 units, as
    // Excel counts them).
    void text(qsizetype column, const QString& row, const QString& value, int style)
    {
        if (value.size() > XlsxCellText)
            throw TooLong();
        const QString t = Ooxml::cellText(value);
        begin(column, row, style);
        m_xml->writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
        m_xml->writeStartElement(QStringLiteral("is"));
        m_xml->writeStartElement(QStringLiteral("t"));
        // Spaces at either end are the text's own.
        const auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; };
        if (!t.isEmpty() && (space(t.front()) || space(t.back())))
            m_xml->writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        m_xml->writeCharacters(t);
        m_xml->writeEndElement();
        m_xml->writeEndElement();
        m_xml->writeEndElement();
    }

    Package m_zip;
    QXmlStreamWriter* m_xml = nullptr; // the sheet being written
    QStringList m_names;               // the sheets so far
    QList<CellKind> m_kinds;
    QStringList m_letters; // of each column
    qint64 m_row = 0;
};

} // namespace

void SetSheetRowsForTesting(qint64 rows) { g_sheetRows = rows; }

ExportResult ExportWorkbook(const QList<const Table*>& tables, const QString& path, ExportFormat format, const Progress& progress)
{
    return withTrail(QStringLiteral("Exchange.ExportWorkbook"), QStringLiteral("The workbook ''") + QFileInfo(path).fileName() + QStringLiteral("'' couldn't be written."), [&] {
        if (format == ExportFormat::Csv)
            throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("A CSV file holds one table: ExportTable writes it."));
        ExportResult result;
        // The rows to come, for the progress; each table is read again when
        // its sheet begins, so that one reader at a time is open.
        qint64 total = 0;
        for (const Table* t : tables)
            total += TableRows(*t).total();
        if (progress && !progress(0, total)) {
            result.cancelled = true;
            return result;
        }
        std::unique_ptr<Book> book;
        if (format == ExportFormat::Ods)
            book = std::make_unique<OdsBook>(path);
        else
            book = std::make_unique<XlsxBook>(path);
        const qint64 sheetRows = g_sheetRows > 1 ? g_sheetRows : SheetRows;
        qint64 before = 0, told = 0;
        QStringList fields;
        for (qsizetype i = 0; i < tables.size(); ++i) {
            const Table& table = *tables[i];
            TableRows rows(table);
            int part = 1;
            qint64 inSheet = 0, row = 0;
            book->sheet(table.name, table.columns);
            while (rows.next(fields)) {
                if (++inSheet >= sheetRows) {
                    // The sheet is full: the table goes on in the next.
                    book->sheet(table.name + QStringLiteral(" (%1)").arg(++part), table.columns);
                    inSheet = 1;
                }
                ++row;
                try {
                    book->row(fields);
                } catch (const TooLong&) {
                    throw QbxError(QbxError::BadRecordLength,
                                   (IsComments(table) ? QStringLiteral("The comments of work ") + fields.value(0)
                                                      : QStringLiteral("Row %1 of ''%2''").arg(row).arg(table.name))
                                       + QStringLiteral(" hold a value longer than the %1 characters a cell of an Excel workbook takes: export the table as "
                                                        "CSV or as a LibreOffice spreadsheet (.ods), which keep it whole.")
                                             .arg(XlsxCellText));
                }
                ++result.rows;
                if (progress && before + rows.done() - told >= 4096) {
                    told = before + rows.done();
                    if (!progress(told, total)) {
                        result.cancelled = true;
                        return result;
                    }
                }
            }
            before += rows.total();
        }
        book->finish();
        if (progress)
            progress(total, total);
        return result;
    });
}

} // namespace Exchange
