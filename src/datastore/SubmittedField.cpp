/*
 * Decides whether a work's Submitted text counts as empty and fills it with one conditional
 * UPDATE, so the test and the write can't be separated by another change.
 */
#include "datastore/SubmittedField.h"

#include "base/CodeMod.h"
#include "engine/Engine.h"

#include <algorithm>

namespace SubmittedField {

bool IsEmpty(const QVariant& value)
{
    // As Mark's trim() has it: spaces alone.
    const QString text = value.toString();
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

bool Mark(Engine::Database& db, const QString& table, qint64 key, const QDate& sent, const QDate& replacing)
{
    if (!sent.isValid())
        return false;
    // An invalid `replacing` leaves `before` empty, so the WHERE clause matches NULL, "" or
    // blanks; a valid one matches that shown date.
    const QString before = replacing.isValid() ? CodeMod::ShownDate(replacing) : QString();
    if (replacing.isValid() && CodeMod::ShownDate(sent) == before)
        return false;
    // Blanks alone are no text of the writer's (IsEmpty).
    return db.exec(QStringLiteral("UPDATE ") + table
                       + QStringLiteral(" SET [Submitted] = ? WHERE [Record Number] = ? AND trim(coalesce([Submitted], '')) = ?"),
                   {CodeMod::ShownDate(sent), qlonglong(key), before})
           > 0;
}

} // namespace SubmittedField
