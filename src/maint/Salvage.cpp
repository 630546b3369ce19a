/*
 * Reads the rows of one table straight from the bytes of an SQLite file, without the engine, so
 * that spoilt pages can be passed over. PageFile holds the whole file in memory with a use mark
 * for each page, and its walk marks pages as it goes down a tree. SalvageTable depends on the
 * order of these marks: the schema, the free list, the counter and the other trees come first,
 * then the table's own tree is read, and unclaimed leaf pages fill the ranges it lost. From what
 * is still absent in those ranges it works out the ceiling of missing rows.
 */
#include "maint/Salvage.h"

#include "base/QbxError.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace Maintenance {

namespace {

constexpr qint64 NoLow = std::numeric_limits<qint64>::min();
constexpr qint64 NoHigh = std::numeric_limits<qint64>::max();

enum PageType : quint8 { TableInterior = 0x05, TableLeaf = 0x0d, IndexInterior = 0x02, IndexLeaf = 0x0a };
enum PageUse : quint8 { Unknown = 0, InTree = 1, Free = 2 };

// A range of record numbers (low, high] that a spoilt page held.
struct LostRange {
    // The low bound is excluded because it is the highest number the page before may hold.
    qint64 low = NoLow;
    qint64 high = NoHigh;
    bool wasLeaf = false; // a sibling page of the same parent is a leaf
};

quint32 be32(const uchar* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }
quint16 be16(const uchar* p) { return quint16((p[0] << 8) | p[1]); }

// A varint of 1 to 9 bytes; false when it runs past `end`.
bool varint(const uchar*& p, const uchar* end, qint64& value)
{
    // Each byte gives seven bits and its top bit says that more follow; a ninth byte gives all
    // eight, 64 bits together. The bytes 81 00 give 1, then 1 * 128 + 0 = 128. p moves past the
    // bytes read even when the result is false.
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end)
            return false;
        const uchar b = *p++;
        if (i == 8) {
            v = (v << 8) | b;
            break;
        }
        v = (v << 7) | (b & 0x7f);
        if (!(b & 0x80))
            break;
    }
    value = qint64(v);
    return true;
}

class PageFile {
public:
    explicit PageFile(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw QbxError(QbxError::FileAccess, QStringLiteral("''") + path + QStringLiteral("'' couldn't be read: ") + f.errorString());
        m_data = f.readAll();
        // readAll returns what it got before an error, so a read that stopped short shows only
        // here.
        if (f.error() != QFileDevice::NoError)
            throw QbxError(QbxError::FileAccess, QStringLiteral("''") + path + QStringLiteral("'' couldn't be read: ") + f.errorString());
        const auto* h = reinterpret_cast<const uchar*>(m_data.constData());
        const bool header = m_data.size() >= 100 && m_data.startsWith(QByteArrayLiteral("SQLite format 3\0"));
        if (header) {
            const int raw = be16(h + 16);
            // Two bytes can't hold 65536, so the format stores that size as 1.
            m_pageSize = raw == 1 ? 65536 : raw;
            m_reserved = h[20];
            m_encoding = be32(h + 56);
            m_freeTrunk = be32(h + 32);
        }
        // When the page size is impossible, the reserved bytes and the free list from the same
        // header aren't believed either.
        if (!header || m_pageSize < 512 || m_pageSize > 65536 || (m_pageSize & (m_pageSize - 1)) || m_pageSize - m_reserved < 480) {
            m_pageSize = guessPageSize();
            m_reserved = 0;
            m_freeTrunk = 0;
        }
        if (m_encoding < 1 || m_encoding > 3)
            m_encoding = 1;
        // A partial page at the end isn't counted: 10000 bytes at 4096 make 2 pages. The marks
        // have one entry more, so that page numbers, which start at 1, index them directly.
        m_pageCount = quint32(m_data.size() / m_pageSize);
        m_use.assign(m_pageCount + 1, Unknown);
    }

    quint32 pageCount() const { return m_pageCount; }
    int usable() const { return m_pageSize - m_reserved; }
    // The page's bytes, or nullptr for a number outside the file.
    const uchar* page(quint32 n) const
    {
        return n >= 1 && n <= m_pageCount ? reinterpret_cast<const uchar*>(m_data.constData()) + qint64(n - 1) * m_pageSize : nullptr;
    }
    // Where the b-tree header of page n starts (page 1 carries the file header).
    static int headerAt(quint32 n) { return n == 1 ? 100 : 0; }
    PageUse use(quint32 n) const { return n <= m_pageCount ? PageUse(m_use[n]) : Unknown; }
    void setUse(quint32 n, PageUse u)
    {
        if (n >= 1 && n <= m_pageCount)
            m_use[n] = u;
    }

    QVariant text(const uchar* p, qint64 n) const
    {
        if (m_encoding == 1)
            return QString::fromUtf8(reinterpret_cast<const char*>(p), n);
        // Encoding 2 has the low byte first, 3 the high byte. An odd last byte is dropped.
        QString s(n / 2, Qt::Uninitialized);
        for (qint64 i = 0; i < n / 2; ++i)
            s[i] = QChar(m_encoding == 2 ? ushort(p[2 * i] | (p[2 * i + 1] << 8)) : ushort((p[2 * i] << 8) | p[2 * i + 1]));
        return s;
    }

    // The b-tree header of page n when it is one of `types` and its cell
    // list lies within the page: the type and the number of cells.
    bool header(quint32 n, std::initializer_list<quint8> types, quint8& type, int& cells) const
    {
        const uchar* p = page(n);
        if (!p)
            return false;
        const int at = headerAt(n);
        type = p[at];
        if (std::find(types.begin(), types.end(), type) == types.end())
            return false;
        cells = be16(p + at + 3);
        const int size = (type == TableInterior || type == IndexInterior) ? 12 : 8;
        // Offsets count from the start of the page, also on page 1. A leaf with 10 cells has its
        // list end at 0 + 8 + 20 = 28, and no cell may start before that. leafCells and walk rely
        // on this test and use the offsets unchecked.
        const int listEnd = at + size + 2 * cells;
        if (listEnd > usable())
            return false;
        for (int i = 0; i < cells; ++i) {
            const int cell = be16(p + at + size + 2 * i);
            if (cell < listEnd || cell >= usable())
                return false;
        }
        return true;
    }

    // The whole payload of a table-leaf cell: its local part and its chain of
    // continuation pages. Marks those pages as in a tree when `claim`.
    bool payload(const uchar* cell, const uchar* end, qint64 size, QByteArray& out, bool claim)
    {
        const qint64 u = usable();
        // With 4096 usable bytes maxLocal is 4061 and minLocal 489. A payload of 5000 gives k =
        // 489 + 4511 % 4092 = 908, so 908 bytes stay in the cell and 4092 fill one continuation
        // page. A payload of 4200 gives k = 4200, above maxLocal, so only 489 stay.
        const qint64 maxLocal = u - 35;
        const qint64 minLocal = ((u - 12) * 32 / 255) - 23;
        // A size beyond the whole file can't be true, and is refused before memory is asked for
        // it.
        if (size < 0 || size > qint64(m_data.size()))
            return false;
        qint64 local = size;
        if (size > maxLocal) {
            const qint64 k = minLocal + (size - minLocal) % (u - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        if (cell + local + (local < size ? 4 : 0) > end)
            return false;
        out = QByteArray(reinterpret_cast<const char*>(cell), local);
        if (local == size)
            return true;
        quint32 next = be32(cell + local);
        quint32 hops = 0;
        while (out.size() < size) {
            // The hop count ends a chain that runs in a circle. A page on the free list can't
            // belong to a live row, so the row is given up.
            const uchar* p = page(next);
            if (!p || ++hops > m_pageCount || use(next) == Free)
                return false;
            if (claim)
                setUse(next, InTree);
            const qint64 take = std::min<qint64>(u - 4, size - out.size());
            out.append(reinterpret_cast<const char*>(p + 4), take);
            next = be32(p);
        }
        return true;
    }

    // A record's values; false unless its header and body add up exactly.
    bool record(const QByteArray& bytes, QVariantList& values) const
    {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
        const uchar* end = p + bytes.size();
        const uchar* at = p;
        qint64 headerSize = 0;
        if (!varint(at, end, headerSize) || headerSize < 1 || headerSize > bytes.size())
            return false;
        const uchar* headerEnd = p + headerSize;
        std::vector<qint64> types;
        qint64 body = 0;
        while (at < headerEnd) {
            qint64 t = 0;
            // SQLite keeps types 10 and 11 for itself; in a stored record they mean spoilt bytes.
            if (!varint(at, headerEnd, t) || t < 0 || t == 10 || t == 11)
                return false;
            types.push_back(t);
            static const int fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
            // Type 25 is a text of (25 - 12 - 1) / 2 = 6 bytes, type 24 a blob of 6. Testing the
            // sum in each round keeps it from overflowing.
            body += t < 10 ? fixed[t] : (t - 12 - (t & 1)) / 2;
            if (body > bytes.size())
                return false;
        }
        // Because the sizes match exactly, the loop below can read each value without testing for
        // the end.
        if (at != headerEnd || headerSize + body != bytes.size())
            return false;
        const uchar* v = headerEnd;
        values.clear();
        for (const qint64 t : types) {
            if (t == 0) {
                values << QVariant();
            } else if (t <= 6) {
                static const int widths[] = {0, 1, 2, 3, 4, 6, 8};
                const int w = widths[t];
                // Starting from -1 when the top bit is set extends the sign: the single byte FE
                // gives -2.
                qint64 x = (v[0] & 0x80) ? -1 : 0;
                for (int i = 0; i < w; ++i)
                    x = qint64(quint64(x) << 8) | v[i];
                values << QVariant(qlonglong(x));
                v += w;
            } else if (t == 7) {
                quint64 bits = 0;
                for (int i = 0; i < 8; ++i)
                    bits = (bits << 8) | v[i];
                double d;
                std::memcpy(&d, &bits, sizeof d);
                values << QVariant(d);
                v += 8;
            } else if (t == 8 || t == 9) {
                // These two types stand for the numbers 0 and 1 and take no bytes in the body.
                values << QVariant(qlonglong(t - 8));
            } else {
                const qint64 n = (t - 12 - (t & 1)) / 2;
                if (t & 1)
                    values << text(v, n);
                else
                    values << QVariant(QByteArray(reinterpret_cast<const char*>(v), n));
                v += n;
            }
        }
        return true;
    }

    struct Cell {
        qint64 rowid = 0;
        bool read = false;
        QVariantList values;
    };
    // The cells of a sound table-leaf page, in order.
    std::vector<Cell> leafCells(quint32 n, int cells, bool claim)
    {
        std::vector<Cell> out;
        const uchar* p = page(n);
        const uchar* end = p + usable();
        const int at = headerAt(n);
        for (int i = 0; i < cells; ++i) {
            const uchar* c = p + be16(p + at + 8 + 2 * i);
            Cell cell;
            qint64 size = 0;
            QByteArray bytes;
            if (!varint(c, end, size) || !varint(c, end, cell.rowid)) {
                // Stays in the list with read false, so that SalvageTable counts it as unreadable.
                out.push_back(cell);
                continue;
            }
            cell.read = payload(c, end, size, bytes, claim) && record(bytes, cell.values);
            out.push_back(std::move(cell));
        }
        return out;
    }

    // Walks the table b-tree under `root`. Each sound leaf's cells go to
    // `leaf`; each page the tree points at that isn't a sound table page is
    // added to `lost` with the range of numbers its parent gives it.
    template <typename LeafFn>
    void walk(quint32 root, LeafFn leaf, std::vector<LostRange>* lost)
    {
        struct Item {
            quint32 page;
            qint64 low, high;
            bool siblingLeaf;
            int depth;
        };
        std::vector<Item> stack{{root, NoLow, NoHigh, false, 0}};
        while (!stack.empty()) {
            const Item it = stack.back();
            stack.pop_back();
            quint8 type = 0;
            int cells = 0;
            // A page already claimed is refused, which ends circles and keeps a spoilt pointer
            // from reading another tree's rows as this one's. The depth limit stops an overlong
            // descent.
            if (it.depth > 40 || use(it.page) != Unknown || !header(it.page, {TableInterior, TableLeaf}, type, cells)) {
                if (lost)
                    lost->push_back({it.low, it.high, it.siblingLeaf});
                continue;
            }
            setUse(it.page, InTree);
            if (type == TableLeaf) {
                leaf(it.page, leafCells(it.page, cells, true));
                continue;
            }
            const uchar* p = page(it.page);
            const int at = headerAt(it.page);
            std::vector<std::pair<quint32, qint64>> children; // page, highest number
            const uchar* end = p + usable();
            bool sound = true;
            qint64 previous = it.low;
            for (int i = 0; i < cells && sound; ++i) {
                const uchar* c = p + be16(p + at + 12 + 2 * i);
                qint64 key = 0;
                const quint32 child = c + 4 <= end ? be32(c) : 0;
                c += 4;
                // The keys must rise and stay within the parent's range, so that the ranges handed
                // to the children don't overlap.
                sound = child != 0 && varint(c, end, key) && key > previous && key <= it.high;
                children.emplace_back(child, key);
                previous = key;
            }
            // The children aren't followed. Their leaves stay unclaimed unless something else
            // points at them, so the scan in SalvageTable can still find them.
            if (!sound) {
                // Keys that don't rise: the page is not what the tree expects.
                setUse(it.page, Unknown);
                if (lost)
                    lost->push_back({it.low, it.high, it.siblingLeaf});
                continue;
            }
            // The last child has no key of its own and takes the page's upper bound. In the range
            // (0, 30] with keys 10 and 20, the children get (0, 10], (10, 20] and (20, 30].
            children.emplace_back(be32(p + at + 8), it.high);
            // The children of one page are all on the same level, so one leaf among them shows
            // that a spoilt sibling was a leaf too.
            bool anyLeaf = false;
            for (const auto& [child, key] : children) {
                const uchar* cp = page(child);
                anyLeaf = anyLeaf || (cp && cp[headerAt(child)] == TableLeaf);
            }
            // Pushed last to first, so that the leaves come in number order.
            qint64 low = it.low;
            std::vector<Item> items;
            for (const auto& [child, key] : children) {
                items.push_back({child, low, key, anyLeaf, it.depth + 1});
                low = key;
            }
            for (auto i = items.rbegin(); i != items.rend(); ++i)
                stack.push_back(*i);
        }
    }

    // Marks the pages of the free-page list.
    void markFreePages()
    {
        quint32 trunk = m_freeTrunk;
        quint32 hops = 0;
        // Free pages may still hold deleted rows; their mark keeps the scan for unclaimed leaves
        // from bringing those back. The hop count and the use test end a list that loops.
        while (trunk && ++hops <= m_pageCount) {
            const uchar* p = page(trunk);
            if (!p || use(trunk) != Unknown)
                break;
            setUse(trunk, Free);
            const quint32 leaves = be32(p + 4);
            // Two numbers of four bytes precede the entries, so 4096 usable bytes have room for
            // 1022. A higher count is spoilt, and the list isn't followed further.
            if (leaves > quint32(usable() / 4 - 2))
                break;
            for (quint32 i = 0; i < leaves; ++i)
                if (use(be32(p + 8 + 4 * i)) == Unknown)
                    setUse(be32(p + 8 + 4 * i), Free);
            trunk = be32(p);
        }
    }

private:
    // The page size under which the most pages start like b-tree pages.
    int guessPageSize() const
    {
        int best = 4096;
        qint64 bestScore = 0;
        // In a file of 101 pages of 4096 bytes, all of them b-tree pages, size 4096 scores 100 *
        // 4096 = 409600. The same page starts give size 512 only 51200, and size 8192 sees 49 of
        // them for 401408. On a tie the smaller size stays. Page 1 is passed over, as it begins
        // with the file header.
        for (int size = 512; size <= 65536; size *= 2) {
            qint64 score = 0;
            for (qint64 off = size; off + size <= m_data.size(); off += size) {
                const uchar t = uchar(m_data[off]);
                if (t == TableInterior || t == TableLeaf || t == IndexInterior || t == IndexLeaf)
                    score += size; // weighted by the bytes they cover
            }
            if (score > bestScore) {
                bestScore = score;
                best = size;
            }
        }
        return best;
    }

    QByteArray m_data;
    int m_pageSize = 4096;
    int m_reserved = 0;
    quint32 m_encoding = 1;
    quint32 m_freeTrunk = 0;
    quint32 m_pageCount = 0;
    std::vector<quint8> m_use;
};

} // namespace

SalvagedTable SalvageTable(const QString& path, const QString& table, const QList<FieldDef>& layout)
{
    SalvagedTable out;
    int keyField = -1;
    for (int i = 0; i < layout.size(); ++i) {
        out.fields << layout[i].name;
        // SQLite stores null in the record for an INTEGER PRIMARY KEY and keeps the number in the
        // cell; take puts it back into this field. With several dbLong fields the last one is
        // used.
        if (layout[i].type == dbLong)
            keyField = i;
    }
    PageFile file(path);

    // The schema (a table b-tree from page 1): the roots of the table and of
    // the number counter, and every other tree, whose pages are then known
    // not to be the table's.
    quint32 root = 0;
    quint32 sequenceRoot = 0;
    std::vector<quint32> otherRoots;
    file.walk(1, [&](quint32, const auto& cells) {
        for (const auto& c : cells) {
            if (!c.read || c.values.size() < 5)
                continue;
            const QString type = c.values[0].toString();
            const QString name = c.values[1].toString();
            // The fourth schema column is the root page. It is 0 for views and triggers, which the
            // last branch therefore leaves out.
            const quint32 page = quint32(c.values[3].toLongLong());
            if (type == QLatin1String("table") && name.compare(table, Qt::CaseInsensitive) == 0)
                root = page;
            else if (type == QLatin1String("table") && name == QLatin1String("sqlite_sequence"))
                sequenceRoot = page;
            else if (page > 1)
                otherRoots.push_back(page);
        }
    }, nullptr);
    out.schemaRead = root != 0;
    // Done after the schema has claimed its pages and before the table is read, so a tree pointer
    // to a free page counts as lost.
    file.markFreePages();
    if (sequenceRoot)
        file.walk(sequenceRoot, [&](quint32, const auto& cells) {
            for (const auto& c : cells)
                if (c.read && c.values.size() >= 2 && c.values[0].toString().compare(table, Qt::CaseInsensitive) == 0)
                    out.sequence = c.values[1].toLongLong();
        }, nullptr);
    // Walked only for the marks: the leaves of these tables would otherwise look like ownerless
    // pages of the table wanted.
    for (const quint32 other : otherRoots)
        file.walk(other, [](quint32, const auto&) {}, nullptr);

    auto take = [&](qint64 rowid, QVariantList values) {
        // Too many values mean the row isn't of this layout. Too few are filled up with nulls,
        // since SQLite leaves old rows short when a column is added. For a number already taken
        // the first row stays and the result is false.
        if (values.size() > layout.size())
            return false;
        while (values.size() < layout.size())
            values << QVariant();
        if (keyField >= 0)
            values[keyField] = qlonglong(rowid);
        return out.rows.emplace(rowid, std::move(values)).second;
    };

    std::vector<LostRange> lost;
    // Without a root the whole number range counts as lost, and rows can come only from the scan
    // below.
    if (root)
        file.walk(root, [&](quint32, const auto& cells) {
            for (const auto& c : cells)
                if (!c.read || !take(c.rowid, c.values))
                    ++out.unreadable;
        }, &lost);
    else
        lost.push_back({NoLow, NoHigh, false});

    // Leaf pages that no tree and no free list claims: rows of the table
    // whose numbers fall into a range the tree lost.
    auto inLostRange = [&](qint64 rowid) {
        return std::any_of(lost.begin(), lost.end(), [&](const LostRange& r) { return rowid > r.low && rowid <= r.high; });
    };
    // When nothing was lost the tree has been walked whole, and unclaimed pages are left alone.
    for (quint32 n = 2; n <= file.pageCount() && !lost.empty(); ++n) {
        quint8 type = 0;
        int cells = 0;
        if (file.use(n) != PageUse::Unknown || !file.header(n, {TableLeaf}, type, cells))
            continue;
        // Stricter than in the tree, because nothing says whose page this is: the row needs the
        // exact number of values and a number that is lost and not yet taken. An unreadable cell
        // isn't counted here, as its range is already in the ceiling.
        for (const auto& c : file.leafCells(n, cells, false))
            if (c.read && c.values.size() == layout.size() && inLostRange(c.rowid) && !out.rows.count(c.rowid))
                take(c.rowid, c.values);
    }

    // The ceiling of what the lost ranges held (see the header).
    const qint64 perLeaf = (file.usable() - 8) / (2 + 1 + 1 + 1 + std::max<qint64>(1, layout.size()));
    // perLeaf supposes the smallest possible cells: a two-byte offset, one byte each for payload
    // size, row number and record header size, and one type byte per field. With 4096 usable bytes
    // and 10 fields that is 4088 / 15 = 272 rows.
    for (const LostRange& r : lost) {
        const qint64 low = r.low == NoLow ? 0 : r.low;
        qint64 high = r.high;
        if (high == NoHigh) {
            // The last range has no upper key, so the counter has to bound it. Without one, a lost
            // leaf still has perLeaf as its limit, but the number of rows under a lost interior
            // page can't be bounded.
            if (!out.sequence || !out.schemaRead) {
                if (r.wasLeaf)
                    out.missingAtMost += perLeaf;
                else
                    out.missingKnown = false;
                continue;
            }
            // A counter below the range's start would turn the range round; this makes it empty
            // instead.
            high = std::max(*out.sequence, low);
        }
        // Counts the rows above low up to and including high. For (100, 200] with 30 rows found,
        // 70 may be missing; numbers that were deleted or never used are among them, so this is a
        // ceiling. For a lost leaf with a perLeaf of 40 it comes down to 40.
        const qint64 found = std::distance(out.rows.upper_bound(low), out.rows.upper_bound(high));
        qint64 missing = std::max<qint64>(0, high - low - found);
        if (r.wasLeaf)
            missing = std::min(missing, perLeaf);
        out.missingAtMost += missing;
    }
    return out;
}

} // namespace Maintenance
