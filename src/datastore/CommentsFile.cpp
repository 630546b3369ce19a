/*
 * Maps a work's key to its .nts file and reads or replaces that file's text. Load and Save both go
 * through Pathname, so a malformed key raises before any file is touched.
 */
#include "datastore/CommentsFile.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QFile>
#include <QRegularExpression>

namespace Assoc::CommentsFile {

QString Pathname(const QString& workKey)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    // The trimmed key is both matched and used: " 42 " names 42.nts, while an empty key or one of
    // 19 digits is refused.
    const QString key = workKey.trimmed();
    if (!digits.match(key).hasMatch())
        throw QbxError(QbxError::InvalidProcedureCall,
                       QStringLiteral("''") + workKey + QStringLiteral("'' isn't a work's record number."));
    return CodeMod::CreateDataFolderPathname(key + QStringLiteral(".nts"));
}

std::optional<QString> Load(const QString& workKey)
{
    QFile file(Pathname(workKey));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw QbxError(QbxError::FileAccess,
                       QStringLiteral("The comments file ''") + file.fileName() + QStringLiteral("'' can't be read."));
    QString text = CodeMod::DecodeText(file.readAll());
    // CR LF goes first; otherwise each pair would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void Save(const QString& workKey, const QString& text)
{
    QString windowsText = text;
    // Existing pairs are reduced to LF first, or they would come out as CR CR LF.
    windowsText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    windowsText.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    CodeMod::SaveFileAtomically(Pathname(workKey), windowsText.toUtf8());
}

} // namespace Assoc::CommentsFile
