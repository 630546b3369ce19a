// The installed program: `cmake --install` into a temporary DESTDIR, the
// desktop files checked by the platform's validators, and the installed
// program run by an ordinary user through the start of a first run, which
// keeps its data in that user's data location and writes nothing under the
// prefix.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Runs a command to its end; returns its exit code (-1 when it didn't run)
// and puts its output in `output`.
int run(const QString& program, const QStringList& args, QString* output = nullptr,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(300000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Every entry under a folder with its size and time of change.
QStringList snapshot(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        entries << fi.filePath() + ' ' + QString::number(fi.size()) + ' '
                       + QString::number(fi.lastModified().toMSecsSinceEpoch());
    }
    entries.sort();
    return entries;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
    QTemporaryDir m_stage;
    QString m_root; // the DESTDIR
    QString m_usr;  // <DESTDIR>/usr

private slots:
    void initTestCase()
    {
        QVERIFY(m_stage.isValid());
        // The ordinary user who runs the program must reach the files.
        QFile::setPermissions(m_stage.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        m_root = m_stage.path() + "/root";
        m_usr = m_root + "/usr";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", m_root);
        QString out;
        QCOMPARE(run("cmake", {"--install", QBX_BUILD_DIR, "--prefix", "/usr"}, &out, env), 0);
    }

    void installsTheDesktopProgram()
    {
        for (const char* f : {"bin/quillbox", "share/quillbox/Qbx.hlp", "share/quillbox/ResCfg.mdb",
                              "share/applications/quillbox.desktop", "share/metainfo/example.quillbox.Quillbox.metainfo.xml",
                              "share/icons/hicolor/scalable/apps/quillbox.svg", "share/man/man1/quillbox.1.gz"})
            QVERIFY2(QFileInfo(m_usr + '/' + f).isFile(), f);
        QVERIFY(QFileInfo(m_usr + "/bin/quillbox").isExecutable());
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QString png = m_usr + QString("/share/icons/hicolor/%1x%1/apps/quillbox.png").arg(size);
            QCOMPARE(QImage(png).size(), QSize(size, size));
        }
        // Nothing of the build's own (tests, helpers) is installed.
        QCOMPARE(QDir(m_usr + "/bin").entryList(QDir::Files), QStringList{"quillbox"});
    }

    // The Debian documentation every package carries: the copyright in the
    // machine-readable format and the changelog, compressed without a name
    // or time stamp, naming the version being installed.
    void shipsCopyrightAndChangelog()
    {
        const QString doc = m_usr + "/share/doc/quillbox/";
        QFile copyright(doc + "copyright");
        QVERIFY(copyright.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(copyright.readAll());
        QVERIFY2(text.startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), qPrintable(text));
        for (const char* field : {"\nFiles: *\n", "\nCopyright: ", "\nLicense: "})
            QVERIFY2(text.contains(field), field);

        QFile changelog(doc + "changelog.gz");
        QVERIFY(changelog.open(QIODevice::ReadOnly));
        const QByteArray gz = changelog.readAll();
        // gzip -9n: no file name (flag bit 3), no time (bytes 4-7), best compression (2).
        QVERIFY(gz.size() > 10 && gz.startsWith("\x1f\x8b\x08"));
        QCOMPARE(gz[3] & 0x08, 0);
        QCOMPARE(gz.mid(4, 4), QByteArray(4, '\0'));
        QCOMPARE(int(gz[8]), 2);
        QTemporaryDir dir;
        QString out;
        QCOMPARE(run("sh", {"-c", "gzip -dc '" + doc + "changelog.gz' > '" + dir.path() + "/changelog'"}, &out), 0);
        QVERIFY2(run("dpkg-parsechangelog", {"-l", dir.path() + "/changelog", "-S", "Version"}, &out) == 0, qPrintable(out));
        QCOMPARE(out.trimmed(), QString("%1.%2.%3").arg(QBX_VERSION_MAJOR).arg(QBX_VERSION_MINOR).arg(QBX_VERSION_PATCH));
        QVERIFY2(run("dpkg-parsechangelog", {"-l", dir.path() + "/changelog", "-S", "Source"}, &out) == 0, qPrintable(out));
        QCOMPARE(out.trimmed(), QString("quillbox"));
    }

    // The package (and the default build it starts from) builds what it
    // ships: no test program or benchmark is among what `all` needs.
    void packageBuildsOnlyWhatItShips()
    {
        if (!QFileInfo::exists(QString(QBX_BUILD_DIR) + "/build.ninja"))
            QSKIP("the build folder wasn't made by Ninja");
        QString out;
        QCOMPARE(run("ninja", {"-C", QBX_BUILD_DIR, "-t", "inputs", "all"}, &out), 0);
        const QStringList inputs = out.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(inputs.contains("CMakeFiles/quillbox.dir/src/app/main.cpp.o"), qPrintable(out)); // the program is
        for (const QString& input : inputs) {
            for (const char* name : {"tst_", "TestSupport", "/bench/", "qbxfuzz", "Helper.cpp"})
                QVERIFY2(!input.contains(name), qPrintable(input + " is built by all"));
        }
    }

    void desktopFilesPassTheValidators()
    {
        QString out;
        QVERIFY2(run("desktop-file-validate", {m_usr + "/share/applications/quillbox.desktop"}, &out) == 0, qPrintable(out));
        QVERIFY2(out.trimmed().isEmpty(), qPrintable(out));
        QVERIFY2(run("appstreamcli", {"validate", "--no-net", m_usr + "/share/metainfo/example.quillbox.Quillbox.metainfo.xml"}, &out) == 0,
                 qPrintable(out));
        // The entry names the installed icon and program; the metainfo names the entry.
        QFile desktop(m_usr + "/share/applications/quillbox.desktop");
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(desktop.readAll());
        for (const char* line : {"\nIcon=quillbox\n", "\nExec=quillbox\n", "\nCategories=Office;\n"})
            QVERIFY2(entry.contains(line), line);
        QFile meta(m_usr + "/share/metainfo/example.quillbox.Quillbox.metainfo.xml");
        QVERIFY(meta.open(QIODevice::ReadOnly));
        QVERIFY(meta.readAll().contains("<launchable type=\"desktop-id\">quillbox.desktop</launchable>"));
    }

    void firstRunKeepsDataInTheUsersDataLocation()
    {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        env.insert("HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QString program = m_usr + "/bin/quillbox";
        QStringList args;
        if (::getuid() == 0) {
            // An ordinary user: nobody, who may write only in the home folder.
            QVERIFY(::chown(home.path().toLocal8Bit().constData(), 65534, 65534) == 0);
            args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program};
            program = "setpriv";
        }
        const QStringList before = snapshot(m_root);

        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(home.path());
        p.start(program, args);
        QVERIFY(p.waitForStarted());
        // The first run writes the default settings before it asks its first
        // question (there is no one to answer it here).
        const QString data = home.path() + "/.local/share/Quillbox/QbxFiles";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(data + "/Misc.dat").isFile() || p.state() == QProcess::NotRunning, 120000);
        const bool ended = p.state() == QProcess::NotRunning;
        p.kill();
        p.waitForFinished();
        QVERIFY2(!ended, p.readAll().constData());
        for (const char* f : {"Current.dat", "Misc.dat", "Contacts.dat"})
            QVERIFY2(QFileInfo(data + '/' + f).isFile(), f);
        if (::getuid() == 0)
            QCOMPARE(QFileInfo(data + "/Misc.dat").ownerId(), 65534u);
        QCOMPARE(snapshot(m_root), before);
        QVERIFY(!QFileInfo::exists(m_usr + "/share/quillbox/QbxFiles"));
        QVERIFY(!QFileInfo::exists(m_usr + "/bin/QbxFiles"));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
