#include "grid/PendingEdits.h"

#include "grid/DataGrid.h"
#include "widgets/MainWindow.h"

#include <QApplication>
#include <QPointer>

namespace Views {

namespace {

QList<QPointer<DataGrid>> everyGrid()
{
    QList<QPointer<DataGrid>> grids;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* grid = qobject_cast<DataGrid*>(w))
            grids << grid;
    return grids;
}

// The title of the window the grid is in (a record window inside the main
// window has its own).
QString windowOf(const DataGrid& grid)
{
    const QWidget* main = MainWindow::instance();
    for (const QWidget* w = grid.parentWidget(); w && w != main; w = w->parentWidget())
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
    return grid.objectName();
}

} // namespace

QList<Recovery::Entry> StoreEveryGridsEdits()
{
    QList<Recovery::Entry> refused;
    for (const QPointer<DataGrid>& grid : everyGrid()) {
        if (!grid || !grid->hasPendingChanges())
            continue;
        // Taken before the store: a refusal may empty the cell (a Status).
        const QList<std::pair<QString, QString>> cells = grid->unstoredCells();
        const QString record = grid->unstoredRecordLabel();
        const QString window = windowOf(*grid);
        if (grid->storeEdits() || !grid)
            continue;
        for (const auto& [field, text] : cells)
            refused.append({QString(), window, record, field, text});
    }
    return refused;
}

void DropEveryGridsEdits()
{
    for (const QPointer<DataGrid>& grid : everyGrid())
        if (grid)
            grid->dropEdits();
}

} // namespace Views
