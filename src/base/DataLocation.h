#pragma once
// Where the program's files are on a Linux system, and the command line.
//
// The program folder holds Qbx.hlp and ResCfg.mdb: the folder of the
// executable when they are beside it (the build folder, a folder the user
// unpacked), or <prefix>/share/quillbox for a program installed under
// <prefix>/bin.
//
// The data home holds the data folder QbxFiles and the emergency folder
// QbxSafe:
//   1. the folder named with --data DIR;
//   2. else the program folder, when the program sits beside its files and
//      that folder takes new files;
//   3. else the user's data location (QStandardPaths::AppDataLocation,
//      ~/.local/share/Quillbox), always for an installed program.
#include <QString>
#include <QStringList>

namespace CodeMod {

struct CommandLine {
    enum Action { Run, Print, Refuse };
    Action action = Run;
    QString text;        // what to print (Print: help or version; Refuse: the error and a hint)
    QString dataFolder;  // --data DIR, empty when not given
};

// Reads the program's arguments (the first is the program's name) with Qt's
// command-line parser: --help, --version and --data DIR. The application's
// name and version must be set.
CommandLine ParseCommandLine(const QStringList& arguments);

struct ProgramFolders {
    QString programFolder;
    bool installed = false; // the files were found under ../share/quillbox
};
ProgramFolders LocateProgramFolder(const QString& executableFolder);

// The data home by the rule above. userDataLocation is the user's data
// location (passed in so that tests can name one).
QString ChooseDataHome(const ProgramFolders& folders, const QString& dataOption, const QString& userDataLocation);

// True when a new file can be made in the folder (it must exist). Permission
// bits say nothing for the administrator, so a file is made and removed.
bool FolderTakesFiles(const QString& folder);

} // namespace CodeMod
