// The E-mail Support window driven as a user drives it, against a real SMTP
// server on loopback (aiosmtpd, started by the test) and a scripted server
// of the test's own for refusals, silence, multi-line and split replies:
// the status list, the messages, the bytes that reach the server, the input
// checks and refusals, the connection question, and Server.txt.
#include "TestSupport.h"
#include "base/CodeMod.h"
#include "app/frmMain.h"
#include "support/SupportMail.h"
#include "support/PasswordKeeper.h"
#include "widgets/Help.h"
#include "widgets/frmHelp.h"
#include "support/frmPasswordPrompt.h"
#include "support/frmSupport.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QCheckBox>
#include <QComboBox>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QTextEdit>
#include <QThread>
#include <QtTest>

using Support::frmPasswordPrompt;
using Support::frmSupport;
using Support::SupportMailer;

namespace {

// A file that can't be opened yields an empty array, just as an empty file does, so a caller can't
// tell the two apart. Where the difference matters, the test asks QFile::exists() as well, as
// closingQuestionAndSavedEntries() does for Server.txt.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Listening on port 0 makes the system pick an unused port. The probe's destructor gives it up on
// return, so another process can bind it; nothing holds the number in between. 0 means that not
// even the probe could listen. refusedConnection() uses the number the other way round, as a port
// where nobody answers.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// aiosmtpd on loopback, writing what it accepts into a folder.
class SinkServer {
public:
    // `options`: the sink's --security, --cert and --login.
    bool start(const QStringList& options = {})
    {
        // The port is chosen here and passed to the script on its command line, together with the
        // folder it writes to, so both sides know it before the script is up.
        port = freePort();
        // The script's error output goes straight to the test's own, where a Python traceback can
        // be seen, while its standard output stays readable here for the line awaited below.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(QBX_TEST_DATA_DIR "/smtp_sink.py"), QString::number(port), m_folder.path()} +
                            options);
        if (!m_process.waitForStarted(10000))
            return false;
        // readLine() could return half a line, so this waits until a whole one has arrived. The 20
        // seconds apply to each wait for more bytes. If the script ends without printing anything,
        // waitForReadyRead() fails and so does the start.
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(20000))
                return false;
        // The script has to print "ready" as its first line. Any other text, such as a complaint
        // about an option, counts as a failed start.
        return m_process.readLine().trimmed() == "ready";
    }
    // The end of its standard input is the script's signal to finish. Killing it is the fallback
    // after ten seconds, so that a hanging script can't hold up the run or outlive it.
    ~SinkServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The names are sorted as text, so the list is in order of arrival for up to nine messages;
    // "msg10.eml" would come before "msg2.eml".
    QStringList messages() const { return QDir(m_folder.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name); }
    // `n` counts from 1, as the script numbers its files: the first message is msg1.eml, with its
    // envelope in msg1.json.
    QByteArray content(int n) const { return readBytes(m_folder.filePath(QStringLiteral("msg%1.eml").arg(n))); }
    // A missing or unparsable file gives an empty object, whose fields read as an empty string, 0,
    // false or an empty list. A check that a field is empty therefore proves something only next
    // to one on a field that has to be filled.
    QJsonObject envelope(int n) const
    {
        return QJsonDocument::fromJson(readBytes(m_folder.filePath(QStringLiteral("msg%1.json").arg(n)))).object();
    }
    // Holds 0 until start() has chosen a port, so server addresses are built after start().
    quint16 port = 0;

private:
    // Declared before the process and therefore destroyed after it: the folder is removed once the
    // script that writes into it has gone.
    QTemporaryDir m_folder;
    QProcess m_process;
};

// A server of the test's own. Connection i follows script i: its first
// reply is the greeting, reply k answers the k-th command (the data block
// counts as one command, ended by "." alone). A "|" in a reply splits it
// into two packets sent 100 ms apart. A script that runs out goes silent.
class ScriptedServer : public QObject {
public:
    // With `tls`, the server speaks TLS from the first byte and `received`
    // holds what arrived inside it.
    explicit ScriptedServer(QList<QStringList> scripts, std::optional<QSslConfiguration> tls = std::nullopt,
                            const QHostAddress& address = QHostAddress::LocalHost)
        : m_scripts(std::move(scripts))
    {
        // QSslServer is a QTcpServer, so the two kinds share one pointer and everything below
        // works for both. The encrypted kind hands out a socket once its handshake is done, and
        // serve() then reads and writes plain text on it.
        if (tls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(*tls);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        // Port 0 lets the system choose, and port() tells the choice. If listening fails, port()
        // stays 0; noneOnlyForLocalServers() uses that to notice a computer without IPv6 loopback.
        m_server->listen(address, 0);
        // Connected to both signals because newConnection can come before an encrypted socket has
        // finished its handshake and joined the queue, while pendingConnectionAvailable comes when
        // it has. Being called twice for one connection does no harm: the second call finds the
        // queue empty.
        auto take = [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection())
                serve(s);
        };
        connect(m_server, &QTcpServer::newConnection, this, take);
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, take);
    }
    quint16 port() const { return m_server->serverPort(); }
    // Also the index of the next script: serve() reads it and then raises it. A test that expects
    // 0 proves that the program didn't get as far as a usable connection.
    int connections = 0;
    // Rises when the server's side notices the close, which takes a turn of the event loop. Tests
    // therefore wait for it with QTRY_COMPARE.
    int disconnections = 0;
    // The bytes of each connection are appended to this one buffer in order of arrival, so after
    // two sends it holds both conversations.
    QByteArray received;

private:
    // A plain send without login uses seven replies: the greeting, then the answers to EHLO, MAIL
    // FROM, RCPT TO, DATA, the data block and QUIT. That is why the complete scripts in the tests
    // run 220, 250, 250, 250, 354, 250, 221.
    void serve(QTcpSocket* socket)
    {
        // value() returns an empty script for an index past the end, so a connection the test
        // didn't plan for is accepted and met with silence. The test then finds it by the count or
        // by the missing replies.
        const QStringList script = m_scripts.value(connections++);
        // The position in the script, the unread bytes and the mode are needed long after serve()
        // has returned, and each connection needs its own. Shared pointers captured by the lambdas
        // below keep them alive as long as the handlers exist.
        auto next = std::make_shared<int>(0);
        auto buffer = std::make_shared<QByteArray>();
        auto inData = std::make_shared<bool>(false);
        auto reply = [this, socket, script, next] {
            if (*next >= script.size())
                return;
            // With "25|0 ok\r\n" the program first gets "25" and, 100 ms later, "0 ok\r\n", so it
            // has to join the pieces before it can read a code. One cut is supported: a third part
            // would be dropped. The timer is tied to the socket and lapses if the socket is
            // deleted first.
            const QStringList parts = script[(*next)++].split(QLatin1Char('|'));
            socket->write(parts[0].toUtf8());
            if (parts.size() > 1)
                QTimer::singleShot(100, socket, [socket, rest = parts[1].toUtf8()] { socket->write(rest); });
        };
        // The greeting goes out before anything is read, since in SMTP the server speaks first.
        // With an empty script this sends nothing, and the program is left waiting.
        reply();
        // One readyRead can bring half a command or several at once. The bytes are therefore
        // collected, and the loop takes out complete units until none is left; the rest waits for
        // the next packet.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, inData, reply] {
            const QByteArray bytes = socket->readAll();
            received += bytes;
            *buffer += bytes;
            for (;;) {
                if (*inData) {
                    // The block ends at a line holding a lone dot. A body line that begins with a
                    // dot doesn't match, because the sender doubles that dot. The five characters
                    // of the terminator are removed with the block.
                    const qsizetype end = buffer->indexOf("\r\n.\r\n");
                    if (end < 0)
                        return;
                    buffer->remove(0, end + 5);
                    *inData = false;
                } else {
                    const qsizetype end = buffer->indexOf("\r\n");
                    if (end < 0)
                        return;
                    *inData = buffer->left(end).toUpper() == "DATA";
                    // Takes the command and its CR LF off the buffer. If the command was DATA, the
                    // mode has just changed, so whatever follows in the same packet is already
                    // read as message text.
                    buffer->remove(0, end + 2);
                }
                // One reply for each complete unit, whichever kind it was. The reply is taken by
                // position and not by what the command says, so a script has to match the order in
                // which the program sends its commands.
                reply();
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++disconnections; });
        // The socket deletes itself after closing, and the handlers and delayed replies tied to it
        // go with it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    QTcpServer* m_server = nullptr;
    QList<QStringList> m_scripts;
};


// A real Postfix on loopback with its own configuration and queue, as strict
// about the greeting as providers make it (a fully qualified name or an
// address literal), delivering nothing. Two listeners on 127.0.0.1 and
// [::1]: `port` judges the greeting at RCPT TO (Postfix's default), `portAtOnce` at
// EHLO and HELO. Runs as root, as the tests do; the package's users own the
// queue.
class PostfixServer {
public:
    // Writes a complete configuration into a temporary folder, starts the master on it and returns
    // true once it greets. False covers a missing installation, a file that couldn't be written
    // and a master that ended or stayed silent, so the caller can report one plain message.
    bool start()
    {
        if (!QFile::exists(QStringLiteral("/usr/sbin/postfix")) || !m_dir.isValid())
            return false;
        // The package's daemons, running as its own user, pass through here.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        const QDir dir(m_dir.path());
        // These are the folders that main.cf and the start command below refer to: the
        // configuration, the mail queue and Postfix's own data. They have to exist before anything
        // is written or started.
        for (const char* sub : {"conf", "queue", "data"})
            dir.mkpath(QLatin1String(sub));
        port = freePort();
        portAtOnce = freePort();
        const QString d = m_dir.path();
        // Each %1 is replaced by the temporary folder, so queue, data and log stay inside it. The
        // three discard transports make Postfix accept a message and throw it away.
        // maillog_file_prefixes has to name the folder as well, because Postfix refuses a log file
        // outside the listed prefixes.
        const QString main = QStringLiteral(
            "compatibility_level = 3.6\nqueue_directory = %1/queue\ndata_directory = %1/data\nmail_owner = postfix\n"
            "setgid_group = postdrop\ninet_interfaces = loopback-only\ninet_protocols = all\n"
            "myhostname = strict.quillbox-test.example\nmydestination =\nmynetworks = 127.0.0.0/8 [::1]/128\n"
            "smtpd_helo_required = yes\nsmtpd_helo_restrictions = reject_non_fqdn_helo_hostname, reject_invalid_helo_hostname\n"
            "default_transport = discard\nrelay_transport = discard\nlocal_transport = discard\nalias_maps =\n"
            "alias_database =\nsyslog_name = quillbox-test\nmaillog_file_prefixes = %1\nmaillog_file = %1/maillog\n").arg(d);
        QString master;
        // Two addresses times two ports give four smtpd entries. The "-o" option overrides main.cf
        // for its own entry, so the same restrictions are applied at RCPT TO on one port and
        // already at the greeting on the other.
        for (const char* listener : {"127.0.0.1", "[::1]"}) {
            master += QStringLiteral("%1:%2 inet n - n - - smtpd\n").arg(QLatin1String(listener)).arg(port);
            master += QStringLiteral("%1:%2 inet n - n - - smtpd -o smtpd_delay_reject=no\n").arg(QLatin1String(listener)).arg(portAtOnce);
        }
        // The services smtpd relies on to take in, queue and discard a message. Their chroot
        // column is "n", so none of them needs a prepared root folder. postlogd is the one that
        // writes the log file read by log().
        master += QStringLiteral(
            "pickup unix n - n 60 1 pickup\ncleanup unix n - n - 0 cleanup\nqmgr unix n - n 300 1 qmgr\n"
            "rewrite unix - - n - - trivial-rewrite\nbounce unix - - n - 0 bounce\ndefer unix - - n - 0 bounce\n"
            "trace unix - - n - 0 bounce\nverify unix - - n - 1 verify\nproxymap unix - - n - - proxymap\n"
            "showq unix n - n - - showq\nerror unix - - n - - error\nretry unix - - n - - error\n"
            "discard unix - - n - - discard\nanvil unix - - n - 1 anvil\nscache unix - - n - 1 scache\n"
            "postlog unix-dgram n - n - 1 postlogd\n");
        // Both files have to be complete before the master starts, since it reads them at
        // start-up.
        if (!write(d + "/conf/main.cf", main) || !write(d + "/conf/master.cf", master))
            return false;
        // Postfix keeps its data folder under the account named as mail_owner, so the folder made
        // by root is handed over. This needs root rights; without them chown's exit code ends the
        // start here.
        QProcess chown;
        chown.start(QStringLiteral("chown"), {QStringLiteral("postfix"), d + "/data"});
        if (!chown.waitForFinished(10000) || chown.exitCode() != 0)
            return false;
        // In the foreground, so that the master is this test's child.
        m_master.setProcessChannelMode(QProcess::ForwardedChannels);
        m_master.start(QStringLiteral("/usr/sbin/postfix"), {"-c", d + "/conf", "start-fg"});
        if (!m_master.waitForStarted(10000))
            return false;
        // Up to 300 rounds with a pause of 100 ms, so about 30 seconds plus the time the probes
        // take. The state is checked each time, so a master that gives up over its configuration
        // ends the wait early.
        for (int i = 0; i < 300 && m_master.state() == QProcess::Running; ++i) {
            // One probe for each port and, at the same time, one for each address family. The
            // master opens its listeners from one table, so these two stand for the other two
            // combinations.
            if (answers(QHostAddress::LocalHost, port) && answers(QHostAddress::LocalHostIPv6, portAtOnce))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    // Postfix is asked to stop with its own command, which also ends the daemons it has started;
    // killing the master is the fallback. All this happens before the members are destroyed, so
    // the folder is still there while the stop command reads its configuration.
    ~PostfixServer()
    {
        if (m_master.state() == QProcess::NotRunning)
            return;
        QProcess stop;
        stop.start(QStringLiteral("/usr/sbin/postfix"), {"-c", m_dir.path() + "/conf", "stop"});
        stop.waitForFinished(20000);
        if (!m_master.waitForFinished(20000)) {
            m_master.kill();
            m_master.waitForFinished(5000);
        }
    }
    // Reads the file afresh at each call, from the start of the server onwards, so it covers the
    // earlier data rows too.
    QString log() const { return QString::fromUtf8(readBytes(m_dir.filePath("maillog"))); }
    quint16 port = 0;
    quint16 portAtOnce = 0;

private:
    // The number of bytes written is compared with the UTF-8 size, so a write cut short counts as
    // a failure instead of leaving half a configuration behind.
    static bool write(const QString& path, const QString& text)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    }
    // An open port isn't enough: the server has to greet with 220 within five seconds, which shows
    // that an smtpd process is really serving it. QUIT is sent in either case, so that the probe
    // ends its session in the regular way.
    static bool answers(const QHostAddress& address, quint16 port)
    {
        QTcpSocket probe;
        probe.connectToHost(address, port);
        if (!probe.waitForConnected(1000))
            return false;
        const bool greeted = probe.waitForReadyRead(5000) && probe.readAll().startsWith("220");
        probe.write("QUIT\r\n");
        probe.waitForBytesWritten(1000);
        return greeted;
    }
    QTemporaryDir m_dir;
    QProcess m_master;
};

// The list for a send with neither encryption nor login, compared line by line, double spaces
// included. SecureSentStatus() reuses it from index 4, "From Address:  Sent", so the first four
// lines have to stay the connection and the greeting.
const QStringList AllSentStatus{
    "Connect:  Attempting", "Connect:  OK",      "Greeting:  Sent",   "Greeting:  OK", "From Address:  Sent",
    "From Address:  OK",    "To Address:  Sent", "To Address:  OK",   "LineFeed:  Sent", "LineFeed:  OK",
    "Data:  Sent",          "Data:  OK",         "Quit:  Sent",       "Quit:  OK",     "Winsock Closed:  OK",
    "End Status:  Mail Sent"};

// Compared as a whole with the box's message, so the leading spaces, which indent the first line
// in the window, count.
const QString ThankYou = QStringLiteral("    Your e-mail has been sent on its way.  Thank you for the correspondence.");

// What a window test starts from: the databases are created before the main window is shown, and a
// recorder takes the message boxes. The main window is declared last and so is destroyed first,
// while the recorder still exists.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    Fixture()
    {
        CreateMainDatabasesAndDefaults();
        main = ShowMainWindow();
    }

    // Opens the window with F5's menu command and runs `body` while it
    // waits; a window still open afterwards is closed (answering No to
    // the closing question). True when it opened and is gone again.
    bool open(const std::function<void(frmSupport&)>& body)
    {
        // Triggering the menu command doesn't return until the window has closed, so the body
        // can't simply follow it. The zero timer is set beforehand and fires in the event loop
        // that runs while the window is open. If no window came up, `opened` stays false and the
        // caller's QVERIFY fails.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            frmSupport* form = frmSupport::instance();
            if (!form)
                return;
            opened = true;
            // A QCOMPARE or QVERIFY that fails inside the body returns from the body alone. The
            // test is marked as failed, but the code below still closes the window and the caller
            // still goes on with its checks after open().
            body(*form);
            // The instance is asked for again because the body may have closed the window itself.
            // The answer is set just when the closing question is due, that is, when entries have
            // changed and nothing has been sent.
            if ((form = frmSupport::instance())) {
                if (form->changed() && !form->sent())
                    boxes.answer(MessageBox::vbNo);
                form->cmdExit->click();
            }
        });
        // Returns after the window is closed, so the line below can already tell whether it is
        // gone.
        main->item(QStringLiteral("mnuHelpSupportOptionsPreEmail"))->trigger();
        return opened && !frmSupport::instance();
    }
};

// Gives the window everything a send needs, so that a test changes just the input it is about.
// Choosing the subject can bring up a notice, which is why tests that count message boxes clear
// the record after calling this.
void fillIn(frmSupport& form, const QString& server, const QString& body = QStringLiteral("It works."),
            Support::Security security = Support::Security::None)
{
    // The enum value serves as the list index, so the entries of the box have to keep the order of
    // Support::Security.
    form.cboSecurity->setCurrentIndex(int(security));
    // A click runs the same handler as a user's choice would, the subject notice included.
    form.optSubject[0]->click();
    form.txtUsersName->setText(QStringLiteral("Ann Writer"));
    form.txtUserEmailAddress->setText(QStringLiteral("ann@example.org"));
    form.txtMailServerAddress->setText(server);
    form.rtfBox->setPlainText(body);
}

// The status frame shows its last button only at its taller height.
bool closeButtonShows(frmSupport& form)
{
    // The button itself isn't hidden in the shorter frame, just cut off by its lower edge, so
    // isVisible() on it wouldn't tell. bottom() is the last row the button covers: at top 70 with
    // a height of 30 it is 99, which fits a frame 100 high but not one 99 high.
    return form.fraStatus->isVisible() && form.cmdHideStatusFrame->geometry().bottom() < form.fraStatus->height();
}


// Forwards one connection at a time to a server and keeps every byte the
// program sends, so that a test sees exactly what went out before TLS.
class RecordingProxy : public QObject {
public:
    // Passes bytes on in both directions without looking into them, so TLS is negotiated between
    // the program and the real server behind it. What is recorded is therefore what anyone on the
    // line would see.
    explicit RecordingProxy(quint16 upstream) : m_upstream(upstream)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) {
                // The socket to the server is a child of the program's socket, so deleting the
                // latter after it disconnects removes the pair.
                auto* server = new QTcpSocket(client);
                server->connectToHost(QHostAddress::LocalHost, m_upstream);
                connect(client, &QTcpSocket::readyRead, server, [this, client, server] {
                    const QByteArray bytes = client->readAll();
                    fromProgram += bytes;
                    server->write(bytes);
                });
                // The server's answers are passed on but not recorded, which keeps `fromProgram`
                // comparable with a plain list of commands.
                connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
                // Whichever side closes, the other is closed too, so neither end waits on a dead
                // partner. disconnectFromHost() first sends what is still waiting to be written.
                connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray fromProgram;

private:
    quint16 m_upstream;
    QTcpServer m_server;
};

// The same address that fillIn() types as the e-mail address, because an empty login box means
// that the address is used as the login.
const QString Login = QStringLiteral("ann@example.org");
// The two letters outside ASCII make the UTF-8, Latin-1 and UTF-16 spellings differ. A search for
// each form then tests something of its own.
const QString Password = QStringLiteral("s3cret-P\u00e4ssw\u00f6rd");

// The password in every form it could take on the wire or on disk.
QList<QByteArray> passwordForms()
{
    // In order: the UTF-8 text, its Base64 as AUTH LOGIN sends it, the Base64 of NUL, login, NUL,
    // password as AUTH PLAIN sends it, Latin-1, and the two bytes per character that a QString
    // holds in memory. A leak in one form would be missed by a search for another.
    return {Password.toUtf8(), Password.toUtf8().toBase64(), ('\0' + Login.toUtf8() + '\0' + Password.toUtf8()).toBase64(),
            Password.toLatin1(), QByteArray(reinterpret_cast<const char*>(Password.utf16()), Password.size() * 2)};
}

QStringList SecureSentStatus(bool startTls, bool loginMechanism = false)
{
    // Builds the list for a send with login. With STARTTLS there are eight lines before "Login:
    // Sent", which secureSends_data() relies on when it cuts the list at 8 for a refused login.
    QStringList lines{"Connect:  Attempting", "Connect:  OK", "Greeting:  Sent", "Greeting:  OK"};
    // The greeting appears twice because a client has to greet again once TLS is up: what the
    // server announced before that no longer counts.
    if (startTls)
        lines << "Secure Connection:  Sent" << "Secure Connection:  OK" << "Greeting:  Sent" << "Greeting:  OK";
    lines << "Login:  Sent";
    // AUTH LOGIN sends name and password as separate steps, each with its own line, while AUTH
    // PLAIN sends both at once.
    if (loginMechanism)
        lines << "Login Name:  Sent" << "Password:  Sent";
    lines << "Login:  OK";
    // Everything from the sender's address on is the same as in a plain send.
    return lines + AllSentStatus.mid(4);
}

// A keyring of the test's own: answers or not, and holds what it's given.
struct FakeKeyring {
    // False plays a computer without a working keyring: reading reports it as unavailable and
    // storing fails, and `entries` stays as it was.
    bool answers = true;
    QHash<QString, QString> entries;
    void install()
    {
        // The three functions read, store and remove an entry. They hold a pointer to this object,
        // so it has to stay in place while the program may still ask; cleanup() takes the backend
        // out after each test.
        Support::PasswordKeeper::SetBackendForTesting(Support::PasswordKeeper::Backend{
            [this](const QString& entry) {
                // Two results are kept apart: no keyring at all, and a keyring that has no such
                // entry. In the second case keyringAvailable is true and the password is left
                // unset.
                Support::PasswordKeeper::Found found;
                found.keyringAvailable = answers;
                if (answers && entries.contains(entry))
                    found.password = entries.value(entry);
                return found;
            },
            [this](const QString& entry, const QString& password) {
                if (answers)
                    entries.insert(entry, password);
                // The return value tells the program whether the password was really stored.
                return answers;
            },
            [this](const QString& entry) { entries.remove(entry); }});
    }
};

} // namespace

class TestSupportMail : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once before the first test. If a check here fails, Qt Test skips the test
        // functions, since without certificates the encrypted ones couldn't mean anything.
        initTestFont();
        // The test's own certificate authority and the servers' certificates.
        QVERIFY(m_certs.isValid());
        QProcess make;
        // The same script as the mail sink, called with "makecerts" instead of a port. It leaves
        // the authority as ca.crt and the servers' certificates, which the tests name as good,
        // wronghost and expired.
        make.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(QBX_TEST_DATA_DIR "/smtp_sink.py"), QStringLiteral("makecerts"), m_certs.path()});
        QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
        // fromPath() returns an empty list for a missing or unreadable file, so the count is
        // checked before tests rely on the authority.
        m_authority = QSslCertificate::fromPath(m_certs.filePath("ca.crt"));
        QCOMPARE(m_authority.size(), 1);
    }
    // Stands among the private slots but isn't run as a test: Qt Test takes just slots without
    // arguments that return nothing. The same goes for serverTls().
    QString cert(const char* name) const { return m_certs.filePath(QLatin1String(name)); }
    // The TLS side of a server with the good certificate (for localhost).
    QSslConfiguration serverTls() const
    {
        // The key has to be the one that belongs to the certificate, and it is read as an
        // elliptic-curve key. If either file can't be read, the configuration stays without it and
        // the handshakes of the test that uses it fail.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate::fromPath(cert("good.crt")).value(0));
        QFile key(cert("good.key"));
        if (key.open(QIODevice::ReadOnly))
            tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
        // The server doesn't ask the program for a certificate of its own. The check under test is
        // the program's check of the server.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        return tls;
    }
    // Qt Test calls this before every test and before every data row, so each starts from the same
    // settings. A test that needs others changes them after this point.
    void init()
    {
        // The test's authority is unknown to the system, so without this line the good certificate
        // would be refused as well. The untrusted row of secureSends() takes it back.
        SupportMailer::SetExtraTrustedCertificatesForTesting(m_authority);
        // A computer without a full name: the greeting names the address.
        SupportMailer::SetMachineNameForTesting(QString());
    }
    // Runs after each row, also when a check has failed and the test returned early. The overrides
    // belong to the program's classes and not to a fixture, so one left behind would change the
    // tests that follow.
    void cleanup()
    {
        SupportMailer::SetExtraTrustedCertificatesForTesting({});
        Support::PasswordKeeper::SetBackendForTesting(std::nullopt);
        SupportMailer::SetReplyTimeLimitForTesting(0);
        frmSupport::SetConnectionCountForTesting(nullptr);
        frmPasswordPrompt::SetShownHook(nullptr);
        SupportMailer::SetHostNamesForTesting({});
        SupportMailer::SetMachineNameForTesting(std::nullopt);
        CodeMod::SetTodayForTesting(std::nullopt);
    }

    // The whole send against a real SMTP server: one message, headers and
    // body byte for byte (dot lines, UTF-8), the envelope, the status list,
    // the thank-you, the repeat question, and Server.txt on closing.
    void sendsOneMessageIntact()
    {
        // The sink has to be running before the data files are written, because its port goes into
        // Server.txt.
        SinkServer sink;
        QVERIFY(sink.start());
        Fixture f;
        // Fixes the day in the Date header to a Monday in March. The clock time isn't fixed, so
        // the pattern below accepts any digits there.
        CodeMod::SetTodayForTesting(QDate(2024, 3, 4));
        const QString server = QStringLiteral("127.0.0.1:%1").arg(sink.port);
        // The entries are written with spaces around them, so the checks below show that they are
        // trimmed on loading.
        f.p.writeDataLines("Server.txt", {"  Ann Writer ", "ann@example.org ", server + " "});
        f.p.writeDataLines("ServerSecurity.txt", {"None"});
        // A line with a lone dot would end the message early if it weren't doubled, and a line
        // beginning with a dot would lose it. The accents and the check mark need eight bits or an
        // encoding, and the empty line has to survive inside the body.
        const QString body = QStringLiteral("Hello there,\n.\n.start of a line\nna\u00efve caf\u00e9 \u2713\n\nEnd");
        QVERIFY(f.open([&](frmSupport& form) {
            QCOMPARE(form.lblControlBar->text(), QString("  E-mail Support (Preformatted)"));
            QCOMPARE(form.txtUsersName->text(), QString("Ann Writer"));
            QCOMPARE(form.txtMailServerAddress->text(), server);
            QCOMPARE(form.cboSecurity->currentText(), QString("None (25, local servers only)"));
            QVERIFY(!form.txtPassword->isEnabled());
            QVERIFY(!form.changed());
            // The click goes to the label and not to the radio button, to show that the caption
            // chooses the option as well.
            QTest::mouseClick(form.lblOptionChoice[1], Qt::LeftButton);
            QVERIFY(form.optSubject[1]->isChecked());
            form.rtfBox->setPlainText(body);
            // The click returns when the send has ended, since the window waits in an event loop
            // of its own. The results can be compared right away.
            form.cmdSendNow->click();

            QCOMPARE(form.statusLines(), AllSentStatus);
            QCOMPARE(f.boxes.shown.last().message, ThankYou);
            QCOMPARE(form.statusFrameHeight(), frmSupport::StatusHeightEnded);
            QVERIFY(!form.cmdCancelSend->isEnabled());
            QVERIFY(closeButtonShows(form));
            // The control frame stays disabled as long as the status frame is showing. The second
            // send below is therefore preceded by closing it.
            QVERIFY(!form.fraControl->isEnabled());

            // A second send asks first; No (the default) sends nothing.
            const int before = int(f.boxes.shown.size());
            form.cmdHideStatusFrame->click();
            QVERIFY(form.fraStatus->isHidden());
            QVERIFY(form.fraControl->isEnabled());
            // No answer is set, so the recorder gives the box's default. The count rises by
            // exactly one: a send that went through would have added the thank-you too.
            form.cmdSendNow->click();
            QCOMPARE(f.boxes.shown.size(), before + 1);
            QCOMPARE(f.boxes.shown.last().title, QString("Repeat Send?"));
            QCOMPARE(f.boxes.shown.last().buttons, MessageBox::vbYesNo + MessageBox::vbDefaultButton2);
        }));

        // One file after two clicks on Send: the second, answered with No, delivered nothing.
        QCOMPARE(sink.messages(), QStringList{"msg1.eml"});
        const QJsonObject envelope = sink.envelope(1);
        QCOMPARE(envelope["mail_from"].toString(), QString("ann@example.org"));
        QCOMPARE(envelope["rcpt_tos"].toVariant().toStringList(), QStringList{"support@quillbox.example"});
        QCOMPARE(envelope["helo"].toString(), QString("[127.0.0.1]"));
        QCOMPARE(envelope["mail_options"].toVariant().toStringList(), QStringList{"BODY=8BITMIME"});

        // The headers as RFC 5322 wants them, read back by a standard parser.
        const QByteArray content = sink.content(1);
        // The cut keeps the last header's CR LF but not the empty line. For "A\r\nB\r\n\r\n" that
        // leaves "A\r\nB\r\n", which splits into "A\r", "B\r" and an empty piece; the empty one is
        // removed. Each line keeps its "\r", which the patterns below require.
        QList<QByteArray> head = content.left(content.indexOf("\r\n\r\n") + 2).split('\n');
        head.removeLast();
        // Regular expressions, one for each header in the order sent; a header added, dropped or
        // moved makes the test fail. The Message-ID has 36 characters of hexadecimal digits and
        // hyphens before the sender's own domain.
        const QStringList patterns{
            "From: \"Ann Writer\" <ann@example\\.org>",
            "Date: Mon, 04 Mar 2024 \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}",
            QString("X-Mailer: QB %1:%2:%3").arg(QBX_VERSION_MAJOR).arg(QBX_VERSION_MINOR).arg(QBX_VERSION_PATCH),
            "To: \"Programming Section\" <support@quillbox\\.example>",
            "Subject: Bug Found",
            "Message-ID: <[0-9a-f-]{36}@example\\.org>",
            "MIME-Version: 1\\.0",
            "Content-Type: text/plain; charset=utf-8",
            "Content-Transfer-Encoding: 8bit"}; // the server offers 8BITMIME
        QCOMPARE(head.size(), patterns.size());
        for (int i = 0; i < patterns.size(); ++i)
            QVERIFY2(QRegularExpression("^" + patterns[i] + "\r$").match(QString::fromUtf8(head[i])).hasMatch(), head[i].constData());
        QCOMPARE(envelope["from"].toVariant().toStringList(), (QStringList{"Ann Writer", "ann@example.org"}));
        QCOMPARE(envelope["to"].toVariant().toStringList(), (QStringList{"Programming Section", "support@quillbox.example"}));
        QCOMPARE(envelope["date_offset"].toInt(), QDateTime::currentDateTime().offsetFromUtc());
        QCOMPARE(envelope["defects"].toArray().size(), 0);
        // The program ends the last body line and adds an empty one before the closing dot, hence
        // two newlines more than were typed.
        QCOMPARE(envelope["body"].toString(), body + "\n\n");
        // Closed after sending: no question, the entries saved trimmed, each with one space.
        QCOMPARE(readBytes(f.p.dataPath("Server.txt")), ("Ann Writer \r\nann@example.org \r\n" + server + " \r\n").toUtf8());
    }

    void conversationFailures_data()
    {
        QTest::addColumn<QStringList>("replies");
        // The reply time limit in milliseconds. Rows that aren't about waiting pass 0, the value
        // cleanup() uses to take the override away.
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QString>("boxText");

        // The four replies answer the connection, EHLO, MAIL FROM and RCPT TO in turn, so the
        // refusal falls on the recipient and the list stops after "To Address:  Sent". The box
        // quotes the server's line without its line end.
        QTest::newRow("550 to the recipient")
            << QStringList{"220 ready\r\n", "250 hi\r\n", "250 ok\r\n", "550 5.1.1 No such user\r\n"} << 0
            << QStringList{"Connect:  Attempting", "Connect:  OK", "Greeting:  Sent", "Greeting:  OK", "From Address:  Sent",
                           "From Address:  OK", "To Address:  Sent", "", "Unexpected return-value.", "Winsock Closed",
                           "Process Canceled", "** Send Failed **"}
            << "Unexpected Response Received"
            << "Unexpected message returned from server:\n550 5.1.1 No such user\n\nSend Aborted.";
        // The connection is accepted, yet "Connect:  OK" is missing: that line waits for the
        // server's 220, and the box names 220 as the code that never came.
        QTest::newRow("a server that never answers")
            << QStringList{} << 300
            << QStringList{"Connect:  Attempting", "", "Process timed-out.", "Winsock Closed", "Process Canceled", "** Send Failed **"}
            << "Unexpected Response Received"
            << "       SMTP process timed-out.  Please check your ''Mail Server's'' address and your e-mail address.\n"
               "Sent:  220\nReceived: ";
        // One step further than the row above: the greeting has come, EHLO gets no answer, and the
        // box names 250 as the code waited for.
        QTest::newRow("silence after the greeting")
            << QStringList{"220 ready\r\n"} << 300
            << QStringList{"Connect:  Attempting", "Connect:  OK", "Greeting:  Sent", "", "Process timed-out.", "Winsock Closed",
                           "Process Canceled", "** Send Failed **"}
            << "Unexpected Response Received"
            << "       SMTP process timed-out.  Please check your ''Mail Server's'' address and your e-mail address.\n"
               "Sent:  250\nReceived: ";
        // A refused greeting in the window's words with the server's line:
        // at EHLO and HELO, refused outright, or held until RCPT TO as a
        // strict server does by default.
        const QString refusedText = QStringLiteral(
            "       Your mail server refused the program's greeting, in which this computer names itself by its address "
            "''[127.0.0.1]'', having no full Internet name, so the message wasn't sent.  Please check your ''Mail Server's'' "
            "address: the server your provider names for sending mail, with ''STARTTLS (587)'' or ''TLS (465)'' and your "
            "password, takes mail from any computer.\n\n");
        const QString need = QStringLiteral("504 5.5.2 <[127.0.0.1]>: Helo command rejected: need fully-qualified hostname");
        // The closing lines shared by the three refusals below. Rows differ just in how far the
        // conversation got before them.
        const QStringList refusedEnd{"", "Greeting refused.", "Winsock Closed", "Process Canceled", "** Send Failed **"};
        // The 504 to EHLO makes the program try HELO, so "Greeting:  Sent" stands twice. The
        // refusal counts after the second 504.
        QTest::newRow("greeting refused at EHLO and HELO")
            << QStringList{"220 ready\r\n", need + "\r\n", need + "\r\n"} << 0
            << QStringList{"Connect:  Attempting", "Connect:  OK", "Greeting:  Sent", "Greeting:  Sent"} + refusedEnd
            << "Greeting Refused" << refusedText + need;
        // A 550 to EHLO ends the send at once, without an attempt at HELO: one "Greeting:  Sent",
        // and the script needs no third reply.
        QTest::newRow("greeting refused outright")
            << QStringList{"220 ready\r\n", "550 5.7.1 Go away\r\n"} << 0
            << QStringList{"Connect:  Attempting", "Connect:  OK", "Greeting:  Sent"} + refusedEnd << "Greeting Refused"
            << refusedText + "550 5.7.1 Go away";
        // The greeting was accepted with 250, and the complaint about it comes in answer to the
        // recipient. The first row is refused at the same step for its recipient and gets the
        // general box, so the program has to tell the two replies apart.
        QTest::newRow("greeting refused at RCPT TO")
            << QStringList{"220 ready\r\n", "250 hi\r\n", "250 ok\r\n", need + "\r\n"} << 0
            << QStringList{"Connect:  Attempting", "Connect:  OK", "Greeting:  Sent", "Greeting:  OK", "From Address:  Sent",
                           "From Address:  OK", "To Address:  Sent"} +
                   refusedEnd
            << "Greeting Refused" << refusedText + need;
        // Multi-line replies, a reply in two packets and a lower code that
        // is passed over all end in a message sent.
        QTest::newRow("multi-line, split and passed-over replies")
            << QStringList{"220-first line\r\n220 second line\r\n", "250-hello\r\n250-SIZE 1000\r\n250 HELP\r\n", "25|0 ok\r\n",
                           "251 forwarding\r\n250 ok\r\n", "354 go ahead\r\n", "250 queued\r\n", "221 bye\r\n"}
            << 0 << AllSentStatus << "Quillbox" << ThankYou;
    }

    void conversationFailures()
    {
        QFETCH(QStringList, replies);
        QFETCH(int, limit);
        QFETCH(QStringList, status);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxText);
        // A single script, so a second connection would get no replies. The count at the end shows
        // that the program didn't try again by itself.
        ScriptedServer server({replies});
        SupportMailer::SetReplyTimeLimitForTesting(limit);
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("localhost:%1").arg(server.port()));
            // Removes the subject notice that fillIn() may have brought up, so that the one box
            // counted below is the result of the send.
            f.boxes.shown.clear();
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), status);
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].title, boxTitle);
            QCOMPARE(f.boxes.shown[0].message, boxText);
            QCOMPARE(form.statusFrameHeight(), frmSupport::StatusHeightEnded);
            QVERIFY(!form.cmdCancelSend->isEnabled());
        }));
        QCOMPARE(server.connections, 1);
    }

    // A server that refuses the connection ends the wait at once.
    void refusedConnection()
    {
        // The port was free a moment ago and nothing listens on it, so the system rejects the
        // connection by itself.
        const quint16 port = freePort();
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("127.0.0.1:%1").arg(port));
            f.boxes.shown.clear();
            form.cmdSendNow->click();
            const QStringList lines = form.statusLines();
            // The first two and the last three lines are the program's own and compared exactly.
            // The third is the error text that comes with the failure, so it is just searched for
            // "refused".
            QCOMPARE(lines.mid(0, 2), (QStringList{"Connect:  Attempting", "Connect:  ** ERROR **"}));
            QVERIFY(lines.value(2).contains("refused", Qt::CaseInsensitive));
            QCOMPARE(lines.mid(3), (QStringList{"Winsock Closed", "Process Canceled", "** Send Failed **"}));
            // The failure is told in the status list alone, unlike the refusals within a
            // conversation, which also open a box.
            QVERIFY(f.boxes.shown.isEmpty());
            QVERIFY(closeButtonShows(form));
        }));
    }

    // Cancel during a wait: the cancel lines, no message; a new send then
    // starts afresh on a new connection and goes through.
    void cancelThenSendAgain()
    {
        // The first script is empty, which keeps the first send waiting for a greeting. The second
        // carries a whole send through, so it works only if the program opens a new connection and
        // starts from the beginning.
        ScriptedServer server({{}, {"220 a\r\n", "250 b\r\n", "250 c\r\n", "250 d\r\n", "354 e\r\n", "250 f\r\n", "221 g\r\n"}});
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("127.0.0.1:%1").arg(server.port()));
            f.boxes.shown.clear();
            // The timer has to be set before the click below, because that click doesn't return
            // until the send is over. 300 ms later the window is waiting for the greeting, and the
            // timer runs inside that wait.
            QTimer::singleShot(300, &form, [&form] {
                QVERIFY(form.statusFrameHeight() == frmSupport::StatusHeightSending && !closeButtonShows(form));
                form.cmdCancelSend->click();
            });
            form.cmdSendNow->click();
            // A cancelled send ends without "** Send Failed **", and the check below shows that no
            // box appears either.
            QCOMPARE(form.statusLines(), (QStringList{"Connect:  Attempting", "Winsock Closed", "Process Canceled"}));
            QVERIFY(f.boxes.shown.isEmpty());
            QVERIFY(closeButtonShows(form));
            form.cmdHideStatusFrame->click();
            // No repeat question comes here, since nothing has been sent yet. If it did come, it
            // would get its default answer No, and the full status list wouldn't follow.
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), AllSentStatus);
            QCOMPARE(f.boxes.shown.last().message, ThankYou);
        }));
        QCOMPARE(server.connections, 2);
        QVERIFY(server.received.contains("QUIT\r\n"));
    }

    // A line break or NUL in a box is refused before any byte is sent.
    void injectionRefusedBeforeSending_data()
    {
        // The object name of the input box, which the test looks up with findChild().
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("name") << "txtUsersName" << "Ann\nWriter";
        // Put into MAIL FROM as it stands, this text would close the address early and add a
        // recipient of its own as a second command.
        QTest::newRow("address with a command") << "txtUserEmailAddress" << "ann@example.org>\r\nRCPT TO:<victim@example.net";
        QTest::newRow("server with CR") << "txtMailServerAddress" << "127.0.0.1\rQUIT";
        // The NUL is appended as a QChar because a string literal would end at it.
        QTest::newRow("server with NUL") << "txtMailServerAddress" << QString("127.0.0.1") + QChar(0);
    }

    void injectionRefusedBeforeSending()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        ScriptedServer server({{"220 ready\r\n"}});
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("127.0.0.1:%1").arg(server.port()));
            auto* edit = form.findChild<QLineEdit*>(box);
            // Replaces the good value from fillIn(), so that exactly one box is at fault and the
            // message and the focus can be tied to it.
            edit->setText(text);
            f.boxes.shown.clear();
            form.cmdSendNow->click();
            QCOMPARE(f.boxes.titles(), QStringList{"Input-Data Is Invalid"});
            QVERIFY(f.boxes.shown[0].message.contains("line break"));
            QVERIFY(form.fraStatus->isHidden());
            QCOMPARE(form.focusWidget(), edit);
            // Leaves time for a connection to reach the server, if the program had opened one.
            // Without the wait the zero checked below could just mean that it was too early.
            QTest::qWait(100);
        }));
        QCOMPARE(server.connections, 0);
        QVERIFY(server.received.isEmpty());
    }

    // The inputs are checked in their order, one message at a time, each
    // with its alignment and focus; the subject notice comes the first time
    // and with every suggestion.
    void requiredInputsInOrder()
    {
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            // `fill` supplies one input, and the message is the complaint about the next one still
            // missing. A null `focus` means that the focus isn't checked for that step.
            struct Step {
                std::function<void()> fill;
                QString message;
                int alignment;
                QWidget* focus;
            };
            // The order of the steps is the order of the program's checks, and each step keeps
            // what the earlier ones filled in. The name " " shows that a single space passes the
            // check for a name: the complaint moves on to the address.
            const QList<Step> steps{
                {[] {}, "Please select one of the options for ''Subject.''", MessageBox::AlignCentre, nullptr},
                {[&] { QTest::mouseClick(form.lblOptionChoice[0], Qt::LeftButton); },
                 "Please enter a name into the ''Your Name'' box.", MessageBox::AlignCentre, form.txtUsersName},
                {[&] { form.txtUsersName->setText(" "); },
                 "        Please enter a valid e-mail address into the ''E-mail Address'' box.", MessageBox::AlignLeft,
                 form.txtUserEmailAddress},
                {[&] { form.txtUserEmailAddress->setText("a@b.example"); }, "Please enter your mail server's address.",
                 MessageBox::AlignCentre, form.txtMailServerAddress},
                {[&] { form.txtMailServerAddress->setText("127.0.0.1:1"); }, "Please enter your message before ''sending.''",
                 MessageBox::AlignCentre, form.rtfBox},
            };
            for (const Step& step : steps) {
                step.fill();
                // Cleared after filling, because the step that chooses the subject brings up the
                // notice, which isn't part of the count.
                f.boxes.shown.clear();
                form.cmdSendNow->click();
                QCOMPARE(f.boxes.shown.size(), 1);
                QCOMPARE(f.boxes.shown[0].title, QString("Input-Data Is Missing"));
                QCOMPARE(f.boxes.shown[0].message, step.message);
                QCOMPARE(f.boxes.shown[0].alignment, step.alignment);
                if (step.focus)
                    QCOMPARE(form.focusWidget(), step.focus);
            }
            QVERIFY(form.fraStatus->isHidden());

            // The notice: shown once for the first choice above; not for
            // another plain subject; again for each suggestion.
            f.boxes.shown.clear();
            QTest::mouseClick(form.lblOptionChoice[1], Qt::LeftButton);
            QCOMPARE(form.subject(), 1);
            QVERIFY(f.boxes.shown.isEmpty());
            // Suggestion, plain subject, suggestion: the notice comes for the first and the third
            // click and not for the second, which makes two.
            form.optSubject[2]->click();
            form.optSubject[0]->click();
            form.optSubject[2]->click();
            QCOMPARE(f.boxes.shown.size(), 2);
            QVERIFY(f.boxes.shown[0].message.contains("property of the program's maker or its assigns"));
        }));
    }

    void noConnection_data()
    {
        // The answer given to the first box. The number of boxes depends on it: No leads to a
        // plain statement, Yes to a second look for a connection.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("last");
        QTest::newRow("No") << int(MessageBox::vbNo) << QStringList{"Internet Connection Not Found", "Quillbox"}
                            << "      The forn's contents can't be sent until a connection is established.";
        QTest::newRow("Yes, still none") << int(MessageBox::vbYes)
                                         << QStringList{"Internet Connection Not Found", "Internet Connection Not Found"}
                                         << "Connection still not found.  Form wasn't sent.";
    }

    void noConnection()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, titles);
        QFETCH(QString, last);
        ScriptedServer server({{"220 ready\r\n"}});
        // The replaced count reports no connection each time it is asked, so the second look after
        // Yes finds none either. cleanup() takes the replacement out.
        frmSupport::SetConnectionCountForTesting([] { return 0; });
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("127.0.0.1:%1").arg(server.port()));
            f.boxes.shown.clear();
            f.boxes.answer(answer);
            form.cmdSendNow->click();
            QCOMPARE(f.boxes.titles(), titles);
            QVERIFY(f.boxes.shown[0].message.endsWith("\n      Do you want to connect to the internet now?"));
            QCOMPARE(f.boxes.shown.last().message, last);
            QVERIFY(form.fraStatus->isHidden());
        }));
        // The server was there and would have answered. The count of 0 shows that the question
        // about the connection stops the send before any attempt.
        QCOMPARE(server.connections, 0);
    }

    // Server.txt missing: empty boxes; closing after typing asks, Yes keeps
    // the window, No saves and closes; the next opening loads the entries.
    void closingQuestionAndSavedEntries()
    {
        Fixture f;
        QVERIFY(!QFile::exists(f.p.dataPath("Server.txt")));
        QVERIFY(f.open([&](frmSupport& form) {
            QVERIFY(form.txtUsersName->text().isEmpty() && form.txtMailServerAddress->text().isEmpty());
            QCOMPARE(form.cboSecurity->currentText(), QString("STARTTLS (587)"));
            QCOMPARE(form.txtPassword->echoMode(), QLineEdit::Password);
            QVERIFY(!form.changed());
            form.txtUsersName->setText("  Ann  ");
            form.txtMailServerAddress->setText("mail.example.net:2525");
            // Yes here means staying: the window stays open after a second box, and nothing has
            // been saved yet. The answer has to be set before the click, which runs through both
            // boxes.
            f.boxes.answer(MessageBox::vbYes);
            form.cmdExit->click();
            QCOMPARE(f.boxes.titles(), (QStringList{"Message Not Forwarded", "Quillbox"}));
            QVERIFY(frmSupport::instance());
            QVERIFY(!QFile::exists(f.p.dataPath("Server.txt")));
            f.boxes.shown.clear();
            f.boxes.answer(MessageBox::vbNo);
            form.cmdExit->click();
            QCOMPARE(f.boxes.titles(), QStringList{"Message Not Forwarded"});
        }));
        // The name is trimmed and gets one space; the address left empty becomes a line with just
        // that space. The port typed after the server stays part of the entry.
        QCOMPARE(readBytes(f.p.dataPath("Server.txt")), QByteArray("Ann \r\n \r\nmail.example.net:2525 \r\n"));
        // Three lines: the security choice, the mark for remembering the password, and the login.
        // The last two are empty here.
        QCOMPARE(readBytes(f.p.dataPath("ServerSecurity.txt")), QByteArray("STARTTLS\r\n\r\n\r\n"));
        f.boxes.shown.clear();
        QVERIFY(f.open([&](frmSupport& form) {
            // Changing the security choice alone already counts as a change that calls for the
            // closing question, and it is saved as "TLS".
            form.cboSecurity->setCurrentIndex(1);
            QVERIFY(form.changed());
            f.boxes.answer(MessageBox::vbNo);
        }));
        QCOMPARE(readBytes(f.p.dataPath("ServerSecurity.txt")), QByteArray("TLS\r\n\r\n\r\n"));
        f.boxes.shown.clear();
        // The third opening changes nothing, so open() can close the window without a question.
        // That is checked below by the empty record.
        QVERIFY(f.open([&](frmSupport& form) {
            QCOMPARE(form.cboSecurity->currentText(), QString("TLS (465)"));
            QCOMPARE(form.txtUsersName->text(), QString("Ann"));
            QCOMPARE(form.txtUserEmailAddress->text(), QString());
            QCOMPARE(form.txtMailServerAddress->text(), QString("mail.example.net:2525"));
            QVERIFY(!form.changed());
        }));
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // What a standard server refuses or a standard reader misreads: a long
    // pasted line (the server's limit is 1,000 octets with CR LF), names
    // that need quoting or encoding. Each goes through intact.
    void messagesReadIntactByAStandardServer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("body");
        // 20 characters taken 65 times plus 5 make 1,305. With "Last." the line has 1,310, well
        // above the 998 that fit into 1,000 octets beside CR LF, so it can't go out as it is.
        const QString pasted = QString("A pasted paragraph. ").repeated(65) + "End.!"; // 1,305
        QTest::newRow("1,311-character line") << "Ann Writer" << ("Before\n" + pasted + "Last.\nAfter");
        // The name holds quotes and a backslash, which have to be escaped inside a quoted name.
        // The body has a dot at the start of a line, "=" signs, which quoted-printable uses
        // itself, and two spaces at a line's end, which would be lost unless encoded.
        QTest::newRow("2,000 characters, non-ASCII, dots, '=' and trailing space")
            << "Ann \"Quill\" Writer\\"
            << ("." + QString("caf\u00e9 = \u2713 ").repeated(222) + "x  \n.\nshort");
        // A name outside ASCII has to travel as encoded words. The body is one word, so a method
        // that breaks lines at spaces would find no place to do it.
        QTest::newRow("non-ASCII name, long line of one word")
            << QString("\u00c5sa \u00d6deg\u00e5rd \u65e5\u672c\u8a9e")
            << QString("w").repeated(2000);
    }

    void messagesReadIntactByAStandardServer()
    {
        QFETCH(QString, name);
        QFETCH(QString, body);
        SinkServer sink;
        QVERIFY(sink.start());
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("127.0.0.1:%1").arg(sink.port), body);
            form.txtUsersName->setText(name);
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), AllSentStatus);
        }));
        QCOMPARE(sink.messages(), QStringList{"msg1.eml"});
        // Splitting at "\n" leaves the CR on each line, so 999 stands for 998 characters and the
        // CR.
        for (const QByteArray& line : sink.content(1).split('\n'))
            QVERIFY(line.size() <= 999);
        const QJsonObject message = sink.envelope(1);
        // The sink's parser has decoded the sender and the body, so comparing them with what was
        // typed shows that the encoding can be undone without loss.
        QCOMPARE(message["from"].toVariant().toStringList(), (QStringList{name, "ann@example.org"}));
        QCOMPARE(message["body"].toString(), body + "\n\n");
        QCOMPARE(message["defects"].toArray().size(), 0);
    }

    // Alt+C ("&Close PopUp Window", out of sight below the shorter status
    // frame) while a send waits stops the connection as cancelling does.
    void altCStopsAWaitingSend()
    {
        ScriptedServer server(QList<QStringList>{QStringList{}});
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("127.0.0.1:%1").arg(server.port()));
            f.boxes.shown.clear();
            // The key goes to the window as a shortcut and reaches the button although it lies
            // outside the visible part of the frame. As the click below blocks, it is sent from a
            // timer while the send waits.
            QTimer::singleShot(300, &form, [&form] { QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier); });
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), (QStringList{"Connect:  Attempting", "Winsock Closed", "Process Canceled"}));
            // Besides stopping the send, this button also closes the status frame, so the controls
            // are usable again at once.
            QVERIFY(form.fraStatus->isHidden());
            QVERIFY(form.fraControl->isEnabled());
            QVERIFY(f.boxes.shown.isEmpty());
            // The server's side learns of the close through the event loop, so the check is
            // repeated until the count arrives.
            QTRY_COMPARE(server.disconnections, 1);
        }));
        QCOMPARE(server.connections, 1);
    }

    // EHLO first, HELO only when EHLO is refused; 8BITMIME used only when
    // the server lists it, else the body goes in seven bits.
    void greetingAndEightBit_data()
    {
        QTest::addColumn<QString>("greetingReply");
        QTest::addColumn<QByteArray>("commands");
        QTest::addColumn<QByteArray>("transfer");
        QTest::addColumn<QByteArray>("bodyLine");
        // The same text as it looks in quoted-printable: each octet of the UTF-8 form outside
        // ASCII becomes "=" and two hexadecimal digits, two octets for the accented letter and
        // three for the check mark.
        const QByteArray qp = "quoted-printable", qpLine = "caf=C3=A9 =E2=9C=93";
        const QByteArray eightBitLine = QStringLiteral("caf\u00e9 \u2713").toUtf8();
        QTest::newRow("8BITMIME offered") << "250-hello\r\n250-8BITMIME\r\n250 HELP\r\n"
                                          << QByteArray("EHLO [127.0.0.1]\r\nMAIL FROM:<ann@example.org> BODY=8BITMIME\r\n")
                                          << QByteArray("8bit") << eightBitLine;
        QTest::newRow("8BITMIME not offered") << "250-hello\r\n250 SIZE 1000\r\n"
                                              << QByteArray("EHLO [127.0.0.1]\r\nMAIL FROM:<ann@example.org>\r\n") << qp << qpLine;
        // The "|" separates two replies here: 502 answers EHLO and 250 answers the HELO that
        // follows. A HELO reply lists no extensions, so the body has to go in seven bits.
        QTest::newRow("EHLO refused") << "502 5.5.2 Command unrecognized\r\n|250 hi\r\n"
                                      << QByteArray("EHLO [127.0.0.1]\r\nHELO [127.0.0.1]\r\nMAIL FROM:<ann@example.org>\r\n") << qp
                                      << qpLine;
    }

    void greetingAndEightBit()
    {
        QFETCH(QString, greetingReply);
        QFETCH(QByteArray, commands);
        QFETCH(QByteArray, transfer);
        QFETCH(QByteArray, bodyLine);
        // A refused EHLO takes two replies: the "|" here is a reply's end.
        QStringList script{"220 ready\r\n"};
        // Adds one entry for a server that accepts EHLO and two for one that refuses it, so the
        // replies after it line up with MAIL FROM in both cases.
        script << greetingReply.split('|');
        script << QStringList{"250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 queued\r\n", "221 bye\r\n"};
        ScriptedServer server({script});
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("localhost:%1").arg(server.port()), QStringLiteral("caf\u00e9 \u2713"));
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines().last(), QString("End Status:  Mail Sent"));
            // "EHLO" doesn't contain "HELO", so the count of HELO is 0 or 1 and the number of
            // greetings expected is 1 or 2.
            QCOMPARE(form.statusLines().count("Greeting:  Sent"), commands.count("HELO") + 1);
        }));
        QVERIFY2(server.received.startsWith(commands), server.received.constData());
        // The header is followed directly by the empty line and the body. The check therefore also
        // fixes Content-Transfer-Encoding as the last header.
        QVERIFY(server.received.contains("\r\nContent-Transfer-Encoding: " + transfer + "\r\n\r\n" + bodyLine + "\r\n"));
    }

    // Each security choice against a real server that wants a login, and
    // each way it can end: sent, or stopped with the window's own words and
    // nothing delivered.
    void secureSends_data()
    {
        QTest::addColumn<int>("security");
        QTest::addColumn<QStringList>("sinkOptions");
        // False leaves the test's authority out of the trusted ones for that row.
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("status");
        // Empty in the rows that are meant to succeed; secureSends() decides by it which set of
        // checks applies.
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QString>("boxText"); // a part of the box's text

        const QString login = Login + ":" + Password;
        const QStringList startTls{"--security", "starttls", "--cert", cert("good"), "--login", login};
        const QStringList implicit{"--security", "implicit", "--cert", cert("good"), "--login", login};
        // These lines follow the first eight of the successful list. "Login:  OK" is missing, and
        // nothing about the addresses appears.
        const QStringList failedLogin{"Login:  Sent", "", "Login refused.", "Winsock Closed", "Process Canceled", "** Send Failed **"};
        const int starttls = int(Support::Security::StartTls), tls = int(Support::Security::ImplicitTls),
                  none = int(Support::Security::None);
        QTest::newRow("STARTTLS, AUTH PLAIN") << starttls << startTls << true << Password << SecureSentStatus(true) << "" << "";
        QTest::newRow("TLS, AUTH PLAIN") << tls << implicit << true << Password << SecureSentStatus(false) << "" << "";
        // Without PLAIN the server has just AUTH LOGIN to offer, which the two extra status lines
        // show.
        QTest::newRow("TLS, AUTH LOGIN only") << tls << (implicit + QStringList{"--exclude", "PLAIN"}) << true << Password
                                              << SecureSentStatus(false, true) << "" << "";
        // The typed password differs from the sink's. The conversation is the same as in the first
        // row up to the answer to the login, so the expected list is its first eight lines plus
        // the failure.
        QTest::newRow("wrong password (535)")
            << starttls << startTls << true << "wrong" << (SecureSentStatus(true).mid(0, 8) + failedLogin) << "Login Refused"
            << "unless the ''Login'' box holds another) or your password is wrong";
        // The server accepts the greeting and objects to the sender's address, so the list stops
        // after "From Address:  Sent". The typed password isn't used with this choice.
        QTest::newRow("None to a server that wants STARTTLS (530)")
            << none << startTls << true << Password
            << QStringList{"Connect:  Attempting", "Connect:  OK", "Greeting:  Sent", "Greeting:  OK", "From Address:  Sent", "",
                           "Login required.", "Winsock Closed", "Process Canceled", "** Send Failed **"}
            << "Login Required" << "Please choose ''STARTTLS (587)'' or ''TLS (465)''";
        // A sink without options offers no STARTTLS. The send has to stop there and not go on
        // unencrypted, so no "Login:" line appears.
        QTest::newRow("no STARTTLS offered")
            << starttls << QStringList{} << true << Password
            << QStringList{"Connect:  Attempting", "Connect:  OK", "Greeting:  Sent", "Greeting:  OK", "",
                           "Secure connection not offered.", "Winsock Closed", "Process Canceled", "** Send Failed **"}
            << "Secure Connection Not Offered" << "no password left this computer";
        // With TLS from the first byte, the certificate is judged before the server can greet, so
        // the error stands at the connection step.
        const QStringList certRefusedTls{"Connect:  Attempting", "Connect:  ** ERROR **", "", "Certificate refused.",
                                         "Winsock Closed", "Process Canceled", "** Send Failed **"};
        // With STARTTLS the connection and the first greeting are already done in plain text, so
        // the error stands at the step that switches to TLS.
        const QStringList certRefusedStartTls{"Connect:  Attempting",           "Connect:  OK", "Greeting:  Sent", "Greeting:  OK",
                                              "Secure Connection:  Sent",       "Secure Connection:  ** ERROR **",
                                              "",                               "Certificate refused.", "Winsock Closed",
                                              "Process Canceled",               "** Send Failed **"};
        QTest::newRow("certificate for another host (TLS)")
            << tls << QStringList{"--security", "implicit", "--cert", cert("wronghost"), "--login", login} << true << Password
            << certRefusedTls << "Certificate Not Accepted" << "certificate was issued for another host.";
        QTest::newRow("expired certificate (STARTTLS)")
            << starttls << QStringList{"--security", "starttls", "--cert", cert("expired"), "--login", login} << true << Password
            << certRefusedStartTls << "Certificate Not Accepted" << "certificate has expired.";
        // The certificate is the good one from the rows that succeed. What makes it fail is that
        // the authority behind it isn't known.
        QTest::newRow("authority not trusted (TLS)") << tls << implicit << false << Password << certRefusedTls
                                                     << "Certificate Not Accepted" << "authority this computer trusts";
    }

    void secureSends()
    {
        QFETCH(int, security);
        QFETCH(QStringList, sinkOptions);
        QFETCH(bool, trusted);
        QFETCH(QString, password);
        QFETCH(QStringList, status);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxText);
        // init() has made the authority trusted for every row, so this one takes it out again.
        if (!trusted)
            SupportMailer::SetExtraTrustedCertificatesForTesting({});
        SinkServer sink;
        QVERIFY(sink.start(sinkOptions));
        Fixture f;
        // 400 times 5 characters in one line is beyond the line limit, so the body goes out as
        // quoted-printable even if the server takes eight bits. The second line begins with a dot,
        // which has to arrive once.
        const QString body = QString("caf\u00e9 ").repeated(400) + "\n.end";
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("localhost:%1").arg(sink.port), body, Support::Security(security));
            form.txtPassword->setText(password);
            f.boxes.shown.clear();
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), status);
            QVERIFY(form.txtPassword->text().isEmpty()); // asked for again at the next send
            if (boxTitle.isEmpty()) {
                QCOMPARE(f.boxes.shown.last().message, ThankYou);
            } else {
                // Exactly one box, and its title tells the reasons apart. Of its text just a part
                // is compared, so the rest can be reworded.
                QCOMPARE(f.boxes.titles(), QStringList{boxTitle});
                QVERIFY2(f.boxes.shown[0].message.contains(boxText), qPrintable(f.boxes.shown[0].message));
            }
            for (const MessageBox::Shown& box : f.boxes.shown)
                QVERIFY(!box.message.contains(Password));
            for (const QString& line : form.statusLines())
                QVERIFY(!line.contains(Password));
        }));
        // For a refused send the sink's folder has to be empty: a message that got through in
        // spite of the error shown would be found here.
        if (boxTitle.isEmpty()) {
            QCOMPARE(sink.messages(), QStringList{"msg1.eml"});
            const QJsonObject message = sink.envelope(1);
            QVERIFY(message["tls"].toBool());
            QCOMPARE(message["login"].toString(), Login);
            QCOMPARE(message["body"].toString(), body + "\n\n");
        } else {
            QVERIFY(sink.messages().isEmpty());
        }
        // The password is in no file of the data folder.
        QDirIterator files(f.p.dataPath(QString()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // Hidden files and subfolders are included, and each file is searched for each form of the
        // password. The name of the file is given when one is found.
        while (files.hasNext()) {
            const QByteArray bytes = readBytes(files.next());
            for (const QByteArray& form : passwordForms())
                QVERIFY2(!bytes.contains(form), qPrintable(files.filePath()));
        }
    }

    // What goes out before TLS: EHLO and STARTTLS, then the TLS handshake;
    // no byte of AUTH, and the password in no form on the wire, even though
    // the server lists AUTH before TLS. And a server that offers no STARTTLS
    // gets no login at all.
    void noLoginBeforeTls()
    {
        SinkServer sink;
        QVERIFY(sink.start({"--security", "starttls", "--cert", cert("good"), "--login", Login + ":" + Password}));
        // The program is given the proxy's port and the proxy passes everything on to the sink, so
        // a real STARTTLS takes place while the bytes are recorded.
        RecordingProxy proxy(sink.port);
        // Offers a login but no STARTTLS. A program that just looked for AUTH would send the
        // password here in readable form.
        ScriptedServer plain(QList<QStringList>{{"220 ready\r\n", "250-hello\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n"}});
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("localhost:%1").arg(proxy.port()), "Hi.", Support::Security::StartTls);
            form.txtPassword->setText(Password);
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), SecureSentStatus(true));
            form.cmdHideStatusFrame->click();
            // The same window is used for the second server. The password is typed again because
            // the first send cleared it.
            fillIn(form, QStringLiteral("localhost:%1").arg(plain.port()), "Hi.", Support::Security::StartTls);
            form.txtPassword->setText(Password);
            f.boxes.shown.clear();
            // One message has already been sent from this window, so the repeat question comes
            // first and has to be answered with Yes.
            f.boxes.answer(MessageBox::vbYes);
            form.cmdSendNow->click();
            QCOMPARE(f.boxes.titles(), (QStringList{"Repeat Send?", "Secure Connection Not Offered"}));
        }));
        QCOMPARE(sink.messages().size(), 1);
        const QByteArray& wire = proxy.fromProgram;
        // "STARTTLS\r\n" has ten characters, so the sum is the place of the first byte after it.
        // If the command is missing, -1 + 10 gives 9, which the next line catches.
        const qsizetype tls = wire.indexOf("STARTTLS\r\n") + 10;
        QVERIFY(tls >= 10);
        // Compared from the very first byte, so any command slipped in before STARTTLS would show.
        QCOMPARE(wire.left(tls), QByteArray("EHLO [127.0.0.1]\r\nSTARTTLS\r\n"));
        QCOMPARE(wire.at(tls), '\x16'); // a TLS handshake record follows at once
        for (const QByteArray& form : passwordForms())
            QVERIFY(!wire.contains(form));
        // After the server's list without STARTTLS nothing more is sent to it, neither a login nor
        // a sender.
        QCOMPARE(plain.received, QByteArray("EHLO [127.0.0.1]\r\n"));
    }

    // The login box: shown only where a login applies (not with "None");
    // empty, the login is the e-mail address (the rows above); filled, its
    // text is what AUTH carries. Kept as the third line of
    // ServerSecurity.txt, while Server.txt keeps its three lines.
    void loginBoxReachesAuth()
    {
        // Differs from the e-mail address, so the sink's record shows which of the two was used
        // for the login.
        const QString other = QStringLiteral("writer-7");
        SinkServer sink;
        QVERIFY(sink.start({"--security", "starttls", "--cert", cert("good"), "--login", other + ":" + Password}));
        const QString server = QStringLiteral("localhost:%1").arg(sink.port);
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            QCOMPARE(form.lblLogin->text(), QString("Login:"));
            // With no saved settings the window starts with STARTTLS, a choice that uses a login,
            // so the box is there from the beginning.
            QVERIFY(form.txtLogin->isVisible() && form.txtLogin->text().isEmpty());
            fillIn(form, server, "Hi.", Support::Security::None);
            QVERIFY(!form.txtLogin->isVisible() && !form.lblLogin->isVisible());
            form.cboSecurity->setCurrentIndex(int(Support::Security::StartTls));
            QVERIFY(form.txtLogin->isVisible() && form.lblLogin->isVisible());
            form.txtLogin->setText(other);
            form.txtPassword->setText(Password);
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), SecureSentStatus(true));
        }));
        QCOMPARE(sink.messages().size(), 1);
        // The login comes from the box while the envelope's sender remains the e-mail address.
        QCOMPARE(sink.envelope(1)["login"].toString(), other);
        QCOMPARE(sink.envelope(1)["mail_from"].toString(), Login);
        // The empty second line means that the password isn't to be remembered. It is written
        // nevertheless, which keeps the login on the third line.
        QCOMPARE(readBytes(f.p.dataPath("ServerSecurity.txt")), QByteArray("STARTTLS\r\n\r\nwriter-7\r\n"));
        QCOMPARE(readBytes(f.p.dataPath("Server.txt")), ("Ann Writer \r\nann@example.org \r\n" + server + " \r\n").toUtf8());
        // A new window reads the login back, and having loaded it doesn't count as a change.
        QVERIFY(f.open([&](frmSupport& form) {
            QCOMPARE(form.txtLogin->text(), other);
            QVERIFY(!form.changed());
        }));
    }

    // A server that wants a login, and no password typed or kept: the
    // masked prompt asks once. Its Cancel stops the send as cancelling
    // does, the connection closed and nothing sent after EHLO; a password
    // typed there logs in and is in no file, status line or box.
    void passwordPromptedWhenNoneGiven()
    {
        FakeKeyring keyring; // answers, holds nothing
        keyring.install();
        SinkServer sink;
        QVERIFY(sink.start({"--security", "implicit", "--cert", cert("good"), "--login", Login + ":" + Password}));
        // Two replies are enough: after EHLO the program needs a password, and the prompt is
        // cancelled before another command goes out. The server speaks TLS with the good
        // certificate, so the connection itself is accepted.
        ScriptedServer tls(QList<QStringList>{{"220 ready\r\n", "250-hello\r\n250 AUTH PLAIN LOGIN\r\n"}}, serverTls());
        QStringList prompts;
        QList<QLineEdit::EchoMode> echoes;
        // The hook holds a reference to this variable, so the assignment further down turns the
        // second prompt from Cancel into OK.
        QString answer; // empty: Cancel
        // Called when the prompt is shown. It notes the text and the echo mode for the checks at
        // the end and then presses a button, without which the send would wait for a user.
        frmPasswordPrompt::SetShownHook([&](frmPasswordPrompt* prompt) {
            prompts << prompt->lblPrompt->text();
            echoes << prompt->txtPassword->echoMode();
            if (answer.isEmpty()) {
                prompt->cmdCancel->click();
            } else {
                prompt->txtPassword->insert(answer); // as pasted: keyClicks takes ASCII only
                prompt->cmdOK->click();
            }
        });
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, QStringLiteral("localhost:%1").arg(tls.port()), "Hi.", Support::Security::ImplicitTls);
            f.boxes.shown.clear();
            form.cmdSendNow->click();
            QCOMPARE(prompts.size(), 1);
            // The list ends like a cancelled send, without "** Send Failed **". The prompt comes
            // after the server's greeting, once it is known that a login is wanted.
            QCOMPARE(form.statusLines(), (QStringList{"Connect:  Attempting", "Connect:  OK", "Greeting:  Sent", "Greeting:  OK",
                                                      "Winsock Closed", "Process Canceled"}));
            QVERIFY(f.boxes.shown.isEmpty());
            QVERIFY(closeButtonShows(form));
            QTRY_COMPARE(tls.disconnections, 1);
            form.cmdHideStatusFrame->click();

            answer = Password;
            // Just the server changes. The rest of the form is still filled in, and as nothing has
            // been sent, no repeat question comes.
            form.txtMailServerAddress->setText(QStringLiteral("localhost:%1").arg(sink.port));
            form.cmdSendNow->click();
            QCOMPARE(prompts.size(), 2);
            QCOMPARE(form.statusLines(), SecureSentStatus(false));
            QCOMPARE(f.boxes.shown.last().message, ThankYou);
            QVERIFY(form.txtPassword->text().isEmpty());
            for (const MessageBox::Shown& box : f.boxes.shown)
                QVERIFY(!box.message.contains(Password));
            for (const QString& line : form.statusLines())
                QVERIFY(!line.contains(Password));
        }));
        // Both commands that would follow a greeting, the login and QUIT, are absent.
        QCOMPARE(tls.received, QByteArray("EHLO [127.0.0.1]\r\n"));
        QCOMPARE(tls.connections, 1);
        QCOMPARE(prompts.size(), 2);
        // The prompt names the host without its port, and the e-mail address stands in as the
        // login because the login box is empty.
        QCOMPARE(prompts[0], QString("       Your mail server localhost asks for the password of ann@example.org."));
        QCOMPARE(echoes, (QList<QLineEdit::EchoMode>{QLineEdit::Password, QLineEdit::Password}));
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(sink.envelope(1)["login"].toString(), Login);
        QVERIFY(keyring.entries.isEmpty()); // "Remember password" was off
        QDirIterator files(f.p.dataPath(QString()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QByteArray bytes = readBytes(files.next());
            for (const QByteArray& form : passwordForms())
                QVERIFY2(!bytes.contains(form), qPrintable(files.filePath()));
        }
    }

    // "Remember password": off at first; ticked, the password goes to the
    // keyring after a send that worked (never to a file); the next opening
    // sends with it without showing it; unticked, the keyring forgets it.
    void keyringRemembersWhenAsked()
    {
        SinkServer sink;
        QVERIFY(sink.start({"--security", "starttls", "--cert", cert("good"), "--login", Login + ":" + Password}));
        FakeKeyring keyring;
        keyring.install();
        // The key the program uses for an entry: login and host without the port, so the same
        // server on another port would share it.
        const QString entry = Login + " on localhost";
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            QVERIFY(!form.chkRememberPassword->isChecked());
            QVERIFY(form.chkRememberPassword->isEnabled());
            fillIn(form, QStringLiteral("localhost:%1").arg(sink.port), "First.", Support::Security::StartTls);
            form.txtPassword->setText(Password);
            // Ticked before the send. The entry is checked afterwards, when the server has
            // accepted the password.
            form.chkRememberPassword->click();
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), SecureSentStatus(true));
            QCOMPARE(keyring.entries, (QHash<QString, QString>{{entry, Password}}));
            QVERIFY(form.txtPassword->text().isEmpty());
            // The box stays empty, and this text tells the user that a password is there.
            QCOMPARE(form.txtPassword->placeholderText(), QString("(kept in your keyring)"));
        }));
        QCOMPARE(readBytes(f.p.dataPath("ServerSecurity.txt")), QByteArray("STARTTLS\r\nRemember\r\n\r\n"));
        // The second window finds name, address, server and choices in the saved files. Subject
        // and message aren't saved, so the test supplies just these two and types no password.
        QVERIFY(f.open([&](frmSupport& form) {
            QVERIFY(form.chkRememberPassword->isChecked());
            QVERIFY(form.txtPassword->text().isEmpty());
            QCOMPARE(form.txtPassword->placeholderText(), QString("(kept in your keyring)"));
            form.optSubject[0]->click();
            form.rtfBox->setPlainText("Second.");
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), SecureSentStatus(true));
            // The control frame is disabled until the status frame is closed, so this comes before
            // the next click on a control.
            form.cmdHideStatusFrame->click();
            // Unticking removes the entry at once and not on closing, which the next line checks
            // while the window is still open.
            form.chkRememberPassword->click();
            QVERIFY(keyring.entries.isEmpty());
            QVERIFY(form.txtPassword->placeholderText().isEmpty());
        }));
        QCOMPARE(sink.messages().size(), 2);
        QCOMPARE(sink.envelope(2)["login"].toString(), Login);
        // The mark in the second line is gone, so the next window would start with the box
        // unticked.
        QCOMPARE(readBytes(f.p.dataPath("ServerSecurity.txt")), QByteArray("STARTTLS\r\n\r\n\r\n"));
    }

    // Where no keyring answers, "Remember password" can't be ticked and the
    // password is asked for at each send. The desktop's own keyring is
    // asked too: the test environment has none running.
    void noKeyringAsksAtEachSend_data()
    {
        QTest::addColumn<bool>("desktops");
        // This row uses the test's own keyring, set not to answer; the next one leaves the
        // program's real access to the keyring in place.
        QTest::newRow("a keyring that doesn't answer") << false;
        QTest::newRow("the desktop's keyring") << true;
    }

    void noKeyringAsksAtEachSend()
    {
        QFETCH(bool, desktops);
        FakeKeyring keyring;
        keyring.answers = false;
        if (desktops) {
            // A read with a made-up entry shows whether a keyring answers at all. If one does, the
            // situation this row is about doesn't exist, and the row is skipped instead of
            // failing.
            if (Support::PasswordKeeper::Read(QStringLiteral("(probe)")).keyringAvailable)
                QSKIP("a keyring answers on this desktop");
        } else {
            keyring.install();
        }
        SinkServer sink;
        QVERIFY(sink.start({"--security", "implicit", "--cert", cert("good"), "--login", Login + ":" + Password}));
        Fixture f;
        // The saved settings ask for the password to be remembered, which the window can't do
        // without a keyring and has to take back.
        f.p.writeDataLines("ServerSecurity.txt", {"TLS", "Remember"});
        QVERIFY(f.open([&](frmSupport& form) {
            // The keyring is asked in the background, so the tick may still be there when the
            // window opens. The check is repeated until the answer has arrived.
            QTRY_VERIFY(!form.chkRememberPassword->isChecked()); // once the keyring's answer is in
            QVERIFY(!form.chkRememberPassword->isEnabled());
            fillIn(form, QStringLiteral("localhost:%1").arg(sink.port), "Hi.", Support::Security::ImplicitTls);
            form.txtPassword->setText(Password);
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), SecureSentStatus(false));
            QVERIFY(form.txtPassword->text().isEmpty());
            form.cmdHideStatusFrame->click();
            f.boxes.shown.clear();
            f.boxes.answer(MessageBox::vbYes);
            int prompts = 0;
            // Set after the first send, which had its password typed and needs no prompt. The
            // first send cleared that password, so the second has to ask.
            frmPasswordPrompt::SetShownHook([&prompts](frmPasswordPrompt* prompt) {
                ++prompts;
                prompt->txtPassword->setText(Password);
                prompt->cmdOK->click();
            });
            form.cmdSendNow->click();
            QCOMPARE(prompts, 1);
            // The question whether to send again and the thank-you; the prompt isn't a message box
            // and doesn't appear in this record.
            QCOMPARE(f.boxes.titles(), (QStringList{"Repeat Send?", "Quillbox"}));
            QCOMPARE(form.statusLines(), SecureSentStatus(false));
        }));
        QCOMPARE(sink.messages().size(), 2);
        QVERIFY(keyring.entries.isEmpty());
    }

    // "None (25, local servers only)": a server that isn't on this computer
    // or its local network is refused before anything is sent, before the
    // connection is even tried: the public addresses here can't be reached
    // (a connection tried would end in a time-out), and a name that also
    // resolves to the test server's loopback address leaves the server
    // without a connection. Each address a name resolves to counts.
    void noneOnlyForLocalServers_data()
    {
        QTest::addColumn<QString>("server"); // %1: the test server's port
        QTest::addColumn<bool>("refused");
        // The public addresses come from ranges reserved for documentation and the names end in
        // the reserved ".test", so no row can reach anyone's real server.
        QTest::newRow("loopback v4") << "127.0.0.1:%1" << false;
        QTest::newRow("loopback v6") << "[::1]:%1" << false;
        QTest::newRow("localhost") << "localhost:%1" << false;
        QTest::newRow("a name for loopback") << "mail.home.test:%1" << false;
        QTest::newRow("public v4") << "192.0.2.25:%1" << true;
        QTest::newRow("public v6") << "[2001:db8::25]:%1" << true;
        // Without a port the choice's own would be used. This row has no place for the test
        // server's port, which the test takes into account.
        QTest::newRow("public v4, no port") << "198.51.100.7" << true;
        QTest::newRow("a name for a public address") << "smtp.provider.test:%1" << true;
        // One local address among several isn't enough: a single public one makes the whole name
        // refused.
        QTest::newRow("a name for loopback and a public address") << "mixed.test:%1" << true;
    }

    void noneOnlyForLocalServers()
    {
        QFETCH(QString, server);
        QFETCH(bool, refused);
        const bool v6 = server.startsWith("[::1]");
        // The server listens on the address family the row names; otherwise the IPv6 row would be
        // refused by the system and not by the rule under test.
        ScriptedServer local({{"220 a\r\n", "250 b\r\n", "250 c\r\n", "250 d\r\n", "354 e\r\n", "250 f\r\n", "221 g\r\n"}},
                             std::nullopt, v6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost);
        if (v6 && local.port() == 0)
            QSKIP("no IPv6 loopback here");
        // The names are answered from this table and not by a name server, so the result doesn't
        // depend on the network. cleanup() empties it.
        SupportMailer::SetHostNamesForTesting({{"mail.home.test", {QHostAddress("127.0.0.1")}},
                                               {"smtp.provider.test", {QHostAddress("203.0.113.5")}},
                                               {"mixed.test", {QHostAddress("127.0.0.1"), QHostAddress("2001:db8::25")}}});
        // If a public address were tried after all, the send would end after 300 ms with the
        // time-out lines, which differ from the ones expected below.
        SupportMailer::SetReplyTimeLimitForTesting(300);
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            // The port is filled in just where the row has a place for it; arg() on a text without
            // one would print a warning.
            fillIn(form, server.contains("%1") ? server.arg(local.port()) : server, "Hi.", Support::Security::None);
            f.boxes.shown.clear();
            form.cmdSendNow->click();
            if (refused) {
                // "Connect:  Attempting" appears because the name has to be looked up first. The
                // refusal follows before a connection is opened.
                QCOMPARE(form.statusLines(), (QStringList{"Connect:  Attempting", "", "Server not local.", "Winsock Closed",
                                                          "Process Canceled", "** Send Failed **"}));
                QCOMPARE(f.boxes.titles(), QStringList{"Server Not Local"});
                QVERIFY2(f.boxes.shown[0].message.contains("Please choose ''STARTTLS (587)'' or ''TLS (465)''"),
                         qPrintable(f.boxes.shown[0].message));
            } else {
                QCOMPARE(form.statusLines(), AllSentStatus);
            }
        }));
        // This matters most for the name with two addresses, where the loopback one does have a
        // server that would have answered.
        QCOMPARE(local.connections, refused ? 0 : 1);
    }

    // The addresses "None" takes: loopback, private and link-local, v4, v6
    // and v4 in v6; everything else is public.
    void localAddresses()
    {
        // The values sit on the edges of each range. In the private block that starts with 172, a
        // second part of 15 is out, 16 and 31 are in and 32 is out again. In IPv6, fc and fd are
        // in but fb isn't; link-local runs from fe80 to febf, so fec0 is out. The unspecified and
        // multicast addresses count as not local.
        const QList<std::pair<const char*, bool>> cases{
            {"127.0.0.1", true},       {"127.255.255.254", true}, {"::1", true},           {"10.0.0.1", true},
            {"10.255.255.255", true},  {"172.16.0.1", true},      {"172.31.255.255", true}, {"192.168.0.1", true},
            {"192.168.255.254", true}, {"169.254.10.20", true},   {"fc00::1", true},        {"fd12:3456::1", true},
            {"fe80::1", true},         {"febf::1", true},         {"::ffff:192.168.1.2", true},
            {"172.15.255.255", false}, {"172.32.0.1", false},     {"192.169.0.1", false},   {"11.0.0.1", false},
            {"9.255.255.255", false},  {"8.8.8.8", false},        {"192.0.2.25", false},    {"0.0.0.0", false},
            {"::", false},             {"224.0.0.1", false},      {"fbff::1", false},       {"fec0::1", false},
            {"2001:db8::25", false},   {"::ffff:8.8.8.8", false}};
        // The address itself is the message of a failed check, so the output tells which case it
        // was.
        for (const auto& [text, local] : cases)
            QVERIFY2(Support::IsLocalAddress(QHostAddress(QString::fromLatin1(text))) == local, text);
    }

    // The window's help page sets a provider up with the window's own
    // choices, and no longer sends the user to port 587 without STARTTLS.
    void helpPageSetsUpAProvider()
    {
        Fixture f;
        // Sets up where the help pages are found. It comes before the window's Help button is
        // used.
        CodeMod::CreateHelpPathname();
        QString page;
        QStringList choices;
        QVERIFY(f.open([&](frmSupport& form) {
            // The wording is taken from the window and not repeated here, so renaming a choice
            // without changing the help page makes the test fail.
            for (int i = 0; i < form.cboSecurity->count(); ++i)
                choices << form.cboSecurity->itemText(i);
            form.cmdHelp->click();
            QTRY_VERIFY(frmHelp::instance());
            // simplified() turns line breaks and runs of spaces into single spaces, so a phrase is
            // found even where the page wraps it. The text is copied because the window is closed
            // before it is examined.
            page = frmHelp::instance()->findChild<QTextBrowser*>("rtfTopic")->toPlainText().simplified();
        }));
        // Without this count the loop below would pass with an empty list, for example if the body
        // had returned early.
        QCOMPARE(choices.size(), 3);
        for (const QString& choice : choices)
            QVERIFY2(page.contains(choice), qPrintable(choice));
        for (const char* words : {"Remember password", "keyring", "Certificate Not Accepted", "Login Refused", "Greeting Refused", "465", "587",
                                  "Login:", "Server Not Local", "asks for it in a small Password window"})
            QVERIFY2(page.contains(QLatin1String(words)), words);
        // A server address with this port written after it would mean the old way of setting up;
        // the number by itself is allowed, as part of the STARTTLS choice.
        QVERIFY(!page.contains(":587"));
        QVERIFY(!page.contains("Password Needed")); // the window asks instead
    }

    // The greeting names this computer: its fully qualified name, or the
    // connection's address as a literal when it has none.
    void greetingWords_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("word");
        // A name is used as it stands if it has at least two labels of letters, digits and inner
        // hyphens. In every other row but the next, the address of the connection takes its place,
        // in square brackets.
        QTest::newRow("full name") << "writer.example.org" << "127.0.0.1" << "writer.example.org";
        // The closing dot is dropped because it isn't allowed in a greeting, while capitals are
        // kept.
        QTest::newRow("full name with the root's dot") << "Writer-2.Example.org." << "127.0.0.1" << "Writer-2.Example.org";
        QTest::newRow("short name") << "vm" << "127.0.0.1" << "[127.0.0.1]";
        QTest::newRow("no name") << "" << "192.168.1.20" << "[192.168.1.20]";
        QTest::newRow("localhost") << "localhost" << "127.0.0.1" << "[127.0.0.1]";
        // Has a dot like a full name but says no more than "localhost". The capitals show that the
        // comparison ignores case. An IPv6 address gets the tag "IPv6:" inside the brackets.
        QTest::newRow("localhost.localdomain") << "LocalHost.LocalDomain" << "::1" << "[IPv6:::1]";
        QTest::newRow("underscore") << "my_pc.example.org" << "10.0.0.5" << "[10.0.0.5]";
        QTest::newRow("hyphen at a label's end") << "pc-.example.org" << "10.0.0.5" << "[10.0.0.5]";
        QTest::newRow("empty label") << "pc..example.org" << "10.0.0.5" << "[10.0.0.5]";
        // Four groups of digits with dots would pass for labels, so an address given as the
        // machine's name has to be recognised and put in brackets.
        QTest::newRow("an address, not a name") << "192.168.1.20" << "192.168.1.20" << "[192.168.1.20]";
        // Used as it stands, this name would put a second command on the wire right after EHLO.
        QTest::newRow("line break") << "pc.example.org\r\nRSET" << "10.0.0.5" << "[10.0.0.5]";
        QTest::newRow("non-ASCII") << "caf\u00e9.example.org" << "10.0.0.5" << "[10.0.0.5]";
        QTest::newRow("IPv6") << "" << "2001:db8::25" << "[IPv6:2001:db8::25]";
        // The part after "%" names a network interface of this computer and means nothing to the
        // server, so it is left out.
        QTest::newRow("IPv6 with a scope") << "" << "fe80::1%lo" << "[IPv6:fe80::1]";
        // An IPv4 connection can show up in this form on a socket that serves both families. The
        // server sees plain IPv4, and the literal is written that way.
        QTest::newRow("IPv4 written in IPv6") << "" << "::ffff:192.0.2.7" << "[192.0.2.7]";
    }
    void greetingWords()
    {
        QFETCH(QString, machine);
        QFETCH(QString, local);
        QFETCH(QString, word);
        // Calls the function directly, without a window or a connection, so odd names and
        // addresses can be tried that this computer doesn't have.
        QCOMPARE(Support::GreetingName(machine, QHostAddress(local)), word);
    }

    // What the server receives after EHLO, over IPv4 and IPv6.
    void greetingOnTheWire_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<QByteArray>("ehlo");
        QTest::newRow("full name") << "writer.example.org" << false << QByteArray("EHLO writer.example.org\r\n");
        QTest::newRow("no full name, IPv4") << "vm" << false << QByteArray("EHLO [127.0.0.1]\r\n");
        QTest::newRow("no full name, IPv6") << "localhost" << true << QByteArray("EHLO [IPv6:::1]\r\n");
    }
    void greetingOnTheWire()
    {
        QFETCH(QString, machine);
        QFETCH(bool, ipv6);
        QFETCH(QByteArray, ehlo);
        // Replaces the empty name set by init(). The address in the other rows comes from the real
        // connection, so the server has to listen on the family the row is about.
        SupportMailer::SetMachineNameForTesting(machine);
        ScriptedServer server({{"220 a\r\n", "250 b\r\n", "250 c\r\n", "250 d\r\n", "354 e\r\n", "250 f\r\n", "221 g\r\n"}},
                              std::nullopt, ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost);
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            fillIn(form, (ipv6 ? QStringLiteral("[::1]:%1") : QStringLiteral("127.0.0.1:%1")).arg(server.port()));
            form.cmdSendNow->click();
            QCOMPARE(form.statusLines(), AllSentStatus);
        }));
        // Compared from the first byte and up to the line end, so nothing can stand before the
        // greeting or be added to its name.
        QVERIFY2(server.received.startsWith(ehlo), server.received.constData());
    }

    // A real Postfix that wants a fully qualified name or an address
    // literal takes the program's greeting with this computer's own name,
    // over IPv4 and IPv6, whether it judges the greeting at once or at
    // RCPT TO.
    void greetingTakenByAStrictServer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("IPv4, judged at RCPT TO") << "127.0.0.1:%1" << false;
        QTest::newRow("IPv6, judged at RCPT TO") << "[::1]:%1" << false;
        QTest::newRow("IPv4, judged at EHLO") << "127.0.0.1:%1" << true;
        QTest::newRow("IPv6, judged at EHLO") << "[::1]:%1" << true;
    }
    void greetingTakenByAStrictServer()
    {
        QFETCH(QString, server);
        QFETCH(bool, atOnce);
        // The server is started by the first row and kept for the others, since starting it can
        // take long. cleanupTestCase() stops it.
        if (!m_postfix) {
            m_postfix = std::make_unique<PostfixServer>();
            QVERIFY2(m_postfix->start(), "Postfix didn't start (scripts/setup.sh installs it)");
        }
        SupportMailer::SetMachineNameForTesting(std::nullopt); // the system's own name
        Fixture f;
        QVERIFY(f.open([&](frmSupport& form) {
            // The port decides when the greeting is judged: one listener does so at EHLO, the
            // other waits for RCPT TO.
            fillIn(form, server.arg(atOnce ? m_postfix->portAtOnce : m_postfix->port));
            f.boxes.shown.clear();
            form.cmdSendNow->click();
            // On a failure the output holds the window's list and Postfix's own log, in which the
            // reason for a refusal is written.
            QVERIFY2(form.statusLines() == AllSentStatus, qPrintable(form.statusLines().join('|') + '\n' + m_postfix->log()));
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].message, ThankYou);
        }));
        // The log isn't cleared between rows, so this also covers the greetings of the rows
        // before.
        QVERIFY(!m_postfix->log().contains("Helo command rejected"));
    }
    // Ends the shared Postfix after the last test; when no test has started it, the pointer is
    // empty and nothing happens.
    void cleanupTestCase() { m_postfix.reset(); }

    // The wire form of the data and the server box's host and port.
    void wireForms()
    {
        using Support::BodyEncoding;
        // A lone CR, CR LF and a lone LF each become one CR LF, so the text gives the lines a, b,
        // c and ".de". The NUL is dropped, the leading dot is doubled to "..de", and an empty line
        // and the closing dot follow.
        QCOMPARE(Support::DataBlock({"Subject: x"}, QString("a\rb\r\nc\n.d") + QChar(0) + "e", BodyEncoding::SevenBit),
                 QByteArray("Subject: x\r\n\r\na\r\nb\r\nc\r\n..de\r\n\r\n.\r\n"));
        // Quoted-printable: 76 characters a line at most, "=" and a line's
        // last space encoded, a cut never inside an "=XX".
        QCOMPARE(Support::BodyLines(QString("a=b \n") + QString("x").repeated(74) + "\u00e9", BodyEncoding::QuotedPrintable),
                 (QList<QByteArray>{"a=3Db=20", QByteArray("x").repeated(74) + "=", "=C3=A9"}));
        // The limit is 998 octets a line. 998 letters still go as they are; 999 need
        // quoted-printable although they are plain ASCII and the server takes eight bits. 500
        // accented letters are just 500 characters but 1,000 octets, so it is octets that count.
        const QList<std::tuple<QString, bool, BodyEncoding>> encodings{
            {"plain\nascii", true, BodyEncoding::SevenBit},
            {"caf\u00e9", true, BodyEncoding::EightBit},
            {"caf\u00e9", false, BodyEncoding::QuotedPrintable},
            {QString("x").repeated(998), false, BodyEncoding::SevenBit},
            {QString("x").repeated(999), true, BodyEncoding::QuotedPrintable},
            {QString("\u00e9").repeated(500), true, BodyEncoding::QuotedPrintable}}; // 1,000 octets
        for (const auto& [body, offered, encoding] : encodings)
            QCOMPARE(Support::ChooseBodyEncoding(body, offered), encoding);
        // A long non-ASCII header text: encoded words of at most 75
        // characters on folded lines, never splitting a character.
        const QString longName = QString("\u00d6deg\u00e5rd \U0001F58B ").repeated(6);
        // A folded header continues on a line that begins with a space, so splitting at the line
        // break and that space gives the encoded words one by one.
        const QStringList words = Support::EncodedHeaderText(longName).split("\r\n ");
        QVERIFY(words.size() > 1);
        QByteArray decoded;
        for (const QString& word : words) {
            QVERIFY(word.size() <= 75 && word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
            // "=?UTF-8?B?" takes 10 characters and "?=" takes 2, so the Base64 text starts at 10
            // and is 12 shorter than the word.
            const QByteArray part = QByteArray::fromBase64(word.mid(10, word.size() - 12).toLatin1());
            // Half a character decodes to a replacement sign, which encodes to other octets than
            // the ones read. The round trip therefore holds just for words that end between
            // characters.
            QCOMPARE(QString::fromUtf8(part).toUtf8(), part); // whole characters only
            decoded += part;
        }
        QCOMPARE(QString::fromUtf8(decoded), longName);
        // Quotes and backslashes in the name each get a backslash in front, so the closing quote
        // stays the one before the address.
        QCOMPARE(Support::MailboxText("A \"B\" \\C", "a@b.example"), QString("\"A \\\"B\\\" \\\\C\" <a@b.example>"));
        // A port is split off only if it is a number that fits. "abc" and 70000, which is above
        // 65,535, leave the whole text as the host with port 25. An IPv6 address without brackets
        // is full of colons and is taken whole; with brackets, what follows them is the port.
        const QList<std::tuple<QString, QString, int>> cases{
            {"mail.example.net", "mail.example.net", 25}, {"mail.example.net:2525", "mail.example.net", 2525},
            {"[::1]:2526", "::1", 2526},                  {"::1", "::1", 25},
            {"host:abc", "host:abc", 25},                 {"host:70000", "host:70000", 25}};
        for (const auto& [text, host, port] : cases) {
            const Support::ServerAddress a = Support::ParseServerAddress(text);
            QCOMPARE(a.host, host);
            QCOMPARE(int(a.port), port);
        }
        // Without a port, the security choice's own.
        const QList<std::tuple<QString, Support::Security, QString, int>> defaults{
            {"smtp.example.net", Support::Security::StartTls, "smtp.example.net", 587},
            {"smtp.example.net", Support::Security::ImplicitTls, "smtp.example.net", 465},
            {"[2001:db8::1]", Support::Security::None, "2001:db8::1", 25},
            {"smtp.example.net:2587", Support::Security::ImplicitTls, "smtp.example.net", 2587}};
        // The default applies just where the text names no port: the last case keeps its own 2587
        // although TLS would mean 465.
        for (const auto& [text, security, host, port] : defaults) {
            const Support::ServerAddress a = Support::ParseServerAddress(text, Support::DefaultPort(security));
            QCOMPARE(a.host, host);
            QCOMPARE(int(a.port), port);
        }
    }

private:
    // Empty until greetingTakenByAStrictServer() needs it, so the other tests run without Postfix
    // being installed.
    std::unique_ptr<PostfixServer> m_postfix;
    // Filled once by initTestCase() and read by tests until the last one, so it belongs to the
    // test object and not to a single test.
    QTemporaryDir m_certs;
    QList<QSslCertificate> m_authority;
};

// Creates the application object the windows need and runs the private slots as tests. The moc
// output is included after it because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestSupportMail)
#include "tst_supportmail.moc"
