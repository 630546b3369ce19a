#pragma once
// Procedures shared by every record window: opening a record set with a
// sort order and a filter, laying a grid out from the stored widths, hiding
// the maintenance columns, placing the grid, the column-resizing rule,
// locating a record, the three filters of the works windows, and the list of
// the eight database files.
#include "base/CfgTable.h"
#include "grid/RecordSet.h"

#include <QStringList>
#include <functional>

namespace Views {
class DataGrid;
}

namespace DatabaseMod {

using Views::DataGrid;
using Views::DataSource;
using Views::Where;

// Sets the data source to the data-folder path of `databaseFile` and the
// record source " SELECT * FROM [table] <where> ORDER BY [sortField]", then
// refreshes it.
// A damaged file's error ends with the next step (DamagedDatabaseNextStep).
void LoadRecordSet(DataSource& source, const QString& databaseFile, const QString& table, const QString& sortField,
                   const Where& where = Where());
// The next step offered for a damaged database: a repair with Tools >
// Compact Databases, and, where a verified snapshot holds a copy of the
// file, a restore with Tools > Snapshots.
QString DamagedDatabaseNextStep(const QString& databaseFile);
// The date, as the Snapshots window shows it, of the newest verified
// snapshot that holds `databaseFile`, or an empty string when none does;
// app/ fills it in.
using NewestSnapshotHook = std::function<QString(const QString& databaseFile)>;
void SetNewestSnapshotHook(NewestSnapshotHook hook);
// " WHERE [field] = 12" for Record Number, " WHERE [field] = "12"" for any
// other field; the value is bound when the query runs.
Where CreateWHEREClause(const QString& field, const QVariant& value);
void PrepareDataControlAndGrid(DataSource& source, const QString& databaseFile, const QString& table,
                               const QString& sortField, const Where& where, DataGrid& grid, Cfg cfg, int dataFieldCount);
void HideMaintColumns(DataGrid& grid, int dataFieldCount);
// The grid's columns as the window shows them after its records were read
// anew: maintenance columns hidden (unless they are being shown) and the
// widths from the configuration array.
void ApplyGridColumns(DataGrid& grid, Cfg cfg, int dataFieldCount);
void SetGridCellWidths(DataGrid& grid, Cfg cfg);
// Placement cases 1, 3, 4 and 5, relative to the main window's inner area.
void PlaceGridOnTheForm(DataGrid& grid, int placementCase);
// True: refuse the resize. May raise the new width to 900 twips.
bool ManageColumnResizing(DataGrid& grid, int column, int dataFieldCount, double& newWidthTwips);
// True when found; `row` then holds the record's row.
bool LocateFirstRecord(DataSource& source, const QVariant& value, const QString& fieldName, int* row = nullptr);
void MainViewAllRecords(DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg);
// View > Only Submitted Records: the works out at a market (a market
// association of the work whose outcome has no final answer,
// Outcomes::IsFinal) and those the writer marked by hand (a date or "yes"
// in Submitted). The associations' file is attached to the works' record
// set under SubmissionsAlias; each work is looked up in its index by work.
inline constexpr const char* SubmissionsAlias = "qbxSubmissions";
Where OnlySubmittedWhere(const QString& table);
void MainViewOnlySubmittedRecords(DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg);
void LoadOnlyIncompleteOrCompleteRecords(DataSource& source, const QString& databaseFile, const QString& table,
                                         DataGrid& grid, Cfg cfg, int typeOfSearch);
// 1 all, 2 only submitted, 3 only incomplete, 4 only complete.
void ManageViewRecordsMenu(int which);
QStringList CreateAListOfDatabase();

// Cell editing: one-level undo and redo of the cell being edited.
void InitiateCellEditing(const QString& cellText);
void TerminateCellEditing();
// Undo outside an open cell, on a new record being typed that has not been
// stored, abandons that record (DataGrid::abandonNewRecord).
void UndoLastCellEdit(DataGrid& grid);
void RedoLastCellEdit(DataGrid& grid);
// Undo is on offer while a new record being typed is current, so that
// Ctrl+U can abandon it once its cells are left.
void OfferUndoOfNewRecord();

} // namespace DatabaseMod

namespace CodeMod {
// True when the text of the grid's current cell in `column` is longer than
// its field takes (the user has then been told and the column made current).
bool FieldIsTooLong(Views::DataSource& source, Views::DataGrid& grid, int column, const QString& text);
} // namespace CodeMod
