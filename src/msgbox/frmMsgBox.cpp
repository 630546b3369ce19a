#include "msgbox/frmMsgBox.h"

#include "msgbox/MsgBoxSteps.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <cmath>
#include <memory>

using namespace MessageBox;

namespace {

frmMsgBox::ShownHook g_shownHook;

const QColor Grey(128, 128, 128);
const QColor LightYellow(255, 255, 128);
const QColor WarningYellow(255, 255, 0);
const QColor WarningDarkGrey(64, 64, 64);
const QColor WarningDarkRed(192, 0, 0);

void setColours(QWidget* w, const QColor& background, const QColor& text)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void setBold(QWidget* w, double points)
{
    QFont f = w->font();
    f.setBold(true);
    f.setPointSizeF(points);
    w->setFont(f);
}

// The access key of a caption ("&Yes" gives Y), upper case; null without one.
QChar accessKey(const QString& caption)
{
    const int amp = caption.indexOf(QLatin1Char('&'));
    return (amp >= 0 && amp + 1 < caption.size()) ? caption.at(amp + 1).toUpper() : QChar();
}

QPoint screenOrigin()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().topLeft() : QPoint();
}

} // namespace

frmMsgBox::frmMsgBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmMsgBox"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose, false);

    lblControlBar = new QLabel(this);
    lblControlBar->setObjectName(QStringLiteral("lblControlBar"));
    lblControlBar->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblControlBar->setLineWidth(1);
    lblControlBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setBold(lblControlBar, 9.75);
    setColours(lblControlBar, LightYellow, Qt::black);
    CodeMod::InstallTitleStripDrag(this, lblControlBar);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setWordWrap(true);
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QStringLiteral("cmdButton%1").arg(i + 1));
        b->setAutoDefault(true);
        b->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: rgb(255, 255, 128); color: black;"
            " border: 1px solid rgb(64, 64, 64); padding: 0px 2px; }"
            "QPushButton:focus { border: 2px solid black; }"
            "QPushButton:pressed { background-color: rgb(224, 224, 96); }"));
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, i] { cmdButton_Click(i); });
        cmdButton[i] = b;
    }

    applyColours(Ordinary, false);
    MakeAdjustmentsToForm();
}

frmMsgBox::~frmMsgBox() = default;

int frmMsgBox::OpenCount() { return moduleState().openCount; }

void frmMsgBox::SetShownHook(ShownHook hook) { g_shownHook = std::move(hook); }

void frmMsgBox::MakeAdjustmentsToForm()
{
    // The rows are read through the layout procedures, but a failure is never
    // reported: reporting it would open a further message box, which would
    // fail the same way.
    try {
        const QList<double> v = CodeMod::ProcessResolutionFile(objectName());
        if (v.size() != 8)
            throw QbxError(QbxError::BadRecordLength);
        for (int i = 0; i < 4; ++i) {
            CodeMod::ApplyCommandButtonDefaults(cmdButton[i]);
            cmdButton[i]->setFixedWidth(CodeMod::TwipsToPixelsX(v[i]));
        }
        // Values 5 and 6 belong to a second message label that no box uses.
        CodeMod::SetFontBold(lblMsg, v[6]);
        CodeMod::SetFontSize(lblMsg, v[7]);
        m_buttonWidth = v[0];
        m_buttonHeight = CodeMod::ControlDefault(3);
        if (m_buttonWidth <= 0 || m_buttonHeight <= 0)
            throw QbxError(QbxError::BadRecordLength);
    } catch (...) {
        m_buttonWidth = FallbackButtonWidth;
        m_buttonHeight = FallbackButtonHeight;
        for (QPushButton* b : cmdButton) {
            QFont f = b->font();
            f.setBold(false);
            f.setPointSizeF(FallbackFontSize);
            b->setFont(f);
            b->setFixedSize(CodeMod::TwipsToPixelsX(m_buttonWidth), CodeMod::TwipsToPixelsY(m_buttonHeight));
        }
        setBold(lblMsg, FallbackFontSize);
    }
}

void frmMsgBox::applyColours(int kind, bool warningColour)
{
    QColor background = Grey;
    QColor text = Qt::white;
    if (kind == Warning) {
        background = warningColour ? WarningDarkRed : WarningYellow;
        text = warningColour ? QColor(Qt::white) : WarningDarkGrey;
    }
    setColours(this, background, text);
    setColours(lblMsg, background, text);
    if (kind == Warning) {
        QFont f = lblMsg->font();
        f.setBold(true);
        lblMsg->setFont(f);
    }
}

int frmMsgBox::visibleButtonCount() const
{
    int n = 0;
    for (QPushButton* b : cmdButton)
        if (!b->text().isEmpty())
            ++n;
    return n;
}

// Sizes and places everything; all measures in twips, converted at the end.
void frmMsgBox::arrange(const Shown& box, const QList<double>& buttonLefts)
{
    ModuleState& s = moduleState();
    const double T = TitleStripHeight;
    const double w = m_buttonWidth;
    const double h = m_buttonHeight;
    const double W = s.formWidth;

    // The message wraps at W - 500 and its height follows the text.
    const int msgWidth = CodeMod::TwipsToPixelsX(W - 2 * MessageLeft);
    int msgHeight = lblMsg->heightForWidth(msgWidth);
    if (msgHeight < 0)
        msgHeight = lblMsg->sizeHint().height();
    lblMsg->setGeometry(CodeMod::TwipsToPixelsX(MessageLeft), CodeMod::TwipsToPixelsY(MessageTop), msgWidth, msgHeight);
    const double M = CodeMod::PixelsToTwipsY(msgHeight);

    const double H = T + MessageTop + M + h + ButtonBottomGap;
    setFixedSize(CodeMod::TwipsToPixelsX(W), CodeMod::TwipsToPixelsY(H));

    // Centred on the screen; the first box open gives the base position.
    const double left = (CodeMod::PixelsToTwipsX(CodeMod::ScreenWidthPixels()) - W) / 2;
    const double top = (CodeMod::PixelsToTwipsY(CodeMod::ScreenHeightPixels()) - H) / 2;
    if (s.openCount == 0) {
        s.baseLeft = left;
        s.baseTop = top;
    }
    const QPoint origin = screenOrigin();
    move(origin.x() + CodeMod::TwipsToPixelsX(left), origin.y() + CodeMod::TwipsToPixelsY(top));

    // All four buttons sit at the same height, so the gap between the
    // message and the buttons equals the title strip's height.
    const int buttonTop = CodeMod::TwipsToPixelsY(H - h - ButtonBottomGap);
    for (int i = 0; i < 4; ++i) {
        const double l = i < buttonLefts.size() ? buttonLefts[i] : MessageLeft + i * (MessageLeft + w);
        cmdButton[i]->setGeometry(CodeMod::TwipsToPixelsX(l), buttonTop, CodeMod::TwipsToPixelsX(w), CodeMod::TwipsToPixelsY(h));
    }

    lblControlBar->setText(QStringLiteral("  ") + box.title);
    lblControlBar->setGeometry(0, 0, CodeMod::TwipsToPixelsX(W), CodeMod::TwipsToPixelsY(T));
    setWindowTitle(box.title);
}

int frmMsgBox::Run(const Shown& box)
{
    ModuleState& s = moduleState();
    auto form = std::make_unique<frmMsgBox>(); // loads the window (MakeAdjustmentsToForm)
    bool counted = false;
    try {
        const ButtonTypes types = DetermineButtonTypes(box.buttons);
        s.captions = CreateAListOfButtonNames(types);
        s.buttonCount = int(s.captions.size());

        form->gHelpFilePathname = box.helpFile;
        form->gHelpContext = box.helpContext;
        s.buttonWidth = form->m_buttonWidth;
        s.buttonHeight = form->m_buttonHeight;

        switch (box.alignment) {
        case AlignRight: form->lblMsg->setAlignment(Qt::AlignRight | Qt::AlignTop); break;
        case AlignCentre: form->lblMsg->setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
        default: form->lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
        }
        form->lblMsg->setText(box.message);
        for (int i = 0; i < 4; ++i) {
            const QString caption = i < s.captions.size() ? s.captions[i] : QString();
            form->cmdButton[i]->setText(caption);
            form->cmdButton[i]->setVisible(!caption.isEmpty());
        }

        s.formWidth = FormWidthFor(box.wideForm, s.buttonCount, s.buttonWidth);
        const QList<double> lefts = box.wideForm ? PlaceButtonsOnAWideForm(s.buttonCount, s.buttonWidth)
                                                 : PlaceButtonsOnANormalForm(s.buttonCount, s.buttonWidth);

        form->applyColours(box.kind, state().warningColour);
        form->arrange(box, lefts);

        form->gButtonWithFocus = 1 + types.defaultButton / vbDefaultButton2;
        ManageMousePointer(0);

        // Boxes opened over open boxes cascade from the first one.
        const int before = s.openCount;
        if (before < MaximumOpenBoxes) {
            const double offset = before * (TitleStripHeight + CascadeGap);
            const QPoint origin = screenOrigin();
            form->move(origin.x() + CodeMod::TwipsToPixelsX(s.baseLeft + offset),
                       origin.y() + CodeMod::TwipsToPixelsY(s.baseTop + offset));
        }
        ++s.openCount;
        counted = true;
        if (before == MaximumOpenBoxes - 1) {
            EndOnCascadingErrors();
            // Only reached when the program's end has been replaced (tests):
            // this box is never shown.
            --s.openCount;
            ManageMousePointer(1);
            return NoResult;
        }

        // The window the user was in is active again once the box is
        // closed, with its focus where it was: an open cell edit, a pad
        // with its caret, goes on with the next key.
        const QPointer<QWidget> userWindow = QApplication::activeWindow();
        form->exec();
        if (userWindow && userWindow->isVisible() && userWindow != QApplication::activeWindow())
            userWindow->activateWindow();
        ManageMousePointer(1);
        return DetermineButtonPressed(s.lastButtonPressed);
    } catch (...) {
        // A box that counted itself but was never closed by a button must not
        // stay in the count.
        if (counted && !form->m_unloading)
            --s.openCount;
        throw;
    }
}

void frmMsgBox::cmdButton_Click(int index)
{
    const QString caption = cmdButton[index]->text();
    if (caption == QLatin1String("&Help")) {
        // The box stays open; a help failure is not this box's concern.
        try {
            CodeMod::CallForHelp(gHelpFilePathname, gHelpContext);
        } catch (...) {
        }
        return;
    }
    ModuleState& s = moduleState();
    s.lastButtonPressed = caption;
    CloseTheHelpWindow();
    --s.openCount;
    m_unloading = true;
    done(QDialog::Accepted);
}

void frmMsgBox::CloseTheHelpWindow()
{
    try {
        CodeMod::CloseTheHelpWindow();
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmMsgBox.CloseTheHelpWindow"));
        DisplayErrorMessage(e, QStringLiteral("Error"));
    }
}

void frmMsgBox::Form_Activate()
{
    try {
        // A default button beyond the buttons shown falls back to the last one.
        const int n = qBound(1, gButtonWithFocus, qMax(1, visibleButtonCount()));
        QPushButton* b = cmdButton[n - 1];
        b->setFocus(Qt::ActiveWindowFocusReason);
        b->setDefault(true);

        // The cursor goes to the button's centre, worked out in twips as the
        // window's place plus the button's place, in whole screen pixels.
        const double tx = CodeMod::TwipsPerPixelX();
        const double ty = CodeMod::TwipsPerPixelY();
        const QRect outer = frameGeometry();
        const double x = (outer.left() * tx + b->x() * tx + b->width() * tx / 2) / tx;
        const double y = (outer.top() * ty + b->y() * ty + b->height() * ty / 2 + (outer.height() - height()) * ty) / ty;
        QCursor::setPos(int(std::lround(x)), int(std::lround(y)));
    } catch (...) {
        const QString text = QStringLiteral("Error in frmMsgBox.Form_Activate was: ") + currentError().description()
            + QLatin1Char('.');
        // Reported from the event loop, not from inside the activation.
        QMetaObject::invokeMethod(
            qApp, [text] { MsgBox(text, 0, QString(), QString(), 0, true, AlignLeft, Ordinary); },
            Qt::QueuedConnection);
    }
}

void frmMsgBox::reject() {}

bool frmMsgBox::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        const bool handled = QDialog::event(e);
        Form_Activate();
        return handled;
    }
    return QDialog::event(e);
}

void frmMsgBox::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    activateWindow();
    if (g_shownHook) {
        ShownHook hook = g_shownHook;
        QPointer<frmMsgBox> self(this);
        QMetaObject::invokeMethod(
            this, [hook, self] { if (self) hook(self); }, Qt::QueuedConnection);
    }
}

void frmMsgBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter presses the focused button (the buttons handle it themselves
        // when they have the focus).
        QPushButton* b = qobject_cast<QPushButton*>(focusWidget());
        if (!b || !b->isVisible())
            b = cmdButton[qBound(1, gButtonWithFocus, qMax(1, visibleButtonCount())) - 1];
        e->accept();
        b->click();
        return;
    }
    // An access key presses its button, with or without Alt.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier);
    if (mods == Qt::NoModifier && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
        const QChar key(QLatin1Char(char('A' + (e->key() - Qt::Key_A))));
        for (QPushButton* b : cmdButton) {
            if (b->isVisible() && accessKey(b->text()) == key) {
                e->accept();
                b->click();
                return;
            }
        }
    }
    QDialog::keyPressEvent(e);
}

void frmMsgBox::closeEvent(QCloseEvent* e)
{
    // The window has no close box; only a button press unloads it.
    if (m_unloading)
        QDialog::closeEvent(e);
    else
        e->ignore();
}

void frmMsgBox::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
