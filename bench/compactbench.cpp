// qbxcompactbench window <program folder> [repeats]
//     The user's wait for Part II: a main window on the folder, the Compact
//     Data Files window opened from the Tools menu and Part I run (untimed),
//     then from pressing "Start Part II" until the list has painted each
//     file's result row (offscreen): per file (from the row before it, the
//     first from the press) and in all. Beside it in the same rounds, the
//     floor: the bare engine's VACUUM INTO of the same file (an ordinary
//     read-write connection at synchronous=OFF) plus an fsync of what it
//     wrote, per file and summed, with the fsync's share apart. Median and
//     [min-max] of the rounds; the order of the two alternates round by
//     round. Message boxes are answered at once with their default button
//     (an error box fails). A folder on tmpfs (/dev/shm) shows the
//     program's own work, where a sync costs nothing.
// qbxcompactbench <program folder> [repeats]
//     Times Part II of compact and repair (Maintenance::CompactRepair over
//     the eight databases of the folder's QbxFiles, as the window runs it:
//     VACUUM INTO TempComp.mdb, sync, proving open, marker, one rename)
//     against the bare engine's VACUUM INTO of the same eight files into
//     throw-away targets, alternately, best of the repeats. The data folder
//     comes from "qbxbench generate".
//     Then Part I's repair of Current.mdb (Maintenance::RepairDatabaseFile on
//     a copy) when the file is sound (the integrity check alone) and when two
//     of its table's leaf pages are spoilt (the rebuild from the pages),
//     against the engine's plain copy of the sound file (VACUUM INTO).
#include "BenchSupport.h"
#include "maint/CompactRepair.h"
#include "maint/Repair.h"
#include "maint/frmCompactRepair.h"
#include "datastore/Schema.h"
#include "datastore/frmCfg.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "views/MenuMod.h"
#include "base/ProgramState.h"
#include "app/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

double rawVacuum(const QString& dataFolder)
{
    QElapsedTimer t;
    t.start();
    for (const QString& file : Schema::DatabaseList()) {
        const QString target = dataFolder + QStringLiteral("/RawComp.mdb");
        QFile::remove(target);
        Bench::vacuumInto(dataFolder + QLatin1Char('/') + file, target);
        QFile::remove(target);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double programPartTwo()
{
    Maintenance::CompactRepair work;
    work.RetrieveAndStoreFileSizes();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < work.rows().size(); ++i) {
        int step = 0;
        if (work.CompactFile(i, step) != Maintenance::CompactRepair::Outcome::Done) {
            std::fprintf(stderr, "not enough disk space for %s\n", qPrintable(work.rows()[i].file));
            std::exit(1);
        }
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double rawCopy(const QString& source, const QString& target)
{
    QFile::remove(target);
    QElapsedTimer t;
    t.start();
    Bench::vacuumInto(source, target);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QFile::remove(target);
    return ms;
}

// Spoils two leaf pages of the file's largest table, a third and a half of
// the way through the file.
void spoilTwoLeaves(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        std::exit(1);
    const QByteArray head = f.read(100);
    const int pageSize = head.size() == 100 ? ((uchar(head[16]) << 8) | uchar(head[17])) : 0;
    if (pageSize < 512)
        std::exit(1);
    const qint64 pages = f.size() / pageSize;
    for (const qint64 from : {pages / 3, pages / 2})
        for (qint64 n = std::max<qint64>(2, from); n <= pages; ++n) {
            f.seek((n - 1) * pageSize);
            if (f.read(1) == QByteArray(1, char(0x0d))) {
                f.seek((n - 1) * pageSize);
                f.write(QByteArray(pageSize, char(0x7e)));
                break;
            }
        }
}

double programRepair(const QString& source, const QString& copy, bool spoil, Maintenance::RepairResult& result)
{
    QFile::remove(copy);
    if (!QFile::copy(source, copy))
        std::exit(1);
    if (spoil)
        spoilTwoLeaves(copy);
    QElapsedTimer t;
    t.start();
    result = Maintenance::RepairDatabaseFile(copy, QStringLiteral("Current.mdb"));
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QFile::remove(copy);
    return ms;
}


// --- the user's wait ------------------------------------------------------------

struct Timing {
    double median = 0, min = 0, max = 0;
};

Timing summary(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return {n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2, ms.front(), ms.back()};
}

QString shown(const Timing& t)
{
    const auto num = [](double v) { return QString::number(v, 'f', v < 100 ? 1 : 0); };
    return num(t.median) + QStringLiteral(" [") + num(t.min) + QLatin1Char('-') + num(t.max) + QLatin1Char(']');
}

// The floor of one file: the bare engine's VACUUM INTO a throw-away target
// (Bench::vacuumInto: nothing synced inside it), then an fsync of the file
// it wrote. Milliseconds in all, and of them the fsync's in `syncMs`; the
// target is removed after the clock stops.
double floorOfFile(const QString& source, const QString& target, double& syncMs)
{
    QFile::remove(target);
    QElapsedTimer t;
    t.start();
    Bench::vacuumInto(source, target);
    const qint64 vacuumed = t.nsecsElapsed();
    const QByteArray name = QFile::encodeName(target);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        std::exit(1);
    ::close(fd);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    syncMs = ms - double(vacuumed) / 1e6;
    QFile::remove(target);
    return ms;
}

// Notes when the result list of the compact window has painted each row
// with its result: the time of the end of the first paint of the list that
// showed it.
class RowWatch : public QApplication {
public:
    using QApplication::QApplication;

    QTreeWidget* list = nullptr;
    const QElapsedTimer* clock = nullptr;
    std::vector<double> shownAt; // per row, -1 until shown

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool paint = list && clock && event->type() == QEvent::Paint && receiver == list->viewport();
        const bool result = QApplication::notify(receiver, event);
        if (paint) {
            const double now = double(clock->nsecsElapsed()) / 1e6;
            for (int i = 0; i < list->topLevelItemCount() && i < int(shownAt.size()); ++i)
                if (shownAt[size_t(i)] < 0 && !list->topLevelItem(i)->text(3).trimmed().isEmpty())
                    shownAt[size_t(i)] = now;
        }
        return result;
    }
};


// Waits (letting events through) until `ready` holds; fails after 60 s.
template <typename F>
void waitUntil(F ready, const char* what)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (t.elapsed() > 60000) {
            std::fprintf(stderr, "gave up waiting for %s\n", what);
            std::exit(1);
        }
    }
}

int window(RowWatch& app, const QString& folder, int repeats)
{
    Bench::prepareProgramFolder(folder);
    Bench::useBenchFont();
    ProgramState st(folder);
    Bench::writeDefaultSettings();
    const QString data = CodeMod::CreateDataFolderPathname(QString());
    const QStringList files = Schema::DatabaseList();
    for (const QString& file : files)
        if (!QFileInfo(data + file).isFile()) {
            std::fprintf(stderr, "%s is missing from the data folder\n", qPrintable(file));
            return 2;
        }
    // Only the notices of an ordinary run are expected (the two cautions and
    // the emergency copies); any other box fails the run.
    QStringList titles;
    MessageBox::SetResponder([&](const MessageBox::Shown& box) {
        titles << box.title;
        const bool expected = box.title.startsWith(QLatin1String("Caution"))
                              || box.message == QLatin1String("Emergency copies were successfully made.");
        if (!expected) {
            std::fprintf(stderr, "box: %s: %s\n", qPrintable(box.title), qPrintable(box.message));
            std::exit(1);
        }
        return int(MessageBox::vbOK);
    });

    frmMain main;
    Bench::showMainWindow(main);
    QAction* open = main.item(QStringLiteral("mnuToolsCompactDatabases"));
    if (!open) {
        std::fprintf(stderr, "no menu command mnuToolsCompactDatabases\n");
        return 2;
    }

    const int n = int(files.size());
    std::vector<std::vector<double>> programRow(files.size()), floorRow(files.size()), floorSyncRow(files.size());
    std::vector<double> programAll, floorAll, floorSyncAll;
    const auto runFloor = [&] {
        double sum = 0, syncSum = 0;
        for (int f = 0; f < n; ++f) {
            double syncMs = 0;
            const double ms = floorOfFile(data + files[f], data + QStringLiteral("RawComp.mdb"), syncMs);
            floorRow[size_t(f)].push_back(ms);
            floorSyncRow[size_t(f)].push_back(syncMs);
            sum += ms;
            syncSum += syncMs;
        }
        floorAll.push_back(sum);
        floorSyncAll.push_back(syncSum);
    };
    const auto runProgram = [&] {
        QElapsedTimer clock;
        bool done = false;
        QTimer::singleShot(0, [&] {
            using Maintenance::frmCompactRepair;
            waitUntil([] { return frmCompactRepair::instance() && frmCompactRepair::instance()->isVisible()
                                  && !frmCompactRepair::instance()->tmrReporFileStatus->isActive(); },
                      "the window and its opening notice");
            frmCompactRepair* form = frmCompactRepair::instance();
            form->cmdRepair->click(); // Part I, untimed
            if (!form->cmdCompact->isVisible()) {
                std::fprintf(stderr, "Part I didn't offer Part II\n");
                std::exit(1);
            }
            // The window settles (painted, nothing pending) before the press.
            waitUntil([&] { return !form->tmrCountDown->isActive(); }, "the end of Part I");
            for (int k = 0; k < 5; ++k)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            app.list = form->lvwBox;
            app.shownAt.assign(size_t(n), -1);
            app.clock = &clock;
            clock.start();
            form->cmdCompact->click();
            waitUntil([&] { return app.shownAt.back() >= 0; }, "the last row to be painted");
            app.clock = nullptr;
            app.list = nullptr;
            double before = 0;
            for (int f = 0; f < n; ++f) {
                const double at = app.shownAt[size_t(f)];
                if (at < 0) {
                    std::fprintf(stderr, "the row of %s was never painted\n", qPrintable(files[f]));
                    std::exit(1);
                }
                programRow[size_t(f)].push_back(at - before);
                before = at;
            }
            programAll.push_back(before);
            form->cmdExit->click();
            done = true;
        });
        titles.clear();
        open->trigger();
        if (!done || Maintenance::frmCompactRepair::instance()) {
            std::fprintf(stderr, "the window didn't run Part II and close\n");
            std::exit(1);
        }
    };
    for (int r = 0; r < repeats; ++r) {
        if (r % 2) {
            runProgram();
            runFloor();
        } else {
            runFloor();
            runProgram();
        }
    }
    MessageBox::SetResponder(nullptr);

    std::printf("\nPart II through the window, \"Start Part II\" until the list has painted each file's row, against the floor "
                "(bare VACUUM INTO at synchronous=OFF + fsync of the file written; the fsync's share beside it); "
                "ms, median [min-max] of %d rounds:\n", repeats);
    std::printf("%-14s %9s | %-24s %-24s %-24s | %-18s\n", "file", "MB", "window (row to row)", "floor", "of which the fsync",
                "ratio of medians");
    for (int f = 0; f < n; ++f) {
        const Timing p = summary(programRow[size_t(f)]), fl = summary(floorRow[size_t(f)]), sy = summary(floorSyncRow[size_t(f)]);
        std::printf("%-14s %9.1f | %-24s %-24s %-24s | %.2f\n", qPrintable(files[f]), double(QFileInfo(data + files[f]).size()) / 1e6,
                    qPrintable(shown(p)), qPrintable(shown(fl)), qPrintable(shown(sy)), p.median / fl.median);
    }
    const Timing p = summary(programAll), fl = summary(floorAll), sy = summary(floorSyncAll);
    std::printf("%-14s %9s | %-24s %-24s %-24s | %.2f\n", "all eight", "", qPrintable(shown(p)), qPrintable(shown(fl)),
                qPrintable(shown(sy)), p.median / fl.median);
    // Ratios within each round, to see through the load of a shared machine.
    std::vector<double> ratios;
    for (size_t r = 0; r < programAll.size(); ++r)
        ratios.push_back(programAll[r] / floorAll[r]);
    const Timing rt = summary(ratios);
    std::printf("ratio in all, round by round: %.2f [%.2f-%.2f]\n", rt.median, rt.min, rt.max);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM") : QByteArray("offscreen"));
    RowWatch app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: qbxcompactbench [window] <program folder> [repeats]\n", stderr);
        return 2;
    }
    if (QLatin1String(argv[1]) == QLatin1String("window")) {
        if (argc < 3) {
            std::fputs("usage: qbxcompactbench window <program folder> [repeats]\n", stderr);
            return 2;
        }
        const int fromEnv = qEnvironmentVariableIntValue("QBX_BENCH_REPEATS");
        return window(app, QDir(QString::fromLocal8Bit(argv[2])).absolutePath(),
                      std::max(1, argc > 3 ? std::atoi(argv[3]) : fromEnv > 0 ? fromEnv : 5));
    }
    ProgramState st(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString data = CodeMod::CreateDataFolderPathname(QString());
    qint64 bytes = 0;
    for (const QString& file : Schema::DatabaseList())
        bytes += QFileInfo(data + file).size();
    double raw = 1e300, program = 1e300;
    for (int i = 0; i < repeats; ++i) {
        raw = std::min(raw, rawVacuum(data));
        program = std::min(program, programPartTwo());
    }
    std::printf("Part II over the eight files (%.1f MB): program %.0f ms, raw VACUUM INTO %.0f ms, ratio %.2f (best of %d)\n",
                double(bytes) / 1e6, program, raw, program / raw, repeats);

    const QString current = data + QStringLiteral("Current.mdb");
    const QString copy = data + QStringLiteral("BenchRep.mdb");
    double sound = 1e300, damaged = 1e300, plain = 1e300;
    Maintenance::RepairResult soundResult, damagedResult;
    for (int i = 0; i < repeats; ++i) {
        plain = std::min(plain, rawCopy(current, data + QStringLiteral("RawCopy.mdb")));
        sound = std::min(sound, programRepair(current, copy, false, soundResult));
        damaged = std::min(damaged, programRepair(current, copy, true, damagedResult));
    }
    std::printf("Repair of Current.mdb (%.1f MB): sound %.0f ms (%s), two leaves spoilt %.0f ms (%lld kept, %s%lld lost); "
                "raw VACUUM INTO %.0f ms; ratios %.2f / %.2f (best of %d)\n",
                double(QFileInfo(current).size()) / 1e6, sound, soundResult.rebuilt ? "rebuilt" : "passed the check", damaged,
                qlonglong(damagedResult.rowsKept), damagedResult.lostIsCeiling ? "at most " : "", qlonglong(damagedResult.rowsLost), plain,
                sound / plain, damaged / plain, repeats);
    return 0;
}
