/*
 * Asks for one password in a modal window and hands it back to the caller. Ask builds the window
 * on the stack, runs its loop, copies the text out if it was accepted and empties the box before
 * the window goes. OK is enabled only while the box holds text, so an accepted answer isn't empty.
 */
#include "support/frmPasswordPrompt.h"

#include "base/Twips.h"
#include "widgets/Layout.h"
#include "widgets/ToolWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Support {

namespace {

frmPasswordPrompt::ShownHook g_shownHook;

} // namespace

void frmPasswordPrompt::SetShownHook(ShownHook hook) { g_shownHook = std::move(hook); }

frmPasswordPrompt::frmPasswordPrompt(QWidget* parent, const QString& login, const QString& host)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmPasswordPrompt"));
    CodeMod::BuildToolWindowFrame(this, lblControlBar, cmdExit);

    // Both values go in with one arg call, which replaces the markers in a single pass: a "%2"
    // inside the host's text stays as it is.
    lblPrompt = new QLabel(QStringLiteral("       Your mail server %1 asks for the password of %2.").arg(host, login), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    // Keeps a login or host that looks like markup from being laid out as rich text.
    lblPrompt->setTextFormat(Qt::PlainText);
    auto* caption = new QLabel(QStringLiteral("Password"), this);
    caption->setObjectName(QStringLiteral("lblPassword"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    caption->setBuddy(txtPassword);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* button : {cmdOK, cmdCancel})
        CodeMod::ApplyCommandButtonDefaults(button);
    // Enter presses OK from the password box; while OK is disabled it does nothing.
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);
    // An empty password is no answer: OK waits for one.
    cmdOK->setEnabled(false);
    connect(txtPassword, &QLineEdit::textChanged, this, [this](const QString& text) { cmdOK->setEnabled(!text.isEmpty()); });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(txtPassword, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(16, 36, 16, 14);
    body->setSpacing(12);
    body->addWidget(lblPrompt);
    body->addLayout(row);
    body->addLayout(buttons);
    setMinimumWidth(CodeMod::TwipsToPixelsX(5400));
    txtPassword->setFocus();
}

void frmPasswordPrompt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    activateWindow();
    txtPassword->setFocus();
    if (g_shownHook) {
        // The hook is copied, so changing the global before the queued call runs has no effect on
        // it. The call is queued to run after the show is done, and the guarded pointer turns null
        // if the window has gone by then.
        ShownHook hook = g_shownHook;
        QPointer<frmPasswordPrompt> self(this);
        QMetaObject::invokeMethod(
            this, [hook, self] { if (self) hook(self); }, Qt::QueuedConnection);
    }
}

std::optional<QString> frmPasswordPrompt::Ask(QWidget* parent, const QString& login, const QString& host)
{
    frmPasswordPrompt prompt(parent, login, host);
    CodeMod::PlaceLabelControlBar(&prompt, QStringLiteral("Password"));
    CodeMod::CenterForm(&prompt, 1.0);
    const bool accepted = prompt.exec() == QDialog::Accepted;
    // Stays nullopt unless accepted, which keeps a cancelled prompt apart from a typed text.
    std::optional<QString> typed;
    if (accepted)
        typed = prompt.txtPassword->text();
    // The box's copy goes with the window; its undo history with it.
    prompt.txtPassword->clear();
    return typed;
}

} // namespace Support
