#pragma once
// A print queue of the test's own, to print end to end: a cupsd started by
// the test (not the system's service) with its own configuration, spool,
// logs and socket in a temporary folder, holding one cups-pdf queue, the
// server's default, that writes each job as a PDF file into a folder of the
// test's. The program reaches it with CUPS_SERVER=<socket> set before its
// first look at the printers.
//
// cups-pdf reads its settings from /etc/cups/cups-pdf-<name>.conf, <name>
// being the path of the queue's device address (cups-pdf:/<name>): the
// queue writes that file when it starts and removes it when it stops. The
// server dies with the test's process even when the test is killed; the
// settings file and folder a killed test leaves are removed by the next
// start.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

class TestPrintQueue {
public:
    static constexpr const char* CupsPdfConfFolder = "/etc/cups";
    static constexpr const char* CupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

    // What this machine lacks to run the queue, or an empty text.
    static QString missing()
    {
        for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpstat", "/usr/lib/cups/filter/pdftops"})
            if (!QFileInfo(QString::fromLatin1(tool)).isExecutable())
                return QStringLiteral("CUPS is not installed (no %1)").arg(QString::fromLatin1(tool));
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")) || !QFileInfo::exists(QString::fromLatin1(CupsPdfPpd)))
            return QStringLiteral("cups-pdf is not installed (package printer-driver-cups-pdf)");
        if (geteuid() != 0)
            return QStringLiteral("the cups-pdf backend runs only under a print server started as root");
        if (!QFileInfo(QString::fromLatin1(CupsPdfConfFolder)).isWritable())
            return QStringLiteral("%1 can't be written").arg(QString::fromLatin1(CupsPdfConfFolder));
        return QString();
    }

    TestPrintQueue()
        // Short: a socket's path has at most 107 bytes.
        : m_dir(QStringLiteral("/tmp/qbxcups-%1-XXXXXX").arg(getpid()))
    {
        static int serial = 0;
        m_name = QStringLiteral("qbxtest_%1_%2").arg(getpid()).arg(++serial);
        m_error = start();
    }

    ~TestPrintQueue()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished(5000);
            }
        }
        QFile::remove(confFile());
    }

    TestPrintQueue(const TestPrintQueue&) = delete;
    TestPrintQueue& operator=(const TestPrintQueue&) = delete;

    // Why the queue isn't running, or an empty text.
    QString error() const { return m_error; }
    QString name() const { return m_name; }
    QString socket() const { return path("cups.sock"); }

    // Waits, at most `timeoutMs`, until `jobs` more jobs than at the last
    // call have been written and none is left in the queue, and gives
    // their PDF files in the order of the jobs; an empty list, with error()
    // telling why, when they weren't written in time.
    QStringList waitForJobs(int jobs, int timeoutMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        const int wanted = m_taken + jobs;
        QStringList files;
        bool idle = false;
        while (clock.elapsed() < timeoutMs) {
            idle = run(QStringLiteral("/usr/bin/lpstat"), {QStringLiteral("-h"), socket(), QStringLiteral("-o"), m_name}).trimmed().isEmpty();
            files = outputFiles();
            if (idle && files.size() >= wanted)
                break;
            QThread::msleep(200);
        }
        if (!idle || files.size() < wanted) {
            m_error = QStringLiteral("%1 of %2 jobs written after %3 s (queue %4)\n%5")
                          .arg(files.size() - m_taken)
                          .arg(jobs)
                          .arg(clock.elapsed() / 1000)
                          .arg(idle ? QStringLiteral("empty") : QStringLiteral("not empty"), logErrors());
            return {};
        }
        const QStringList fresh = files.mid(m_taken);
        m_taken = files.size();
        return fresh;
    }

private:
    QString path(const char* name) const { return m_dir.path() + QLatin1Char('/') + QString::fromLatin1(name); }
    QString confFile() const
    {
        return QString::fromLatin1(CupsPdfConfFolder) + QStringLiteral("/cups-pdf-") + m_name + QStringLiteral(".conf");
    }

    static bool write(const QString& file, const QString& text)
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size() && f.flush();
    }

    // Runs a tool to its end; its output, with its errors after it.
    static QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(30000);
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    static bool processIsGone(const QString& pid) { return kill(static_cast<pid_t>(pid.toLongLong()), 0) != 0 && errno == ESRCH; }

    // The settings file and the folder of a queue whose test was killed
    // before it could remove them: its process number is in their names.
    static void removeLeftovers()
    {
        const QDir conf(QString::fromLatin1(CupsPdfConfFolder));
        const QRegularExpression confName(QStringLiteral("^cups-pdf-qbxtest_(\\d+)_\\d+\\.conf$"));
        for (const QString& name : conf.entryList({QStringLiteral("cups-pdf-qbxtest_*.conf")}, QDir::Files))
            if (const QRegularExpressionMatch m = confName.match(name); m.hasMatch() && processIsGone(m.captured(1)))
                QFile::remove(conf.filePath(name));
        const QDir tmp(QStringLiteral("/tmp"));
        const QRegularExpression dirName(QStringLiteral("^qbxcups-(\\d+)-\\w+$"));
        for (const QString& name : tmp.entryList({QStringLiteral("qbxcups-*")}, QDir::Dirs))
            if (const QRegularExpressionMatch m = dirName.match(name); m.hasMatch() && processIsGone(m.captured(1)))
                QDir(tmp.filePath(name)).removeRecursively();
    }

    // The server and the cups-pdf backend run as copies of the system's
    // programs, in this folder: the system's security profiles (AppArmor)
    // hold the programs at the system's paths to the system's own folders
    // and to cups-pdf's one settings file. The filters and the rest of the
    // server's programs are the system's, linked.
    QString copyPrograms() const
    {
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const QFileDevice::Permissions everyone = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::ExeOther;
        if (!QFile::copy(QStringLiteral("/usr/sbin/cupsd"), path("bin/cupsd")) || !QFile::setPermissions(path("bin/cupsd"), everyone)
            || !QFile::copy(QStringLiteral("/usr/lib/cups/backend/cups-pdf"), path("serverbin/backend/cups-pdf"))
            // cupsd runs a backend as root only when only root may run it.
            || !QFile::setPermissions(path("serverbin/backend/cups-pdf"), ownerOnly))
            return QStringLiteral("can't copy cupsd and the cups-pdf backend into %1").arg(m_dir.path());
        const QDir system(QStringLiteral("/usr/lib/cups"));
        for (const QString& entry : system.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (entry != QLatin1String("backend") && !QFile::link(system.filePath(entry), path("serverbin") + QLatin1Char('/') + entry))
                return QStringLiteral("can't link %1").arg(system.filePath(entry));
        return QString();
    }

    QString start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        // The filters run as the server's user (lp): they reach the spool
        // through this folder.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::ExeOther);
        for (const char* sub : {"conf", "spool/tmp", "cache", "state", "log", "out", "pdfspool", "bin", "serverbin/backend"})
            if (!QDir().mkpath(path(sub)))
                return QStringLiteral("can't make %1").arg(path(sub));
        if (const QString copied = copyPrograms(); !copied.isEmpty())
            return copied;

        const QString d = m_dir.path();
        if (!write(path("conf/cups-files.conf"),
                   QStringLiteral("ServerRoot %1/conf\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                                  "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                  "PageLog %1/log/page_log\nServerBin %1/serverbin\nSystemGroup root\nUser lp\nGroup lp\n")
                       .arg(d))
            || !write(path("conf/cupsd.conf"),
                      QStringLiteral("LogLevel info\nListen %1\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                     "ErrorPolicy abort-job\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                     "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                          .arg(socket()))
            || !write(confFile(), QStringLiteral("Out %1/out\nSpool %1/pdfspool\nLog %1/log\nLabel 2\n").arg(d)))
            return QStringLiteral("can't write the server's settings (%1)").arg(confFile());
        removeLeftovers();

        // The server dies with the test's process, whatever ends it.
        m_cupsd.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(path("bin/cupsd"),
                      {QStringLiteral("-f"), QStringLiteral("-c"), path("conf/cupsd.conf"), QStringLiteral("-s"), path("conf/cups-files.conf")});
        if (!m_cupsd.waitForStarted(10000))
            return QStringLiteral("cupsd didn't start: ") + m_cupsd.errorString();
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(socket()) || !run(QStringLiteral("/usr/bin/lpstat"), {QStringLiteral("-h"), socket(), QStringLiteral("-r")})
                                                    .contains(QLatin1String("is running"))) {
            if (m_cupsd.state() == QProcess::NotRunning || clock.elapsed() > 20000)
                return QStringLiteral("cupsd isn't answering: ") + QString::fromUtf8(m_cupsd.readAll()) + logErrors();
            QThread::msleep(100);
        }

        // Without pdftocairo as pdftops's renderer, the text of the PDF
        // cups-pdf writes can't be read back.
        int code = 0;
        const QString added = run(QStringLiteral("/usr/sbin/lpadmin"),
                                  {QStringLiteral("-h"), socket(), QStringLiteral("-p"), m_name, QStringLiteral("-E"), QStringLiteral("-v"),
                                   QStringLiteral("cups-pdf:/") + m_name, QStringLiteral("-P"), QString::fromLatin1(CupsPdfPpd),
                                   QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")},
                                  &code);
        if (code != 0)
            return QStringLiteral("lpadmin couldn't add the queue: ") + added;
        const QString madeDefault = run(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-h"), socket(), QStringLiteral("-d"), m_name}, &code);
        if (code != 0)
            return QStringLiteral("lpadmin couldn't make the queue the default: ") + madeDefault;
        return QString();
    }

    // The PDF files cups-pdf has written, in the order of their jobs.
    QStringList outputFiles() const
    {
        const QRegularExpression job(QStringLiteral("job_(\\d+)"));
        QStringList files;
        for (const QFileInfo& f : QDir(path("out")).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
            files << f.filePath();
        std::sort(files.begin(), files.end(), [&](const QString& a, const QString& b) {
            return job.match(a).captured(1).toInt() < job.match(b).captured(1).toInt();
        });
        return files;
    }

    // The server's and cups-pdf's complaints, for a failure's message.
    QString logErrors() const
    {
        QString text;
        for (const QString& log : QDir(path("log")).entryList(QDir::Files)) {
            QFile f(path("log") + QLatin1Char('/') + log);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
                if (line.startsWith(QLatin1String("E ")) || line.contains(QLatin1String("[ERROR]")))
                    text += log + QStringLiteral(": ") + line + QLatin1Char('\n');
        }
        return text;
    }

    QTemporaryDir m_dir;
    QString m_name;
    QString m_error;
    QProcess m_cupsd;
    int m_taken = 0;
};
