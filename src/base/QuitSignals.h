#pragma once
// The signals that end the program from outside (SIGTERM at the desktop's
// logout or from kill, SIGHUP when its terminal goes, SIGINT for Ctrl+C)
// become a call on the thread that installs them, so that the program can
// store what was typed and end in its own way instead of at once.
//
// The handler only writes the signal's number into one end of a socket
// pair (write(2) is async-signal-safe); a socket notifier on the other end,
// in the installing thread's event loop, reads it and calls `onSignal`.
#include <functional>

namespace CodeMod {

// Installs the handlers once; a later call replaces `onSignal`. A signal
// that arrives while `onSignal` runs is passed on after it returns.
void InstallQuitSignals(std::function<void(int signal)> onSignal);

} // namespace CodeMod
