// The grid engine shared by the record windows. The cell-editing procedures
// of DatabaseMod live with the grid's editing code.
#include "grid/DatabaseMod.h"

#include "datastore/frmCfg.h"

#include <cmath>
#include "base/Hourglass.h"

#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "widgets/MainWindow.h"
#include "grid/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>

namespace DatabaseMod {

namespace {

QString trail(const char* procedure) { return QStringLiteral("DatabaseMod.") + QLatin1String(procedure); }


void bindGrid(DataGrid& grid, DataSource& source)
{
    if (grid.dataSource() != &source)
        grid.setDataSource(&source);
}

// The works filters: what each opens and says.
struct Filter {
    const char* procedure;
    const char* sentence;
    QString where;
    QString caption;
    int menu;
    QString emptyText;
    int emptyAlignment;
};

void runFilter(const Filter& f, DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg)
{
    constexpr int WorksDataFieldCount = 7;
    withTrail(trail(f.procedure), QString::fromLatin1(f.sentence), [&] {
        Hourglass hourglass;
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
        hourglass.restore();
        if (source.recordset() && source.recordset()->isEmpty())
            MessageBox::MsgBox(f.emptyText, 0, QStringLiteral("No Records Found"), QString(), 0, true, f.emptyAlignment,
                               MessageBox::Ordinary);
    });
}

} // namespace

void LoadRecordSet(DataSource& source, const QString& databaseFile, const QString& table, const QString& sortField,
                   const Where& where)
{
    withTrail(trail("LoadRecordSet"), QStringLiteral("The recordset for this database couldn't be retrieved:  ") + databaseFile, [&] {
        source.setDatabaseName(CodeMod::CreateDataFolderPathname(databaseFile));
        source.setRecordSource(table, where, sortField);
        source.refresh();
    });
}

Where CreateWHEREClause(const QString& field, const QVariant& value)
{
    return withTrail(trail("CreateWHEREClause"), QString(), [&] {
        const QString quoted = Engine::quoteIdentifier(field);
        Where w;
        if (field == QLatin1String("Record Number")) {
            bool ok = false;
            qint64 n = value.toString().trimmed().toLongLong(&ok);
            if (!ok) {
                const double d = value.toString().trimmed().toDouble(&ok);
                if (!ok)
                    throw QbxError(Engine::TypeMismatch, QStringLiteral("Type mismatch"));
                n = qRound64(d);
            }
            w.text = QStringLiteral(" WHERE [") + field + QStringLiteral("] = ") + QString::number(n);
            w.sql = QStringLiteral(" WHERE ") + quoted + QStringLiteral(" = ?");
            w.values = {qlonglong(n)};
        } else {
            const QString text = value.toString();
            w.text = QStringLiteral(" WHERE [") + field + QStringLiteral("] = \"") + text + QLatin1Char('"');
            w.sql = QStringLiteral(" WHERE ") + quoted + QStringLiteral(" = ?");
            w.values = {text};
        }
        return w;
    });
}

void PrepareDataControlAndGrid(DataSource& source, const QString& databaseFile, const QString& table,
                               const QString& sortField, const Where& where, DataGrid& grid, Cfg cfg, int dataFieldCount)
{
    withTrail(trail("PrepareDataControlAndGrid"), QStringLiteral("The grid can't display data.  Your database is unaffected."), [&] {
        bindGrid(grid, source);
        LoadRecordSet(source, databaseFile, table, sortField, where);
        ApplyGridColumns(grid, cfg, dataFieldCount);
    });
}

void ApplyGridColumns(DataGrid& grid, Cfg cfg, int dataFieldCount)
{
    if (!state().gShowMaintColumns)
        HideMaintColumns(grid, dataFieldCount);
    SetGridCellWidths(grid, cfg);
}

void HideMaintColumns(DataGrid& grid, int dataFieldCount)
{
    withTrail(trail("HideMaintColumns"), QStringLiteral("The ''maintenance'' columns failed to hide themselves."), [&] {
        if (dataFieldCount < 0)
            throw QbxError(QbxError::InvalidProcedureCall, QbxError::standardDescription(QbxError::InvalidProcedureCall));
        for (int i = dataFieldCount; i < grid.columnCount(); ++i)
            grid.setColumnVisible(i, false);
    });
}

void SetGridCellWidths(DataGrid& grid, Cfg cfg)
{
    withTrail(trail("SetGridCellWidths"), QStringLiteral("The widths of the grid's columns couldn't be set."), [&] {
        const QStringList& array = state().cfg(cfg);
        // The settings file the widths came from, named as the user finds it.
        const QString file = QString::fromLatin1(cfgInfo(cfg).fileName);
        const QString where = QStringLiteral("the settings file ''") + file + QStringLiteral("'' (")
            + CodeMod::CreateDataFolderPathname(file) + QLatin1Char(')');
        for (int i = 0; i < grid.columnCount(); ++i) {
            if (i + 1 >= array.size())
                throw QbxError(9, QStringLiteral("Subscript out of range:  ") + where
                                      + QStringLiteral(" holds fewer column widths than the grid has columns"));
            bool ok = false;
            const double width = array.at(i + 1).trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(width) || width < 0)
                throw QbxError(Engine::TypeMismatch, QStringLiteral("Type mismatch:  ''") + array.at(i + 1)
                                                         + QStringLiteral("'' isn't a column width (line %1 of ").arg(i + 2)
                                                         + where + QLatin1Char(')'));
            // A width the user never set (the default of a fresh file) opens
            // wide enough to read the heading and a date; the file keeps
            // its default until the user saves the grid's parameters.
            if (array.at(i + 1).trimmed() == QString::number(frmCfg::DefaultColumnWidth))
                grid.setColumnWidthTwips(i, std::max(width, grid.readableWidthTwips(i)));
            else
                grid.setColumnWidthTwips(i, width);
        }
    });
}

void PlaceGridOnTheForm(DataGrid& grid, int placementCase)
{
    withTrail(trail("PlaceGridOnTheForm"),
              QStringLiteral("The grid couldn't be placed onto the form properly or the grid's font wasn't set as was originally intended."),
              [&] {
                  MainWindow* main = MainWindow::instance();
                  if (!main || !main->mdiArea())
                      throw QbxError::objectNotSet(QStringLiteral("frmMain"));
                  const QWidget* inner = main->mdiArea()->viewport();
                  const double H = CodeMod::PixelsToTwipsY(inner->height());
                  const double W = CodeMod::PixelsToTwipsX(inner->width());
                  double top = 0, height = 0;
                  switch (placementCase) {
                  case 1: top = 0.15 * H; height = H - 0.3 * H; break;
                  case 3: top = 0.55 * H; height = H - 0.7 * H; break;
                  case 4: top = 0.3 * H; height = H - 0.72 * H; break;
                  case 5: top = 0.65 * H; height = H - 0.76 * H; break;
                  default:
                      throw QbxError(QbxError::InvalidProcedureCall, QbxError::standardDescription(QbxError::InvalidProcedureCall));
                  }
                  grid.setGeometry(0, CodeMod::TwipsToPixelsY(top), std::max(0, CodeMod::TwipsToPixelsX(W - 120)),
                                   std::max(0, CodeMod::TwipsToPixelsY(height)));
              });
}

bool ManageColumnResizing(DataGrid& grid, int column, int dataFieldCount, double& newWidthTwips)
{
    return withTrail(trail("ManageColumnResizing"), QString(), [&] {
        if (!state().gShowMaintColumns && column >= dataFieldCount)
            return true;
        if (!state().cfgFlag(Cfg::Misc, MiscCfg::AllowColumnResizing))
            return true;
        if (newWidthTwips < 900)
            newWidthTwips = 900;
        grid.setColumnVisible(column, true);
        return false;
    });
}

bool LocateFirstRecord(DataSource& source, const QVariant& value, const QString& fieldName, int* row)
{
    return withTrail(trail("LocateFirstRecord"), QString(), [&] {
        Views::RecordSet* rs = source.recordset();
        if (!rs)
            throw QbxError::objectNotSet(source.objectName());
        const int field = rs->fieldIndex(fieldName);
        if (field < 0)
            throw QbxError(3265, QStringLiteral("Item not found in this collection."));
        if (rs->isEmpty())
            return false;
        const int found = rs->findFirst(field, value);
        if (found < 0)
            return false;
        if (row)
            *row = found;
        return true;
    });
}

void MainViewAllRecords(DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg)
{
    runFilter({"MainViewAllRecords", "The deisplayed-recordset may be incomplete.", QString(),
               QStringLiteral("All Records Shown"), 1, QStringLiteral("No records were found."), MessageBox::AlignCentre},
              source, databaseFile, table, grid, cfg);
}

void MainViewOnlySubmittedRecords(DataSource& source, const QString& databaseFile, const QString& table, DataGrid& grid, Cfg cfg)
{
    runFilter({"MainViewOnlySubmittedRecords", "The displayed-recordset may be incomplete.",
               QStringLiteral(" WHERE [Submitted] LIKE '*/*/*' OR [Submitted] LIKE 'Yes' "),
               QStringLiteral("Only Submitted Records Shown"), 2,
               QStringLiteral("      No records were found to have been 'Submitted.'  Only records with a date or the word "
                              "''yes'' in the ''Submitted'' field would be selected and displayed."),
               MessageBox::AlignLeft},
              source, databaseFile, table, grid, cfg);
}

void LoadOnlyIncompleteOrCompleteRecords(DataSource& source, const QString& databaseFile, const QString& table,
                                         DataGrid& grid, Cfg cfg, int typeOfSearch)
{
    const bool complete = typeOfSearch == 2;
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
        QList<QAction*> actions;
        for (const char* name : items) {
            QAction* a = main->item(QString::fromLatin1(name));
            if (!a)
                throw QbxError::objectNotSet(QString::fromLatin1(name));
            actions << a;
        }
        for (QAction* a : actions) {
            a->setEnabled(true);
            a->setCheckable(true);
            a->setChecked(false);
        }
        actions[which - 1]->setChecked(true);
    });
}

QStringList CreateAListOfDatabase()
{
    return withTrail(trail("CreateAListOfDatabase"), QStringLiteral("The list of databases is incorrect."), [&] {
        const QStringList list = Schema::DatabaseList();
        if (list.size() != 8)
            throw QbxError(9, QStringLiteral("Subscript out of range"));
        return list;
    });
}

} // namespace DatabaseMod
