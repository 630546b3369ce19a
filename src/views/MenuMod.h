#pragma once
// Which menu items and toolbar buttons are enabled as windows open and close:
// the designed state is snapshot at start-up and put back when a grid window
// closes; each grid window sets its own commands when it opens.
#include <QString>

namespace MenuMod {

void ManageInitialMenuDefaults(int mode); // 1 take the snapshot, 2 put it back
void ResetMenuDefaults();
void SetCurrentMenuOptions();
void SetHistoricalMenuOptions();
void SetMarketsMenuOptons();
void SetResourcesMenuOptions();
void SetAddressbookMenuOptions();
void SetContactsMenuOptions();
void DisableToolbarLetterButtons();
void SetAssociationsMenuOptions();
void ModalFormMenuSimulation(const QString& windowName);
void FailedStartupMenuControl();

} // namespace MenuMod
