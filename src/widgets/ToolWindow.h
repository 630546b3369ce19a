#pragma once
// What the program's modal tool windows share: the grey window with the
// yellow title strip and its "X", and a text box that takes at most so many
// characters.
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;

namespace CodeMod {

// Grey window, title strip "lblControlBar" and close button "cmdExit"
// (which rejects the dialog); the strip drags the window.
void BuildToolWindowFrame(QDialog* window, QLabel*& strip, QPushButton*& exit);

// The window's height and width from its two rows of the layout table
// (height, then width), never smaller than what its contents need.
void SizeFromLayout(QWidget* window);

// Keeps the box's plain text to at most `characters` characters (code
// points): what a typing or a paste adds beyond that is dropped at the
// cursor, so the text before and after it stays.
void LimitTextLength(QTextEdit* box, int characters);

} // namespace CodeMod
