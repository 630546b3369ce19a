// Text helpers: lengths in characters as the user sees them, counts with
// their nouns, and ampersands doubled for labels.
#include "base/CodeMod.h"

#include <QLocale>


namespace CodeMod {

int CharacterCount(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return count;
}

QString Counted(qint64 n, const char* one, const char* many)
{
    return QLocale().toString(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

QString LeftCharacters(const QString& text, int count)
{
    qsizetype i = 0;
    for (int taken = 0; i < text.size() && taken < count; ++i, ++taken)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return text.left(i);
}

QString AllowForAnAmpersandCharacter(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        out += c;
        if (c == QLatin1Char('&'))
            out += c;
    }
    return out;
}
} // namespace CodeMod
