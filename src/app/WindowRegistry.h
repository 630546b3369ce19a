#pragma once
// Tells the main window how each record window opens.
void RegisterProgramWindows();
