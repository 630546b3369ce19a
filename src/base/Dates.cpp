// Today as the program sees it, and dates as the program writes them and
// reads them: the standard form of reports and letters, and the writer's
// form of everything shown and typed.
#include "base/CodeMod.h"

#include "base/Boxes.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"

#include <QRegularExpression>

namespace CodeMod {

namespace {
std::optional<QDate> g_today;

QString twoDigits(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// The three parts of a date in the form's order, joined by its separator.
QString joined(const DateForm& form, const QString& day, const QString& month, const QString& year)
{
    const QString sep(form.separator);
    switch (form.order) {
    case DateOrder::DayMonthYear: return day + sep + month + sep + year;
    case DateOrder::YearMonthDay: return year + sep + month + sep + day;
    case DateOrder::MonthDayYear: break;
    }
    return month + sep + day + sep + year;
}

// yyyy-mm-dd with two-digit month and day, the stored form, read by hand:
// it is read for every date of an import and every date typed.
QDate storedForm(const QString& text)
{
    if (text.size() != 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return QDate();
    int digits[8];
    int n = 0;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return QDate();
        digits[n++] = c - u'0';
    }
    return QDate(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3], digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]);
}

QDate isoForm(const QString& t)
{
    const QDate d = storedForm(t);
    if (d.isValid())
        return d;
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = iso.match(t);
    return m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
}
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

QString DateForm::pattern() const { return joined(*this, QStringLiteral("dd"), QStringLiteral("mm"), QStringLiteral("yyyy")); }

QString DateForm::strftimePattern() const { return joined(*this, QStringLiteral("%d"), QStringLiteral("%m"), QStringLiteral("%Y")); }

DateForm LocaleDateForm(const QLocale& locale)
{
    DateForm form; // month/day/year with "/"
    if (locale.language() == QLocale::C)
        return form;
    // The first day, month and year letters of the short form (quoted text
    // passed over) give the order; the marks between the first two parts
    // give the separator.
    const QString f = locale.dateFormat(QLocale::ShortFormat);
    int day = -1, month = -1, year = -1;
    bool quoted = false;
    for (int i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('d') && day < 0)
            day = i;
        else if (c == QLatin1Char('M') && month < 0)
            month = i;
        else if (c == QLatin1Char('y') && year < 0)
            year = i;
    }
    if (day < 0 || month < 0 || year < 0)
        return form;
    if (year < month && month < day)
        form.order = DateOrder::YearMonthDay;
    else if (day < month && month < year)
        form.order = DateOrder::DayMonthYear;
    else if (month < day && day < year)
        form.order = DateOrder::MonthDayYear;
    else
        return form;
    const int first = std::min({day, month, year});
    int i = first;
    while (i < f.size() && f.at(i) == f.at(first))
        ++i;
    for (; i < f.size() && !f.at(i).isLetter(); ++i) {
        const QChar c = f.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-')) {
            form.separator = c;
            break;
        }
    }
    return form;
}

DateForm WritersDateForm()
{
    switch (static_cast<DateOrderChoice>(ProgramState::installed() ? state().dateOrder : 0)) {
    case DateOrderChoice::MonthDayYear: return DateForm{DateOrder::MonthDayYear, QLatin1Char('/')};
    case DateOrderChoice::YearMonthDay: return DateForm{DateOrder::YearMonthDay, QLatin1Char('-')};
    case DateOrderChoice::Locale: break;
    }
    // Asked for every date shown: the default locale's form is worked out
    // again only when the default locale changes.
    thread_local std::optional<std::pair<QLocale, DateForm>> last;
    const QLocale now;
    if (!last || !(last->first == now))
        last.emplace(now, LocaleDateForm(now));
    return last->second;
}

QString ShownDate(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return joined(WritersDateForm(), twoDigits(date.day()), twoDigits(date.month()), QString::number(date.year()).rightJustified(4, QLatin1Char('0')));
}

QDate ReadTypedDate(const QString& text)
{
    const QString t = text.trimmed();
    if (const QDate iso = isoForm(t); iso.isValid())
        return iso;
    static const QRegularExpression parts(QStringLiteral("^(\\d{1,4})([/.-])(\\d{1,4})\\2(\\d{1,4})$"));
    const QRegularExpressionMatch m = parts.match(t);
    if (!m.hasMatch())
        return QDate();
    const QStringList p{m.captured(1), m.captured(3), m.captured(4)};
    int y = 0, mo = 1, d = 2; // the parts' places by order
    switch (WritersDateForm().order) {
    case DateOrder::DayMonthYear: d = 0, mo = 1, y = 2; break;
    case DateOrder::MonthDayYear: mo = 0, d = 1, y = 2; break;
    case DateOrder::YearMonthDay: y = 0, mo = 1, d = 2; break;
    }
    if (p[y].size() != 4 || p[mo].size() > 2 || p[d].size() > 2)
        return QDate();
    return QDate(p[y].toInt(), p[mo].toInt(), p[d].toInt()); // invalid when out of range
}

QString DateFormHint()
{
    const QDate example(Today().year(), 12, 31);
    return QStringLiteral("Type it as ") + WritersDateForm().pattern() + QStringLiteral(", for example ") + ShownDate(example)
           + QLatin1Char('.');
}

QDate ReadStandardDate(const QString& text)
{
    if (const QDate stored = storedForm(text); stored.isValid())
        return stored;
    const QString t = text.trimmed();
    static const QRegularExpression mdy(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
    const QRegularExpressionMatch m = mdy.match(t);
    if (m.hasMatch()) {
        int year = m.captured(3).toInt();
        if (m.captured(3).size() == 2)
            year += year >= 30 ? 1900 : 2000;
        return QDate(year, m.captured(1).toInt(), m.captured(2).toInt()); // invalid when out of range
    }
    return isoForm(t);
}

QDate Today() { return g_today.value_or(QDate::currentDate()); }
void SetTodayForTesting(std::optional<QDate> day) { g_today = day; }
} // namespace CodeMod
