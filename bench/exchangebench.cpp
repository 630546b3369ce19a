// qbxexchangebench <program folder> [rounds] [import rows] [all]
// qbxexchangebench sheet [rounds] [rows]
//     Export and import of CSV files against the stock sqlite3 shell, in the
//     same rounds, alternating which goes first:
//     - export: Exchange::ExportTable of the folder's Current works (the
//       file written whole and synced) against `sqlite3 -csv -header` writing
//       the same columns of the same rows to a file, plus a sync of it;
//     - import: Exchange::PlanImport and ApplyImport of the first `import
//       rows` (default 100,000) of that export into an empty works table
//       against the shell's `.import --csv --skip 1` of the same file into
//       an empty table of the same definition.
//     - workbooks: Exchange::ExportWorkbook of the same Current works as an
//       OpenDocument spreadsheet (.ods) and as an Excel workbook (.xlsx),
//       each against the program's own CSV export of the same round, with
//       the size of the file; without `all`, the first round's also with
//       its peak above the level of the program just up.
//     - with `all`: first, once, every table of the folder into one
//       workbook of each format (a sheet each), then the CSV export of every
//       table, each with the peak memory above the level once the program
//       is up (the highest of all that ran before it).
//     - sheet: File > Import of a spreadsheet of submissions (a CSV file of
//       `rows` submissions, default 100,000, over 20,000 works and 2,000
//       markets, its headers and answers in a writer's words, its dates day
//       first) into an empty data folder: the survey, the mapping, the plan
//       and the store (works, markets, associations and outcomes created),
//       against the shell's `.import --csv --skip 1` of the same file into
//       one table of as many text columns; and, to show what the engine
//       itself costs, the shell's `.import` of the associations and
//       outcomes the program stored into the tables of their real layout
//       (their indexes, checks and counter) in an empty MktAssoc.mdb.
//     The peak memory of each (resident set, sampled every 5 ms, above the
//     level before it began) is printed beside its time. Median and
//     [min-max] in ms. The folder is only read; the import works in a
//     temporary folder. The data folders come from "qbxbench generate".
#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "exchange/Exchange.h"
#include "exchange/SheetWriter.h"
#include "exchange/SheetImport.h"
#include "datastore/Outcomes.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The resident set once the program is up, before any export.
qint64 g_idleKb = 0;
// The highest resident set any job reached, above g_idleKb, in MB.
double g_peakAboveIdle = 0;

// Runs `job`, returning its time in ms and its peak resident growth in MB.
std::pair<double, double> measured(const std::function<void()>& job)
{
    const qint64 before = residentKb();
    std::atomic<bool> done{false};
    std::atomic<qint64> peak{before};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max<qint64>(peak, residentKb());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QElapsedTimer t;
    t.start();
    job();
    const double ms = t.nsecsElapsed() / 1e6;
    done = true;
    sampler.join();
    const qint64 highest = std::max<qint64>(peak, residentKb());
    g_peakAboveIdle = double(highest - g_idleKb) / 1024.0;
    return {ms, double(highest - before) / 1024.0};
}

void sync(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void shell(const QStringList& args, const QString& output = QString())
{
    QProcess p;
    if (!output.isEmpty())
        p.setStandardOutputFile(output);
    p.start(QStringLiteral("sqlite3"), args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
}

QString spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return QStringLiteral("%1 [%2-%3]").arg(v[v.size() / 2], 0, 'f', 0).arg(v.front(), 0, 'f', 0).arg(v.back(), 0, 'f', 0);
}

QString peakOf(const std::vector<double>& v) { return QString::number(*std::max_element(v.begin(), v.end()), 'f', 1) + QStringLiteral(" MB"); }

// A writer's spreadsheet of submissions, as LibreOffice saves it as CSV.
QByteArray submissionsSheet(int rows)
{
    static const char* const answers[] = {"Form rejection", "declined", "Accepted", "withdrew", "no response", "", "pending",
                                          "Rejected", "personal rejection", "R&R"};
    QByteArray out = "Story,Magazine,Sent,Response,Response Date,Fee,Payment,Notes\r\n";
    out.reserve(rows * 90);
    quint32 seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const QDate first(2005, 1, 1);
    for (int r = 0; r < rows; ++r) {
        const QDate sent = first.addDays(next() % 7000);
        const char* answer = answers[next() % 10];
        const QDate answered = sent.addDays(10 + next() % 200);
        out += "Work " + QByteArray::number(next() % 20000) + ",Market " + QByteArray::number(next() % 2000) + " Review,"
               + sent.toString(QStringLiteral("dd/MM/yyyy")).toLatin1() + ',' + answer + ','
               + (*answer ? answered.toString(QStringLiteral("dd/MM/yyyy")).toLatin1() : QByteArray()) + ','
               + (next() % 10 == 0 ? "3.00" : "") + ',' + (next() % 20 == 0 ? "25.00" : "") + ','
               + (next() % 5 == 0 ? "Sent with a cover letter" : "") + "\r\n";
    }
    return out;
}

int sheetBench(int rounds, int rows)
{
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("submissions.csv"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(submissionsSheet(rows));
    }
    std::vector<double> ours, oursMb, planned, floor, layout;
    qint64 stored = 0;
    for (int r = 0; r < rounds; ++r) {
        QTemporaryDir target;
        ProgramState state(target.path());
        QDir().mkpath(target.filePath(QStringLiteral("QbxFiles")));
        for (const QString& database : Schema::MainDatabaseList()) {
            Engine::Database d(CodeMod::CreateDataFolderPathname(database), Engine::Database::OpenMode::Create);
            d.exec(Schema::CreateTableStatement(Schema::TableNameFor(database), Schema::FieldsFor(database)));
        }
        Outcomes::Upgrade(CodeMod::CreateDataFolderPathname(QString::fromLatin1(Outcomes::DatabaseFile)));
        const QString bare = target.filePath(QStringLiteral("bare.db"));
        shell({bare, QStringLiteral("CREATE TABLE Sheet (Story TEXT, Magazine TEXT, Sent TEXT, Response TEXT, [Response Date] TEXT, "
                                    "Fee TEXT, Payment TEXT, Notes TEXT)")});
        auto runOurs = [&] {
            auto [ms, mb] = measured([&] {
                QFile f(file);
                f.open(QIODevice::ReadOnly);
                const QByteArray bytes = f.readAll();
                QElapsedTimer planning;
                planning.start();
                const Exchange::SheetSurvey survey = Exchange::SurveySheet(bytes);
                const Exchange::SheetPlan plan = Exchange::PlanSheet(bytes, Exchange::GuessMapping(survey));
                planned.push_back(planning.nsecsElapsed() / 1e6);
                if (!plan.problem.isEmpty())
                    std::fprintf(stderr, "%s\n", qPrintable(plan.problem));
                stored = Exchange::ApplySheet(plan).stored.value(2);
            });
            ours.push_back(ms);
            oursMb.push_back(mb);
        };
        auto runFloor = [&] {
            auto [ms, mb] = measured([&] { shell({bare, QStringLiteral(".import --csv --skip 1 '") + file + QStringLiteral("' Sheet")}); });
            floor.push_back(ms);
        };
        if (r % 2) {
            runFloor();
            runOurs();
        } else {
            runOurs();
            runFloor();
        }
        // The same rows as stored, into the real layout by the shell.
        const QString stored = CodeMod::CreateDataFolderPathname(QString::fromLatin1(Outcomes::DatabaseFile));
        const QString associations = target.filePath(QStringLiteral("associations.csv")), outcomes = target.filePath(QStringLiteral("outcomes.csv"));
        shell({QStringLiteral("-csv"), stored, QStringLiteral("SELECT * FROM MktAssoc")}, associations);
        shell({QStringLiteral("-csv"), stored, QStringLiteral("SELECT * FROM Outcomes")}, outcomes);
        const QString fresh = target.filePath(QStringLiteral("layout.mdb"));
        {
            Engine::Database d(fresh, Engine::Database::OpenMode::Create);
            d.exec(Schema::CreateTableStatement(Schema::TableNameFor(QString::fromLatin1(Outcomes::DatabaseFile)),
                                                Schema::FieldsFor(QString::fromLatin1(Outcomes::DatabaseFile))));
        }
        Outcomes::Upgrade(fresh);
        layout.push_back(measured([&] {
                             shell({fresh, QStringLiteral(".import --csv '") + associations + QStringLiteral("' MktAssoc"),
                                    QStringLiteral(".import --csv '") + outcomes + QStringLiteral("' Outcomes")});
                         }).first);
    }
    std::printf("A spreadsheet of %d submissions, %d rounds (ms, median [min-max]); %lld submissions stored each round\n", rows, rounds,
                (long long)stored);
    std::printf("  import through the program:     %s, peak memory above idle %s\n", qPrintable(spread(ours)), qPrintable(peakOf(oursMb)));
    std::printf("    of which the survey and the plan (read, map, check, preview): %s\n", qPrintable(spread(planned)));
    std::printf("  sqlite3 .import into one table: %s (goal: the program within 3x)\n", qPrintable(spread(floor)));
    std::printf("  sqlite3 .import of the associations and outcomes stored, into their own layout: %s\n", qPrintable(spread(layout)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "sheet")
        return sheetBench(argc > 2 ? std::max(1, atoi(argv[2])) : 5, argc > 3 ? std::max(1, atoi(argv[3])) : 100000);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qbxexchangebench <program folder> [rounds] [import rows]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const int importRows = argc > 3 ? std::max(1, atoi(argv[3])) : 100000;
    ProgramState state(folder);
    const Exchange::Table& works = *Exchange::TableNamed(QStringLiteral("Current works"));
    const QString source = CodeMod::CreateDataFolderPathname(works.database);
    QStringList names;
    for (const Exchange::Column& c : works.columns)
        names << Engine::quoteIdentifier(c.field.name);
    const QString select = QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) + QStringLiteral(" FROM [Current] ORDER BY rowid;");

    QTemporaryDir work;
    g_idleKb = residentKb();
    std::vector<double> ours, floor, oursMb, floorMb, imp, impFloor, impMb, impFloorMb, planned;
    std::vector<double> ods, odsMb, xlsx, xlsxMb;
    double odsSize = 0, xlsxSize = 0, odsIdle = 0, xlsxIdle = 0;
    qint64 rows = 0;
    const QString sample = work.filePath(QStringLiteral("sample.csv"));
    const bool all = argc > 4 && QByteArray(argv[4]) == "all";
    if (all) {
        QList<const Exchange::Table*> tables;
        qint64 total = 0;
        for (const Exchange::Table& t : Exchange::Tables())
            if (Exchange::InDataFolder(t))
                tables << &t;
        std::printf("Every table, once (peak memory above the program's idle level):\n");
        for (const Exchange::ExportFormat format : {Exchange::ExportFormat::Ods, Exchange::ExportFormat::Xlsx}) {
            const QString book = work.filePath(QStringLiteral("every") + Exchange::SuffixOf(format));
            auto [ms, mb] = measured([&] { total = Exchange::ExportWorkbook(tables, book, format).rows; });
            std::printf("  %-5s one book:   %.0f ms, peak memory %.1f MB, %.1f MB file\n", qPrintable(Exchange::SuffixOf(format)), ms, g_peakAboveIdle,
                        double(QFileInfo(book).size()) / (1024.0 * 1024.0));
            QFile::remove(book);
        }
        auto [csvMs, csvMb] = measured([&] {
            for (const Exchange::Table* t : tables) {
                Exchange::ExportTable(*t, work.filePath(t->fileName()));
                QFile::remove(work.filePath(t->fileName()));
            }
        });
        std::printf("  CSV, a file each:  %.0f ms, peak memory %.1f MB (%lld rows in %lld tables)\n", csvMs, g_peakAboveIdle, (long long)total,
                    (long long)tables.size());
    }
    for (int r = 0; r < rounds; ++r) {
        const QString mine = work.filePath(QStringLiteral("mine.csv")), theirs = work.filePath(QStringLiteral("theirs.csv"));
        // The same rows as workbooks, before the CSV export of the round.
        for (const Exchange::ExportFormat format : {Exchange::ExportFormat::Ods, Exchange::ExportFormat::Xlsx}) {
            const bool isOds = format == Exchange::ExportFormat::Ods;
            const QString book = work.filePath(QStringLiteral("mine") + Exchange::SuffixOf(format));
            auto [ms, mb] = measured([&] { Exchange::ExportWorkbook({&works}, book, format); });
            (isOds ? ods : xlsx).push_back(ms);
            (isOds ? odsMb : xlsxMb).push_back(mb);
            if (r == 0 && !all) // the first exports of a program just up (those after it find memory freed before)
                (isOds ? odsIdle : xlsxIdle) = g_peakAboveIdle;
            (isOds ? odsSize : xlsxSize) = double(QFileInfo(book).size()) / (1024.0 * 1024.0);
            QFile::remove(book);
        }
        auto runOurs = [&] {
            auto [ms, mb] = measured([&] { rows = Exchange::ExportTable(works, mine).rows; });
            ours.push_back(ms);
            oursMb.push_back(mb);
        };
        auto runFloor = [&] {
            auto [ms, mb] = measured([&] {
                shell({QStringLiteral("-csv"), QStringLiteral("-header"), source, select}, theirs);
                sync(theirs);
            });
            floor.push_back(ms);
            floorMb.push_back(mb); // the shell's memory is its own process's: not measured here
        };
        if (r % 2) {
            runFloor();
            runOurs();
        } else {
            runOurs();
            runFloor();
        }
        QFile::remove(theirs);
        if (r == 0) {
            // The import sample: the header and the first rows of the export.
            QFile in(mine), out(sample);
            in.open(QIODevice::ReadOnly);
            out.open(QIODevice::WriteOnly);
            for (int line = 0; line <= importRows && !in.atEnd(); ++line)
                out.write(in.readLine());
        }
        QFile::remove(mine);

        // Import into empty tables.
        QTemporaryDir target;
        ProgramState importState(target.path());
        QDir().mkpath(target.filePath(QStringLiteral("QbxFiles")));
        const QString db = CodeMod::CreateDataFolderPathname(works.database);
        const QString bare = target.filePath(QStringLiteral("bare.mdb"));
        for (const QString& path : {db, bare}) {
            Engine::Database d(path, Engine::Database::OpenMode::Create);
            d.exec(Schema::CreateTableStatement(works.table, Schema::FieldsFor(works.database)));
        }
        auto runImport = [&] {
            auto [ms, mb] = measured([&] {
                QFile f(sample);
                f.open(QIODevice::ReadOnly);
                QElapsedTimer planning;
                planning.start();
                const Exchange::ImportPlan plan = Exchange::PlanImport(works, f.readAll());
                planned.push_back(planning.nsecsElapsed() / 1e6);
                Exchange::ApplyImport(plan);
            });
            imp.push_back(ms);
            impMb.push_back(mb);
        };
        auto runImportFloor = [&] {
            auto [ms, mb] = measured([&] { shell({bare, QStringLiteral(".import --csv --skip 1 '") + sample + QStringLiteral("' Current")}); });
            impFloor.push_back(ms);
            impFloorMb.push_back(mb);
        };
        if (r % 2) {
            runImportFloor();
            runImport();
        } else {
            runImport();
            runImportFloor();
        }
    }
    std::printf("Current works of %s: %lld rows, %d rounds (ms, median [min-max])\n", qPrintable(folder), (long long)rows, rounds);
    std::printf("  export through the program:     %s, peak memory above idle %s\n", qPrintable(spread(ours)), qPrintable(peakOf(oursMb)));
    std::printf("  sqlite3 -csv of the same rows:  %s (goal: the program within 1.5x)\n", qPrintable(spread(floor)));
    std::printf("  export as .ods:                 %s, peak memory above idle %s (first round, above the program's idle level: %.1f MB), %.1f MB file\n", qPrintable(spread(ods)),
                qPrintable(peakOf(odsMb)), odsIdle, odsSize);
    std::printf("  export as .xlsx:                %s, peak memory above idle %s (first round, above the program's idle level: %.1f MB), %.1f MB file\n", qPrintable(spread(xlsx)),
                qPrintable(peakOf(xlsxMb)), xlsxIdle, xlsxSize);
    std::printf("  import of %d rows:          %s, peak memory above idle %s\n", importRows, qPrintable(spread(imp)), qPrintable(peakOf(impMb)));
    std::printf("    of which the plan (read, check, preview): %s\n", qPrintable(spread(planned)));
    std::printf("  sqlite3 .import of the same:    %s (goal: the program within 2x)\n", qPrintable(spread(impFloor)));
    return 0;
}
