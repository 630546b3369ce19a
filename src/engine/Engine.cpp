#include "engine/Engine.h"

#include "engine/PageWatch.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QMutex>
#include <QTimer>
#include <QVarLengthArray>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace Engine {

namespace {

QString trailLine() { return QStringLiteral("    SQLite\n"); }

// Gives the short name first and the full path after it, so data/a.mdb becomes ''a.mdb''
// (data/a.mdb).
QString fileLabel(const QString& path)
{
    return QStringLiteral("''") + QFileInfo(path).fileName() + QStringLiteral("'' (") + path + QLatin1Char(')');
}

// Is for conditions this code finds by itself, such as a missing file. Result codes from SQLite go
// through engineFailure instead, which chooses the words too.
QbxError engineError(int number, const QString& description)
{
    return QbxError(number, description, trailLine());
}

// A file whose very first page (the header, the schema) can't be read.
QString notADatabase(const QString& path)
{
    return QStringLiteral("The file ") + fileLabel(path)
        + QStringLiteral(" isn't a database that Quillbox can read; it may be damaged, or it may be a file of another kind");
}

// --- QBXNOCASE --------------------------------------------------------------

// The next character of well-formed UTF-8 at `p` (before `end`), case-folded
// (the per-character folding QString::toCaseFolded applies); `p` moves past
// it. False, with `p` left alone, on bytes that aren't well-formed UTF-8.
bool nextFolded(const unsigned char*& p, const unsigned char* end, char32_t& folded)
{
    // É is stored as C3 89. The lead byte gives 3 and one extra byte, the second adds its low six
    // bits (9), and 3 * 64 + 9 = 0xC9, which folds to 0xE9, é.
    const unsigned char c = *p;
    if (c < 0x80) {
        folded = c >= 'A' && c <= 'Z' ? char32_t(c + ('a' - 'A')) : char32_t(c);
        ++p;
        return true;
    }
    int extra = 0;
    char32_t cp = 0, least = 0;
    // The top bits of the lead byte tell how many bytes follow. The value kept in least is the
    // smallest code point that needs this length, for the test against overlong forms below.
    if ((c & 0xE0) == 0xC0)
        extra = 1, cp = c & 0x1F, least = 0x80;
    else if ((c & 0xF0) == 0xE0)
        extra = 2, cp = c & 0x0F, least = 0x800;
    else if ((c & 0xF8) == 0xF0)
        extra = 3, cp = c & 0x07, least = 0x10000;
    // Without a match above extra is still 0, as for a continuation byte standing alone or a lead
    // byte of F8 and up. The second test makes sure that p[extra] still lies before end, so a
    // character cut off at the end of the text isn't read past it.
    if (!extra || end - p <= extra)
        return false;
    for (int k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Turns away overlong forms (C0 80 would give 0, below 0x80), values beyond Unicode and
    // surrogates, which have no place in UTF-8. Since p hasn't moved yet, the caller still stands
    // on the first byte of the bad sequence.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    p += 1 + extra;
    folded = QChar::toCaseFolded(cp);
    return true;
}

// Reads UTF-8 as the case-folded UTF-16 units that QString's case-blind
// comparison looks at: a character of the basic plane as one folded unit,
// one beyond it as its two surrogates. `bad` is set, and reading stops, on
// bytes that aren't well-formed UTF-8.
struct FoldedUnits {
    const unsigned char* p;
    const unsigned char* end;
    // The second half of a surrogate pair waiting to be handed out. Zero can mean none, because
    // low surrogates lie between DC00 and DFFF.
    char16_t low = 0;
    bool bad = false;

    // A waiting low surrogate counts as more text. Otherwise a text ending in a character beyond
    // the basic plane would seem to end half a character early.
    bool atEnd() const { return !low && p == end; }
    // Must be called only while atEnd() is false, as nextFolded reads a byte without looking
    // first. U+1F600 comes out as D83D on one call and DE00 on the next.
    char16_t next()
    {
        if (low) {
            const char16_t u = low;
            low = 0;
            return u;
        }
        char32_t cp = 0;
        if (!nextFolded(p, end, cp))
            return fail();
        if (cp < 0x10000)
            return char16_t(cp);
        low = QChar::lowSurrogate(cp);
        return QChar::highSurrogate(cp);
    }
    // Moves to the end so that no further read is tried. The 0 it returns is no character, so a
    // caller has to look at bad before using the result.
    char16_t fail()
    {
        bad = true;
        p = end;
        low = 0;
        return 0;
    }
};

// Works on the UTF-8 text as stored, so the engine converts nothing. The
// common ASCII prefix is compared byte by byte (folding A-Z); from the first
// byte that isn't ASCII on either side the rest is compared as folded UTF-16
// units read straight from the bytes, which gives the order of comparing the
// whole texts as QString does. Text that isn't well-formed UTF-8 is compared
// through QString.
int collateNoCase(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    const int n = lengthA < lengthB ? lengthA : lengthB;
    int i = 0;
    for (; i < n; ++i) {
        unsigned char ca = pa[i], cb = pb[i];
        // One test for both bytes: the high bit of the combined value is set if either has it. Up
        // to here both texts are plain ASCII, so position i starts a character in each.
        if ((ca | cb) & 0x80)
            break;
        // Equal bytes need no folding, so the letters are folded only where the texts differ.
        if (ca != cb) {
            if (ca >= 'A' && ca <= 'Z')
                ca += 'a' - 'A';
            if (cb >= 'A' && cb <= 'Z')
                cb += 'a' - 'A';
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
    }
    // One text is the beginning of the other, case aside, so the length decides: "abc" comes
    // before "ABCD", and "abc" equals "ABC".
    if (i == n)
        return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
    // Starts at i rather than at the front, since the part before it compared equal.
    FoldedUnits ua{pa + i, pa + lengthA}, ub{pb + i, pb + lengthB};
    while (!ua.atEnd() && !ub.atEnd()) {
        // Comparing units instead of code points matters beyond the basic plane: U+1F600 begins
        // with the unit D83D and so sorts before U+FF5E, although its code point is larger.
        // Indexes and compareNoCase must agree on this.
        const char16_t x = ua.next(), y = ub.next();
        if (ua.bad || ub.bad)
            return compareNoCase(QString::fromUtf8(reinterpret_cast<const char*>(pa + i), lengthA - i),
                                 QString::fromUtf8(reinterpret_cast<const char*>(pb + i), lengthB - i));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // One text ran out: the shorter is first (bad bytes left in the longer
    // still make at least one character there).
    return ua.atEnd() && ub.atEnd() ? 0 : (ua.atEnd() ? -1 : 1);
}

// --- LIKE -------------------------------------------------------------------

struct PatternItem {
    // AnyRun stands for zero or more characters, AnyOne for exactly one. The field ch has a
    // meaning for Literal only and is 0 in the other two.
    enum Kind { Literal, AnyRun, AnyOne } kind;
    char32_t ch;
};

// A pattern made ready for matching: its case-folded code points read into
// literals and wildcards once. `esc` is the folded escape character, or a
// value no character has.
template <class Seq>
std::vector<PatternItem> compilePattern(const Seq& p, uint esc)
{
    // Reads from left to right: "a**b?" becomes literal a, one run, literal b, any one character.
    // Both pattern and escape must be case-folded already, because nothing is folded here.
    std::vector<PatternItem> items;
    items.reserve(size_t(p.size()));
    for (qsizetype i = 0; i < qsizetype(p.size()); ++i) {
        const uint c = uint(p[i]);
        // The escape is tested before the wildcards, so a wildcard sign can itself serve as the
        // escape. It takes the next character literally and skips it; at the very end of the
        // pattern there is nothing to escape, and it stands for itself.
        if (c == esc && i + 1 < qsizetype(p.size())) {
            items.push_back({PatternItem::Literal, char32_t(p[++i])});
        } else if (c == '*' || c == '%') {
            // Two runs side by side match the same as one. Merging them also lets "**text**" take
            // the quick search in matchItems.
            if (items.empty() || items.back().kind != PatternItem::AnyRun)
                items.push_back({PatternItem::AnyRun, 0});
        } else if (c == '?' || c == '_') {
            items.push_back({PatternItem::AnyOne, 0});
        } else {
            items.push_back({PatternItem::Literal, c});
        }
    }
    return items;
}

// Matches case-folded code points against a compiled pattern.
template <class Seq>
bool matchItems(const std::vector<PatternItem>& items, const Seq& v)
{
    // "*text*", a search's pattern: the text anywhere, found by looking for
    // its first character and comparing the rest from there.
    const qsizetype m = qsizetype(items.size()) - 2;
    // The value m is the number of literals between the two runs. For "*" alone it is -1 and for
    // an empty pattern -2, so the test on m must come first: it keeps front() and back() off an
    // empty list.
    if (m > 0 && items.front().kind == PatternItem::AnyRun && items.back().kind == PatternItem::AnyRun
        && std::all_of(items.begin() + 1, items.end() - 1, [](const PatternItem& it) { return it.kind == PatternItem::Literal; })) {
        const uint first = uint(items[1].ch);
        // For "*ell*" and "hello", m is 3 and last is 5 - 3 = 2, and the text is found at i = 1.
        // With a value shorter than the text last is negative, and the signed loop doesn't run at
        // all.
        for (qsizetype i = 0, last = qsizetype(v.size()) - m; i <= last; ++i) {
            if (uint(v[i]) != first)
                continue;
            qsizetype k = 1;
            // Item 0 is the leading run, so the literal with number k sits at items[k + 1]. The
            // index i + k stays inside the value because i never exceeds last.
            while (k < m && uint(v[i + k]) == uint(items[size_t(k + 1)].ch))
                ++k;
            if (k == m)
                return true;
        }
        return false;
    }
    // Two-pointer match with backtracking to the last run wildcard.
    const qsizetype n = qsizetype(items.size());
    // Until a run has been met starItem is -1. After that it holds the place of the latest run,
    // and starValue the place in the value where the text after that run was last tried.
    qsizetype pi = 0, vi = 0, starItem = -1, starValue = 0;
    const qsizetype vn = qsizetype(v.size());
    while (vi < vn) {
        // Take "a*bc" against "abbc". After a, the run is noted at position 1 and b matches there,
        // but c fails against the second b. The match goes back to the item after the run and
        // tries from position 2, where b and c fit.
        if (pi < n && items[pi].kind != PatternItem::AnyRun
            && (items[pi].kind == PatternItem::AnyOne || items[pi].ch == uint(v[vi]))) {
            ++pi;
            ++vi;
        } else if (pi < n && items[pi].kind == PatternItem::AnyRun) {
            starItem = pi++;
            starValue = vi;
        } else if (starItem >= 0) {
            // Lets the latest run swallow one more character and tries the rest again. Going back
            // to earlier runs isn't needed, since the latest can cover whatever they could. Each
            // retry moves starValue on, so the loop ends.
            pi = starItem + 1;
            vi = ++starValue;
        } else {
            return false;
        }
    }
    // A run left over at the end may match nothing, so "ab*" accepts "ab". Any other item left
    // over still wants a character, and the match fails.
    while (pi < n && items[pi].kind == PatternItem::AnyRun)
        ++pi;
    return pi == n;
}

// The pattern is folded before it is compiled, so the escape has to be folded too; an X given as
// escape would otherwise never be found in it. The value for no escape lies above 0x10FFFF, the
// last code point, so no character equals it.
uint foldedEscape(QChar escape)
{
    return escape.isNull() ? 0xFFFFFFFFu : QString(escape).toCaseFolded().toUcs4().value(0);
}

// Text as case-folded code points, read straight from the stored UTF-8 (the
// per-character folding is the one QString::toCaseFolded applies). False for
// bytes that aren't well-formed UTF-8: the caller then goes through QString,
// which decides what they become.
bool foldUtf8(const unsigned char* text, int length, QVarLengthArray<uint, 256>& out)
{
    out.clear();
    // No character takes less than one byte, so the length in bytes is always room enough.
    out.reserve(length);
    const unsigned char* end = text + length;
    for (char32_t cp = 0; text < end;) {
        const unsigned char c = *text;
        if (c < 0x80) { // the common case, folded here without a call
            out.push_back(c >= 'A' && c <= 'Z' ? uint(c + ('a' - 'A')) : uint(c));
            ++text;
            continue;
        }
        // On failure the output already holds the characters read so far, so a caller must not use
        // it after false.
        if (!nextFolded(text, end, cp))
            return false;
        out.push_back(uint(cp));
    }
    return true;
}

// ASCII text as the case-folded code points matchItems() reads, folded as
// each is read.
struct AsciiFolded {
    // Points into text it doesn't own and is meant for a single match. It offers just size() and
    // the index operator, which is all that matchItems asks of a value, and must be given bytes
    // below 0x80 only.
    const unsigned char* text;
    int length;
    qsizetype size() const { return length; }
    uint operator[](qsizetype i) const
    {
        const unsigned char c = text[i];
        return c >= 'A' && c <= 'Z' ? uint(c + ('a' - 'A')) : uint(c);
    }
};

// What a statement keeps of its LIKE pattern between rows.
struct CompiledLike {
    QByteArray pattern; // as given, to notice a different one
    QByteArray escapeBytes;
    std::vector<PatternItem> items;
};

// Leaving without setting a result makes the SQL value NULL, so a comparison with NULL is neither
// true nor false. A NULL escape has the same effect.
void likeFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // like(pattern, value [, escape]) is what "value LIKE pattern" calls.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return; // NULL
    QByteArrayView escapeBytes;
    if (argc == 3) {
        if (sqlite3_value_type(argv[2]) == SQLITE_NULL)
            return;
        escapeBytes = QByteArrayView(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])), sqlite3_value_bytes(argv[2]));
    }
    const QByteArrayView patternBytes(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));

    // The pattern and the escape are the same for every row of a statement:
    // they are compiled once and kept with the statement.
    auto* compiled = static_cast<CompiledLike*>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<CompiledLike> local;
    if (!compiled || compiled->pattern != patternBytes || compiled->escapeBytes != escapeBytes) {
        QChar escape;
        if (argc == 3) {
            const QString esc = QString::fromUtf8(escapeBytes);
            // The size counts UTF-16 units, so an escape beyond the basic plane, which takes two,
            // is refused along with empty and longer texts.
            if (esc.size() != 1) {
                sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
                return;
            }
            escape = esc.at(0);
        }
        local = std::make_unique<CompiledLike>();
        local->pattern = patternBytes.toByteArray();
        local->escapeBytes = escapeBytes.toByteArray();
        const uint esc = foldedEscape(escape);
        local->items = compilePattern(QString::fromUtf8(patternBytes).toCaseFolded().toUcs4(), esc);
        compiled = local.get();
        // SQLite owns the object from here on and frees it through the function given, possibly
        // before this call returns. That is why the pointer is released first and the kept data is
        // asked for again below.
        sqlite3_set_auxdata(context, 0, local.release(), [](void* data) { delete static_cast<CompiledLike*>(data); });
        // SQLite may drop it at once (a pattern that isn't constant): then
        // it is compiled again for each row.
        if (!sqlite3_get_auxdata(context, 0)) {
            // At this point compiled points to an object SQLite has already freed. A second one is
            // built and owned by local, which keeps it alive to the end of this call.
            local.reset(new CompiledLike);
            local->pattern = patternBytes.toByteArray();
            local->escapeBytes = escapeBytes.toByteArray();
            local->items = compilePattern(QString::fromUtf8(patternBytes).toCaseFolded().toUcs4(), esc);
            compiled = local.get();
        }
    }
    // Asking for the text comes first, because it may convert a number into text; the length asked
    // for afterwards then belongs to that text.
    const unsigned char* bytes = sqlite3_value_text(argv[1]);
    const int length = sqlite3_value_bytes(argv[1]);
    if (std::all_of(bytes, bytes + length, [](unsigned char c) { return c < 0x80; })) {
        // Plain ASCII, the common case: matched where it is stored.
        sqlite3_result_int(context, matchItems(compiled->items, AsciiFolded{bytes, length}) ? 1 : 0);
        return;
    }
    // Room for 256 characters lies on the stack, so shorter values need no allocation for each
    // row.
    QVarLengthArray<uint, 256> value;
    if (foldUtf8(bytes, length, value)) {
        sqlite3_result_int(context, matchItems(compiled->items, value) ? 1 : 0);
        return;
    }
    // Here the bytes aren't well-formed UTF-8. QString puts replacement characters in their place,
    // so the value can still be matched instead of failing the query.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]));
    sqlite3_result_int(context, matchItems(compiled->items, text.toCaseFolded().toUcs4()) ? 1 : 0);
}

} // namespace

// --- free functions -----------------------------------------------------------

int errorNumberFor(int code)
{
    // Looks at the extended codes first, since their low byte alone no longer tells them apart.
    // SQLITE_CONSTRAINT_CHECK is 275 and SQLITE_CONSTRAINT_UNIQUE 2067, and both leave 19,
    // SQLITE_CONSTRAINT, after the mask; a failed CHECK would then be reported as a duplicate
    // value.
    switch (code) {
    case SQLITE_CONSTRAINT_CHECK: return FieldTooSmall;
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_ROWID: return DuplicateValue;
    case SQLITE_READONLY_DIRECTORY: return DatabaseReadOnly;
    default: break;
    }
    // The low byte is the primary result code, so extended codes not listed above fall back to
    // their family, such as the many kinds of SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT: return CantOpenDatabase;
    case SQLITE_CANTOPEN: return CouldNotOpenFile;
    case SQLITE_READONLY: return DatabaseReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return RecordLocked;
    case SQLITE_IOERR: return DiskOrNetworkError;
    case SQLITE_FULL: return DiskFull;
    case SQLITE_PERM:
    case SQLITE_AUTH: return PermissionDenied;
    case SQLITE_NOMEM: return 7;
    case SQLITE_MISMATCH: return TypeMismatch;
    case SQLITE_TOOBIG: return FieldTooSmall;
    case SQLITE_CONSTRAINT: return DuplicateValue;
    case SQLITE_RANGE: return QbxError::InvalidProcedureCall;
    default: return QueryError;
    }
}

// Sorts by the program's error number, not by SQLite's code, so it works on errors that
// engineError made as well.
Failure failureOf(const QbxError& error)
{
    switch (error.number()) {
    case RecordLocked: return Failure::InUse;
    case CantOpenDatabase: return Failure::Damaged;
    default: return Failure::Other;
    }
}

QbxError engineFailure(int code, const QString& engineMessage, const QString& statement, const QStringList& paths)
{
    QStringList labels;
    for (const QString& path : paths)
        labels << fileLabel(path);
    const QString files = labels.join(QStringLiteral(" and "));
    const bool several = labels.size() > 1;
    // "The database X" for one file; for several, the one at fault isn't known.
    const QString subject = several ? QStringLiteral("One of the databases ") + files : QStringLiteral("The database ") + files;
    const QString in = (several ? QStringLiteral(" in one of the databases ") : QStringLiteral(" in the database ")) + files;
    const int number = errorNumberFor(code);
    QString words;
    switch (number) {
    case RecordLocked:
        words = subject + QStringLiteral(" is in use by another program, which has locked it.  "
                                         "Try again when that program has finished with the file");
        break;
    case CantOpenDatabase:
        words = subject + QStringLiteral(" is damaged:  part of the file can't be read");
        break;
    case DiskFull:
        words = QStringLiteral("The disk that holds ") + (several ? QStringLiteral("the databases ") : QStringLiteral("the database "))
            + files + QStringLiteral(" is full, so the change couldn't be stored");
        break;
    case DatabaseReadOnly:
        words = subject + QStringLiteral(" is read-only, so no change can be stored in it");
        break;
    case DiskOrNetworkError:
        words = subject + QStringLiteral(" couldn't be read or written:  the disk or the network failed");
        break;
    case CouldNotOpenFile:
        words = subject + QStringLiteral(" couldn't be opened");
        break;
    case PermissionDenied:
        words = QStringLiteral("The system refused the program access to ") + (several ? QStringLiteral("the databases ") : QStringLiteral("the database ")) + files;
        break;
    case 7:
        words = QStringLiteral("There wasn't enough memory to work on ") + (several ? QStringLiteral("the databases ") : QStringLiteral("the database ")) + files;
        break;
    case FieldTooSmall: {
        // A length check names its field and the length it takes.
        static const QRegularExpression length(QStringLiteral("length\\(\\[([^\\]]+)\\]\\) <= (\\d+)"));
        const QRegularExpressionMatch m = length.match(engineMessage);
        words = m.hasMatch() ? QStringLiteral("A value is too long for the field ''") + m.captured(1) + QStringLiteral("'', which takes at most ")
                                   + m.captured(2) + QStringLiteral(" characters,") + in
                             : QStringLiteral("A value is too long for its field") + in;
        break;
    }
    default:
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_ROWID)
            words = QStringLiteral("A record with the same key is already") + in;
        else // the program's own queries and triggers: the engine's message, without the statement
            words = engineMessage + in;
        break;
    }
    QbxError e(number, words, trailLine());
    e.setDetail(statement.trimmed().isEmpty() ? engineMessage
                                              : engineMessage + QStringLiteral(" (") + statement.trimmed() + QLatin1Char(')'));
    return e;
}

namespace {
// Open connections by the absolute path of their main file.
QMutex g_openMutex;
// Guarded by g_openMutex. A path is listed only while its count is above zero.
QHash<QString, int> g_open;

// Makes different spellings of a path count as one, so data/x/../a.mdb and data/a.mdb share a key.
// Symbolic links aren't followed.
QString connectionKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Takes +1 after an open and -1 on a close. Reading and storing happen under one lock, so two
// threads can't lose each other's change.
void countConnection(const QString& path, int delta)
{
    QMutexLocker lock(&g_openMutex);
    const QString key = connectionKey(path);
    const int n = g_open.value(key) + delta;
    if (n > 0)
        g_open.insert(key, n);
    else
        g_open.remove(key);
}
} // namespace

// Counts the connections of this process that have the file as their main database. Files that
// were attached aren't included.
int OpenConnectionCount(const QString& path)
{
    QMutexLocker lock(&g_openMutex);
    return g_open.value(connectionKey(path));
}

namespace {
// Idle connections (Database::release), the most recently given up last.
// They hold no lock and no transaction, only the file open and its schema
// read.
struct IdleConnection {
    sqlite3* db = nullptr;
    QString key; // connectionKey of the file
    Database::OpenMode mode = Database::OpenMode::ReadOnly;
    qint64 since = 0; // ms of the steady clock
};
constexpr int MaxIdlePerFile = 4;
constexpr int MaxIdle = 16;
constexpr int IdleCacheBytes = 256 * 1024;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct IdlePool {
    QMutex mutex;
    QList<IdleConnection> idle;
    // How long a connection waits idle before it is closed, so that files
    // (a data folder on a removable drive) are not held long after the
    // last window of them went.
    int lifetimeMs = 30000; // under mutex
    bool sweepPlanned = false; // under mutex
    ~IdlePool()
    {
        for (const IdleConnection& c : std::as_const(idle))
            sqlite3_close_v2(c.db);
    }
};
IdlePool& idlePool()
{
    static IdlePool pool;
    return pool;
}

// Closes the connections idle longer than their lifetime and plans the next
// sweep, on the application's thread, while any is left.
void sweepIdle();
void planSweep(IdlePool& pool) // under pool.mutex
{
    QCoreApplication* app = QCoreApplication::instance();
    if (pool.sweepPlanned || pool.idle.isEmpty() || !app)
        return;
    pool.sweepPlanned = true;
    const int delay = pool.lifetimeMs + 10;
    QMetaObject::invokeMethod(app, [delay] { QTimer::singleShot(delay, QCoreApplication::instance(), &sweepIdle); }, Qt::QueuedConnection);
}

void sweepIdle()
{
    IdlePool& pool = idlePool();
    QList<sqlite3*> closing;
    {
        QMutexLocker lock(&pool.mutex);
        pool.sweepPlanned = false;
        const qint64 before = steadyMs() - pool.lifetimeMs;
        pool.idle.removeIf([&](const IdleConnection& c) {
            if (c.since > before)
                return false;
            closing << c.db;
            return true;
        });
        planSweep(pool);
    }
    for (sqlite3* db : std::as_const(closing))
        sqlite3_close_v2(db);
}

// Has the file the connection has open been renamed over, moved or deleted
// since? (The engine compares the inode the path names now with the one it
// opened; while the connection holds it, no other file can have it.) True
// also when the engine can't tell.
bool fileHasMoved(sqlite3* db)
{
    int moved = 1;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0;
}

// Table layouts read, by the file's identity and schema version.
struct LayoutKey {
    QString file;
    quint64 device = 0;
    quint64 inode = 0;
    int schemaVersion = 0;
    QString name;
    bool operator==(const LayoutKey& o) const
    {
        return device == o.device && inode == o.inode && schemaVersion == o.schemaVersion && name == o.name && file == o.file;
    }
};
size_t qHash(const LayoutKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.file, k.device, k.inode, k.schemaVersion, k.name);
}
constexpr int MaxLayouts = 256;
QMutex g_layoutMutex;
QHash<LayoutKey, Database::Layout> g_layouts;
} // namespace

int CloseIdleConnections(const QString& path)
{
    const QString key = path.isEmpty() ? QString() : connectionKey(path);
    QList<sqlite3*> closing;
    {
        IdlePool& pool = idlePool();
        QMutexLocker lock(&pool.mutex);
        pool.idle.removeIf([&](const IdleConnection& c) {
            if (!key.isEmpty() && c.key != key)
                return false;
            closing << c.db;
            return true;
        });
    }
    {
        QMutexLocker lock(&g_layoutMutex);
        g_layouts.removeIf([&](const QHash<LayoutKey, Database::Layout>::iterator& it) { return key.isEmpty() || it.key().file == key; });
    }
    for (sqlite3* db : std::as_const(closing))
        sqlite3_close_v2(db);
    return int(closing.size());
}

void SetIdleConnectionLifetime(int milliseconds)
{
    IdlePool& pool = idlePool();
    QMutexLocker lock(&pool.mutex);
    pool.lifetimeMs = milliseconds;
    // A sweep planned for the old lifetime may come too late: the next
    // release plans one for the new.
    pool.sweepPlanned = false;
}

int IdleConnectionCount(const QString& path)
{
    const QString key = connectionKey(path);
    IdlePool& pool = idlePool();
    QMutexLocker lock(&pool.mutex);
    return int(std::count_if(pool.idle.cbegin(), pool.idle.cend(), [&](const IdleConnection& c) { return c.key == key; }));
}

// A super-journal ties together the journals of a transaction over several files, and each of
// those journals holds its name. While a hot journal names it, the file must stay: if it were
// gone, SQLite would take the transaction as committed and not roll that database back. Only
// journals in this folder are read, so the databases that share transactions must lie in it
// together.
int RemoveOrphanSuperJournals(const QString& folder)
{
    const QDir dir(folder);
    QList<QByteArray> journals;
    // Only a journal that starts with the journal magic can be hot; one whose
    // header was zeroed or never written is ignored by the engine, whatever
    // names are still in its bytes.
    static const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    for (const QFileInfo& j : dir.entryInfoList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden)) {
        QFile f(j.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            return 0; // a journal that can't be read might name any of them
        const QByteArray bytes = f.readAll();
        if (bytes.startsWith(magic))
            journals << bytes;
    }
    int removed = 0;
    for (const QFileInfo& mj : dir.entryInfoList({QStringLiteral("*-mj*")}, QDir::Files | QDir::Hidden)) {
        const QByteArray name = QFile::encodeName(mj.fileName());
        // Looks for the name anywhere in the journal's bytes. A chance match only keeps a file
        // that could have gone, which does no harm.
        const bool named = std::any_of(journals.cbegin(), journals.cend(), [&](const QByteArray& j) { return j.contains(name); });
        if (!named && QFile::remove(mj.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

// SQLite's bracket quoting has no way to write a closing bracket inside a name, so such a name
// can't be quoted and is refused. A zero character would end the SQL text early. Other signs,
// spaces and quotes included, stand as they are between the brackets.
QString quoteIdentifier(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || name.contains(QChar(0)))
        throw QbxError(QbxError::InvalidProcedureCall,
                       QStringLiteral("The name ''") + name + QStringLiteral("'' can't be used as the name of a table or field"),
                       trailLine());
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// Puts LikeEscape before each wildcard and before the escape itself, so the text matches only
// itself. The result works only where the same escape is given, in the ESCAPE clause or to
// likeMatches.
QString likeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == QLatin1Char('*') || c == QLatin1Char('%') || c == QLatin1Char('?') || c == QLatin1Char('_') || c == LikeEscape)
            out += LikeEscape;
        out += c;
    }
    return out;
}

// Builds the form for which matchItems has its quick search. An empty text gives two runs, which
// are merged into one and match every value.
QString likeContains(const QString& text)
{
    return QLatin1Char('*') + likeLiteral(text) + QLatin1Char('*');
}


// Runs the same compiling and matching as the SQL function, so a test made in C++ agrees with what
// a query would find.
bool likeMatches(const QString& pattern, const QString& value, QChar escape)
{
    // Both sides case-folded and taken as whole code points, so that "?"
    // never matches half of a surrogate pair.
    const uint esc = foldedEscape(escape);
    return matchItems(compilePattern(pattern.toCaseFolded().toUcs4(), esc), value.toCaseFolded().toUcs4());
}

// Begins with a space so it can be added straight to a query. The collation is registered for each
// connection by configure(), so the clause works only on connections opened here. A field name
// that can't be quoted raises.
QString orderByClause(const QString& field)
{
    return QStringLiteral(" ORDER BY ") + quoteIdentifier(field) + QStringLiteral(" COLLATE ") + QLatin1String(CollationName);
}

// Reduces the result to -1, 0 or 1. It is also the fallback of collateNoCase for text that isn't
// well-formed, so a change here must keep the order used there.
int compareNoCase(QStringView a, QStringView b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// --- Database ---------------------------------------------------------------

Database::Database(const QString& path, OpenMode mode) { open(path, mode); }

Database::~Database() { closeQuietly(); }

Database::Database(Database&& other) noexcept : m_db(other.m_db), m_path(std::move(other.m_path)), m_mode(other.m_mode)
{
    other.m_db = nullptr;
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        closeQuietly();
        m_db = other.m_db;
        m_path = std::move(other.m_path);
        m_mode = other.m_mode;
        other.m_db = nullptr;
    }
    return *this;
}

void Database::open(const QString& path, OpenMode mode)
{
    if (m_db)
        close();
    m_path = path;
    const QFileInfo info(path);
    if (mode != OpenMode::Create && !info.exists())
        throw engineError(CouldNotFindFile, QStringLiteral("Could not find the database file ") + fileLabel(path));
    if (info.exists() && !info.isFile())
        throw engineError(CouldNotOpenFile, QStringLiteral("The database file ") + fileLabel(path) + QStringLiteral(" isn't a file"));

    m_mode = mode;
    if (mode != OpenMode::Create && takeIdle(path, mode))
        return;

    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    sqlite3* db = nullptr;
    UseProgramFiles();
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        if (db)
            sqlite3_close_v2(db);
        throw engineFailure(rc, message, QStringLiteral("open"), {path});
    }
    m_db = db;
    countConnection(m_path, 1);
    try {
        setUp();
        checkFile();
        if (mode != OpenMode::ReadOnly && isReadOnly())
            throw engineError(DatabaseReadOnly, QStringLiteral("The database file ") + fileLabel(path)
                                                    + QStringLiteral(" is read-only, so no change can be stored in it"));
    } catch (...) {
        closeQuietly();
        throw;
    }
}

bool Database::takeIdle(const QString& path, OpenMode mode)
{
    const QString key = connectionKey(path);
    for (;;) {
        sqlite3* db = nullptr;
        {
            IdlePool& pool = idlePool();
            QMutexLocker lock(&pool.mutex);
            for (qsizetype i = pool.idle.size() - 1; i >= 0; --i)
                if (pool.idle[i].key == key && pool.idle[i].mode == mode) {
                    db = pool.idle.takeAt(i).db;
                    break;
                }
        }
        if (!db)
            return false;
        // Another file in its place, or one that can no longer be written:
        // a fresh open judges it.
        if (fileHasMoved(db) || (mode == OpenMode::ReadWrite && ::access(QFile::encodeName(path).constData(), W_OK) != 0)) {
            sqlite3_close_v2(db);
            continue;
        }
        m_db = db;
        countConnection(m_path, 1);
        try {
            checkFile();
            return true;
        } catch (...) {
            // What the file has become is reported by a fresh open.
            closeQuietly();
        }
    }
}

void Database::release() noexcept
{
    if (!m_db)
        return;
    // Only a connection as it was opened: nothing of a transaction, a
    // statement or an attached file is carried to its next user.
    const bool keep = m_mode != OpenMode::Create && sqlite3_get_autocommit(m_db) != 0 && !sqlite3_next_stmt(m_db, nullptr)
                   && m_attached.isEmpty() && !sqlite3_db_name(m_db, 2);
    if (!keep) {
        closeQuietly();
        return;
    }
    sqlite3* db = m_db;
    m_db = nullptr;
    countConnection(m_path, -1);
    // A few cached pages stay (the engine checks them against the file's
    // change counter before it uses them again); a large cache, a whole
    // list's read, is let go.
    int cacheUsed = 0, highest = 0;
    if (sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &cacheUsed, &highest, 0) != SQLITE_OK || cacheUsed > IdleCacheBytes)
        sqlite3_db_release_memory(db);
    QList<sqlite3*> closing;
    try {
        const QString key = connectionKey(m_path);
        IdlePool& pool = idlePool();
        QMutexLocker lock(&pool.mutex);
        pool.idle.append({db, key, m_mode, steadyMs()});
        db = nullptr;
        // The oldest go beyond a few of the file and a few in all.
        qsizetype ofFile = std::count_if(pool.idle.cbegin(), pool.idle.cend(), [&](const IdleConnection& c) { return c.key == key; });
        for (qsizetype i = 0; ofFile > MaxIdlePerFile; ++i)
            if (pool.idle[i].key == key) {
                closing << pool.idle.takeAt(i--).db;
                --ofFile;
            }
        while (pool.idle.size() > MaxIdle)
            closing << pool.idle.takeFirst().db;
        planSweep(pool);
    } catch (...) {
        if (db)
            sqlite3_close_v2(db);
    }
    for (sqlite3* c : std::as_const(closing))
        sqlite3_close_v2(c);
}

void Database::setUp()
{
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 2000);
    int rc = sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (rc != SQLITE_OK)
        raise(rc, QStringLiteral("trusted_schema"));

    rc = sqlite3_create_collation_v2(m_db, CollationName, SQLITE_UTF8, nullptr, &collateNoCase, nullptr);
    if (rc != SQLITE_OK)
        raise(rc, QStringLiteral("collation"));
    for (int args : {2, 3}) {
        rc = sqlite3_create_function_v2(m_db, "like", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                        &likeFunction, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            raise(rc, QStringLiteral("like"));
    }
}

void Database::checkFile()
{
    // Reading the schema version reads the file's header: a file that is no
    // database (garbage, a file of another program) fails here, before
    // anything could be written to it.
    try {
        scalar(QStringLiteral("PRAGMA schema_version"));
    } catch (QbxError& e) {
        if (e.number() == CantOpenDatabase)
            e.setDescription(notADatabase(m_path));
        throw;
    }

    const QString journal = scalar(QStringLiteral("PRAGMA journal_mode=DELETE")).toString();
    if (journal.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw engineError(CouldNotOpenFile, QStringLiteral("The database file ") + fileLabel(m_path)
                                                + QStringLiteral(" couldn't be put into rollback-journal mode (it reports ''") + journal
                                                + QStringLiteral("'')"));
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
    if (scalar(QStringLiteral("PRAGMA synchronous")).toInt() == 0)
        throw engineError(CouldNotOpenFile, QStringLiteral("The database file ") + fileLabel(m_path)
                                                + QStringLiteral(" refuses synchronous writes"));
}

// Is used where nothing may be thrown: the destructor, the move assignment and the clean-up after
// a failed open. If statements are still unfinished, SQLite keeps the connection until the last of
// them is finalized.
void Database::closeQuietly() noexcept
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        countConnection(m_path, -1);
    }
}

void Database::close()
{
    if (!m_db)
        return;
    sqlite3* db = m_db;
    // Handle and count are given up before the result is known, so a failed close isn't tried
    // again by the destructor. For the same reason the message below comes from the code and not
    // from the handle.
    m_db = nullptr;
    countConnection(m_path, -1);
    const int rc = sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        throw engineFailure(rc, QString::fromUtf8(sqlite3_errstr(rc)), QStringLiteral("close"), {m_path});
}

// Reports what SQLite really got, not the mode asked for. A closed database answers false.
bool Database::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

// Never returns. The message is read first, because a later call on the same connection would
// replace it.
void Database::raise(int code, const QString& what) const
{
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    // Name the file the statement worked on: the file an ATTACH names; an
    // attached database when the statement names it; every file of the
    // connection for the end of a transaction that spans several.
    QStringList files;
    if (!m_attaching.isEmpty())
        files << m_attaching;
    // Recognizes an attached database only by its bracketed alias followed by a dot, the form
    // quoteIdentifier gives: "SELECT * FROM [old].[T]" names the file attached as old. The first
    // match ends the search.
    for (const auto& [alias, path] : m_attached)
        if (files.isEmpty() && what.contains(quoteIdentifier(alias) + QLatin1Char('.')))
            files << path;
    const QString verb = what.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    // A commit writes to all files of the connection, and SQLite doesn't say which one failed, so
    // all are passed on and the message speaks of one of them.
    if (files.isEmpty() && !m_attached.isEmpty() && (verb == QLatin1String("COMMIT") || verb == QLatin1String("END"))) {
        files << m_path;
        for (const auto& attached : m_attached)
            files << attached.second;
    }
    // Without any better hint the main file is named, so the list handed on is never empty.
    if (files.isEmpty())
        files << m_path;
    throw engineFailure(code, message, what, files);
}

// Can run several statements in one text and drops any rows they give. The overload with values
// goes through Statement and takes exactly one.
void Database::exec(const QString& sql)
{
    if (!m_db)
        throw engineError(QbxError::InvalidProcedureCall, QStringLiteral("The database isn't open"));
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // SQLite allocates this text and leaves freeing it to the caller. It isn't needed further, as
    // raise() reads the message from the connection.
    if (error)
        sqlite3_free(error);
    if (rc != SQLITE_OK)
        raise(rc, sql);
}

int Database::exec(const QString& sql, const QVariantList& values)
{
    Statement s(*this, sql);
    s.bindAll(values);
    return s.run();
}

Statement Database::prepare(const QString& sql) { return Statement(*this, sql); }

// Gives an invalid QVariant both when there is no row and when the value is NULL. The statement is
// finalized on return, so no read lock stays behind.
QVariant Database::scalar(const QString& sql, const QVariantList& values)
{
    Statement s(*this, sql);
    s.bindAll(values);
    if (!s.step() || s.columnCount() == 0)
        return QVariant();
    return s.value(0);
}

qint64 Database::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
int Database::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }
// SQLite leaves autocommit mode between BEGIN and the end of the transaction. Some errors, such as
// a full disk, make it roll back by itself, and then this is false again.
bool Database::inTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }

// The schema name can't be bound as a value, so it is quoted, while the view's name is bound. The
// comparison is exact, so the name must be given in the case it was created with.
bool Database::viewExists(const QString& view, const QString& schema)
{
    return scalar(QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(schema)
                      + QStringLiteral(".sqlite_master WHERE type = 'view' AND name = ?"),
                  {view})
               .toInt()
        > 0;
}

bool Database::tableExists(const QString& table, const QString& schema)
{
    return scalar(QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(schema)
                      + QStringLiteral(".sqlite_master WHERE type = 'table' AND name = ?"),
                  {table})
               .toInt()
        > 0;
}

QList<Database::Column> Database::columns(const QString& table, const QString& schema)
{
    QList<Column> out;
    Statement s(*this, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?, ?) ORDER BY cid"));
    s.bind(1, table).bind(2, schema);
    while (s.step())
        out.push_back({s.text(0), s.text(1), s.int64(2) != 0});
    return out;
}

// Returns the CREATE TABLE text as SQLite stored it, or an empty string when there is no such
// table.
QString Database::tableDefinition(const QString& table, const QString& schema)
{
    return scalar(QStringLiteral("SELECT sql FROM ") + quoteIdentifier(schema)
                      + QStringLiteral(".sqlite_master WHERE type = 'table' AND name = ?"),
                  {table})
        .toString();
}

int Database::schemaVersion() { return scalar(QStringLiteral("PRAGMA schema_version")).toInt(); }

Database::Layout Database::layout(const QString& name)
{
    LayoutKey key{connectionKey(m_path), 0, 0, 0, name};
    struct stat st {};
    const bool known = !fileHasMoved(m_db) && ::stat(QFile::encodeName(m_path).constData(), &st) == 0;
    key.device = quint64(st.st_dev);
    key.inode = quint64(st.st_ino);
    if (known) {
        key.schemaVersion = schemaVersion();
        QMutexLocker lock(&g_layoutMutex);
        const auto it = g_layouts.constFind(key);
        if (it != g_layouts.constEnd())
            return *it;
    }
    // The version and the layout from one read, so that they agree.
    const ReadTransaction read(*this);
    key.schemaVersion = schemaVersion();
    Layout out;
    const QString type = scalar(QStringLiteral("SELECT type FROM main.sqlite_master WHERE type IN ('table', 'view') AND name = ?"), {name}).toString();
    if (type == QLatin1String("table"))
        out.kind = Layout::Table;
    else if (type == QLatin1String("view"))
        out.kind = Layout::View;
    if (out.kind != Layout::None)
        out.columns = columns(name);
    if (known) {
        QMutexLocker lock(&g_layoutMutex);
        if (g_layouts.size() >= MaxLayouts)
            g_layouts.clear();
        g_layouts.insert(key, out);
    }
    return out;
}

void KeepSequence(Database& db, const QString& schema, const QString& table, const QVariant& seq)
{
    if (seq.isNull() || !db.tableExists(QStringLiteral("sqlite_sequence"), schema))
        return;
    const QString sequence = quoteIdentifier(schema) + QStringLiteral(".sqlite_sequence");
    db.exec(QStringLiteral("INSERT INTO ") + sequence + QStringLiteral(" (name, seq) SELECT ?, 0 WHERE NOT EXISTS (SELECT 1 FROM ") + sequence
                + QStringLiteral(" WHERE name = ?)"),
            {table, table});
    db.exec(QStringLiteral("UPDATE ") + sequence + QStringLiteral(" SET seq = max(seq, ?) WHERE name = ?"), {seq, table});
}

void Database::attachToRead(const QString& path, const QString& alias)
{
    if (!QFileInfo(path).isFile())
        throw engineError(CouldNotFindFile, QStringLiteral("Could not find the database file ") + fileLabel(path));
    // Errors of the ATTACH itself name the file being attached.
    m_attaching = path;
    try {
        exec(QStringLiteral("ATTACH DATABASE ? AS ") + quoteIdentifier(alias), {path});
    } catch (QbxError& e) {
        m_attaching.clear();
        if (e.number() == CantOpenDatabase)
            e.setDescription(notADatabase(path));
        throw;
    }
    m_attaching.clear();
    m_attached.append({alias, path});
}

void Database::attach(const QString& path, const QString& alias)
{
    attachToRead(path, alias);
    try {
        try {
            scalar(QStringLiteral("PRAGMA ") + quoteIdentifier(alias) + QStringLiteral(".schema_version"));
        } catch (QbxError& e) {
            if (e.number() == CantOpenDatabase)
                e.setDescription(notADatabase(path));
            throw;
        }
        const QString journal =
            scalar(QStringLiteral("PRAGMA ") + quoteIdentifier(alias) + QStringLiteral(".journal_mode=DELETE")).toString();
        if (journal.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
            throw engineError(CouldNotOpenFile, QStringLiteral("The database file ") + fileLabel(path)
                                                    + QStringLiteral(" couldn't be put into rollback-journal mode"));
        if (sqlite3_db_readonly(m_db, alias.toUtf8().constData()) == 1 && !isReadOnly())
            throw engineError(DatabaseReadOnly, QStringLiteral("The database file ") + fileLabel(path)
                                                    + QStringLiteral(" is read-only, so no change can be stored in it"));
    } catch (...) {
        try {
            detach(alias);
        } catch (...) {
        }
        throw;
    }
}

// Tests for other users by taking a lock and giving it back without changing anything. If another
// program holds the file, the wait set in configure() runs out and the error RecordLocked is
// raised. It can't be called inside a transaction, since SQLite doesn't nest BEGIN.
void Database::confirmNotInUse()
{
    if (isReadOnly()) {
        // Only a read lock can be had: it is refused while another program
        // writes the file.
        exec(QStringLiteral("BEGIN"));
        // A plain BEGIN takes no lock until the first read, so something has to be read here.
        scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } else {
        // Is granted only when no other connection is reading or writing, so it finds readers as
        // well as writers.
        exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    exec(QStringLiteral("ROLLBACK"));
}

void Database::detach(const QString& alias)
{
    exec(QStringLiteral("DETACH DATABASE ") + quoteIdentifier(alias));
    // Reached only when DETACH succeeded, so an alias stays listed as long as SQLite still has it.
    m_attached.removeIf([&](const QPair<QString, QString>& a) { return a.first == alias; });
}

// --- Statement --------------------------------------------------------------

Statement::Statement(Database& db, const QString& sql) : m_db(&db), m_sql(sql)
{
    // The statement keeps a pointer to this Database and uses it for errors and change counts, so
    // the object has to outlive it and stay where it is.
    if (!db.handle())
        throw engineError(QbxError::InvalidProcedureCall, QStringLiteral("The database isn't open"));
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        m_stmt = nullptr;
        db.raise(rc, sql);
    }
    // SQLite reports success but gives no statement for a text that is empty or holds only a
    // comment.
    if (!m_stmt)
        throw engineFailure(SQLITE_ERROR, QStringLiteral("The query text holds no statement"), sql, {db.path()});
    // The tail points into the local text just after the first statement. "SELECT 1; " leaves only
    // blanks and passes, while "SELECT 1; SELECT 2" is refused rather than having its second half
    // ignored.
    if (tail && QByteArray(tail).trimmed().size() > 0) {
        // The destructor doesn't run for an object whose constructor throws, so the statement is
        // freed by hand.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw engineFailure(SQLITE_ERROR, QStringLiteral("Only one statement may be prepared at a time"), sql, {db.path()});
    }
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt), m_sql(std::move(other.m_sql))
{
    // Only one object may finalize the statement, so the source lets go of it.
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_sql = std::move(other.m_sql);
        other.m_stmt = nullptr;
    }
    return *this;
}

// ROW and DONE are results and not errors. The word put before the SQL shows in the error's detail
// which step failed.
void Statement::check(int code, const char* what) const
{
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        m_db->raise(code, QString::fromLatin1(what) + QStringLiteral(": ") + m_sql);
}

// Parameters count from 1. SQLite refuses new values on a statement that has been stepped, so
// reset() must come first when it is used again.
Statement& Statement::bind(int index, const QVariant& value)
{
    if (!m_stmt)
        throw engineError(QbxError::InvalidProcedureCall, QStringLiteral("The statement isn't prepared"));
    int rc;
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double: case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            // The bytes live in a local variable that ends with this block, so SQLite is told to
            // make its own copy. The same holds for the texts below.
            rc = sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            // Stored as yyyy-MM-dd, in which the order of the texts is also the order of the
            // dates.
            const QByteArray t = value.toDate().toString(Qt::ISODate).toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    check(rc, "bind");
    return *this;
}

Statement& Statement::bindAll(const QVariantList& values)
{
    // SQLite treats a parameter without a value as NULL and says nothing. Comparing the counts
    // turns a forgotten value into an error before anything runs.
    if (m_stmt && sqlite3_bind_parameter_count(m_stmt) != values.size()) {
        QbxError e = engineError(QbxError::InvalidProcedureCall, QStringLiteral("The statement takes %1 values, but %2 were given")
                                                                     .arg(sqlite3_bind_parameter_count(m_stmt))
                                                                     .arg(values.size()));
        e.setDetail(m_sql.trimmed());
        throw e;
    }
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
    return *this;
}

// Sets all parameters back to NULL. A reset alone keeps the earlier values.
void Statement::clearBindings()
{
    if (m_stmt)
        check(sqlite3_clear_bindings(m_stmt), "clear");
}

// True means that a row is ready to be read, false that the statement has finished.
bool Statement::step()
{
    if (!m_stmt)
        throw engineError(QbxError::InvalidProcedureCall, QStringLiteral("The statement isn't prepared"));
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The step's error is also reported by reset; reset so the statement can
    // be used again, and report the step's own code.
    sqlite3_reset(m_stmt);
    m_db->raise(rc, m_sql);
}

// Steps to the end, dropping any rows. SQLite changes its count only for INSERT, UPDATE and
// DELETE, so after another kind of statement the number is left over from an earlier one.
int Statement::run()
{
    while (step()) {
    }
    return sqlite3_changes(m_db->handle());
}

void Statement::reset()
{
    // SQLite's reset repeats the error of the last step. Since step() already resets after a
    // failure, that error isn't raised a second time here.
    if (m_stmt)
        check(sqlite3_reset(m_stmt), "reset");
}

int Statement::columnCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

QString Statement::columnName(int column) const
{
    const char* n = m_stmt ? sqlite3_column_name(m_stmt, column) : nullptr;
    return n ? QString::fromUtf8(n) : QString();
}

// Only a column taken straight from a table has a declared type; for an expression such as
// count(*) the result is an empty string.
QString Statement::columnDeclaredType(int column) const
{
    const char* t = m_stmt ? sqlite3_column_decltype(m_stmt, column) : nullptr;
    return t ? QString::fromUtf8(t) : QString();
}

bool Statement::isNull(int column) const
{
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// Goes by the type of the value stored in this row, not by the column's declaration, so one column
// may give different types in different rows. NULL gives an invalid QVariant.
QVariant Statement::value(int column) const
{
    if (!m_stmt)
        return QVariant();
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT: return QVariant(text(column));
    case SQLITE_BLOB: {
        const void* b = sqlite3_column_blob(m_stmt, column);
        return QVariant(QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(m_stmt, column)));
    }
    default: return QVariant();
    }
}

QString Statement::text(int column) const
{
    if (!m_stmt)
        return QString();
    // The text is asked for before its length, as this call may convert a number and the length
    // has to be that of the result.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!t)
        return QString();
    // Passing the length keeps characters after an embedded zero, where a plain C string would
    // stop.
    return QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView Statement::utf8(int column) const
{
    if (!m_stmt)
        return {};
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return t ? QByteArrayView(t, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
}

// NULL gives 0 as well, so isNull() is needed where the difference matters.
qint64 Statement::int64(int column) const { return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0; }

QVariantList Statement::row() const
{
    QVariantList out;
    for (int i = 0; i < columnCount(); ++i)
        out << value(i);
    return out;
}

// --- Transaction ------------------------------------------------------------

ReadTransaction::ReadTransaction(Database& db)
{
    if (!db.inTransaction()) {
        db.exec(QStringLiteral("BEGIN"));
        m_db = &db;
    }
}

ReadTransaction::~ReadTransaction()
{
    // Ends the read, letting the lock go (never throws: a failed end leaves
    // the engine to end it when the connection closes, and release() then
    // closes it rather than keep it idle).
    if (m_db && m_db->handle())
        sqlite3_exec(m_db->handle(), "COMMIT", nullptr, nullptr, nullptr);
}

Transaction::Transaction(Database& db) : m_db(db)
{
    // SQLite can't nest BEGIN, so a transaction inside another becomes a savepoint. Code that
    // opens its own Transaction thus works both alone and as part of a larger change.
    if (db.inTransaction()) {
        static std::atomic<int> counter{0};
        // Each savepoint gets a new number (qbx_sp_1, then qbx_sp_2), so a release or rollback
        // can't hit another one by name. The counter is shared by all connections and is atomic
        // for use from several threads.
        m_savepoint = QStringLiteral("qbx_sp_%1").arg(++counter);
        db.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
    } else {
        // Takes the write lock at the start. If another program is writing, this fails before any
        // work is done instead of at the first change.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

Transaction::~Transaction()
{
    // Nothing to undo after a commit, or when the connection was closed first.
    if (m_done || !m_db.handle())
        return;
    // Never throws: a failed rollback leaves the engine to undo the
    // transaction when the connection closes.
    const QByteArray sql = m_savepoint.isEmpty()
        ? QByteArray("ROLLBACK")
        : (QStringLiteral("ROLLBACK TO ") + m_savepoint + QStringLiteral("; RELEASE ") + m_savepoint).toUtf8();
    // Calls SQLite directly because Database::exec would throw. ROLLBACK TO undoes the changes but
    // leaves the savepoint in place, and the RELEASE after it removes that too, so the outer
    // transaction goes on as it was before.
    sqlite3_exec(m_db.handle(), sql.constData(), nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    if (m_done)
        return;
    // Releasing a savepoint only hands its changes to the transaction around it; they are stored
    // for good when the outermost one commits.
    m_db.exec(m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    // Set only after success. If the commit raises, the destructor still rolls back.
    m_done = true;
}

} // namespace Engine
