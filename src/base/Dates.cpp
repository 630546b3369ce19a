// Today as the program sees it, and dates as the program writes them.
#include "base/CodeMod.h"

#include "base/Boxes.h"
#include "base/QbxError.h"

namespace CodeMod {

namespace {
std::optional<QDate> g_today;
} // namespace

QString GetFormattedDate(std::optional<QDate> date)
{
    const QDate d = date.value_or(Today());
    if (!d.isValid()) {
        QbxError e(QbxError::InvalidDate, QStringLiteral("Invalid date"));
        e.trail("CodeMod.GetFormattedDate").sentence(QStringLiteral("The date couldn't be formatted to your requirements."), true);
        Boxes::ShowError(e);
        return QString();
    }
    return d.toString(QStringLiteral("MM/dd/yyyy"));
}

QDate Today() { return g_today.value_or(QDate::currentDate()); }
void SetTodayForTesting(std::optional<QDate> day) { g_today = day; }
} // namespace CodeMod
