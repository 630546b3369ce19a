// qbxsubmittedbench <program folder> [repeats]
//     View > Only Submitted Records at scale, on a copy of a large data
//     folder whose MktAssoc.mdb has its outcomes (run qbxoutcomesbench on it
//     first: it upgrades the file and records an outcome for about half of
//     the submissions; this program writes nothing).
//     The works' record set as the filter opens it (OnlySubmittedWhere: the
//     works marked by hand, and those with a market association without a
//     final answer, looked up in the associations' index by work in the
//     attached file), in the works window's order: its first screen, and its
//     whole key list. Against the bare engine's same queries on a fresh
//     connection, and against the filter of the works marked by hand alone
//     (what the command read before). Median and [min-max] of the rounds,
//     in ms.
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "engine/Engine.h"
#include "grid/DatabaseMod.h"
#include "grid/RecordSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Spread {
    std::vector<double> v;
    QString text() const
    {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return QStringLiteral("%1 [%2-%3]").arg(s[s.size() / 2], 0, 'f', 1).arg(s.front(), 0, 'f', 1).arg(s.back(), 0, 'f', 1);
    }
};

double timed(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: qbxsubmittedbench PROGRAM-FOLDER [repeats]\n", stderr);
        return 2;
    }
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    ProgramState st(folder);
    const QString data = CodeMod::CreateDataFolderPathname(QString());
    const QString works = CodeMod::CreateDataFolderPathname(QStringLiteral("Current.mdb"));
    const QString sort = QStringLiteral("Title");
    const Views::Where where = DatabaseMod::OnlySubmittedWhere(QStringLiteral("Current"));
    const Views::Where byHand = Views::Where::constant(QStringLiteral(" WHERE [Submitted] LIKE '*/*/*' OR [Submitted] LIKE 'Yes' "));
    if (where.attached.isEmpty()) {
        std::fprintf(stderr, "no MktAssoc.mdb in %s\n", qPrintable(data));
        return 1;
    }
    const QString order = Engine::orderByClause(sort) + QStringLiteral(", rowid");

    Spread first, whole, bareFirst, bareWhole, handFirst, handWhole;
    int rows = 0, handRows = 0;
    for (int round = 0; round < repeats; ++round) {
        first.v.push_back(timed([&] { Views::RecordSet rs(works, QStringLiteral("Current"), where, sort); }));
        whole.v.push_back(timed([&] {
            Views::RecordSet rs(works, QStringLiteral("Current"), where, sort);
            rows = rs.recordCount();
        }));
        auto bare = [&](const QString& limit) {
            Engine::Database db(works, Engine::Database::OpenMode::ReadOnly);
            for (const auto& [alias, path] : where.attached)
                db.attach(path, alias);
            Engine::Statement s = db.prepare(QStringLiteral("SELECT rowid FROM [Current]") + where.sql + order + limit);
            int n = 0;
            while (s.step())
                ++n;
            return n;
        };
        bareFirst.v.push_back(timed([&] { bare(QStringLiteral(" LIMIT 129")); }));
        bareWhole.v.push_back(timed([&] { bare(QString()); }));
        handFirst.v.push_back(timed([&] { Views::RecordSet rs(works, QStringLiteral("Current"), byHand, sort); }));
        handWhole.v.push_back(timed([&] {
            Views::RecordSet rs(works, QStringLiteral("Current"), byHand, sort);
            handRows = rs.recordCount();
        }));
    }
    std::printf("Only Submitted, %d works listed (%d marked by hand)\n", rows, handRows);
    std::printf("  first screen:     %s ms   bare engine %s   marked by hand alone %s\n", qPrintable(first.text()),
                qPrintable(bareFirst.text()), qPrintable(handFirst.text()));
    std::printf("  whole key list:   %s ms   bare engine %s   marked by hand alone %s\n", qPrintable(whole.text()),
                qPrintable(bareWhole.text()), qPrintable(handWhole.text()));
    return 0;
}
