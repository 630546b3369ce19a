// qbxsnapshotbench <program folder> [repeats]
//     Times a verified snapshot of the folder's data (Snapshots::Take: the
//     stepped copy of every database with a digest of every page, the
//     copies of the configuration files, every copy read back against its
//     digests, its integrity check and row counts, the manifest, the rename
//     and syncs) against the stock tool's
//     `sqlite3 <file> ".backup <copy>"` of the same database files, one
//     process per file as a user would run it, alternately round by round.
//     Median and [min-max] of the rounds; the snapshot is split at its
//     verification into copying and verifying. Each round's snapshot and
//     copies are removed again. The snapshot writes under the data folder:
//     run it on a copy ("cp -r /tmp/hfind-data/1m /tmp/mine").
//     Memory: the peak resident size above the size before the first round,
//     and the program's own memory (anonymous pages: heap, stacks) at its
//     highest sample, the databases' pages read through a memory map left out.
//
// qbxsnapshotbench unchanged <program folder> [repeats]
//     The start-up snapshot when nothing changed since the last one. Round
//     by round: a snapshot with no earlier one to link (what every start
//     did before unchanged files were linked: a copy of everything), a
//     snapshot over an unchanged folder (every file linked), and the floor
//     of any durable snapshot: a small file written, synced, renamed and
//     its folder synced. With snapshots switched off a start does none of
//     these, so the unchanged snapshot's time is what it adds to a start.
//     Also the room each takes: the bytes of blocks of files no other
//     snapshot links.
//
// qbxsnapshotbench writer <program folder> [repeats] [every ms]
//     The writer's wait while a snapshot copies: a one-row update of the
//     works database committed every 250 ms (or as given) on a connection of the program,
//     timed from BEGIN IMMEDIATE to the end of COMMIT, while a snapshot
//     with nothing to link (the snapshots removed first) is taken on
//     another thread; beside it, the same writes with no snapshot running
//     (the floor). Median, 99th and highest of all writes of all rounds.
#include "datastore/Schema.h"
#include "engine/Engine.h"
#include "base/ProgramState.h"
#include "snapshot/Snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Spread {
    std::vector<double> v;
    QString text() const
    {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return QStringLiteral("%1 ms [%2-%3]").arg(s[s.size() / 2], 0, 'f', 0).arg(s.front(), 0, 'f', 0).arg(s.back(), 0, 'f', 0);
    }
    double median() const
    {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

double toolBackup(const QString& data, const QString& scratch)
{
    QDir().mkpath(scratch);
    QElapsedTimer t;
    t.start();
    for (const QString& file : Schema::DatabaseList()) {
        if (!QFileInfo::exists(data + "/" + file))
            continue;
        const int rc = QProcess::execute(QStringLiteral("sqlite3"), {data + "/" + file, ".backup '" + scratch + "/" + file + "'"});
        if (rc != 0) {
            std::fprintf(stderr, "sqlite3 .backup of %s failed\n", qPrintable(file));
            std::exit(1);
        }
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QDir(scratch).removeRecursively();
    return ms;
}

// The room a snapshot takes of its own: the blocks of its files that no
// other name links, and of the folder.
qint64 ownBytes(const QString& folder)
{
    qint64 sum = 0;
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
        sum += qint64(st.st_blocks) * 512;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files))
        if (::stat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) == 0 && st.st_nlink == 1)
            sum += qint64(st.st_blocks) * 512;
    return sum;
}

// The least a durable snapshot does: one small file written and synced,
// renamed into place, the folder synced.
double syncFloor(const QString& folder)
{
    QElapsedTimer t;
    t.start();
    const QByteArray part = QFile::encodeName(folder + "/floor.part"), whole = QFile::encodeName(folder + "/floor.json");
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const QByteArray bytes(4096, 'x');
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0) {
        std::fputs("the floor's file couldn't be written\n", stderr);
        std::exit(1);
    }
    ::close(fd);
    ::rename(part.constData(), whole.constData());
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    ::unlink(whole.constData());
    return ms;
}

int unchanged(const QString& folder, int repeats)
{
    ProgramState state(folder);
    const QString data = folder + QStringLiteral("/QbxFiles");
    const QString snapshots = Snapshots::SnapshotsFolder(data);
    std::printf("data folder %s, %d rounds\n", qPrintable(data), repeats);
    {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            std::printf("load average %s", load.readAll().constData());
    }
    Spread full, linked, floor;
    std::vector<double> fullRoom, linkedRoom;
    const QDateTime start = QDateTime::currentDateTime();
    for (int round = 0; round < repeats; ++round) {
        // The full copy: no earlier snapshot to link.
        QDir(snapshots).removeRecursively();
        QElapsedTimer t;
        t.start();
        const Snapshots::Snapshot base = Snapshots::Take(data, start.addSecs(2 * round), 1000);
        full.v.push_back(double(t.nsecsElapsed()) / 1e6);
        fullRoom.push_back(double(ownBytes(base.folder)));
        floor.v.push_back(syncFloor(snapshots));
        t.start();
        const Snapshots::Snapshot again = Snapshots::Take(data, start.addSecs(2 * round + 1), 1000);
        linked.v.push_back(double(t.nsecsElapsed()) / 1e6);
        linkedRoom.push_back(double(ownBytes(again.folder)));
        for (const Snapshots::FileEntry& f : again.manifest.files)
            if (f.linkedFrom.isEmpty()) {
                std::fprintf(stderr, "%s was copied though nothing changed\n", qPrintable(f.file));
                return 1;
            }
    }
    QDir(snapshots).removeRecursively();
    std::sort(fullRoom.begin(), fullRoom.end());
    std::sort(linkedRoom.begin(), linkedRoom.end());
    std::printf("snapshot, everything copied      %s, %.1f MB of room\n", qPrintable(full.text()), fullRoom[fullRoom.size() / 2] / 1e6);
    std::printf("snapshot, nothing changed        %s, %.1f KB of room\n", qPrintable(linked.text()),
                linkedRoom[linkedRoom.size() / 2] / 1e3);
    std::printf("floor: one small file synced     %s\n", qPrintable(floor.text()));
    std::printf("nothing changed over the floor: %+.1f ms (the goal: within 50 ms of no snapshot)\n", linked.median() - floor.median());
    return 0;
}

// Writes for `ms`, or while `running` when it is given; each write's ms.
std::vector<double> writes(const QString& works, int ms, const std::atomic<bool>* running, int every)
{
    Engine::Database db(works, Engine::Database::OpenMode::ReadWrite);
    const QString table = Engine::quoteIdentifier(Schema::TableNameFor(QStringLiteral("Current.mdb")));
    const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET rowid = rowid WHERE rowid = (SELECT min(rowid) FROM ") + table
                        + QStringLiteral(")");
    std::vector<double> out;
    QElapsedTimer span;
    span.start();
    while (running ? running->load() : !span.hasExpired(ms)) {
        QElapsedTimer t;
        t.start();
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.exec(sql);
        db.exec(QStringLiteral("COMMIT"));
        out.push_back(double(t.nsecsElapsed()) / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(every));
    }
    return out;
}

QString percentiles(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return QStringLiteral("no writes");
    return QStringLiteral("median %1 ms, 99th %2 ms, highest %3 ms (%4 writes)")
        .arg(v[v.size() / 2], 0, 'f', 1)
        .arg(v[std::min(v.size() - 1, v.size() * 99 / 100)], 0, 'f', 1)
        .arg(v.back(), 0, 'f', 1)
        .arg(v.size());
}

int writer(const QString& folder, int repeats, int every)
{
    ProgramState state(folder);
    const QString data = folder + QStringLiteral("/QbxFiles");
    const QString works = data + QStringLiteral("/Current.mdb");
    {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            std::printf("%s, %d rounds, a write every %d ms; load average %s", qPrintable(data), repeats, every, load.readAll().constData());
    }
    std::vector<double> during, alone;
    Spread snapshot;
    for (int round = 0; round < repeats; ++round) {
        QDir(Snapshots::SnapshotsFolder(data)).removeRecursively();
        std::atomic<bool> running{true};
        double took = 0;
        std::thread taker([&] {
            QElapsedTimer t;
            t.start();
            Snapshots::Take(data, QDateTime::currentDateTime(), 1000);
            took = double(t.nsecsElapsed()) / 1e6;
            running = false;
        });
        const std::vector<double> d = writes(works, 0, &running, every);
        taker.join();
        snapshot.v.push_back(took);
        during.insert(during.end(), d.begin(), d.end());
        const std::vector<double> a = writes(works, int(took), nullptr, every);
        alone.insert(alone.end(), a.begin(), a.end());
    }
    QDir(Snapshots::SnapshotsFolder(data)).removeRecursively();
    std::printf("snapshot taken meanwhile   %s\n", qPrintable(snapshot.text()));
    std::printf("a write while it copies    %s\n", qPrintable(percentiles(during)));
    std::printf("a write with no snapshot   %s\n", qPrintable(percentiles(alone)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "writer")
        return writer(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(), argc > 3 ? std::max(1, atoi(argv[3])) : 5,
                      argc > 4 ? std::max(1, atoi(argv[4])) : 250);
    if (argc > 2 && QByteArray(argv[1]) == "unchanged")
        return unchanged(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(), argc > 3 ? std::max(1, atoi(argv[3])) : 5);
    if (argc < 2) {
        std::fputs("usage: qbxsnapshotbench [unchanged|writer] PROGRAM-FOLDER [repeats]\n", stderr);
        return 2;
    }
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    ProgramState state(folder);
    const QString data = folder + QStringLiteral("/QbxFiles");
    const QString scratch = folder + QStringLiteral("/tool-backup");
    qint64 bytes = 0;
    for (const QString& file : Schema::DatabaseList())
        bytes += QFileInfo(data + "/" + file).size();
    std::printf("data folder %s: %.1f MB of databases, %d rounds\n", qPrintable(data), double(bytes) / 1e6, repeats);

    const long idleKb = statusKb("VmRSS:");
    Spread snapshot, copying, verifying, tool;
    QElapsedTimer clock;
    double verifyAt = 0;
    // The program's own memory (heap and stacks), sampled at every step: the
    // resident size also counts the database pages read through a memory
    // map, which are the system's file cache, shared and dropped at will.
    const long idleAnonKb = statusKb("RssAnon:");
    long peakAnonKb = idleAnonKb;
    Snapshots::SetStepHookForTesting([&](const QString& step, const QString&) {
        if (step == QLatin1String("verify"))
            verifyAt = double(clock.nsecsElapsed()) / 1e6;
        peakAnonKb = std::max(peakAnonKb, statusKb("RssAnon:"));
    });
    for (int round = 0; round < repeats; ++round) {
        auto ours = [&] {
            clock.start();
            const Snapshots::Snapshot s = Snapshots::Take(data, QDateTime::currentDateTime().addSecs(round), 1000);
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            snapshot.v.push_back(ms);
            copying.v.push_back(verifyAt);
            verifying.v.push_back(ms - verifyAt);
            QDir(s.folder).removeRecursively();
        };
        if (round % 2 == 0) {
            ours();
            tool.v.push_back(toolBackup(data, scratch));
        } else {
            tool.v.push_back(toolBackup(data, scratch));
            ours();
        }
    }
    std::printf("snapshot (verified)        %s\n", qPrintable(snapshot.text()));
    std::printf("  copying (backup, files)  %s\n", qPrintable(copying.text()));
    std::printf("  verifying and placing    %s\n", qPrintable(verifying.text()));
    std::printf("sqlite3 .backup, per file  %s\n", qPrintable(tool.text()));
    std::printf("ratio snapshot/.backup %.2f, copying/.backup %.2f\n", snapshot.median() / tool.median(), copying.median() / tool.median());
    peakAnonKb = std::max(peakAnonKb, statusKb("RssAnon:"));
    std::printf("memory: resident peak %ld KB above idle (file pages mapped included); the program's own memory peak %ld KB above idle\n",
                statusKb("VmHWM:") - idleKb, peakAnonKb - idleAnonKb);
    return 0;
}
