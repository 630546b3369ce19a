/*
 * Handles keys and closing for the record windows. A window's event filter passes each event to
 * KeyPressedInside and gives the key it gets back to AnswerRecordKey, with a RecordKeyPath saying
 * what the window offers; its close event goes to CloseRecordWindow.
 */
#include "views/RecordWindow.h"

#include "widgets/ChildCommands.h"
#include "widgets/Help.h"
#include "views/MenuMod.h"
#include "grid/ChildWindow.h"
#include "grid/DataGrid.h"
#include "grid/DatabaseMod.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWidget>

namespace Views {

RecordKeyPath RecordKeyPath::editing(DataGrid* grid, std::function<void()> deleteRecords)
{
    RecordKeyPath path;
    path.escapeEndsEditing = true;
    path.grid = grid;
    // The wrapper adds the answer `true`: the key counts as taken whatever the deletion did, even
    // if the user declined it.
    path.deleteRecords = [deleteRecords = std::move(deleteRecords)] {
        deleteRecords();
        return true;
    };
    return path;
}

QKeyEvent* KeyPressedInside(QWidget& window, QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return nullptr;
    // A filter on the application also sees events of objects that aren't widgets; the cast gives
    // null for those.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || (target != &window && !window.isAncestorOf(target)))
        return nullptr;
    return static_cast<QKeyEvent*>(event);
}

bool AnswerRecordKey(QWidget& window, ChildCommands& commands, QKeyEvent& key, const RecordKeyPath& path)
{
    // Other modifiers, such as the keypad's, are dropped so that they don't keep Escape from
    // matching.
    const auto mods = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    try {
        if (key.key() == Qt::Key_F1) {
            commands.HelpForThisForm();
            return true;
        }
        if (key.key() == Qt::Key_Escape && mods == Qt::NoModifier && path.escapeEndsEditing) {
            if (path.grid)
                path.grid->takeBackEdit();
            DatabaseMod::TerminateCellEditing();
            return true;
        }
        const DataGrid::DeleteKey del = path.grid ? path.grid->deleteKey(&key) : DataGrid::DeleteKey::None;
        if (del == DataGrid::DeleteKey::Done)
            return true;
        if (del == DataGrid::DeleteKey::Editor)
            return false; // the cell editor's own Delete
        // Without a deletion to run, the key is still taken and nothing happens.
        if (del == DataGrid::DeleteKey::Record)
            return path.deleteRecords ? path.deleteRecords() : true;
        return path.otherKey && path.otherKey();
    } catch (...) {
        ShowHandlerError(window.objectName() + QStringLiteral(".Form_KeyDown"));
        return true;
    }
}

void CloseRecordWindow(QWidget& window, QCloseEvent& event, const std::function<bool()>& storeEdits)
{
    try {
        if (storeEdits && !storeEdits()) {
            event.ignore(); // the window stays with what was typed
            return;
        }
        CodeMod::CloseTheHelpWindow();
        MenuMod::ResetMenuDefaults();
    } catch (...) {
        ShowHandlerError(window.objectName() + QStringLiteral(".Form_QueryUnload"));
    }
    // Reached after an error too, so the window closes and the pointer returns either way.
    QApplication::restoreOverrideCursor();
    event.accept();
}

} // namespace Views
