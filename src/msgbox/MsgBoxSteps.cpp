/*
 * Turns a MsgBox buttons value into captions, a window width and button positions in twips, and
 * later turns the pressed caption back into a result code. frmMsgBox::Run calls these steps in
 * that order and keeps the open-box count and the current measures in the one shared ModuleState.
 * Steps that run through reportingStep give a usable fallback after a failure, so the box still
 * gets built. The seventh box open at once goes to EndOnCascadingErrors instead of being shown.
 */
#include "msgbox/MsgBoxSteps.h"

#include "msgbox/MessageBox.h"

#include <QCursor>
#include <QGuiApplication>

namespace MessageBox {

namespace {

// A step reports its own failure at once, with its procedure line in front
// of the trail, and hands back `fallback` so the box being built carries on.
template <class R, class F>
R reportingStep(const char* procedure, R fallback, F&& body)
{
    try {
        // R is taken from the type of `fallback`, and the body's result is converted to it.
        return body();
    } catch (...) {
        QbxError e = currentError();
        e.trail(QString::fromLatin1(procedure));
        DisplayErrorMessage(e, QStringLiteral("Error"));
        return fallback;
    }
}

} // namespace

ModuleState& moduleState()
{
    // Built on the first call and kept until the program exits. Callers get a reference, so a box
    // opened over another one changes the same count.
    static ModuleState s;
    return s;
}

ButtonTypes DetermineButtonTypes(int buttons)
{
    return reportingStep("MessageBox.DetermineButtonTypes", ButtonTypes{}, [&] {
        ButtonTypes t;
        if (buttons == 0)
            return t;
        // For example, 16644 is 16384 + 256 + 4: help is set, 260 remains, the default button
        // becomes 256 and the button set 4, which is Yes and No.
        int rest = buttons;
        if (rest >= vbMsgBoxHelpButton) {
            t.help = true;
            rest -= vbMsgBoxHelpButton;
        }
        if (rest >= vbSystemModal) {
            t.systemModal = true;
            rest -= vbSystemModal;
        }
        // The largest value must be tried first and only one is taken off. Trying 256 first would
        // split 768 into 256 and a rest of 512, which would end up as button set 5.
        for (int d : {int(vbDefaultButton4), int(vbDefaultButton3), int(vbDefaultButton2)}) {
            if (rest >= d) {
                t.defaultButton = d;
                rest -= d;
                break;
            }
        }
        // A negative value would leave the box without any button, and so
        // without a way to close it: it gets the OK set.
        t.buttonSet = rest >= vbRetryCancel ? int(vbRetryCancel) : (rest < 0 ? 0 : rest);
        return t;
    });
}

QStringList CreateAListOfButtonNames(const ButtonTypes& types)
{
    // The fallback is a single OK button, so the box can still be closed after a failure.
    return reportingStep("MessageBox.CreateAListOfButtonNames", QStringList{QStringLiteral("&OK")}, [&] {
        QStringList names;
        switch (types.buttonSet) {
        case 1: names = {QStringLiteral("&OK"), QStringLiteral("&Cancel")}; break;
        case 2: names = {QStringLiteral("&Abort"), QStringLiteral("&Retry"), QStringLiteral("&Ignore")}; break;
        case 3: names = {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&Cancel")}; break;
        case 4: names = {QStringLiteral("&Yes"), QStringLiteral("&No")}; break;
        case 5: names = {QStringLiteral("&Retry"), QStringLiteral("&Cancel")}; break;
        default: names = {QStringLiteral("&OK")}; break;
        }
        // Help counts as a button like the others: Yes and No with help gives three captions, and
        // the width and positions then follow from three.
        if (types.help && names.size() < 4)
            names << QStringLiteral("&Help");
        return names;
    });
}

double FormWidthFor(bool wideForm, int buttonCount, double w)
{
    // A wide form has the four-button width whatever the count, 5630 for w = 1095.
    if (wideForm)
        return 4 * w + 1250;
    // Each width is the buttons plus gaps of 250: for w = 1095, three buttons need 3 * 1095 + 4 *
    // 250 = 4285. No button or one gets the two-button width, 2940.
    switch (buttonCount) {
    case 3: return 3 * w + 1000;
    case 4: return 4 * w + 1250;
    default: return 2 * w + 750;
    }
}

QList<double> PlaceButtonsOnANormalForm(int buttonCount, double w)
{
    // An empty list is a usable fallback, because arrange() works out a left edge itself for each
    // button that has none here.
    return reportingStep("MessageBox.PlaceButtonsOnANormalForm", QList<double>{}, [&] {
        if (buttonCount <= 1)
            return QList<double>{375 + 0.45 * w};
        // Each edge lies one button and one gap of 250 after the last: 250, 1595, 2940 and 4285
        // for w = 1095.
        QList<double> lefts{250, 500 + w, 750 + 2 * w, 1000 + 3 * w};
        return lefts.mid(0, qMin(buttonCount, 4));
    });
}

QList<double> PlaceButtonsOnAWideForm(int buttonCount, double w)
{
    return reportingStep("MessageBox.PlaceButtonsOnAWideForm", QList<double>{}, [&] {
        switch (buttonCount) {
        case 0:
        case 1: return QList<double>{500 + 1.5 * w};
        // Two buttons take the middle two of the four places: 1595 and 2940 for w = 1095, which
        // leaves 1595 free on both sides of the 5630 form.
        case 2: return QList<double>{500 + w, 750 + 2 * w};
        case 3: return QList<double>{250 + 0.5 * w, 500 + 1.5 * w, 750 + 2.5 * w};
        default: return QList<double>{250, 500 + w, 750 + 2 * w, 1000 + 3 * w};
        }
    });
}

int DetermineButtonPressed(const QString& caption)
{
    return reportingStep("MessageBox.DetermineButtonPressed", int(NoResult), [&] {
        static const QList<std::pair<QString, int>> codes = {
            {QStringLiteral("&OK"), vbOK},       {QStringLiteral("&Cancel"), vbCancel},
            {QStringLiteral("&Abort"), vbAbort}, {QStringLiteral("&Retry"), vbRetry},
            {QStringLiteral("&Ignore"), vbIgnore}, {QStringLiteral("&Yes"), vbYes},
            {QStringLiteral("&No"), vbNo},
        };
        // The whole caption is compared, ampersand and case included, so these texts must stay
        // identical to those in CreateAListOfButtonNames. Help has no code, since its click leaves
        // the box open and is not recorded.
        for (const auto& [name, code] : codes)
            if (name == caption)
                return code;
        return int(NoResult);
    });
}

void ManageMousePointer(int action)
{
    // The screen's pointer is the program-wide override cursor; it is changed
    // in place, never pushed, so that whoever set it still owns it.
    reportingStep("MessageBox.ManageMousePointer", 0, [&] {
        ModuleState& s = moduleState();
        const QCursor* current = QGuiApplication::overrideCursor();
        if (action == 0) {
            s.savedPointer = current ? std::optional<Qt::CursorShape>(current->shape()) : std::nullopt;
            if (current)
                QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
        } else if (s.savedPointer && current) {
            // When the owner has released its pointer meanwhile, nothing is
            // put back: a pointer set here would have no owner to release it.
            QGuiApplication::changeOverrideCursor(QCursor(*s.savedPointer));
        }
        // The value is not used; reportingStep just needs a result to return.
        return 0;
    });
}

QString CascadingErrorText()
{
    const QStringList paragraphs = {
        QStringLiteral("     A condition has been encountered in the program that has caused an extreme amount of errors "
                       "to be reported to the error-handling code.  So many errors, in fact, that the program must end "
                       "when you press the ''OK'' button."),
        QStringLiteral("     It would be helpful to our programming team if you could reconstruct exactly what the program "
                       "was doing when it ''crashed'' and let us know about it so that we may fix the problem."),
        QStringLiteral("     It's personally embarassing to us that you have had this problem; you never should have seen "
                       "this message."),
        QStringLiteral("     Sorry."),
    };
    return paragraphs.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

void EndOnCascadingErrors()
{
    // The notice must come before EndProgramNow, or the user would not see why the program ends.
    SystemMessage(CascadingErrorText(), QString::fromLatin1(CascadingErrorTitle));
    EndProgramNow(1);
}

} // namespace MessageBox
