/*
 * Runs an editable grid window over one database table, with the Markets window as its concrete
 * case. The base class wires a data source, a grid and a search label together; a LinkedWindowInfo
 * record supplies the names, file, table and texts that differ between windows. Display loads the
 * records, and the grid's handlers then check each edited value and pass an accepted one to
 * UpdateCopies, which for markets writes a changed business name into two other databases. Keys
 * reach the window through an application-wide event filter. Find, print, labels, delete and
 * restore go out through hooks that must be set beforehand.
 */
#include "views/frmMarkets.h"

#include "engine/Engine.h"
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
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>

namespace Views {

namespace {

// The hooks are shared by all windows built on the base class, not kept per window, so setting one
// replaces it everywhere. An unset hook is empty, and calling an empty std::function throws, which
// is why each use tests it first.
LinkedRecordsWindow::WindowHook g_find;
LinkedRecordsWindow::WindowHook g_print;
LinkedRecordsWindow::WindowHook g_labels;
LinkedRecordsWindow::WindowHook g_delete;
LinkedRecordsWindow::WindowHook g_restore;

// The values are matched to LinkedWindowInfo's fields by position, so a new or moved field must be
// changed here too. The caption prefix ends in a space because Display appends the sort field
// directly to it.
const LinkedWindowInfo kMarkets{"frmMarkets", "dbgMarkets", "datMarkets", "Markets.mdb", "Markets", Cfg::Markets, 11,
                                "Markets Database -- Sorted by ", "Markets Database", "Markets", 22000, 4};

} // namespace

// ---------------------------------------------------------------- copies

int UpdateCopiesOfMarket(qint64 recordNumber, const QString& businessName)
{
    // The result is the number of rows changed in both tables together: 3 associations and 2
    // contacts give 5. A market that nothing links to gives 0.
    return withTrail(QStringLiteral("frmMarkets.UpdateCopiesOfMarket"), QString(), [&] {
        // One clause serves both updates, since both tables hold the market's record number in a
        // column of the same name.
        const Where where = DatabaseMod::CreateWHEREClause(QStringLiteral("LinkToMarketsDb"), QString::number(recordNumber));
        // Both files on one connection, so that one transaction covers the
        // associations and the contacts: all of them change or none.
        Engine::Database db(CodeMod::CreateDataFolderPathname(QStringLiteral("MktAssoc.mdb")), Engine::Database::OpenMode::ReadWrite);
        const QString contacts = QStringLiteral("ContactsDb");
        db.attach(CodeMod::CreateDataFolderPathname(QStringLiteral("Contacts.mdb")), contacts);
        // A business name is text: an empty one is stored as empty text.
        QVariantList values{businessName.isNull() ? QString(QLatin1String("")) : businessName};
        // Values are bound in the order of the placeholders: the name for SET comes first, then
        // those of the WHERE clause. Swapping them would write the record number into the name
        // column.
        values += where.values;
        Engine::Transaction transaction(db);
        int changed = db.exec(QStringLiteral("UPDATE main.[MktAssoc] SET [Business Name] = ?") + where.sql, values);
        changed += db.exec(QStringLiteral("UPDATE ") + Engine::quoteIdentifier(contacts)
                               + QStringLiteral(".[Contacts] SET [Business Name] = ?") + where.sql,
                           values);
        // Reached only when both updates have run; an exception from either one skips the commit.
        transaction.commit();
        return changed;
    });
}

// ---------------------------------------------------------------- the window

void LinkedRecordsWindow::SetFindHook(WindowHook hook) { g_find = std::move(hook); }
void LinkedRecordsWindow::SetPrintHook(WindowHook hook) { g_print = std::move(hook); }
void LinkedRecordsWindow::SetLabelsHook(WindowHook hook) { g_labels = std::move(hook); }
void LinkedRecordsWindow::SetDeleteHook(WindowHook hook) { g_delete = std::move(hook); }
void LinkedRecordsWindow::SetRestoreHook(WindowHook hook) { g_restore = std::move(hook); }

// The source and grid are children of the window and are destroyed with it. Since the window also
// deletes itself on closing, a pointer to it must not be kept past that point.
LinkedRecordsWindow::LinkedRecordsWindow(const LinkedWindowInfo& info, QWidget* parent) : QWidget(parent), m_info(info)
{
    setObjectName(QString::fromLatin1(info.windowName));
    setAttribute(Qt::WA_DeleteOnClose);
    m_source = new DataSource(QString::fromLatin1(info.sourceName), this);
    m_grid = new DataGrid(QString::fromLatin1(info.gridName), this);
    m_grid->setDataSource(m_source);
    m_grid->setAllowAddNew(true);
    m_grid->setAllowDelete(true);
    m_grid->setAllowUpdate(true);

    m_lblSearchResultsMsg = new QLabel(QStringLiteral("The Grid's Contents Are Search-Results"), this);
    m_lblSearchResultsMsg->setObjectName(QStringLiteral("lblSearchResultsMsg"));
    m_lblSearchResultsMsg->setAlignment(Qt::AlignCenter);
    m_lblSearchResultsMsg->setAutoFillBackground(true);
    m_lblSearchResultsMsg->setStyleSheet(QStringLiteral("QLabel { background: rgb(255,0,0); color: white; font-weight: bold; }"));
    m_lblSearchResultsMsg->hide();

    // The window sees keys before the grid and its cell editor.
    qApp->installEventFilter(this);
    wireGridEvents();
    MakeAdjustmentsToForm();
}

// The application's event filter needs no removal here, because Qt drops a filter object when it
// is destroyed.
LinkedRecordsWindow::~LinkedRecordsWindow() = default;

// Read from the configuration at each call, so running Display again picks up a newly chosen sort
// field.
QString LinkedRecordsWindow::sortField() const { return state().cfg(m_info.cfg).value(0); }

// Builds the name shown in error trails from the object names, for example
// "frmMarkets.dbgMarkets_ColResize".
QString LinkedRecordsWindow::handlerName(const char* event) const
{
    return objectName() + QLatin1Char('.') + m_grid->objectName() + QLatin1String(event);
}

void LinkedRecordsWindow::MakeAdjustmentsToForm()
{
    // The seven values are: bold for cells and header, point size for cells and header, then bold,
    // size and height in twips for the search label.
    CodeMod::ApplyLayout(this, 7, [this](const QList<double>& v) {
        QTableView* view = m_grid->view();
        QFont f = view->font();
        f.setBold(v[0] != 0);
        if (v[2] > 0)
            f.setPointSizeF(v[2]);
        view->setFont(f);
        // The header starts from the finished cell font, so a header size of 0 takes over the
        // cells' size: with v[2] = 10 and v[3] = 0 both are 10 points.
        QFont h = f;
        h.setBold(v[1] != 0);
        if (v[3] > 0)
            h.setPointSizeF(v[3]);
        view->horizontalHeader()->setFont(h);
        CodeMod::SetFontBold(m_lblSearchResultsMsg, v[4]);
        CodeMod::SetFontSize(m_lblSearchResultsMsg, v[5]);
        m_lblSearchResultsMsg->setFixedHeight(CodeMod::TwipsToPixelsY(v[6]));
    });
}

void LinkedRecordsWindow::wireGridEvents()
{
    // Hands over the cell's text as it stands before the edit. InsertDateIntoField calls this
    // handler itself, so it must not rely on a key having been typed.
    m_grid->beforeColEdit = [this](int column) {
        try {
            DatabaseMod::InitiateCellEditing(m_grid->cellText(m_grid->currentRow(), column));
        } catch (...) {
            ShowHandlerError(handlerName("_BeforeColEdit"));
        }
        return false;
    };
    // Moving to another cell ends the edit that beforeColEdit began.
    m_grid->rowColChange = [this] {
        try {
            DatabaseMod::TerminateCellEditing();
        } catch (...) {
            ShowHandlerError(handlerName("_RowColChange"));
        }
    };
    m_grid->beforeColUpdate = [this](int column, QString& text) { return checkNewCellValue(column, text); };
    m_grid->columnResize = [this](int column, double& width) {
        try {
            return DatabaseMod::ManageColumnResizing(*m_grid, column, m_info.dataFieldCount, width);
        } catch (...) {
            QbxError e = currentError();
            e.trail(handlerName("_ColResize"))
                .sentence(QStringLiteral("The error only affects resizing of the grid's cells.  Your data remains unchanged."), true);
            MessageBox::DisplayErrorMessage(e);
            return false;
        }
    };
}

// Returns true to refuse the value. A value that is too long is refused, and so is one whose
// length check fails with an error, because its fit is then unknown.
bool LinkedRecordsWindow::checkNewCellValue(int column, QString& text)
{
    try {
        if (CodeMod::FieldIsTooLong(*m_source, *m_grid, column, text))
            return true;
    } catch (...) {
        ShowHandlerError(handlerName("_BeforeColUpdate"));
        return true;
    }
    // The copies follow the accepted value before the row itself is stored.
    // A failure is shown; the value is accepted all the same.
    try {
        const int row = m_grid->currentRow();
        const int keyColumn = m_grid->columnIndex(QStringLiteral("Record Number"));
        // A row still being added has no stored record that copies could point at, and a grid
        // without the key column can't name one.
        if (row >= 0 && keyColumn >= 0 && !m_grid->isNewRowCurrent()) {
            bool numbered = false;
            // Blank or non-numeric text converts to 0, so the flag is needed to keep such a row
            // from updating copies linked to record 0. " 42 " is trimmed and gives 42.
            const qint64 recordNumber = m_grid->cellText(row, keyColumn).trimmed().toLongLong(&numbered);
            if (numbered)
                UpdateCopies(recordNumber, column, text);
        }
    } catch (...) {
        QbxError e = currentError();
        e.trail(handlerName("_BeforeColUpdate"))
            .sentence(QStringLiteral("The linked records in the other databases keep their earlier value."));
        MessageBox::DisplayErrorMessage(e);
    }
    return false;
}

void LinkedRecordsWindow::Display()
{
    // A new sort order reads the records anew: what is typed is stored first.
    if (m_source->recordset() && !m_source->storeEdits())
        return;
    try {
        show();
        repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SetMenuOptions();
        DatabaseMod::PlaceGridOnTheForm(*m_grid, 1);
        // Read once, so that the records' order and the window title name the same field.
        const QString sort = sortField();
        // The empty Where selects all records, which is why the search label is hidden and the
        // caption reset below.
        DatabaseMod::PrepareDataControlAndGrid(*m_source, databaseFile(), table(), sort, Where(), *m_grid, m_info.cfg,
                                               m_info.dataFieldCount);
        placeSearchLabel();
        m_lblSearchResultsMsg->hide();
        setWindowTitle(QString::fromLatin1(m_info.captionPrefix) + sort);
        m_grid->setCaption(QStringLiteral("All Records Shown"));
        m_grid->show();
        QApplication::restoreOverrideCursor();
    } catch (...) {
        // Qt stacks override cursors, so the failing path must take its own off too, and before
        // the message appears, or the user would answer it under the wait cursor.
        QApplication::restoreOverrideCursor();
        QbxError e = currentError();
        e.trail(objectName() + QStringLiteral(".DisplayForm"))
            .sentence(QStringLiteral("The ''") + QString::fromLatin1(m_info.shortName) + QStringLiteral("'' database can't be displayed."), true);
        MessageBox::DisplayErrorMessage(e);
        // Kept last: the window deletes itself on closing, so no member may be used after this
        // call.
        CloseChildWindow(this);
    }
}

void LinkedRecordsWindow::placeSearchLabel()
{
    PlaceSearchResultsLabel(*this, *m_grid, *m_lblSearchResultsMsg);
}

void LinkedRecordsWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resize events can arrive while the window is first being shown, before any records are
    // loaded; Display places the grid itself.
    if (!m_source->recordset())
        return;
    try {
        DatabaseMod::PlaceGridOnTheForm(*m_grid, 1);
        placeSearchLabel();
    } catch (...) {
        // the grid keeps its place
    }
}

bool LinkedRecordsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application, so events of other windows pass through here as well;
    // only key presses inside this window are considered.
    if (QKeyEvent* key = KeyPressedInside(*this, watched, event)) {
        const RecordKeyPath path = RecordKeyPath::editing(m_grid, [this] {
            if (g_delete)
                g_delete(*this);
        });
        // Returning true stops the event, so neither the grid nor its cell editor sees a key that
        // was answered here.
        if (AnswerRecordKey(*this, *this, *key, path))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LinkedRecordsWindow::closeEvent(QCloseEvent* event)
{
    CloseRecordWindow(*this, *event, [this] { return m_source->storeEditsBeforeClosing(); });
}

// ---------------------------------------------------------------- commands

void LinkedRecordsWindow::command(const char* name, const QString& sentence, const std::function<void()>& body)
{
    // The trail is made from the object name, so derived windows report under their own, such as
    // "frmMarkets.Undo". A return inside a body ends only that command.
    withTrail(objectName() + QLatin1Char('.') + QLatin1String(name), sentence, body);
}

void LinkedRecordsWindow::Undo()
{
    command("Undo", QString(), [this] { DatabaseMod::UndoLastCellEdit(*m_grid); });
}

void LinkedRecordsWindow::Redo()
{
    command("Redo", QString(), [this] { DatabaseMod::RedoLastCellEdit(*m_grid); });
}

void LinkedRecordsWindow::InsertDateIntoField()
{
    command("InsertDateIntoField", QString(), [this] {
        const QString today = CodeMod::ShownDate(CodeMod::Today());
        // With no current column the index is negative, and the date then goes to column 0.
        const int column = qMax(0, m_grid->currentColumn());
        // As if the user had started typing: the edit can be undone.
        if (m_grid->beforeColEdit)
            m_grid->beforeColEdit(column);
        m_grid->setCurrentCellText(today);
    });
}

void LinkedRecordsWindow::Find()
{
    command("Find", QStringLiteral("The error prevents the ''Find'' option from working."), [this] {
        // A search replaces the grid's records, so it is refused during a cell edit, and a changed
        // row must be stored before the hook runs.
        if (editMode()) {
            MessageBox::MsgBox(QStringLiteral("''Find'' can't be used while editing."), 0, QString(), QString(), 0, true,
                               MessageBox::AlignCentre, MessageBox::Ordinary);
            return;
        }
        if (!m_source->storeEdits())
            return;
        if (g_find)
            g_find(*this);
    });
}

void LinkedRecordsWindow::PrintData()
{
    command("PrintData", QStringLiteral("The error prevents printing the data."), [this] {
        if (!m_source->storeEdits())
            return;
        if (g_print)
            g_print(*this);
    });
}

void LinkedRecordsWindow::RestoreRecord()
{
    command("RestoreRecord", QStringLiteral("The record couldn't be restored."), [this] {
        if (g_restore)
            g_restore(*this);
    });
}

void LinkedRecordsWindow::SaveGridParameters()
{
    command("SaveGridParameters", QStringLiteral("The error prevents saving the grid's column-widths."), [this] {
        if (!m_source->storeEdits())
            return;
        // Any answer other than Yes leaves the saved parameters untouched.
        if (MessageBox::MsgBox(QStringLiteral("Save sort-sequence and column-widths?"), 260, QStringLiteral("Save Grid Parameters"),
                               QString(), 0, true, MessageBox::AlignCentre, MessageBox::Ordinary)
            != MessageBox::vbYes)
            return;
        QList<int> widths;
        // One width per grid column, in column order, rounded to whole twips: 1439.6 becomes 1440.
        for (int c = 0; c < m_grid->columnCount(); ++c)
            widths << int(qRound(m_grid->columnWidthTwips(c)));
        // The writer keeps the sort field in effect, or its default when empty.
        frmCfg::WriteGridCfg(m_info.cfg, true, &widths);
    });
}

// True means no edit is left pending, which also holds before any records are loaded.
bool LinkedRecordsWindow::StoreEdits() { return !m_source->recordset() || m_source->storeEdits(); }

void LinkedRecordsWindow::HelpForThisForm()
{
    withTrail(objectName() + QStringLiteral(".HelpForThisForm"),
              QStringLiteral("The Instruction Book for the ") + QString::fromLatin1(m_info.shortName)
                  + QStringLiteral(" database can't be displayed."),
              [this] { CodeMod::CallForHelp(state().helpFilePath, m_info.helpContext); });
}

// ---------------------------------------------------------------- markets

frmMarkets::frmMarkets(QWidget* parent) : LinkedRecordsWindow(kMarkets, parent)
{
    // No date column here: the grid reports its own data errors.
}

void frmMarkets::DisplayForm()
{
    OpenChildWindow<frmMarkets>();
}

frmMarkets* frmMarkets::instance() { return FindChildWindow<frmMarkets>(); }

// Called by the base class's Display, after the window is shown and before the records are read.
void frmMarkets::SetMenuOptions() { MenuMod::SetMarketsMenuOptons(); }

void frmMarkets::PrintLabels()
{
    command("PrintLabels", QStringLiteral("The error prevents printing the labels or envelopes."), [this] {
        if (!dataSource()->storeEdits())
            return;
        if (g_labels)
            g_labels(*this);
    });
}

void frmMarkets::UpdateCopies(qint64 recordNumber, int column, const QString& text)
{
    // The column is recognised by its caption, not its position, so moving it does no harm, but
    // changing the caption without this text would silently stop the copying. Edits to other
    // columns copy nothing.
    if (grid()->columnCaption(column) == QLatin1String("Business Name"))
        UpdateCopiesOfMarket(recordNumber, text);
}

} // namespace Views
