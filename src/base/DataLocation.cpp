/*
 * Settles at start-up which folder holds the program's own files and which holds the user's data.
 * A caller looks at the action from ParseCommandLine first, then hands its dataFolder and the
 * result of LocateProgramFolder to ChooseDataHome. Nothing is kept between calls, and mistakes in
 * the arguments come back as text in the result instead of being printed here.
 */
#include "base/DataLocation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace CodeMod {

CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Keeps track of a writer's works and the markets they are offered to."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Keep the data folders QbxFiles and QbxSafe in <folder> instead of the usual place."),
                                  QStringLiteral("folder"));
    parser.addOption(data);

    CommandLine result;
    // parse() reports a mistake by returning false, where process() would print and end the
    // program itself. It comes first, so an unknown option beside --help is refused and no help is
    // printed.
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Refuse;
        result.text = parser.errorText() + QStringLiteral("\nTry '--help' for the options.\n");
        return result;
    }
    // The help option lists --help-all beside --help; the program has no
    // options of the window system's to add, so both print the same help.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Print;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Print;
        result.text = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Refuse;
        result.text = QStringLiteral("Unexpected argument '") + parser.positionalArguments().constFirst()
                      + QStringLiteral("'.\nTry '--help' for the options.\n");
        return result;
    }
    if (parser.isSet(data)) {
        result.dataFolder = parser.value(data);
        // An empty value, as in "--data=", must stop here: ChooseDataHome takes an empty string to
        // mean that the option was not given and would quietly pick another folder.
        if (result.dataFolder.isEmpty()) {
            result.action = CommandLine::Refuse;
            result.text = QStringLiteral("The option '--data' needs a folder.\n");
        }
    }
    return result;
}

ProgramFolders LocateProgramFolder(const QString& executableFolder)
{
    const QString beside = QDir::cleanPath(executableFolder);
    if (QFileInfo(beside + QStringLiteral("/ResCfg.mdb")).isFile())
        return {beside, false};
    // With the executable in /usr/bin this gives /usr/share/quillbox. It is tried second, so a
    // ResCfg.mdb beside the executable wins.
    const QString shared = QDir::cleanPath(beside + QStringLiteral("/../share/quillbox"));
    if (QFileInfo(shared + QStringLiteral("/ResCfg.mdb")).isFile())
        return {shared, true};
    // Nothing found: the start-up reports the missing layout table here.
    return {beside, false};
}

QString ChooseDataHome(const ProgramFolders& folders, const QString& dataOption, const QString& userDataLocation)
{
    // A relative folder counts from the current directory: "works" given in /home/u becomes
    // /home/u/works. Whether it exists or takes files isn't tested here.
    if (!dataOption.isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(dataOption));
    // The installed flag is tested first, so no probe file is tried in the shared folder of an
    // installed program.
    if (!folders.installed && FolderTakesFiles(folders.programFolder))
        return folders.programFolder;
    return QDir::cleanPath(userDataLocation);
}

bool FolderTakesFiles(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // mkstemp writes the name it chose over the six X's, so it needs a buffer of its own, and
    // unlink later finds the real name there.
    QByteArray probe = QFile::encodeName(QDir::cleanPath(folder)) + "/.write-test-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return errno == ENOSPC; // a full disk is no folder closed to the user

    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

} // namespace CodeMod
