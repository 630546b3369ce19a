/*
 * Switches the main window's menu items and toolbar buttons on and off to suit the window that is
 * open. Items are looked up by name through item(), which throws on an unknown one, so a misspelt
 * name shows up as an error instead of being ignored. Grid windows take their states from a table,
 * while the associations window and modal windows save the present states on one call and put them
 * back on the next, so their calls must come in pairs. The saved states live in the program
 * state's `menus`.
 */
#include "views/MenuMod.h"

#include "msgbox/MessageBox.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/MainWindow.h"

#include <QAction>
#include <QToolBar>

namespace MenuMod {

namespace {

// Throws when no main window exists, so callers can use the reference without testing it.
MainWindow& mainWindow()
{
    MainWindow* w = MainWindow::instance();
    if (!w)
        throw QbxError::objectNotSet();
    return *w;
}

QAction& item(const QString& name)
{
    QAction* a = mainWindow().item(name);
    if (!a)
        throw QbxError(QbxError::NotSupported, QStringLiteral("Unknown menu item: ") + name);
    return *a;
}

void enable(const char* name, bool on) { item(QString::fromLatin1(name)).setEnabled(on); }

// The menu state each grid window sets when it opens: per item, one entry per
// window (Current, Historical, Markets, Resources, Addressbook, Contacts):
// '+' on, '-' off, 'c' on and checked, 'u' on and unchecked, ' ' unchanged.
struct Row {
    // A new row needs all six characters, blanks included, because setWindowState indexes the
    // string without checking its length.
    const char* item;
    const char* states; // six characters
};
// Read down a column for one window. For Historical, the second character, "+-++++" turns off
// inserting today's date, and "  ----" leaves the View menu as it was, while the last four windows
// turn it off.
const Row kWindowStates[] = {
    {"mnuFilePrint", "++++++"},
    {"mnuFilePrintSetup", "++++++"},
    {"mnuFilePrintLabels", "--++++"},
    {"mnuEditTransferRecord", "++    "},
    {"mnuEditFind", "++++  "}, // Find is offered by the Resources window too
    {"tlbFind", "++++  "},
    {"mnuEditInsertTodaysDate", "+-++++"},
    {"mnuViewAllRecords", "cc    "},
    {"mnuViewOnlySubmittedRecords", "uu    "},
    {"mnuViewOnlyCompleteRecords", "uu    "},
    {"mnuViewOnlyIncompleteRecords", "uu    "},
    {"mnuViewDatabaseStatistics", "--    "},
    {"mnuViewOutNow", "++    "},
    {"mnuViewToolbar", "--    "},
    {"mnuView", "  ----"},
    {"mnuDatabases", "------"},
    {"mnuTools", "------"},
    {"mnuSetupSaveGridParameters", "++++++"},
};

// `column` is the window's position in the state strings, 0 to 5. Items marked with a blank keep
// whatever the previous window or a reset left them with, so the result can depend on what ran
// before.
void setWindowState(int column, const QString& procedure, const QString& sentence)
{
    withTrail(QStringLiteral("MenuMod.") + procedure, sentence, [&] {
        for (const Row& row : kWindowStates) {
            QAction& a = item(QString::fromLatin1(row.item));
            switch (row.states[column]) {
            case '+': a.setEnabled(true); break;
            case '-': a.setEnabled(false); break;
            case 'c': a.setEnabled(true); a.setChecked(true); break;
            case 'u': a.setEnabled(true); a.setChecked(false); break;
            default: break;
            }
        }
        // Runs after the table, so the five letter buttons end up off for each of the grid
        // windows.
        DisableToolbarLetterButtons();
    });
}

// The order matters only in that saving and restoring walk the same array: the saved list holds
// bare flags, matched to names by position. An item that SetAssociationsMenuOptions changes must
// be listed here, or it won't be put back.
const char* const kAssociationItems[] = {"mnuEditRestoreRecord", "mnuEditTransferRecord", "mnuEditFind",
                                         "mnuEditInsertTodaysDate", "mnuView", "mnuFilePrintLabels", "tlbFind",
                                         "mnuViewAllRecords", "mnuViewOnlySubmittedRecords", "mnuViewOnlyCompleteRecords",
                                         "mnuViewOnlyIncompleteRecords", "mnuViewDatabaseStatistics", "mnuViewToolbar",
                                         "mnuViewOutNow"};
// The View menu's items that are off while the associations window is open:
// of the View menu only Out Now is offered there.
const char* const kViewItemsOffInAssociations[] = {"mnuViewAllRecords", "mnuViewOnlySubmittedRecords", "mnuViewOnlyCompleteRecords",
                                                   "mnuViewOnlyIncompleteRecords", "mnuViewDatabaseStatistics", "mnuViewToolbar"};
// Positions 0 to 5 of the modal save; the toolbar's own state follows as entry 6.
const char* const kModalMenus[] = {"mnuFile", "mnuEdit", "mnuView", "mnuDatabases", "mnuTools", "mnuSetup"};

} // namespace

// Mode 1 records the enabled states, mode 2 puts them back, and another value does nothing. Check
// marks aren't recorded, so a reset leaves them as they are.
void ManageInitialMenuDefaults(int mode)
{
    withTrail(QStringLiteral("MenuMod.ManageInitialMenuDefaults"), QString(), [&] {
        MenuState& m = state().menus;
        MainWindow& w = mainWindow();
        if (mode == 1) {
            // The snapshot may be taken only once; a later one would record states already altered
            // by an open window and make those the defaults.
            if (m.snapshotTaken)
                throw QbxError(QbxError::RepeatSnapshot, QStringLiteral("Repeat attempt to retrieve defaults."));
            m.snapshot.clear();
            for (QAction* a : w.toolbarButtons())
                m.snapshot << a->isEnabled();
            for (QAction* a : w.menuControls())
                m.snapshot << a->isEnabled();
            m.snapshotTaken = true;
        } else if (mode == 2) {
            // Before a snapshot exists there is nothing to go back to, so a reset is silently
            // skipped.
            if (!m.snapshotTaken)
                return;
            int i = 0;
            // Toolbar buttons first, then menu controls, with one running index, exactly as they
            // were recorded; changing the order on one side would hand the flags to the wrong
            // items. A control beyond the end of the snapshot is enabled.
            for (QAction* a : w.toolbarButtons())
                a->setEnabled(m.snapshot.value(i++, true));
            for (QAction* a : w.menuControls())
                a->setEnabled(m.snapshot.value(i++, true));
        }
    });
}

void ResetMenuDefaults()
{
    withTrail(QStringLiteral("MenuMod.ResetMenuDefaults"), QString(), [] { ManageInitialMenuDefaults(2); });
}

// This and the five methods after it differ only in the column number and the error text; the
// number has to match the window's place in kWindowStates.
void SetCurrentMenuOptions()
{
    setWindowState(0, QStringLiteral("SetCurrentMenuOptions"), QStringLiteral("Couldn't properly set the ''Current'' database's menu-items."));
}
void SetHistoricalMenuOptions()
{
    setWindowState(1, QStringLiteral("SetHistoricalMenuOptions"), QStringLiteral("Couldn't properly set the ''Historical'' database's menu-items."));
}
void SetMarketsMenuOptons()
{
    setWindowState(2, QStringLiteral("SetMarketsMenuOptons"), QStringLiteral("Couldn't properly set the ''Markets'' database's menu-items."));
}
void SetResourcesMenuOptions()
{
    setWindowState(3, QStringLiteral("SetResourcesMenuOptions"), QStringLiteral("Couldn't properly set the ''Resources'' database's menu-items."));
}
void SetAddressbookMenuOptions()
{
    setWindowState(4, QStringLiteral("SetAddressbookMenuOptions"), QStringLiteral("Couldn't properly set the ''Addressbook'' database's menu-items."));
}
void SetContactsMenuOptions()
{
    setWindowState(5, QStringLiteral("SetContactsMenuOptions"), QStringLiteral("Couldn't properly set the ''Contacts'' database's menu-items."));
}

void DisableToolbarLetterButtons()
{
    withTrail(QStringLiteral("MenuMod.DisableToolbarLetterButtons"),
              QStringLiteral("The toolbar's button-states failed to be properly ''managed.''"), [] {
                  for (const char* key : {"tlbC", "tlbR", "tlbM", "tlbA", "tlbH"})
                      enable(key, false);
              });
}

// One method for both opening and closing the associations window: whether a save exists decides
// which. The first call saves and switches, the next restores and drops the save, so an extra call
// in between would swap the two.
void SetAssociationsMenuOptions()
{
    MenuState& m = state().menus;
    try {
        if (!m.associationsSave) {
            QList<bool> save;
            for (const char* name : kAssociationItems)
                save << item(QString::fromLatin1(name)).isEnabled();
            for (const char* name : {"mnuEditRestoreRecord", "mnuEditTransferRecord", "mnuEditFind", "mnuEditInsertTodaysDate"})
                enable(name, false);
            for (const char* name : kViewItemsOffInAssociations)
                enable(name, false);
            enable("mnuView", true);
            enable("mnuViewOutNow", true);
            enable("mnuFilePrintLabels", true);
            enable("tlbFind", false);
            // Stored only once all items have been switched, so a save exists only for a completed
            // opening.
            m.associationsSave = save;
        } else {
            const QList<bool> save = *m.associationsSave;
            int i = 0;
            for (const char* name : kAssociationItems)
                item(QString::fromLatin1(name)).setEnabled(save.value(i++));
            m.associationsSave.reset();
        }
    } catch (...) {
        // Without a save, the next call counts as an opening again and takes fresh states.
        m.associationsSave.reset();
        QbxError e = currentError();
        e.trail(QStringLiteral("MenuMod.SetAssociationsMenuOptions"))
            .sentence(QStringLiteral("Couldn't properly set the ''Association'' database's menu-items."));
        throw e;
    }
}

// Called by a modal window with its own name, once on opening and once on closing. The first call
// makes it the owner and turns the menus and toolbar off; the second, with the same name, gives up
// ownership and restores them. Only one window can own the menus at a time, so a modal window
// opened from another one must not call this while the first still holds them.
void ModalFormMenuSimulation(const QString& windowName)
{
    MenuState& m = state().menus;
    try {
        if (m.modalOwner.isEmpty()) {
            m.modalOwner = windowName;
        } else if (m.modalOwner == windowName) {
            m.modalOwner.clear();
        } else {
            // A different name while the menus are owned means the calls are out of step, and the
            // program is ended.
            MessageBox::MsgBox(QStringLiteral("Procedure-call error in:  ''ModalFormMenuSimulation''."), 0,
                               QStringLiteral("Fatal Error"), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Warning);
            MessageBox::EndProgramNow(1);
            return;
        }
        MainWindow& w = mainWindow();
        if (m.modalSave) {
            const QList<bool> save = *m.modalSave;
            int i = 0;
            for (const char* name : kModalMenus)
                item(QString::fromLatin1(name)).setEnabled(save.value(i++));
            // The loop has moved `i` past the six menus, so it now points at the toolbar's entry.
            w.toolbar()->setEnabled(save.value(i));
            m.modalSave.reset();
            return;
        }
        QList<bool> save;
        for (const char* name : kModalMenus)
            save << item(QString::fromLatin1(name)).isEnabled();
        save << w.toolbar()->isEnabled();
        for (const char* name : kModalMenus)
            enable(name, false);
        w.toolbar()->setEnabled(false);
        m.modalSave = save;
    } catch (...) {
        m.modalSave.reset();
        QbxError e = currentError();
        e.trail(QStringLiteral("MenuMod.ModalFormMenuSimulation")).sentence(QStringLiteral("The form couldn't set its menu-option's values."));
        throw e;
    }
}

// Leaves only a reduced menu after a failed start: the listed menus and the toolbar go off, and
// the emergency help item takes the place of the normal Help menu. An error here is displayed
// rather than thrown, so the caller can carry on.
void FailedStartupMenuControl()
{
    try {
        for (const char* name : {"mnuFilePrint", "mnuFilePrintSetup", "mnuFilePrintLabels", "mnuEdit", "mnuView",
                                 "mnuDatabases", "mnuTools", "mnuSetup"})
            enable(name, false);
        mainWindow().toolbar()->setEnabled(false);
        item(QStringLiteral("mnuHelp")).setVisible(false);
        item(QStringLiteral("mnuEmergencyHelp")).setVisible(true);
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("MenuMod.FailedStartupMenuControl"))
            .sentence(QStringLiteral("Couldn't set the failed-startup menu states."), true);
        MessageBox::DisplayErrorMessage(e);
    }
}

} // namespace MenuMod
