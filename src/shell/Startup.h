#pragma once
namespace CodeMod {
// The program's entry point: measures the screen, reads the control
// defaults, refuses a second copy, shows the main window and the splash
// window, whose timer runs the start-up load.
int Main(int argc, char** argv);
} // namespace CodeMod
