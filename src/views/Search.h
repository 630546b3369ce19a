#pragma once
// The filter of a grid search: the records in which at least one of the
// chosen columns contains a piece of text anywhere in its value, letter case
// ignored for every letter. The text is always bound as a value, and every
// pattern character in it ("*", "%", "?", "_", "[") and every quote matches
// only itself.
#include "grid/RecordSet.h"

#include <QList>
#include <QString>

namespace Views {

// " WHERE [Title] LIKE '*ove*' OR [Subject] LIKE '*ove*'" as shown; what runs
// compares each column with one bound pattern. A date column is compared in
// the form the grid shows it (mm/dd/yyyy). Raises QbxError 5 when no column
// is given.
Where CreateSearchWhere(const QList<FieldInfo>& columns, const QString& text);

} // namespace Views
