/*
 * Reads the recovered entries once, shows a shortened list of them in a box and, on Yes, writes
 * the full list to the end of the notepad's file. Box and notepad both word an entry through
 * Recovery::Describe, so the two read alike. The answer decides what becomes of the recovery file,
 * and an error on the way ends in a message.
 */
#include "tools/Recovered.h"

#include "base/CodeMod.h"
#include "msgbox/MessageBox.h"
#include "tools/Notepad.h"

#include <QStringList>

namespace Personal {

namespace {
// A box lists this many texts; the notepad gets every one.
constexpr int ListedInTheBox = 12;
} // namespace

// The heading always follows one blank line: "a" and "a\n" both become "a\n\n" before it. An empty
// notepad starts with the heading itself.
QString NotepadWithRecovered(const QString& notepad, const QList<Recovery::Entry>& entries)
{
    QString text = notepad;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    text += QStringLiteral("Text not stored when Quillbox last ended, put back on") + NotepadDateText(CodeMod::Today(), true)
            + QStringLiteral(":\n");
    for (const Recovery::Entry& e : entries)
        text += Recovery::Describe(e) + QLatin1Char('\n');
    return text;
}

void OfferRecoveredTexts()
{
    try {
        const QList<Recovery::Entry> entries = Recovery::Read();
        if (entries.isEmpty())
            return;
        QStringList lines;
        for (int i = 0; i < entries.size() && i < ListedInTheBox; ++i)
            lines << Recovery::Describe(entries[i]);
        // With 15 entries the box shows 12 and "... and 3 more."; with exactly 12 this line is
        // left out.
        if (entries.size() > ListedInTheBox)
            lines << QStringLiteral("... and %1 more.").arg(entries.size() - ListedInTheBox);
        const int answer = MessageBox::MsgBox(
            QStringLiteral("      When Quillbox last ended, this text couldn't be stored where it was typed:\n\n")
                + lines.join(QLatin1Char('\n'))
                + QStringLiteral("\n\n      Yes puts it at the end of the notepad, from where you can copy it back.  "
                                 "No discards it.  Cancel keeps it for the next start."),
            MessageBox::vbYesNoCancel, QStringLiteral("Text Not Stored"), QString(), 0, true, MessageBox::AlignLeft,
            MessageBox::Ordinary);
        if (answer == MessageBox::vbYes) {
            const QString path = NotepadFilePath();
            // A missing notepad file counts as empty text. The write comes before Remove, so when
            // it throws the entries are still in the recovery file.
            WriteNotepadFile(path, NotepadWithRecovered(ReadNotepadFile(path).value_or(QString()), entries));
            Recovery::Remove();
        } else if (answer == MessageBox::vbNo) {
            Recovery::Remove();
        }
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("Personal.OfferRecoveredTexts"));
        MessageBox::DisplayErrorMessage(e);
    }
}

} // namespace Personal
