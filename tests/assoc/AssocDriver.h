#pragma once
// Opens the associations window as a writer does: the works window, the
// work's row, a double-click.
#include "assoc/frmAssociations.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"
#include "views/frmWorks.h"

#include <QString>

namespace AssocDriver {

// The associations window of the work titled `title` in the current works
// (or, with `current` false, the historic works); its start delay may still
// be running.
inline Assoc::frmAssociations* OpenAssociationsOf(const QString& title, bool current = true)
{
    Views::WorksWindow* works = nullptr;
    if (current) {
        Views::frmCurrent::DisplayForm();
        works = Views::frmCurrent::instance();
    } else {
        Views::frmHistorical::DisplayForm();
        works = Views::frmHistorical::instance();
    }
    Views::DataGrid* g = works->grid();
    for (int r = 0; r < works->dataSource()->recordset()->recordCount(); ++r)
        if (g->cellText(r, g->columnIndex("Title")) == title)
            g->setCurrentCell(r, 1);
    g->dblClick();
    return Assoc::frmAssociations::instance();
}

} // namespace AssocDriver
