// A helper process for the upgrade crash test: upgrades the MktAssoc.mdb
// given, or with "folder" after the mode the whole data folder given
// (DataLayout::Upgrade). With "stop" it halts inside the upgrade's
// transaction, after the layout was made and before the commit (reporting
// "stopped"), and waits to be killed; otherwise it reports "done" when the
// upgrade is committed.
#include "datastore/DataLayout.h"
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
        std::fputs("usage: qbx_upgrade_helper MKTASSOC-FILE|DATA-FOLDER stop|run [folder]\n", stderr);
        return 2;
    }
    const bool folder = argc > 3 && std::strcmp(argv[3], "folder") == 0;
    auto stop = [] {
        std::fputs("stopped\n", stdout);
        std::fflush(stdout);
        for (;;)
            ::pause();
    };
    if (std::strcmp(argv[2], "stop") == 0) {
        if (folder)
            DataLayout::SetUpgradeHookForTesting(stop);
        else
            Outcomes::SetUpgradeHookForTesting(stop);
    }
    try {
        if (folder)
            DataLayout::Upgrade(QString::fromLocal8Bit(argv[1]));
        else
            Outcomes::Upgrade(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::puts("done");
    return 0;
}
