#include "exchange/SheetWriter.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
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

// An OpenDocument spreadsheet (ODF 1.3): mimetype (stored, first), the
// manifest, and content.xml with every sheet, written as the rows come.
class OdsBook : public Book {
public:
    explicit OdsBook(const QString& path) : m_path(path), m_file(path), m_device(m_file), m_zip(&m_device), m_content(&m_zip), m_pieces(m_content)
    {
        m_zip.setZip64Enabled(false);
        if (!m_zip.open(QuaZip::mdCreate))
            fail();
        // The first entry, uncompressed and without an extra field, so that
        // the file's type shows at a fixed place.
        entry(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", false);
        entry(QStringLiteral("META-INF/manifest.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">\n"
              " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
              "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
              " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
              "</manifest:manifest>\n",
              true);
        // content.xml may pass 4 GB with every table of a large data folder.
        m_zip.setZip64Enabled(true);
        if (!m_content.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("content.xml")), nullptr, 0, Z_DEFLATED, 1))
            fail();
        m_pieces.open(QIODevice::WriteOnly);
        m_xml.setDevice(&m_pieces);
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

    ~OdsBook() override
    {
        // Given up: the zip's closing writes go nowhere, and the file
        // written so far is removed (StreamedFile).
        m_device.abandoned = true;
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
        m_xml.writeEndDocument(); // closes spreadsheet, body, document-content
        m_pieces.flush();
        check();
        m_content.close();
        check();
        m_zip.close();
        check();
        m_file.finish();
    }

private:
    // Raises the writer's error (a full disk is 61), or the zip's, if any.
    void check()
    {
        if (m_device.failure || m_pieces.failed || m_zip.getZipError() != ZIP_OK || (m_content.isOpen() && m_content.getZipError() != ZIP_OK))
            fail();
    }

    [[noreturn]] void fail()
    {
        if (m_device.failure)
            throw *m_device.failure;
        unwritable(m_path, QStringLiteral("the zip library's error %1").arg(m_zip.getZipError() != ZIP_OK ? m_zip.getZipError() : m_content.getZipError()));
    }

    void entry(const QString& name, const char* text, bool compressed)
    {
        QuaZipFile f(&m_zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, compressed ? Z_DEFLATED : 0, compressed ? Z_DEFAULT_COMPRESSION : 0))
            fail();
        const qint64 size = qint64(std::strlen(text));
        if (f.write(text, size) != size)
            fail();
        f.close();
        if (f.getZipError() != ZIP_OK && !m_device.failure)
            unwritable(m_path, QStringLiteral("the zip library's error %1").arg(f.getZipError()));
        check();
    }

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

    QString m_path;
    CodeMod::StreamedFile m_file;
    WriterDevice m_device;
    QuaZip m_zip;
    QuaZipFile m_content;
    Pieces m_pieces;
    QXmlStreamWriter m_xml;
    QList<CellKind> m_kinds;
    bool m_inSheet = false;
};

// ---------------------------------------------------------------- .xlsx

// libxlsxwriter, loaded at run time so that it finds its own. It zips
// through the system's minizip, whose functions QuaZip's own copy of
// minizip exports under the same names (zipOpen ...) with other arguments:
// linked together, libxlsxwriter's calls would reach QuaZip's functions.
// RTLD_DEEPBIND makes the library and what it needs look at themselves
// before the program. (AddressSanitizer's dlopen refuses RTLD_DEEPBIND,
// lest a library so bound free what the sanitizer's allocator gave: a
// build with it asks the C library's own dlopen. libxlsxwriter frees only
// what it allocated itself.)
struct Xlsx {
#define QBX_XLSX_FUNCTIONS(X) \
    X(workbook_new_opt) \
    X(workbook_add_format) \
    X(workbook_add_worksheet) \
    X(workbook_close) \
    X(lxw_workbook_free) \
    X(format_set_bold) \
    X(format_set_num_format) \
    X(worksheet_set_column) \
    X(worksheet_freeze_panes) \
    X(worksheet_write_string) \
    X(worksheet_write_number) \
    X(worksheet_write_datetime) \
    X(lxw_strerror)
#define QBX_XLSX_MEMBER(name) decltype(&::name) name = nullptr;
    QBX_XLSX_FUNCTIONS(QBX_XLSX_MEMBER)
#undef QBX_XLSX_MEMBER
    int* (*errnoLocation)() = nullptr;
    QString failure; // why the library couldn't be loaded, or empty

    static const Xlsx& get()
    {
        static const Xlsx library = load();
        return library;
    }

private:
    static Xlsx load()
    {
        Xlsx x;
        auto open = &::dlopen;
#if defined(__SANITIZE_ADDRESS__)
        if (void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD))
            if (void* own = ::dlsym(libc, "dlopen"))
                open = reinterpret_cast<decltype(open)>(own);
#endif
        void* handle = open(QBX_XLSXWRITER_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!handle) {
            x.failure = QString::fromLocal8Bit(::dlerror());
            return x;
        }
        auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            if (!function && x.failure.isEmpty())
                x.failure = QStringLiteral("%1 lacks %2").arg(QLatin1String(QBX_XLSXWRITER_LIBRARY), QLatin1String(name));
        };
#define QBX_XLSX_FIND(name) find(x.name, #name);
        QBX_XLSX_FUNCTIONS(QBX_XLSX_FIND)
#undef QBX_XLSX_FIND
        find(x.errnoLocation, "__errno_location");
        return x; // loaded for the life of the program
    }
};

// An Office Open XML workbook through libxlsxwriter in its constant-memory
// mode (each row goes to a temporary file of its sheet in the target's
// folder as soon as the next begins; texts inline). The library writes the
// zip to a file of its own beside the target, which the program's atomic
// writer then puts in the target's place.
class XlsxBook : public Book {
public:
    explicit XlsxBook(const QString& path) : m_x(Xlsx::get()), m_path(path), m_folder(QFile::encodeName(QFileInfo(path).absolutePath()))
    {
        if (!m_x.failure.isEmpty())
            throw QbxError(QbxError::FileNotFound, QStringLiteral("Excel workbooks can't be written: the library that writes them couldn't be loaded (")
                                                       + m_x.failure + QStringLiteral(")."));
        m_temp.setFileTemplate(QFileInfo(path).absoluteFilePath() + QStringLiteral(".qbx-XXXXXX"));
        if (!m_temp.open())
            unwritable(m_path, m_temp.errorString());
        m_temp.close();
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_folder.data();
        options.use_zip64 = LXW_TRUE;
        m_book = m_x.workbook_new_opt(QFile::encodeName(m_temp.fileName()).constData(), &options);
        if (!m_book)
            unwritable(m_path, QStringLiteral("the workbook couldn't be begun"));
        m_header = m_x.workbook_add_format(m_book);
        m_x.format_set_bold(m_header);
        m_date = m_x.workbook_add_format(m_book);
        m_x.format_set_num_format(m_date, "yyyy-mm-dd");
        m_amount = m_x.workbook_add_format(m_book);
        m_x.format_set_num_format(m_amount, "#,##0.00");
        m_text = m_x.workbook_add_format(m_book);
        m_x.format_set_num_format(m_text, "@");
    }

    ~XlsxBook() override
    {
        if (m_book)
            m_x.lxw_workbook_free(m_book); // nothing written; its temporary files go with it
    }

    void sheet(const QString& name, const QList<Column>& columns) override
    {
        m_sheet = m_x.workbook_add_worksheet(m_book, name.toUtf8().constData());
        if (!m_sheet)
            unwritable(m_path, QStringLiteral("the sheet ''") + name + QStringLiteral("'' couldn't be added"));
        m_row = 0;
        m_kinds.clear();
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const CellKind kind = KindOf(columns[c]);
            m_kinds << kind;
            m_x.worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), widthOf(columns[c]), formatOf(kind));
        }
        m_x.worksheet_freeze_panes(m_sheet, 1, 0);
        for (qsizetype c = 0; c < columns.size(); ++c)
            check(m_x.worksheet_write_string(m_sheet, 0, lxw_col_t(c), columns[c].caption.toUtf8().constData(), m_header));
        m_row = 1;
    }

    void row(const QStringList& fields) override
    {
        for (qsizetype c = 0; c < fields.size(); ++c) {
            const QString& value = fields[c];
            if (value.isEmpty())
                continue;
            const Typed t = typed(m_kinds.value(c, CellKind::Text), value);
            const lxw_col_t col = lxw_col_t(c);
            switch (t.kind) {
            case CellKind::Date:
                // Excel's days begin in 1900 (and its 1900 has a 29 February
                // that never was): an earlier date is text.
                if (t.date >= QDate(1900, 3, 1)) {
                    lxw_datetime d{t.date.year(), t.date.month(), t.date.day(), 0, 0, 0};
                    check(m_x.worksheet_write_datetime(m_sheet, m_row, col, &d, m_date));
                    continue;
                }
                break;
            case CellKind::Number:
                check(m_x.worksheet_write_number(m_sheet, m_row, col, t.number, nullptr));
                continue;
            case CellKind::Amount:
                check(m_x.worksheet_write_number(m_sheet, m_row, col, t.number, m_amount));
                continue;
            case CellKind::Text:
                break;
            }
            check(m_x.worksheet_write_string(m_sheet, m_row, col, value.toUtf8().constData(), m_text));
        }
        ++m_row;
    }

    void finish() override
    {
        *m_x.errnoLocation() = 0;
        const lxw_error e = m_x.workbook_close(m_book);
        const int error = *m_x.errnoLocation();
        m_book = nullptr;
        if (e != LXW_NO_ERROR) {
            if (error == ENOSPC || error == EDQUOT || error == EFBIG)
                throw QbxError(61, QStringLiteral("Disk full:  ''") + QFileInfo(m_path).fileName()
                                       + QStringLiteral("'' couldn't be written because the disk that holds it is full.  The file keeps what it held before"));
            unwritable(m_path, QString::fromUtf8(m_x.lxw_strerror(e)));
        }
        // The finished workbook into its place, whole.
        QFile built(m_temp.fileName());
        if (!built.open(QIODevice::ReadOnly))
            unwritable(m_path, built.errorString());
        CodeMod::StreamedFile file(m_path);
        QByteArray piece;
        while (!built.atEnd()) {
            piece = built.read(1 << 20);
            if (piece.isEmpty())
                unwritable(m_path, built.errorString());
            file.write(piece.constData(), piece.size());
        }
        file.finish();
    }

private:
    lxw_format* formatOf(CellKind kind) const
    {
        switch (kind) {
        case CellKind::Date:
            return m_date;
        case CellKind::Amount:
            return m_amount;
        case CellKind::Text:
            return m_text;
        case CellKind::Number:
            break;
        }
        return nullptr;
    }

    void check(lxw_error e)
    {
        if (e == LXW_NO_ERROR)
            return;
        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            throw TooLong();
        unwritable(m_path, QString::fromUtf8(m_x.lxw_strerror(e)));
    }

    const Xlsx& m_x;
    QString m_path;
    QByteArray m_folder;
    QTemporaryFile m_temp;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_row_t m_row = 0;
    lxw_format* m_header = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_amount = nullptr;
    lxw_format* m_text = nullptr;
    QList<CellKind> m_kinds;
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
