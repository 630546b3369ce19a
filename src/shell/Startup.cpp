#include "shell/Startup.h"

#include "shell/ProgramState.h"

#include <QApplication>

namespace CodeMod {

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ProgramState programState(QCoreApplication::applicationDirPath());
    return 0;
}

} // namespace CodeMod
