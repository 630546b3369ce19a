#pragma once
// What the record windows share: their key path and their closing.
//
// The key path: a record window filters the events of the whole program, so
// that it sees a key before its grid and the grid's cell editor do, and
// answers the keys pressed inside itself:
//   F1 opens the window's help;
//   Escape (no Shift, Ctrl or Alt), where the window takes changes, takes
//     back the edit in its grid (DataGrid::takeBackEdit: the open cell shows
//     what it held before the edit; with no cell open, the row's changes not
//     yet stored go, and a new record being typed is abandoned) and ends the
//     undo state;
//   Delete and Ctrl+D in its grid delete records (DataGrid::deleteKey: in an
//     open cell editor Delete stays the editor's, and Ctrl+D deletes the
//     selected text there).
// An error in any of them is shown at once under the trail line
// "<window>.Form_KeyDown", and the key is taken.
#include <functional>

class ChildCommands;
class QCloseEvent;
class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

namespace Views {

class DataGrid;

// What one window's key path reaches; what is left out it does not offer.
struct RecordKeyPath {
    // Escape takes back the edit in `grid` and ends the cell editing.
    bool escapeEndsEditing = false;
    // The grid whose Delete and Ctrl+D delete records, and the deletion; the
    // deletion's answer is whether the key was taken.
    DataGrid* grid = nullptr;
    std::function<bool()> deleteRecords;
    // A key the path leaves (the window's own keys), in the same error path;
    // its answer is whether the key was taken.
    std::function<bool()> otherKey;

    // The path of a window that takes changes in `grid`: Escape ends the
    // cell editing, and Delete / Ctrl+D run `deleteRecords` and are taken.
    static RecordKeyPath editing(DataGrid* grid, std::function<void()> deleteRecords);
};

// The key pressed inside `window` that `event` (seen by the window's filter
// on `watched`) is, else nullptr.
QKeyEvent* KeyPressedInside(QWidget& window, QObject* watched, QEvent* event);

// Answers `key`, pressed inside `window` (whose commands are `commands`).
// True when the key was taken; the caller passes the others on.
bool AnswerRecordKey(QWidget& window, ChildCommands& commands, QKeyEvent& key, const RecordKeyPath& path);

// Closes a record window: what was typed is stored first (`storeEdits`
// false: the window stays open with it; the windows pass
// DataSource::storeEditsBeforeClosing, which asks about a new record), then the help window closes and the
// menus go back to their defaults; the normal pointer returns. An error is
// shown under the trail line "<window>.Form_QueryUnload", and the window
// closes all the same. Without `storeEdits` nothing is kept to store.
void CloseRecordWindow(QWidget& window, QCloseEvent& event, const std::function<bool()>& storeEdits = {});

} // namespace Views
