#pragma once
// The rules of the Defaults window that need no window: how stored values
// show in its controls and what the controls store, the margin choices, and
// the three external programs it chooses (backup, browser, e-mail).
#include <QList>
#include <QString>
#include <QStringList>

namespace Settings {

// A check box shows a stored "True" (any letter case) as checked, anything
// else as unchecked; a checked box stores "True", an unchecked one "False".
bool StoredFlagChecked(const QString& stored);
QString FlagToStore(bool checked);

// The six margin choices, in inches: "0.6" "0.8" "1.0" "1.2" "1.4" "1.6".
QStringList MarginChoices();
// The choice a stored margin selects: the one whose value, read as a
// number, equals the stored value read as a number ("1" selects "1.0").
// An empty value or one that isn't a number selects "1.0", the default; a
// number that matches no choice selects none (-1).
int MarginChoiceFor(const QString& stored);

// The reminders option a stored Misc.dat element 7 selects: 0, 1 or 2;
// anything else selects 0 (don't display reminders), the default.
int RemindersOptionFor(const QString& stored);

// The three programs chosen in the program frame.
enum class ProgramKind { Backup, Browser, Email };

struct Suggestion {
    QString caption;
    QString program; // empty for "Other"
};

struct ProgramFrameInfo {
    QString caption;                 // the frame's caption
    QList<Suggestion> suggestions;   // the option buttons beside the name
    int suggestionSelected = -1;     // selected when the frame opens
    QString namePreset;              // the name box when the frame opens
    int miscElement = 0;             // where the chosen path is stored
};
ProgramFrameInfo ProgramFrame(ProgramKind kind);

// The system's own backup program, suggested as the default.
QString GetSuggestedDefaultBackupProgram();

} // namespace Settings
