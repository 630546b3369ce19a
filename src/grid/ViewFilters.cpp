// The works windows' view filters (all, only submitted, only incomplete or
// complete records) and the View menu's check marks.
#include "grid/DatabaseMod.h"

#include "base/Hourglass.h"
#include "base/ProgramState.h"
#include "grid/DatabaseModParts.h"
#include "msgbox/MessageBox.h"
#include "widgets/MainWindow.h"

#include <QAction>

namespace DatabaseMod {

using Parts::bindGrid;
using Parts::trail;

namespace {

// The works filters: what each opens and says.
struct Filter {
    const char* procedure;
    const char* sentence;
    // Empty means no condition at all: runFilter then passes a default Where.
    QString where;
    QString caption;
    // Position from 1 to 4 in the item list of ManageViewRecordsMenu, which raises on any other
    // number.
    int menu;
    QString emptyText;
    int emptyAlignment;
};

// Runs one filter from start to end. The caption and the check mark are set after the load, so a
// load that raises never reaches them and they don't announce a filter that failed.
void runFilter(const Filter& f, DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg)
{
    constexpr int WorksDataFieldCount = 7;
    withTrail(trail(f.procedure), QString::fromLatin1(f.sentence), [&] {
        Hourglass hourglass;
        // The first entry goes to LoadRecordSet below. An empty list raises error 9 here, before
        // the grid is bound or anything is loaded.
        const QStringList& array = state().cfg(cfg);
        if (array.isEmpty())
            throw QbxError(9, QStringLiteral("Subscript out of range"));
        bindGrid(grid, source);
        LoadRecordSet(source, databaseFile, table, array.at(0),
                      f.where.isEmpty() ? Where() : Where::constant(f.where));
        if (!state().gShowMaintColumns)
            HideMaintColumns(grid, WorksDataFieldCount);
        SetGridCellWidths(grid, cfg);
        grid.setCaption(f.caption);
        ManageViewRecordsMenu(f.menu);
        // Restored by hand rather than left to the end of the scope, so that it happens before the
        // message box opens.
        hourglass.restore();
        // An empty result still counts as a filter applied: caption and check mark are already set
        // when the user is told. The record set is tested for null first.
        if (source.recordset() && source.recordset()->isEmpty())
            MessageBox::MsgBox(f.emptyText, 0, QStringLiteral("No Records Found"), QString(), 0, true, f.emptyAlignment,
                               MessageBox::Ordinary);
    });
}

} // namespace

void MainViewAllRecords(DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg)
{
    runFilter({"MainViewAllRecords", "The deisplayed-recordset may be incomplete.", QString(),
               QStringLiteral("All Records Shown"), 1, QStringLiteral("No records were found."), MessageBox::AlignCentre},
              source, databaseFile, table, grid, cfg);
}

void MainViewOnlySubmittedRecords(DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg)
{
    // The two conditions go with the text shown for an empty result: a date or the word yes.
    runFilter({"MainViewOnlySubmittedRecords", "The displayed-recordset may be incomplete.",
               QStringLiteral(" WHERE [Submitted] LIKE '*/*/*' OR [Submitted] LIKE 'Yes' "),
               QStringLiteral("Only Submitted Records Shown"), 2,
               QStringLiteral("      No records were found to have been 'Submitted.'  Only records with a date or the word "
                              "''yes'' in the ''Submitted'' field would be selected and displayed."),
               MessageBox::AlignLeft},
              source, databaseFile, table, grid, cfg);
}

// typeOfSearch 1 selects incomplete records and 2 complete ones. With 2, the condition accepts 'C'
// or 'Complete', the caption is "Only Complete Records Shown" and the menu position is 4; with 1
// the position is 3.
void LoadOnlyIncompleteOrCompleteRecords(DataSource& source, const QString& databaseFile, const QString& table,
                                         DataGrid& grid, Cfg cfg, int typeOfSearch)
{
    const bool complete = typeOfSearch == 2;
    // Refused before runFilter starts, so source, grid and menu stay untouched. As runFilter's
    // withTrail isn't around this code, the error gets its trail and sentence here.
    if (typeOfSearch != 1 && typeOfSearch != 2) {
        QbxError e(QbxError::InvalidProcedureCall, QbxError::standardDescription(QbxError::InvalidProcedureCall));
        e.trail(trail("LoadOnlyIncompleteOrCompleteRecords")).sentence(QStringLiteral("The displayed-recordset may be incomplete."));
        throw e;
    }
    runFilter({"LoadOnlyIncompleteOrCompleteRecords", "The displayed-recordset may be incomplete.",
               complete ? QStringLiteral(" WHERE [Status] LIKE 'C' OR [Status] LIKE 'Complete' ")
                        : QStringLiteral(" WHERE [Status] LIKE 'I' OR [Status] LIKE 'Incomplete' "),
               complete ? QStringLiteral("Only Complete Records Shown") : QStringLiteral("Only Incomplete Records Shown"),
               complete ? 4 : 3, QStringLiteral("      No records were found which match your requirements."),
               MessageBox::AlignLeft},
              source, databaseFile, table, grid, cfg);
}

// Makes the four view items behave as one group with a single check mark; which counts from 1.
void ManageViewRecordsMenu(int which)
{
    withTrail(trail("ManageViewRecordsMenu"), QString(), [&] {
        static const char* const items[] = {"mnuViewAllRecords", "mnuViewOnlySubmittedRecords",
                                            "mnuViewOnlyIncompleteRecords", "mnuViewOnlyCompleteRecords"};
        if (which < 1 || which > 4)
            throw QbxError(QbxError::InvalidProcedureCall, QbxError::standardDescription(QbxError::InvalidProcedureCall));
        MainWindow* main = MainWindow::instance();
        if (!main)
            throw QbxError::objectNotSet(QStringLiteral("frmMain"));
        // All four actions are looked up before one is changed, so a missing item raises with the
        // old check marks still in place.
        QList<QAction*> actions;
        for (const char* name : items) {
            QAction* a = main->item(QString::fromLatin1(name));
            if (!a)
                throw QbxError::objectNotSet(QString::fromLatin1(name));
            actions << a;
        }
        // Clears every mark first, so the previous filter's needn't be known. An action shows a
        // check mark only when it is checkable.
        for (QAction* a : actions) {
            a->setEnabled(true);
            a->setCheckable(true);
            a->setChecked(false);
        }
        // The list counts from 0: which 2 marks actions[1], mnuViewOnlySubmittedRecords.
        actions[which - 1]->setChecked(true);
    });
}

} // namespace DatabaseMod
