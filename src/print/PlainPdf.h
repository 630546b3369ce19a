#pragma once
// A PDF file of a plain text document, written by the program itself.
//
// Qt's PDF output shapes and places every line through its general text
// engine, which costs far more than the text is worth for a long report (a
// report of 100,000 works runs to some 45,000 pages). A report is plain
// text in one font, a caption and a tab and a value a line, so this writer
// lays it out itself: lines broken at spaces (or anywhere in a word longer
// than the line), tab stops, a line never cut at a page's end, and the
// font's glyphs embedded (only those used) with their Unicode text, so that
// a reader's search, copy and text extraction find the words.
//
// It takes only what it can write exactly as Qt would show it: a document
// without character or paragraph formats, in a TrueType font with a glyph
// for every character, in scripts that need no shaping (Latin, Greek,
// Cyrillic and the common signs). Anything else is left to Qt's output.
#include <QRectF>
#include <QSizeF>
#include <QString>

class QFont;
class QTextDocument;

namespace PrintMod {

// The page and the lines, in points (1/72 inch).
struct PlainPdfLayout {
    QSizeF paper;          // the whole sheet
    QRectF body;           // where the text goes, from the sheet's top left
    double tabStop = 0;    // the distance between tab stops
    double fontSize = 0;   // the em of the font
    double lineHeight = 0; // from one line's top to the next's
    double ascent = 0;     // from a line's top to its baseline
};

// Writes the document in `font` as a PDF file at `path`, through the
// program's atomic writer, and returns true; returns false, with nothing
// written, when the document or the font is one this writer leaves to Qt.
// Raises QbxError when the file can't be written.
bool WritePlainPdf(const QTextDocument& document, const QFont& font, const PlainPdfLayout& layout, const QString& path);

} // namespace PrintMod
