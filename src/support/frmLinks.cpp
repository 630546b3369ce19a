/*
 * Shows a modal window of clickable addresses and hands the clicked one to the chosen browser or
 * to a mail handler. DisplayForm builds the window, fills it, runs its modal loop and deletes it.
 * A label's text is both what the user reads and what is opened: FillTheLinks writes it,
 * eventFilter catches a mouse release on the label, and OpenTheLink reads the text back. A
 * file-wide pointer marks the window that is open, so that a second one is refused.
 */
#include "support/frmLinks.h"

#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/ToolWindow.h"
#include "widgets/MainWindow.h"
#include "support/SupportMail.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace Support {

namespace {

frmLinks* g_instance = nullptr;
// A static inside the function is made at the first call, so it doesn't depend on the order in
// which file-level objects are set up. Empty means the system's handler is used.
std::function<bool(const QUrl&)>& urlOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

const QColor DarkGrey(64, 64, 64);
const QColor Yellow(255, 255, 0);
const QColor Green(0, 255, 0);
const QString Placeholder = QStringLiteral("  Must Update Entry  ");

QString name(const char* procedure) { return QStringLiteral("frmLinks.") + QLatin1String(procedure); }

} // namespace

void frmLinks::SetUrlOpenerForTesting(std::function<bool(const QUrl&)> opener) { urlOpener() = std::move(opener); }

frmLinks::frmLinks(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmLinks"));
    CodeMod::BuildToolWindowFrame(this, lblControlBar, cmdExit);

    fraContact = new QGroupBox(this);
    fraContact->setObjectName(QStringLiteral("fraContact"));
    QPalette dark = fraContact->palette();
    dark.setColor(QPalette::Window, DarkGrey);
    fraContact->setPalette(dark);
    fraContact->setAutoFillBackground(true);
    auto* grid = new QGridLayout(fraContact);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(12);
    // Takes the link by reference to the member pointer, so that the new label lands in
    // lblHomePageURL and its fellows, where eventFilter and OpenTheLink look for it.
    auto addRow = [&](int row, const char* captionName, const char* caption, QLabel*& link, const char* linkName) {
        auto* c = new QLabel(QString::fromLatin1(caption), fraContact);
        c->setObjectName(QString::fromLatin1(captionName));
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QPalette cp = c->palette();
        cp.setColor(QPalette::WindowText, Yellow);
        c->setPalette(cp);
        link = new QLabel(Placeholder, fraContact);
        link->setObjectName(QString::fromLatin1(linkName));
        QFont f = link->font();
        f.setBold(true);
        f.setUnderline(true);
        link->setFont(f);
        QPalette lp = link->palette();
        lp.setColor(QPalette::WindowText, Green);
        link->setPalette(lp);
        link->setCursor(Qt::PointingHandCursor);
        // QLabel has no clicked signal; the filter brings its mouse release to this window.
        link->installEventFilter(this);
        grid->addWidget(c, row, 0);
        grid->addWidget(link, row, 1);
    };
    addRow(0, "lblHomePage", "Home Page:", lblHomePageURL, "lblHomePageURL");
    addRow(1, "lblFAQ", "FAQ Page:", lblFAQURL, "lblFAQURL");
    addRow(2, "lblDownload", "Download Page:", lblDownloadURL, "lblDownloadURL");
    addRow(3, "lblEmail", "E-Mail:", lblEmailAddress, "lblEmailAddress");
    grid->setColumnStretch(1, 1);

    cmdHelp = new QPushButton(QStringLiteral("Help"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    // In a dialog a push button is auto-default unless told otherwise, and Enter could then press
    // Help.
    cmdHelp->setAutoDefault(false);
    CodeMod::ApplyCommandButtonDefaults(cmdHelp);
    connect(cmdHelp, &QPushButton::clicked, this, [] {
        try {
            CodeMod::CallForHelp(state().helpFilePath, HelpContext);
        } catch (...) {
            // A help button that fails changes nothing.
        }
    });

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(12, 32, 12, 12);
    body->setSpacing(12);
    body->addWidget(fraContact, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdHelp);
    body->addLayout(buttons);

    MakeAdjustmentsToForm();
    // Last, because a constructor that throws runs no destructor, and the pointer would be left
    // dangling.
    g_instance = this;
}

frmLinks::~frmLinks()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmLinks* frmLinks::instance() { return g_instance; }

void frmLinks::MakeAdjustmentsToForm()
{
    CodeMod::SizeFromLayout(this);
}

void frmLinks::FillTheLinks()
{
    const QString host = MakerWebHost();
    lblHomePageURL->setText(host + QStringLiteral("/index.html"));
    lblFAQURL->setText(host + QStringLiteral("/faq.htm"));
    lblDownloadURL->setText(host + QStringLiteral("/downloads.htm"));
    lblEmailAddress->setText(SupportMailbox());
}

void frmLinks::DisplayForm()
{
    // Declared outside the try so that the handler can hide the window and the delete below
    // reaches it on both ways out.
    frmLinks* form = nullptr;
    try {
        withTrail(name("DisplayForm"), QStringLiteral("The ''linking'' form can't be displayed."), [&] {
            // Thrown before `form` is set: the handler has nothing to hide, deleting the null
            // pointer does nothing, and the window already open stays as it is.
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The Links window is already showing"));
            form = new frmLinks(MainWindow::instance());
            CodeMod::PlaceLabelControlBar(form, QStringLiteral("Links"));
            form->FillTheLinks();
            CodeMod::CenterForm(form, 1.0);
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    delete form;
}

// Tells the mailbox from a page by comparing texts, not labels. FillTheLinks must have run first:
// while the labels still share the placeholder, a page link would also count as the mailbox.
void frmLinks::OpenTheLink(QLabel* link)
{
    try {
        const QString address = link->text();
        const bool mail = address == lblEmailAddress->text();
        bool opened = false;
        if (mail) {
            if (state().cfg(Cfg::Misc, MiscCfg::EmailProgram).isEmpty()) {
                MessageBox::MsgBox(QStringLiteral("       Please select a preferred e-mail program on the ''Setup-Defaults'' form."), 0,
                                   MessageBox::ApplicationTitle());
                return;
            }
            // The address goes in as the URL's path, never as text to parse.
            QUrl url;
            url.setScheme(QStringLiteral("mailto"));
            url.setPath(address);
            opened = urlOpener() ? urlOpener()(url) : QDesktopServices::openUrl(url);
        } else {
            const QString browser = state().cfg(Cfg::Misc, MiscCfg::BrowserProgram);
            if (browser.isEmpty()) {
                MessageBox::MsgBox(QStringLiteral("       Please select a preferred browser on the ''Setup-Defaults'' form."), 0,
                                   MessageBox::ApplicationTitle());
                return;
            }
            // The address is one element of the argument list, so no shell splits it. True means
            // only that the browser started, not that the page was found.
            opened = QProcess::startDetached(browser, {address});
        }
        if (!opened)
            MessageBox::MsgBox(QStringLiteral("      The associated program wasn't found.  You will need to start your ") +
                                   (mail ? QStringLiteral("mail") : QStringLiteral("browser")) +
                                   QStringLiteral(" program and enter the address, which is shown on the form."),
                               MessageBox::vbOKOnly + MessageBox::vbMsgBoxHelpButton, QStringLiteral("Associated Program Not Found"),
                               state().helpFilePath, HelpContext);
    } catch (...) {
        // A link that fails to open leaves the window as it was.
    }
}

bool frmLinks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (QLabel* link : {lblHomePageURL, lblFAQURL, lblDownloadURL, lblEmailAddress})
            if (watched == link) {
                OpenTheLink(link);
                // True ends the event here; a release elsewhere goes on to QDialog.
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

// Escape and a close request both end in this method, so the tidying stands here. A help window
// that can't be closed is reported but doesn't keep this one open.
void frmLinks::done(int result)
{
    try {
        CodeMod::CloseTheHelpWindow();
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError().trail(name("Form_Unload")));
    }
    // Override cursors form a stack and each restore takes off one: two still set need two passes.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::done(result);
}

} // namespace Support
