// qbxcompactbench <program folder> [repeats]
//     Times Part II of compact and repair (Maintenance::CompactRepair over
//     the eight databases of the folder's QbxFiles, as the window runs it:
//     VACUUM INTO TempComp.mdb, sync, proving open, marker, one rename)
//     against the bare engine's VACUUM INTO of the same eight files into
//     throw-away targets, alternately, best of the repeats. The data folder
//     comes from "qbxbench generate".
#include "maint/CompactRepair.h"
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
    return 0;
}
