#pragma once
// The steps of MsgBox that need no window: splitting the buttons value,
// the captions, the window width and button positions (twips), the result
// code of a caption, the mouse pointer, and the module state shared by every
// box open at once.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <Qt>

namespace MessageBox {

// The components of a buttons value.
struct ButtonTypes {
    int buttonSet = 0;      // 0 to 5
    int defaultButton = 0;  // 0, 256, 512 or 768
    bool systemModal = false;
    bool help = false;
};

// Sizes of the window, in twips.
inline constexpr double TitleStripHeight = 270;   // T
inline constexpr double CascadeGap = 80;          // boxes cascade by T + 80
inline constexpr double MessageLeft = 250;
inline constexpr double MessageTop = 500;
inline constexpr double ButtonBottomGap = 200;
inline constexpr int MaximumOpenBoxes = 7;         // the seventh box ends the program

// Fallback sizes when the layout table can't be applied.
inline constexpr double FallbackButtonWidth = 1095;
inline constexpr double FallbackButtonHeight = 350;
inline constexpr double FallbackFontSize = 9.75;

// Module state, shared by every box open or being built.
struct ModuleState {
    int openCount = 0;
    double baseLeft = 0;   // twips, taken when a box is built while none is open
    double baseTop = 0;
    QStringList captions;  // of the box being built
    int buttonCount = 0;
    double formWidth = 0;  // W, twips
    double buttonWidth = 0;  // w
    double buttonHeight = 0; // h
    QString lastButtonPressed;
    // The screen's pointer saved by ManageMousePointer(0): empty when no
    // program-wide pointer was set.
    std::optional<Qt::CursorShape> savedPointer;
};
ModuleState& moduleState();

// Splits a buttons value: a value of 0 gives all components 0; otherwise
// 16384, then 4096, then the first of 768, 512, 256 that fits are taken
// off, and the rest is the button set (5 or more gives 5, below 0 gives 0).
ButtonTypes DetermineButtonTypes(int buttons);

// The captions of the buttons, 1 to 4 of them; "&Help" takes the first
// empty place among buttons 2 to 4.
QStringList CreateAListOfButtonNames(const ButtonTypes& types);

// Window width W for the form and the number of buttons, w the button width.
double FormWidthFor(bool wideForm, int buttonCount, double buttonWidth);

// Left edges (twips) of the buttons shown.
QList<double> PlaceButtonsOnANormalForm(int buttonCount, double buttonWidth);
QList<double> PlaceButtonsOnAWideForm(int buttonCount, double buttonWidth);

// The result code of a caption ("&OK" 1 ... "&No" 7); NoResult otherwise.
int DetermineButtonPressed(const QString& caption);

// 0: saves the screen's mouse pointer and shows the arrow; 1: restores the
// saved pointer.
void ManageMousePointer(int action);

// The cascading-error notice, shown in the system box before the program ends.
QString CascadingErrorText();
inline constexpr const char* CascadingErrorTitle = "Cascading-Error Condition";
// Shows the notice and ends the program at once.
void EndOnCascadingErrors();

} // namespace MessageBox
