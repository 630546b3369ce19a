#pragma once
// Printing of a text document with the user's margins: the report window,
// the labels and the notepad print through here.
//
// A job goes to the system's default printer. When no printer is
// installed, the user is asked for a PDF file and the job is written there
// instead, so that nobody is left without a way to print.
#include <QString>
#include <functional>

class QTextDocument;
class QTextEdit;

namespace PrintMod {

// Prints the document's whole text, page after page, inside the margins
// held at this moment in Printer.dat elements 4 (top), 5 (left), 6 (right)
// and 7 (bottom), in inches; a line is never cut at a page's end, and an
// empty document prints one blank page. The document's tab stop keeps its
// place on paper. Returns false when the user cancelled the choice of a PDF
// file. Raises QbxError when the printer or the file can't be written.
bool PrintRTF(const QTextDocument& document);
bool PrintRTF(QTextEdit* box);

// Gives the box the printer font of Printer.dat elements 0 to 3 (name,
// italic, bold, size in points).
void SetRTFBoxFont(QTextEdit* box);

// The margins PrintRTF uses, in inches (top, left, right, bottom): an
// element that isn't a positive number counts as 1 inch.
struct Margins {
    double top = 1, left = 1, right = 1, bottom = 1;
};
Margins CurrentMargins();

// Tests: every job is written as a PDF file to the path this returns, as if
// no printer were installed and the user had chosen it (an empty path is a
// cancelled choice). nullptr restores the real behaviour.
void SetPdfTargetForTesting(std::function<QString()> target);

} // namespace PrintMod
