#pragma once
// The one owner of program-wide state. Start-up (or a test) builds one and
// installs it; everything else reaches it through state().
#include "base/CfgTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

// The menu and toolbar state kept between the opening and closing of windows.
struct MenuState {
    QList<bool> snapshot;               // toolbar positions 1-14, then every "mnu" control
    bool snapshotTaken = false;
    std::optional<QList<bool>> associationsSave; // the saved menu flags while the associations window is open
    QString modalOwner;                 // the window imitating a modal window, empty when none
    std::optional<QList<bool>> modalSave;        // File, Edit, View, Databases, Tools, Setup, toolbar
};

class ProgramState {
public:
    // programFolder: the folder that holds the program, Qbx.hlp and ResCfg.mdb.
    explicit ProgramState(const QString& programFolder);
    ~ProgramState();

    const QString& programFolder() const { return m_programFolder; }
    // The folder that holds the data folder QbxFiles and the emergency folder
    // QbxSafe: the program folder unless start-up chose another (an installed
    // program, --data; see DataLocation.h).
    const QString& dataHome() const { return m_dataHome; }
    void setDataHome(const QString& folder);

    // The ten configuration arrays: N settings plus one last element never set.
    QStringList& cfg(Cfg c) { return m_cfg[static_cast<int>(c)]; }
    QString& cfg(Cfg c, int element) { return m_cfg[static_cast<int>(c)][element]; }
    // A flag element read as the program reads it: "True"/"False" in any case,
    // blanks around ignored. Anything else gives `fallback`.
    bool cfgFlag(Cfg c, int element, bool fallback = false) const;

    bool developmentMode = false;
    bool warningColour = true;          // copy of Misc.dat element 6
    QString helpFilePath;               // built by CreateHelpPathname
    bool gShowMaintColumns = false;     // grid maintenance columns
    QVariant gUndoValue;                // one-level undo of a cell edit
    QVariant gRedoValue;
    QVariant gRestoreVariable;          // the last deleted record
    // The order dates are shown and read in (CodeMod::DateOrderChoice, as
    // stored in DateOrder.dat; 0, the locale's order, when none is stored).
    int dateOrder = 0;

    // Layout: the control defaults of ResCfg.mdb (index 1 to 8) and the
    // screen width measured at start-up.
    std::array<double, 9> controlDefaults{};
    MenuState menus;
    int screenWidthPixels = 800;

    static ProgramState* current();
    static bool installed(); // whether a state is installed (current() asserts one)

private:
    QString m_programFolder;
    QString m_dataHome;
    std::array<QStringList, CfgCount> m_cfg;
    ProgramState* m_previous = nullptr;
};

// The installed state. Start-up creates it first; tests create one per test.
inline ProgramState& state() { return *ProgramState::current(); }

// Reads a flag the way the program reads every stored flag.
bool parseFlag(const QString& text, bool* ok = nullptr);
QString flagText(bool value); // "True" / "False"
