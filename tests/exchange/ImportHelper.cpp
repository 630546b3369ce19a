// A helper process for the import crash test: plans the import of a CSV
// file into a table of the program folder given, says "planned", stores
// the good rows and says "done"; the test kills it at moments between.
#include "base/ProgramState.h"
#include "exchange/Exchange.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fputs("usage: qbx_import_helper PROGRAM-FOLDER TABLE CSV-FILE\n", stderr);
        return 2;
    }
    ProgramState state(QString::fromLocal8Bit(argv[1]));
    const Exchange::Table* table = Exchange::TableNamed(QString::fromLocal8Bit(argv[2]));
    QFile file(QString::fromLocal8Bit(argv[3]));
    if (!table || !file.open(QIODevice::ReadOnly))
        return 2;
    try {
        const Exchange::ImportPlan plan = Exchange::PlanImport(*table, file.readAll());
        std::fputs("planned\n", stdout);
        std::fflush(stdout);
        const qint64 stored = Exchange::ApplyImport(plan);
        std::printf("done %lld\n", static_cast<long long>(stored));
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
