#pragma once
// The support e-mail without its window: the build's support addresses, the
// subjects, the message text as it goes over the wire, the reading of the
// server's replies, and the SMTP conversation itself (SupportMailer), which
// reports through a few hooks so that any window, or a test, can show it.
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QSslCertificate;
class QSslError;
class QSslSocket;
class QTimer;

namespace Support {

// The maker's support mailbox and web host, set once for the whole build
// (CMake cache variables QBX_SUPPORT_MAILBOX and QBX_MAKER_WEB_HOST).
QString SupportMailbox();
QString MakerWebHost();

// The subjects by option (0 to 2) and the recipient's display name for each.
QString SubjectText(int option);
QString RecipientDisplayName(int option);

// How the connection to the mail server is protected: STARTTLS on the
// submission port (the default), TLS from the first byte, or none (a
// server on this machine or network; no login is ever sent then).
enum class Security { StartTls, ImplicitTls, None };
// "STARTTLS (587)", "TLS (465)", "None (25, local servers only)".
QString SecurityText(Security security);
quint16 DefaultPort(Security security);
// The word kept in the settings file ("STARTTLS", "TLS", "None"), and back
// (anything else reads as STARTTLS).
QString SecurityKey(Security security);
Security SecurityFromKey(const QString& key);

// The server box's text: a host name or address, optionally ":port"
// ("[v6-address]:port" for an IPv6 address with a port). `defaultPort`
// otherwise.
struct ServerAddress {
    QString host;
    quint16 port = 25;
};
ServerAddress ParseServerAddress(const QString& text, quint16 defaultPort = 25);
// True when the host is a loopback address or "localhost".
bool IsLoopbackHost(const QString& host);
// True for an address "None (25, local servers only)" may send to: this
// computer (127.0.0.0/8, ::1) or its local network (10/8, 172.16/12,
// 192.168/16, 169.254/16, fc00::/7, fe80::/10); an IPv4 address written
// in IPv6 (::ffff:a.b.c.d) counts as itself. Everything else is public.
bool IsLocalAddress(const QHostAddress& address);

// The name this computer greets a mail server with (EHLO, HELO): its fully
// qualified name when it has one, else the connection's local address as an
// address literal. A name counts only when it is made of host-name labels
// (letters, digits, inner hyphens), has a dot, doesn't end in a number and
// isn't one of the names every computer calls itself ("localhost", ...).
bool IsFullyQualifiedName(const QString& name);
// "[192.0.2.1]", "[IPv6:2001:db8::1]"; an IPv4 address written in IPv6
// (::ffff:a.b.c.d) as the IPv4 literal; a scope is left out.
QString AddressLiteral(const QHostAddress& address);
// This computer's fully qualified name as the system knows it (its host
// name with the local domain, or the canonical name of its host name), or
// an empty string when it has none. May wait for the name service.
QString MachineFullName();
// `machineName` when it counts as fully qualified, else the literal of
// `localAddress`.
QString GreetingName(const QString& machineName, const QHostAddress& localAddress);

// The login name sent with AUTH: the login typed, or the e-mail address
// when none was typed (what most providers take).
QString LoginFor(const QString& login, const QString& senderAddress);

// True when the text holds a carriage return, a line feed or a NUL: such a
// text can't go into a command or header line.
bool CarriesLineBreakOrNul(const QString& text);

// The Date header's value as RFC 5322 writes it, with the zone's offset:
// "Mon, 04 Mar 2024 09:05:07 +0100".
QString MessageDateText(const QDateTime& when);
// A header text as it may go into a header: printable ASCII as it is, any
// other text as RFC 2047 encoded words (UTF-8, base64), folded onto
// continuation lines so that no line grows past 78 characters.
QString EncodedHeaderText(const QString& text);
// "Name <address>": the name quoted when it is ASCII, encoded when not.
QString MailboxText(const QString& displayName, const QString& address);

// How the body travels. Seven bit: ASCII with no line over 998 octets.
// Eight bit: UTF-8 lines of at most 998 octets, for a server that offers
// 8BITMIME. Quoted-printable: everything else (docs/decisions.md).
enum class BodyEncoding { SevenBit, EightBit, QuotedPrintable };
BodyEncoding ChooseBodyEncoding(const QString& body, bool eightBitMimeOffered);
// The body's lines in the encoding, without line ends or dot-stuffing (a
// lone CR or LF ends a line too, NULs are dropped).
QList<QByteArray> BodyLines(const QString& body, BodyEncoding encoding);

// What the header lines are made from.
struct MessageHeaders {
    QString senderName;
    QString senderAddress;
    QDateTime when;
    int subjectOption = 0;
    QString messageId; // "<unique@domain>"; MessageIdFor makes one
};
QString MessageIdFor(const QString& senderAddress);
// The header lines in sending order, without line ends (a folded header
// holds its CR LF and the continuation's leading space).
QStringList HeaderLines(const MessageHeaders& headers, BodyEncoding encoding);
// The whole DATA block: the header lines, an empty line, the body's lines
// and an empty line, then "." alone. Every line ends in CR LF and lines
// beginning with "." get one more.
QByteArray DataBlock(const QStringList& headerLines, const QString& body, BodyEncoding encoding);

// Gathers the bytes a server sends into whole replies: a reply is one or
// more lines ended by CR LF (or LF), "250-…" lines continuing it until a
// line without the hyphen. A reply split over several arrivals is joined.
class ReplyReader {
public:
    void feed(const QByteArray& bytes);
    bool hasReply() const { return !m_replies.empty(); }
    // The next whole reply, its lines joined by a line break.
    QString takeReply();
    void clear();

private:
    QByteArray m_partial;
    QStringList m_lines;
    std::deque<QString> m_replies;
};

// The SMTP conversation with the user's mail server.
class SupportMailer : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString&)> showStatus;    // adds a line to the status list
        std::function<void(bool)> setCancelEnabled;        // "&Attempt to Cancel Send"
        std::function<void(bool)> setStatusFrameTall;      // the status frame's taller height
        // Asks for the password of `login` on `host` when the server wants
        // a login and none was given; nullopt stops the send (cancelled).
        // Without it, such a send stops with "Password Needed".
        std::function<std::optional<QString>(const QString& login, const QString& host)> askPassword;
    };
    struct Mail {
        QString senderName;
        QString senderAddress;
        QString serverText;
        int subjectOption = 0;
        QString body;
        QDateTime when;
        Security security = Security::StartTls;
        // The login name; empty means the sender's address (LoginFor).
        QString login;
        // Sent only over TLS, with the login, when the server offers AUTH;
        // never shown, logged or kept.
        QString password;
    };

    explicit SupportMailer(Hooks hooks, QObject* parent = nullptr);
    ~SupportMailer() override;

    // Runs the whole conversation; true when the message went through.
    // Failures of the conversation are reported in the status list and the
    // wait's messages; other failures (preparing the connection, writing a
    // line) are raised as QbxError.
    bool AssembleAndSendMail(const Mail& mail);
    // Asks to stop: closes the connection and reports the outcome.
    void CancelSend();
    // Closes the connection without a word (failure paths, closing).
    void CloseConnection();
    bool sending() const { return m_sending; }
    bool cancelRequested() const { return m_cancel; }

    // How long a reply is awaited, in milliseconds: 51000 (the wait gives
    // up from the 51st whole second on). Tests set a shorter limit; 0 puts
    // the normal one back.
    static void SetReplyTimeLimitForTesting(int milliseconds);
    // Certificate authorities trusted besides the system's: only tests set
    // them (a test's own authority); the program trusts the system's alone.
    static void SetExtraTrustedCertificatesForTesting(const QList<QSslCertificate>& authorities);
    // Names the test resolves itself (a name, in lower case, to its
    // addresses) in place of the system's lookup; only tests set them.
    static void SetHostNamesForTesting(const QHash<QString, QList<QHostAddress>>& names);
    // This computer's name as the test gives it, in place of the system's
    // (MachineFullName); nullopt puts the system's back.
    static void SetMachineNameForTesting(const std::optional<QString>& name);

    // What the server's certificate fails on, in the window's words
    // ("has expired", "was issued for another host", ...).
    static QString CertificateProblems(const QList<QSslError>& errors);

private:
    // `addresses`: where to connect, in order (a refused one passes to the
    // next); empty: the host's name, looked up by the socket.
    void SetupWinsockForSending(const ServerAddress& server, Security security, const QList<QHostAddress>& addresses);
    // For "None": looks the host up and keeps its addresses when every one
    // is local; else the send stops before connecting (already reported).
    bool ResolveLocalServer(const QString& host, QList<QHostAddress>* addresses);
    bool CorrectResponseReceived(const QString& expected, const QString& before, const QString& ok, const QString& failed);
    // Waits for a whole reply whose code is one of `accepted` and returns
    // it; a null string when the wait failed (already reported).
    QString AwaitReply(const QStringList& accepted, const QString& failed);
    bool AwaitEncryption(const QString& failed);
    // EHLO (HELO when EHLO is refused) with m_greetingName; the
    // capabilities the server lists.
    bool Greet();
    // Waits for this computer's name, looked up on a worker when the send
    // began; false when the send was cancelled meanwhile.
    bool AwaitMachineName();
    void StartMachineNameLookup();
    // A refusal of the greeting: during it, or later naming HELO/EHLO (a
    // server may hold its verdict on the greeting until RCPT TO).
    bool refusesGreeting(const QString& reply) const;
    bool StartTls();
    bool LogIn(const QString& login, const QString& password, const QString& host);
    void SendLine(const QByteArray& bytes);
    void takeArrivedData();
    void failTheWait(const QString& failedStatus);
    void failWith(const QString& statusLine, const QString& title, const QString& message);
    void timedOut(const QString& expected);
    void status(const QString& line);

    Hooks m_hooks;
    QSslSocket* m_socket = nullptr;
    QStringList m_capabilities; // the EHLO reply's keyword lines, upper case
    struct MachineNameLookup;
    std::shared_ptr<MachineNameLookup> m_machineName; // under way or done, for this send
    QString m_greetingName;     // the word after EHLO/HELO
    bool m_greeting = false;    // awaiting the reply to EHLO/HELO
    QString m_certificateProblems;
    QTimer* m_tick = nullptr;
    ReplyReader m_reader;
    QString m_received;
    QString m_socketError;
    QList<QHostAddress> m_nextAddresses; // still to try while connecting
    quint16 m_port = 0;
    bool m_connected = false;
    bool m_cancel = false;
    bool m_sending = false;
};

} // namespace Support
