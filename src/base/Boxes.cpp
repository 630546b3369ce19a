#include "base/Boxes.h"

namespace Boxes {

namespace {
// Function pointers only: set before any other code of the program runs
// (msgbox/ sets them while the program is being loaded).
Answers g_answers;
} // namespace

void Answer(const Answers& answers) { g_answers = answers; }

void ShowError(const QbxError& error)
{
    if (g_answers.error)
        g_answers.error(error);
}

void ShowNotice(const QString& text, const QString& title)
{
    if (g_answers.notice)
        g_answers.notice(text, title);
}

void ShowSystemMessage(const QString& text)
{
    if (g_answers.system)
        g_answers.system(text);
}

} // namespace Boxes
