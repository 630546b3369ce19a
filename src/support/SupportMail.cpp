/*
 * Composes a support message and delivers it over SMTP, one command and one reply at a time. The
 * free functions parse the server's address, choose the name used in the greeting and build
 * headers and body as bytes. SupportMailer drives the conversation from AssembleAndSendMail:
 * connect, greet, secure the connection and log in where asked, then send the message. Arriving
 * bytes go through ReplyReader, which joins them into whole replies for AwaitReply. The waits run
 * the event loop instead of blocking, so the cancel flag, the socket's error and the time limit
 * are shared state that each wait looks at again after events have run.
 */
#include "support/SupportMail.h"

#include "msgbox/MessageBox.h"
#include "base/QbxError.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace Support {

namespace {

constexpr int NormalReplyTimeLimit = 51000; // from the 51st whole second on
// Milliseconds set by a test; 0 or less leaves the normal limit in force. The waits for replies,
// for the address lookup and for encryption all use it.
int g_replyTimeLimit = 0;

const QString UnexpectedTitle = QStringLiteral("Unexpected Response Received");

// True when the text starts with three ASCII digits, whatever follows: "250-SIZE" passes, "25" and
// "OK" don't. AwaitReply uses it to tell an SMTP reply from other text.
bool threeDigits(const QString& text)
{
    if (text.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

// One mail line as it goes over the wire: UTF-8 with CR LF, a leading "."
// doubled.
QByteArray dataLine(QByteArray bytes)
{
    // A line holding just "." ends the message in SMTP, so a body line "." goes out as ".." and
    // the receiver takes the extra dot off again. Without this the rest of the body would be read
    // as commands.
    if (bytes.startsWith('.'))
        bytes.prepend('.');
    return bytes + "\r\n";
}

} // namespace

QString SupportMailbox() { return QStringLiteral(QBX_SUPPORT_MAILBOX); }
QString MakerWebHost() { return QStringLiteral(QBX_MAKER_WEB_HOST); }

QString SubjectText(int option)
{
    switch (option) {
    case 0:
        return QStringLiteral("Problem/Question");
    case 1:
        return QStringLiteral("Bug Found");
    case 2:
        return QStringLiteral("Suggestion");
    default:
        return QString();
    }
}

QString RecipientDisplayName(int option)
{
    // Only option 1 has a recipient name of its own; every other value, known or not, goes to the
    // Support Team.
    return option == 1 ? QStringLiteral("Programming Section") : QStringLiteral("Support Team");
}

QString SecurityText(Security security)
{
    switch (security) {
    case Security::StartTls:
        return QStringLiteral("STARTTLS (587)");
    case Security::ImplicitTls:
        return QStringLiteral("TLS (465)");
    case Security::None:
        break;
    }
    return QStringLiteral("None (25, local servers only)");
}

quint16 DefaultPort(Security security)
{
    return security == Security::StartTls ? 587 : security == Security::ImplicitTls ? 465 : 25;
}

QString SecurityKey(Security security)
{
    return security == Security::StartTls ? QStringLiteral("STARTTLS")
           : security == Security::ImplicitTls ? QStringLiteral("TLS")
                                               : QStringLiteral("None");
}

Security SecurityFromKey(const QString& key)
{
    // Surrounding blanks are ignored but case counts. Whatever isn't exactly "TLS" or "None"
    // becomes STARTTLS, so an empty or damaged setting leads to an encrypted connection and not to
    // an open one.
    const QString k = key.trimmed();
    if (k == QLatin1String("TLS"))
        return Security::ImplicitTls;
    if (k == QLatin1String("None"))
        return Security::None;
    return Security::StartTls;
}

ServerAddress ParseServerAddress(const QString& text, quint16 defaultPort)
{
    // The whole text with the default port is the answer unless a port can be split off cleanly.
    // "mail.example.org:2525" gives that host and 2525, while "mail.example.org:99999" stays whole
    // as the host, with the default port.
    ServerAddress address;
    address.host = text;
    address.port = defaultPort;
    auto portOf = [](const QString& digits, quint16* port) {
        // Accepts 1 to 65535 and writes the port only on success. toUInt would take "+25" as 25,
        // hence the separate test for the sign.
        bool ok = false;
        const uint value = digits.toUInt(&ok);
        if (!ok || value == 0 || value > 65535 || digits.startsWith(QLatin1Char('+')))
            return false;
        *port = quint16(value);
        return true;
    };
    // Brackets let an IPv6 address carry a port: "[::1]:2525" gives host "::1" and port 2525.
    // Anything else after the bracket, as in "[::1]x", leaves the text undivided.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close > 0) {
            const QString rest = text.mid(close + 1);
            quint16 port = defaultPort;
            if (rest.isEmpty() || (rest.startsWith(QLatin1Char(':')) && portOf(rest.mid(1), &port))) {
                // Takes what lies between the brackets: in "[::1]" the closing one is at index 4,
                // so three characters are taken from index 1.
                address.host = text.mid(1, close - 1);
                address.port = port;
            }
        }
        return address;
    }
    // One colon: host and port. More than one: an IPv6 address alone.
    if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        quint16 port = defaultPort;
        if (portOf(text.mid(colon + 1), &port)) {
            // The host may come out empty, as from ":25". AssembleAndSendMail refuses an empty
            // host before it connects.
            address.host = text.left(colon);
            address.port = port;
        }
    }
    return address;
}

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A QHostAddress built from a name is null, as no lookup is made here. Apart from "localhost",
    // a name is therefore never taken for loopback, even if it would resolve to it.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString LoginFor(const QString& login, const QString& senderAddress)
{
    // A blank login means that the sender's address is the login name, which is what the refusal
    // message in AwaitReply tells the user as well.
    const QString typed = login.trimmed();
    return typed.isEmpty() ? senderAddress.trimmed() : typed;
}

bool IsLocalAddress(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 a = address.toIPv4Address(&v4);
    if (v4)
        return (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == 0xAC1 /* 172.16/12 */ || (a >> 16) == 0xC0A8 /* 192.168/16 */ ||
               (a >> 16) == 0xA9FE /* 169.254/16 */;
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    if (address.isLoopback())
        return true;
    const Q_IPV6ADDR b = address.toIPv6Address();
    // The masks keep the prefix bits of a range that doesn't end on a byte: 0xFD & 0xFE is 0xFC,
    // so fd00:: addresses match, and for fe80::/10 the top two bits of the second byte must be 10.
    return (b[0] & 0xFE) == 0xFC /* fc00::/7 */ || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) /* fe80::/10 */;
}

bool IsFullyQualifiedName(const QString& name)
{
    // Decides whether a name may stand in the greeting. The rules also keep blanks, line breaks
    // and non-ASCII letters out of it, which Greet relies on when it puts the name into a command.
    QString n = name;
    if (n.endsWith(QLatin1Char('.')))
        n.chop(1); // the root's dot
    // Measured after the root's dot is gone, so "host." counts as the single label "host" and
    // fails for want of a dot.
    if (n.isEmpty() || n.size() > 253 || !n.contains(QLatin1Char('.')))
        return false;
    const QString lower = n.toLower();
    // These names have a form that would pass, but every computer uses them for itself, so they
    // would tell the server nothing.
    if (lower == QLatin1String("localhost") || lower == QLatin1String("localhost.localdomain") ||
        lower == QLatin1String("localhost6.localdomain6"))
        return false;
    const QStringList labels = n.split(QLatin1Char('.'));
    for (const QString& label : labels) {
        // An empty label comes from two dots in a row or a leading dot: "a..b" splits into "a", ""
        // and "b".
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label)
            if (!(c.isDigit() && c.unicode() < 128) && !(c >= QLatin1Char('a') && c <= QLatin1Char('z')) &&
                !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) && c != QLatin1Char('-'))
                return false;
    }
    // A last label of digits alone makes an address, not a name.
    bool digitsOnly = true;
    for (const QChar c : labels.last())
        digitsOnly = digitsOnly && c.isDigit();
    return !digitsOnly;
}

QString AddressLiteral(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 a = address.toIPv4Address(&v4);
    if (v4)
        return QLatin1Char('[') + QHostAddress(a).toString() + QLatin1Char(']');
    // A link-local address can carry the name of this computer's interface, as in "fe80::1%eth0".
    // That means nothing to the server and has no place in the literal, so it is taken off a copy.
    QHostAddress unscoped(address);
    unscoped.setScopeId(QString());
    return QStringLiteral("[IPv6:") + unscoped.toString() + QLatin1Char(']');
}

QString MachineFullName()
{
    // Tries the host name alone, then with the local domain, then the canonical name from the
    // resolver, and returns the first that is fully qualified, else an empty string. The last
    // attempt can block, which is why StartMachineNameLookup runs this on a thread of its own.
    const QString host = QHostInfo::localHostName();
    if (IsFullyQualifiedName(host))
        return host;
    const QString domain = QHostInfo::localDomainName();
    if (!host.isEmpty() && !domain.isEmpty() && IsFullyQualifiedName(host + QLatin1Char('.') + domain))
        return host + QLatin1Char('.') + domain;
    if (host.isEmpty())
        return QString();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    QString canonical;
    // The canonical name is in the first entry of the list. It is copied into a QString before
    // freeaddrinfo releases the memory it lies in.
    if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) == 0 && found) {
        if (found->ai_canonname)
            canonical = QString::fromUtf8(found->ai_canonname);
        freeaddrinfo(found);
    }
    return IsFullyQualifiedName(canonical) ? canonical : QString();
}

QString GreetingName(const QString& machineName, const QHostAddress& localAddress)
{
    // The check accepts a name with the root's dot, but the greeting is sent without it. A name
    // that isn't fully qualified, an empty one included, is replaced by the connection's local
    // address.
    if (IsFullyQualifiedName(machineName))
        return machineName.endsWith(QLatin1Char('.')) ? machineName.chopped(1) : machineName;
    return AddressLiteral(localAddress);
}

bool CarriesLineBreakOrNul(const QString& text)
{
    // AssembleAndSendMail puts the sender, the login and the host through this before connecting.
    // A line break inside an address would end its command early and make the server read the
    // remainder as another one.
    for (const QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return true;
    return false;
}

QString MessageDateText(const QDateTime& when)
{
    // The offset is split from its magnitude, with the sign written apart, so that no minus gets
    // into the padded fields. An offset of -12600 seconds is -210 minutes, thus 3 hours and 30
    // minutes, written "-0330". The C locale keeps the names of days and months English, as mail
    // requires.
    const int offset = when.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

namespace {

bool printableAscii(const QString& text)
{
    // Control characters fail as well, line breaks among them. An empty text passes.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Encoded words of at most 45 octets of UTF-8 each (60 characters of
// base64, 72 with the markers), never splitting a character.
QStringList encodedWords(const QString& text)
{
    QStringList words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one unit of two, since half of it alone has no valid UTF-8
        // form. The loop's own step then covers the second half.
        qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        i += n - 1;
        // A character that no longer fits starts the next word. With two-byte letters, 22 make 44
        // octets and the 23rd would make 46, so it moves on. The chunk can't be empty here, as one
        // character has at most 4 octets.
        if (chunk.size() + bytes.size() > 45) {
            words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
            chunk.clear();
        }
        chunk += bytes;
    }
    // An empty text still gives one word, so callers always have something to join.
    if (!chunk.isEmpty() || words.isEmpty())
        words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
    return words;
}

// A line break followed by a space continues a header on the next line. Readers drop the blank
// between two encoded words, so a text split over several comes out whole.
const QString Fold = QStringLiteral("\r\n ");

} // namespace

QString EncodedHeaderText(const QString& text)
{
    // Text with a line break isn't printable ASCII and is therefore encoded, so it can't begin a
    // header line of its own.
    if (printableAscii(text))
        return text;
    return encodedWords(text).join(Fold);
}

QString MailboxText(const QString& displayName, const QString& address)
{
    const QString name = displayName.trimmed();
    if (name.isEmpty())
        return QLatin1Char('<') + address + QLatin1Char('>');
    if (printableAscii(name)) {
        QString quoted = name;
        // Backslashes are doubled before quotes are escaped. The other way round, the backslash
        // just added in front of a quote would be doubled too and the quote would end the name.
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + quoted + QStringLiteral("\" <") + address + QLatin1Char('>');
    }
    // Encoded words aren't recognised inside quotes, so an encoded name is written without them.
    // The address itself is left unencoded.
    return encodedWords(name).join(Fold) + Fold + QLatin1Char('<') + address + QLatin1Char('>');
}

QString MessageIdFor(const QString& senderAddress)
{
    // Takes what follows the last "@". A text without "@" would come back whole, so that case is
    // tested on its own below.
    QString domain = senderAddress.section(QLatin1Char('@'), -1).trimmed();
    // A domain that is empty, holds a blank or ">", or isn't printable ASCII would break the
    // identifier's form, so a fixed one takes its place. The random UUID in front makes the
    // identifier unique in either case.
    if (!senderAddress.contains(QLatin1Char('@')) || domain.isEmpty() || !printableAscii(domain) ||
        domain.contains(QLatin1Char('>')) || domain.contains(QLatin1Char(' ')))
        domain = QStringLiteral("quillbox.invalid");
    return QLatin1Char('<') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@') + domain + QLatin1Char('>');
}

namespace {

constexpr qsizetype LongestLine = 998; // octets, without CR LF (RFC 5321 4.5.3.1.6)

QStringList bodyTextLines(const QString& body)
{
    // CR LF is replaced before a lone CR, else one line end would count as two: "a\r\nb\rc" gives
    // the three lines a, b and c. An empty body gives one empty line, never an empty list.
    QString text = body;
    text.remove(QChar(0));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// One line in quoted-printable (RFC 2045 6.7): lines of at most 76
// characters, a soft break ("=" at the end) where a line is cut, a space
// or tab at a line's end encoded.
QList<QByteArray> quotedPrintable(const QByteArray& line)
{
    static const char hex[] = "0123456789ABCDEF";
    QList<QByteArray> out;
    QByteArray current;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const uchar c = uchar(line.at(i));
        const bool last = i + 1 == line.size();
        // A piece is either one character or a whole "=XX", and lines are cut between pieces, so
        // an escape is never torn apart. A blank right before a cut is kept plain, because the "="
        // follows it and it doesn't end the line.
        QByteArray piece;
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
            piece = QByteArray(1, char(c));
        else
            piece = QByteArray{"="} + hex[c >> 4] + hex[c & 15];
        // At most 75 characters are collected, which leaves room for the "=" of the soft break
        // within 76.
        if (current.size() + piece.size() > 75) {
            out << current + '=';
            current.clear();
        }
        current += piece;
    }
    // The rest is added even when empty, so that an empty line of the body stays an empty line.
    out << current;
    return out;
}

} // namespace

BodyEncoding ChooseBodyEncoding(const QString& body, bool eightBitMimeOffered)
{
    // Looks at the octets to be sent, not at characters: 500 two-byte letters on one line are 1000
    // octets, above the limit, and force quoted-printable even if the server takes 8-bit text.
    // That is why the long line returns at once, while a non-ASCII octet is only noted.
    bool ascii = true;
    for (const QString& line : bodyTextLines(body)) {
        const QByteArray bytes = line.toUtf8();
        if (bytes.size() > LongestLine)
            return BodyEncoding::QuotedPrintable;
        for (const char c : bytes)
            if (uchar(c) > 0x7e)
                ascii = false;
    }
    if (ascii)
        return BodyEncoding::SevenBit;
    return eightBitMimeOffered ? BodyEncoding::EightBit : BodyEncoding::QuotedPrintable;
}

QList<QByteArray> BodyLines(const QString& body, BodyEncoding encoding)
{
    // Splits the body just as ChooseBodyEncoding does, so the line lengths judged there are those
    // sent here. With quoted-printable, one line of the body may become several.
    QList<QByteArray> lines;
    for (const QString& line : bodyTextLines(body)) {
        if (encoding == BodyEncoding::QuotedPrintable)
            lines << quotedPrintable(line.toUtf8());
        else
            lines << line.toUtf8();
    }
    return lines;
}

QStringList HeaderLines(const MessageHeaders& h, BodyEncoding encoding)
{
    // This must be the encoding also passed to DataBlock, since the header tells the receiver how
    // to decode the body. Entries of the list can hold folded text and so span several lines on
    // the wire.
    const char* transfer = encoding == BodyEncoding::SevenBit  ? "7bit"
                           : encoding == BodyEncoding::EightBit ? "8bit"
                                                                 : "quoted-printable";
    return {
        QStringLiteral("From: ") + MailboxText(h.senderName, h.senderAddress),
        QStringLiteral("Date: ") + MessageDateText(h.when),
        QStringLiteral("X-Mailer: QB %1:%2:%3").arg(QBX_VERSION_MAJOR).arg(QBX_VERSION_MINOR).arg(QBX_VERSION_PATCH),
        QStringLiteral("To: ") + MailboxText(RecipientDisplayName(h.subjectOption), SupportMailbox()),
        QStringLiteral("Subject: ") + EncodedHeaderText(SubjectText(h.subjectOption)),
        QStringLiteral("Message-ID: ") + h.messageId,
        QStringLiteral("MIME-Version: 1.0"),
        QStringLiteral("Content-Type: text/plain; charset=utf-8"),
        QStringLiteral("Content-Transfer-Encoding: ") + QLatin1String(transfer),
    };
}

QByteArray DataBlock(const QStringList& headerLines, const QString& body, BodyEncoding encoding)
{
    QByteArray block;
    for (const QString& line : headerLines)
        block += dataLine(line.toUtf8());
    // The empty line ends the headers; whatever follows is body.
    block += "\r\n";
    for (const QByteArray& line : BodyLines(body, encoding))
        block += dataLine(line);
    block += "\r\n";
    // The lone dot that ends the message is added directly and not through dataLine, which would
    // double it and leave the server waiting for more.
    block += ".\r\n";
    return block;
}

// ---------------------------------------------------------------- replies

void ReplyReader::feed(const QByteArray& bytes)
{
    // Bytes may arrive cut at any point, so an unfinished line waits here for the next call. One
    // call may yield no reply, one or several.
    m_partial += bytes;
    // A server that never ends its line still gets its text judged.
    constexpr qsizetype LongestLine = 64 * 1024;
    for (;;) {
        qsizetype end = m_partial.indexOf('\n');
        QByteArray line;
        if (end >= 0) {
            line = m_partial.left(end);
            m_partial.remove(0, end + 1);
        } else if (m_partial.size() > LongestLine) {
            // Past 64 KiB without a line end, what has come is treated as a complete line, which
            // also keeps the buffer from growing without bound.
            line = m_partial;
            m_partial.clear();
        } else {
            break;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line);
        m_lines << text;
        // A hyphen after the code announces more lines; a blank there, or nothing, ends the reply.
        // "250-mail" followed by "250 8BITMIME" becomes one reply of two lines joined by a line
        // feed, the form Greet splits again. A line without a code also ends a reply.
        const bool continues = text.size() >= 4 && threeDigits(text) && text.at(3) == QLatin1Char('-');
        if (!continues) {
            m_replies.push_back(m_lines.join(QLatin1Char('\n')));
            m_lines.clear();
        }
    }
}

QString ReplyReader::takeReply()
{
    // An empty queue gives a null string; hasReply tells beforehand whether there is something to
    // take.
    if (m_replies.empty())
        return QString();
    QString reply = m_replies.front();
    m_replies.pop_front();
    return reply;
}

void ReplyReader::clear()
{
    // Also drops a half-received line, so nothing of an earlier connection can be joined to the
    // first reply of a new one.
    m_partial.clear();
    m_lines.clear();
    m_replies.clear();
}

// ---------------------------------------------------------------- conversation

namespace {

QList<QSslCertificate>& extraAuthorities()
{
    static QList<QSslCertificate> authorities;
    return authorities;
}

// The code is the first three characters, which for a reply of several lines is the code of its
// first line.
QString code(const QString& reply) { return reply.left(3); }

} // namespace

void SupportMailer::SetReplyTimeLimitForTesting(int milliseconds) { g_replyTimeLimit = milliseconds; }

void SupportMailer::SetExtraTrustedCertificatesForTesting(const QList<QSslCertificate>& authorities)
{
    extraAuthorities() = authorities;
}

namespace {

// Looked up by the host in lower case, so names have to be entered that way to be found.
QHash<QString, QList<QHostAddress>>& testHostNames()
{
    static QHash<QString, QList<QHostAddress>> names;
    return names;
}

} // namespace

void SupportMailer::SetHostNamesForTesting(const QHash<QString, QList<QHostAddress>>& names) { testHostNames() = names; }

namespace {

// No value means that the real lookup runs. An empty string is an answer too: a computer without a
// full name.
std::optional<QString>& testMachineName()
{
    static std::optional<QString> name;
    return name;
}

} // namespace

void SupportMailer::SetMachineNameForTesting(const std::optional<QString>& name) { testMachineName() = name; }

// Shared by the mailer and the worker thread, whichever lives longer. Both hold the lock while
// they touch done or name, so the name is complete once done is seen.
struct SupportMailer::MachineNameLookup {
    std::mutex lock;
    bool done = false;
    QString name;
};

void SupportMailer::StartMachineNameLookup()
{
    // A new object for each send: a worker still busy for an earlier one writes into its own and
    // can't pass its late answer off as this one's.
    m_machineName = std::make_shared<MachineNameLookup>();
    m_greetingName.clear();
    if (testMachineName()) {
        m_machineName->name = *testMachineName();
        m_machineName->done = true;
        return;
    }
    // The name service may take its time: a worker asks it while the
    // connection is made, and a send that ends first simply drops it.
    std::thread([lookup = m_machineName] {
        // Asked before the lock is taken, so a slow name service never holds up AwaitMachineName.
        // The thread captures the shared pointer and not the mailer, and can therefore outlast it.
        const QString name = MachineFullName();
        const std::lock_guard<std::mutex> guard(lookup->lock);
        lookup->name = name;
        lookup->done = true;
    }).detach();
}

QString SupportMailer::CertificateProblems(const QList<QSslError>& errors)
{
    // Gives phrases that continue "The mail server's certificate", as failTheWait writes it: "has
    // expired, and was issued for another host". Each phrase appears once however many errors lead
    // to it.
    QStringList problems;
    auto add = [&problems](const QString& problem) {
        if (!problems.contains(problem))
            problems << problem;
    };
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::CertificateExpired:
            add(QStringLiteral("has expired"));
            break;
        case QSslError::CertificateNotYetValid:
            add(QStringLiteral("isn't valid yet"));
            break;
        case QSslError::HostNameMismatch:
            add(QStringLiteral("was issued for another host"));
            break;
        case QSslError::CertificateRevoked:
            add(QStringLiteral("has been revoked"));
            break;
        // These are all ways of saying that no trusted authority stands behind the certificate.
        // One chain often raises several of them, which is where dropping repeated phrases
        // matters.
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::InvalidCaCertificate:
            add(QStringLiteral("isn't vouched for by an authority this computer trusts"));
            break;
        default:
            add(e.errorString());
            break;
        }
    }
    return problems.join(QStringLiteral(", and "));
}

SupportMailer::SupportMailer(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks))
{
    m_socket = new QSslSocket(this);
    connect(m_socket, &QSslSocket::readyRead, this, &SupportMailer::takeArrivedData);
    connect(m_socket, &QSslSocket::connected, this, [this] { m_connected = true; });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Outside a send, or once it is cancelled, an error has nobody waiting for it; recording
        // it would only blur the cause already reported.
        if (!m_sending || m_cancel)
            return;
        // An address that can't be reached passes to the next one checked
        // (from the event loop: the socket isn't ready for it here).
        if (!m_connected && !m_nextAddresses.isEmpty()) {
            // Taken off the list, so each address is tried once and the list runs out. After the
            // last one the error is recorded below and ends the wait. Once a connection has stood,
            // no other address is tried.
            const QHostAddress next = m_nextAddresses.takeFirst();
            QTimer::singleShot(0, this, [this, next] {
                // The conditions are tested again because events run between the timer's start and
                // this call, and a cancel in that time must not be followed by a new connection.
                if (m_sending && !m_cancel && !m_connected)
                    m_socket->connectToHost(next, m_port);
            });
            return;
        }
        m_socketError = m_socket->errorString();
    });
    // A certificate that fails verification is never accepted: the errors
    // are kept for the message and the handshake fails.
    connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        // Only notes the reasons. As ignoreSslErrors isn't called, Qt ends the handshake, and the
        // wait then finds this text and explains the failure.
        m_certificateProblems = CertificateProblems(errors);
    });
    // Wakes the wait now and then, so that the time limit is seen even
    // when nothing else happens.
    m_tick = new QTimer(this);
    // Nothing is connected to the timer here; its event alone ends a sleeping processEvents, so a
    // wait looks at its conditions about every 25 ms. It runs only while AssembleAndSendMail does.
    m_tick->setInterval(25);
}

SupportMailer::~SupportMailer() { m_socket->abort(); }

void SupportMailer::status(const QString& line)
{
    if (m_hooks.showStatus)
        m_hooks.showStatus(line);
}

void SupportMailer::takeArrivedData()
{
    // A slot called from the event loop must not let an exception escape into Qt, so it is shown
    // here and the send cancelled. The wait then ends by way of m_cancel.
    try {
        m_reader.feed(m_socket->readAll());
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError()
                                            .trail(QStringLiteral("frmSupport.Winsock_DataArrival"))
                                            .sentence(QStringLiteral("This error cancels the sending process.")));
        CancelSend();
    }
}

void SupportMailer::CloseConnection() { m_socket->abort(); }

void SupportMailer::SetupWinsockForSending(const ServerAddress& server, Security security, const QList<QHostAddress>& addresses)
{
    withTrail(QStringLiteral("frmSupport.SetupWinsockForSending"), QString(), [&] {
        // The old connection is dropped first and the state cleared afterwards, so that nothing
        // its end leaves behind counts against the new connection.
        CloseConnection();
        m_reader.clear();
        m_socketError.clear();
        m_certificateProblems.clear();
        m_capabilities.clear();
        m_connected = false;
        m_nextAddresses.clear();
        m_port = server.port;
        if (server.host.isEmpty())
            throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The mail server's address is empty"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!extraAuthorities().isEmpty())
            tls.setCaCertificates(tls.caCertificates() + extraAuthorities());
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        m_socket->setSslConfiguration(tls);
        // The certificate must match the host the user gave. With STARTTLS the encryption starts
        // later on a plain connection, and this name is then what the certificate is compared
        // with.
        m_socket->setPeerVerifyName(server.host);
        // AssembleAndSendMail fills the list only for a connection without security. The addresses
        // after the first wait in m_nextAddresses for the error handler to try in turn.
        if (!addresses.isEmpty()) {
            // The addresses that were checked, never a second lookup.
            m_nextAddresses = addresses.mid(1);
            m_socket->connectToHost(addresses.first(), server.port);
        } else if (security == Security::ImplicitTls) {
            // With implicit TLS the handshake comes before the server says anything, so its 220
            // greeting already arrives encrypted.
            m_socket->connectToHostEncrypted(server.host, server.port);
        } else {
            m_socket->connectToHost(server.host, server.port);
        }
    });
}

void SupportMailer::SendLine(const QByteArray& bytes)
{
    // Throws instead of returning false, so a lost connection can't be mistaken for a sent line.
    // Success only means that the socket took the bytes; whether the server accepted them shows in
    // its reply.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        throw QbxError(QbxError::FileAccess, QStringLiteral("The connection to the mail server is closed"));
    if (m_socket->write(bytes) != bytes.size())
        throw QbxError(QbxError::FileAccess, QStringLiteral("The line couldn't be sent: ") + m_socket->errorString());
}

void SupportMailer::CancelSend()
{
    // Set before the connection is closed, so that an error raised by the closing is ignored by
    // the handler and every running wait sees the cancel. Failed steps come through here as well,
    // not just the user's cancel.
    m_cancel = true;
    CloseConnection();
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        if (m_hooks.setCancelEnabled)
            m_hooks.setCancelEnabled(false);
        status(QStringLiteral("Winsock Closed"));
        status(QStringLiteral("Process Canceled"));
        if (m_hooks.setStatusFrameTall)
            m_hooks.setStatusFrameTall(true);
    } else {
        status(QString());
        status(QStringLiteral("Winsock Open"));
        status(QStringLiteral("Cancel Failed"));
        MessageBox::MsgBox(QStringLiteral("Cancel not effected."), 0, MessageBox::ApplicationTitle());
    }
}

void SupportMailer::failWith(const QString& statusLine, const QString& title, const QString& message)
{
    status(QString());
    status(statusLine);
    // The connection is closed before the message box opens, so the server isn't kept waiting
    // while the user reads.
    CancelSend();
    status(QStringLiteral("** Send Failed **"));
    MessageBox::MsgBox(message, 0, title);
}

void SupportMailer::failTheWait(const QString& failedStatus)
{
    // A refused certificate also raises a socket error, but a vaguer one, so the certificate's
    // reasons are looked at first. They get a message box; other failures appear in the status
    // lines only.
    if (!m_certificateProblems.isEmpty()) {
        status(failedStatus);
        failWith(QStringLiteral("Certificate refused."), QStringLiteral("Certificate Not Accepted"),
                 QStringLiteral("       The mail server's certificate ") + m_certificateProblems +
                     QStringLiteral(".  The connection was closed before anything was sent.  Please check your ''Mail "
                                    "Server's'' address and the security chosen beside it."));
        return;
    }
    status(failedStatus);
    if (!m_socketError.isEmpty())
        status(m_socketError);
    // The connection isn't left open behind a failed step.
    CancelSend();
    status(QStringLiteral("** Send Failed **"));
}

void SupportMailer::timedOut(const QString& expected)
{
    status(QString());
    status(QStringLiteral("Process timed-out."));
    // CancelSend leaves m_received alone, so the message below can still show the last reply next
    // to the code that was awaited.
    CancelSend();
    status(QStringLiteral("** Send Failed **"));
    MessageBox::MsgBox(QStringLiteral("       SMTP process timed-out.  Please check your ''Mail Server's'' address and "
                                      "your e-mail address.\nSent:  ") +
                           expected + QStringLiteral("\nReceived: ") + m_received,
                       0, UnexpectedTitle);
}

QString SupportMailer::AwaitReply(const QStringList& accepted, const QString& failed)
{
    // Returns the first reply with an accepted code, or a null string after a cancel or a failure.
    // Failures are already reported by then, so callers just test isNull and stop.
    QElapsedTimer started;
    started.start();
    const int limit = g_replyTimeLimit > 0 ? g_replyTimeLimit : NormalReplyTimeLimit;
    for (;;) {
        // A reply taken further down is handed out here on the next pass. m_received is emptied
        // with it, else the next step could take the same reply for its own answer.
        if (!m_received.isEmpty() && accepted.contains(code(m_received))) {
            const QString reply = m_received;
            m_received.clear();
            return reply;
        }
        if (m_cancel)
            return QString();
        // Sleeps until an event comes, then runs it: arriving data, socket errors, the cancel
        // button or the tick. The shared state can change only during this call, so all the tests
        // stand after it.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (m_cancel)
            continue; // cancelled while events ran: the check above ends the wait
        if (m_reader.hasReply())
            m_received = m_reader.takeReply();
        if (!m_received.isEmpty()) {
            // A text without a code means that no SMTP server is answering, so waiting on would
            // lead nowhere.
            if (!threeDigits(m_received)) {
                failTheWait(failed);
                return QString();
            }
            const QString c = code(m_received);
            // Codes up to 354 are positive or ask for more, so an unexpected one, such as 250
            // while 220 is awaited, is passed over and replaced by the next reply. A higher one,
            // such as 421 or 550, ends the send unless the caller accepts it.
            if (c.toInt() > 354 && !accepted.contains(c)) {
                // Tested before the login codes, since during the greeting any refusal concerns
                // the greeting, whatever its number.
                if (refusesGreeting(m_received)) {
                    const QString named = m_greetingName.startsWith(QLatin1Char('['))
                                              ? QStringLiteral("by its address ''%1'', having no full Internet name").arg(m_greetingName)
                                              : QStringLiteral("''%1''").arg(m_greetingName);
                    failWith(QStringLiteral("Greeting refused."), QStringLiteral("Greeting Refused"),
                             QStringLiteral("       Your mail server refused the program's greeting, in which this computer names "
                                            "itself ") +
                                 named +
                                 QStringLiteral(", so the message wasn't sent.  Please check your ''Mail Server's'' address: the "
                                                "server your provider names for sending mail, with ''STARTTLS (587)'' or ''TLS "
                                                "(465)'' and your password, takes mail from any computer.\n\n") +
                                 m_received);
                } else if (c == QLatin1String("535")) {
                    failWith(QStringLiteral("Login refused."), QStringLiteral("Login Refused"),
                             QStringLiteral("       Your mail server refused the login: your login name (your e-mail address "
                                            "unless the ''Login'' box holds another) or your password is wrong.  Please "
                                            "check them and send again.\n\n") +
                                 m_received);
                } else if (c == QLatin1String("530")) {
                    failWith(QStringLiteral("Login required."), QStringLiteral("Login Required"),
                             QStringLiteral("       Your mail server takes mail only after a login over a secure connection.  "
                                            "Please choose ''STARTTLS (587)'' or ''TLS (465)'' beside your mail server's address "
                                            "and enter your password.\n\n") +
                                 m_received);
                } else {
                    failWith(QStringLiteral("Unexpected return-value."), UnexpectedTitle,
                             QStringLiteral("Unexpected message returned from server:\n") + m_received +
                                 QStringLiteral("\n\nSend Aborted."));
                }
                return QString();
            }
        }
        // Servers may answer and hang up at once, as after QUIT. A matching reply, or one still
        // queued in the reader, is therefore dealt with before the socket's error counts, and a
        // match that came in time isn't lost to the time limit either.
        const bool expectedArrived = !m_received.isEmpty() && accepted.contains(code(m_received));
        if (!m_socketError.isEmpty() && !expectedArrived && !m_reader.hasReply()) {
            failTheWait(failed);
            return QString();
        }
        if (!expectedArrived && started.elapsed() >= limit) {
            timedOut(accepted.value(0));
            return QString();
        }
    }
}

bool SupportMailer::CorrectResponseReceived(const QString& expected, const QString& before, const QString& ok,
                                            const QString& failed)
{
    // Tells an accepted reply from a failure by null alone, then shows the success line; on
    // failure AwaitReply has already shown its own.
    status(before);
    if (AwaitReply({expected}, failed).isNull())
        return false;
    status(ok);
    return true;
}

bool SupportMailer::ResolveLocalServer(const QString& host, QList<QHostAddress>* addresses)
{
    const QString failed = QStringLiteral("Connect:  ** ERROR **");
    // Names are compared without regard to case, so the typed host is lowered for the test's
    // table. The real lookup below gets it as typed.
    const QString name = host.toLower();
    if (testHostNames().contains(name)) {
        *addresses = testHostNames().value(name);
    } else {
        // Looked up without blocking, so that cancelling and the time
        // limit work as in every other wait.
        struct Lookup {
            bool done = false;
            QHostInfo info;
        };
        // Owned by the callback too, so it stays in memory if this function returns on a cancel or
        // a time-out before the lookup is finished with it.
        auto lookup = std::make_shared<Lookup>();
        const int id = QHostInfo::lookupHost(host, this, [lookup](const QHostInfo& info) {
            lookup->info = info;
            lookup->done = true;
        });
        QElapsedTimer started;
        started.start();
        const int limit = g_replyTimeLimit > 0 ? g_replyTimeLimit : NormalReplyTimeLimit;
        while (!lookup->done) {
            if (m_cancel) {
                // The lookup is ended along with the wait, as its answer would no longer be used.
                QHostInfo::abortHostLookup(id);
                return false;
            }
            if (started.elapsed() >= limit) {
                QHostInfo::abortHostLookup(id);
                // No connection exists yet, so the message names the code that the connection
                // would have been greeted with.
                timedOut(QStringLiteral("220"));
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (m_cancel)
            return false;
        *addresses = lookup->info.addresses();
        if (lookup->info.error() != QHostInfo::NoError || addresses->isEmpty()) {
            // A failed lookup raises no socket error, so its reason is put in that place for
            // failTheWait to show.
            m_socketError = lookup->info.error() != QHostInfo::NoError
                                ? lookup->info.errorString()
                                : QStringLiteral("The mail server's name has no address");
            failTheWait(failed);
            return false;
        }
    }
    // Every address has to be local, not just the first: the error handler may move on to any of
    // them, so one public address among several refuses the server.
    for (const QHostAddress& address : std::as_const(*addresses)) {
        if (IsLocalAddress(address))
            continue;
        // When the user typed an address, it is shown once; for a name, the offending address is
        // added in brackets.
        const QString shown = address.toString() == host ? QStringLiteral("''%1''").arg(host)
                                                          : QStringLiteral("''%1'' (%2)").arg(host, address.toString());
        failWith(QStringLiteral("Server not local."), QStringLiteral("Server Not Local"),
                 QStringLiteral("       ''None (25, local servers only)'' sends without security and without a login, so it "
                                "is only for a mail server on this computer or its local network, and ") +
                     shown +
                     QStringLiteral(" isn't one.  Nothing was sent.  Please choose ''STARTTLS (587)'' or ''TLS (465)'' beside "
                                    "your mail server's address, as your provider names it."));
        return false;
    }
    return true;
}

bool SupportMailer::AwaitEncryption(const QString& failed)
{
    QElapsedTimer started;
    started.start();
    const int limit = g_replyTimeLimit > 0 ? g_replyTimeLimit : NormalReplyTimeLimit;
    while (!m_socket->isEncrypted()) {
        if (m_cancel)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Encryption reached during the events ends the loop as a success before the error tests,
        // and a cancel is picked up at its top.
        if (m_cancel || m_socket->isEncrypted())
            continue;
        // Any one of these ends the handshake: an error, a refused certificate, or a connection
        // closed without either.
        if (!m_socketError.isEmpty() || !m_certificateProblems.isEmpty() ||
            m_socket->state() != QAbstractSocket::ConnectedState) {
            failTheWait(failed);
            return false;
        }
        if (started.elapsed() >= limit) {
            timedOut(QStringLiteral("TLS"));
            return false;
        }
    }
    return true;
}

bool SupportMailer::AwaitMachineName()
{
    // The name service gets a few seconds; without an answer the
    // connection's address stands for this computer.
    constexpr int NameWaitLimit = 5000;
    // Called once the connection stands, as the local address used when there is no full name is
    // known only then. It sets m_greetingName and fails only on a cancel; an answer that takes too
    // long isn't an error.
    QElapsedTimer started;
    started.start();
    for (;;) {
        {
            // The inner block frees the lock before events are processed; held through the wait,
            // it would keep the worker from storing the name.
            const std::lock_guard<std::mutex> guard(m_machineName->lock);
            if (m_machineName->done) {
                m_greetingName = GreetingName(m_machineName->name, m_socket->localAddress());
                return true;
            }
        }
        if (m_cancel)
            return false;
        if (started.elapsed() >= NameWaitLimit) {
            m_greetingName = AddressLiteral(m_socket->localAddress());
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool SupportMailer::refusesGreeting(const QString& reply) const
{
    // 421 is left out because it says that the service is closing, not that the name is unwelcome.
    // Some servers judge the greeting only later: "550 Helo command rejected" in answer to RCPT TO
    // still counts, through the word in its text.
    const QString c = code(reply);
    const bool refusal = c.startsWith(QLatin1Char('5')) || (c.startsWith(QLatin1Char('4')) && c != QLatin1String("421"));
    return refusal && (m_greeting || reply.contains(QLatin1String("HELO"), Qt::CaseInsensitive) ||
                       reply.contains(QLatin1String("EHLO"), Qt::CaseInsensitive));
}

bool SupportMailer::Greet()
{
    // Runs again after STARTTLS, so the list must start empty; it always describes the latest
    // greeting.
    m_capabilities.clear();
    // Only a checked name or an address literal: never a line break.
    const QByteArray name = m_greetingName.toLatin1();
    m_greeting = true;
    // Takes the flag back on every way out, an exception from SendLine included. Left set, it
    // would make a later refusal look like a refused greeting.
    struct Greeted {
        bool& greeting;
        ~Greeted() { greeting = false; }
    } greeted{m_greeting};
    SendLine("EHLO " + name + "\r\n");
    status(QStringLiteral("Greeting:  Sent"));
    // A server that doesn't know EHLO says so with a 5xx code: HELO then.
    const QString reply = AwaitReply({QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("501"), QStringLiteral("502"),
                                      QStringLiteral("504")},
                                     QStringLiteral("Greeting:  ** ERROR **"));
    if (reply.isNull())
        return false;
    // HELO announces no capabilities, so the list stays empty. With STARTTLS chosen, the next step
    // then stops the send; with TLS, LogIn finds no login to make.
    if (code(reply) != QLatin1String("250")) {
        SendLine("HELO " + name + "\r\n");
        return CorrectResponseReceived(QStringLiteral("250"), QStringLiteral("Greeting:  Sent"), QStringLiteral("Greeting:  OK"),
                                       QStringLiteral("Greeting:  ** ERROR **"));
    }
    const QStringList lines = reply.split(QLatin1Char('\n'));
    // The first line is the server's own greeting, so the list starts at the second. Dropping four
    // characters removes "250-" or "250 ", and upper case lets later tests compare plainly:
    // "250-StartTLS" is kept as "STARTTLS".
    for (qsizetype i = 1; i < lines.size(); ++i)
        m_capabilities << lines[i].mid(4).trimmed().toUpper();
    status(QStringLiteral("Greeting:  OK"));
    return true;
}

bool SupportMailer::StartTls()
{
    // Ends the send instead of going on unencrypted, since the user chose a secure connection.
    if (!m_capabilities.contains(QStringLiteral("STARTTLS"))) {
        failWith(QStringLiteral("Secure connection not offered."), QStringLiteral("Secure Connection Not Offered"),
                 QStringLiteral("       Your mail server doesn't offer a secure connection (STARTTLS) on this port, so nothing was "
                                "sent and no password left this computer.  If your provider names port 465, please choose "
                                "''TLS (465)''."));
        return false;
    }
    SendLine("STARTTLS\r\n");
    status(QStringLiteral("Secure Connection:  Sent"));
    if (AwaitReply({QStringLiteral("220")}, QStringLiteral("Secure Connection:  ** ERROR **")).isNull())
        return false;
    // Nothing said before TLS counts afterwards (RFC 3207 4.2): what is
    // buffered is dropped, and the capabilities are asked for again.
    m_socket->readAll();
    // The reader and the last reply are emptied as well as the socket, so that a reply sent ahead
    // in plain text can't answer a command given after encryption.
    m_reader.clear();
    m_received.clear();
    m_capabilities.clear();
    // Only starts the handshake, which goes on while AwaitEncryption runs the event loop.
    m_socket->startClientEncryption();
    if (!AwaitEncryption(QStringLiteral("Secure Connection:  ** ERROR **")))
        return false;
    status(QStringLiteral("Secure Connection:  OK"));
    return true;
}

bool SupportMailer::LogIn(const QString& login, const QString& givenPassword, const QString& host)
{
    // Never a byte of a login over a connection that isn't encrypted.
    if (!m_socket->isEncrypted())
        throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("A login was asked for over a connection without TLS"));
    // "AUTH PLAIN LOGIN" yields PLAIN and LOGIN. Some servers write "AUTH=" instead; both prefixes
    // are five characters long, so the same cut serves both.
    QStringList mechanisms;
    for (const QString& line : std::as_const(m_capabilities))
        if (line.startsWith(QLatin1String("AUTH ")) || line.startsWith(QLatin1String("AUTH=")))
            mechanisms << line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (mechanisms.isEmpty())
        return true; // the server takes mail without a login
    // PLAIN is used when offered, as it needs a single exchange; LOGIN is the way for servers
    // without it.
    const bool plain = mechanisms.contains(QStringLiteral("PLAIN"));
    if (!plain && !mechanisms.contains(QStringLiteral("LOGIN"))) {
        failWith(QStringLiteral("Login method not offered."), QStringLiteral("Login Not Possible"),
                 QStringLiteral("       Your mail server offers no login this program can use (it knows PLAIN and LOGIN).  "
                                "Nothing was sent."));
        return false;
    }
    QString password = givenPassword;
    struct Forget {
        QString& text;
        ~Forget() { text.fill(QChar(0)); }
    } forget{password};
    if (password.isEmpty()) {
        if (!m_hooks.askPassword) {
            failWith(QStringLiteral("Password needed."), QStringLiteral("Password Needed"),
                     QStringLiteral("       Your mail server asks for a login.  Please enter your password in the ''Password'' "
                                    "box and send again."));
            return false;
        }
        // The user may take any time over this, and the program's state can change meanwhile.
        // Hence the tests for a cancel and for a lost connection before the password is used.
        std::optional<QString> typed = m_hooks.askPassword(login, host);
        if (!typed || typed->isEmpty()) {
            // Cancelled: stopped as the cancel button stops a send.
            if (!m_cancel)
                CancelSend();
            return false;
        }
        password = *typed;
        typed->fill(QChar(0));
        if (m_cancel)
            return false;
        // The server may have given up while the user typed.
        if (m_socket->state() != QAbstractSocket::ConnectedState || !m_socketError.isEmpty()) {
            failTheWait(QStringLiteral("Login:  ** ERROR **"));
            return false;
        }
    }
    const QString failed = QStringLiteral("Login:  ** ERROR **");
    const QString challenge = QStringLiteral("334");
    QByteArray secret = password.toUtf8();
    struct Wipe {
        QByteArray& bytes;
        ~Wipe() { bytes.fill('\0'); }
    } wipe{secret};
    if (plain) {
        // PLAIN takes three fields parted by NUL bytes: an identity to act for, left empty here,
        // then the login name and the password. Base64 makes them fit on a command line.
        QByteArray credentials = '\0' + login.toUtf8() + '\0' + secret;
        QByteArray line = "AUTH PLAIN " + credentials.toBase64() + "\r\n";
        credentials.fill('\0');
        SendLine(line);
        line.fill('\0');
        status(QStringLiteral("Login:  Sent"));
    } else {
        // LOGIN takes the name and the password one by one, each in base64 and each after a 334
        // from the server. Sending the second before its prompt would break the exchange.
        SendLine("AUTH LOGIN\r\n");
        status(QStringLiteral("Login:  Sent"));
        if (AwaitReply({challenge}, failed).isNull())
            return false;
        SendLine(login.toUtf8().toBase64() + "\r\n");
        status(QStringLiteral("Login Name:  Sent"));
        if (AwaitReply({challenge}, failed).isNull())
            return false;
        QByteArray line = secret.toBase64() + "\r\n";
        SendLine(line);
        line.fill('\0');
        status(QStringLiteral("Password:  Sent"));
    }
    // 235 means logged in. A 535 never gets back here as a reply: AwaitReply explains the refused
    // login and returns null.
    if (AwaitReply({QStringLiteral("235")}, failed).isNull())
        return false;
    status(QStringLiteral("Login:  OK"));
    return true;
}

bool SupportMailer::AssembleAndSendMail(const Mail& mail)
{
    return withTrail(QStringLiteral("frmSupport.AssembleAndSendMail"), QString(), [&] {
        // Clears what the last send left behind. A cancel flag still set would end the first wait
        // at once, and an old reply could answer a new command.
        m_cancel = false;
        m_received.clear();
        m_sending = true;
        m_tick->start();
        // Ends the sending state on every return and on an exception, so the tick doesn't run on
        // and the error handler goes quiet.
        struct Ended {
            SupportMailer* m;
            ~Ended()
            {
                m->m_sending = false;
                m->m_tick->stop();
            }
        } ended{this};
        if (m_hooks.setCancelEnabled)
            m_hooks.setCancelEnabled(true);

        const QString sender = mail.senderAddress.trimmed();
        const QString login = LoginFor(mail.login, sender);
        // The default port follows from the chosen security, 587, 465 or 25, and gives way to a
        // port typed after the host.
        const ServerAddress server = ParseServerAddress(mail.serverText.trimmed(), DefaultPort(mail.security));
        // Nothing the user typed may end a command line early.
        if (CarriesLineBreakOrNul(sender) || CarriesLineBreakOrNul(server.host) || CarriesLineBreakOrNul(login))
            throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("An address holds a line break"));

        if (server.host.isEmpty())
            throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The mail server's address is empty"));
        CloseConnection();
        m_socketError.clear();
        m_certificateProblems.clear();
        status(QStringLiteral("Connect:  Attempting"));
        // Without security only a server on this computer or its network:
        // the name is looked up and judged before a byte goes anywhere.
        QList<QHostAddress> addresses;
        if (mail.security == Security::None && !ResolveLocalServer(server.host, &addresses))
            return false;
        // Started before the connection, so that the name service and the server work at the same
        // time and AwaitMachineName often has little left to wait for.
        StartMachineNameLookup();
        SetupWinsockForSending(server, mail.security, addresses);
        if (AwaitReply({QStringLiteral("220")}, QStringLiteral("Connect:  ** ERROR **")).isNull())
            return false;
        status(QStringLiteral("Connect:  OK"));
        // The name must be settled first, since Greet sends m_greetingName as it stands.
        if (!AwaitMachineName() || !Greet())
            return false;
        // The second greeting is needed because StartTls discards the capabilities learned in
        // plain text; the login and the body's encoding go by the new list.
        if (mail.security == Security::StartTls && (!StartTls() || !Greet()))
            return false;
        if (mail.security != Security::None && !LogIn(login, mail.password, server.host))
            return false;

        // Decided after the last greeting, when the capabilities are those of the connection the
        // message goes over.
        const BodyEncoding encoding = ChooseBodyEncoding(mail.body, m_capabilities.contains(QStringLiteral("8BITMIME")));
        const MessageHeaders headers{mail.senderName.trimmed(), sender, mail.when, mail.subjectOption, MessageIdFor(sender)};
        const QByteArray data = DataBlock(HeaderLines(headers, encoding), mail.body, encoding);
        // The server is told of 8-bit text only when the body uses it, and that encoding is chosen
        // only if the server offered 8BITMIME.
        const QByteArray mailFrom =
            "MAIL FROM:<" + sender.toUtf8() + ">" + (encoding == BodyEncoding::EightBit ? " BODY=8BITMIME" : "") + "\r\n";
        const QByteArray rcptTo = "RCPT TO:<" + SupportMailbox().toUtf8() + ">\r\n";
        struct Step {
            QByteArray line;
            const char* expected;
            const char* name;
        };
        // The order is fixed by SMTP: sender, recipient, then DATA, whose 354 invites the text.
        // The 250 after the text is the server's acceptance of the message, and QUIT is answered
        // by 221.
        const Step steps[] = {
            {mailFrom, "250", "From Address"},
            {rcptTo, "250", "To Address"},
            {"DATA\r\n", "354", "LineFeed"},
            {data, "250", "Data"},
            {"QUIT\r\n", "221", "Quit"},
        };
        for (const Step& step : steps) {
            // Each line goes out only after the reply to the one before, so a refused sender or
            // recipient stops the send before the body leaves.
            SendLine(step.line);
            const QString name = QString::fromLatin1(step.name);
            if (!CorrectResponseReceived(QString::fromLatin1(step.expected), name + QStringLiteral(":  Sent"),
                                         name + QStringLiteral(":  OK"), name + QStringLiteral(":  ** ERROR **")))
                return false;
        }
        // Unlike the abort used for a cancel, close lets bytes still waiting in the socket go out
        // first.
        m_socket->close();
        status(m_socket->state() == QAbstractSocket::UnconnectedState ? QStringLiteral("Winsock Closed:  OK")
                                                                      : QStringLiteral("Winsock Closed:  ** ERROR **"));
        status(QStringLiteral("End Status:  Mail Sent"));
        if (m_hooks.setCancelEnabled)
            m_hooks.setCancelEnabled(false);
        if (m_hooks.setStatusFrameTall)
            m_hooks.setStatusFrameTall(true);
        return true;
    });
}

} // namespace Support
