#pragma once
// The notepad's file and dates, without a window: Notepad.txt in the data
// folder, read whole and written whole, and the two date forms the
// notepad appends.
#include <QDate>
#include <QString>
#include <optional>

class QTextDocument;

namespace Personal {

// <data folder>/Notepad.txt
QString NotepadFilePath();

// The file's text (UTF-8, else Windows-1252; CR LF and CR read as line
// ends), or nothing when there is no file. Raises QbxError when it can't
// be read.
std::optional<QString> ReadNotepadFile(const QString& path);
// Writes the text whole as UTF-8 (beside the file, then in its place).
void WriteNotepadFile(const QString& path, const QString& text);

// The document's text as the user typed it: lines ended by LF, nothing
// else changed (a no-break space stays one).
QString PlainTextOf(const QTextDocument& document);

// " Monday, Jan 08, 2001" (withWeekday) or " Jan 08, 2001": English
// names whatever the system's language.
QString NotepadDateText(const QDate& day, bool withWeekday);

} // namespace Personal
