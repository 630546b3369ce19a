// The works windows' view filters (all, only submitted, only incomplete or
// complete records) and the View menu's check marks.
#include "grid/DatabaseMod.h"

#include "base/CodeMod.h"
#include "base/Hourglass.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "base/ProgramState.h"
#include "grid/DatabaseModParts.h"
#include "msgbox/MessageBox.h"
#include "widgets/MainWindow.h"

#include <QAction>
#include <QFileInfo>

namespace DatabaseMod {

using Parts::bindGrid;
using Parts::trail;

namespace {

// The works filters: what each opens and says.
struct Filter {
    // Goes into the error trail, with `sentence` beside it, so an error raised while the filter
    // runs tells which entry point it came through.
    const char* procedure;
    const char* sentence;
    Where where;
    QString caption;
    // The number ManageViewRecordsMenu takes, 1 to 4; another value raises there, after the
    // records have been loaded.
    int menu;
    QString emptyText;
    int emptyAlignment;
};

// The path shared by the works filters: bind the grid, load the records under the filter's
// condition, lay out the columns, then set the caption and the menu. A step that raises skips
// those after it, so a failed load leaves the former caption and check mark standing.
void runFilter(const Filter& f, DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg)
{
    constexpr int WorksDataFieldCount = 7;
    withTrail(trail(f.procedure), QString::fromLatin1(f.sentence), [&] {
        Hourglass hourglass;
        const QStringList& array = state().cfg(cfg);
        // QList::at() needs a valid index and raises nothing itself, so an empty list is turned
        // into an error here, before the grid or the source is touched.
        if (array.isEmpty())
            throw QbxError(9, QStringLiteral("Subscript out of range"));
        bindGrid(grid, source);
        LoadRecordSet(source, databaseFile, table, array.at(0), f.where);
        if (!state().gShowMaintColumns)
            HideMaintColumns(grid, WorksDataFieldCount);
        SetGridCellWidths(grid, cfg);
        grid.setCaption(f.caption);
        ManageViewRecordsMenu(f.menu);
        // Given back before the message box rather than at the end of the scope, so the hourglass
        // isn't held while the box is up.
        hourglass.restore();
        // Finding nothing is no error: the empty set stays loaded, with caption and check mark
        // already changed. A source without a record set shows no message.
        if (source.recordset() && source.recordset()->isEmpty())
            MessageBox::MsgBox(f.emptyText, 0, QStringLiteral("No Records Found"), QString(), 0, true, f.emptyAlignment,
                               MessageBox::Ordinary);
    });
}

} // namespace

void MainViewAllRecords(DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg)
{
    runFilter({"MainViewAllRecords", "The deisplayed-recordset may be incomplete.", Where(),
               QStringLiteral("All Records Shown"), 1, QStringLiteral("No records were found."), MessageBox::AlignCentre},
              source, databaseFile, table, grid, cfg);
}

// Joins its tests with OR, so one is enough. Say a work's text doesn't match and it has two
// associations, one with a final answer: the other still satisfies EXISTS and the work is listed.
// Once both have final answers it drops out.
Where OnlySubmittedWhere(const QString& table)
{
    // Marked by hand: a date written with "/" or the word "yes".
    QString text = QStringLiteral(" WHERE [Submitted] LIKE '*/*/*' OR [Submitted] LIKE 'Yes'");
    Where where;
    const QString path = CodeMod::CreateDataFolderPathname(QString::fromLatin1(Outcomes::DatabaseFile));
    if (QFileInfo(path).isFile()) {
        // Out: a market association of the work (found through the index by
        // work) whose outcome gives no final answer. A file the upgrade
        // hasn't reached knows no answers: every association is out.
        QStringList finals;
        // Each answer becomes an SQL literal with its apostrophes doubled: Can't turns into
        // 'Can''t'.
        for (const QString& a : Outcomes::FinalAnswers())
            finals << QLatin1Char('\'') + QString(a).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        // Qualified with the table's name because m has a [Record Number] too, which the bare name
        // would mean inside the subquery.
        const QString work = Engine::quoteIdentifier(table) + QStringLiteral(".[Record Number]");
        // The cast is on the work's side; m.[LinkToCurrentDb] stays bare, so that an index on it
        // can serve the lookup.
        QString out = QStringLiteral(" OR EXISTS (SELECT 1 FROM [%1].[MktAssoc] m WHERE m.[LinkToCurrentDb] = CAST(%2 AS TEXT)")
                          .arg(QLatin1String(SubmissionsAlias), work);
        // Still inside the outer EXISTS, whose parenthesis is closed below. An association with no
        // outcome row at all also passes, and counts as out.
        if (Outcomes::IsUpgraded(path))
            out += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM [%1].[Outcomes] o WHERE o.[LinkToMktAssocDb] = m.[Record Number] "
                                  "AND o.[Answer] IN (%2))")
                       .arg(QLatin1String(SubmissionsAlias), finals.join(QStringLiteral(", ")));
        text += out + QLatin1Char(')');
        where = Where::constant(text + QLatin1Char(' '));
        where.attached = {{QString::fromLatin1(SubmissionsAlias), path}};
    } else {
        where = Where::constant(text + QLatin1Char(' '));
    }
    return where;
}

// The condition is built anew on each call, so it follows whether the outcomes file exists, and is
// upgraded, at that moment.
void MainViewOnlySubmittedRecords(DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg)
{
    runFilter({"MainViewOnlySubmittedRecords", "The displayed-recordset may be incomplete.", OnlySubmittedWhere(table),
               QStringLiteral("Only Submitted Records Shown"), 2,
               QStringLiteral("      No records were found to have been 'Submitted.'  Only works out at a market (a market "
                              "association without a final answer) and works with a date or the word ''yes'' in the "
                              "''Submitted'' field would be selected and displayed."),
               MessageBox::AlignLeft},
              source, databaseFile, table, grid, cfg);
}

// A `typeOfSearch` of 1 lists incomplete works (menu number 3), 2 complete ones (menu number 4).
void LoadOnlyIncompleteOrCompleteRecords(DataSource& source, const QString& databaseFile, const QString& table,
                                         DataGrid& grid, Cfg cfg, int typeOfSearch)
{
    const bool complete = typeOfSearch == 2;
    // Refused before runFilter has opened its trail, so the trail and the sentence are put on the
    // error by hand.
    if (typeOfSearch != 1 && typeOfSearch != 2) {
        QbxError e(QbxError::InvalidProcedureCall, QbxError::standardDescription(QbxError::InvalidProcedureCall));
        e.trail(trail("LoadOnlyIncompleteOrCompleteRecords")).sentence(QStringLiteral("The displayed-recordset may be incomplete."));
        throw e;
    }
    // These patterns hold no wildcards, so each must match the whole field: the letter and the
    // word are both listed, and a work with an empty [Status] appears under neither filter.
    runFilter({"LoadOnlyIncompleteOrCompleteRecords", "The displayed-recordset may be incomplete.",
               Where::constant(complete ? QStringLiteral(" WHERE [Status] LIKE 'C' OR [Status] LIKE 'Complete' ")
                                        : QStringLiteral(" WHERE [Status] LIKE 'I' OR [Status] LIKE 'Incomplete' ")),
               complete ? QStringLiteral("Only Complete Records Shown") : QStringLiteral("Only Incomplete Records Shown"),
               complete ? 4 : 3, QStringLiteral("      No records were found which match your requirements."),
               MessageBox::AlignLeft},
              source, databaseFile, table, grid, cfg);
}

// Makes the four menu items act as one choice: `which` counts from 1 in the order of `items`.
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
        // check marks still as they were.
        QList<QAction*> actions;
        for (const char* name : items) {
            QAction* a = main->item(QString::fromLatin1(name));
            if (!a)
                throw QbxError::objectNotSet(QString::fromLatin1(name));
            actions << a;
        }
        for (QAction* a : actions) {
            a->setEnabled(true);
            // Comes before the check marks are set, as only a checkable action can be checked.
            a->setCheckable(true);
            a->setChecked(false);
        }
        // The range test above keeps this index valid: 3 gives actions[2],
        // mnuViewOnlyIncompleteRecords.
        actions[which - 1]->setChecked(true);
    });
}

} // namespace DatabaseMod
