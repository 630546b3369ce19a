/*
 * Checks at start-up that the database files are there and can be used, and turns each finding
 * into a message to the user, a newly created file or a raised error. The reminders path handles
 * its own errors and lets the program go on. The main path first compares the list of names with
 * the files found, then has each present file judged, and raises an error whenever the program
 * can't go on. The message builders are shared by both paths, and their startupStops argument
 * selects the wording for the one or the other. No state is kept between calls; the file system is
 * looked at afresh each time.
 */
#include "datastore/frmLocDatabases.h"

#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "datastore/frmCreateDatabases.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"

#include <QFileInfo>

#include <utility>

using MessageBox::MsgBox;

namespace {

// Counts a symbolic link as present even when its target is gone, because exists() follows the
// link and would answer false. Such a name is then judged by CheckDatabaseFile instead of being
// taken for missing, so it never leads to an offer to create a database over it.
bool present(const QString& databaseFile)
{
    const QFileInfo fi(CodeMod::CreateDataFolderPathname(databaseFile));
    return fi.exists() || fi.isSymLink();
}

// Puts each name on a line of its own, indented by eight spaces and ended by a line break, so two
// names give two lines. An empty list gives an empty text.
QString nameList(const QStringList& names)
{
    QString out;
    for (const QString& n : names)
        out += QStringLiteral("        ") + n + QLatin1Char('\n');
    return out;
}

// Sends every plain warning here through one call, so they share alignment and icon. The answer is
// dropped, so this suits only boxes that ask nothing.
void warn(const QString& text, const QString& title)
{
    MsgBox(text, 0, title, QString(), 0, true, MessageBox::AlignLeft, MessageBox::Warning);
}

} // namespace

// Picks singular wording for exactly one name and plural wording otherwise. The startupStops
// argument is true for the main databases, whose loss ends the start-up, and false for the
// reminders database, without which the program goes on. A caller that passes the wrong value
// tells the user the opposite of what happens next.
QString frmLocDatabases::UnusableMessage(const QStringList& names, bool startupStops)
{
    const bool one = names.size() == 1;
    QString text = one ? QStringLiteral("   This file isn't a database that Quillbox can use:")
                       : QStringLiteral("   These files aren't databases that Quillbox can use:");
    text += QStringLiteral("\n\n") + nameList(names) + QLatin1Char('\n');
    text += one ? QStringLiteral("     The file may be damaged or empty, or it may be a file of another kind under the database's name.  Quillbox hasn't changed it in any way.")
                : QStringLiteral("     The files may be damaged or empty, or they may be files of another kind under the databases' names.  Quillbox hasn't changed them in any way.");
    text += QLatin1Char('\n');
    if (startupStops)
        text += QStringLiteral("      Before the program can function, it must have all of its databases.  ");
    else
        text += QStringLiteral("      The program will go on without its reminders.  ");
    text += one ? QStringLiteral("Put a good copy of the file in its place (from your backup, for example), then start the program again.")
                : QStringLiteral("Put good copies of the files in their place (from your backup, for example), then start the program again.");
    return text;
}

// Is put together in the same order as UnusableMessage: heading, names, explanation, consequence,
// remedy. The remedy speaks of the folder as well as the file, since a rollback journal has to be
// created beside the database before a change is stored.
QString frmLocDatabases::ReadOnlyMessage(const QStringList& names, bool startupStops)
{
    const bool one = names.size() == 1;
    QString text = one ? QStringLiteral("   Quillbox can't write to this database:")
                       : QStringLiteral("   Quillbox can't write to these databases:");
    text += QStringLiteral("\n\n") + nameList(names) + QLatin1Char('\n');
    text += QStringLiteral("     Quillbox stores every change as soon as it is made, so it must be allowed to write to its databases and to the ''QbxFiles'' folder that holds them.");
    text += QLatin1Char('\n');
    if (startupStops)
        text += QStringLiteral("      Before the program can function, it must be able to change all of its databases.  ");
    else
        text += QStringLiteral("      The program will go on without its reminders.  ");
    text += one ? QStringLiteral("Give your user account permission to change the file and its folder, then start the program again.")
                : QStringLiteral("Give your user account permission to change the files and their folder, then start the program again.");
    return text;
}

// Names the Retry and Cancel buttons in its text, so it belongs in a box that has both;
// AskAboutFilesInUse provides that box. What Cancel does differs by path, which is why its
// sentence depends on startupStops.
QString frmLocDatabases::InUseMessage(const QStringList& names, bool startupStops)
{
    const bool one = names.size() == 1;
    QString text = one ? QStringLiteral("   Another program is using this database:")
                       : QStringLiteral("   Another program is using these databases:");
    text += QStringLiteral("\n\n") + nameList(names) + QLatin1Char('\n');
    text += one ? QStringLiteral("     The other program has locked the file, so Quillbox can't read it now.  That doesn't mean the file is damaged, and Quillbox hasn't changed it in any way.")
                : QStringLiteral("     The other program has locked the files, so Quillbox can't read them now.  That doesn't mean the files are damaged, and Quillbox hasn't changed them in any way.");
    text += QLatin1Char('\n');
    text += QStringLiteral("      Let the other program finish (or close it), then choose ''Retry''.  ");
    text += startupStops ? QStringLiteral("''Cancel'' ends the start-up; nothing is lost, and the program can be started again later.")
                         : QStringLiteral("''Cancel'' goes on without the reminders.");
    return text;
}

// Only asks and hands back the button chosen. Each caller decides what Retry and Cancel lead to:
// LocateRemindersDatabase checks the file again or goes on without it, while SomeAreInUse returns
// or raises an error.
int frmLocDatabases::AskAboutFilesInUse(const QStringList& names, bool startupStops)
{
    return MsgBox(InUseMessage(names, startupStops), MessageBox::vbRetryCancel, QStringLiteral("Database In Use"), QString(), 0,
                  true, MessageBox::AlignLeft, MessageBox::Warning);
}

// Works in two stages: a file that is present is judged and at most reported, and only a missing
// one leads to the offer to create. The return after the check keeps a present file, however
// damaged, from ever reaching the creation below.
void frmLocDatabases::LocateRemindersDatabase()
{
    const QString name = QString::fromLatin1(Schema::RemindersDatabase);
    try {
        if (present(name)) {
            // The loop exists only for Retry. Inside the switch, break leaves just the switch and
            // runs on to the return, while continue goes back to the loop and has the file checked
            // again.
            for (;;) {
                switch (Schema::CheckDatabaseFile(CodeMod::CreateDataFolderPathname(name), name)) {
                case Schema::FileProblem::None: break;
                case Schema::FileProblem::NotUsable: warn(UnusableMessage({name}, false), QStringLiteral("Database Not Usable")); break;
                case Schema::FileProblem::ReadOnly: warn(ReadOnlyMessage({name}, false), QStringLiteral("Database Is Read-Only")); break;
                case Schema::FileProblem::InUse:
                    // After Retry the file may turn out to be something else, for example
                    // read-only, and the next pass then shows that message instead. Any other
                    // answer leaves the reminders database alone and lets the start-up go on.
                    if (AskAboutFilesInUse({name}, false) == MessageBox::vbRetry)
                        continue;
                    break;
                }
                return;
            }
        }
        const int answer = MsgBox(
            QStringLiteral("      The ''Reminders'' database wasn't found.\n"
                           "      Creating a new database will erase any reminders that you may have already created.\n"
                           "       Do you want to create a new ''Reminders'' database?"),
            16644, QStringLiteral("File Not Found"), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
        // Closing the box or answering No creates nothing. The next start finds the file still
        // missing and asks again.
        if (answer != MessageBox::vbYes)
            return;
        {
            // The inner block destroys the creator before the success message appears. It is never
            // shown, so CreateADatabase stays silent and the message below is the only one the
            // user gets.
            frmCreateDatabases creator;
            creator.CreateADatabase(name);
        }
        MsgBox(QStringLiteral("The ''Reminders'' database was created."), 0, QString(), QString(), 0, true,
               MessageBox::AlignLeft, MessageBox::Ordinary);
    } catch (...) {
        // Has to be called inside the handler, while the exception is still the current one. The
        // error is displayed here and not thrown on, so a failure with the reminders can't keep
        // the main databases from being checked.
        QbxError e = currentError();
        e.trail(QStringLiteral("frmLocDatabases.LocateRemindersDatabase"));
        e.sentence(QStringLiteral("An error occurred while trying to locate or create the ''Reminders'' database."), true);
        MessageBox::DisplayErrorMessage(e);
    }
}

void frmLocDatabases::LocateTheDatabases()
{
    withTrail(QStringLiteral("frmLocDatabases.LocateTheDatabases"),
              QStringLiteral("The program had difficulty in locating the databases.  Please refer to the main help file for troubleshooting hints."),
              [&] {
                  // The same list serves for the search, the count and the file checks, so a name
                  // added to it is covered by all three.
                  const QStringList main = Schema::MainDatabaseList();
                  QStringList missing;
                  for (const QString& name : main)
                      if (!present(name))
                          missing << name;
                  // This test has to come before the one for some missing files, since a list with
                  // everything missing isn't empty either. Nothing found may simply mean a first
                  // run, so the user is asked; a part missing can't be a first run and stops the
                  // start-up. After a successful creation the files aren't checked again.
                  if (missing.size() == main.size()) {
                      NoDatabasesArePresent();
                      return;
                  }
                  // SomeAreMissing doesn't return, so every main database is present when the
                  // checks below begin.
                  if (!missing.isEmpty())
                      SomeAreMissing(missing);

                  // Each name lands in at most one list for each check, and a file without a
                  // problem in none. Collecting first lets one message name all the files with the
                  // same trouble instead of showing a box for each.
                  QStringList unusable, readOnly, inUse;
                  const auto check = [&](const QStringList& names) {
                      for (const QString& name : names) {
                          switch (Schema::CheckDatabaseFile(CodeMod::CreateDataFolderPathname(name), name)) {
                          case Schema::FileProblem::None: break;
                          case Schema::FileProblem::NotUsable: unusable << name; break;
                          case Schema::FileProblem::ReadOnly: readOnly << name; break;
                          case Schema::FileProblem::InUse: inUse << name; break;
                          }
                      }
                  };
                  check(main);
                  // Files another program holds are judged again when the
                  // user says it has finished, before anything is reported.
                  while (!inUse.isEmpty()) {
                      // Takes the waiting names out and leaves inUse empty, so that check() can
                      // fill it again with those still locked. With A and B locked and only A
                      // released before Retry, waiting holds both, inUse then holds B alone, and
                      // the next question names just B. Without the emptying the loop would never
                      // end.
                      const QStringList waiting = std::exchange(inUse, QStringList());
                      // Returns only when the user chose Retry. On Cancel it raises, which also
                      // leaves the loop and skips the reports below.
                      SomeAreInUse(waiting);
                      // A file released by the other program may now prove unusable or read-only.
                      // It then joins those lists and is reported below with the others.
                      check(waiting);
                  }
                  // SomeAreUnusable raises, so when there are both unusable and read-only files
                  // only the unusable ones are reported in this start. The read-only ones come up
                  // at the next start, once the first trouble is gone.
                  if (!unusable.isEmpty())
                      SomeAreUnusable(unusable);
                  if (!readOnly.isEmpty())
                      SomeAreReadOnly(readOnly);
              });
}

void frmLocDatabases::NoDatabasesArePresent()
{
    // The empty sentence adds no wording of its own here; the two methods called below each bring
    // theirs.
    withTrail(QStringLiteral("frmLocDatabases.NoDatabasesArePresent"), QString(), [&] {
        const int answer = MsgBox(
            QStringLiteral("      When the program starts, it looks to see if all of its databases are present, but this time it didn't find any of them.\n"
                           "       If this is the first time that you have started the Quillbox program after installing it in this folder, that's normal.  "
                           "But if you have been using the program, it's a disaster.  Therefore, make absolutely certain that you respond to the next question correctly.\n"
                           "  \n"
                           "       Is this the first time you have run Quillbox?\n"),
            16900, QStringLiteral("Caution"), state().helpFilePath, 11200, true, MessageBox::AlignLeft, MessageBox::Warning);
        // Only a plain "Yes" creates databases; any other way of leaving the
        // question is taken as "No", so that the start-up never goes on
        // without its databases.
        if (answer == MessageBox::vbYes)
            CreateAllMainDatabases();
        else
            MsgYouMustFixTheProblem();
    });
}

// Creates the files one after the other in list order. An error from one ends the loop, so those
// after it aren't created and the success message isn't shown.
void frmLocDatabases::CreateAllMainDatabases()
{
    withTrail(QStringLiteral("frmLocDatabases.CreateAllMainDatabases"), QStringLiteral("Couldn't create all of the databases."), [&] {
        {
            frmCreateDatabases creator; // released before any error goes on
            for (const QString& name : Schema::MainDatabaseList())
                creator.CreateADatabase(name);
        }
        MsgBox(QStringLiteral("         Your databases have been created anew."), 0, QString(), QString(), 0, true,
               MessageBox::AlignLeft, MessageBox::Ordinary);
    });
}

// Shows the explanation first and raises afterwards, so the user has read and closed the box by
// the time the caller starts to end the program.
void frmLocDatabases::MsgYouMustFixTheProblem()
{
    withTrail(QStringLiteral("frmCfg.MsgYouMustFixTheProblem"),
              QStringLiteral("This is a critical problem.  All of the main databases are missing."), [&] {
                  warn(QStringLiteral("     When Quillbox ran the first time, it should have created a series of databases it uses for storing your data.  "
                                      "It now appears that none of the databases exist.\n"
                                      "      Before the program can function in any reasonable capacity, it must have the missing databases.  "
                                      "When you close this form, the program will indicate what steps you should take to resolve this issue favorably.\n"),
                       QStringLiteral("Files-Not-Found"));
                  throw QbxError(QbxError::FileNotFound);
              });
    // The method is declared [[noreturn]], and running off its end would be undefined behaviour.
    // The compiler can't see that the function passed to withTrail always throws, so this line
    // states it; it should raise the same error as the one inside.
    throw QbxError(QbxError::FileNotFound); // not reached
}

// Raises the same error number as MsgYouMustFixTheProblem, so the caller can't tell the two cases
// apart by number. Nothing is created here: an empty database beside the user's filled ones would
// hide the loss.
void frmLocDatabases::SomeAreMissing(const QStringList& missing)
{
    withTrail(QStringLiteral("frmCfg.SomeAreMissing"),
              QStringLiteral("This is a critical problem.  Some of the main databases are missing."), [&] {
                  QString text = missing.size() > 1 ? QStringLiteral("   These files are missing:")
                                                    : QStringLiteral("   This file is missing:");
                  text += QStringLiteral("\n\n") + nameList(missing) + QLatin1Char('\n');
                  text += QStringLiteral("     When Quillbox ran the first time, it should have created a series of databases it uses for storing your data.  "
                                         "It now appears that all of them aren't present.\n"
                                         "      Before the program can function, it must have all of its databases.  "
                                         "After you close this form, the program will provide direction for resolving this critical issue.");
                  warn(text, QStringLiteral("Files-Not-Found"));
                  throw QbxError(QbxError::FileNotFound);
              });
    throw QbxError(QbxError::FileNotFound); // not reached
}

// Warns with the names first, then raises. The error itself carries no names, so the box is where
// the user learns which files are meant.
void frmLocDatabases::SomeAreUnusable(const QStringList& unusable)
{
    withTrail(QStringLiteral("frmLocDatabases.SomeAreUnusable"),
              QStringLiteral("This is a critical problem.  Some of the main databases can't be used."), [&] {
                  warn(UnusableMessage(unusable, true), QStringLiteral("Database Not Usable"));
                  throw QbxError(Engine::CantOpenDatabase);
              });
    throw QbxError(Engine::CantOpenDatabase); // not reached
}

// Unlike the other reports this one may return, which is why it isn't declared [[noreturn]].
// Returning means Retry, and the caller must then check the same names again.
void frmLocDatabases::SomeAreInUse(const QStringList& inUse)
{
    withTrail(QStringLiteral("frmLocDatabases.SomeAreInUse"),
              QStringLiteral("Some of the main databases are in use by another program.  Start Quillbox again when that program has finished with them."),
              [&] {
                  // Here the names go into the error as well. One file gives "the database A", two
                  // give "the databases A, B".
                  if (AskAboutFilesInUse(inUse, true) != MessageBox::vbRetry)
                      throw QbxError(Engine::RecordLocked, QStringLiteral("Another program is using the database")
                                                               + (inUse.size() == 1 ? QStringLiteral(" ") : QStringLiteral("s "))
                                                               + inUse.join(QStringLiteral(", ")));
              });
}

// Comes last of the reports, so it is reached only when no file was missing, locked or unusable.
void frmLocDatabases::SomeAreReadOnly(const QStringList& readOnly)
{
    withTrail(QStringLiteral("frmLocDatabases.SomeAreReadOnly"),
              QStringLiteral("This is a critical problem.  Some of the main databases can't be written to."), [&] {
                  warn(ReadOnlyMessage(readOnly, true), QStringLiteral("Database Is Read-Only"));
                  throw QbxError(QbxError::FileAccess);
              });
    throw QbxError(QbxError::FileAccess); // not reached
}
