/*
 * Turns a plain, left-aligned text document into a PDF with selectable text and an embedded,
 * cut-down TrueType font. WritePlainPdf() checks the font and layout, loads the font tables into
 * TrueType, then has Writer break the text into lines and pages, whose bytes go straight into
 * PdfFile's buffer. Writer gives a glyph its font and byte code on first use, so the fonts can be
 * written only after the last page. PdfFile records where objects start, which lets object numbers
 * be reserved and referred to long before the objects are written. Formatting or characters
 * outside the plain case throw LeftToQt, which becomes a false result.
 */
#include "print/PlainPdf.h"

#include "base/CodeMod.h"

#include <QFont>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace PrintMod {

namespace {

// Thrown inside the writer when the document turns out to hold something it
// leaves to Qt; the file begun is dropped.
struct LeftToQt {};

// Reads big-endian, as font tables are stored. A position outside the table gives 0 instead of
// reading past its end, and the parsing below leans on this: a truncated composite glyph yields
// flags of 0, which ends its part list.
quint16 u16(const QByteArray& t, qsizetype at)
{
    return at >= 0 && at + 2 <= t.size() ? quint16((uchar(t[at]) << 8) | uchar(t[at + 1])) : 0;
}
qint16 s16(const QByteArray& t, qsizetype at) { return qint16(u16(t, at)); }
quint32 u32(const QByteArray& t, qsizetype at) { return (quint32(u16(t, at)) << 16) | u16(t, at + 2); }

// Appends the high byte first, whatever the machine's own byte order: 0x0102 becomes 01 02.
void put16(QByteArray& t, quint16 v)
{
    t.append(char(v >> 8));
    t.append(char(v & 0xFF));
}
void put32(QByteArray& t, quint32 v)
{
    put16(t, quint16(v >> 16));
    put16(t, quint16(v & 0xFFFF));
}
// Overwrites four bytes in place and doesn't grow the array, so at + 3 must already lie inside it.
void set32(QByteArray& t, qsizetype at, quint32 v)
{
    t[at] = char(v >> 24);
    t[at + 1] = char((v >> 16) & 0xFF);
    t[at + 2] = char((v >> 8) & 0xFF);
    t[at + 3] = char(v & 0xFF);
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow as the font format expects. A
// short last word is filled with zero bytes, so a table gives the same sum before and after its
// padding: 01 02 03 04 05 gives 0x01020304 + 0x05000000 = 0x06020304.
quint32 checksum(const QByteArray& t)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < t.size(); i += 4) {
        quint32 word = 0;
        for (int b = 0; b < 4; ++b)
            word = (word << 8) | (i + b < t.size() ? uchar(t[i + b]) : 0);
        sum += word;
    }
    return sum;
}

// A TrueType font program, read table by table from the font Qt uses, and
// cut down to the glyphs a document uses.
class TrueType {
public:
    // Must succeed before subset() is called or the metrics are used. It returns false when a
    // needed table is missing or too short for the counts the font declares.
    bool load(const QRawFont& raw)
    {
        // A tag is stored even when the font lacks the table, as an empty array. That is why
        // m_tables.at() in the const methods finds its key.
        for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cvt ", "fpgm", "prep", "post", "OS/2"})
            m_tables[tag] = raw.fontTable(tag);
        const QByteArray& head = m_tables["head"];
        const QByteArray& hhea = m_tables["hhea"];
        if (head.size() < 54 || hhea.size() < 36 || m_tables["maxp"].size() < 6 || m_tables["glyf"].isEmpty())
            return false;
        unitsPerEm = u16(head, 18);
        // The loca table comes in two forms: 4-byte offsets, or 2-byte ones holding half the
        // offset. glyphStart() hides the difference.
        m_longLoca = s16(head, 50) == 1;
        glyphCount = u16(m_tables["maxp"], 4);
        const int metrics = u16(hhea, 34);
        // loca needs one entry more than there are glyphs, because a glyph ends where the next one
        // starts. unitsPerEm is a divisor below and metrics - 1 an index, so neither may be zero.
        if (unitsPerEm == 0 || glyphCount == 0 || metrics == 0
            || m_tables["loca"].size() < qsizetype(glyphCount + 1) * (m_longLoca ? 4 : 2) || m_tables["hmtx"].size() < metrics * 4)
            return false;
        ascender = s16(hhea, 4);
        descender = s16(hhea, 6);
        for (int i = 0; i < 4; ++i)
            box[i] = s16(head, 36 + 2 * i);
        const QByteArray& os2 = m_tables["OS/2"];
        // Only version 2 and later of the OS/2 table holds a capital height, at byte 88; otherwise
        // the ascender stands in for it.
        capHeight = u16(os2, 0) >= 2 && os2.size() >= 90 ? s16(os2, 88) : ascender;
        const QByteArray& post = m_tables["post"];
        // The angle is a signed 16.16 fixed-point number: 0xFFF40000 read as signed is -786432,
        // and divided by 65536 gives -12 degrees.
        italicAngle = post.size() >= 8 ? qint32(u32(post, 4)) / 65536.0 : 0;
        widths.resize(glyphCount);
        for (int g = 0; g < glyphCount; ++g) {
            // hmtx may list fewer advances than there are glyphs; the glyphs past the end share
            // the last advance listed. An advance of 1229 in an em of 2048 units is stored as 600
            // thousandths.
            const int advance = u16(m_tables["hmtx"], 4 * std::min(g, metrics - 1));
            widths[g] = int(std::lround(advance * 1000.0 / unitsPerEm));
        }
        return true;
    }

    // The font with every glyph not in `used` (nor part of one that is)
    // left empty: glyph numbers and metrics stay as they are.
    QByteArray subset(std::vector<bool> used) const
    {
        // Glyph 0 is the font's missing-glyph shape, which a TrueType font is expected to have, so
        // it is kept even though Writer refuses to draw it.
        used.resize(glyphCount);
        used[0] = true;
        const QByteArray& glyf = m_tables.at("glyf");
        // A composite glyph draws others: those are used too.
        std::vector<int> pending;
        for (int g = 0; g < glyphCount; ++g)
            if (used[g])
                pending.push_back(g);
        // Works through a stack, since a part can itself be a composite. A glyph is pushed only
        // when first marked as used, so the loop ends even if glyphs refer to each other in a
        // circle.
        while (!pending.empty()) {
            const int g = pending.back();
            pending.pop_back();
            const quint32 start = glyphStart(g), end = glyphStart(g + 1);
            // A glyph starts with a 10-byte header whose first number is the contour count; a
            // negative count marks a composite. Empty and simple glyphs have no parts to follow.
            if (end <= start + 10 || s16(glyf, start) >= 0)
                continue;
            qsizetype at = start + 10;
            for (;;) {
                const quint16 flags = u16(glyf, at);
                const quint16 part = u16(glyf, at + 2);
                if (part < glyphCount && !used[part]) {
                    used[part] = true;
                    pending.push_back(part);
                }
                // Skips to the next part: 4 bytes of flags and glyph number, two arguments of 2 or
                // 1 bytes each, then an optional scale of 2, 4 or 8 bytes. With word arguments and
                // a single scale the step is 4 + 4 + 2 = 10 bytes.
                at += 4 + ((flags & 0x0001) ? 4 : 2);
                if (flags & 0x0008)
                    at += 2;
                else if (flags & 0x0040)
                    at += 4;
                else if (flags & 0x0080)
                    at += 8;
                // Flag 0x0020 says another part follows. The check against the glyph's end stops a
                // damaged list from running into the next glyph.
                if (!(flags & 0x0020) || at >= qsizetype(end))
                    break;
            }
        }

        QByteArray newGlyf, newLoca;
        for (int g = 0; g < glyphCount; ++g) {
            // The offset is recorded for unused glyphs too. Such a glyph starts where the next one
            // does, which is how loca expresses an empty glyph, and the numbering stays intact for
            // hmtx and for composite parts.
            put32(newLoca, quint32(newGlyf.size()));
            if (!used[g])
                continue;
            const quint32 start = glyphStart(g), end = glyphStart(g + 1);
            if (end > start && end <= quint32(glyf.size()))
                newGlyf.append(glyf.constData() + start, end - start);
            // Starts each glyph on a 4-byte boundary.
            while (newGlyf.size() % 4)
                newGlyf.append('\0');
        }
        // The closing entry gives the last glyph its end.
        put32(newLoca, quint32(newGlyf.size()));
        QByteArray head = m_tables.at("head");
        // The whole-file checksum field must be zero while the sums are taken; it is filled in at
        // the end. Bytes 50 and 51 announce 4-byte loca offsets, because newLoca is written that
        // way whatever the source font used.
        set32(head, 8, 0);
        head[50] = 0;
        head[51] = 1;

        // The tables in the order of their tags.
        const std::vector<std::pair<QByteArray, QByteArray>> tables = {
            {"cvt ", m_tables.at("cvt ")}, {"fpgm", m_tables.at("fpgm")}, {"glyf", newGlyf},
            {"head", head},                {"hhea", m_tables.at("hhea")}, {"hmtx", m_tables.at("hmtx")},
            {"loca", newLoca},             {"maxp", m_tables.at("maxp")}, {"prep", m_tables.at("prep")}};
        int count = 0;
        for (const auto& t : tables)
            count += t.second.isEmpty() ? 0 : 1;
        // The header wants the largest power of two not above the table count, for binary
        // searching. With all 9 tables, power is 8 and log2 is 3, so the fields are 128, 3 and 144
        // - 128 = 16.
        int power = 1, log2 = 0;
        while (power * 2 <= count) {
            power *= 2;
            ++log2;
        }
        QByteArray font;
        put32(font, 0x00010000);
        put16(font, quint16(count));
        put16(font, quint16(power * 16));
        put16(font, quint16(log2));
        put16(font, quint16(count * 16 - power * 16));
        // Table data starts after the 12-byte header and a 16-byte entry per table: 12 + 16 * 9 =
        // 156 for nine tables. Empty tables were left out of count and must be left out of the
        // loop as well, or the offsets would be wrong.
        qsizetype offset = 12 + 16 * count, headAt = 0;
        QByteArray data;
        for (const auto& [tag, table] : tables) {
            if (table.isEmpty())
                continue;
            font.append(tag);
            put32(font, checksum(table));
            put32(font, quint32(offset + data.size()));
            // The directory holds the length without padding; the zero bytes added below only
            // align the next table.
            put32(font, quint32(table.size()));
            if (tag == "head")
                headAt = offset + data.size();
            data.append(table);
            while (data.size() % 4)
                data.append('\0');
        }
        font.append(data);
        // The font format defines this field as the constant minus the sum of the finished file,
        // so it must come after all other bytes are in place. headAt points to the head table
        // inside the font.
        set32(font, headAt + 8, 0xB1B0AFBA - checksum(font));
        return font;
    }

    int unitsPerEm = 1000;
    int glyphCount = 0;
    int ascender = 0, descender = 0, capHeight = 0;
    int box[4] = {0, 0, 0, 0};
    double italicAngle = 0;
    // Filled by load() for glyph numbers 0 to glyphCount - 1; it serves both the line breaking and
    // the widths written into the PDF, so the two agree.
    std::vector<int> widths; // per glyph, in thousandths of the em

private:
    // Also valid for g == glyphCount, where it gives the end of the last glyph. A short entry of
    // 50 means byte 100.
    quint32 glyphStart(int g) const
    {
        const QByteArray& loca = m_tables.at("loca");
        return m_longLoca ? u32(loca, 4 * g) : quint32(u16(loca, 2 * g)) * 2;
    }

    std::map<QByteArray, QByteArray> m_tables;
    bool m_longLoca = false;
};

// Whether a character can be drawn from its glyph alone, with no shaping.
bool drawnAlone(QChar c)
{
    // Combining marks, format characters and unassigned codes fall to the default: they need
    // placing relative to their neighbours or have no glyph of their own.
    switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
    case QChar::Separator_Space:
        break;
    default:
        return false;
    }
    // Scripts outside this list may need joining, reordering or right-to-left layout, which
    // placing one glyph after another can't give. Common covers digits, punctuation and spaces.
    switch (c.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        return true;
    default:
        return false;
    }
}

// A line may break after these.
bool breaksAfter(char16_t c)
{
    // The figure space 0x2007 is left out because it doesn't allow a break; the no-break space
    // 0xA0 is absent for the same reason. A hyphen isn't a break either.
    return c == u' ' || c == u'\t' || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x3000 || c == 0x205F;
}

// Numbers as PDF writes them, to a hundredth.
void appendNumber(std::string& out, double value)
{
    // Works in whole hundredths, so the output has no exponent and no locale's decimal comma,
    // neither of which PDF accepts. 12.5 gives "12.5", 0.05 gives "0.05", 7.004 gives "7" and
    // -0.001 gives "0" without a sign.
    long long hundredths = std::llround(value * 100);
    if (hundredths < 0) {
        out.push_back('-');
        hundredths = -hundredths;
    }
    char digits[24];
    int n = 0;
    long long whole = hundredths / 100;
    // Digits come out lowest first and are then read back in reverse. The do loop makes sure that
    // zero still yields one digit.
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (n)
        out.push_back(digits[--n]);
    if (const int part = int(hundredths % 100)) {
        out.push_back('.');
        out.push_back(char('0' + part / 10));
        // A trailing zero is dropped: 50 hundredths are written as ".5".
        if (part % 10)
            out.push_back(char('0' + part % 10));
    }
}
void appendNumber(QByteArray& out, double value)
{
    std::string text;
    appendNumber(text, value);
    out.append(text.data(), qsizetype(text.size()));
}

// Serves both the string and the byte array overload. A whole number has no hundredths left over,
// so no decimal point appears.
template <typename Out>
void appendInt(Out& out, long long value)
{
    appendNumber(out, double(value));
}

// The PDF file, written out as it grows, with the place of every object.
class PdfFile {
public:
    // Reserves 64 KiB more than the flush limit, so that an object which crosses the limit can
    // usually be finished without the buffer being reallocated.
    explicit PdfFile(const QString& path) : m_file(path) { m_buffer.reserve(kFlushAt + (1 << 16)); }

    // Hands out the next object number, counting from 1, without writing anything. Every number
    // reserved must be written with begin() before finish(), or its table entry would hold -1 as
    // its place.
    int reserve()
    {
        m_offsets.push_back(-1);
        return int(m_offsets.size());
    }
    std::string& begin(int object)
    {
        // The place in the file is what has been flushed plus what still waits in the buffer.
        m_offsets[size_t(object - 1)] = m_written + qint64(m_buffer.size());
        appendInt(m_buffer, object);
        m_buffer.append(" 0 obj\n");
        return m_buffer;
    }
    // The buffer is flushed here, between objects, and not while one is open. endStream() needs
    // this, since it goes back to a position in the buffer to fill in the length.
    void end()
    {
        m_buffer.append("\nendobj\n");
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
    std::string& raw() { return m_buffer; }
    void append(const QByteArray& bytes) { m_buffer.append(bytes.constData(), size_t(bytes.size())); }

    // A stream object whose bytes the caller appends to raw() between
    // beginStream() and endStream().
    void beginStream(int object)
    {
        // The length isn't known yet, so 20 blanks are kept for it; a 64-bit count has at most 19
        // digits. No other object may be begun before endStream(), as its bytes would land inside
        // this stream.
        begin(object).append("<< /Length ");
        m_lengthAt = m_buffer.size();
        m_buffer.append(20, ' ');
        m_buffer.append(">>\nstream\n");
        m_streamAt = m_buffer.size();
    }
    void endStream()
    {
        std::string length;
        appendInt(length, qint64(m_buffer.size() - m_streamAt));
        // Replaces as many blanks as there are digits, so nothing after them moves and m_streamAt
        // and the recorded offsets stay right. The blanks left over are harmless white space in a
        // PDF dictionary.
        m_buffer.replace(m_lengthAt, length.size(), length);
        m_buffer.append("\nendstream");
        end();
    }
    // For streams whose bytes are complete beforehand. The dictionary text follows the length
    // number directly, so a caller's text has to start with a space.
    void stream(int object, const QByteArray& dictionary, const QByteArray& bytes)
    {
        std::string& out = begin(object);
        out.append("<< /Length ");
        appendInt(out, bytes.size());
        out.append(dictionary.constData(), size_t(dictionary.size()));
        out.append(" >>\nstream\n");
        append(bytes);
        out.append("\nendstream");
        end();
    }
    // Call it last, after every reserved object has been written. The position of the table is
    // taken before anything of it is appended, because the flushes in the loop change both parts
    // of the sum.
    void finish(int catalog, int info)
    {
        const qint64 xref = m_written + qint64(m_buffer.size());
        m_buffer.append("xref\n0 ");
        // One more than the objects, for entry 0, the head of the free list that a PDF table
        // starts with.
        appendInt(m_buffer, qint64(m_offsets.size()) + 1);
        m_buffer.append("\n0000000000 65535 f \n");
        char entry[32];
        for (qint64 offset : m_offsets) {
            // Readers find an entry by multiplying its number by 20, so each must be exactly 20
            // bytes: 10 digits, a space, 5 digits, a space, the letter, a space and the line feed.
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
            m_buffer.append(entry, 20);
            if (m_buffer.size() >= kFlushAt)
                flush();
        }
        m_buffer.append("trailer\n<< /Size ");
        appendInt(m_buffer, qint64(m_offsets.size()) + 1);
        m_buffer.append(" /Root ");
        appendInt(m_buffer, catalog);
        m_buffer.append(" 0 R /Info ");
        appendInt(m_buffer, info);
        m_buffer.append(" 0 R >>\nstartxref\n");
        appendInt(m_buffer, xref);
        m_buffer.append("\n%%EOF\n");
        flush();
        m_file.finish();
    }

private:
    static constexpr size_t kFlushAt = 1 << 20;

    void flush()
    {
        m_file.write(m_buffer.data(), qint64(m_buffer.size()));
        m_written += qint64(m_buffer.size());
        m_buffer.clear(); // keeps its room
    }

    CodeMod::StreamedFile m_file;
    std::string m_buffer;
    // Bytes already handed to m_file; begin() and finish() add the buffer's size to it to get a
    // place in the file.
    qint64 m_written = 0;
    // Positions within m_buffer, valid only between beginStream() and endStream().
    size_t m_lengthAt = 0, m_streamAt = 0;
    std::vector<qint64> m_offsets;
};

// Lays the document out in lines and pages and writes them.
class Writer {
public:
    // Keeps references to the font, layout and file, which must outlive the writer. m_glyphOf has
    // an entry for each possible UTF-16 code unit, so a lookup needs no range check.
    Writer(const QRawFont& raw, const TrueType& font, const PlainPdfLayout& layout, PdfFile& pdf)
        : m_raw(raw), m_font(font), m_layout(layout), m_pdf(pdf), m_glyphOf(65536, kUnknown), m_slotOf(size_t(font.glyphCount), kUnknown)
    {
        // Turns a width in thousandths of the em into points: at size 10 the scale is 0.01, and a
        // width of 600 becomes 6 points.
        m_scale = layout.fontSize / 1000.0;
    }

    void write(const QTextDocument& document)
    {
        // These two numbers are needed by each page as it is written, while their contents are
        // known only at the end. The page tree itself is written by WritePlainPdf().
        m_pagesObject = m_pdf.reserve();
        m_resources = m_pdf.reserve();
        startPage();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (!block.isVisible())
                continue;
            checkPlain(block);
            const QString text = block.text();
            const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
            qsizetype from = 0;
            // Runs one step past the last character so that the final piece is laid out too. An
            // empty block therefore gives one empty line, and a text ending in the line separator
            // 0x2028 gives an empty line after it.
            for (qsizetype i = 0; i <= text.size(); ++i) {
                if (i == text.size() || chars[i] == 0x2028) {
                    layOutLine(chars + from, chars + i);
                    from = i + 1;
                }
            }
        }
        // The last page must be closed before the fonts are written, because its content stream is
        // still open in the shared buffer.
        endPage();
        writeFonts();
    }

    const std::vector<int>& pages() const { return m_pages; }
    int pagesObject() const { return m_pagesObject; }
    int resources() const { return m_resources; }

private:
    static constexpr quint32 kUnknown = 0xFFFFFFFF;
    static constexpr quint32 kSkipped = 0xFFFFFFFE;

    // Accepts only blocks that look the same when drawn with the one font and plain left-aligned
    // lines. Any character property at all, even one with no visible effect, is enough to throw.
    static void checkPlain(const QTextBlock& block)
    {
        const QTextBlockFormat format = block.blockFormat();
        const Qt::Alignment a = format.alignment() & Qt::AlignHorizontal_Mask;
        if ((a && a != Qt::AlignLeft && a != Qt::AlignLeading) || format.leftMargin() != 0 || format.rightMargin() != 0 || format.textIndent() != 0
            || format.topMargin() != 0 || format.bottomMargin() != 0 || format.indent() != 0 || format.lineHeightType() != QTextBlockFormat::SingleHeight
            || block.textList())
            throw LeftToQt{};
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && !fragment.charFormat().properties().isEmpty())
                throw LeftToQt{};
        }
    }

    // The glyph of a character, kSkipped for a control character drawn as
    // nothing; throws when the font or the writer can't draw it.
    quint32 glyphOf(char16_t c)
    {
        // A reference into the cache, so assigning to it below stores the answer and each
        // character is looked up in the font only once.
        quint32& known = m_glyphOf[c];
        if (known != kUnknown)
            return known;
        // Tabs are below 0x20 as well, but both callers deal with them before asking for a glyph.
        if (c < 0x20 || c == 0x7F) {
            known = kSkipped;
            return known;
        }
        const QChar ch(c);
        if (ch.isSurrogate() || !drawnAlone(ch))
            throw LeftToQt{};
        quint32 glyph = 0;
        int count = 1;
        // Glyph 0 means the font has no shape for the character. The upper limit protects the
        // arrays indexed by glyph number.
        if (!m_raw.glyphIndexesForChars(&ch, 1, &glyph, &count) || count != 1 || glyph == 0 || glyph >= quint32(m_font.glyphCount))
            throw LeftToQt{};
        known = glyph;
        return known;
    }

    double widthOf(quint32 glyph) const { return glyph == kSkipped ? 0 : m_font.widths[glyph] * m_scale; }

    double nextTab(double x) const
    {
        const double tab = m_layout.tabStop > 0 ? m_layout.tabStop : 36;
        // Gives the first stop strictly after x. With stops every 36 points, 40 goes to 72 and so
        // does 36 itself. The tiny addition keeps a position that rounding left just short of a
        // stop from moving only to that same stop.
        return (std::floor(x / tab + 1e-9) + 1) * tab;
    }

    // Breaks one line of text into the lines that fit the body's width.
    void layOutLine(const char16_t* begin, const char16_t* end)
    {
        // The small allowance keeps a line that fits exactly from being broken by rounding in the
        // summed widths.
        const double width = m_layout.body.width() + 1e-6;
        const char16_t* start = begin;
        // Runs at least once, so an empty line still takes up its height on the page.
        do {
            double x = 0;
            const char16_t* breakAt = nullptr; // the first character after the last break
            const char16_t* p = start;
            for (; p < end; ++p) {
                const char16_t c = *p;
                if (c == u'\t') {
                    x = nextTab(x);
                    breakAt = p + 1;
                    continue;
                }
                const quint32 glyph = glyphOf(c);
                // A space widens the line but isn't tested against the width, so spaces can hang
                // past the edge and don't start the next line.
                if (breaksAfter(c)) {
                    x += widthOf(glyph);
                    breakAt = p + 1;
                    continue;
                }
                const double next = x + widthOf(glyph);
                // At 6 points a character and a width of 30, "ab cdef" reaches 30 after "d"; "e"
                // would make it 36, so the line goes back to the break after the space and "cdef"
                // starts the next one. Without a break the word is cut before "e". The test p >
                // start puts at least one character on a line, without which a very narrow body
                // would loop forever.
                if (next > width && p > start) {
                    if (breakAt && breakAt > start)
                        p = breakAt;
                    break;
                }
                x = next;
            }
            drawLine(start, p);
            start = p;
        } while (start < end);
    }

    void drawLine(const char16_t* begin, const char16_t* end)
    {
        // Spaces at the end of a line hang past it and are not drawn.
        while (end > begin && (breaksAfter(end[-1]) && end[-1] != u'\t'))
            --end;
        // The test m_y > 0 lets the first line stand on its page even when the body is lower than
        // one line; otherwise an empty page would come before it. This has to precede the
        // baseline, since startPage() sets m_y back to 0.
        if (m_y > 0 && m_y + m_layout.lineHeight > m_layout.body.height() + 1e-6) {
            endPage();
            startPage();
        }
        // PDF measures upward from the bottom of the paper, the layout downward from its top. On
        // paper 792 high, with the body at 36 and an ascent of 9, the first baseline is 792 - (36
        // + 0 + 9) = 747.
        const double baseline = m_layout.paper.height() - (m_layout.body.top() + m_y + m_layout.ascent);
        std::string& m_content = m_pdf.raw();
        m_y += m_layout.lineHeight;

        double x = 0;
        bool open = false;
        for (const char16_t* p = begin; p < end; ++p) {
            const char16_t c = *p;
            // A tab draws nothing: it ends the string and moves x, and the next glyph opens a new
            // string at that place.
            if (c == u'\t') {
                if (open)
                    m_content.append(") Tj\n");
                open = false;
                x = nextTab(x);
                continue;
            }
            const quint32 glyph = glyphOf(c);
            if (glyph == kSkipped)
                continue;
            quint32& slot = m_slotOf[glyph];
            // Slots are given in order of first use. Characters that share a glyph share its slot,
            // and the first one met is the one that copying or searching the text will give.
            if (slot == kUnknown) {
                slot = quint32(m_unicode.size());
                m_unicode.push_back(c);
            }
            // The high part of the slot picks the font and the low byte the code in it: slot 300
            // is 1 * 256 + 44, so font F1 and code 44.
            const int font = int(slot >> 8);
            if (font != m_currentFont) {
                // A font can't change inside a string, so the open one is ended first.
                if (open)
                    m_content.append(") Tj\n");
                open = false;
                m_content.append("/F");
                appendInt(m_content, font);
                m_content.push_back(' ');
                appendNumber(m_content, m_layout.fontSize);
                m_content.append(" Tf\n");
                m_currentFont = font;
            }
            // The position is set once per string, from the start of the body rather than from the
            // previous string. Within the string the viewer advances by the widths written in
            // writeFonts(), which are those x is summed from.
            if (!open) {
                m_content.append("1 0 0 1 ");
                appendNumber(m_content, m_layout.body.left() + x);
                m_content.push_back(' ');
                appendNumber(m_content, baseline);
                m_content.append(" Tm (");
                open = true;
            }
            const char code = char(slot & 0xFF);
            // Codes are slot numbers, not characters, so any byte can turn up. Parentheses and
            // backslashes would end or change the string, and a bare carriage return would be read
            // as a line feed, which is another code.
            if (code == '(' || code == ')' || code == '\\')
                m_content.push_back('\\');
            if (code == '\r')
                m_content.append("\\r");
            else
                m_content.push_back(code);
            x += widthOf(glyph);
        }
        if (open)
            m_content.append(") Tj\n");
    }

    // Opens the page's content stream, which stays open until endPage(). The font is reset because
    // a new content stream starts without one, so the first glyph must select its font again.
    void startPage()
    {
        m_contentObject = m_pdf.reserve();
        m_pdf.beginStream(m_contentObject);
        m_pdf.raw().append("BT\n");
        m_currentFont = -1;
        m_y = 0;
    }

    void endPage()
    {
        // The stream has to be closed before the page object begins, as both go into the same
        // buffer. The page object then refers back to it by number.
        m_pdf.raw().append("ET");
        m_pdf.endStream();
        const int page = m_pdf.reserve();
        std::string& out = m_pdf.begin(page);
        out.append("<< /Type /Page /Parent ");
        appendInt(out, m_pagesObject);
        out.append(" 0 R /MediaBox [0 0 ");
        appendNumber(out, m_layout.paper.width());
        out.push_back(' ');
        appendNumber(out, m_layout.paper.height());
        out.append("] /Resources ");
        appendInt(out, m_resources);
        out.append(" 0 R /Contents ");
        appendInt(out, m_contentObject);
        out.append(" 0 R >>");
        m_pdf.end();
        // Collected in reading order, which becomes the order of the pages in the page tree.
        m_pages.push_back(page);
    }

    // The embedded font, and one font of up to 256 glyphs for each byte
    // code page the text used.
    void writeFonts()
    {
        // Rounds up: 256 glyphs need one font, 257 need two. A document with nothing drawn needs
        // none and gets an empty font dictionary.
        const int fontCount = int((m_unicode.size() + 255) / 256);
        QByteArray fonts = "<< /ProcSet [/PDF /Text] /Font <<";
        if (fontCount > 0) {
            std::vector<bool> used(size_t(m_font.glyphCount), false);
            std::vector<quint32> glyphOfSlot(m_unicode.size(), 0);
            // Turns the glyph-to-slot table round into slot-to-glyph, and marks the glyphs that
            // the subset must keep.
            for (int g = 0; g < m_font.glyphCount; ++g) {
                if (m_slotOf[size_t(g)] != kUnknown) {
                    used[size_t(g)] = true;
                    glyphOfSlot[m_slotOf[size_t(g)]] = quint32(g);
                }
            }
            // Six capitals and a plus sign in front of the name are the PDF convention for a font
            // embedded in part. Only ASCII letters and digits are added, so the name needs no
            // escaping.
            QByteArray name = "QBXAAA+";
            for (QChar c : m_raw.familyName() + m_raw.styleName())
                if (c.isLetterOrNumber() && c.unicode() < 128)
                    name.append(char(c.unicode()));

            const QByteArray program = m_font.subset(used);
            const int file = m_pdf.reserve();
            // qCompress() puts a 4-byte length before the zlib data; FlateDecode expects the zlib
            // data alone. /Length1 gives the size before compression.
            QByteArray packed = qCompress(program, 6).mid(4);
            QByteArray extra = " /Length1 ";
            appendInt(extra, program.size());
            extra.append(" /Filter /FlateDecode");
            m_pdf.stream(file, extra, packed);

            const int descriptor = m_pdf.reserve();
            // PDF wants these measures in thousandths of the em: an ascender of 1854 in an em of
            // 2048 is written as 905.27.
            const double toThousandths = 1000.0 / m_font.unitsPerEm;
            QByteArray d;
            d.append("<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [");
            for (int i = 0; i < 4; ++i) {
                appendNumber(d, m_font.box[i] * toThousandths);
                d.append(i < 3 ? " " : "]");
            }
            d.append(" /ItalicAngle ");
            appendNumber(d, m_font.italicAngle);
            d.append(" /Ascent ");
            appendNumber(d, m_font.ascender * toThousandths);
            d.append(" /Descent ");
            appendNumber(d, m_font.descender * toThousandths);
            d.append(" /CapHeight ");
            appendNumber(d, m_font.capHeight * toThousandths);
            d.append(" /StemV 80 /FontFile2 ");
            appendInt(d, file);
            d.append(" 0 R >>");
            m_pdf.begin(descriptor);
            m_pdf.append(d);
            m_pdf.end();

            // One byte a glyph: codes 00 to FF are the font's CIDs 0 to 255.
            const int encoding = m_pdf.reserve();
            m_pdf.stream(encoding, " /Type /CMap /CMapName /Quillbox-Bytes /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>",
                         "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                         "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
                         "/CMapName /Quillbox-Bytes def\n/CMapType 1 def\n"
                         "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
                         "1 begincidrange\n<00> <FF> 0\nendcidrange\n"
                         "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend");

            // All these fonts share the embedded program, the descriptor and the encoding. They
            // differ in which 256 slots their codes stand for, and so in glyph map, widths and
            // Unicode map.
            for (int f = 0; f < fontCount; ++f) {
                const size_t first = size_t(f) * 256;
                const size_t count = std::min<size_t>(256, m_unicode.size() - first);
                QByteArray map, widths, toUnicode;
                widths.append("[0 [");
                toUnicode.append("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                 "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                                 "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n");
                char hex[24];
                for (size_t i = 0; i < count; ++i) {
                    const quint32 glyph = glyphOfSlot[first + i];
                    // Two bytes per code, high byte first, as /CIDToGIDMap requires; the position
                    // in the map is the code.
                    put16(map, quint16(glyph));
                    appendInt(widths, m_font.widths[glyph]);
                    widths.append(' ');
                    // A bfchar section may hold at most 100 entries, so 256 glyphs are written as
                    // sections of 100, 100 and 56. The count stands before the entries and must
                    // match them.
                    if (i % 100 == 0) {
                        std::snprintf(hex, sizeof hex, "%d beginbfchar\n", int(std::min<size_t>(100, count - i)));
                        toUnicode.append(hex);
                    }
                    std::snprintf(hex, sizeof hex, "<%02X> <%04X>\n", unsigned(i), unsigned(m_unicode[first + i]));
                    toUnicode.append(hex);
                    if (i % 100 == 99 || i + 1 == count)
                        toUnicode.append("endbfchar\n");
                }
                widths.append("]]");
                toUnicode.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend");

                const int gidMap = m_pdf.reserve();
                m_pdf.stream(gidMap, QByteArray(), map);
                const int unicodeMap = m_pdf.reserve();
                m_pdf.stream(unicodeMap, QByteArray(), toUnicode);
                const int cidFont = m_pdf.reserve();
                QByteArray c;
                c.append("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name
                         + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ");
                appendInt(c, descriptor);
                c.append(" 0 R /W " + widths + " /CIDToGIDMap ");
                appendInt(c, gidMap);
                c.append(" 0 R >>");
                m_pdf.begin(cidFont);
                m_pdf.append(c);
                m_pdf.end();
                const int type0 = m_pdf.reserve();
                QByteArray t;
                t.append("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding ");
                appendInt(t, encoding);
                t.append(" 0 R /DescendantFonts [");
                appendInt(t, cidFont);
                t.append(" 0 R] /ToUnicode ");
                appendInt(t, unicodeMap);
                t.append(" 0 R >>");
                m_pdf.begin(type0);
                m_pdf.append(t);
                m_pdf.end();
                // The name must match the one drawLine() writes before Tf: F0 for slots 0 to 255,
                // F1 for 256 to 511.
                fonts.append(" /F");
                appendInt(fonts, f);
                fonts.append(' ');
                appendInt(fonts, type0);
                fonts.append(" 0 R");
            }
        }
        fonts.append(" >> >>");
        // The object number that the pages already refer to is filled in only now that the font
        // objects have their numbers.
        m_pdf.begin(m_resources);
        m_pdf.append(fonts);
        m_pdf.end();
    }

    const QRawFont& m_raw;
    const TrueType& m_font;
    const PlainPdfLayout& m_layout;
    PdfFile& m_pdf;
    double m_scale = 0;
    std::vector<quint32> m_glyphOf;  // per UTF-16 code unit
    std::vector<quint32> m_slotOf;   // per glyph: font * 256 + byte code
    std::vector<char16_t> m_unicode; // per slot: the character it shows
    // The font last selected in the current page's stream; -1 means none yet.
    int m_currentFont = -1;
    int m_contentObject = 0;
    // How far below the top of the body the next line starts, in the layout's units.
    double m_y = 0;
    int m_pagesObject = 0, m_resources = 0;
    std::vector<int> m_pages;
};

} // namespace

// Returns false when the document, font or layout is outside what the writer can draw, and true
// once the file has been finished. The checks up to the font load come before PdfFile is made;
// formatting and characters are checked only while writing.
bool WritePlainPdf(const QTextDocument& document, const QFont& font, const PlainPdfLayout& layout, const QString& path)
{
    // Custom tab stops and right-to-left text aren't handled by nextTab() and drawLine(). The
    // sizes must be positive for lines to advance.
    if (!document.defaultTextOption().tabs().isEmpty() || document.defaultTextOption().textDirection() == Qt::RightToLeft
        || layout.fontSize <= 0 || layout.lineHeight <= 0 || layout.body.width() <= 0)
        return false;
    const QRawFont raw = QRawFont::fromFont(font);
    // A face Qt would draw slanted or emboldened itself is left to Qt.
    if (!raw.isValid() || (font.italic() && raw.style() == QFont::StyleNormal) || raw.weight() + 150 < font.weight()
        || raw.weight() > font.weight() + 150)
        return false;
    TrueType program;
    if (!program.load(raw))
        return false;

    try {
        PdfFile pdf(path);
        // The comment of four bytes above 127 is the customary sign to other programs that the
        // file is binary.
        pdf.raw().append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        const int catalog = pdf.reserve();
        const int info = pdf.reserve();
        Writer writer(raw, program, layout, pdf);
        writer.write(document);

        // Written after writer.write(), when the list of pages is complete. The objects may stand
        // in any order in the file, since readers find them through the table finish() writes.
        std::string& pages = pdf.begin(writer.pagesObject());
        pages.append("<< /Type /Pages /Count ");
        appendInt(pages, qint64(writer.pages().size()));
        pages.append(" /Kids [");
        for (int page : writer.pages()) {
            appendInt(pages, page);
            pages.append(" 0 R ");
        }
        pages.append("] >>");
        pdf.end();
        pdf.begin(catalog).append("<< /Type /Catalog /Pages ");
        appendInt(pdf.raw(), writer.pagesObject());
        pdf.raw().append(" 0 R >>");
        pdf.end();
        pdf.begin(info).append("<< /Title (Quillbox) /Producer (Quillbox) >>");
        pdf.end();
        pdf.finish(catalog, info);
    } catch (const LeftToQt&) {
        return false;
    }
    return true;
}

} // namespace PrintMod
