#pragma once
// The edits typed into the program's grids and not stored yet, all at once:
// what the program does with them when it is ended from outside (a signal,
// the desktop's logout), where nobody may be there to answer a box.
#include "datastore/RecoveryFile.h"

#include <QList>

namespace Views {

// Stores every grid's open cell edit and pending row, as leaving the row
// would. The boxes this shows are the caller's to answer (it runs under a
// MessageBox::Unattended). Returns what was refused (a value too long, a work
// without a date), one entry per cell; those edits stay in their grids.
QList<Recovery::Entry> StoreEveryGridsEdits();
// Drops what every grid holds unstored.
void DropEveryGridsEdits();

} // namespace Views
