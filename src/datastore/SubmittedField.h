#pragma once
// The works' Submitted field as the program fills it: a work sent out whose
// Submitted is empty takes the date sent, as the writer's dates are shown
// (CodeMod::ShownDate). The field is text the writer types; the writer's
// own text is never written over. Every place that fills it writes through
// Mark: the create and associations windows (Assoc::MarkWorkSubmitted) and
// the import of a spreadsheet of submissions (Exchange, SheetImport.cpp
// `worksOut`, inside its transaction). Rule: docs/decisions.md, "The work
// knows it is out".
#include <QDate>
#include <QString>
#include <QVariant>

namespace Engine {
class Database;
}

namespace SubmittedField {

// Whether a stored Submitted value is empty: NULL, "" or spaces alone (no
// text of the writer's), as Mark finds it.
bool IsEmpty(const QVariant& value);

// Writes `sent` as shown into the Submitted of the work `key` of `table`
// (a works table as the connection names it: "[Current]", "db1.[Current]")
// when the field is empty, or, with `replacing` valid, when it holds
// `replacing` as shown (a date sent that was changed). True when written.
bool Mark(Engine::Database& db, const QString& table, qint64 key, const QDate& sent, const QDate& replacing = QDate());

} // namespace SubmittedField
