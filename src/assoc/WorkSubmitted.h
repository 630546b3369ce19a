#pragma once
// The works' Submitted field, kept by the program where the writer left it
// empty: a market association made for a work whose Submitted is empty
// writes the date sent there, as the writer's dates are shown
// (CodeMod::ShownDate: "15/12/2026" under en_GB). The field is text the
// writer types, so it holds the date as shown, and the writer's own text
// is never written over: only an empty field is filled, and only a date
// the program wrote (the association's earlier date, as shown) follows a
// changed date sent. The write itself is SubmittedField::Mark
// (datastore/SubmittedField.h), which the import of a spreadsheet of
// submissions follows too, inside its transaction: each current work it
// sends out takes the latest date sent of its new submissions without a
// final answer (SheetImport.cpp, `submittedDates`; docs/import.md).
#include <QDate>
#include <QString>

namespace Assoc {

// Marks the current work `workKey` as sent on `sent` when its Submitted is
// empty, or, with `replacing` valid, when it holds `replacing` as shown (a
// date sent that was changed). The open Current works window shows it at
// once. True when the field was written.
bool MarkWorkSubmitted(const QString& workKey, const QDate& sent, const QDate& replacing = QDate());

} // namespace Assoc
