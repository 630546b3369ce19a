#include "support/SupportMail.h"

#include "msgbox/MessageBox.h"
#include "base/QbxError.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLocale>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

namespace Support {

namespace {

constexpr int NormalReplyTimeLimit = 51000; // from the 51st whole second on
int g_replyTimeLimit = 0;

const QString UnexpectedTitle = QStringLiteral("Unexpected Response Received");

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
    return option == 1 ? QStringLiteral("Programming Section") : QStringLiteral("Support Team");
}

ServerAddress ParseServerAddress(const QString& text)
{
    ServerAddress address;
    address.host = text;
    auto portOf = [](const QString& digits, quint16* port) {
        bool ok = false;
        const uint value = digits.toUInt(&ok);
        if (!ok || value == 0 || value > 65535 || digits.startsWith(QLatin1Char('+')))
            return false;
        *port = quint16(value);
        return true;
    };
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close > 0) {
            const QString rest = text.mid(close + 1);
            quint16 port = 25;
            if (rest.isEmpty() || (rest.startsWith(QLatin1Char(':')) && portOf(rest.mid(1), &port))) {
                address.host = text.mid(1, close - 1);
                address.port = port;
            }
        }
        return address;
    }
    // One colon: host and port. More than one: an IPv6 address alone.
    if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        quint16 port = 25;
        if (portOf(text.mid(colon + 1), &port)) {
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
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool CarriesLineBreakOrNul(const QString& text)
{
    for (const QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return true;
    return false;
}

QString DateHeaderText(const QDateTime& when)
{
    return QLocale::c().toString(when, QStringLiteral("dddd, MMM d yyyy hh:mm:ss"));
}

QString MessageDateText(const QDateTime& when)
{
    const int offset = when.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

namespace {

bool printableAscii(const QString& text)
{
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
        qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        i += n - 1;
        if (chunk.size() + bytes.size() > 45) {
            words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
    return words;
}

const QString Fold = QStringLiteral("\r\n ");

} // namespace

QString EncodedHeaderText(const QString& text)
{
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
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + quoted + QStringLiteral("\" <") + address + QLatin1Char('>');
    }
    return encodedWords(name).join(Fold) + Fold + QLatin1Char('<') + address + QLatin1Char('>');
}

QString MessageIdFor(const QString& senderAddress)
{
    QString domain = senderAddress.section(QLatin1Char('@'), -1).trimmed();
    if (!senderAddress.contains(QLatin1Char('@')) || domain.isEmpty() || !printableAscii(domain) ||
        domain.contains(QLatin1Char('>')) || domain.contains(QLatin1Char(' ')))
        domain = QStringLiteral("quillbox.invalid");
    return QLatin1Char('<') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@') + domain + QLatin1Char('>');
}

namespace {

constexpr qsizetype LongestLine = 998; // octets, without CR LF (RFC 5321 4.5.3.1.6)

QStringList bodyTextLines(const QString& body)
{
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
        QByteArray piece;
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
            piece = QByteArray(1, char(c));
        else
            piece = QByteArray{"="} + hex[c >> 4] + hex[c & 15];
        if (current.size() + piece.size() > 75) {
            out << current + '=';
            current.clear();
        }
        current += piece;
    }
    out << current;
    return out;
}

} // namespace

BodyEncoding ChooseBodyEncoding(const QString& body, bool eightBitMimeOffered)
{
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
    block += "\r\n";
    for (const QByteArray& line : BodyLines(body, encoding))
        block += dataLine(line);
    block += "\r\n";
    block += ".\r\n";
    return block;
}

// ---------------------------------------------------------------- replies

void ReplyReader::feed(const QByteArray& bytes)
{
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
            line = m_partial;
            m_partial.clear();
        } else {
            break;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line);
        m_lines << text;
        const bool continues = text.size() >= 4 && threeDigits(text) && text.at(3) == QLatin1Char('-');
        if (!continues) {
            m_replies.push_back(m_lines.join(QLatin1Char('\n')));
            m_lines.clear();
        }
    }
}

QString ReplyReader::takeReply()
{
    if (m_replies.empty())
        return QString();
    QString reply = m_replies.front();
    m_replies.pop_front();
    return reply;
}

void ReplyReader::clear()
{
    m_partial.clear();
    m_lines.clear();
    m_replies.clear();
}

// ---------------------------------------------------------------- conversation

void SupportMailer::SetReplyTimeLimitForTesting(int milliseconds) { g_replyTimeLimit = milliseconds; }

SupportMailer::SupportMailer(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks))
{
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &SupportMailer::takeArrivedData);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_sending && !m_cancel)
            m_socketError = m_socket->errorString();
    });
    // Wakes the wait now and then, so that the time limit is seen even
    // when nothing else happens.
    m_tick = new QTimer(this);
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

void SupportMailer::SetupWinsockForSending(const ServerAddress& server)
{
    withTrail(QStringLiteral("frmSupport.SetupWinsockForSending"), QString(), [&] {
        CloseConnection();
        m_reader.clear();
        m_socketError.clear();
        if (server.host.isEmpty())
            throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The mail server's address is empty"));
        m_socket->connectToHost(server.host, server.port);
    });
}

void SupportMailer::SendLine(const QByteArray& bytes)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        throw QbxError(QbxError::FileAccess, QStringLiteral("The connection to the mail server is closed"));
    if (m_socket->write(bytes) != bytes.size())
        throw QbxError(QbxError::FileAccess, QStringLiteral("The line couldn't be sent: ") + m_socket->errorString());
}

void SupportMailer::CancelSend()
{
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

void SupportMailer::failTheWait(const QString& failedStatus)
{
    status(failedStatus);
    if (!m_socketError.isEmpty())
        status(m_socketError);
    // The connection isn't left open behind a failed step.
    CancelSend();
    status(QStringLiteral("** Send Failed **"));
}

bool SupportMailer::CorrectResponseReceived(const QString& expected, const QString& before, const QString& ok,
                                            const QString& failed)
{
    status(before);
    QElapsedTimer started;
    started.start();
    const int limit = g_replyTimeLimit > 0 ? g_replyTimeLimit : NormalReplyTimeLimit;
    for (;;) {
        if (!m_received.isEmpty() && m_received.left(3) == expected) {
            m_received.clear();
            status(ok);
            return true;
        }
        if (m_cancel)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (m_cancel)
            continue; // cancelled while events ran: the check above ends the wait
        if (m_reader.hasReply())
            m_received = m_reader.takeReply();
        if (!m_received.isEmpty()) {
            if (!threeDigits(m_received)) {
                failTheWait(failed);
                return false;
            }
            if (m_received.left(3).toInt() > 354) {
                status(QString());
                status(QStringLiteral("Unexpected return-value."));
                CancelSend();
                status(QStringLiteral("** Send Failed **"));
                MessageBox::MsgBox(QStringLiteral("Unexpected message returned from server:\n") + m_received +
                                       QStringLiteral("\n\nSend Aborted."),
                                   0, UnexpectedTitle);
                return false;
            }
        }
        const bool expectedArrived = !m_received.isEmpty() && m_received.left(3) == expected;
        if (!m_socketError.isEmpty() && !expectedArrived && !m_reader.hasReply()) {
            failTheWait(failed);
            return false;
        }
        if (!expectedArrived && started.elapsed() >= limit) {
            status(QString());
            status(QStringLiteral("Process timed-out."));
            CancelSend();
            status(QStringLiteral("** Send Failed **"));
            MessageBox::MsgBox(QStringLiteral("       SMTP process timed-out.  Please check your ''Mail Server's'' address and "
                                              "your e-mail address.\nSent:  ") +
                                   expected + QStringLiteral("\nReceived: ") + m_received,
                               0, UnexpectedTitle);
            return false;
        }
    }
}

bool SupportMailer::AssembleAndSendMail(const Mail& mail)
{
    return withTrail(QStringLiteral("frmSupport.AssembleAndSendMail"), QString(), [&] {
        m_cancel = false;
        m_received.clear();
        m_sending = true;
        m_tick->start();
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
        const ServerAddress server = ParseServerAddress(mail.serverText.trimmed());
        // Nothing the user typed may end a command line early.
        if (CarriesLineBreakOrNul(sender) || CarriesLineBreakOrNul(server.host))
            throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("An address holds a line break"));
        const QByteArray mailFrom = "MAIL FROM:<" + sender.toUtf8() + ">\r\n";
        const QByteArray rcptTo = "RCPT TO:<" + SupportMailbox().toUtf8() + ">\r\n";
        MessageHeaders headers{mail.senderName.trimmed(), sender, mail.when, mail.subjectOption, MessageIdFor(sender)};
        const BodyEncoding encoding = ChooseBodyEncoding(mail.body, false);
        const QByteArray data = DataBlock(HeaderLines(headers, encoding), mail.body, encoding);

        SetupWinsockForSending(server);
        if (!CorrectResponseReceived(QStringLiteral("220"), QStringLiteral("Connect:  Attempting"), QStringLiteral("Connect:  OK"),
                                     QStringLiteral("Connect:  ** ERROR **")))
            return false;
        struct Step {
            QByteArray line;
            const char* expected;
            const char* name;
        };
        const Step steps[] = {
            {"HELO " + server.host.toUtf8() + "\r\n", "250", "Greeting"},
            {mailFrom, "250", "From Address"},
            {rcptTo, "250", "To Address"},
            {"DATA\r\n", "354", "LineFeed"},
            {data, "250", "Data"},
            {"QUIT\r\n", "221", "Quit"},
        };
        for (const Step& step : steps) {
            SendLine(step.line);
            const QString name = QString::fromLatin1(step.name);
            if (!CorrectResponseReceived(QString::fromLatin1(step.expected), name + QStringLiteral(":  Sent"),
                                         name + QStringLiteral(":  OK"), name + QStringLiteral(":  ** ERROR **")))
                return false;
        }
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
