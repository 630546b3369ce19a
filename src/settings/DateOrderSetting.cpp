/*
 * Translates between the date-order choice and the first line of its file; whatever can't be
 * recognised on reading becomes the locale's order.
 */
#include "settings/DateOrderSetting.h"

#include "base/ProgramState.h"

#include <QFileInfo>

namespace Settings {

namespace {
const QString MonthDayYearText = QStringLiteral("mm/dd/yyyy");
const QString YearMonthDayText = QStringLiteral("yyyy-mm-dd");
QString path() { return CodeMod::CreateDataFolderPathname(QString::fromLatin1(DateOrderCfgFile)); }
} // namespace

CodeMod::DateOrderChoice StoredDateOrder()
{
    if (!QFileInfo(path()).isFile())
        return CodeMod::DateOrderChoice::Locale;
    try {
        // value(0) gives an empty string for a file without lines, and trimming and lowering let "
        // YYYY-MM-DD " match too.
        const QString line = CodeMod::ReadFileAsAnArray(path()).value(0).trimmed().toLower();
        if (line == MonthDayYearText)
            return CodeMod::DateOrderChoice::MonthDayYear;
        if (line == YearMonthDayText)
            return CodeMod::DateOrderChoice::YearMonthDay;
    } catch (...) {
        // An unreadable file counts as missing: the locale's order.
    }
    return CodeMod::DateOrderChoice::Locale;
}

void LoadDateOrder() { state().dateOrder = int(StoredDateOrder()); }

void StoreDateOrder(CodeMod::DateOrderChoice choice)
{
    // Stays empty for Locale, so the file gets an empty first line, which StoredDateOrder reads
    // back as Locale.
    QString line;
    if (choice == CodeMod::DateOrderChoice::MonthDayYear)
        line = MonthDayYearText;
    else if (choice == CodeMod::DateOrderChoice::YearMonthDay)
        line = YearMonthDayText;
    CodeMod::WriteDataArrayToFile(path(), {line, QString()});
}

} // namespace Settings
