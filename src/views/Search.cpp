#include "views/Search.h"

#include "engine/Engine.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"

namespace Views {

namespace {

// The pattern as the record source shows it, with its quotes doubled.
QString shownPattern(const QString& text)
{
    QString out = Engine::likeContains(text);
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

} // namespace

Where CreateSearchWhere(const QList<FieldInfo>& columns, const QString& text)
{
    if (columns.isEmpty())
        throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("No column to search"));
    const QString pattern = Engine::likeContains(text);
    const QString shown = shownPattern(text);
    const QString datePattern = CodeMod::WritersDateForm().strftimePattern();
    Where w;
    w.text = QStringLiteral(" WHERE ");
    w.sql = QStringLiteral(" WHERE ");
    for (int i = 0; i < columns.size(); ++i) {
        const FieldInfo& field = columns.at(i);
        const QString quoted = Engine::quoteIdentifier(field.name);
        if (i > 0) {
            w.text += QStringLiteral(" OR ");
            w.sql += QStringLiteral(" OR ");
        }
        w.text += QLatin1Char('[') + field.name + QStringLiteral("] LIKE '") + shown + QLatin1Char('\'');
        // Dates are stored as yyyy-mm-dd; the user searches what the grid
        // shows, the date in the writer's form.
        const QString operand = field.type == dbDate ? QStringLiteral("strftime('") + datePattern + QStringLiteral("', ") + quoted + QLatin1Char(')') : quoted;
        w.sql += operand + QStringLiteral(" LIKE ? ESCAPE '\\'");
        w.values << pattern;
    }
    return w;
}

} // namespace Views
