#pragma once
// The exported tables as spreadsheet workbooks: OpenDocument (.ods) and
// Office Open XML (.xlsx), each its XML written by QXmlStreamWriter into a
// zip through QuaZip. Unlike CSV, whose values a
// spreadsheet guesses at, every cell says what it holds:
// - a date field (YYYY-MM-DD as stored) is a date cell shown YYYY-MM-DD;
// - the Record Number and the links (LinkToCurrentDb ...), which are Record
//   Numbers, are whole numbers;
// - the outcomes' Fee Paid and Payment Received are numbers shown with two
//   decimals (0012.50 is 12.5, shown 12.50);
// - everything else is text, never read as a number, a date or a formula
//   (a ZIP code 02134 keeps its zero, "=1+1" stays those characters);
// - a value the column's type can't hold (a date field holding something
//   else) is written as text, as stored; an empty value is an empty cell.
// The first row of each sheet holds the column names (bold).
#include "exchange/Exchange.h"

#include <QList>
#include <QString>

namespace Exchange {

enum class ExportFormat { Csv, Ods, Xlsx };

// ".csv", ".ods", ".xlsx".
QString SuffixOf(ExportFormat format);
// The file dialog's filter of the format: "LibreOffice Spreadsheets (*.ods)".
QString FilterOf(ExportFormat format);

// How a column's values are written into a spreadsheet cell.
enum class CellKind { Text, Date, Number, Amount };
CellKind KindOf(const Column& column);

// The rows a sheet holds, its header row included: what both formats and
// the spreadsheets that read them take (1,048,576). A table of more rows
// goes on in sheets of the same name with " (2)", " (3)" ... after it, each
// with the header row.
inline constexpr qint64 SheetRows = 1048576;
// Tests: the rows of a sheet (its header row included) instead of
// SheetRows; 0 restores it.
void SetSheetRowsForTesting(qint64 rows);

// The longest text a cell of an .xlsx workbook holds (characters). A longer
// value (a work's comments) fails the export, naming the row: nothing is
// cut short.
inline constexpr int XlsxCellText = 32767;

// Writes the tables, each on a sheet of its own named after it (in the
// order given), into one workbook at `path`, a row at a time: the file is
// built beside its target and put in its place whole when every row is in
// (a cancelled or failed export leaves no file, and a file of that name
// keeps what it held). `progress` is told the rows written out of the
// rows of every table. Raises QbxError when a database can't be read or
// the file written (a full disk is error 61).
ExportResult ExportWorkbook(const QList<const Table*>& tables, const QString& path, ExportFormat format, const Progress& progress = {});

} // namespace Exchange
