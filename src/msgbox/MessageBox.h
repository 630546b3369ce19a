#pragma once
// Every question, notice and error report of the program goes through MsgBox,
// which shows the program's own box (frmMsgBox). The buttons value and the
// result codes are those of the classic system message box.
#include "base/QbxError.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace MessageBox {

// Result codes.
enum Result { NoResult = 0, vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };
// Buttons value components.
enum Buttons {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbDefaultButton2 = 256, vbDefaultButton3 = 512, vbDefaultButton4 = 768, vbSystemModal = 4096, vbMsgBoxHelpButton = 16384
};
enum Align { AlignLeft = 0, AlignRight = 1, AlignCentre = 2 };
enum Kind { Ordinary = 1, Warning = 2 };

QString ApplicationTitle(); // "Quillbox"

// Shows a box and returns the result code of the button pressed, or NoResult
// when no box was shown. `buttons` must be numeric; a null title means the
// application's title.
int MsgBox(const QString& message, const QVariant& buttons = 0, const QString& title = QString(),
           const QString& helpFile = QString(), int helpContext = 0, bool wideForm = true,
           int alignment = AlignLeft, int kind = Ordinary);

// Shows an error report: "Call Sequence:", the trail, "Description:", the
// description indented by nine spaces, and the error number.
void DisplayErrorMessage(const QbxError& error, const QString& title = QStringLiteral("Error"),
                         const QString& helpFile = QString(), int helpContext = 0, bool warning = false);
// The text DisplayErrorMessage shows for an error.
QString ComposeErrorMessage(const QbxError& error);

// The maintenance command "Display Sample Warning Msg": a sample warning in
// the colours the warning-colour setting gives. Errors are ignored.
void DisplaySampleWarningMessage();

// The system's own box with only an OK button; used for the three last-resort
// reports (MsgBox failing, the cascading-error stop, the layout defaults).
void SystemMessage(const QString& text, const QString& title = QString());

// --- test hook -----------------------------------------------------------
// A box as it was asked for. `system` is true for SystemMessage.
struct Shown {
    QString message;
    int buttons = 0;
    QString title;
    QString helpFile;
    int helpContext = 0;
    bool wideForm = true;
    int alignment = 0;
    int kind = 1;
    bool system = false;
};
// While a responder is installed no window is shown: each box is handed to it
// and its return value is the result. Install nullptr to show real boxes.
using Responder = std::function<int(const Shown&)>;
void SetResponder(Responder responder);
bool HasResponder();

// While one is alive (the program ending at a signal or at the desktop's
// logout, with nobody there to answer) no box is shown: each is answered
// with its default button, and its text kept in `texts` (and, when it goes,
// in the texts of an Unattended it lives inside). The responder in force
// before it (a test's) is back when it goes.
class Unattended {
public:
    Unattended();
    ~Unattended();
    Unattended(const Unattended&) = delete;
    Unattended& operator=(const Unattended&) = delete;
    QStringList texts;

private:
    Responder m_before;
    Unattended* m_outer;
};
// The result of a box's default button for a buttons value.
int DefaultAnswer(int buttons);

// How the program ends at once (cascading errors, fatal errors). Tests replace
// it so that the test process survives; the default calls std::exit.
using Terminator = std::function<void(int code)>;
void SetTerminator(Terminator terminator);
void EndProgramNow(int code = 1);

} // namespace MessageBox
