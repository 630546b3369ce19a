#pragma once
#include <memory>

class frmMain;

namespace CodeMod {

// The program's entry point: makes the application and the program state,
// runs the start-up and then the event loop.
int Main(int argc, char** argv);

// Start-up inside a running application: measures the screen, reads the
// control defaults, refuses a second copy, shows the main window and the
// splash window, whose timer runs the start-up load. Returns the main window,
// or nothing when the program must end.
std::unique_ptr<frmMain> StartProgram();

// Development mode: true only in a development build.
bool InDevelopmentMode();

// The lock file inside the data folder that keeps a second copy off the
// folder (a hidden file, left out of every listing of the data files).
inline constexpr const char* InstanceLockName = ".quillbox.lock";

// Brings the data files of an earlier layout to the present one
// (datastore/DataLayout.h: the field lengths, the answers, the outcomes'
// table with its payment date; a MktAssoc.mdb without the outcomes' table,
// or whose associations have no Record Numbers yet, gains them, each row
// keeping the outcome it showed), once, in place, every file in one
// transaction, after a snapshot of the data folder (when the snapshot fails
// and the user won't go on without one, nothing is changed this time).
// Returns true when a file was upgraded. A failure is shown; the files stay
// as they were and the program goes on with them as they are.
bool UpgradeDataFiles();

// Lets another copy start (the lock is also released when the process ends).
void ReleaseInstanceLock();

} // namespace CodeMod
