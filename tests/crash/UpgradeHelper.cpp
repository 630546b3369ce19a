// A helper process for the upgrade crash test: upgrades the MktAssoc.mdb
// given. With "stop" it halts inside the upgrade's transaction, after the
// layout was made and before the commit (reporting "stopped"), and waits to
// be killed; otherwise it reports "done" when the upgrade is committed.
#include "datastore/Outcomes.h"
#include "base/QbxError.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: qbx_upgrade_helper MKTASSOC-FILE stop|run\n", stderr);
        return 2;
    }
    if (std::strcmp(argv[2], "stop") == 0)
        Outcomes::SetUpgradeHookForTesting([] {
            std::fputs("stopped\n", stdout);
            std::fflush(stdout);
            for (;;)
                ::pause();
        });
    try {
        Outcomes::Upgrade(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::puts("done");
    return 0;
}
