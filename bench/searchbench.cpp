// The program search against GNU find over the same tree, in one run:
//   qbxsearchbench [ROOT] [NAME] [RUNS]
// walks ROOT (default "/") for NAME (default "firefox") staying on ROOT's
// volume, as `find ROOT -xdev -name NAME` does, and prints the median time of
// each over RUNS runs (default 3, after one warm-up run of each) and their
// ratio. The goal is a ratio of at most 1.0.
#include "settings/ProgramSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/");
    const QString name = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("firefox");
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;

    auto program = [&] {
        std::atomic_bool stop{false};
        int found = 0;
        QElapsedTimer t;
        t.start();
        Settings::WalkForProgram(root, name, stop, [&](const QString&) { ++found; });
        return std::pair<double, int>(t.nsecsElapsed() / 1e6, found);
    };
    auto find = [&] {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("find"), {root, QStringLiteral("-xdev"), QStringLiteral("-name"), name, QStringLiteral("-type"), QStringLiteral("f")});
        p.waitForFinished(-1);
        const int found = int(p.readAllStandardOutput().count('\n'));
        return std::pair<double, int>(t.nsecsElapsed() / 1e6, found);
    };
    program();
    find();
    std::vector<double> ours, theirs;
    int foundOurs = 0, foundTheirs = 0;
    for (int i = 0; i < runs; ++i) {
        auto [a, n] = program();
        auto [b, m] = find();
        ours.push_back(a);
        theirs.push_back(b);
        foundOurs = n;
        foundTheirs = m;
    }
    const double o = median(ours), f = median(theirs);
    std::printf("walk of %s for %s, median of %d runs\n", qPrintable(root), qPrintable(name), runs);
    std::printf("  program search  %9.1f ms  %d found\n", o, foundOurs);
    std::printf("  find -xdev      %9.1f ms  %d found\n", f, foundTheirs);
    std::printf("  ratio           %9.2f\n", o / f);
    return 0;
}
