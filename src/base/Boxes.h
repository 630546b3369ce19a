#pragma once
// How the floors below the message box (base/, engine/, widgets/) show the
// user an error or a notice. The message box (msgbox/) answers for these
// calls from the start of the program: an error report as
// MessageBox::DisplayErrorMessage shows it, a notice as a wide, left-aligned
// box with an OK button, and the system's own last-resort box. Until
// something has answered, nothing is shown.
#include <QString>

class QbxError;

namespace Boxes {

struct Answers {
    void (*error)(const QbxError& error) = nullptr;
    // A null title means the application's title.
    void (*notice)(const QString& text, const QString& title) = nullptr;
    void (*system)(const QString& text) = nullptr;
};
void Answer(const Answers& answers);

void ShowError(const QbxError& error);
void ShowNotice(const QString& text, const QString& title = QString());
void ShowSystemMessage(const QString& text);

} // namespace Boxes
