/*
 * Runs the windows over the works' records, an editable one for Current.mdb and a read-only one
 * for Historic.mdb, as one class switched by m_current. Each window holds two sources with a grid
 * apiece: the visible pair over its own database and a hidden pair over the other, which is where
 * a transferred record goes. Display loads both, and until then there may be no record set.
 * Commands that reload, move or hand over records first store what has been typed and stop if that
 * fails. Searching, printing, deleting, restoring and associations go to hooks that both windows
 * share.
 */
#include "views/frmWorks.h"

#include "datastore/frmCfg.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "views/MenuMod.h"
#include "base/ProgramState.h"
#include "widgets/MainWindow.h"
#include "grid/CellEditing.h"
#include "grid/ChildWindow.h"
#include "grid/DatabaseMod.h"
#include "views/RecordWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QVBoxLayout>

namespace Views {

namespace {

// These belong to the program and not to one window, so a hook set once serves both; the window
// passed to it tells it which one is asking. An unset hook makes its command do nothing.
WorksWindow::AssociationsOpener g_associations;
WorksWindow::WindowHook g_find;
WorksWindow::WindowHook g_print;
WorksWindow::WindowHook g_delete;
WorksWindow::WindowHook g_restore;

constexpr int kDataFieldCount = 7;
// Both database files use this table name, the historical one too, so a move between them needs
// only one name.
const QString kTable = QStringLiteral("Current");

// Shows a message with the settings common to this window and returns the button chosen, which
// callers compare with vbYes. Plain notices pass 0 for the buttons and ignore the result.
int box(const QString& text, int buttons, const QString& title, int alignment = MessageBox::AlignLeft)
{
    return MessageBox::MsgBox(text, buttons, title, QString(), 0, true, alignment, MessageBox::Ordinary);
}

// Runs a forwarded command with the window's trail line and sentence.
template <class F>
void command(const QString& window, const char* name, const QString& sentence, F&& body)
{
    // The window and command names are joined with a dot: frmCurrent and Find give the trail line
    // frmCurrent.Find.
    withTrail(window + QLatin1Char('.') + QLatin1String(name), sentence, std::forward<F>(body));
}

} // namespace

void WorksWindow::SetAssociationsOpener(AssociationsOpener opener) { g_associations = std::move(opener); }
void WorksWindow::SetFindHook(WindowHook hook) { g_find = std::move(hook); }
void WorksWindow::SetPrintHook(WindowHook hook) { g_print = std::move(hook); }
void WorksWindow::SetDeleteHook(WindowHook hook) { g_delete = std::move(hook); }
void WorksWindow::SetRestoreHook(WindowHook hook) { g_restore = std::move(hook); }

// Builds both source and grid pairs, then the labels, and only then wires events and applies the
// layout, since those last steps use the grids and labels. No records are read here; that waits
// for Display.
WorksWindow::WorksWindow(bool current, QWidget* parent) : QWidget(parent), m_current(current)
{
    setObjectName(current ? QStringLiteral("frmCurrent") : QStringLiteral("frmHistorical"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_source = new DataSource(current ? QStringLiteral("datCurrent") : QStringLiteral("datHistorical"), this);
    // The second pair is named after the opposite database: the current window's is
    // datBUHistorical, the historical window's datBUCurrent. Its grid stays hidden.
    m_buSource = new DataSource(current ? QStringLiteral("datBUHistorical") : QStringLiteral("datBUCurrent"), this);

    m_grid = new DataGrid(current ? QStringLiteral("dbgCurrent") : QStringLiteral("dbgHistorical"), this);
    m_grid->setDataSource(m_source);
    m_buGrid = new DataGrid(current ? QStringLiteral("dbgBUHistorical") : QStringLiteral("dbgBUCurrent"), this);
    m_buGrid->setDataSource(m_buSource);
    m_buGrid->hide();

    m_lblMessage = new QLabel(this);
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    m_lblMessage->hide();
    m_lblSearchResultsMsg = new QLabel(QStringLiteral("The Grid's Contents Are Search-Results"), this);
    m_lblSearchResultsMsg->setObjectName(QStringLiteral("lblSearchResultsMsg"));
    m_lblSearchResultsMsg->setAlignment(Qt::AlignCenter);
    m_lblSearchResultsMsg->setAutoFillBackground(true);
    m_lblSearchResultsMsg->setStyleSheet(QStringLiteral("QLabel { background: rgb(255,0,0); color: white; font-weight: bold; }"));
    m_lblSearchResultsMsg->hide();

    // Only the current window may add, delete or change rows. The historical one also gets no
    // editing callbacks in wireGridEvents.
    m_grid->setAllowAddNew(current);
    m_grid->setAllowDelete(current);
    m_grid->setAllowUpdate(current);

    // The window sees keys before the grid and its cell editor.
    qApp->installEventFilter(this);
    // Must come after both grids exist, because the callbacks are stored in them and their names
    // are read once, here.
    wireGridEvents();
    MakeAdjustmentsToForm();
}

WorksWindow::~WorksWindow() = default;

QString WorksWindow::databaseFile() const { return m_current ? QStringLiteral("Current.mdb") : QStringLiteral("Historic.mdb"); }
Cfg WorksWindow::cfg() const { return m_current ? Cfg::Current : Cfg::Historic; }
QString WorksWindow::displayName() const { return m_current ? QStringLiteral("Current Database") : QStringLiteral("Historical Database"); }

void WorksWindow::MakeAdjustmentsToForm()
{
    // The ten stored values are used by position: 0 to 3 for the grid and its header, 4 to 6 for
    // the message label, 7 to 9 for the search label. A change in their order has to be made here
    // too.
    CodeMod::ApplyLayout(this, 10, [this](const QList<double>& v) {
        QTableView* view = m_grid->view();
        QFont f = view->font();
        f.setBold(v[0] != 0);
        // A size of zero or less keeps the present one, as a point size must be above zero.
        f.setPointSizeF(v[2] > 0 ? v[2] : f.pointSizeF());
        view->setFont(f);
        // The header starts from the font just given to the cells, so a missing header size
        // follows theirs: with v[2] at 10 and v[3] at 0, both come out at 10 points.
        QFont h = f;
        h.setBold(v[1] != 0);
        h.setPointSizeF(v[3] > 0 ? v[3] : h.pointSizeF());
        view->horizontalHeader()->setFont(h);
        CodeMod::SetFontBold(m_lblMessage, v[4]);
        CodeMod::SetFontSize(m_lblMessage, v[5]);
        m_lblMessage->setFixedHeight(CodeMod::TwipsToPixelsY(v[6]));
        CodeMod::SetFontBold(m_lblSearchResultsMsg, v[7]);
        CodeMod::SetFontSize(m_lblSearchResultsMsg, v[8]);
        m_lblSearchResultsMsg->setFixedHeight(CodeMod::TwipsToPixelsY(v[9]));
    });
}

// Attaches the grid's callbacks. The four that deal with editing are set for the current window
// alone; resizing, double click and data errors are handled in both. The editing callbacks catch
// their own exceptions and show them, so that none passes into the grid that called them.
void WorksWindow::wireGridEvents()
{
    const QString gridName = m_grid->objectName();
    const QString win = windowName();
    if (m_current) {
        m_grid->beforeColEdit = [this, win, gridName](int column) {
            try {
                // Hands over the cell's text as it stands before the edit, which is the only
                // moment the old value can still be read from the grid.
                DatabaseMod::InitiateCellEditing(m_grid->cellText(m_grid->currentRow(), column));
            } catch (...) {
                ShowHandlerError(win + QLatin1Char('.') + gridName + QStringLiteral("_BeforeColEdit"));
            }
            // Also reached after a failure: the error is shown, but the edit goes ahead. The two
            // checks below do the opposite and refuse when they fail.
            return false;
        };
        m_grid->rowColChange = [win, gridName] {
            try {
                DatabaseMod::TerminateCellEditing();
            } catch (...) {
                ShowHandlerError(win + QLatin1Char('.') + gridName + QStringLiteral("_RowColChange"));
            }
        };
        // Returning true refuses the typed text. Length is checked for every column, and the
        // Status column is then checked for its value as well.
        m_grid->beforeColUpdate = [this, win, gridName](int column, QString& text) {
            try {
                if (CodeMod::FieldIsTooLong(*m_source, *m_grid, column, text))
                    return true;
                if (m_grid->columnCaption(column) == QLatin1String("Status"))
                    return DatabaseMod::StatusIsRefused(text);
                return false;
            } catch (...) {
                ShowHandlerError(win + QLatin1Char('.') + gridName + QStringLiteral("_BeforeColUpdate"));
                // A check that couldn't finish counts as a refusal, so unchecked text isn't
                // accepted.
                return true;
            }
        };
        // True keeps the row from being stored. The date is looked for in column 0, and blanks
        // alone count as empty, so a date of three spaces is refused.
        m_grid->beforeUpdate = [this, win, gridName] {
            try {
                // A work without a date is not stored.
                return m_grid->cellText(m_grid->currentRow(), 0).trimmed().isEmpty();
            } catch (...) {
                ShowHandlerError(win + QLatin1Char('.') + gridName + QStringLiteral("_BeforeUpdate"));
                return true;
            }
        };
        }
    m_grid->columnResize = [this, win, gridName](int column, double& width) {
        try {
            return DatabaseMod::ManageColumnResizing(*m_grid, column, kDataFieldCount, width);
        } catch (...) {
            QbxError e = currentError();
            e.trail(win + QLatin1Char('.') + gridName + QStringLiteral("_ColResize"))
                .sentence(QStringLiteral("The error only affects resizing of the grid's cells.  Your data remains unchanged."), true);
            MessageBox::DisplayErrorMessage(e);
            return false;
        }
    };
    m_grid->dblClick = [this] { doubleClick(); };
    m_grid->error = [this, win](int number) { DatabaseMod::ReportGridError(win, *m_grid, number); };
    // The hidden grid reports under the same window name, since the user sees only one window.
    m_buGrid->error = [this, win](int number) { DatabaseMod::ReportGridError(win, *m_buGrid, number); };
}

// Loads or reloads both databases in the configured order and resets the window to show all
// records. It can be run again on an open window; if loading fails, the error is shown and the
// window is closed instead of being left half filled.
void WorksWindow::Display()
{
    // A new sort order reads the records anew: what is typed is stored first.
    if (m_source->recordset() && !m_source->storeEdits())
        return;
    try {
        show();
        // Override cursors stack in Qt, so each way out of this block has to restore exactly once.
        // The catch branch does so before its message, which then appears under the normal
        // pointer.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (m_current)
            MenuMod::SetCurrentMenuOptions();
        else
            MenuMod::SetHistoricalMenuOptions();
        DatabaseMod::PlaceGridOnTheForm(*m_grid, 1);
        // Element 0 of this window's configuration is the sort field. It orders the hidden source
        // as well and ends the caption.
        const QString sort = state().cfg(cfg(), 0);
        DatabaseMod::PrepareDataControlAndGrid(*m_source, databaseFile(), kTable, sort, Where(), *m_grid, cfg(), kDataFieldCount);
        // The hidden source is opened on the opposite file. MoveRecordToOtherDatabase uses its
        // record set without a null test, so this step must have run before a transfer.
        DatabaseMod::PrepareDataControlAndGrid(*m_buSource, m_current ? QStringLiteral("Historic.mdb") : QStringLiteral("Current.mdb"),
                                               kTable, sort, Where(), *m_buGrid, m_current ? Cfg::Historic : Cfg::Current,
                                               kDataFieldCount);
        // Set again because the preparation above has just worked on this grid; the historical
        // window must end up read-only whatever it did.
        if (!m_current)
            m_grid->setAllowUpdate(false);
        placeSearchLabel();
        // All records have just been loaded, so a notice left from an earlier search would no
        // longer be true.
        m_lblSearchResultsMsg->hide();
        const QString caption = m_current ? QStringLiteral("Current Database -- Sorted by ") + sort
                                          : QStringLiteral("Historical Database -- Sorted By ") + sort + QStringLiteral("  [READ ONLY]");
        setWindowTitle(caption);
        m_grid->setCaption(QStringLiteral("All Records Shown"));
        m_grid->show();
        QApplication::restoreOverrideCursor();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        QbxError e = currentError();
        e.trail(windowName() + QStringLiteral(".DisplayForm"))
            .sentence(m_current ? QStringLiteral("The ''Current'' database can't be displayed.")
                                : QStringLiteral("The ''Historical'' database can't be displayed."),
                      true);
        MessageBox::DisplayErrorMessage(e);
        CloseChildWindow(this);
    }
}

void WorksWindow::placeSearchLabel()
{
    PlaceSearchResultsLabel(*this, *m_grid, *m_lblSearchResultsMsg);
}

void WorksWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Display calls show() before it loads anything, so a resize can arrive while there is no
    // record set to lay out.
    if (!m_source->recordset())
        return;
    try {
        DatabaseMod::PlaceGridOnTheForm(*m_grid, 1);
        placeSearchLabel();
    } catch (...) {
        // the grid keeps its place
    }
}

// Installed on the application, this sees the events of every object, so KeyPressedInside must
// first pick out the key presses that concern this window. Returning true ends the event here;
// everything else goes on to the base class.
bool WorksWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (QKeyEvent* key = KeyPressedInside(*this, watched, event)) {
        RecordKeyPath path; // the historical window changes nothing: F1 is its only key
        if (m_current)
            path = RecordKeyPath::editing(m_grid, [this] {
                // The hook is looked up when the key is pressed, so one set after the window was
                // opened still works.
                if (g_delete)
                    g_delete(*this);
            });
        if (AnswerRecordKey(*this, *this, *key, path))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WorksWindow::closeEvent(QCloseEvent* event)
{
    CloseRecordWindow(*this, *event, [this] { return m_source->storeEditsBeforeClosing(); });
}

// Asks for an association for the current record, passing its title, its number and true when it
// comes from the historical window. A row still being edited is turned down with a message, and
// the empty new row is ignored because no stored record stands behind it.
void WorksWindow::doubleClick()
{
    try {
        if (editMode()) {
            box(QStringLiteral("          Before attempting to create an association for this record, click off the record and back onto it to get out of the ''edit'' mode."),
                0, QStringLiteral("Record Is In The Edit Mode"));
            // Puts the focus back in the grid, so the user can move off the row as the message
            // asks.
            m_grid->view()->setFocus();
            return;
        }
        if (!m_source->storeEdits())
            return;
        const int row = m_grid->currentRow();
        if (row < 0 || m_grid->isNewRowCurrent())
            return;
        // Both values are found by caption, so they don't depend on the order of the columns.
        const QString title = m_grid->cellText(row, m_grid->columnIndex(QStringLiteral("Title")));
        const QString number = m_grid->cellText(row, m_grid->columnIndex(QStringLiteral("Record Number")));
        if (g_associations)
            g_associations(title, number, !m_current);
    } catch (...) {
        QbxError e = currentError();
        e.trail(windowName() + QLatin1Char('.') + m_grid->objectName() + QStringLiteral("_DblClick"))
            .sentence(QStringLiteral("The error prevents showing the associated record."), true);
        MessageBox::DisplayErrorMessage(e);
    }
}

// ---------------------------------------------------------------- commands

void WorksWindow::ViewAllRecords()
{
    command(windowName(), "ViewAllRecords", QStringLiteral("The error prevents showing all of the records."), [this] {
        // Loading a new set would discard typed text. When storing fails, the present rows and the
        // search notice stay as they are.
        if (!m_source->storeEdits())
            return;
        m_lblSearchResultsMsg->hide();
        DatabaseMod::MainViewAllRecords(*m_source, databaseFile(), kTable, *m_grid, cfg());
    });
}

void WorksWindow::ViewOnlySubmittedRecords()
{
    command(windowName(), "ViewOnlySubmittedRecords", QStringLiteral("The error prevents showing ''Only Submitted'' records."), [this] {
        if (!m_source->storeEdits())
            return;
        // Hidden only after storing has worked, because from here on the rows are a status view
        // and not search results.
        m_lblSearchResultsMsg->hide();
        DatabaseMod::MainViewOnlySubmittedRecords(*m_source, databaseFile(), kTable, *m_grid, cfg());
    });
}

void WorksWindow::ViewIncompleteOrCompleteRecords(int typeOfSearch)
{
    command(windowName(), "ViewIncompleteOrCompleteRecords", QStringLiteral("The error prevents showing the records you specified."), [&] {
        if (!m_source->storeEdits())
            return;
        m_lblSearchResultsMsg->hide();
        DatabaseMod::LoadOnlyIncompleteOrCompleteRecords(*m_source, databaseFile(), kTable, *m_grid, cfg(), typeOfSearch);
    });
}

// Checks that exactly one row is highlighted, makes it the current row and leaves the move to
// MoveRecordToOtherDatabase. None or several selected rows give a message and change nothing.
void WorksWindow::TransferRecord()
{
    command(windowName(), "TransferRecord", QStringLiteral("The error prevents the transfer of the record."), [this] {
        if (!m_source->storeEdits())
            return;
        const QList<int> selected = m_grid->selectedRows();
        if (selected.isEmpty()) {
            box(m_current ? QStringLiteral("     Please select a record to transfer.") : QStringLiteral("     No record has been selected for transfer."),
                0, QStringLiteral("Transfer Record"));
            return;
        }
        if (selected.size() > 1) {
            box(QStringLiteral("     The program can only transfer one record, a highlighted horizontal row, at a time."), 0,
                QStringLiteral("Record-Selection Error"));
            return;
        }
        // The move works on the current row, not on the selection, so the two must be made to
        // agree first. With no current column, -1, column 0 is taken.
        m_grid->setCurrentCell(selected.first(), qMax(0, m_grid->currentColumn()));
        MoveRecordToOtherDatabase();
    });
}

// Moves the current row's record to the other database and brings both sources up to date. It runs
// inside TransferRecord's own command, so an error passes through the trail of both.
void WorksWindow::MoveRecordToOtherDatabase()
{
    command(windowName(), "MoveRecordToOtherDatabase", QStringLiteral("The record may not have been moved to the other database!"), [this] {
        // The question is asked unless the setting turns it off, and it is on by default. Any
        // answer but Yes, Cancel and No alike, leaves the record where it is.
        if (state().cfgFlag(Cfg::Misc, MiscCfg::WarnBeforeTransfer, true)) {
            const QString other = m_current ? QStringLiteral("Historical") : QStringLiteral("Current");
            if (box(QStringLiteral("     Move this record to the ") + other + QStringLiteral(" database?"), MessageBox::vbYesNoCancel,
                    QStringLiteral("Transfer Record")) != MessageBox::vbYes)
                return;
        }
        RecordSet* rs = m_source->recordset();
        if (!rs || rs->isEmpty())
            return;
        const int row = m_grid->currentRow();
        // Rows past the stored records are refused: with 5 records only rows 0 to 4 can move, so a
        // new row shown as row 5 can't.
        if (row < 0 || row >= rs->recordCount())
            return;
        // The work moves in one transaction over both files: it is in exactly
        // one of the two databases whatever happens. The other window's set
        // has finished reading its keys first (its reader holds the file).
        m_buSource->recordset()->waitForKeys();
        RecordSet::MoveRecord(rs->databasePath(), m_buSource->recordset()->databasePath(), kTable, rs->bookmark(row));
        // The hidden source still has the rows from before the move, so it is read again to take
        // in the record that arrived.
        m_buSource->refresh();
        // Records remain: the grid moves on to the next one and keeps its
        // layout, the user's column widths included. An emptied table is
        // opened anew and laid out afresh.
        rs->requery();
        const int remaining = rs->recordCount();
        if (remaining > 0) {
            // The signal goes out before a cell is chosen, so the grid can take in the shorter set
            // first.
            emit m_source->rowsChanged();
            // The following record slides into the row that was freed. After row 2 of 5 moves, row
            // 2 stays current; after row 4, the last, min(4, 3) gives row 3.
            m_grid->setCurrentCell(qMin(row, remaining - 1), qMax(0, m_grid->currentColumn()));
        } else {
            m_source->refresh();
            DatabaseMod::ApplyGridColumns(*m_grid, cfg(), kDataFieldCount);
        }
    });
}

void WorksWindow::Find()
{
    command(windowName(), "Find", QStringLiteral("The error prevents the ''Find'' option from working."), [this] {
        // Tested before storing, so an edit in progress is refused with a message and not stored
        // by the way. PrintData, in contrast, just stores it.
        if (editMode()) {
            box(QStringLiteral("''Find'' can't be used while editing."), 0, QString(), MessageBox::AlignCentre);
            return;
        }
        if (!m_source->storeEdits())
            return;
        if (g_find)
            g_find(*this);
    });
}

void WorksWindow::PrintData()
{
    command(windowName(), "PrintData", QStringLiteral("The error prevents printing the data."), [this] {
        if (!m_source->storeEdits())
            return;
        if (g_print)
            g_print(*this);
    });
}

void WorksWindow::RestoreRecord()
{
    // The refusal stands outside command(), so it doesn't carry this command's trail line or
    // sentence.
    if (!m_current)
        notOffered();
    command(windowName(), "RestoreRecord", QStringLiteral("The record couldn't be restored."), [this] {
        if (g_restore)
            g_restore(*this);
    });
}

void WorksWindow::SaveGridParameters()
{
    command(windowName(), "SaveGridParameters", QStringLiteral("The error prevents saving the grid's column-widths."), [this] {
        if (!m_source->storeEdits())
            return;
        if (box(QStringLiteral("Save sort-sequence and column-widths?"), 260, QStringLiteral("Save Grid Parameters"), MessageBox::AlignCentre)
            != MessageBox::vbYes)
            return;
        QList<int> widths;
        // Widths are collected in column order, in twips rounded to whole numbers. The visible
        // grid alone is measured, and each window has its own configuration to write to.
        for (int c = 0; c < m_grid->columnCount(); ++c)
            widths << int(qRound(m_grid->columnWidthTwips(c)));
        if (m_current)
            frmCfg::WriteCurrentCfg(true, &widths);
        else
            frmCfg::WriteHistoricalCfg(true, &widths);
    });
}

// True when nothing has been loaded, as there is then nothing to store; false means typed data
// could not be stored.
bool WorksWindow::StoreEdits() { return !m_source->recordset() || m_source->storeEdits(); }

void WorksWindow::HelpForThisForm()
{
    withTrail(windowName() + QStringLiteral(".HelpForThisForm"),
              m_current ? QStringLiteral("The Instruction Book for the Current database can't be displayed.")
                        : QStringLiteral("The Instruction Book for the Historical database can't be displayed."),
              [this] { CodeMod::CallForHelp(state().helpFilePath, m_current ? 20900 : 21500); });
}

void WorksWindow::Undo()
{
    if (!m_current)
        notOffered();
    // Acts on the visible grid only. The historical window is turned away above, since its grid
    // never records an edit.
    command(windowName(), "Undo", QString(), [this] { DatabaseMod::UndoLastCellEdit(*m_grid); });
}

void WorksWindow::Redo()
{
    if (!m_current)
        notOffered();
    command(windowName(), "Redo", QString(), [this] { DatabaseMod::RedoLastCellEdit(*m_grid); });
}

void WorksWindow::InsertDateIntoField()
{
    if (!m_current)
        notOffered();
    command(windowName(), "InsertDateIntoField", QString(), [this] {
        const QString today = CodeMod::ShownDate(CodeMod::Today());
        const int column = qMax(0, m_grid->currentColumn());
        // Setting the text from code is preceded by the same callback as typing, so the old value
        // is handed over before the date replaces it. The callback is tested first because calling
        // an empty std::function throws.
        if (m_grid->beforeColEdit)
            m_grid->beforeColEdit(column);
        m_grid->setCurrentCellText(today);
    });
}

// ---------------------------------------------------------------- opening


void frmCurrent::DisplayForm() { OpenChildWindow<frmCurrent>(); }
// The template argument selects the window type, so the current and historical windows are looked
// up separately and can be open side by side.
frmCurrent* frmCurrent::instance() { return FindChildWindow<frmCurrent>(); }
void frmHistorical::DisplayForm() { OpenChildWindow<frmHistorical>(); }
frmHistorical* frmHistorical::instance() { return FindChildWindow<frmHistorical>(); }

} // namespace Views
