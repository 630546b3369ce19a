#pragma once
// Checks and reports shared by the editable record windows: the allowed
// values of a work's Status, and the reports of data errors raised by a grid
// or a data source. The undo/redo procedures and the length check are
// declared with the other grid procedures (DatabaseMod.h).
#include <QString>
#include <optional>

namespace Views {
class DataGrid;
}

namespace DatabaseMod {

// A Status text in its stored form: empty stays empty; otherwise lower case
// with the first character upper case, which must then be "I", "C",
// "Incomplete" or "Complete". Nothing when the text isn't an allowed value.
std::optional<QString> NormaliseStatus(const QString& text);

// The Status check of a new cell value: an allowed text is put into its
// stored form and accepted (false); any other text is explained to the user
// (with a Help button for the Status topic), emptied, and refused (true).
bool StatusIsRefused(QString& text);
QString StatusMessageText();
inline constexpr int StatusHelpContext = 20902;

// "Undefined data error in:  <window>.<control>_Error" + line break +
// "Error #<number>"; a grid's invalid date (16389) has its own first line.
QString DataErrorText(const QString& windowName, const QString& controlName, int number, bool fromGrid);

// A grid's data error, as the record windows report it: the text above in
// the program's message box (centred, wide form); for an invalid date the
// grid's first column (the date) then becomes current and the grid gets the
// focus. Failures inside the report are ignored.
void ReportGridError(const QString& windowName, Views::DataGrid& grid, int number);
// A data source's error ("frmCurrent", "datCurrent").
void ReportDataSourceError(const QString& windowName, const QString& sourceName, int number);

} // namespace DatabaseMod
