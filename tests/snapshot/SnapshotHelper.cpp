// A helper process for the snapshot crash test. "take" takes a snapshot of
// the program folder's data; "restore NAME" restores the snapshot NAME. With
// a stop number N it halts at its N-th step or file operation (reporting
// "stopped") and waits to be killed; it reports "done <operations>" when it
// got through.
#include "maint/FileSafety.h"
#include "base/ProgramState.h"
#include "snapshot/Snapshot.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fputs("usage: qbx_snapshot_helper PROGRAM-FOLDER STOP-AT take|restore [NAME]\n", stderr);
        return 2;
    }
    ProgramState state(QString::fromLocal8Bit(argv[1]));
    const QString data = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/QbxFiles");
    const long stopAt = std::strtol(argv[2], nullptr, 10);
    const QByteArray mode = argv[3];
    long operations = 0;
    auto count = [&] {
        if (++operations == stopAt) {
            std::fputs("stopped\n", stdout);
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
    };
    Maintenance::SetFaultHookForTesting([&](const QString&, const QString&) {
        count();
        return 0;
    });
    Snapshots::SetStepHookForTesting([&](const QString&, const QString&) { count(); });
    try {
        if (mode == "take") {
            Snapshots::Take(data, QDateTime::currentDateTime(), 10);
        } else if (mode == "restore" && argc > 4) {
            const QString name = QString::fromLocal8Bit(argv[4]);
            bool found = false;
            for (const Snapshots::Snapshot& s : Snapshots::List(data))
                if (s.name == name) {
                    Snapshots::Restore(data, s);
                    found = true;
                }
            if (!found)
                return 4;
        } else {
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("done %ld\n", operations);
    std::fflush(stdout);
    return 0;
}
