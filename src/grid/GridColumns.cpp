// The record windows' grids: which columns show, their widths from the
// settings files, the grid's place on its window, and column resizing.
#include "grid/DatabaseMod.h"

#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "datastore/frmCfg.h"
#include "engine/Engine.h"
#include "grid/DatabaseModParts.h"
#include "widgets/Layout.h"
#include "widgets/MainWindow.h"

#include <QMdiArea>

#include <algorithm>
#include <cmath>

namespace DatabaseMod {

using Parts::trail;

// Sets up a record grid in twips and zero-based column numbers: which columns show, how wide they
// are, where the grid sits, and whether a user's resize is accepted. Hiding and resizing share one
// boundary, dataFieldCount, the index of the first maintenance column, and both heed
// gShowMaintColumns. Widths are applied after hiding and cover hidden columns too, so the settings
// need an entry for every column of the grid. Turning gShowMaintColumns on only skips the hiding
// here; it doesn't make hidden columns visible again.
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
        // With 12 columns and a dataFieldCount of 10, columns 10 and 11 are hidden. A count of 0
        // hides every column, and one at or above the column count hides none.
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
        // Widths are set as they are read, so when a later entry raises an error the columns
        // before it already have their new widths.
        for (int i = 0; i < grid.columnCount(); ++i) {
            // Entry 0 isn't a column width: column i takes entry i + 1, so a grid of 3 columns
            // needs at least 4 entries.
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
                  // Top and height are shares of the inner height. Case 3 with H = 10000 starts at
                  // 5500 and is 3000 high, ending at 8500. Any other number, 2 included, raises an
                  // error before the grid is moved.
                  switch (placementCase) {
                  case 1: top = 0.15 * H; height = H - 0.3 * H; break;
                  case 3: top = 0.55 * H; height = H - 0.7 * H; break;
                  case 4: top = 0.3 * H; height = H - 0.72 * H; break;
                  case 5: top = 0.65 * H; height = H - 0.76 * H; break;
                  default:
                      throw QbxError(QbxError::InvalidProcedureCall, QbxError::standardDescription(QbxError::InvalidProcedureCall));
                  }
                  // The floor of 0 keeps a very small main window from giving the grid a negative
                  // size.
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
        // The caller's variable is changed, so 400 comes back as 900; the width isn't applied to
        // the grid here.
        if (newWidthTwips < 900)
            newWidthTwips = 900;
        // Reached only once both refusals are passed, so a refused resize leaves the column's
        // visibility and the proposed width as they were.
        grid.setColumnVisible(column, true);
        return false;
    });
}

} // namespace DatabaseMod
