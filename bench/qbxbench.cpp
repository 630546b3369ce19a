// qbxbench generate <program folder> <works>
//     Builds a data folder of realistic size through the program's own
//     database creation: works (Current.mdb), a tenth of them as historic
//     works, markets, contacts, resources and both association tables.
// qbxbench run <program folder> [repeats]
//     Times opening the works record set sorted by Title (all records and
//     the three filters) against the bare engine running the full query and
//     reading every row, and measures what an open record set holds.
#include "datastore/Engine.h"
#include "datastore/Schema.h"
#include "datastore/frmCreateDatabases.h"
#include "shell/CodeMod.h"
#include "shell/ProgramState.h"
#include "views/RecordSet.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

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

long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : -1; // resident pages of 4 KiB
}

double bestOf(int repeats, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// The bare engine: the full query with SQLite's own NOCASE and LIKE ("%"),
// every column of every row read as text.
long long rawQuery(const QString& path, const QString& where)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = (QStringLiteral("SELECT * FROM [Current] ") + where + QStringLiteral(" ORDER BY [Title] COLLATE NOCASE")).toUtf8();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw query failed: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
    long long rows = 0, bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            sqlite3_column_text(s, c);
            bytes += sqlite3_column_bytes(s, c);
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows + (bytes == -1); // keep the reads
}

// The sqlite3 command-line tool running the same query, output discarded.
double cliQuery(const QString& path, const QString& where, int repeats)
{
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (cli.isEmpty())
        return -1;
    const QString sql = QStringLiteral("SELECT * FROM [Current] ") + where + QStringLiteral(" ORDER BY [Title] COLLATE NOCASE;");
    return bestOf(repeats, [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(cli, {QStringLiteral("-readonly"), path, sql});
        p.waitForFinished(-1);
    });
}

int run(const QString& folder, int repeats)
{
    ProgramState st(folder);
    const QString path = CodeMod::CreateDataFolderPathname(QStringLiteral("Current.mdb"));
    struct Case {
        const char* name;
        QString where;    // the program's filter
        QString rawWhere; // the same with SQLite's own LIKE
    };
    const QList<Case> cases = {
        {"all records", QString(), QString()},
        {"only submitted", QStringLiteral(" WHERE [Submitted] LIKE '*/*/*' OR [Submitted] LIKE 'Yes' "),
         QStringLiteral(" WHERE [Submitted] LIKE '%/%/%' OR [Submitted] LIKE 'Yes' ")},
        {"only incomplete", QStringLiteral(" WHERE [Status] LIKE 'I' OR [Status] LIKE 'Incomplete' "),
         QStringLiteral(" WHERE [Status] LIKE 'I' OR [Status] LIKE 'Incomplete' ")},
        {"only complete", QStringLiteral(" WHERE [Status] LIKE 'C' OR [Status] LIKE 'Complete' "),
         QStringLiteral(" WHERE [Status] LIKE 'C' OR [Status] LIKE 'Complete' ")},
    };

    int total = 0;
    {
        Views::RecordSet rs(path, QStringLiteral("Current"), Views::Where(), QStringLiteral("Title"));
        total = rs.recordCount();
    }
    std::printf("\nCurrent.mdb: %d works, sorted by Title (best of %d, milliseconds)\n", total, repeats);
    std::printf("%-16s %8s %12s %12s %12s %12s %10s\n", "query", "rows", "open set", "+1st screen", "raw C API",
                "sqlite3 CLI", "rowsRead");
    for (const Case& c : cases) {
        int rows = 0, read = -1;
        const double open = bestOf(repeats, [&] {
            Views::RecordSet rs(path, QStringLiteral("Current"), Views::Where::constant(c.where), QStringLiteral("Title"));
            rows = rs.recordCount();
            read = rs.rowsRead();
        });
        const double screen = bestOf(repeats, [&] {
            Views::RecordSet rs(path, QStringLiteral("Current"), Views::Where::constant(c.where), QStringLiteral("Title"));
            for (int r = 0; r < std::min(40, rs.recordCount()); ++r)
                for (int f = 0; f < rs.fieldCount(); ++f)
                    rs.value(r, f);
        });
        long long rawRows = 0;
        const double raw = bestOf(repeats, [&] { rawRows = rawQuery(path, c.rawWhere); });
        const double cli = cliQuery(path, c.rawWhere, repeats);
        std::printf("%-16s %8d %12.1f %12.1f %12.1f %12.1f %10d%s\n", c.name, rows, open, screen, raw, cli, read,
                    rawRows == rows ? "" : "  (raw row count differs!)");
    }

    // What an open set holds: the keys only.
    const long before = rssKiB();
    Views::RecordSet rs(path, QStringLiteral("Current"), Views::Where(), QStringLiteral("Title"));
    const long after = rssKiB();
    std::printf("\nopen set of %d rows: rowsRead() = %d after open; keys %zu KiB; RSS %ld KiB -> %ld KiB (+%ld KiB)\n",
                rs.recordCount(), rs.rowsRead(), size_t(rs.recordCount()) * sizeof(qint64) / 1024, before, after, after - before);
    for (int r = 0; r < rs.recordCount(); ++r)
        for (int f = 0; f < rs.fieldCount(); ++f)
            rs.value(r, f);
    const long full = rssKiB();
    std::printf("after reading every row's values: rowsRead() = %d; RSS %ld KiB (+%ld KiB over the open set)\n", rs.rowsRead(),
                full, full - after);
    if (rs.recordCount() > 0 && rs.rowsRead() != rs.recordCount())
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("generate"))
        return generate(QDir(args[2]).absolutePath(), args[3].toInt());
    if (args.size() >= 3 && args[1] == QLatin1String("run"))
        return run(QDir(args[2]).absolutePath(), args.size() >= 4 ? args[3].toInt() : 3);
    std::fprintf(stderr, "usage: qbxbench generate <folder> <works> | qbxbench run <folder> [repeats]\n");
    return 2;
}
