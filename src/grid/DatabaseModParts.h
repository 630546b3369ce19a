#pragma once
// What the files of DatabaseMod share (DatabaseMod.cpp, GridColumns.cpp,
// ViewFilters.cpp): the trail name of a procedure and binding a grid to its
// data source.
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"

#include <QLatin1String>
#include <QString>

namespace DatabaseMod::Parts {

inline QString trail(const char* procedure) { return QStringLiteral("DatabaseMod.") + QLatin1String(procedure); }

inline void bindGrid(Views::DataGrid& grid, Views::DataSource& source)
{
    if (grid.dataSource() != &source)
        grid.setDataSource(&source);
}

} // namespace DatabaseMod::Parts
