/*
 * Reads and writes the number of snapshots kept and words the retention rule, with the range
 * checked on reading only.
 */
#include "settings/SnapshotSetting.h"

#include "base/CodeMod.h"

#include <QFileInfo>

namespace Settings {

int SnapshotsKept()
{
    const QString path = CodeMod::CreateDataFolderPathname(QString::fromLatin1(SnapshotCfgFile));
    if (!QFileInfo(path).isFile())
        return DefaultSnapshotsKept;
    try {
        bool ok = false;
        const int n = CodeMod::ReadFileAsAnArray(path).value(0).trimmed().toInt(&ok);
        // "0", "100" and "ten" all give 10, while "1" and "99" are taken as they stand.
        return ok && n >= MinimumSnapshotsKept && n <= MaximumSnapshotsKept ? n : DefaultSnapshotsKept;
    } catch (...) {
        return DefaultSnapshotsKept;
    }
}

void StoreSnapshotsKept(int count)
{
    // The count is written as given; one out of range would be read back as the default.
    CodeMod::WriteDataArrayToFile(CodeMod::CreateDataFolderPathname(QString::fromLatin1(SnapshotCfgFile)),
                                  {QString::number(count), QString()});
}

} // namespace Settings

QString Settings::SnapshotRuleInWords(int kept)
{
    return QStringLiteral("The last %1 snapshots are kept, and beyond them the first of each of the last %2 days and the first of "
                          "each of the last %3 months.")
        .arg(kept)
        .arg(SnapshotDaysKept)
        .arg(SnapshotMonthsKept);
}
