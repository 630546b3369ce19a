/*
 * Loads and saves the notepad's text as one string and formats its dates. Reading yields LF line
 * ends, the same form PlainTextOf gives a document's paragraphs before they are written.
 */
#include "tools/Notepad.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QFile>
#include <QLocale>
#include <QTextDocument>

namespace Personal {

QString NotepadFilePath() { return CodeMod::CreateDataFolderPathname(QStringLiteral("Notepad.txt")); }

std::optional<QString> ReadNotepadFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw QbxError(QbxError::FileAccess, QStringLiteral("The file ''%1'' can't be read: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so without this check a broken read would pass for
    // a shorter text.
    if (file.error() != QFileDevice::NoError)
        throw QbxError(QbxError::FileAccess, QStringLiteral("The file ''%1'' can't be read: %2").arg(path, file.errorString()));
    QString text = CodeMod::DecodeText(bytes);
    // CR LF must go first: in the other order "a\r\nb" would become "a\n\nb", with an extra empty
    // line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void WriteNotepadFile(const QString& path, const QString& text) { CodeMod::SaveFileAtomically(path, text.toUtf8()); }

QString PlainTextOf(const QTextDocument& document)
{
    // toPlainText would turn no-break spaces into ordinary ones; the raw text keeps them but ends
    // paragraphs with U+2029.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString NotepadDateText(const QDate& day, bool withWeekday)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QLatin1Char(' ') + english.toString(day, withWeekday ? QStringLiteral("dddd, MMM dd, yyyy") : QStringLiteral("MMM dd, yyyy"));
}

} // namespace Personal
