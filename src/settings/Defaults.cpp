/*
 * Turns stored setting texts into control states and back, without needing a window or a file.
 * Input that can't be read falls back to a default instead of raising an error, and the three
 * program frames are described as plain data that frmDefaults copies into its shared program page.
 */
#include "settings/Defaults.h"

#include "base/CfgTable.h"

#include <cmath>

namespace Settings {

bool StoredFlagChecked(const QString& stored) { return stored.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

QString FlagToStore(bool checked) { return checked ? QStringLiteral("True") : QStringLiteral("False"); }

QStringList MarginChoices()
{
    return {QStringLiteral("0.6"), QStringLiteral("0.8"), QStringLiteral("1.0"),
            QStringLiteral("1.2"), QStringLiteral("1.4"), QStringLiteral("1.6")};
}

int MarginChoiceFor(const QString& stored)
{
    const QStringList choices = MarginChoices();
    const int defaultChoice = int(choices.indexOf(QStringLiteral("1.0")));
    bool isNumber = false;
    const double value = stored.trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(value))
        return defaultChoice;
    // Comparing values rather than texts lets "1", "1.0" and " 1.00 " all give index 2, and the
    // tolerance absorbs rounding; "0.7" matches nothing and gives -1.
    for (int i = 0; i < choices.size(); ++i)
        if (std::abs(choices[i].toDouble() - value) < 1e-9)
            return i;
    return -1;
}

int RemindersOptionFor(const QString& stored)
{
    bool ok = false;
    const int value = stored.trimmed().toInt(&ok);
    return ok && value >= 0 && value <= 2 ? value : 0;
}

QString GetSuggestedDefaultBackupProgram() { return QStringLiteral("deja-dup"); }

ProgramFrameInfo ProgramFrame(ProgramKind kind)
{
    const QString other = QStringLiteral("Other");
    switch (kind) {
    case ProgramKind::Backup:
        // The index 0 preselects the suggestion, while the -1 of the other two kinds leaves their
        // buttons clear.
        return {QStringLiteral("  Default Backup Program  "),
                {{QStringLiteral("Suggested Default"), GetSuggestedDefaultBackupProgram()}, {other, QString()}},
                0, GetSuggestedDefaultBackupProgram(), MiscCfg::BackupProgram};
    case ProgramKind::Browser:
        return {QStringLiteral("  Default Browser Program  "),
                {{QStringLiteral("Firefox"), QStringLiteral("firefox")},
                 {QStringLiteral("Chromium"), QStringLiteral("chromium")},
                 {other, QString()}},
                -1, QString(), MiscCfg::BrowserProgram};
    case ProgramKind::Email:
        return {QStringLiteral("  Default E-mail Program  "),
                {{QStringLiteral("Thunderbird"), QStringLiteral("thunderbird")}, {other, QString()}},
                -1, QString(), MiscCfg::EmailProgram};
    }
    return {};
}

} // namespace Settings
