#pragma once
// At start-up: text kept in the recovery file when the program was last
// ended from outside (datastore/RecoveryFile.h) is offered back.
//
// One box ("Text Not Stored") lists each text with its window, record and
// field. Yes puts them back by adding them to the end of the notepad
// (Notepad.txt, under today's date), from where the writer copies each into
// its record, and removes the recovery file; No discards them (the file is
// removed); Cancel keeps the file, to be offered again at the next start. A
// failure is shown and the file stays.
#include "datastore/RecoveryFile.h"

namespace Personal {

void OfferRecoveredTexts();

// The notepad's text `notepad` with the recovered entries added at its end.
QString NotepadWithRecovered(const QString& notepad, const QList<Recovery::Entry>& entries);

} // namespace Personal
