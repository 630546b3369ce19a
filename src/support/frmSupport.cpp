/*
 * Collects a support message and the mail server's details in a modal window, sends the mail and
 * shows how the sending goes. cmdSendNow_Click checks the input and the network, then
 * AssembleAndSendMail lays the status frame over the input part, fills a Mail from the boxes and
 * runs the SupportMailer, which reports back through hooks. m_loading marks values set by the
 * code, so that m_changed stands for the user's own edits. The boxes are read from two text files
 * at opening and written back at closing; a remembered password goes to the keyring instead.
 */
#include "support/frmSupport.h"

#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/ToolWindow.h"
#include "widgets/MainWindow.h"
#include "support/PasswordKeeper.h"
#include "support/frmPasswordPrompt.h"
#include "support/SupportMail.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Support {

namespace {

frmSupport* g_instance = nullptr;
std::function<int()>& connectionCount()
{
    static std::function<int()> count;
    return count;
}

// Holds the name, the e-mail address and the server, one to a line; loading goes by position, so
// the order must match SaveConfigurationData.
const QString ServerFile = QStringLiteral("Server.txt");
// The security choice (its key: "STARTTLS", "TLS" or "None"), a line file
// of its own so that Server.txt keeps its three lines.
const QString SecurityFile = QStringLiteral("ServerSecurity.txt");
const QString MissingTitle = QStringLiteral("Input-Data Is Missing");
const QString NoConnectionTitle = QStringLiteral("Internet Connection Not Found");

QString name(const char* procedure) { return QStringLiteral("frmSupport.") + QLatin1String(procedure); }

// Buttons made here are not auto-default, so Enter in one of the line boxes doesn't start a send.
QPushButton* makeButton(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    CodeMod::ApplyCommandButtonDefaults(button);
    return button;
}

QLabel* makeLabel(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

QLineEdit* makeBox(QWidget* parent, const QString& objectName)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    return box;
}

} // namespace

void frmSupport::SetConnectionCountForTesting(std::function<int()> count) { connectionCount() = std::move(count); }

frmSupport::frmSupport(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSupport"));
    CodeMod::BuildToolWindowFrame(this, lblControlBar, cmdExit);

    // The texts on the left.
    auto* left = new QVBoxLayout;
    auto* intro = makeLabel(this, QStringLiteral("lblNoMatter"),
                            QStringLiteral("      No matter what the difficulty, please contact us about any problem which you "
                                           "may have with the program."));
    intro->setWordWrap(true);
    auto* contact = makeLabel(this, QStringLiteral("lblContactUs"), QStringLiteral("Contact us"));
    auto* worry = makeLabel(this, QStringLiteral("lblBeforeYouWorry"), QStringLiteral("before you begin to worry."));
    QFont styled = worry->font();
    styled.setBold(true);
    styled.setItalic(true);
    styled.setUnderline(true);
    worry->setFont(styled);
    worry->setWordWrap(true);
    left->addWidget(intro);
    left->addSpacing(16);
    left->addWidget(contact);
    left->addWidget(worry);
    left->addStretch(1);

    // The input part.
    fraControl = new QGroupBox(this);
    fraControl->setObjectName(QStringLiteral("fraControl"));
    // At least the status frame's taller height, because that frame is laid over this one and must
    // fit within it.
    fraControl->setMinimumHeight(CodeMod::TwipsToPixelsY(StatusHeightEnded));
    auto* control = new QVBoxLayout(fraControl);
    auto* email = new QGroupBox(QStringLiteral("  E-Mail  "), fraControl);
    email->setObjectName(QStringLiteral("fraEmail"));
    auto* grid = new QGridLayout(email);
    grid->addWidget(makeLabel(email, QStringLiteral("lblSubject"), QStringLiteral("Subject")), 0, 0, Qt::AlignTop);
    // Makes the buttons exclusive across their separate row layouts, with ids 0 to 2 that are the
    // subject options SubjectText takes.
    m_subjectGroup = new QButtonGroup(this);
    const QStringList choices{QStringLiteral("       I have a problem or a question"),
                              QStringLiteral("       I may have found a \"bug\" in the program"),
                              QStringLiteral("       I have a suggestion")};
    auto* options = new QVBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        optSubject[size_t(i)] = new QRadioButton(email);
        optSubject[size_t(i)]->setObjectName(QStringLiteral("optSubject(%1)").arg(i));
        m_subjectGroup->addButton(optSubject[size_t(i)], i);
        lblOptionChoice[size_t(i)] = makeLabel(email, QStringLiteral("lblOptionChoice(%1)").arg(i), choices[i]);
        lblOptionChoice[size_t(i)]->setCursor(Qt::PointingHandCursor);
        lblOptionChoice[size_t(i)]->installEventFilter(this);
        row->addWidget(optSubject[size_t(i)]);
        row->addWidget(lblOptionChoice[size_t(i)], 1);
        options->addLayout(row);
    }
    // A change of choice signals both the button let go and the button taken: from 0 to 1, (0,
    // false) is passed over and (1, true) is handled. It also fires when eventFilter checks a
    // button by code.
    connect(m_subjectGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            optSubject_Click(id);
    });
    grid->addLayout(options, 0, 1);
    txtUsersName = makeBox(email, QStringLiteral("txtUsersName"));
    txtUserEmailAddress = makeBox(email, QStringLiteral("txtUserEmailAddress"));
    txtMailServerAddress = makeBox(email, QStringLiteral("txtMailServerAddress"));
    grid->addWidget(makeLabel(email, QStringLiteral("lblUsersName"), QStringLiteral("Your Name")), 1, 0);
    grid->addWidget(txtUsersName, 1, 1);
    grid->addWidget(makeLabel(email, QStringLiteral("lblUserEmailAddress"), QStringLiteral("Your E-mail Address")), 2, 0);
    grid->addWidget(txtUserEmailAddress, 2, 1);
    grid->addWidget(makeLabel(email, QStringLiteral("lblMailServerAddress"), QStringLiteral("Your Mail Server's Address")), 3, 0);
    cboSecurity = new QComboBox(email);
    cboSecurity->setObjectName(QStringLiteral("cboSecurity"));
    // Added in the order of the enum's values, so the index is the value: item 1 is ImplicitTls.
    // The casts between currentIndex and Security elsewhere rest on this. The first item also
    // becomes current at once, before the signal is connected below.
    for (Security security : {Security::StartTls, Security::ImplicitTls, Security::None})
        cboSecurity->addItem(SecurityText(security));
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(txtMailServerAddress, 1);
    serverRow->addWidget(cboSecurity);
    grid->addLayout(serverRow, 3, 1);
    lblLogin = makeLabel(email, QStringLiteral("lblLogin"), QStringLiteral("Login:"));
    txtLogin = makeBox(email, QStringLiteral("txtLogin"));
    txtLogin->setPlaceholderText(QStringLiteral("(your e-mail address)"));
    grid->addWidget(lblLogin, 4, 0);
    grid->addWidget(txtLogin, 4, 1);
    txtPassword = makeBox(email, QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(makeLabel(email, QStringLiteral("lblPassword"), QStringLiteral("Password")), 5, 0);
    chkRememberPassword = new QCheckBox(QStringLiteral("Remember password"), email);
    chkRememberPassword->setObjectName(QStringLiteral("chkRememberPassword"));
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(txtPassword, 1);
    passwordRow->addWidget(chkRememberPassword);
    // Ticks set while loading are passed over: they are no edit and mustn't remove a kept
    // password.
    connect(chkRememberPassword, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading)
            return;
        m_changed = true;
        // Unticked: the keyring forgets it at once.
        if (!on && m_keyringAvailable && m_passwordKept) {
            PasswordKeeper::Remove(keyringEntry());
            m_passwordKept = false;
            txtPassword->setPlaceholderText(QString());
        }
    });
    grid->addLayout(passwordRow, 5, 1);
    // The controls must follow the choice even while it is being loaded; only the mark of a change
    // is left out then.
    connect(cboSecurity, &QComboBox::currentIndexChanged, this, [this] {
        securityChosen();
        if (!m_loading)
            m_changed = true;
    });
    control->addWidget(email);
    control->addWidget(makeLabel(fraControl, QStringLiteral("lblMessage"), QStringLiteral("Your Detailed Message")));
    rtfBox = new QTextEdit(fraControl);
    rtfBox->setObjectName(QStringLiteral("rtfBox"));
    rtfBox->setAcceptRichText(false);
    control->addWidget(rtfBox, 1);
    auto* buttons = new QHBoxLayout;
    cmdSendNow = makeButton(fraControl, QStringLiteral("cmdSendNow"), QStringLiteral("&Send Now"));
    cmdHelp = makeButton(fraControl, QStringLiteral("cmdHelp"), QStringLiteral("Help"));
    buttons->addStretch(1);
    buttons->addWidget(cmdSendNow);
    buttons->addWidget(cmdHelp);
    control->addLayout(buttons);
    connect(cmdSendNow, &QPushButton::clicked, this, [this] { cmdSendNow_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { HelpForThisForm(); });
    // The password box isn't among these: typing only a password leaves m_changed alone, and
    // closing asks nothing on its account.
    for (QLineEdit* box : {txtUsersName, txtUserEmailAddress, txtMailServerAddress, txtLogin})
        connect(box, &QLineEdit::textChanged, this, [this] {
            if (!m_loading)
                m_changed = true;
        });
    connect(rtfBox, &QTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_changed = true;
    });

    // The status frame: laid over the input part while it shows. Its
    // "&Close PopUp Window" sits below the shorter height, so it is seen
    // only once the frame has its taller height.
    fraStatus = new QGroupBox(QStringLiteral("  Current Sending Status  "), this);
    fraStatus->setObjectName(QStringLiteral("fraStatus"));
    fraStatus->setAutoFillBackground(true);
    lstStatus = new QListWidget(fraStatus);
    lstStatus->setObjectName(QStringLiteral("lstStatus"));
    cmdCancelSend = makeButton(fraStatus, QStringLiteral("cmdCancelSend"), QStringLiteral("&Attempt to Cancel Send"));
    cmdHideStatusFrame = makeButton(fraStatus, QStringLiteral("cmdHideStatusFrame"), QStringLiteral("&Close PopUp Window"));
    connect(cmdCancelSend, &QPushButton::clicked, this, [this] { cmdCancelSend_Click(); });
    connect(cmdHideStatusFrame, &QPushButton::clicked, this, [this] { cmdHideStatusFrame_Click(); });
    fraStatus->hide();

    auto* body = new QHBoxLayout(this);
    body->setContentsMargins(12, 32, 12, 12);
    body->setSpacing(12);
    body->addLayout(left, 1);
    body->addWidget(fraControl, 3);

    // The mailer calls these while AssembleAndSendMail runs. They use this window and its widgets;
    // the mailer is made this window's child and goes when it goes.
    SupportMailer::Hooks hooks;
    hooks.showStatus = [this](const QString& line) { ShowStatus(line); };
    hooks.setCancelEnabled = [this](bool enabled) { cmdCancelSend->setEnabled(enabled); };
    hooks.setStatusFrameTall = [this](bool tall) { SetStatusFrameHeight(tall ? StatusHeightEnded : StatusHeightSending); };
    hooks.askPassword = [this](const QString& login, const QString& host) {
        std::optional<QString> typed = frmPasswordPrompt::Ask(this, login, host);
        if (typed)
            m_promptedPassword = *typed; // for the keyring, if asked to remember it
        return typed;
    };
    m_mailer = new SupportMailer(std::move(hooks), this);

    MakeAdjustmentsToForm();
    g_instance = this;
}

frmSupport::~frmSupport()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmSupport* frmSupport::instance() { return g_instance; }

void frmSupport::MakeAdjustmentsToForm()
{
    CodeMod::SizeFromLayout(this);
}

void frmSupport::DisplayForm()
{
    frmSupport* form = nullptr;
    try {
        withTrail(name("DisplayForm"), QStringLiteral("Can't display the ''E-Mail Support'' form."), [&] {
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The E-mail Support window is already showing"));
            form = new frmSupport(MainWindow::instance());
            CodeMod::PlaceLabelControlBar(form, QStringLiteral("E-mail Support (Preformatted)"));
            form->SetStatusFrameHeight(StatusHeightSending);
            form->LoadConfigurationData();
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

// ---------------------------------------------------------------- entries

void frmSupport::LoadConfigurationData()
{
    // Each file may be missing on its own, which leaves its boxes as they were. The early return
    // leaves only the lambda, so the keyring is still asked afterwards; it comes last because its
    // entry's name is made from the boxes filled here.
    withTrail(name("LoadConfigurationData"), QString(), [this] {
        const QString securityPath = CodeMod::CreateDataFolderPathname(SecurityFile);
        if (QFileInfo::exists(securityPath)) {
            const QStringList lines = CodeMod::ReadFileAsAnArray(securityPath);
            m_loading = true;
            // A file with too few lines gives empty values rather than an error; the choice then
            // falls back to STARTTLS.
            cboSecurity->setCurrentIndex(int(SecurityFromKey(lines.value(0))));
            chkRememberPassword->setChecked(lines.value(1).trimmed() == QLatin1String("Remember"));
            txtLogin->setText(lines.value(2).trimmed());
            m_loading = false;
        }
        const QString path = CodeMod::CreateDataFolderPathname(ServerFile);
        if (!QFileInfo::exists(path))
            return;
        const QStringList lines = CodeMod::ReadFileAsAnArray(path);
        m_loading = true;
        txtUsersName->setText(lines.value(0).trimmed());
        txtUserEmailAddress->setText(lines.value(1).trimmed());
        txtMailServerAddress->setText(lines.value(2).trimmed());
        m_loading = false;
        m_changed = false;
    });
    lookInKeyring();
}

void frmSupport::SaveConfigurationData()
{
    withTrail(name("SaveConfigurationData"), QString(), [this] {
        // Each line gets one space at its end, so an empty box still writes a line of one
        // character. Loading trims it off again: "Ann" is kept as "Ann " and comes back as "Ann".
        const QString space = QStringLiteral(" ");
        CodeMod::WriteDataArrayToFile(CodeMod::CreateDataFolderPathname(ServerFile),
                                      {txtUsersName->text().trimmed() + space, txtUserEmailAddress->text().trimmed() + space,
                                       txtMailServerAddress->text().trimmed() + space});
        // The order is the one LoadConfigurationData reads: key, remember word, login. The
        // password itself goes into neither file.
        CodeMod::WriteDataArrayToFile(CodeMod::CreateDataFolderPathname(SecurityFile),
                                      {SecurityKey(Security(cboSecurity->currentIndex())),
                                       chkRememberPassword->isChecked() ? QStringLiteral("Remember") : QString(),
                                       txtLogin->text().trimmed()});
    });
}

// ---------------------------------------------------------------- input

void frmSupport::optSubject_Click(int index)
{
    try {
        // Option 2, the suggestion, brings the notice at each choice, the others only while it
        // hasn't been shown. Where it hasn't, choosing 0, then 1, then 2 shows it for 0 and for 2.
        if (!m_noticeShown || index == 2) {
            m_noticeShown = true;
            MessageBox::MsgBox(QStringLiteral("       Please note:  a suggestion sent to us becomes the property of the "
                                              "program's maker or its assigns."),
                               0, MessageBox::ApplicationTitle());
        }
        m_subject = index;
        m_changed = true;
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError().trail(name("optSubject_Click")));
    }
}

// Works out the whole table first, then reports only its first missing entry, so the user gets one
// message and one box to fill at a time. True stops the send.
bool frmSupport::ARequiredInputIsMissing()
{
    struct Check {
        bool missing;
        const char* message;
        int alignment;
        QWidget* focus;
    };
    const Check checks[] = {
        {m_subject < 0, "Please select one of the options for ''Subject.''", MessageBox::AlignCentre, nullptr},
        {txtUsersName->text().isEmpty(), "Please enter a name into the ''Your Name'' box.", MessageBox::AlignCentre, txtUsersName},
        {txtUserEmailAddress->text().isEmpty(),
         "        Please enter a valid e-mail address into the ''E-mail Address'' box.", MessageBox::AlignLeft,
         txtUserEmailAddress},
        {txtMailServerAddress->text().isEmpty(), "Please enter your mail server's address.", MessageBox::AlignCentre,
         txtMailServerAddress},
        {rtfBox->toPlainText().isEmpty(), "Please enter your message before ''sending.''", MessageBox::AlignCentre, rtfBox},
    };
    for (const Check& c : checks) {
        if (!c.missing)
            continue;
        MessageBox::MsgBox(QString::fromLatin1(c.message), 0, MissingTitle, QString(), 0, true, c.alignment);
        if (c.focus)
            c.focus->setFocus();
        return true;
    }
    return false;
}

// These texts go into command or header lines, where a line break would end the line early. The
// message isn't checked: BodyLines splits it at its line breaks and drops NULs. The first box that
// fails is reported and gets the focus.
bool frmSupport::AnInputCantBeSent()
{
    const std::array<std::pair<QLineEdit*, const char*>, 4> boxes{{{txtUsersName, "Your Name"},
                                                                   {txtUserEmailAddress, "Your E-mail Address"},
                                                                   {txtMailServerAddress, "Your Mail Server's Address"},
                                                                   {txtLogin, "Login"}}};
    for (const auto& [box, caption] : boxes) {
        if (!CarriesLineBreakOrNul(box->text()))
            continue;
        MessageBox::MsgBox(QStringLiteral("       The ''") + QLatin1String(caption) +
                               QStringLiteral("'' box holds a line break or a null character, which can't be sent to a mail "
                                              "server.  Please remove it."),
                           0, QStringLiteral("Input-Data Is Invalid"));
        box->setFocus();
        return true;
    }
    return false;
}

int frmSupport::ManageTheInternetConnection(int action)
{
    // Action 1 returns the number of connections found. Another action does nothing and returns 0,
    // which is then no sign of a failure.
    return withTrail(name("ManageTheInternetConnection"), QString(), [&] {
        if (action != 1)
            return 0; // going online is the system's own business here
        if (connectionCount())
            return connectionCount()();
        int count = 0;
        const auto interfaces = QNetworkInterface::allInterfaces();
        // Counts interfaces that are up, running and not loopback: a machine with one live network
        // card and its loopback gives 1. The number tells that a network is there, not that the
        // mail server can be reached.
        for (const QNetworkInterface& i : interfaces) {
            const auto flags = i.flags();
            if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
                !flags.testFlag(QNetworkInterface::IsLoopBack))
                ++count;
        }
        // A mail server on this machine needs no network.
        if (count == 0 && IsLoopbackHost(ParseServerAddress(txtMailServerAddress->text().trimmed()).host))
            count = 1;
        return count;
    });
}

// ---------------------------------------------------------------- sending

void frmSupport::ShowStatus(const QString& line)
{
    lstStatus->addItem(line);
    lstStatus->scrollToBottom();
}

QStringList frmSupport::statusLines() const
{
    QStringList lines;
    for (int i = 0; i < lstStatus->count(); ++i)
        lines << lstStatus->item(i)->text();
    return lines;
}

void frmSupport::cmdSendNow_Click()
{
    // m_sent is set once a send has gone through. No is the default button, so a stray Enter
    // doesn't send twice.
    if (m_sent) {
        const int answer = MessageBox::MsgBox(QStringLiteral("    The information has been sent once.  Do you want to send it again?"),
                                              MessageBox::vbYesNo + MessageBox::vbDefaultButton2, QStringLiteral("Repeat Send?"));
        if (answer != MessageBox::vbYes)
            return;
    }
    if (ARequiredInputIsMissing() || AnInputCantBeSent())
        return;
    try {
        withTrail(name("cmdSendNow_Click"), QStringLiteral("The error MAY have interferred with the sending of the correspondence."), [&] {
            if (ManageTheInternetConnection(1) == 0) {
                const int answer = MessageBox::MsgBox(
                    QStringLiteral("     A connection to the internet doesn't presently exist.  You must have a connection before "
                                   "pressing the ''send'' button.\n      Do you want to connect to the internet now?"),
                    MessageBox::vbYesNo, NoConnectionTitle);
                if (answer != MessageBox::vbYes) {
                    MessageBox::MsgBox(QStringLiteral("      The forn's contents can't be sent until a connection is established."), 0,
                                       MessageBox::ApplicationTitle());
                    return;
                }
                // This call itself connects nothing; the count is taken afresh below because the
                // user may have gone online while the question stood open.
                ManageTheInternetConnection(2);
                if (ManageTheInternetConnection(1) == 0) {
                    MessageBox::MsgBox(QStringLiteral("Connection still not found.  Form wasn't sent."), 0, NoConnectionTitle, QString(), 0,
                                       true, MessageBox::AlignCentre);
                    return;
                }
            }
            // False needs no message here, as the mailer has reported the failure itself. m_sent
            // stays as it was, so closing may still ask about the unsent text.
            if (AssembleAndSendMail()) {
                m_sent = true;
                MessageBox::MsgBox(QStringLiteral("    Your e-mail has been sent on its way.  Thank you for the correspondence."), 0,
                                   MessageBox::ApplicationTitle());
            }
        }, true);
    } catch (...) {
        const QbxError error = currentError();
        // Closes without a word first, so the lines below follow straight on what the list already
        // holds; CancelSend reports the outcome only after the error has been shown.
        m_mailer->CloseConnection();
        for (const char* line : {" ", "It's not possible to know", "how the send was affected", "by the error."})
            ShowStatus(QString::fromLatin1(line));
        MessageBox::DisplayErrorMessage(error);
        m_mailer->CancelSend();
    }
}

bool frmSupport::AssembleAndSendMail()
{
    // Takes the send button with it, so no second send can start from there. It stays disabled
    // after this method returns, until cmdHideStatusFrame_Click enables it again.
    fraControl->setEnabled(false);
    cmdCancelSend->setEnabled(true);
    lstStatus->clear();
    SetStatusFrameHeight(StatusHeightSending);
    placeStatusFrame();
    fraStatus->show();
    fraStatus->raise();
    SupportMailer::Mail mail;
    mail.senderName = txtUsersName->text();
    mail.senderAddress = txtUserEmailAddress->text();
    mail.serverText = txtMailServerAddress->text();
    mail.subjectOption = m_subject;
    mail.body = rtfBox->toPlainText();
    mail.when = QDateTime(CodeMod::Today(), QTime::currentTime());
    mail.security = Security(cboSecurity->currentIndex());
    mail.login = txtLogin->text();
    // Noted now because the box is emptied before the send, while the choice of what to keep comes
    // after it.
    const bool typed = !txtPassword->text().isEmpty();
    // A typed password comes first, then the one in the keyring. When both are lacking it stays
    // empty, and the mailer asks through the askPassword hook if the server wants a login. With
    // None it is left empty.
    if (mail.security != Security::None) {
        mail.password = txtPassword->text();
        if (!typed && chkRememberPassword->isChecked() && m_keyringAvailable)
            mail.password = PasswordKeeper::Read(keyringEntry()).password.value_or(QString());
    }
    // Without a remembered password it is asked for again at the next send.
    txtPassword->clear();
    // An answer from an earlier send mustn't be taken for this one's and kept under another login.
    m_promptedPassword.clear();
    // Overwrites both strings when the method ends, also when the mailer throws. It is declared
    // after `mail`, so it is destroyed first, while the strings it refers to still exist, and only
    // after the keyring step below.
    struct Forget {
        QString& password;
        QString& prompted;
        ~Forget()
        {
            password.fill(QChar(0));
            prompted.fill(QChar(0));
            prompted.clear();
        }
    } forget{mail.password, m_promptedPassword};
    const bool sent = m_mailer->AssembleAndSendMail(mail);
    // A password typed in the box or in the prompt is kept when asked to.
    const QString& used = typed ? mail.password : m_promptedPassword;
    // Nothing is kept unless the send went through. A password that came from the keyring isn't
    // written back: nothing was typed or prompted then, so `used` is empty.
    if (sent && !used.isEmpty() && mail.security != Security::None && chkRememberPassword->isChecked() &&
        m_keyringAvailable) {
        m_passwordKept = PasswordKeeper::Write(keyringEntry(), used);
        if (!m_passwordKept)
            MessageBox::MsgBox(QStringLiteral("       The keyring didn't take the password: it will be asked for at the next send."), 0,
                               MessageBox::ApplicationTitle());
        txtPassword->setPlaceholderText(m_passwordKept ? QStringLiteral("(kept in your keyring)") : QString());
    }
    return sent;
}

// Names the entry by login and host. The port is parsed off and left out, so "host:465" and "host"
// lead to the same entry. When no login is typed, the e-mail address takes its place.
QString frmSupport::keyringEntry() const
{
    const Security security = Security(cboSecurity->currentIndex());
    return PasswordKeeper::EntryName(LoginFor(txtLogin->text(), txtUserEmailAddress->text()),
                                     ParseServerAddress(txtMailServerAddress->text().trimmed(), DefaultPort(security)).host);
}

void frmSupport::lookInKeyring()
{
    // Until the keyring answers, the password can't be remembered.
    m_keyringAvailable = false;
    chkRememberPassword->setEnabled(false);
    // Without an address or a server no real entry can be named, yet the keyring is still asked,
    // under a fixed name, to learn whether it answers at all.
    const QString entry = txtUserEmailAddress->text().trimmed().isEmpty() || txtMailServerAddress->text().trimmed().isEmpty()
                              ? QStringLiteral("(probe)")
                              : keyringEntry();
    PasswordKeeper::ReadLater(entry, this, [this](const PasswordKeeper::Found& found) {
        m_keyringAvailable = found.keyringAvailable;
        m_passwordKept = found.password.has_value() && !found.password->isEmpty();
        // The same condition as in securityChosen, which may have run before the answer came,
        // while the keyring still counted as absent.
        chkRememberPassword->setEnabled(m_keyringAvailable && Security(cboSecurity->currentIndex()) != Security::None);
        if (!m_keyringAvailable) {
            // Unticks without marking an edit. The earlier value is put back rather than false, in
            // case the answer comes during a load.
            const bool loading = m_loading;
            m_loading = true;
            chkRememberPassword->setChecked(false);
            m_loading = loading;
            chkRememberPassword->setToolTip(QStringLiteral("No keyring answers: the password is asked for at each send."));
        }
        txtPassword->setPlaceholderText(m_passwordKept && chkRememberPassword->isChecked()
                                            ? QStringLiteral("(kept in your keyring)")
                                            : QString());
    });
}

// Runs when the security choice changes, by the user or by loading. The login row is hidden but
// keeps its text, whereas a typed password is dropped and must be typed again after going to None
// and back.
void frmSupport::securityChosen()
{
    // No login without TLS.
    const bool login = Security(cboSecurity->currentIndex()) != Security::None;
    txtPassword->setEnabled(login);
    lblLogin->setVisible(login);
    txtLogin->setVisible(login);
    chkRememberPassword->setEnabled(login && m_keyringAvailable);
    if (!login)
        txtPassword->clear();
}

void frmSupport::cmdCancelSend_Click() { m_mailer->CancelSend(); }

// The way back to the input part after a send: it hides the frame and enables what
// AssembleAndSendMail disabled. The height returns to the shorter one, so the next send begins
// with this button out of sight.
void frmSupport::cmdHideStatusFrame_Click()
{
    // Its Alt+C works even while the button is out of sight below the
    // shorter frame: during a send it stops the conversation first.
    if (m_mailer->sending())
        m_mailer->CancelSend();
    fraStatus->hide();
    SetStatusFrameHeight(StatusHeightSending);
    fraControl->setEnabled(true);
}

// Takes twips and keeps them; placeStatusFrame turns them into pixels, so a resize can place the
// frame again from the same value.
void frmSupport::SetStatusFrameHeight(int twips)
{
    m_statusHeight = twips;
    placeStatusFrame();
}

// Places the frame by hand, as no layout holds it. The list and both buttons are set out from the
// shorter height whatever the current one: at 300 pixels with buttons 24 high, the list spans 28
// to 252, the cancel button 264 to 288, and the close button starts at 308, cut off until the
// frame grows taller.
void frmSupport::placeStatusFrame()
{
    const QRect over = fraControl->geometry();
    const int shortHeight = CodeMod::TwipsToPixelsY(StatusHeightSending);
    fraStatus->setGeometry(over.x(), over.y(), over.width(), CodeMod::TwipsToPixelsY(m_statusHeight));
    const int buttonHeight = cmdCancelSend->sizeHint().height();
    const int inner = over.width() - 24;
    lstStatus->setGeometry(12, 28, inner, shortHeight - 28 - buttonHeight - 24);
    cmdCancelSend->setGeometry(12, shortHeight - buttonHeight - 12, inner, buttonHeight);
    cmdHideStatusFrame->setGeometry(12, shortHeight + 8, inner, buttonHeight);
}

void frmSupport::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Makes the layout settle now; otherwise the input part could still have its old rectangle
    // when placeStatusFrame reads it.
    if (QLayout* l = layout())
        l->activate();
    placeStatusFrame();
}

// ---------------------------------------------------------------- help, keys, closing

void frmSupport::HelpForThisForm()
{
    try {
        withTrail(name("HelpForThisForm"), QString(), [] { CodeMod::CallForHelp(state().helpFilePath, HelpContext); });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void frmSupport::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        HelpForThisForm();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmSupport::eventFilter(QObject* watched, QEvent* event)
{
    // A click on an option's caption chooses the option.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 3; ++i)
            if (watched == lblOptionChoice[size_t(i)] && optSubject[size_t(i)]->isEnabled()) {
                // Checking by code raises idToggled like a click on the button. A button already
                // checked raises nothing, so its caption can be clicked again without a new
                // notice.
                optSubject[size_t(i)]->setChecked(true);
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSupport::done(int result)
{
    // The questions below run their own event loops, in which a second request to close can
    // arrive; it is dropped.
    if (m_closing)
        return;
    m_closing = true;
    // Clears the flag on each way out, also when the window stays open, or it could never be
    // closed afterwards.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_closing};
    bool keepOpen = false;
    try {
        withTrail(name("Form_QueryUnload"), QString(), [&] {
            CodeMod::CloseTheHelpWindow();
            // Asks only about unsent edits. Once a send has gone through, later edits no longer
            // bring the question.
            if (m_sent || !m_changed)
                return;
            const int answer = MessageBox::MsgBox(
                QStringLiteral("     Data in one or more of the input-fields has been changed, but you haven't sent the e-mail.  "
                               "Do you still want to send it?"),
                MessageBox::vbYesNo, QStringLiteral("Message Not Forwarded"));
            if (answer == MessageBox::vbYes) {
                MessageBox::MsgBox(QStringLiteral("     You will need to press the ''Send Now'' button when you're ready to send it."), 0,
                                   MessageBox::ApplicationTitle());
                keepOpen = true;
            }
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
    // Leaving without QDialog::done keeps the modal loop running. An error in the question leaves
    // keepOpen false, so it doesn't block closing.
    if (keepOpen)
        return;
    // Stops the conversation before the modal loop ends, since DisplayForm then deletes the window
    // and the mailer with it.
    if (m_mailer->sending())
        m_mailer->CancelSend();
    try {
        // The entries are saved whenever the window closes, sent or not; a failure is shown and
        // the window still closes.
        SaveConfigurationData();
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError().trail(name("Form_Unload")));
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::done(result);
}

} // namespace Support
