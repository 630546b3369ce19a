#pragma once
// The E-mail Support window: a preformatted message to the maker's support
// mailbox, sent over SMTP through the user's own mail server. The
// conversation itself is Support::SupportMailer; this window gathers the
// input, checks it, shows the status list and keeps the user's entries in
// Server.txt and the connection's security in ServerSecurity.txt.
#include <QDialog>
#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace Support {

class SupportMailer;

class frmSupport : public QDialog {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 2;
    static constexpr int HelpContext = 22600;
    // The status frame's heights in twips.
    static constexpr int StatusHeightSending = 5415;
    static constexpr int StatusHeightEnded = 6135;

    // Opens the window modally.
    static void DisplayForm();
    // The window while it is open, else nullptr.
    static frmSupport* instance();

    // Tests: the number of active connections in place of the system's
    // network interfaces (nullptr for the real count).
    static void SetConnectionCountForTesting(std::function<int()> count);

    void MakeAdjustmentsToForm();
    void LoadConfigurationData();
    void SaveConfigurationData();
    void ShowStatus(const QString& line);
    bool ARequiredInputIsMissing();
    // 1: the number of active connections; 2: go online (nothing to do
    // here: the count is taken again afterwards).
    int ManageTheInternetConnection(int action);

    bool changed() const { return m_changed; }
    bool sent() const { return m_sent; }
    int subject() const { return m_subject; }
    // The status frame's present height in twips.
    int statusFrameHeight() const { return m_statusHeight; }
    QStringList statusLines() const;

    void done(int result) override;

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    QGroupBox* fraControl = nullptr;
    std::array<QRadioButton*, 3> optSubject{};
    std::array<QLabel*, 3> lblOptionChoice{};
    QLineEdit* txtUsersName = nullptr;
    QLineEdit* txtUserEmailAddress = nullptr;
    QLineEdit* txtMailServerAddress = nullptr;
    // "STARTTLS (587)", "TLS (465)", "None (25, local servers only)", in
    // the order of Support::Security.
    QComboBox* cboSecurity = nullptr;
    // "Login:": the login name where it isn't the e-mail address (empty
    // means the address). Shown only for the secure choices.
    QLabel* lblLogin = nullptr;
    QLineEdit* txtLogin = nullptr;
    // The login's password: masked, never read back into the box, emptied
    // after each send.
    QLineEdit* txtPassword = nullptr;
    // "Remember password": off by default; keeps it in the desktop's
    // keyring (Support::PasswordKeeper); disabled where none answers.
    QCheckBox* chkRememberPassword = nullptr;
    QTextEdit* rtfBox = nullptr;
    QPushButton* cmdSendNow = nullptr;
    QPushButton* cmdHelp = nullptr;
    QGroupBox* fraStatus = nullptr;
    QListWidget* lstStatus = nullptr;
    QPushButton* cmdCancelSend = nullptr;
    QPushButton* cmdHideStatusFrame = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit frmSupport(QWidget* parent = nullptr);
    ~frmSupport() override;

    void optSubject_Click(int index);
    void cmdSendNow_Click();
    void cmdCancelSend_Click();
    void cmdHideStatusFrame_Click();
    void HelpForThisForm();
    // A name, address or server that can't go into a mail line.
    bool AnInputCantBeSent();
    bool AssembleAndSendMail();
    void SetStatusFrameHeight(int twips);
    void securityChosen();
    // The keyring's entry for the present address and server.
    QString keyringEntry() const;
    // Asks the keyring whether it answers and holds the entry; sets the
    // password box's hint and the check box's state.
    void lookInKeyring();
    bool m_keyringAvailable = false;
    // A password typed in the prompt during the present send (wiped after).
    QString m_promptedPassword;
    bool m_passwordKept = false;
    void placeStatusFrame();

    SupportMailer* m_mailer = nullptr;
    QButtonGroup* m_subjectGroup = nullptr;
    int m_subject = -1;
    int m_statusHeight = StatusHeightSending;
    bool m_changed = false;
    bool m_sent = false;
    bool m_noticeShown = false;
    bool m_loading = false;
    bool m_closing = false;
};

} // namespace Support
