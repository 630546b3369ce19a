/*
 * Maps a work's record number to a text file in the data folder and moves the pad's text in and
 * out of it. Load and Save both get their path from Pathname, so a key that isn't a plain number
 * is refused before any file is touched.
 */
#include "datastore/CommentsFile.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace Assoc::CommentsFile {

namespace {

const QString Extension = QStringLiteral(".nts");

// A record number, as it names a comments file.
bool isRecordNumber(QStringView key)
{
    // Eighteen digits fit a signed 64-bit integer, so toLongLong in FileNamesIn can't overflow on
    // a name that passed here.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(key).hasMatch();
}

} // namespace

bool IsFileName(const QString& fileName)
{
    // The suffix test must come first: chopped() needs a name at least as long as the suffix. A
    // bare ".nts" leaves no digits and fails.
    return fileName.endsWith(Extension) && isRecordNumber(QStringView(fileName).chopped(Extension.size()));
}

QStringList FileNamesIn(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*") + Extension}, QDir::Files))
        if (IsFileName(name))
            names << name;
    const auto number = [](const QString& name) { return name.chopped(Extension.size()).toLongLong(); };
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        // By value, 9.nts comes before 10.nts; 7.nts and 007.nts tie and fall back to their text.
        return number(a) != number(b) ? number(a) < number(b) : a < b;
    });
    return names;
}

QString Pathname(const QString& workKey)
{
    const QString key = workKey.trimmed();
    if (!isRecordNumber(key))
        throw QbxError(QbxError::InvalidProcedureCall,
                       QStringLiteral("''") + workKey + QStringLiteral("'' isn't a work's record number."));
    return CodeMod::CreateDataFolderPathname(key + Extension);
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
    // Pairs go first, or each CR LF would turn into two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void Save(const QString& workKey, const QString& text)
{
    QString windowsText = text;
    // Existing pairs are reduced first, or they would be written as CR CR LF.
    windowsText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    windowsText.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    CodeMod::SaveFileAtomically(Pathname(workKey), windowsText.toUtf8());
}

} // namespace Assoc::CommentsFile
