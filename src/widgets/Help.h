#pragma once
// Help access: the Instruction Book Qbx.hlp beside the program, shown in the
// program's help window titled "Quillbox Help", opened at a topic by its
// context number.
#include <QString>

namespace CodeMod {

inline constexpr const char* HelpWindowTitle = "Quillbox Help";

// Sets the program-wide help file path: the program folder and "Qbx.hlp".
void CreateHelpPathname();
// Shows the topic with the given context number of the given help file.
// Errors are shown at once (trail "CodeMod.CallForHelp"); the caller goes on.
void CallForHelp(const QString& helpFile, int context);
// Closes the help window if it is open.
void CloseTheHelpWindow();

// The main window's help commands.
void ShowHelpContents(const QString& helpFile);  // Table of Contents
void ShowHelpSearch(const QString& helpFile);    // Search For Help On... (empty keyword)
void ShowHelpOnHelp();                           // On Using The Help System

} // namespace CodeMod
