#include "views/WindowRegistry.h"

#include "msgbox/MessageBox.h"
#include "shell/frmMain.h"
#include "views/frmWorks.h"

void RegisterProgramWindows()
{
    frmMain::RegisterOpener(QStringLiteral("frmCurrent"), [] { Views::frmCurrent::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmHistorical"), [] { Views::frmHistorical::DisplayForm(); });
}
