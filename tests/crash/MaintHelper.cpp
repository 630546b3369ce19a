// A helper process for the maintenance crash test: runs Part I and Part II
// of compact and repair over the program folder given. With a stop number
// N it halts at its N-th file operation (reporting "stopped") and waits to
// be killed; it reports "done <operations>" when it got through.
#include "maint/CompactRepair.h"
#include "maint/FileSafety.h"
#include "base/ProgramState.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: qbx_maint_helper PROGRAM-FOLDER STOP-AT\n", stderr);
        return 2;
    }
    ProgramState state(QString::fromLocal8Bit(argv[1]));
    const long stopAt = std::strtol(argv[2], nullptr, 10);
    long operations = 0;
    Maintenance::SetFaultHookForTesting([&](const QString&, const QString&) {
        if (++operations == stopAt) {
            std::fputs("stopped\n", stdout);
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        return 0;
    });
    try {
        Maintenance::CompactRepair work;
        int step = 0;
        work.RetrieveAndStoreFileSizes();
        work.MakeEmergencyCopies(step);
        for (int i = 0; i < work.rows().size(); ++i)
            if (work.RepairFile(i, step) != Maintenance::CompactRepair::Outcome::Done)
                return 3;
        for (int i = 0; i < work.rows().size(); ++i)
            if (work.CompactFile(i, step) != Maintenance::CompactRepair::Outcome::Done)
                return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("done %ld\n", operations);
    std::fflush(stdout);
    return 0;
}
