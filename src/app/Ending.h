#pragma once
// The program ended from outside: SIGTERM (kill, the desktop's logout),
// SIGHUP, SIGINT, and the desktop's session manager asking the program to
// save its data before a logout (commitData). Nothing typed is lost: every
// pending edit is stored; one that can't be stored (a refused value) is asked
// about where the desktop lets the program ask, and otherwise kept in the
// recovery file (datastore/RecoveryFile.h), which the next start offers back
// (Personal::OfferRecoveredTexts).
#include "datastore/RecoveryFile.h"

#include <functional>

namespace CodeMod {

// Installs the signal handling and the logout's commitData answer.
void InstallEndingHandlers();

// Stores what the open windows hold typed and unstored, with no box shown:
// every grid's cell edit and row, the notepad's changed text, the
// associations window's changed comments. What can't be stored is returned
// and stays where it was typed.
QList<Recovery::Entry> StoreEverythingTyped();

// The logout's commitData: everything is stored. What can't be is asked
// about when `mayAsk()` (the session manager lets the program ask): "Yes"
// keeps it in the recovery file and lets the logout go on, "No" goes back to
// it and cancels the logout (false). Without asking it goes to the recovery
// file. The program goes on running either way.
bool CommitDataForLogout(const std::function<bool()>& mayAsk);

// A signal: everything stored, what can't be kept in the recovery file, the
// windows closed as the user closes them, and the event loop ended with
// exit code 0 (so the data folder's lock is released on the way out).
void EndAtSignal(int signal);
// True once a signal has ended the event loop (a loop started after it
// would run on: the start-up's caller asks this before it starts one).
bool EndingRequested();

} // namespace CodeMod
