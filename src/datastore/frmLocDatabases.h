#pragma once
// The start-up checks of the databases (a component, never shown): the
// reminders database first, then the seven main databases. Missing main
// databases are created only all together and only on the first run;
// otherwise the start-up stops. A database file that is present but can't be
// used (not a database, damaged, empty, a file of another program) or can't
// be written is reported by name and stops the start-up the same way; such a
// file is never touched. A file another program holds locked is no damaged
// file: the user may retry once that program has finished with it.
//
// Errors raised out of LocateTheDatabases go to the caller, which ends the
// start-up with them.
#include <QString>
#include <QStringList>

class frmLocDatabases {
public:
    // Reminder.mdb: offers to create it when missing; reports it when it is
    // present but unusable. Never raises (errors are shown at once).
    void LocateRemindersDatabase();
    // The seven main databases; raises when the start-up can't go on.
    void LocateTheDatabases();

    // The steps.
    void NoDatabasesArePresent();
    void CreateAllMainDatabases();
    [[noreturn]] void MsgYouMustFixTheProblem();
    [[noreturn]] void SomeAreMissing(const QStringList& missing);
    // Present main databases that can't be used (error 3049) or that can't
    // be written (error 75): the user is told which, then the error is raised.
    [[noreturn]] void SomeAreUnusable(const QStringList& unusable);
    [[noreturn]] void SomeAreReadOnly(const QStringList& readOnly);
    // Present main databases that another program holds locked: the user is
    // asked to let it finish; returns on Retry (the caller checks them
    // again), raises error 3260 on Cancel. Such a file is never called
    // damaged and never touched.
    void SomeAreInUse(const QStringList& inUse);
    // The "Database In Use" box (Retry, Cancel); returns the answer.
    static int AskAboutFilesInUse(const QStringList& names, bool startupStops);

    // The message texts, for the windows that explain them.
    static QString UnusableMessage(const QStringList& names, bool startupStops);
    static QString ReadOnlyMessage(const QStringList& names, bool startupStops);
    static QString InUseMessage(const QStringList& names, bool startupStops);
};
