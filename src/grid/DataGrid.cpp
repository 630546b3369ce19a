#include "grid/DataGrid.h"

#include "msgbox/MessageBox.h"
#include "widgets/Layout.h"
#include "grid/RecordSet.h"
#include "grid/RecordSetModel.h"
#include "grid/DatabaseMod.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QStyle>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace Views {

namespace {

// An error escaping from a window's event handler is shown, never let loose
// inside the window system's event delivery.
template <class F>
auto guarded(F&& f, decltype(f()) onError) -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        return onError;
    }
}

template <class F>
void guardedVoid(F&& f)
{
    try {
        f();
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

QString editorText(QWidget* editor)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line->text();
    return editor ? editor->property("text").toString() : QString();
}

// A row that its window refused without a message of its own (a work
// without a date) is explained when the user tries to leave it.
void explainRefusedRow()
{
    MessageBox::MsgBox(QStringLiteral("      The record being edited can't be stored as it stands, so nothing else was done.  "
                                      "Complete the record (a work needs its date) or press Esc to take back the change, "
                                      "and then try again."),
                       0, QStringLiteral("Record Not Stored"), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
}

void setEditorText(QWidget* editor, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        if (line->text() != text)
            line->setText(text);
        line->setModified(true);
    } else if (editor) {
        editor->setProperty("text", text);
    }
}

// A cell editor is a plain one-line text box that leaves the program's own
// command keys to the program: a key that is the shortcut of an enabled
// command of the window (Ctrl+U Undo, Ctrl+R Redo, ...) runs that command
// even where the text box has a binding of its own for it (on Linux Ctrl+U
// would empty the box). Every other key keeps the text box's meaning.
class CellEditor : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ShortcutOverride && isProgramCommandKey(static_cast<QKeyEvent*>(e))) {
            e->ignore();
            return true;
        }
        return QLineEdit::event(e);
    }

private:
    bool isProgramCommandKey(const QKeyEvent* key) const
    {
        // Typing (with or without Shift) is never a command: only keys with
        // Ctrl or Alt, and the function keys, are looked up.
        const bool commandLike = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                                 || (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35);
        if (!commandLike)
            return false;
        const QKeySequence pressed(key->keyCombination());
        QWidget* top = window();
        if (!top)
            return false;
        const QList<QAction*> actions = top->findChildren<QAction*>();
        for (const QAction* a : actions)
            if (a->isEnabled() && a->shortcut() == pressed)
                return true;
        return false;
    }
};

// Cell editors are plain one-line text boxes.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new CellEditor(parent);
        edit->setFrame(false);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(index.data(Qt::EditRole).toString());
    }

protected:
    // An open cell edit outlives any window that comes in front of the
    // grid's own (a message box for a refused command, a warning or a
    // check's message; a dialog; another program) and the menu bar taking
    // the keyboard while the user goes through the menus by keys (Alt+E,
    // F). The editor keeps its text, caret and selection, and has the focus
    // again when the grid's window is active again or the menus are left,
    // so the next key goes on with the edit instead of starting a new one
    // over the cell. Only what happens inside the grid's window (a click
    // elsewhere, Tab, Return, a command that stores the edit) ends it.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::MenuBarFocusReason)
                return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

} // namespace

// The table view with the grid's rules: the user leaves a cell only when its
// new text has been accepted, and a row only when its changes have been
// stored; record selectors select rows; column resizes go through the
// grid's resize event; row heights are fixed.
class GridView : public QTableView {
public:
    explicit GridView(DataGrid* grid) : QTableView(grid), g(grid)
    {
        setItemDelegate(new CellDelegate(this));
        setSelectionMode(NoSelection);
        setEditTriggers(EditKeyPressed | AnyKeyPressed);
        setTabKeyNavigation(true);
        setCornerButtonEnabled(false);
        setWordWrap(false);
        setAlternatingRowColors(false);
        horizontalHeader()->setSectionsClickable(false);
        horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        horizontalHeader()->setHighlightSections(false);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setSectionsClickable(false);
        verticalHeader()->setHighlightSections(false);
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QLatin1Char('W')) + 12);
        horizontalHeader()->viewport()->installEventFilter(this);
        // A double click on a heading's right border fits the column to
        // what it shows, under the same rule as a drag (in place of the
        // table's own fitting, which would pass the rule by).
        disconnect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
        connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
            const int before = horizontalHeader()->sectionSize(column);
            resizeColumnToContents(column);
            const int after = horizontalHeader()->sectionSize(column);
            if (after != before)
                userResized(column, before, after);
            pressWidths = sectionSizes();
        });
        verticalHeader()->viewport()->installEventFilter(this);
        verticalScrollBar()->installEventFilter(this);
        connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
            if (action != QAbstractSlider::SliderToMaximum || !recordModel() || recordModel()->lastRowsShown())
                return;
            const int before = model()->rowCount();
            showLastRows();
            if (model()->rowCount() != before)
                QTimer::singleShot(0, this, [this] { scrollToBottom(); });
        });
        connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { fireDblClick(); });
    }

    RecordSetModel* recordModel() const { return g->m_model; }

    // A set opens with its first screen while the rest of its keys are read
    // in the background. Keys, clicks and wheel turns act on the rows known
    // meanwhile and never wait for the rest; the key or scroll action that
    // goes to the last record shows the set's last rows after the known ones
    // first (the rows between join when the whole list arrives).
    void showLastRows()
    {
        if (!recordModel())
            return;
        try {
            recordModel()->showLastRows();
        } catch (...) {
            MessageBox::DisplayErrorMessage(currentError());
        }
    }

    // Rows joining above the top row shown (the rows between the first and
    // the last screen, when the whole list arrives) leave the same records
    // in view; row numbers kept for the record selectors move with them.
    int topBeforeInsert = -1;
    int wholeBottomBeforeInsert = -1; // the lowest row wholly in view
    bool wholeRow(int row) const
    {
        const QRect r = visualRect(model()->index(row, 0));
        return row >= 0 && r.top() >= 0 && r.bottom() < viewport()->height();
    }
    void rowsAboutToJoin(int first)
    {
        const int top = rowAt(0);
        topBeforeInsert = top >= first ? top : -1;
        int bottom = rowAt(viewport()->height() - 1);
        if (bottom < 0)
            bottom = model()->rowCount() - 1;
        if (!wholeRow(bottom))
            --bottom;
        wholeBottomBeforeInsert = topBeforeInsert >= 0 && bottom >= top ? bottom : -1;
    }
    void rowsJoined(int first, int count)
    {
        if (!selected.isEmpty()) {
            QSet<int> moved;
            for (int r : std::as_const(selected))
                moved.insert(r >= first ? r + count : r);
            selected = moved;
        }
        if (anchor >= first)
            anchor += count;
        if (topBeforeInsert >= 0) {
            const int top = topBeforeInsert + count;
            const int bottom = wholeBottomBeforeInsert >= 0 ? wholeBottomBeforeInsert + count : -1;
            topBeforeInsert = wholeBottomBeforeInsert = -1;
            updateGeometries();
            const int column = std::max(currentIndex().column(), 0);
            scrollTo(model()->index(top, column), PositionAtTop);
            // A view that showed its lowest row whole (after Ctrl+End, the
            // last record) still does, once the insertion is over (a scroll
            // in the middle of it leaves the record selectors unpainted).
            if (bottom >= 0 && !wholeRow(bottom)) {
                const QPersistentModelIndex lowest = model()->index(bottom, column);
                QTimer::singleShot(0, this, [this, lowest] {
                    if (lowest.isValid() && !wholeRow(lowest.row()))
                        scrollTo(lowest, PositionAtBottom);
                });
            }
        }
    }

    QWidget* openEditor() const
    {
        const QModelIndex cur = currentIndex();
        return cur.isValid() && state() == EditingState ? indexWidget(cur) : nullptr;
    }

    // Checks and takes a cell's new text: beforeColUpdate (which may change
    // the text or refuse it), then the model (which refuses a date field's
    // text that is no date). A refused text is put back into the editor,
    // as the handler left it, for correction.
    bool applyCellText(const QModelIndex& index, QString text, QWidget* editor)
    {
        if (text == recordModel()->cellText(index.row(), index.column()))
            return true; // unchanged: nothing to check or store
        inCommit = true;
        bool refused = false;
        if (g->beforeColUpdate)
            refused = guarded([&] { return g->beforeColUpdate(index.column(), text); }, true);
        if (!refused)
            refused = !recordModel()->setData(index, text, Qt::EditRole);
        inCommit = false;
        if (refused && editor)
            setEditorText(editor, text);
        return !refused;
    }

    void noteRefusal(QWidget* editor)
    {
        justRefused = true;
        QTimer::singleShot(0, this, [this] { justRefused = false; });
        // Back into the cell, unless the user has gone to another control.
        QPointer<QWidget> ed(editor);
        QTimer::singleShot(0, this, [this, ed] {
            QWidget* focus = QApplication::focusWidget();
            if (ed && ed->isVisible() && (!focus || focus == this || isAncestorOf(focus)))
                ed->setFocus(Qt::OtherFocusReason);
        });
    }

    // Closes an editor without taking its text again.
    void dropEditor(QWidget* editor)
    {
        forceClose = true;
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        forceClose = false;
    }

    // Whether the user may leave the current cell for `target`: an open
    // editor's text must be accepted, and, for another row, the current
    // row's changes stored. A user's gesture (`explain`) that a row refused
    // without a message of its own can't carry out is explained.
    bool prepareToLeave(const QModelIndex& target, bool explain = false)
    {
        const QModelIndex cur = currentIndex();
        if (target == cur)
            return true;
        if (inCommit) {
            // A handler of the check in progress moves the grid: the value
            // being checked is refused and the move follows.
            deferMove(target);
            return false;
        }
        if (QWidget* editor = openEditor()) {
            if (justRefused)
                return false; // the same gesture was refused a moment ago
            if (!applyCellText(cur, editorText(editor), editor)) {
                noteRefusal(editor);
                return false;
            }
            dropEditor(editor);
        }
        RecordSetModel* m = recordModel();
        if (cur.isValid() && m->pendingRow() == cur.row() && (!target.isValid() || target.row() != cur.row())) {
            inRowCommit = true;
            const bool stored = m->commitPendingRow();
            inRowCommit = false;
            if (!stored) {
                if (explain && m->lastRefusalWasSilent())
                    explainRefusedRow();
                return false;
            }
        }
        return true;
    }

    void deferMove(const QModelIndex& target)
    {
        QPersistentModelIndex to(target);
        QTimer::singleShot(0, this, [this, to] {
            if (!to.isValid())
                return;
            if (QWidget* editor = openEditor())
                dropEditor(editor);
            justRefused = false;
            moveTo(to);
        });
    }

    // Makes `target` current if the user may leave the present cell.
    bool moveTo(const QModelIndex& wanted, bool explain = false)
    {
        if (!wanted.isValid())
            return false;
        const QPersistentModelIndex kept(wanted);
        const int column = wanted.column();
        if (!prepareToLeave(wanted, explain))
            return false;
        // A new record left empty goes when it is left, with the new-row
        // line below it: the target is then the new-row line.
        const QModelIndex target = kept.isValid() ? QModelIndex(kept) : model()->index(model()->rowCount() - 1, column);
        if (!target.isValid())
            return false;
        if (target != currentIndex())
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        scrollTo(target);
        return true;
    }

    // --- record selectors --------------------------------------------
    void syncSelection()
    {
        QItemSelection sel;
        const int columns = model()->columnCount();
        for (int row : std::as_const(selected))
            if (columns > 0 && row < model()->rowCount())
                sel.select(model()->index(row, 0), model()->index(row, columns - 1));
        selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    }

    void selectorPressed(int row, Qt::KeyboardModifiers mods)
    {
        const bool isRecord = row < recordModel()->recordCount();
        if (!isRecord) {
            selected.clear();
        } else if (mods & Qt::ControlModifier) {
            if (selected.contains(row))
                selected.remove(row);
            else
                selected.insert(row);
            anchor = row;
        } else if ((mods & Qt::ShiftModifier) && anchor >= 0) {
            selected.clear();
            for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
                if (r < recordModel()->recordCount())
                    selected.insert(r);
        } else {
            selected.clear();
            selected.insert(row);
            anchor = row;
        }
        syncSelection();
    }

    // --- column widths -------------------------------------------------
    struct Width {
        double twips = 0;
        int pixels = 0;
    };
    QHash<int, Width> widths;
    QList<int> pressWidths;

    QList<int> sectionSizes() const
    {
        QList<int> sizes;
        const QHeaderView* h = horizontalHeader();
        for (int c = 0; c < h->count(); ++c)
            sizes << h->sectionSize(c);
        return sizes;
    }

    void userResized(int column, int oldPixels, int newPixels)
    {
        double twips = CodeMod::PixelsToTwipsX(newPixels);
        const double offered = twips;
        bool refused = false;
        if (g->columnResize)
            refused = guarded([&] { return g->columnResize(column, twips); }, false);
        if (refused) {
            horizontalHeader()->resizeSection(column, oldPixels);
        } else if (twips != offered) {
            g->setColumnWidthTwips(column, twips);
        } else {
            widths.insert(column, {twips, newPixels});
            if (horizontalHeader()->sectionSize(column) != newPixels)
                horizontalHeader()->resizeSection(column, newPixels);
        }
        pressWidths = sectionSizes();
    }

    void fireDblClick()
    {
        if (g->dblClick)
            guardedVoid([&] { g->dblClick(); });
    }

    // --- state -----------------------------------------------------------
    DataGrid* g;
    bool inCommit = false;
    bool inRowCommit = false;
    bool justRefused = false;
    bool silentEdit = false;
    bool forceClose = false;
    bool dying = false; // the grid is being taken apart
    QWidget* refusedEditor = nullptr;
    QSet<int> selected;
    int anchor = -1;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        const bool opens = index.isValid() && state() != EditingState && !indexWidget(index)
                           && (trigger == AllEditTriggers || (editTriggers() & trigger))
                           && (index.flags() & Qt::ItemIsEditable);
        if (opens && !silentEdit && g->beforeColEdit) {
            const bool cancel = guarded([&] { return g->beforeColEdit(index.column()); }, true);
            if (cancel)
                return false;
        }
        return QTableView::edit(index, trigger, event);
    }

    void commitData(QWidget* editor) override
    {
        if (inCommit || forceClose || dying)
            return; // a focus change while a check's message is up
        refusedEditor = nullptr;
        const QModelIndex cur = currentIndex();
        if (!cur.isValid() || indexWidget(cur) != editor) {
            QTableView::commitData(editor);
            return;
        }
        if (!applyCellText(cur, editorText(editor), editor)) {
            refusedEditor = editor;
            noteRefusal(editor);
        }
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        if (forceClose) {
            QTableView::closeEditor(editor, hint);
            return;
        }
        if (inCommit)
            return;
        if (refusedEditor && refusedEditor == editor) {
            refusedEditor = nullptr; // refused: the user stays in the cell
            return;
        }
        if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
            // Tab finishes the cell and moves on; the next cell's edit starts
            // only when the user types there.
            dropEditor(editor);
            const QModelIndex next = moveCursor(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious,
                                                Qt::NoModifier);
            if (next.isValid() && next != currentIndex()) {
                selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
                scrollTo(next);
            }
            return;
        }
        dropEditor(editor);
    }

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // Down (or Page Down) from a new record being typed stores it; the
        // cursor goes on to the fresh new-row line below it.
        if ((action == MoveDown || action == MovePageDown) && leavesNewRecordDownwards())
            return storeNewRecordAndGoBelow();
        if (action == MoveEnd && (modifiers & Qt::ControlModifier))
            showLastRows();
        const QModelIndex target = QTableView::moveCursor(action, modifiers);
        if (!target.isValid() || target == currentIndex())
            return target;
        const QPersistentModelIndex kept(target);
        if (!prepareToLeave(target, true))
            return currentIndex();
        return kept.isValid() ? QModelIndex(kept) : model()->index(model()->rowCount() - 1, target.column());
    }

    // The current row is the new-row line with something typed into it.
    bool leavesNewRecordDownwards() const
    {
        const QModelIndex cur = currentIndex();
        return cur.isValid() && recordModel()->isNewRow(cur.row()) && (g->isEditing() || g->hasPendingChanges());
    }

    QModelIndex storeNewRecordAndGoBelow()
    {
        const int column = currentIndex().column();
        if (!g->storeEdits())
            return currentIndex(); // refused: the user stays with the text
        const QModelIndex below = model()->index(model()->rowCount() - 1, std::max(column, 0));
        return below.isValid() ? below : currentIndex();
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        forceClose = true; // an editor left behind by a move nobody checked
        QTableView::currentChanged(current, previous);
        forceClose = false;
        recordModel()->setCurrentRowMarker(current.row());
        if (g->rowColChange)
            guardedVoid([&] { g->rowColChange(); });
        if (g->typingNewRecord())
            guardedVoid([] { DatabaseMod::OfferUndoOfNewRecord(); });
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && index != currentIndex() && !prepareToLeave(index, true)) {
            event->accept();
            return;
        }
        if (index.isValid() && !selected.isEmpty()) {
            selected.clear(); // a click into a cell ends the row selection
            syncSelection();
        }
        QTableView::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() != Qt::NoButton)
            return; // no drag-selection: the current cell moves only by a click
        QTableView::mouseMoveEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Shift+Space selects the current row as its record selector would,
        // Ctrl+Space adds it to (or takes it out of) the selection.
        if (event->key() == Qt::Key_Space && state() != EditingState
            && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
            const int row = currentIndex().row();
            if (row >= 0)
                selectorPressed(row, event->modifiers() & Qt::ControlModifier ? Qt::ControlModifier : Qt::NoModifier);
            event->accept();
            return;
        }
        // Enter on a new record being typed stores it, as Down does.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState
            && event->modifiers() == Qt::NoModifier && leavesNewRecordDownwards()) {
            const QModelIndex below = storeNewRecordAndGoBelow();
            if (below != currentIndex()) {
                selectionModel()->setCurrentIndex(below, QItemSelectionModel::NoUpdate);
                scrollTo(below);
            }
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

    // Typing into a cell that can't be edited does nothing (a search by
    // typing would read every row).
    void keyboardSearch(const QString&) override {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == verticalScrollBar())
            return false;
        if (watched == verticalHeader()->viewport())
            return selectorEvent(event);
        if (watched == horizontalHeader()->viewport()) {
            if (event->type() == QEvent::MouseButtonPress) {
                pressWidths = sectionSizes();
            } else if (event->type() == QEvent::MouseButtonRelease) {
                // The drag has ended: the resize event decides on each column
                // the user changed.
                QTimer::singleShot(0, this, [this, before = pressWidths] {
                    const QList<int> after = sectionSizes();
                    for (int c = 0; c < std::min(before.size(), after.size()); ++c)
                        if (before[c] != after[c] && !horizontalHeader()->isSectionHidden(c))
                            userResized(c, before[c], after[c]);
                    pressWidths = sectionSizes();
                });
            }
            return false;
        }
        return QTableView::eventFilter(watched, event);
    }

    bool selectorEvent(QEvent* event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton)
                return true;
            const int row = verticalHeader()->logicalIndexAt(me->position().toPoint());
            if (row < 0)
                return true;
            int column = currentIndex().column();
            if (column < 0 || isColumnHidden(column))
                column = horizontalHeader()->logicalIndexAt(0);
            const QModelIndex target = model()->index(row, std::max(column, 0));
            if (!moveTo(target, true))
                return true;
            selectorPressed(row, me->modifiers());
            setFocus(Qt::MouseFocusReason);
            return true;
        }
        case QEvent::MouseButtonDblClick:
            fireDblClick();
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return true; // rows are neither dragged nor resized
        default:
            return false;
        }
    }
};

DataGrid::DataGrid(const QString& objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("lblCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFrameShape(QFrame::StyledPanel);
    m_caption->hide();
    layout->addWidget(m_caption);

    m_grid = new GridView(this);
    m_grid->setObjectName(objectName + QStringLiteral("View"));
    m_view = m_grid;
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    m_model = new RecordSetModel(this, this);
    m_view->setModel(m_model);

    // After the record set is opened anew the first record is current; when
    // rows changed underneath, the grid keeps its place and its layout.
    struct Saved {
        int row = -1, column = -1;
        QList<int> sizes;
        QList<bool> hidden;
        QHash<int, GridView::Width> widths;
    };
    auto saved = std::make_shared<Saved>();
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int) { m_grid->rowsAboutToJoin(first); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { m_grid->rowsJoined(first, last - first + 1); });
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this, saved] {
        saved->row = m_view->currentIndex().row();
        saved->column = m_view->currentIndex().column();
        saved->sizes = m_grid->sectionSizes();
        saved->hidden.clear();
        for (int c = 0; c < m_view->horizontalHeader()->count(); ++c)
            saved->hidden << m_view->isColumnHidden(c);
        saved->widths = m_grid->widths;
        if (QWidget* editor = m_grid->openEditor())
            m_grid->dropEditor(editor);
        m_grid->refusedEditor = nullptr;
    });
    connect(m_model, &RecordSetModel::rowsReset, this, [this, saved](bool keepLayout) {
        m_grid->selected.clear();
        m_grid->anchor = -1;
        const int columns = m_model->columnCount();
        if (keepLayout && saved->sizes.size() == columns) {
            for (int c = 0; c < columns; ++c) {
                m_view->setColumnHidden(c, saved->hidden.value(c));
                m_view->horizontalHeader()->resizeSection(c, saved->sizes[c]);
            }
            m_grid->widths = saved->widths;
        } else {
            // A record set opened anew shows every column; the window hides
            // the ones it doesn't show. Widths given in twips stay valid for
            // as long as the columns keep their pixel widths.
            for (int c = 0; c < columns; ++c)
                m_view->setColumnHidden(c, false);
        }
        const int rows = m_model->rowCount();
        if (rows > 0 && columns > 0) {
            int row = keepLayout ? std::clamp(saved->row, 0, rows - 1) : 0;
            int column = keepLayout && saved->column >= 0 && saved->column < columns ? saved->column : 0;
            m_view->selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
        }
        m_grid->pressWidths = m_grid->sectionSizes();
    });
}

DataGrid::~DataGrid()
{
    // An editor still open is closed before the grid comes apart, without
    // taking its text: a window that keeps what was typed stores it before
    // it closes.
    m_grid->dying = true;
    if (QWidget* editor = m_grid->openEditor())
        m_grid->dropEditor(editor);
    // Handlers belong to the window going away with the grid.
    beforeColEdit = nullptr;
    beforeColUpdate = nullptr;
    beforeUpdate = nullptr;
    afterUpdate = nullptr;
    rowColChange = nullptr;
    columnResize = nullptr;
    dblClick = nullptr;
    error = nullptr;
}

void DataGrid::setDataSource(DataSource* source)
{
    if (m_source)
        m_source->m_grids.removeAll(QPointer<DataGrid>(this));
    m_source = source;
    if (source)
        source->m_grids.append(QPointer<DataGrid>(this));
    m_model->setDataSource(source);
}

void DataGrid::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

QString DataGrid::caption() const { return m_caption->text(); }

void DataGrid::setAllowAddNew(bool on)
{
    if (!on && m_model->isNewRow(m_view->currentIndex().row()))
        if (QWidget* editor = m_grid->openEditor())
            m_grid->dropEditor(editor);
    m_model->setAllowAddNew(on);
}

void DataGrid::setAllowDelete(bool on) { m_allowDelete = on; }

void DataGrid::setAllowUpdate(bool on)
{
    if (!on && !m_model->isNewRow(m_view->currentIndex().row()))
        if (QWidget* editor = m_grid->openEditor())
            m_grid->dropEditor(editor);
    m_model->setAllowUpdate(on);
}

bool DataGrid::allowAddNew() const { return m_model->allowAddNew(); }
bool DataGrid::allowUpdate() const { return m_model->allowUpdate(); }

int DataGrid::columnCount() const { return m_model->columnCount(); }

QString DataGrid::columnCaption(int column) const
{
    return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int DataGrid::columnIndex(const QString& caption) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (columnCaption(c) == caption)
            return c;
    return -1;
}

double DataGrid::columnWidthTwips(int column) const
{
    if (column < 0 || column >= columnCount())
        return 0;
    const bool hidden = m_view->isColumnHidden(column);
    const auto it = m_grid->widths.constFind(column);
    const int pixels = hidden ? (it != m_grid->widths.constEnd() ? it->pixels : m_view->horizontalHeader()->defaultSectionSize())
                              : m_view->columnWidth(column);
    // The width given in twips is kept as given while the column keeps the
    // pixel width it was given, so that saved widths don't drift.
    if (it != m_grid->widths.constEnd() && it->pixels == pixels)
        return it->twips;
    return CodeMod::PixelsToTwipsX(pixels);
}

double DataGrid::readableWidthTwips(int column) const
{
    if (column < 0 || column >= columnCount())
        return 0;
    const QHeaderView* header = m_view->horizontalHeader();
    int pixels = header->sectionSizeHint(column);
    const RecordSet* rs = m_source ? m_source->recordset() : nullptr;
    if (rs && column < rs->fieldCount() && rs->field(column).type == dbDate) {
        const int margin = m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1;
        pixels = std::max(pixels, m_view->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 2 * margin + 4);
    }
    return CodeMod::PixelsToTwipsX(pixels);
}

void DataGrid::setColumnWidthTwips(int column, double twips)
{
    if (column < 0 || column >= columnCount())
        return;
    // A width beyond any screen is held at a width a screen can have.
    const int pixels = std::clamp(CodeMod::TwipsToPixelsX(std::clamp(twips, 0.0, 1.0e7)), 0, 100000);
    m_grid->widths.insert(column, {twips, pixels});
    m_view->horizontalHeader()->resizeSection(column, pixels);
    m_grid->pressWidths = m_grid->sectionSizes();
}

bool DataGrid::columnVisible(int column) const { return column >= 0 && column < columnCount() && !m_view->isColumnHidden(column); }

void DataGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= columnCount())
        return;
    if (!visible && m_view->currentIndex().column() == column)
        if (QWidget* editor = m_grid->openEditor())
            m_grid->dropEditor(editor);
    const bool wasHidden = m_view->isColumnHidden(column);
    m_view->setColumnHidden(column, !visible);
    // A column shown again gets back its width; one already on show keeps
    // the width it has (a resize in progress may be making it visible).
    if (visible && wasHidden) {
        const auto it = m_grid->widths.constFind(column);
        if (it != m_grid->widths.constEnd())
            m_view->horizontalHeader()->resizeSection(column, it->pixels);
    }
    m_grid->pressWidths = m_grid->sectionSizes();
}

int DataGrid::currentRow() const
{
    // A row number kept by code must stay the record's: with the last rows
    // shown ahead of the list, the list is taken over first.
    try {
        m_model->settleRows();
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
    return m_view->currentIndex().row();
}
int DataGrid::currentColumn() const { return m_view->currentIndex().column(); }

void DataGrid::setCurrentColumn(int column) { setCurrentCell(std::max(currentRow(), 0), column); }

void DataGrid::setCurrentCell(int row, int column)
{
    m_model->completeKeys(row);
    const QModelIndex target = m_model->index(row, column);
    if (target.isValid())
        m_grid->moveTo(target);
}

bool DataGrid::isNewRowCurrent() const { return m_model->isNewRow(m_view->currentIndex().row()); }

QString DataGrid::cellText(int row, int column) const
{
    const QModelIndex cur = m_view->currentIndex();
    if (cur.isValid() && cur.row() == row && cur.column() == column)
        if (QWidget* editor = m_grid->openEditor())
            return editorText(editor);
    return m_model->cellText(row, column);
}

QString DataGrid::currentCellText() const { return cellText(currentRow(), currentColumn()); }

void DataGrid::setCurrentCellText(const QString& text)
{
    const QModelIndex cur = m_view->currentIndex();
    if (!cur.isValid() || !m_model->isEditable(cur.row(), cur.column()))
        return;
    QWidget* editor = m_grid->openEditor();
    if (!editor) {
        // Opened by the program, not by the user: no edit-start event.
        m_grid->silentEdit = true;
        m_view->edit(cur);
        m_grid->silentEdit = false;
        editor = m_grid->openEditor();
    }
    if (editor) {
        setEditorText(editor, text);
        editor->setFocus(Qt::OtherFocusReason);
    }
}

bool DataGrid::isEditing() const { return m_grid->openEditor() != nullptr; }

DataGrid::DeleteKey DataGrid::deleteKey(const QKeyEvent* key)
{
    const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    auto* line = qobject_cast<QLineEdit*>(m_grid->openEditor());
    if (key->key() == Qt::Key_Delete && mods == Qt::NoModifier)
        return line ? DeleteKey::Editor : DeleteKey::Record;
    if (key->key() != Qt::Key_D || mods != Qt::ControlModifier)
        return DeleteKey::None;
    if (line && line->hasSelectedText() && !line->isReadOnly()) {
        line->del();
        return DeleteKey::Done;
    }
    return DeleteKey::Record;
}

bool DataGrid::hasPendingChanges() const { return m_model->hasPendingChanges() || isEditing(); }

QList<int> DataGrid::selectedRows() const
{
    try {
        m_model->settleRows();
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
    QList<int> rows(m_grid->selected.cbegin(), m_grid->selected.cend());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DataGrid::selectRow(int row, bool add)
{
    m_model->completeKeys(row);
    if (row < 0 || row >= m_model->recordCount())
        return;
    if (!add)
        m_grid->selected.clear();
    m_grid->selected.insert(row);
    m_grid->anchor = row;
    m_grid->syncSelection();
}

void DataGrid::selectRowsTo(int row)
{
    m_model->completeKeys(row);
    if (row >= 0 && row < m_model->recordCount())
        m_grid->selectorPressed(row, Qt::ShiftModifier);
}

void DataGrid::clearSelectedRows()
{
    m_grid->selected.clear();
    m_grid->anchor = -1;
    m_grid->syncSelection();
}

bool DataGrid::storeEdits()
{
    const QModelIndex cur = m_view->currentIndex();
    if (QWidget* editor = m_grid->openEditor()) {
        if (!m_grid->applyCellText(cur, editorText(editor), editor)) {
            m_grid->noteRefusal(editor);
            return false;
        }
        m_grid->dropEditor(editor);
    }
    if (!m_model->hasPendingChanges())
        return true;
    if (m_model->commitPendingRow())
        return true;
    const int row = m_model->pendingRow(); // where the list's arrival left it
    if (m_model->lastRefusalWasSilent())
        explainRefusedRow();
    // Back to the row being edited.
    const int column = cur.isValid() ? cur.column() : 0;
    if (row >= 0 && row != m_view->currentIndex().row() && row < m_model->rowCount())
        m_view->selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
    if (isVisible())
        m_view->setFocus(Qt::OtherFocusReason);
    return false;
}

bool DataGrid::typingNewRecord() const
{
    if (m_model->hasPendingChanges() && m_model->isNewRow(m_model->pendingRow()))
        return true;
    QWidget* editor = m_grid->openEditor();
    return editor && m_model->isNewRow(m_view->currentIndex().row()) && !editorText(editor).isEmpty();
}

void DataGrid::abandonNewRecord()
{
    if (!typingNewRecord())
        return;
    if (QWidget* editor = m_grid->openEditor()) {
        m_grid->refusedEditor = nullptr;
        m_grid->dropEditor(editor);
    }
    m_model->discardPendingRow();
    if (isVisible())
        m_view->setFocus(Qt::OtherFocusReason);
}

bool DataGrid::takeBackEdit()
{
    if (QWidget* editor = m_grid->openEditor()) {
        // The model still holds what the cell showed before the edit.
        m_grid->refusedEditor = nullptr;
        m_grid->justRefused = false;
        m_grid->dropEditor(editor);
        if (isVisible())
            m_view->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (!m_model->hasPendingChanges())
        return false;
    m_model->discardPendingRow();
    return true;
}

bool DataGrid::storeEditsBeforeClosing()
{
    if (!typingNewRecord())
        return storeEdits();
    const int answer = MessageBox::MsgBox(
        QStringLiteral("      The new record being typed hasn't been stored.  Store it now?\n\n"
                       "      Yes stores it, No drops it, and Cancel goes back to it."),
        MessageBox::vbYesNoCancel, QStringLiteral("New Record Not Stored"), QString(), 0, true, MessageBox::AlignLeft,
        MessageBox::Ordinary);
    if (answer == MessageBox::vbYes)
        return storeEdits();
    if (answer == MessageBox::vbNo) {
        abandonNewRecord();
        return true;
    }
    if (isVisible())
        m_view->setFocus(Qt::OtherFocusReason);
    return false;
}

QList<std::pair<QString, QString>> DataGrid::unstoredCells() const
{
    QMap<int, QString> cells;
    for (auto it = m_model->pendingCells().cbegin(); it != m_model->pendingCells().cend(); ++it)
        cells.insert(it.key(), it.value());
    const QModelIndex cur = m_view->currentIndex();
    if (QWidget* editor = m_grid->openEditor(); editor && editorText(editor) != m_model->cellText(cur.row(), cur.column()))
        cells.insert(cur.column(), editorText(editor));
    QList<std::pair<QString, QString>> list;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        list.append({columnCaption(it.key()), it.value()});
    return list;
}

QString DataGrid::unstoredRecordLabel() const
{
    const int row = m_model->hasPendingChanges() ? m_model->pendingRow() : m_view->currentIndex().row();
    if (m_model->isNewRow(row))
        return QStringLiteral("new record");
    const int key = columnIndex(QStringLiteral("Record Number"));
    if (key >= 0)
        return QStringLiteral("record ") + m_model->cellText(row, key);
    return QStringLiteral("row ") + QString::number(row + 1);
}

void DataGrid::dropEdits()
{
    if (QWidget* editor = m_grid->openEditor()) {
        m_grid->refusedEditor = nullptr;
        m_grid->dropEditor(editor);
    }
    m_model->discardPendingRow();
}

} // namespace Views
