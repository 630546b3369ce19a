/*
 * Ties window names to the functions that open them, and gives the works and linked-records
 * windows the search form they open for Find. Registering opens nothing: each lambda calls
 * DisplayForm only when it is run. The lambdas capture nothing, so they stay valid after this
 * function returns.
 */
#include "views/WindowRegistry.h"

#include "msgbox/MessageBox.h"
#include "shell/ProgramState.h"
#include "shell/frmMain.h"
#include "views/frmFind.h"
#include "views/frmMarkets.h"
#include "views/frmResources.h"
#include "views/frmAddressbook.h"
#include "views/frmContacts.h"
#include "views/frmWorks.h"

void RegisterProgramWindows()
{
    frmMain::RegisterOpener(QStringLiteral("frmCurrent"), [] { Views::frmCurrent::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmHistorical"), [] { Views::frmHistorical::DisplayForm(); });
    Views::WorksWindow::SetFindHook([](Views::WorksWindow& w) {
        // The table name and the field count are fixed here, and the sort field is read from entry
        // 0 of the window's own configuration; the linked-records window below is asked for all
        // three instead.
        Views::frmFind::DisplayForm(w.databaseFile(), QStringLiteral("Current"), *w.dataSource(), *w.grid(), state().cfg(w.cfg(), 0),
                                    w.displayName(), w.cfg(), 7, w.searchResultsLabel());
    });
    Views::LinkedRecordsWindow::SetFindHook([](Views::LinkedRecordsWindow& w) {
        Views::frmFind::DisplayForm(w.databaseFile(), w.table(), *w.dataSource(), *w.grid(), w.sortField(), w.displayName(), w.cfg(),
                                    w.dataFieldCount(), w.searchResultsLabel());
    });
    frmMain::RegisterOpener(QStringLiteral("frmAddressbook"), [] { Views::frmAddressbook::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmContacts"), [] { Views::frmContacts::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmMarkets"), [] { Views::frmMarkets::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmResources"), [] { Views::frmResources::DisplayForm(); });
}
