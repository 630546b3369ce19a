// qbxbench generate <program folder> <works>
//     Builds a data folder of realistic size through the program's own
//     database creation: works (Current.mdb), a tenth of them as historic
//     works, markets, contacts, resources and both association tables.
// qbxbench run <program folder> [repeats]
//     For each query over the works (three sort fields, the three View
//     filters, a Find over Title): the median and spread (min-max) of
//     `repeats` runs of the program's first screen and of its full key list,
//     against the floors the bare SQLite C API sets for the same query; then
//     the process memory as one record set is opened and read through.
// qbxbench window <program folder> [repeats] [sort field, default Title]
//     The user's wait: a main window on the folder, the Current works window
//     opened from the toolbar until its grid has painted its first rows;
//     then a key (Down, Page Down, Ctrl+End) or a wheel turn on the grid the
//     moment its first rows show, until the grid has painted the answer,
//     beside the same gesture once the whole key list has arrived.
#include "BenchSupport.h"
#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "views/MenuMod.h"
#include "base/ProgramState.h"
#include "app/frmMain.h"
#include "grid/ChildWindow.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"
#include "views/Search.h"
#include "views/frmWorks.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <QTableView>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

// =============================================================================
// ADAPTERS to the record set's API. The only two places that know how the
// program's record set delivers its first screen and its whole key list;
// change these (and nothing else) when that API changes.
// =============================================================================

// How many rows the first screen shows: the set opens with the keys of its
// first screen, the rest arrive from its worker.
int firstScreenRows(Views::RecordSet& rs)
{
    return std::min(64, rs.loadedCount());
}

// Returns once the record set's whole key list is known (recordCount() is
// final).
void waitForAllKeys(Views::RecordSet& rs)
{
    rs.waitForKeys();
}

// =============================================================================

namespace {

// --- data ---------------------------------------------------------------------

const char* const Words[] = {
    "river", "Night", "garden", "Stone", "winter", "Letter", "silver", "Harbor", "shadow", "Orchard", "glass",
    "Mountain", "paper", "Lantern", "quiet", "Summer", "salt", "Meadow", "iron", "Window", "échos", "Über", "crow",
    "Ember", "tide", "Willow", "ashes", "Bridge", "hollow", "Violet", "north", "Kettle", "ñandú", "Fable", "rust",
    "Canyon", "velvet", "Thunder", "lace", "Ocean"};
const char* const Genres[] = {"Poetry", "short story", "Essay", "novel", "Article", "play", "Memoir", "review"};
const char* const Cities[] = {"Boston", "Chicago", "Denver", "Austin", "Portland", "Seattle", "Atlanta", "Phoenix"};
const char* const States[] = {"MA", "IL", "CO", "TX", "OR", "WA", "GA", "AZ"};
const char* const FirstNames[] = {"Ann", "Ben", "Carla", "Dev", "Elena", "Frank", "Grace", "Hiro", "Ines", "Jon"};
const char* const LastNames[] = {"Smith", "Ólafsson", "Nguyen", "Garcia", "Brown", "Kowalski", "Li", "Martin", "Okafor", "Weber"};

struct Rng {
    std::mt19937 gen{20240611u};
    int below(int n) { return int(gen() % unsigned(n)); }
    template <size_t N> QString pick(const char* const (&list)[N]) { return QString::fromUtf8(list[below(int(N))]); }
    QDate date() { return QDate(1990, 1, 1).addDays(below(35 * 365)); }
    QString words(int n)
    {
        QStringList w;
        for (int i = 0; i < n; ++i)
            w << pick(Words);
        return w.join(QLatin1Char(' '));
    }
};

QString submittedText(Rng& r)
{
    switch (r.below(10)) {
    case 0: case 1: case 2: {
        const QDate d = r.date();
        return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year());
    }
    case 3: return QStringLiteral("Yes");
    case 4: return QStringLiteral("yes");
    case 5: return QStringLiteral("no");
    case 6: return QStringLiteral("pending");
    default: return QString();
    }
}

QString statusText(Rng& r)
{
    static const char* const s[] = {"I", "C", "Incomplete", "Complete", "", ""};
    return QString::fromLatin1(s[r.below(6)]);
}

// Inserts `count` rows through one prepared statement in one transaction.
void bulkInsert(const QString& databaseFile, int count, const std::function<QVariantList(int)>& row)
{
    const QString path = CodeMod::CreateDataFolderPathname(databaseFile);
    Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
    const QString table = Schema::TableNameFor(databaseFile);
    const QList<FieldDef> fields = Schema::FieldsFor(databaseFile);
    QStringList names, marks;
    for (const FieldDef& f : fields) {
        names << Engine::quoteIdentifier(f.name);
        marks << QStringLiteral("?");
    }
    db.exec(QStringLiteral("PRAGMA synchronous=OFF")); // generation only; the program never does this
    Engine::Transaction t(db);
    Engine::Statement s = db.prepare(QStringLiteral("INSERT INTO ") + Engine::quoteIdentifier(table) + QStringLiteral(" (")
                                     + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
                                     + QLatin1Char(')'));
    for (int i = 0; i < count; ++i) {
        s.reset();
        s.bindAll(row(i));
        s.run();
    }
    t.commit();
}

int generate(const QString& folder, int works)
{
    QDir().mkpath(folder);
    ProgramState st(folder);
    for (const QString& file : Schema::DatabaseList()) {
        const QString path = CodeMod::CreateDataFolderPathname(file);
        frmCreateDatabases::CreateDatabaseShell(path, file);
        frmCreateDatabases::CreateTableAppendFields(path, file);
    }
    Rng r;
    const int markets = std::max(10, works / 20);
    const int contacts = markets * 3;
    const int resources = std::max(10, works / 10);
    auto work = [&](int i, qint64 number) {
        return QVariantList{r.date(), r.words(1 + r.below(4)), r.words(2), r.pick(Genres), submittedText(r), statusText(r),
                            r.below(3) ? QString() : r.words(8), qlonglong(number + i)};
    };
    bulkInsert(QStringLiteral("Current.mdb"), works, [&](int i) { return work(i, 1); });
    bulkInsert(QStringLiteral("Historic.mdb"), works / 10, [&](int i) { return work(i, works + 1); });
    bulkInsert(QStringLiteral("Markets.mdb"), markets, [&](int i) {
        return QVariantList{r.words(2) + QStringLiteral(" Press"), r.words(2), QStringLiteral("PO Box %1").arg(i),
                            QStringLiteral("%1 %2 St").arg(100 + i).arg(r.pick(Words)), r.pick(Cities), r.pick(States),
                            QStringLiteral("%1").arg(10000 + r.below(89999)), QStringLiteral("ed%1@example.com").arg(i),
                            QStringLiteral("555-%1").arg(1000 + r.below(8999)), QString(), r.words(5), qlonglong(i + 1)};
    });
    bulkInsert(QStringLiteral("Contacts.mdb"), contacts, [&](int i) {
        return QVariantList{r.pick(FirstNames), r.pick(LastNames), QString(), QString(), r.pick(Cities), r.pick(States),
                            QString(), QStringLiteral("c%1@example.com").arg(i), QString(), QString(), QString(),
                            r.words(2) + QStringLiteral(" Press"), QString::number(1 + i / 3), qlonglong(i + 1)};
    });
    bulkInsert(QStringLiteral("Resource.mdb"), resources, [&](int i) {
        return QVariantList{r.date(), r.words(2), r.words(2), r.words(1), r.words(6), qlonglong(i + 1)};
    });
    bulkInsert(QStringLiteral("MktAssoc.mdb"), works * 2, [&](int) {
        const int market = 1 + r.below(markets);
        return QVariantList{r.date(), r.words(2) + QStringLiteral(" Press"), r.pick(FirstNames) + QLatin1Char(' ') + r.pick(LastNames),
                            QString(), QString(), QString(), r.words(4), QString::number(1 + r.below(works)),
                            QString::number(market), QString::number(1 + r.below(contacts))};
    });
    bulkInsert(QStringLiteral("ResAssoc.mdb"), works / 2, [&](int) {
        return QVariantList{r.date(), r.words(2), r.words(2), r.words(1), QString(), QString::number(1 + r.below(works)),
                            QString::number(1 + r.below(resources))};
    });
    std::printf("generated %d works (+%d historic, %d markets, %d contacts, %d resources, %d + %d associations) in %s\n", works,
                works / 10, markets, contacts, resources, works * 2, works / 2, qPrintable(folder));
    return 0;
}

// --- measuring ------------------------------------------------------------------

// Milliseconds of `repeats` runs: median and spread.
struct Timing {
    double median = 0, min = 0, max = 0;
};

Timing summary(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    return {median, ms.front(), ms.back()};
}

QString shown(const Timing& t)
{
    const auto num = [](double v) { return QString::number(v, 'f', v < 100 ? 1 : 0); };
    return num(t.median) + QStringLiteral(" [") + num(t.min) + QLatin1Char('-') + num(t.max) + QLatin1Char(']');
}

// One line of /proc/self/status ("VmRSS", "VmHWM") in MB.
double statusMB(const char* name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0; // kB
    return -1;
}

// The floor's WHERE: the program's WHERE with SQLite's own LIKE, its
// wildcards "*" and "?" written "%" and "_" (in the quoted constants of the
// View filters, in the bound patterns of a Find; escaped characters kept).
QString likeWildcards(const QString& pattern, bool quotedOnly)
{
    QString out;
    bool inQuote = !quotedOnly;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (quotedOnly && c == QLatin1Char('\''))
            inQuote = !inQuote;
        if (!quotedOnly && c == Engine::LikeEscape && i + 1 < pattern.size()) {
            out += c;
            out += pattern[++i];
            continue;
        }
        out += !inQuote ? c : c == QLatin1Char('*') ? QChar('%') : c == QLatin1Char('?') ? QChar('_') : c;
    }
    return out;
}

Views::Where floorWhere(const Views::Where& w)
{
    Views::Where f = w;
    if (w.values.isEmpty()) {
        f.sql = likeWildcards(w.sql, true);
    } else {
        for (QVariant& v : f.values)
            if (v.typeId() == QMetaType::QString)
                v = likeWildcards(v.toString(), false);
    }
    return f;
}

// The bare engine: the keys of `sql` (one rowid column) with `values` bound,
// on a connection of its own opened read-only, no program function or
// collation registered. Returns how many keys came back.
long long floorKeys(const QString& path, const QString& sql, const QVariantList& values)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        std::exit(2);
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor query failed: %s\n  %s\n", sqlite3_errmsg(db), text.constData());
        std::exit(2);
    }
    std::vector<QByteArray> bound;
    for (int i = 0; i < values.size(); ++i) {
        bound.push_back(values[i].toString().toUtf8());
        sqlite3_bind_text(s, i + 1, bound.back().constData(), int(bound.back().size()), SQLITE_TRANSIENT);
    }
    std::vector<sqlite3_int64> keys;
    while (sqlite3_step(s) == SQLITE_ROW)
        keys.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return (long long)keys.size();
}

struct Case {
    QString name;
    QString sortField;
    Views::Where where; // the program's, as the window runs it
};

QList<Case> benchCases(const QString& path)
{
    // The View menu's filters, as the works window builds them.
    const QString submitted = QStringLiteral(" WHERE [Submitted] LIKE '*/*/*' OR [Submitted] LIKE 'Yes' ");
    const QString incomplete = QStringLiteral(" WHERE [Status] LIKE 'I' OR [Status] LIKE 'Incomplete' ");
    const QString complete = QStringLiteral(" WHERE [Status] LIKE 'C' OR [Status] LIKE 'Complete' ");
    // The Find window over Title, built as the window builds it.
    QList<Views::FieldInfo> title;
    for (const Views::FieldInfo& f : Views::RecordSet::TableFields(path, QStringLiteral("Current")))
        if (f.name == QLatin1String("Title"))
            title << f;
    const QString word = QStringLiteral("river");
    return {
        {QStringLiteral("all, by Title"), QStringLiteral("Title"), Views::Where()},
        {QStringLiteral("all, by Date"), QStringLiteral("Date "), Views::Where()},
        {QStringLiteral("all, by Genre"), QStringLiteral("Genre"), Views::Where()},
        {QStringLiteral("only submitted"), QStringLiteral("Title"), Views::Where::constant(submitted)},
        {QStringLiteral("only incomplete"), QStringLiteral("Title"), Views::Where::constant(incomplete)},
        {QStringLiteral("only complete"), QStringLiteral("Title"), Views::Where::constant(complete)},
        {QStringLiteral("Find '") + word + QStringLiteral("' in Title"), QStringLiteral("Title"),
         Views::CreateSearchWhere(title, word)},
    };
}

// Memory of one record set, by Title, no filter: the process before opening,
// with the whole key list, after reading every value of every row in order.
void measureMemory(const QString& path)
{
    const double idle = statusMB("VmRSS");
    Views::RecordSet rs(path, QStringLiteral("Current"), Views::Where(), QStringLiteral("Title"));
    waitForAllKeys(rs);
    const double opened = statusMB("VmRSS");
    const int rows = rs.recordCount();
    const int fields = rs.fieldCount();
    for (int r = 0; r < rows; ++r)
        for (int f = 0; f < fields; ++f)
            (void)rs.value(r, f);
    const double read = statusMB("VmRSS");
    const double peak = statusMB("VmHWM");
    std::printf("memory, all works by Title (%d rows), process RSS in MB:\n", rows);
    std::printf("  idle (before opening)            %8.1f\n", idle);
    std::printf("  opened, full key list            %8.1f  (+%.1f over idle)\n", opened, opened - idle);
    std::printf("  after reading every row's values %8.1f  (+%.1f over idle, %.0f bytes a row)\n", read, read - idle,
                rows ? (read - idle) * 1048576.0 / rows : 0.0);
    std::printf("  peak (VmHWM) at the end          %8.1f  (+%.1f over idle)\n", peak, peak - idle);
}

int run(const QString& folder, int repeats)
{
    ProgramState st(folder);
    const QString path = CodeMod::CreateDataFolderPathname(QStringLiteral("Current.mdb"));
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "no %s (run qbxbench generate first)\n", qPrintable(path));
        return 2;
    }
    const QList<Case> cases = benchCases(path);

    // Memory first, while the process is still idle (a peak left by the
    // timings would hide the record set's own).
    // The table is read through once so that every measurement finds it in
    // the system's cache.
    const int total = int(floorKeys(path, QStringLiteral("SELECT rowid FROM [Current]"), {}));
    std::printf("\nCurrent.mdb: %d works; %d runs each: median [min-max] in ms; warm system cache\n", total, repeats);
    measureMemory(path);

    const char* const head = "%-22s %8s | %-22s %-22s | %-20s %-20s %-20s\n";
    std::printf("\n");
    std::printf(head, "query", "rows", "first screen", "full keys", "floor first-64", "floor all NOCASE", "floor filter keys");
    std::printf(head, "", "", "(open + 64 rows' values)", "(open until all keys)", "(keys, LIMIT 64)", "(keys, sorted)", "(keys, unsorted)");
    int status = 0;
    for (const Case& c : cases) {
        const Views::Where fw = floorWhere(c.where);
        const QString order = QStringLiteral(" ORDER BY ") + Engine::quoteIdentifier(c.sortField) + QStringLiteral(" COLLATE NOCASE, rowid");
        const QString base = QStringLiteral("SELECT rowid FROM [Current] ") + fw.sql;
        int rows = -1;
        long long first = 0, sorted = 0, filtered = 0;
        const std::function<void()> measures[] = {
            [&] { // the program's first screen
                Views::RecordSet rs(path, QStringLiteral("Current"), c.where, c.sortField);
                const int n = firstScreenRows(rs);
                const int fields = rs.fieldCount();
                for (int r = 0; r < n; ++r)
                    for (int f = 0; f < fields; ++f)
                        (void)rs.value(r, f);
            },
            [&] { // the program's full key list
                Views::RecordSet rs(path, QStringLiteral("Current"), c.where, c.sortField);
                waitForAllKeys(rs);
                rows = rs.recordCount();
            },
            [&] { first = floorKeys(path, base + order + QStringLiteral(" LIMIT 64"), fw.values); },
            [&] { sorted = floorKeys(path, base + order, fw.values); },
            [&] { filtered = floorKeys(path, base, fw.values); },
        };
        // Round by round, every measure once, so that a burst of load on the
        // shared machine falls on the program and its floors alike.
        const int count = c.where.isEmpty() ? 4 : 5;
        std::vector<double> ms[5];
        for (int i = 0; i < repeats; ++i)
            for (int m = 0; m < count; ++m) {
                QElapsedTimer t;
                t.start();
                measures[m]();
                ms[m].push_back(double(t.nsecsElapsed()) / 1e6);
            }
        const Timing screen = summary(ms[0]), keys = summary(ms[1]), floorFirst = summary(ms[2]), floorAll = summary(ms[3]);
        QString floorFilter = QStringLiteral("-");
        if (c.where.isEmpty())
            filtered = sorted;
        else
            floorFilter = shown(summary(ms[4]));

        std::printf("%-22s %8d | %-22s %-22s | %-20s %-20s %-20s\n", qPrintable(c.name), rows, qPrintable(shown(screen)),
                    qPrintable(shown(keys)), qPrintable(shown(floorFirst)), qPrintable(shown(floorAll)), qPrintable(floorFilter));
        if (sorted != rows || filtered != rows || first != std::min(64, rows)) {
            std::printf("  ! the floor found %lld keys (%lld unsorted, %lld in its first screen), the program %d\n", sorted,
                        filtered, first, rows);
            status = 1;
        }
    }
    std::fflush(stdout);
    return status;
}

// --- the user's wait --------------------------------------------------------------


// A user's gesture on the works grid: a key (Down, Page Down, Ctrl+End) to
// the grid, or a wheel turn (one notch down) over its rows.
struct Gesture {
    const char* name;
    Qt::Key key; // Qt::Key_unknown: the wheel
    Qt::KeyboardModifiers modifiers;
    int afterMs = 0; // how long after the first rows show
};
const Gesture Gestures[] = {
    {"Down", Qt::Key_Down, Qt::NoModifier},
    {"Page Down", Qt::Key_PageDown, Qt::NoModifier},
    {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
    {"Ctrl+End 0.5 s later", Qt::Key_End, Qt::ControlModifier, 500},
    {"wheel turn", Qt::Key_unknown, Qt::NoModifier},
};

// From the gesture until the grid has painted its answer, in ms.
double answer(QTableView* view, const Gesture& g)
{
    QElapsedTimer clock;
    clock.start();
    if (g.key == Qt::Key_unknown) {
        const QPoint at = view->viewport()->rect().center();
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    } else {
        QKeyEvent press(QEvent::KeyPress, g.key, g.modifiers);
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, g.key, g.modifiers);
        QApplication::sendEvent(view, &release);
    }
    const QPixmap painted = view->grab();
    (void)painted;
    return double(clock.nsecsElapsed()) / 1e6;
}

int window(const QString& folder, int repeats, const QString& sort)
{
    Bench::prepareProgramFolder(folder);
    Bench::useBenchFont();
    ProgramState st(folder);
    Bench::writeDefaultSettings();
    // The sort order the window opens with, as Databases > Current chose it.
    state().cfg(Cfg::Current, 0) = sort;
    int boxes = 0;
    Bench::answerEveryBox(boxes);

    frmMain main;
    Bench::showMainWindow(main);
    QAction* open = main.item(QStringLiteral("tlbC"));
    if (!open) {
        std::fprintf(stderr, "no toolbar button tlbC\n");
        return 2;
    }

    // The works window opened from the toolbar, once its grid has rows.
    auto openWorks = [&] {
        open->trigger();
        for (;;) {
            QApplication::processEvents();
            Views::frmCurrent* w = Views::frmCurrent::instance();
            if (w && w->isVisible() && w->grid()->view()->model()->rowCount() > 0)
                return w;
            if (boxes) {
                std::fprintf(stderr, "the works window reported a problem\n");
                std::exit(1);
            }
        }
    };

    int rows = 0;
    std::vector<double> waits;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer clock;
        clock.start();
        Views::frmCurrent* w = openWorks();
        // The grid paints its first rows ($QBX_BENCH_GRAB names a file to
        // keep the picture, to see what was timed).
        const QPixmap painted = w->grid()->view()->grab();
        if (qEnvironmentVariableIsSet("QBX_BENCH_GRAB"))
            painted.save(qEnvironmentVariable("QBX_BENCH_GRAB"));
        waits.push_back(double(clock.nsecsElapsed()) / 1e6);
        rows = w->dataSource()->recordset()->recordCount();
        if (!Views::CloseChildWindow(w)) {
            std::fprintf(stderr, "the works window refused to close\n");
            std::exit(1);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        if (Views::frmCurrent::instance()) {
            std::fprintf(stderr, "the works window is still there after closing\n");
            std::exit(1);
        }
    }
    const Timing t = summary(std::move(waits));
    std::printf("\nthe Current works window (%d rows, sorted by %s), toolbar button until the grid has painted its first rows:\n"
                "  %s ms (median [min-max] of %d)\n",
                rows, qPrintable(sort), qPrintable(shown(t)), repeats);
    std::fflush(stdout);

    // Each gesture, on a works window opened afresh, the moment its grid has
    // painted its first rows (the key list still arriving), until the grid
    // has painted the answer; then, in the same round, the same gesture from
    // the same place once the whole list has arrived (the floor). Between
    // the two, the longest the window's thread was busy at a stretch while
    // the list arrived.
    int status = 0;
    std::printf("\na gesture on the works grid until it has painted the answer (ms, median [min-max] of %d):\n"
                "%-20s | %-24s %-24s | %s\n",
                repeats, "gesture", "as the first rows show", "once the list has arrived", "longest busy stretch meanwhile");
    for (const Gesture& g : Gestures) {
        std::vector<double> early, late, stall;
        for (int i = 0; i < repeats; ++i) {
            Views::frmCurrent* w = openWorks();
            QTableView* view = w->grid()->view();
            const QPixmap shownFirst = view->grab();
            (void)shownFirst;
            if (g.afterMs > 0) {
                QElapsedTimer since;
                since.start();
                while (!since.hasExpired(g.afterMs))
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            const bool arriving = !w->dataSource()->recordset()->keysComplete();
            early.push_back(answer(view, g));
            if (!arriving)
                std::printf("  ! the list had arrived before the gesture\n");
            // The rest of the list arrives.
            double longest = 0;
            while (!w->dataSource()->recordset()->keysComplete()) {
                QElapsedTimer busy;
                busy.start();
                QApplication::processEvents(QEventLoop::AllEvents, 5);
                longest = std::max(longest, double(busy.nsecsElapsed()) / 1e6);
            }
            stall.push_back(longest);
            Views::RecordSet* rs = w->dataSource()->recordset();
            const int count = rs->recordCount();
            // (The last record, or the new-row line after it.)
            if (g.key == Qt::Key_End && view->currentIndex().row() < count - 1) {
                std::printf("  ! Ctrl+End left record %d of %d current once the list arrived\n", view->currentIndex().row() + 1,
                            count);
                status = 1;
            }
            // The floor: from the first record, at the top.
            view->setCurrentIndex(view->model()->index(0, std::max(0, view->currentIndex().column())));
            view->scrollToTop();
            QApplication::processEvents();
            const QPixmap atTop = view->grab();
            (void)atTop;
            late.push_back(answer(view, g));
            if (!Views::CloseChildWindow(w)) {
                std::fprintf(stderr, "the works window refused to close\n");
                std::exit(1);
            }
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
        std::printf("%-20s | %-24s %-24s | %s\n", g.name, qPrintable(shown(summary(early))), qPrintable(shown(summary(late))),
                    qPrintable(shown(summary(stall))));
        std::fflush(stdout);
    }
    if (boxes) {
        std::fprintf(stderr, "the works window reported a problem\n");
        status = 1;
    }
    MessageBox::SetResponder(nullptr);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int fromEnv = qEnvironmentVariableIntValue("QBX_BENCH_REPEATS");
    const int repeats = std::max(1, args.size() >= 4 ? args[3].toInt() : fromEnv > 0 ? fromEnv : 5);
    if (args.size() >= 4 && args[1] == QLatin1String("generate"))
        return generate(QDir(args[2]).absolutePath(), args[3].toInt());
    if (args.size() >= 3 && args[1] == QLatin1String("run"))
        return run(QDir(args[2]).absolutePath(), repeats);
    if (args.size() >= 3 && args[1] == QLatin1String("window"))
        return window(QDir(args[2]).absolutePath(), repeats, args.size() >= 5 ? args[4] : QStringLiteral("Title"));
    std::fprintf(stderr, "usage: qbxbench generate <folder> <works> | qbxbench run <folder> [repeats] | "
                         "qbxbench window <folder> [repeats] [sort field]\n(repeats default: $QBX_BENCH_REPEATS or 5)\n");
    return 2;
}
