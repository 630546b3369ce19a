// A helper process for the crash-consistency test: moves work number 1
// between the two works databases of the data folder given, back and
// forth, until it is killed. It never stops by itself.
#include "engine/Engine.h"
#include "grid/RecordSet.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: qbx_move_helper DATA-FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString current = folder.filePath(QStringLiteral("Current.mdb"));
    const QString historic = folder.filePath(QStringLiteral("Historic.mdb"));
    std::fputs("moving\n", stdout);
    std::fflush(stdout);
    for (;;) {
        try {
            bool inCurrent = false;
            {
                Engine::Database db(current, Engine::Database::OpenMode::ReadOnly);
                inCurrent = db.scalar(QStringLiteral("SELECT count(*) FROM [Current] WHERE [Record Number] = 1")).toInt() == 1;
            }
            if (inCurrent)
                Views::RecordSet::MoveRecord(current, historic, QStringLiteral("Current"), 1);
            else
                Views::RecordSet::MoveRecord(historic, current, QStringLiteral("Current"), 1);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
}
