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
#include "maint/CompactRepair.h"
#include "maint/Repair.h"
#include "datastore/Schema.h"
#include "shell/CodeMod.h"
#include "shell/ProgramState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

double rawVacuum(const QString& dataFolder)
{
    QElapsedTimer t;
    t.start();
    for (const QString& file : Schema::DatabaseList()) {
        const QString target = dataFolder + QStringLiteral("/RawComp.mdb");
        QFile::remove(target);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(dataFolder + QLatin1Char('/') + file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            std::exit(1);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &s, nullptr);
        const QByteArray name = QFile::encodeName(target);
        sqlite3_bind_text(s, 1, name.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_DONE) {
            std::fprintf(stderr, "raw VACUUM INTO failed: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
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
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::exit(1);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &s, nullptr);
    const QByteArray name = QFile::encodeName(target);
    sqlite3_bind_text(s, 1, name.constData(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_DONE)
        std::exit(1);
    sqlite3_finalize(s);
    sqlite3_close(db);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: qbxcompactbench <program folder> [repeats]\n", stderr);
        return 2;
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
