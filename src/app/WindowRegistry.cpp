/*
 * Connects the program's windows by handing lambdas to the classes that need them: openers go to
 * frmMain under a text name, and hooks go to the record windows, the associations window and the
 * maintenance, import and database code. A menu item or toolbar button then opens a window by its
 * name, so frmMain.cpp includes no header of the windows opened this way, and a record window
 * reaches find, print, labels, delete and restore through its hook. The lambdas capture nothing;
 * each works on the arguments it is given when it is called.
 */
#include "app/WindowRegistry.h"

#include "exchange/frmExchange.h"
#include "print/frmLabels.h"
#include "print/frmPrint.h"
#include "settings/frmDefaults.h"
#include "support/frmLinks.h"
#include "support/frmSupport.h"

#include "maint/frmBackup.h"
#include "maint/frmCompactRepair.h"
#include "maint/frmDatabaseStats.h"
#include "snapshot/SnapshotService.h"
#include "snapshot/frmSnapshots.h"
#include "grid/DatabaseMod.h"
#include "stats/frmLedger.h"
#include "stats/frmMarketStats.h"

#include "tools/frmNotepad.h"
#include "tools/frmReminders.h"

#include "assoc/frmOutNow.h"
#include "assoc/frmAssociations.h"

#include "msgbox/MessageBox.h"
#include "base/ProgramState.h"
#include "app/frmMain.h"
#include "views/frmFind.h"
#include "views/frmMarkets.h"
#include "views/frmResources.h"
#include "views/frmAddressbook.h"
#include "views/frmContacts.h"
#include "views/frmWorks.h"
#include "views/Deletion.h"
#include "views/frmDelete.h"

// Only registers; no window opens here. frmMain's constructor calls it, and the openers are looked
// up at the moment of a click. Each name must match, letter for letter, the one frmMain uses: the
// toolbar's C button and the Current sort menu both ask for "frmCurrent", and openWindow does
// nothing for a name it can't find.
void RegisterProgramWindows()
{
    frmMain::RegisterOpener(QStringLiteral("frmCurrent"), [] { Views::frmCurrent::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmHistorical"), [] { Views::frmHistorical::DisplayForm(); });
    Views::WorksWindow::SetFindHook([](Views::WorksWindow& w) {
        // The works window searches the table "Current" whichever kind it is; the database file
        // comes from the window. The sort field is element 0 of the window's settings list, the
        // element frmMain::sortAndOpen fills from the Databases menu. The 7 stands where the
        // linked windows pass dataFieldCount().
        Views::frmFind::DisplayForm(w.databaseFile(), QStringLiteral("Current"), *w.dataSource(), *w.grid(), state().cfg(w.cfg(), 0),
                                    w.displayName(), w.cfg(), 7, w.searchResultsLabel());
    });
    Views::LinkedRecordsWindow::SetFindHook([](Views::LinkedRecordsWindow& w) {
        // Here the table, the sort field and the field count all come from the window, so one hook
        // serves every window of this type.
        Views::frmFind::DisplayForm(w.databaseFile(), w.table(), *w.dataSource(), *w.grid(), w.sortField(), w.displayName(), w.cfg(),
                                    w.dataFieldCount(), w.searchResultsLabel());
    });
    // A work's associations, from either works window: the window itself
    // tells a current work from a historical one.
    Views::WorksWindow::SetAssociationsOpener([](const QString& title, const QString& recordNumber, bool) {
        Assoc::frmAssociations::DisplayForm(title, recordNumber);
    });
    // The report window, from every record window and the associations.
    Views::WorksWindow::SetPrintHook([](Views::WorksWindow& w) {
        // The data source and the grid are passed by reference, so the window must have both
        // before its hook runs.
        Printing::frmPrint::DisplayForm(*w.dataSource(), *w.grid(), Printing::Works, w.displayName());
    });
    Views::LinkedRecordsWindow::SetPrintHook([](Views::LinkedRecordsWindow& w) {
        Printing::frmPrint::DisplayForm(*w.dataSource(), *w.grid(), w.recordType(), w.displayName());
    });
    Views::ContactsHooks::SetReportHook([](Views::DataSource& s, Views::DataGrid& g, int type, const QString& title) {
        // The contacts hooks receive the source, the grid and the type directly instead of a
        // window object, as the associations' hooks do.
        Printing::frmPrint::DisplayForm(s, g, type, title);
    });
    Assoc::frmAssociations::SetReportHook([](Views::DataSource& s, Views::DataGrid& g, int type, const QString& caption) {
        Printing::frmPrint::DisplayForm(s, g, type, caption);
    });
    // The labels window, from the markets and contacts windows and the
    // market associations.
    Views::LinkedRecordsWindow::SetLabelsHook([](Views::LinkedRecordsWindow& w) {
        Printing::frmLabels::DisplayForm(*w.dataSource(), *w.grid(), w.recordType());
    });
    Views::ContactsHooks::SetLabelsHook([](Views::DataSource& s, Views::DataGrid& g, int type) {
        Printing::frmLabels::DisplayForm(s, g, type);
    });
    Assoc::frmAssociations::SetLabelsHook([](Views::DataSource& s, Views::DataGrid& g, int type) {
        Printing::frmLabels::DisplayForm(s, g, type);
    });
    // The personal tools and the reminders' start-up check.
    frmMain::RegisterOpener(QStringLiteral("frmReminders"), [] { Personal::frmReminders::DisplayForm(); });
    // Kept apart from the openers because start-up chooses between the two: with the reminders
    // setting at 1 the window is opened through "frmReminders", with 2 only this check runs.
    frmMain::RegisterDueReminderCheck([] { Personal::frmReminders::CheckForDueReminders(); });
    frmMain::RegisterOpener(QStringLiteral("frmNotepad"), [] { Personal::frmNotepad::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmDefaults"), [] { Settings::frmDefaults::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmExport"), [] { Exchange::frmExport::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmImport"), [] { Exchange::frmImport::DisplayForm(); });
    // An action rather than a window name. frmMain::notepadCommand reads the printer font's name
    // as soon as this call returns, to decide whether the notepad may open.
    frmMain::RegisterOpener(QStringLiteral("SetupPrinterDefaults"), [] { Settings::frmDefaults::SetupPrinterDefaults(); });
    frmMain::RegisterOpener(QStringLiteral("frmSupport"), [] { Support::frmSupport::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmLinks"), [] { Support::frmLinks::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmCompactRepair"), [] { Maintenance::frmCompactRepair::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmDatabaseStats"), [] { Maintenance::frmDatabaseStats::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmOutNow"), [] { Assoc::frmOutNow::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmBackup"), [] { Maintenance::frmBackup::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmRestore"), [] { Maintenance::frmRestore::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmSnapshots"), [] { Snapshots::frmSnapshots::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmMarketStats"), [] { Stats::frmMarketStats::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmLedger"), [] { Stats::frmLedger::DisplayForm(); });
    // A snapshot before a compaction or a restore.
    Maintenance::SetBeforeChangeHook([](const QString& what) { return Snapshots::TakeBefore(what); });
    // The import hook takes no text, so the word "import" is fixed here, while the maintenance
    // hook passes on the text it is given. Both return the result of TakeBefore to their caller.
    Exchange::SetBeforeImportHook([] { return Snapshots::TakeBefore(QStringLiteral("import")); });
    // A damaged database's error offers the newest snapshot that holds it.
    DatabaseMod::SetNewestSnapshotHook([](const QString& file) { return Snapshots::NewestSnapshotHolding(file); });
    frmMain::RegisterOpener(QStringLiteral("frmAddressbook"), [] { Views::frmAddressbook::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmContacts"), [] { Views::frmContacts::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmMarkets"), [] { Views::frmMarkets::DisplayForm(); });
    frmMain::RegisterOpener(QStringLiteral("frmResources"), [] { Views::frmResources::DisplayForm(); });
    // Deletion and restoration of the record windows' records.
    Views::WorksWindow::SetDeleteHook([](Views::WorksWindow& w) {
        // In a historical window the delete key does nothing and shows no message.
        if (w.isCurrent())
            Views::HandleDeleteKey(w.databaseFile(), *w.dataSource(), *w.grid());
    });
    Views::WorksWindow::SetRestoreHook([](Views::WorksWindow& w) {
        // The same limit as for deletion. The 7 is again the field count of a works window, and
        // must stay equal to the one given to the find window above.
        if (w.isCurrent())
            Views::Deletion::RestoreLastRecord(*w.dataSource(), *w.grid(), w.cfg(), 7);
    });
    Views::LinkedRecordsWindow::SetDeleteHook([](Views::LinkedRecordsWindow& w) {
        Views::HandleDeleteKey(w.databaseFile(), *w.dataSource(), *w.grid());
    });
    Views::LinkedRecordsWindow::SetRestoreHook([](Views::LinkedRecordsWindow& w) {
        Views::Deletion::RestoreLastRecord(*w.dataSource(), *w.grid(), w.cfg(), w.dataFieldCount());
    });
    // Deletion needs the database file; restoration takes the settings list and the field count
    // instead.
    Views::ContactsHooks::SetDeleteHook([](const QString& file, Views::DataSource& s, Views::DataGrid& g) { Views::HandleDeleteKey(file, s, g); });
    Views::ContactsHooks::SetRestoreHook([](Views::DataSource& s, Views::DataGrid& g, Cfg c, int n) { Views::Deletion::RestoreLastRecord(s, g, c, n); });
}
