// One-level undo and redo of the cell being edited, the length check of a
// new cell value, the Status values of a work, and the data-error reports.
#include "grid/CellEditing.h"

#include "base/CodeMod.h"

#include "msgbox/MessageBox.h"
#include "base/ProgramState.h"
#include "widgets/MainWindow.h"
#include "grid/DataGrid.h"
#include "grid/DatabaseMod.h"

#include <QAction>

using MessageBox::MsgBox;

namespace {

// The Edit menu's item and the toolbar's button of one command move
// together. Without a main window (a component in use) there is nothing to set.
void enableCommand(const char* menuItem, const char* button, bool enabled)
{
    MainWindow* main = MainWindow::instance();
    if (!main)
        return;
    // The two names are looked up separately, so when the window has no action under one of them,
    // the other is still switched.
    for (const char* name : {menuItem, button})
        if (QAction* action = main->item(QString::fromLatin1(name)))
            action->setEnabled(enabled);
}

void enableUndo(bool enabled) { enableCommand("mnuEditUndo", "tlbUndo", enabled); }
void enableRedo(bool enabled) { enableCommand("mnuEditRedo", "tlbRedo", enabled); }

} // namespace

namespace DatabaseMod {

// Keeps the text the cell held before editing, which UndoLastCellEdit later writes back. The redo
// value isn't touched here; TerminateCellEditing is what clears it.
void InitiateCellEditing(const QString& cellText)
{
    withTrail(QStringLiteral("DatabaseMod.InitiateCellEditing"),
              QStringLiteral("Cell-initialization for editing couldn't be accomplished."), [&] {
                  state().gUndoValue = cellText;
                  enableUndo(true);
              });
}

// Drops both stored texts and disables both commands, so that text kept from one cell can't be
// written into the next one.
void TerminateCellEditing()
{
    withTrail(QStringLiteral("DatabaseMod.TerminateCellEditing"), QStringLiteral("Cell editing terminated improperly."), [&] {
        state().gUndoValue = QString();
        state().gRedoValue = QString();
        enableUndo(false);
        enableRedo(false);
    });
}

// Stores no undo text. With no cell being edited, UndoLastCellEdit abandons the new record as a
// whole and never reads gUndoValue.
void OfferUndoOfNewRecord() { enableUndo(true); }

void UndoLastCellEdit(DataGrid& grid)
{
    withTrail(QStringLiteral("DatabaseMod.UndoLastCellEdit"), QStringLiteral("Can't undo the last cell edit."), [&] {
        // A new record being typed, with no cell open, is undone by abandoning the whole record.
        // Nothing is kept for redo, because TerminateCellEditing clears both values and disables
        // both commands.
        if (!grid.isEditing() && grid.typingNewRecord()) {
            grid.abandonNewRecord();
            TerminateCellEditing();
            return;
        }
        enableUndo(false);
        // The current text must be saved before the next line overwrites it. For a cell opened
        // with "Bach" and changed to "Handel", the redo value becomes "Handel" and the cell shows
        // "Bach" again.
        state().gRedoValue = grid.currentCellText();
        grid.setCurrentCellText(state().gUndoValue.toString());
        enableRedo(true);
    });
}

// Leaves gUndoValue as it is, so undo and redo can alternate on the same cell; each undo takes a
// fresh copy of the text for the next redo.
void RedoLastCellEdit(DataGrid& grid)
{
    withTrail(QStringLiteral("DatabaseMod.RedoLastCellEdit"), QStringLiteral("Can't redo the last cell edit."), [&] {
        enableUndo(true);
        grid.setCurrentCellText(state().gRedoValue.toString());
        enableRedo(false);
    });
}

std::optional<QString> NormaliseStatus(const QString& text)
{
    // An empty text is an accepted value, distinct from the nullopt of a refusal. It must also
    // leave here because form[0] below needs at least one character.
    if (text.isEmpty())
        return QString();
    QString form = text.toLower();
    form[0] = form[0].toUpper();
    static const QStringList allowed = {QStringLiteral("I"), QStringLiteral("C"), QStringLiteral("Incomplete"),
                                        QStringLiteral("Complete")};
    // The whole form must match: "iNCOMPLETE" becomes "Incomplete" and passes, while "Inc" or " i"
    // with its leading space is refused.
    if (allowed.contains(form))
        return form;
    return std::nullopt;
}

QString StatusMessageText()
{
    return QStringLiteral("        If something is placed within the Status field, it must take one of these forms:\n\n"
                          "     I,  i,  C,  c,  Incomplete,  Complete");
}

bool StatusIsRefused(QString& text)
{
    // The test is whether a form came back, not whether it has characters, so an emptied Status is
    // accepted.
    if (const auto form = NormaliseStatus(text)) {
        text = *form;
        return false;
    }
    MsgBox(StatusMessageText(), MessageBox::vbMsgBoxHelpButton, MessageBox::ApplicationTitle(), state().helpFilePath,
           StatusHelpContext, true, MessageBox::AlignLeft, MessageBox::Ordinary);
    text.clear();
    return true;
}

QString DataErrorText(const QString& windowName, const QString& controlName, int number, bool fromGrid)
{
    // A refused date says the form the program reads dates in.
    const QString first = fromGrid && number == QbxError::InvalidDate
                              ? QStringLiteral("A valid date is required by the ''Date'' field.\n") + CodeMod::DateFormHint()
                              : QStringLiteral("Undefined data error in:  ") + windowName + QLatin1Char('.') + controlName
                                    + QStringLiteral("_Error");
    // For window "frmCurrent", control "datCurrent" and number 13 the second line reads "Error
    // #13", under "Undefined data error in:  frmCurrent.datCurrent_Error".
    return first + QStringLiteral("\nError #") + QString::number(number);
}

void ReportGridError(const QString& windowName, DataGrid& grid, int number)
{
    try {
        QString text = DataErrorText(windowName, grid.objectName(), number, true);
        if (!grid.errorWords().isEmpty() && number != QbxError::InvalidDate)
            text += QLatin1Char('\n') + grid.errorWords(); // what the engine said happened
        MsgBox(text, MessageBox::vbOKOnly,
               MessageBox::ApplicationTitle(), QString(), 0, true, MessageBox::AlignCentre, MessageBox::Ordinary);
        // Runs once the message box has returned. A cell still being edited is left without a
        // focus change; otherwise the grid takes the focus.
        if (number == QbxError::InvalidDate) {
            grid.setCurrentColumn(0);
            if (!grid.isEditing())
                grid.setFocus(Qt::OtherFocusReason);
        }
    } catch (...) {
        // A failing report must not raise another one.
    }
}

void ReportDataSourceError(const QString& windowName, const QString& sourceName, int number)
{
    try {
        MsgBox(DataErrorText(windowName, sourceName, number, false), MessageBox::vbOKOnly,
               MessageBox::ApplicationTitle(), QString(), 0, true, MessageBox::AlignCentre, MessageBox::Ordinary);
    } catch (...) {
    }
}

} // namespace DatabaseMod

namespace CodeMod {

// Returns true when the text must be refused, after telling the user and moving the grid to the
// column; false lets the value through.
bool FieldIsTooLong(Views::DataSource& source, Views::DataGrid& grid, int column, const QString& text)
{
    return withTrail(QStringLiteral("CodeMod.FieldIsTooLong"), QString(), [&] {
        const Views::RecordSet* rs = source.recordset();
        if (!rs)
            throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
        // The same column number picks the field here and the caption and current column of the
        // grid below, so the grid's columns must follow the order of the recordset's fields.
        const Views::FieldInfo& field = rs->field(column);
        const bool isDate = field.type == dbDate;
        // Only text and date fields are typed as text of a limited length; a
        // number's size is its storage, not a count of characters.
        if (!isDate && field.type != dbText)
            return false;
        // A date may be two characters longer than its field size: size 8 gives a limit of 10, so
        // 12 characters are reported as 2 too long. A text field of size 50 takes exactly 50.
        const int limit = isDate ? field.size + 2 : field.size;
        const int excess = CodeMod::CharacterCount(text) - limit;
        if (excess <= 0)
            return false;
        QString message = QStringLiteral("\nThe data in the ''") + grid.columnCaption(column)
                          + QStringLiteral("'' field is too long by ") + QString::number(excess)
                          + (excess == 1 ? QStringLiteral(" character.") : QStringLiteral(" characters."))
                          + QStringLiteral("\n\nMaximum Field Length:  ") + QString::number(limit);
        if (isDate)
            message += QStringLiteral("\n\nFormat should be:  ") + CodeMod::WritersDateForm().pattern();
        MsgBox(message, MessageBox::vbOKOnly, QStringLiteral("Input Exceeds Field's Length"), QString(), 0, true,
               MessageBox::AlignCentre, MessageBox::Ordinary);
        grid.setCurrentColumn(column);
        return true;
    });
}

} // namespace CodeMod
