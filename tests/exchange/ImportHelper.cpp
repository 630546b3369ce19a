// A helper process for the import crash tests: plans the import of a CSV
// file into a table of the program folder given (or of a folder of
// exported files into every table, TABLE "All tables"), says "planned",
// stores the good rows and says "done"; the test kills it at moments
// between. With a fourth argument, it says "stored <table>" after each
// table's rows are written inside the transaction ("stored " once
// committed) and waits there when the table is the one named.
#include "base/ProgramState.h"
#include "exchange/Exchange.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fputs("usage: qbx_import_helper PROGRAM-FOLDER TABLE|'All tables' CSV-FILE|FOLDER [WAIT-AFTER-TABLE]\n", stderr);
        return 2;
    }
    ProgramState state(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString source = QString::fromLocal8Bit(argv[3]);
    if (argc > 4) {
        const QString waitAfter = QString::fromLocal8Bit(argv[4]);
        Exchange::SetStoredHookForTesting([waitAfter](const QString& table) {
            std::printf("stored %s\n", table.toLocal8Bit().constData());
            std::fflush(stdout);
            if (table == waitAfter || (waitAfter == QLatin1String("committed") && table.isEmpty()))
                QThread::sleep(60);
        });
    }
    try {
        QList<Exchange::ImportFile> files;
        if (name == QLatin1String("All tables")) {
            files = Exchange::ReadFolder(source);
        } else {
            const Exchange::Table* table = Exchange::TableNamed(name);
            QFile file(source);
            if (!table || !file.open(QIODevice::ReadOnly))
                return 2;
            files.append({table, source, file.readAll()});
        }
        const QList<Exchange::ImportPlan> plans = Exchange::PlanImports(files);
        std::fputs("planned\n", stdout);
        std::fflush(stdout);
        qint64 stored = 0;
        for (const qint64 n : Exchange::ApplyImports(plans).stored)
            stored += n;
        std::printf("done %lld\n", static_cast<long long>(stored));
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
