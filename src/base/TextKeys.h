#pragma once
// The program's rule for keys typed into text: an Alt combination never
// types a character. Alt+letter is a command key (a menu's or a button's
// access key, a window's shortcut); when no command takes it, it does
// nothing, in every text box, pad and cell editor of every window.

namespace CodeMod {

// Puts the rule in force for the running application (once; later calls do
// nothing). The main window does it when it is built.
void EnforceTextKeyRule();

} // namespace CodeMod
