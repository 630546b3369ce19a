#include "msgbox/MessageBox.h"

#include "msgbox/frmMsgBox.h"
#include "msgbox/MsgBoxSteps.h"
#include "base/Boxes.h"
#include "base/ProgramState.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <cstdlib>

namespace MessageBox {

namespace {
Responder g_responder;
Terminator g_terminator;

// The floors below the message box show their errors and notices through
// base/Boxes.h: the message box answers for them from the moment the
// program is loaded.
[[maybe_unused]] const bool g_answering = [] {
    Boxes::Answer({[](const QbxError& error) { DisplayErrorMessage(error); },
                   [](const QString& text, const QString& title) {
                       MsgBox(text, 0, title, QString(), 0, true, AlignLeft, Ordinary);
                   },
                   [](const QString& text) { SystemMessage(text); }});
    return true;
}();
} // namespace

QString ApplicationTitle() { return QStringLiteral("Quillbox"); }

void SetResponder(Responder responder) { g_responder = std::move(responder); }
bool HasResponder() { return static_cast<bool>(g_responder); }
int DefaultAnswer(int buttons)
{
    const ButtonTypes types = DetermineButtonTypes(buttons);
    QStringList captions = CreateAListOfButtonNames(types);
    captions.removeAll(QStringLiteral("&Help"));
    if (captions.isEmpty())
        return vbOK;
    // A default button beyond the buttons shown falls back to the last one.
    const int n = qBound(1, 1 + types.defaultButton / vbDefaultButton2, int(captions.size()));
    return DetermineButtonPressed(captions[n - 1]);
}

namespace {
Unattended* g_unattended = nullptr; // the innermost one alive
} // namespace

Unattended::Unattended() : m_before(g_responder), m_outer(g_unattended)
{
    g_unattended = this;
    g_responder = [this](const Shown& box) {
        texts << box.message;
        return box.system ? int(vbOK) : DefaultAnswer(box.buttons);
    };
}

Unattended::~Unattended()
{
    g_responder = std::move(m_before);
    g_unattended = m_outer;
    if (m_outer)
        m_outer->texts += texts; // the outer one answers for everything inside it
}

void SetTerminator(Terminator terminator) { g_terminator = std::move(terminator); }

void EndProgramNow(int code)
{
    if (g_terminator) {
        g_terminator(code);
        return;
    }
    std::exit(code);
}

int MsgBox(const QString& message, const QVariant& buttons, const QString& title, const QString& helpFile,
           int helpContext, bool wideForm, int alignment, int kind)
{
    Shown box;
    box.message = message;
    box.title = title.isNull() ? ApplicationTitle() : title;
    box.helpFile = helpFile;
    box.helpContext = helpContext;
    box.wideForm = wideForm;
    box.alignment = alignment;
    box.kind = kind;

    bool numeric = false;
    switch (buttons.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        numeric = true;
        box.buttons = buttons.toInt();
        break;
    case QMetaType::QString: {
        bool ok = false;
        box.buttons = static_cast<int>(buttons.toString().trimmed().toDouble(&ok));
        numeric = ok;
        break;
    }
    default:
        break;
    }
    if (!numeric) {
        MsgBox(QStringLiteral("        The ''Buttons'' value sent to MsgBox isn't numeric."), 0,
               QStringLiteral("Programming Error"), QString(), 0, true, AlignLeft, Warning);
        return NoResult;
    }
    try {
        if (g_responder)
            return g_responder(box);
        return frmMsgBox::Run(box);
    } catch (...) {
        // MsgBox can't show its own failure: the system's box reports it.
        QbxError e = currentError();
        e.sentence(QStringLiteral("       An internal error within the MsgBox procedure prevents its normal display."), true);
        e.trail(QStringLiteral("MessageBox.MsgBox"));
        SystemMessage(QStringLiteral("Call Sequence:\n") + e.source() + QStringLiteral("\nDescription:\n")
                      + QString(9, QLatin1Char(' ')) + e.description() + QStringLiteral("\n\n")
                      + QString::number(e.number()));
        return NoResult;
    }
}

void DisplaySampleWarningMessage()
{
    try {
        const QString setting = state().warningColour ? QStringLiteral("''Display Color'' is checked on frmDefaults.")
                                                      : QStringLiteral("''Display Color'' is unchecked on frmDefaults.");
        MsgBox(QStringLiteral("        This is a sample ''Warning'' message.  ") + setting, 0, QString(), QString(), 0,
               true, AlignLeft, Warning);
    } catch (...) {
    }
}

QString ComposeErrorMessage(const QbxError& error)
{
    QString source = error.source();
    // Errors raised by the platform's own services carry the program's
    // internal project name as their source: the trail stops before it.
    const int cut = source.indexOf(ApplicationTitle());
    if (cut >= 0)
        source = source.left(cut);
    QString text = QStringLiteral("Call Sequence:\n");
    text += source;
    text += QLatin1Char('\n');
    text += QStringLiteral("Description:\n");
    text += QString(9, QLatin1Char(' ')) + error.description();
    text += QStringLiteral("\n\n");
    text += QString::number(error.number());
    return text;
}

void DisplayErrorMessage(const QbxError& error, const QString& title, const QString& helpFile, int helpContext,
                         bool warning)
{
    const bool withHelp = !helpFile.isEmpty() && helpContext > 0;
    // The engine's own terms stay out of the box; they go to the error
    // trail on standard error, where support can ask for them.
    if (!error.detail().isEmpty())
        qWarning().noquote() << QStringLiteral("Quillbox error %1: %2").arg(error.number()).arg(error.detail());
    MsgBox(ComposeErrorMessage(error), withHelp ? vbMsgBoxHelpButton : vbOKOnly, title,
           withHelp ? helpFile : QString(), withHelp ? helpContext : 0, true, AlignLeft,
           warning ? Warning : Ordinary);
}

void SystemMessage(const QString& text, const QString& title)
{
    if (g_responder) {
        Shown box;
        box.message = text;
        box.title = title.isNull() ? ApplicationTitle() : title;
        box.system = true;
        g_responder(box);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title.isNull() ? ApplicationTitle() : title, text, QMessageBox::Ok);
    box.exec();
}

} // namespace MessageBox
