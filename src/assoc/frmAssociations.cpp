/*
 * Shows one work's market associations, resource associations and outcomes in three grids with a
 * comments pad, editable only when the current works window is open. The outcomes are a second
 * record set over the same associations as the market grid; followRow and the joined scroll bars
 * keep the two level, and market changes queue a new read of the outcomes. m_active names the grid
 * chosen last and steers undo, restore, deletion and printing. What must wait until a row is
 * stored is noted in m_sentChange or m_acceptedRow and done from a zero timer after the grid's
 * afterUpdate. Creating, printing and closing first store the edits of all three grids.
 */
#include "assoc/frmAssociations.h"

#include "datastore/CommentsFile.h"
#include "assoc/frmCreateMktAssoc.h"
#include "assoc/frmCreateResAssoc.h"
#include "assoc/frmViewMktAssoc.h"
#include "assoc/frmViewResAssoc.h"
#include "assoc/frmOutNow.h"
#include "assoc/WorkSubmitted.h"
#include "datastore/frmCfg.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "base/Hourglass.h"
#include "widgets/Layout.h"
#include "views/MenuMod.h"
#include "base/ProgramState.h"
#include "widgets/MainWindow.h"
#include "grid/CellEditing.h"
#include "grid/ChildWindow.h"
#include "grid/DatabaseMod.h"
#include "grid/RecordSetModel.h"
#include "views/RecordWindow.h"
#include "views/Deletion.h"
#include "views/frmDelete.h"
#include "views/frmWorks.h"
#include "print/Labels.h"
#include "print/PrintMod.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QSet>
#include <QTextEdit>
#include <utility>
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

namespace Assoc {

namespace {

const QString kWindow = QStringLiteral("frmAssociations");
const QString kNoCommentsFile = QStringLiteral("<<No associated-comments file is present.>>");
const QString kMktDatabase = QStringLiteral("MktAssoc.mdb");
const QString kResDatabase = QStringLiteral("ResAssoc.mdb");
const QString kDateField = QStringLiteral("Date ");

// The hooks are empty until they are set from outside; PrintData and PrintLabels do nothing
// without theirs.
frmAssociations::Report g_report;
frmAssociations::Labels g_labels;

QString handler(const QString& name) { return kWindow + QLatin1Char('.') + name; }

// Where no mail program takes a "mailto:" link, the e-mail is shown whole
// and offered for the clipboard, so that the writer can paste it into a
// message by hand.
void offerMailToCopy(const QUrl& mail, const QString& marketName)
{
    // The text is taken apart from the link itself, so the writer gets the same address, subject
    // and body that the mail program would have got. Full decoding turns escapes such as %20 back
    // into plain characters.
    const QUrlQuery query(mail);
    const QString text = QStringLiteral("To: ") + mail.path(QUrl::FullyDecoded) + QStringLiteral("\nSubject: ")
                         + query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded) + QStringLiteral("\n\n")
                         + query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    if (MessageBox::MsgBox(QStringLiteral("       No mail program answered, so the withdrawal e-mail to ") + marketName
                               + QStringLiteral(" couldn't be opened.  Here it is:\n\n") + text
                               + QStringLiteral("\n\nCopy it to the clipboard, to paste into a message of your own?"),
                           MessageBox::vbYesNo, QStringLiteral("No Mail Program"), QString(), 0, true, MessageBox::AlignLeft,
                           MessageBox::Ordinary)
        == MessageBox::vbYes)
        QGuiApplication::clipboard()->setText(text);
}

QString readOnlyNoteText()
{
    return QStringLiteral("              When viewing a work as a \"historical\" record, nothing about it may be changed.  "
                          "If you need to alter the note, transfer the record to the current database, make your changes, "
                          "and transfer the record back to the historical database.  Any changes made in the window will "
                          "not be saved.");
}

// Buttons start hidden and disabled. Display shows them for a current work only, and
// tmrDelay_Timer enables them after the opening delay, so a click during loading does nothing.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    CodeMod::ApplyCommandButtonDefaults(b);
    b->setEnabled(false);
    b->hide();
    return b;
}

// A key that changes a text box's text when typed.
bool isTypingKey(const QKeyEvent* e)
{
    // These three are tested first because they are usually typed with Ctrl, which the modifier
    // test at the end turns away.
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo))
        return true;
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return true;
    default:
        break;
    }
    // A printable character counts only without Ctrl, Alt or Meta: "a" and Shift+A pass, Ctrl+C
    // doesn't, and a function key has no text at all.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return mods == Qt::NoModifier && !e->text().isEmpty() && e->text().at(0).isPrint();
}

} // namespace

// The value being typed is named first, and the advice is about that value. sentDateRefused passes
// true for a typed date sent; the outcome grid passes false for a typed answer date.
QString DatesOutOfOrderText(const QDate& sent, const QDate& answered, bool typingSent)
{
    const QString rule = QString::fromLatin1(Outcomes::AnswerAfterSentRule);
    if (typingSent)
        return rule + QStringLiteral("\n\nThe date sent, ") + CodeMod::ShownDate(sent) + QStringLiteral(", is after the answer date, ")
            + CodeMod::ShownDate(answered) + QStringLiteral(".  Type a date sent on or before the answer date, or change the answer date first.");
    return rule + QStringLiteral("\n\nThe answer date, ") + CodeMod::ShownDate(answered) + QStringLiteral(", is before the date sent, ")
        + CodeMod::ShownDate(sent) + QStringLiteral(".  Type an answer date on or after the date sent.");
}

// When set, it gets the withdrawal links in place of the desktop's opener, and its result counts
// as whether a mail program answered.
static std::function<bool(const QUrl&)> g_mailOpener;

void frmAssociations::SetReportHook(Report hook) { g_report = std::move(hook); }
void frmAssociations::SetMailOpenerForTesting(std::function<bool(const QUrl&)> opener) { g_mailOpener = std::move(opener); }
void frmAssociations::SetLabelsHook(Labels hook) { g_labels = std::move(hook); }

frmAssociations::frmAssociations(QWidget* parent) : QWidget(parent)
{
    setObjectName(kWindow);
    // An accepted close deletes the window, so whatever must survive has to be stored in
    // closeEvent or the event ignored there.
    setAttribute(Qt::WA_DeleteOnClose);

    m_datMktAssoc = new DataSource(QStringLiteral("datMktAssoc"), this);
    m_datResAssoc = new DataSource(QStringLiteral("datResAssoc"), this);
    m_dbgMktAssoc = new DataGrid(QStringLiteral("dbgMktAssoc"), this);
    m_dbgMktAssoc->setDataSource(m_datMktAssoc);
    m_dbgResAssoc = new DataGrid(QStringLiteral("dbgResAssoc"), this);
    m_dbgResAssoc->setDataSource(m_datResAssoc);
    for (DataGrid* g : {m_dbgMktAssoc, m_dbgResAssoc}) {
        // Rows come only from the Create windows.
        g->setAllowAddNew(false);
        g->hide();
    }
    m_datOutcomes = new DataSource(QStringLiteral("datOutcomes"), this);
    m_dbgOutcomes = new DataGrid(QStringLiteral("dbgOutcomes"), this);
    m_dbgOutcomes->setDataSource(m_datOutcomes);
    // An outcome row is the same row as a market association, so rows are neither added nor
    // deleted through this grid.
    m_dbgOutcomes->setAllowAddNew(false);
    m_dbgOutcomes->setAllowDelete(false);
    m_dbgOutcomes->setCaption(QStringLiteral("Outcomes"));
    m_dbgOutcomes->hide();
    m_dbgMktAssoc->setCaption(QStringLiteral("Market-Associations"));
    m_dbgResAssoc->setCaption(QStringLiteral("Resource-Associations"));

    m_cmdButton0 = makeButton(this, QStringLiteral("cmdButton(0)"), QStringLiteral("Create A &Market Association"));
    m_cmdButton1 = makeButton(this, QStringLiteral("cmdButton(1)"), QStringLiteral("Create A &Resource Association"));
    m_cmdUpdateComments = makeButton(this, QStringLiteral("cmdUpdateComments"), QStringLiteral("  &Update   Comments"));
    connect(m_cmdButton0, &QPushButton::clicked, this, [this] { cmdButton_Click(0); });
    connect(m_cmdButton1, &QPushButton::clicked, this, [this] { cmdButton_Click(1); });
    connect(m_cmdUpdateComments, &QPushButton::clicked, this, [this] { cmdUpdateComments_Click(); });

    m_rtfBox = new QPlainTextEdit(this);
    m_rtfBox->setObjectName(QStringLiteral("rtfBox"));
    // Tab types a tab into the pad instead of leaving it, which is why isTypingKey counts Tab
    // among the keys that change the text.
    m_rtfBox->setTabChangesFocus(false);
    m_rtfBox->hide();
    connect(m_rtfBox, &QPlainTextEdit::textChanged, this, [this] {
        // m_loadingPad keeps the text that Display puts in from counting as the writer's change. A
        // historical pad never counts as changed, since nothing from it is saved.
        if (!m_loadingPad && m_mode == Mode::Current)
            m_commentsChanged = true;
    });

    m_fraEditMsg = new QFrame(this);
    m_fraEditMsg->setObjectName(QStringLiteral("fraEditMsg"));
    m_fraEditMsg->setFrameShape(QFrame::Box);
    m_fraEditMsg->setAutoFillBackground(true);
    m_fraEditMsg->setStyleSheet(QStringLiteral("QFrame#fraEditMsg { background: rgb(255,255,192); }"));
    m_lblEditMsg = new QLabel(m_fraEditMsg);
    m_lblEditMsg->setObjectName(QStringLiteral("lblEditMsg"));
    m_lblEditMsg->setWordWrap(true);
    m_lblEditMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblEditMsg->setMargin(8);
    m_lblEditMsg->setText(readOnlyNoteText());
    CodeMod::SetFontBold(m_lblEditMsg, 1);
    m_fraEditMsg->hide();

    m_tmrDelay = new QTimer(this);
    m_tmrDelay->setObjectName(QStringLiteral("tmrDelay"));
    m_tmrDelay->setSingleShot(true);
    m_tmrDelay->setInterval(DelayMilliseconds);
    connect(m_tmrDelay, &QTimer::timeout, this, [this] { tmrDelay_Timer(); });

    wireGrid(*m_dbgMktAssoc, *m_datMktAssoc, ActiveGrid::Markets);
    wireGrid(*m_dbgResAssoc, *m_datResAssoc, ActiveGrid::Resources);
    wireOutcomeGrid();
    // The window sees keys, focus changes and clicks before its controls.
    qApp->installEventFilter(this);
    MakeAdjustmentsToForm();
}

frmAssociations::~frmAssociations()
{
    // The grids' sources are children that go after this object is no longer
    // a frmAssociations; their last signals must not reach it.
    if (m_dbgMktAssoc && m_dbgMktAssoc->model())
        m_dbgMktAssoc->model()->disconnect(this);
}

frmAssociations* frmAssociations::instance() { return Views::FindChildWindow<frmAssociations>(); }

void frmAssociations::DisplayForm(const QString& title, const QString& recordNumber)
{
    // One associations window at a time: the open one is closed by its own rules first, and a
    // refusal, for instance because an edit can't be stored, leaves it in place and opens nothing.
    if (frmAssociations* open = instance()) {
        if (!Views::CloseChildWindow(open))
            return; // the user kept it open
        delete open->parentWidget(); // gone now, so that the new window is the one found and held
    }
    frmAssociations* window = Views::NewChildWindow<frmAssociations>();
    // The works window under it waits until it closes.
    Views::HoldChildWindowsUnder(window);
    window->Display(title, recordNumber);
}

void frmAssociations::MakeAdjustmentsToForm()
{
    // The twelve values are used in this order: 0 is the width of the create buttons, 1 and 2 the
    // height and width of the update button, 3 to 6 the market grid's fonts, 7 to 10 the resource
    // grid's, and 11 the size of the read-only note.
    CodeMod::ApplyLayout(this, 12, [this](const QList<double>& v) {
        // A caption never shows cut off, whatever font the system gives.
        const int createWidth = std::max({CodeMod::TwipsToPixelsX(v[0]), m_cmdButton0->sizeHint().width(),
                                          m_cmdButton1->sizeHint().width()});
        m_cmdButton0->setFixedWidth(createWidth);
        m_cmdButton1->setFixedWidth(createWidth);
        m_cmdUpdateComments->setFixedSize(std::max(CodeMod::TwipsToPixelsX(v[2]), m_cmdUpdateComments->sizeHint().width()),
                                          CodeMod::TwipsToPixelsY(v[1]));
        int i = 3;
        for (DataGrid* g : {m_dbgMktAssoc, m_dbgResAssoc}) {
            QTableView* view = g->view();
            QFont f = view->font();
            // Four values for each grid: cell bold, cell size, header bold, header size. A size of
            // 0 is skipped, so the font keeps the size it had.
            f.setBold(v[i] != 0);
            if (v[i + 1] > 0)
                f.setPointSizeF(v[i + 1]);
            view->setFont(f);
            // The header font starts as a copy of the finished cell font, so a header size of 0
            // gives the header the size of the cells.
            QFont h = f;
            h.setBold(v[i + 2] != 0);
            if (v[i + 3] > 0)
                h.setPointSizeF(v[i + 3]);
            view->horizontalHeader()->setFont(h);
            i += 4;
        }
        // The outcome columns look like the market columns they continue.
        m_dbgOutcomes->view()->setFont(m_dbgMktAssoc->view()->font());
        m_dbgOutcomes->view()->horizontalHeader()->setFont(m_dbgMktAssoc->view()->horizontalHeader()->font());
        CodeMod::SetFontSize(m_lblEditMsg, v[11]);
    });
}

// Gives the market or the resource grid its callbacks. In beforeColEdit and beforeColUpdate true
// refuses the edit, so their catch blocks return true as well: after an error nothing unchecked
// goes into the cell.
void frmAssociations::wireGrid(DataGrid& grid, DataSource& source, ActiveGrid which)
{
    const QString name = grid.objectName();
    const int fieldCount = which == ActiveGrid::Markets ? MarketFieldCount : ResourceFieldCount;
    // A current work's associations are edited in their date and notes
    // columns; the other columns are copies of the market's, contact's or
    // resource's fields.
    grid.beforeColEdit = [this, &grid, which, name](int column) {
        try {
            const QString caption = grid.columnCaption(column);
            if (m_mode != Mode::Current || (caption != QLatin1String("Minutiae") && caption != kDateField))
                return true;
            // Undo and Redo work on the active grid, so the grid is made active before its cell's
            // text is handed over as the start of an edit.
            m_active = which;
            DatabaseMod::InitiateCellEditing(grid.cellText(grid.currentRow(), column));
            return false;
        } catch (...) {
            Views::ShowHandlerError(handler(name + QStringLiteral("_BeforeColEdit")));
            return true;
        }
    };
    grid.beforeColUpdate = [this, &grid, &source, which, name](int column, QString& text) {
        try {
            // The length is checked before the date, and for every column. Only the market grid's
            // date is then held against an answer, since resource associations have no outcomes.
            if (CodeMod::FieldIsTooLong(source, grid, column, text))
                return true;
            if (which == ActiveGrid::Markets && grid.columnCaption(column) == kDateField)
                return sentDateRefused(grid.currentRow(), text);
            return false;
        } catch (...) {
            Views::ShowHandlerError(handler(name + QStringLiteral("_BeforeColUpdate")));
            return true;
        }
    };
    // Moving to another cell ends the cell edit in both grids, so an undo
    // never lands in a cell other than the one edited.
    grid.rowColChange = [this, which, name] {
        try {
            // The cell edit ends before followRow moves the other grid, whose own row change ends
            // cell editing again without harm.
            DatabaseMod::TerminateCellEditing();
            if (which == ActiveGrid::Markets)
                followRow(*m_dbgMktAssoc, *m_dbgOutcomes);
        } catch (...) {
            Views::ShowHandlerError(handler(name + QStringLiteral("_RowColChange")));
        }
    };
    grid.columnResize = [&grid, name, fieldCount](int column, double& width) {
        try {
            return DatabaseMod::ManageColumnResizing(grid, column, fieldCount, width);
        } catch (...) {
            QbxError e = currentError();
            e.trail(handler(name + QStringLiteral("_ColResize")))
                .sentence(QStringLiteral("The error only affects resizing of the grid's cells.  Your data remains unchanged."), true);
            MessageBox::DisplayErrorMessage(e);
            return false;
        }
    };
    grid.dblClick = [this, which] { showAssociation(which); };
    grid.error = [&grid](int number) { DatabaseMod::ReportGridError(kWindow, grid, number); };
    if (which == ActiveGrid::Markets)
        grid.afterUpdate = [this, name] {
            // Takes the note and empties it in one step, so that storing some later row doesn't
            // handle the same date twice. Rows stored without a new date sent find no note and
            // stop here.
            const std::optional<SentChange> change = std::exchange(m_sentChange, std::nullopt);
            if (!change)
                return;
            // Once the grid is done with the row: the row goes to its place
            // among the dates.
            QTimer::singleShot(0, this, [this, change, name] {
                // The timer runs this from the event loop, long after the callback has returned,
                // so errors need a catch of their own here.
                try {
                    dateSentStored(*change);
                } catch (...) {
                    Views::ShowHandlerError(handler(name + QStringLiteral("_AfterUpdate")));
                }
            });
        };
}

// Decides on a typed date sent: true keeps it out of the cell. An accepted date leaves the
// association's bookmark and its stored date in m_sentChange, for afterUpdate to pick up once the
// row is written.
bool frmAssociations::sentDateRefused(int row, const QString& text)
{
    const Views::RecordSet* rs = m_datMktAssoc->recordset();
    // Without a loaded row there is nothing to compare or note, so the text passes.
    if (!rs || row < 0 || row >= rs->loadedCount())
        return false;
    const QDate sent = Views::RecordSet::parseDate(text.trimmed());
    const int dateColumn = rs->fieldIndex(kDateField);
    // A text that is no date is the grid's to refuse.
    if (!text.trimmed().isEmpty() && !sent.isValid())
        return false;
    // Row n of both grids is the same association, so the answer date is read at the same row
    // number. An emptied date has no order to break and skips the test, as does a window whose
    // outcomes aren't shown.
    if (sent.isValid() && m_dbgOutcomes->isVisible() && row < m_dbgOutcomes->model()->rowCount()) {
        const QDate answered = Views::RecordSet::parseDate(m_dbgOutcomes->cellText(row, m_dbgOutcomes->columnIndex(QStringLiteral("Answer Date"))));
        if (Outcomes::AnsweredBeforeSent(sent, answered)) {
            MessageBox::MsgBox(DatesOutOfOrderText(sent, answered, true), 0, QStringLiteral("Date Sent"), QString(), 0, true,
                               MessageBox::AlignCentre, MessageBox::Ordinary);
            return true;
        }
    }
    // Until the row is stored its stored date is the one it had (an edit
    // taken back with Esc leaves a note that the next stored row replaces).
    m_sentChange = SentChange{rs->bookmark(row), rs->value(row, dateColumn).toDate()};
    return false;
}

// Runs after the row is stored: puts the row in its new place among the dates and lets the work's
// Submitted field follow. If 03/01 was changed to 03/10, `change.before` is 03/01 and the record
// set already gives 03/10.
void frmAssociations::dateSentStored(const SentChange& change)
{
    Views::RecordSet* rs = m_datMktAssoc->recordset();
    if (!rs)
        return;
    // Looked up by bookmark because the row number may have changed since the edit. A negative
    // answer means the association is no longer there.
    const int row = rs->rowOfBookmark(change.association);
    if (row < 0)
        return;
    const QDate sent = rs->value(row, rs->fieldIndex(kDateField)).toDate();
    if (sent == change.before)
        return; // taken back, or another row of the grid was stored
    // The rows are read again in their order, the writer kept on the
    // association (and the cell) they had gone on to.
    const int current = m_dbgMktAssoc->currentRow();
    // The row the writer is on now is kept, by bookmark, through the new read. When no loaded row
    // is current, the changed association is used instead.
    const qint64 keep = current >= 0 && current < rs->loadedCount() ? rs->bookmark(current) : change.association;
    const int column = std::max(0, m_dbgMktAssoc->currentColumn());
    // An edit begun in the meantime is stored first, as the refresh reads the rows anew. If it
    // can't be stored the refresh is left out, but Submitted is still brought up to date below.
    if (m_datMktAssoc->storeEdits()) {
        m_datMktAssoc->refresh();
        DatabaseMod::ApplyGridColumns(*m_dbgMktAssoc, Cfg::MktAssoc, MarketFieldCount);
        if (const int back = m_datMktAssoc->recordset()->rowOfBookmark(keep); back >= 0)
            m_dbgMktAssoc->setCurrentCell(back, column);
    }
    // A Submitted the program wrote from the earlier date follows it.
    if (change.before.isValid() && sent.isValid())
        MarkWorkSubmitted(m_key, sent, change.before);
}

// Reads an open Out Now window again and does nothing without one. Errors are dealt with here
// rather than thrown, because the callers are model signals and a grid callback, where the
// association's own change has already been made.
void frmAssociations::reloadOutNow()
{
    frmOutNow* open = frmOutNow::instance();
    if (!open)
        return;
    try {
        open->Reload();
    } catch (...) {
        // Said as the command says it; the list that can't be read goes.
        QbxError e = currentError();
        e.trail(QStringLiteral("frmOutNow.Reload")).sentence(QStringLiteral("The submissions out now can't be shown."), true);
        MessageBox::DisplayErrorMessage(e);
        open->close();
    }
}

// Wires the outcome grid and ties it to the market grid. The market grid's model and scroll bar
// are used here, so both grids must have been made already.
void frmAssociations::wireOutcomeGrid()
{
    DataGrid& grid = *m_dbgOutcomes;
    const QString name = grid.objectName();
    // A current work's outcome columns are edited like any cell.
    grid.beforeColEdit = [this, &grid, name](int column) {
        try {
            // The columns from ViewOutcomeFieldCount on are the ones HideMaintColumns is told to
            // leave out of sight, such as the links and the rowid; they are not for editing.
            if (m_mode != Mode::Current || column >= Outcomes::ViewOutcomeFieldCount)
                return true;
            m_active = ActiveGrid::Outcomes;
            DatabaseMod::InitiateCellEditing(grid.cellText(grid.currentRow(), column));
            return false;
        } catch (...) {
            Views::ShowHandlerError(handler(name + QStringLiteral("_BeforeColEdit")));
            return true;
        }
    };
    grid.beforeColUpdate = [this, &grid, name](int column, QString& text) {
        try {
            if (CodeMod::FieldIsTooLong(*m_datOutcomes, grid, column, text))
                return true;
            QString why;
            // No value means the text is refused, with the reason in `why`. Otherwise the
            // normalised form replaces what was typed, so the tests below and the stored cell all
            // use that form.
            const std::optional<QString> value = Outcomes::NormaliseTypedValue(grid.columnCaption(column), text, &why);
            if (!value) {
                MessageBox::MsgBox(why, 0, QStringLiteral("Outcome"), QString(), 0, true, MessageBox::AlignCentre, MessageBox::Ordinary);
                return true;
            }
            text = *value;
            // An answer comes after the work was sent.
            if (grid.columnCaption(column) == QLatin1String("Answer Date") && !text.trimmed().isEmpty()) {
                const int row = grid.currentRow();
                // The date sent is read from the same row of the market grid. If that grid has
                // fewer rows, as it may between a change and the queued reload, an invalid date
                // stands in for it.
                const QDate answered = Views::RecordSet::parseDate(text.trimmed());
                const QDate sent = row < m_dbgMktAssoc->model()->rowCount()
                                       ? Views::RecordSet::parseDate(m_dbgMktAssoc->cellText(row, m_dbgMktAssoc->columnIndex(kDateField)))
                                       : QDate();
                if (Outcomes::AnsweredBeforeSent(sent, answered)) {
                    MessageBox::MsgBox(DatesOutOfOrderText(sent, answered, false), 0, QStringLiteral("Outcome"), QString(), 0, true,
                                       MessageBox::AlignCentre, MessageBox::Ordinary);
                    return true;
                }
            }
            // An answer changed to Accepted starts the cascade once its row is stored.
            if (grid.columnCaption(column) == QLatin1String("Answer") && text == QLatin1String(Outcomes::Accepted)) {
                const Views::RecordSet* rs = m_datOutcomes->recordset();
                const int row = grid.currentRow();
                // Compared with the stored value, so confirming Accepted on a row that already
                // holds it doesn't ask about the other submissions again.
                if (rs && row >= 0 && row < rs->loadedCount() && rs->value(row, column).toString() != text)
                    m_acceptedRow = row;
            }
            // An amount without its currency takes the system's.
            const QString currency = Outcomes::CurrencyFieldOf(grid.columnCaption(column));
            // Only a column that has a currency field and a text that isn't empty get this far. An
            // amount typed beside an empty currency cell fills that cell with the default, while a
            // currency already there is kept.
            if (!currency.isEmpty() && !text.isEmpty()) {
                const int row = grid.currentRow();
                const int currencyColumn = grid.columnIndex(currency);
                if (grid.cellText(row, currencyColumn).isEmpty())
                    grid.model()->setData(grid.model()->index(row, currencyColumn), Outcomes::DefaultCurrency(), Qt::EditRole);
            }
            return false;
        } catch (...) {
            Views::ShowHandlerError(handler(name + QStringLiteral("_BeforeColUpdate")));
            return true;
        }
    };
    grid.rowColChange = [this, name] {
        try {
            DatabaseMod::TerminateCellEditing();
            followRow(*m_dbgOutcomes, *m_dbgMktAssoc);
        } catch (...) {
            Views::ShowHandlerError(handler(name + QStringLiteral("_RowColChange")));
        }
    };
    // No outcome column gets narrower than 900 twips: a drag to 400 becomes 900. loadOutcomes uses
    // the same floor for the first widths.
    grid.columnResize = [](int, double& width) {
        width = std::max(width, 900.0);
        return false;
    };
    grid.error = [&grid](int number) { DatabaseMod::ReportGridError(kWindow, grid, number); };
    grid.afterUpdate = [this, name] {
        reloadOutNow();
        // Fetched and reset to -1 in one step, so a later update of another row doesn't start the
        // cascade again.
        const int row = std::exchange(m_acceptedRow, -1);
        if (row < 0)
            return;
        // Asked once the row is stored and the grid is done with it.
        QTimer::singleShot(0, this, [this, row, name] {
            try {
                AcceptanceCascade(row);
            } catch (...) {
                Views::ShowHandlerError(handler(name + QStringLiteral("_AfterUpdate")));
            }
        });
    };
    // The two grids scroll together, row for row.
    QScrollBar* outcomes = grid.view()->verticalScrollBar();
    QScrollBar* markets = m_dbgMktAssoc->view()->verticalScrollBar();
    // The connections run both ways without going round for ever, because a scroll bar emits
    // valueChanged only when its value really changes.
    connect(markets, &QScrollBar::valueChanged, outcomes, &QScrollBar::setValue);
    connect(outcomes, &QScrollBar::valueChanged, markets, &QScrollBar::setValue);
    // Rows added, deleted or changed among the market associations are read
    // again beside them.
    Views::RecordSetModel* model = m_dbgMktAssoc->model();
    // An open Out Now is read anew when associations come, go or are read
    // again (made, deleted, restored, a date sent changed).
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        reloadOutcomesLater();
        reloadOutNow();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        reloadOutcomesLater();
        reloadOutNow();
    });
    // A changed cell rereads only the outcomes. Out Now hears of a changed date sent through
    // rowsReset, when dateSentStored refreshes the rows.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { reloadOutcomesLater(); });
    connect(model, &Views::RecordSetModel::rowsReset, this, [this] {
        reloadOutcomesLater();
        reloadOutNow();
    });
}

// After an acceptance, finds the work's other submissions without a final answer and, after
// asking, marks them Withdrawn. It then offers e-mails, and after those a letter for each market
// that got no e-mail. A No to the first question ends it with nothing changed; a No to the e-mails
// still leads on to the letters.
void frmAssociations::AcceptanceCascade(int row)
{
    Views::RecordSet* rs = m_datOutcomes->recordset();
    // The row was noted before the timer ran, so it is checked against the record set as it is
    // now.
    if (!rs || row < 0 || row >= rs->recordCount())
        return;
    // The accepted submission is described by its rowid, work, market and date sent.
    // OtherUnanswered gets it to find the rest of the same work's submissions.
    const Outcomes::Submission accepted{rs->value(row, rs->fieldIndex(QStringLiteral("rowid"))).toLongLong(),
                                        rs->value(row, rs->fieldIndex(QStringLiteral("LinkToCurrentDb"))).toString(),
                                        rs->value(row, rs->fieldIndex(QStringLiteral("LinkToMarketsDb"))).toString(),
                                        rs->value(row, rs->fieldIndex(QStringLiteral("Date "))).toDate()};
    Engine::Database db(CodeMod::CreateDataFolderPathname(kMktDatabase), Engine::Database::OpenMode::ReadWrite);
    const QList<Outcomes::Outstanding> others = Outcomes::OtherUnanswered(db, accepted);
    // With no other submission waiting there is nothing to ask, and the acceptance stands by
    // itself.
    if (others.isEmpty())
        return;
    QStringList lines;
    // One line for each submission, with the date sent only when there is a valid one. A market
    // with two open submissions is therefore listed twice.
    for (const Outcomes::Outstanding& o : others)
        lines << QStringLiteral("      ") + o.marketName
                     + (o.submission.sent.isValid() ? QStringLiteral(", sent ") + Views::RecordSet::displayText(o.submission.sent, dbDate)
                                                    : QString());
    const QString title = titleOrUntitled();
    if (MessageBox::MsgBox(QStringLiteral("''") + title + QStringLiteral("'' was accepted.  It has no final answer yet from:\n") + lines.join(QLatin1Char('\n'))
                               + QStringLiteral("\n\nMark these submissions Withdrawn?"),
                           MessageBox::vbYesNo, QStringLiteral("Acceptance"), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Ordinary)
        != MessageBox::vbYes)
        return;
    QList<Outcomes::Submission> withdrawn;
    for (const Outcomes::Outstanding& o : others)
        withdrawn << o.submission;
    // The rows are marked before any e-mail or letter is offered, so breaking off later leaves the
    // withdrawals in place.
    Outcomes::MarkWithdrawn(db, withdrawn, CodeMod::Today());
    // Closed here rather than at the end of the function, so this second connection isn't held
    // open during the reloads and the questions that follow.
    db.close();
    reloadOutcomesLater();
    reloadOutNow();
    QList<Outcomes::Outstanding> writable;
    for (const Outcomes::Outstanding& o : others)
        if (!o.email.trimmed().isEmpty())
            writable << o;
    // Holds markets, not submissions: one opened e-mail takes a market off the list of letters
    // even if it had several submissions.
    QSet<QString> mailed;
    if (!writable.isEmpty()
        && MessageBox::MsgBox(QStringLiteral("Open a withdrawal e-mail to each market that has an e-mail address (%1)?").arg(writable.size()),
                              MessageBox::vbYesNo, QStringLiteral("Acceptance"), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Ordinary)
            == MessageBox::vbYes) {
        // Once no mail program answers, none will for the next e-mail either.
        bool mailProgram = true;
        // With three e-mails of which the second isn't taken, the first opens, the second is
        // offered for the clipboard, and the third is offered too without trying the mail program.
        for (const Outcomes::Outstanding& o : writable) {
            const QUrl url = Outcomes::WithdrawalMail(o, title);
            if (mailProgram)
                mailProgram = g_mailOpener ? g_mailOpener(url) : QDesktopServices::openUrl(url);
            // A market whose text was only offered for copying isn't counted as mailed, so it is
            // still offered a letter.
            if (mailProgram)
                mailed << o.submission.market;
            else
                offerMailToCopy(url, o.marketName);
        }
    }
    // A letter to each market that was sent no e-mail, naming the earliest
    // of the work's submissions there.
    QList<Outcomes::Outstanding> letters;
    QSet<QString> lettered;
    for (const Outcomes::Outstanding& o : others) {
        // The first entry of a market is the one kept, so naming the earliest submission rests on
        // the order in which OtherUnanswered lists them.
        if (mailed.contains(o.submission.market) || lettered.contains(o.submission.market))
            continue;
        lettered.insert(o.submission.market);
        letters << o;
    }
    // With no letters to write the question is skipped, since the empty list is tested first.
    if (letters.isEmpty()
        || MessageBox::MsgBox(QStringLiteral("Print a withdrawal letter to each market that was sent no e-mail (%1)?").arg(letters.size()),
                              MessageBox::vbYesNo, QStringLiteral("Acceptance"), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Ordinary)
               != MessageBox::vbYes)
        return;
    // A print that returns false ends the loop, so the remaining letters aren't sent to the
    // printer either.
    for (const Outcomes::Outstanding& o : letters) {
        QTextEdit letter;
        PrintMod::SetRTFBoxFont(&letter);
        letter.setPlainText(Printing::LetterText(CodeMod::Today(), Printing::MarketAddress(o.submission.market, o.marketName),
                                                 Outcomes::WithdrawalText(o, title)));
        // Each letter is a print job of its own, so each starts a page.
        if (!PrintMod::PrintRTF(&letter))
            return;
    }
}

// Moves `to` to the row that is current in `from`. It does nothing when outcomes aren't loaded,
// when `to` is hidden or has no such row, or when it is there already.
void frmAssociations::followRow(DataGrid& from, DataGrid& to)
{
    if (m_followingRow || !to.isVisible() || !m_datOutcomes->recordset())
        return;
    const int row = from.currentRow();
    if (row < 0 || row >= to.model()->rowCount() || row == to.currentRow())
        return;
    // setCurrentCell raises the other grid's rowColChange, which calls followRow in the opposite
    // direction; the flag stops that call at once.
    m_followingRow = true;
    // The column stays where it was. Before any cell was current it is -1, and column 0 is taken.
    to.setCurrentCell(row, std::max(0, to.currentColumn()));
    m_followingRow = false;
}

void frmAssociations::loadOutcomes()
{
    const QString path = CodeMod::CreateDataFolderPathname(kMktDatabase);
    // A database that isn't upgraded gets no outcomes. The source then stays without a record set,
    // which is what the other methods test to learn whether there are outcomes.
    if (!Outcomes::IsUpgraded(path)) {
        m_dbgOutcomes->hide();
        return;
    }
    // Loaded with the market source's own condition and the same configuration value, so that both
    // record sets give the same associations in step. followRow and the date checks rely on equal
    // row numbers.
    DatabaseMod::LoadRecordSet(*m_datOutcomes, kMktDatabase, QString::fromLatin1(Outcomes::View), state().cfg(Cfg::MktAssoc, 0),
                               m_datMktAssoc->where());
    DatabaseMod::HideMaintColumns(*m_dbgOutcomes, Outcomes::ViewOutcomeFieldCount);
    // Each outcome column gets its readable width but at least 900 twips, so 700 becomes 900 and
    // 1500 stays.
    for (int c = 0; c < Outcomes::ViewOutcomeFieldCount; ++c)
        m_dbgOutcomes->setColumnWidthTwips(c, std::max(900.0, m_dbgOutcomes->readableWidthTwips(c)));
}

void frmAssociations::reloadOutcomesLater()
{
    // One change can send several signals; the first queues a read and the rest find the flag set,
    // so the outcomes are read once.
    if (m_reloadQueued || !m_datOutcomes->recordset())
        return;
    m_reloadQueued = true;
    // The read waits for the event loop, so the market grid has finished its own change first.
    // With this window as its context, the timer's function doesn't run once the window is gone.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the reading starts, so a change signalled from now on queues a read of
        // its own.
        m_reloadQueued = false;
        try {
            // Typed outcomes are stored before the rows are read anew. If they can't be stored the
            // read is dropped and what was typed stays.
            if (!m_datOutcomes->recordset() || !m_datOutcomes->storeEdits())
                return;
            // The place is noted before the refresh, which moves the grid to its first row.
            const int row = m_dbgOutcomes->currentRow();
            const int column = m_dbgOutcomes->currentColumn();
            // Taken from the market grid, because that is the grid the outcomes must line up with
            // after the read.
            const int scroll = m_dbgMktAssoc->view()->verticalScrollBar()->value();
            {
                // The refresh's own move to the first row moves no other grid.
                const QScopedValueRollback<bool> quiet(m_followingRow, true);
                m_datOutcomes->refresh();
            }
            // Done after each refresh as well as after the first load, so the link and maintenance
            // columns don't come into view.
            DatabaseMod::HideMaintColumns(*m_dbgOutcomes, Outcomes::ViewOutcomeFieldCount);
            m_dbgOutcomes->view()->verticalScrollBar()->setValue(scroll);
            if (row < 0 || row >= m_dbgOutcomes->model()->rowCount())
                return;
            // The user goes on where they were: in the outcomes, on the same
            // cell (the market row follows); elsewhere, the outcome row
            // follows the market row.
            if (m_active == ActiveGrid::Outcomes) {
                {
                    const QScopedValueRollback<bool> quiet(m_followingRow, true);
                    m_dbgOutcomes->setCurrentCell(row, std::max(0, column));
                }
                followRow(*m_dbgOutcomes, *m_dbgMktAssoc);
            } else {
                followRow(*m_dbgMktAssoc, *m_dbgOutcomes);
            }
        } catch (...) {
            Views::ShowHandlerError(handler(QStringLiteral("ReloadOutcomes")));
        }
    });
}

void frmAssociations::placeOutcomeGrid()
{
    // Without outcomes the market grid keeps the full width that PlaceGridOnTheForm gave it.
    if (!m_datOutcomes->recordset())
        return;
    const QRect market = m_dbgMktAssoc->geometry();
    // A market grid 1000 pixels wide becomes 600, with 400 for the outcomes. PlaceGridOnTheForm
    // must set the full width before each call: a second call straight after the first would split
    // the 600 into 360 and 240.
    const int marketWidth = market.width() * 3 / 5;
    m_dbgMktAssoc->setGeometry(market.left(), market.top(), marketWidth, market.height());
    m_dbgOutcomes->setGeometry(market.left() + marketWidth, market.top(), market.width() - marketWidth, market.height());
}

// ---------------------------------------------------------------- opening

void frmAssociations::Display(const QString& title, const QString& recordNumber)
{
    Hourglass hourglass;
    try {
        show();
        MenuMod::SetAssociationsMenuOptions();
        // The same menu call serves for opening and closing, so this flag tells closeEvent that
        // the second call is still owed. An error before this point leaves the menu alone.
        m_menuToggled = true;
        DatabaseMod::PlaceGridOnTheForm(*m_dbgMktAssoc, 4);
        DatabaseMod::PlaceGridOnTheForm(*m_dbgResAssoc, 5);
        m_title = title;
        m_key = recordNumber.trimmed();

        // The mode is settled once, here, by whether the current works window is open, and
        // everything the window lets the user do follows from it.
        m_mode = Views::frmCurrent::instance() ? Mode::Current : Mode::Historical;
        {
            m_loadingPad = true;
            const std::optional<QString> comments = CommentsFile::Load(m_key);
            m_rtfBox->setPlainText(comments.value_or(QString()));
            // The notice of a work without comments is what the empty pad
            // shows, never its text: the first key typed or text pasted
            // takes its place, and no save can write it.
            m_rtfBox->setPlaceholderText(comments ? QString() : kNoCommentsFile);
            m_loadingPad = false;
        }
        m_rtfBox->setFont(CodeMod::DataFont());
        // Loading is over, and from here a change in the pad is the writer's.
        m_commentsChanged = false;

        if (m_mode == Mode::Current) {
            setWindowTitle(QStringLiteral("Current Associations for:  ") + m_title);
        } else {
            setWindowTitle(QStringLiteral("Historical Associations for:  ") + m_title + QStringLiteral("  [READ ONLY]"));
            // A read-only pad still receives keys, and padKey answers them with the note.
            m_rtfBox->setReadOnly(true);
        }
        const bool editable = m_mode == Mode::Current;
        for (DataGrid* g : {m_dbgMktAssoc, m_dbgResAssoc}) {
            g->setAllowDelete(editable);
            g->setAllowUpdate(editable);
        }
        m_dbgOutcomes->setAllowUpdate(editable);

        // Both association tables are limited by the same condition, the link to this work, so the
        // window never mixes in another work's rows.
        const Views::Where link = DatabaseMod::CreateWHEREClause(QStringLiteral("LinkToCurrentDb"), m_key);
        DatabaseMod::PrepareDataControlAndGrid(*m_datMktAssoc, kMktDatabase, QStringLiteral("MktAssoc"),
                                               state().cfg(Cfg::MktAssoc, 0), link, *m_dbgMktAssoc, Cfg::MktAssoc,
                                               MarketFieldCount);
        DatabaseMod::PrepareDataControlAndGrid(*m_datResAssoc, kResDatabase, QStringLiteral("ResAssoc"),
                                               state().cfg(Cfg::ResAssoc, 0), link, *m_dbgResAssoc, Cfg::ResAssoc,
                                               ResourceFieldCount);
        // This order matters: loadOutcomes copies the condition of the market source, so that
        // source must be ready. placeOutcomeGrid needs the outcomes' record set to know whether to
        // split the grid, and placeControls then measures from the grids' final places.
        loadOutcomes();
        placeOutcomeGrid();

        placeControls();
        if (m_mode == Mode::Current) {
            m_cmdButton0->show();
            m_cmdButton1->show();
            m_cmdUpdateComments->show();
        }
        m_dbgMktAssoc->show();
        m_dbgResAssoc->show();
        if (m_datOutcomes->recordset())
            m_dbgOutcomes->show();
        m_rtfBox->show();
        hourglass.restore();
        // Started last, so the buttons aren't enabled until the records are loaded and the delay
        // has passed.
        m_tmrDelay->start();
    } catch (...) {
        hourglass.restore();
        QbxError e = currentError();
        e.trail(handler(QStringLiteral("DisplayForm")))
            .sentence(QStringLiteral("The error prevents displaying the ''associations'' databases."), true);
        MessageBox::DisplayErrorMessage(e);
        // Keeps closeEvent from asking whether to save comments when the window never opened
        // properly.
        m_commentsChanged = false;
        Views::CloseChildWindow(this);
    }
}

// Places the pad, the buttons and the note around the grids, whose own places must be set first.
// The left half holds the update button and the note, the right half the pad.
void frmAssociations::placeControls()
{
    const int w = width();
    const int padLeft = w / 2;
    const int padTop = CodeMod::TwipsToPixelsY(50);
    // Widths and heights are held at 0 or more, here and below, because a very small window would
    // make the subtraction negative.
    const int padWidth = std::max(0, w / 2 - CodeMod::TwipsToPixelsX(100));
    // The pad ends 100 twips above the market grid, and the note to its left ends at the same
    // height.
    const int padBottom = m_dbgMktAssoc->geometry().top() - CodeMod::TwipsToPixelsY(100);
    m_rtfBox->setGeometry(padLeft, padTop, padWidth, std::max(0, padBottom - padTop));

    const int buttonRight = padLeft - CodeMod::TwipsToPixelsX(50);
    m_cmdUpdateComments->move(std::max(0, buttonRight - m_cmdUpdateComments->width()), CodeMod::TwipsToPixelsY(60));

    // Each create button stands on the top left corner of its grid: with the grid's top at 300 and
    // a button 30 high, the button starts at 270.
    m_cmdButton0->move(m_dbgMktAssoc->geometry().left(), m_dbgMktAssoc->geometry().top() - m_cmdButton0->height());
    m_cmdButton1->move(m_dbgResAssoc->geometry().left(), m_dbgResAssoc->geometry().top() - m_cmdButton1->height());

    const int noteLeft = CodeMod::TwipsToPixelsX(120);
    const int noteRight = padLeft - CodeMod::TwipsToPixelsX(100);
    const int noteTop = padTop + CodeMod::TwipsToPixelsY(50);
    m_fraEditMsg->setGeometry(noteLeft, noteTop, std::max(0, noteRight - noteLeft), std::max(0, padBottom - noteTop));
    m_lblEditMsg->setGeometry(m_fraEditMsg->contentsRect());
}

void frmAssociations::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resize events also arrive before Display has loaded anything. Display places the controls
    // itself, so they can be ignored until then.
    if (!m_datMktAssoc->recordset())
        return;
    try {
        // Gives the market grid its full width again before placeOutcomeGrid splits it; without
        // this step each resize would make it narrower.
        DatabaseMod::PlaceGridOnTheForm(*m_dbgMktAssoc, 4);
        DatabaseMod::PlaceGridOnTheForm(*m_dbgResAssoc, 5);
        placeOutcomeGrid();
        placeControls();
    } catch (...) {
        // the controls keep their places
    }
}

void frmAssociations::tmrDelay_Timer()
{
    try {
        m_tmrDelay->stop();
        // In a historical window the buttons are never shown and stay disabled; only the focus
        // goes to the pad.
        if (m_mode == Mode::Current) {
            m_cmdButton0->setEnabled(true);
            m_cmdButton1->setEnabled(true);
            m_cmdUpdateComments->setEnabled(true);
        }
        m_rtfBox->setFocus(Qt::OtherFocusReason);
    } catch (...) {
        Views::ShowHandlerError(handler(QStringLiteral("tmrDelay_Timer")));
    }
}

// ---------------------------------------------------------------- grids

DataGrid* frmAssociations::gridOf(ActiveGrid which) const
{
    // None gives null. Undo and Redo take that as nothing to do, and handleKey passes it on for a
    // key pressed outside the grids.
    switch (which) {
    case ActiveGrid::Markets: return m_dbgMktAssoc;
    case ActiveGrid::Resources: return m_dbgResAssoc;
    case ActiveGrid::Outcomes: return m_dbgOutcomes;
    default: return nullptr;
    }
}

DataSource* frmAssociations::sourceOf(ActiveGrid which) const
{
    switch (which) {
    case ActiveGrid::Markets: return m_datMktAssoc;
    case ActiveGrid::Resources: return m_datResAssoc;
    case ActiveGrid::Outcomes: return m_datOutcomes;
    default: return nullptr;
    }
}

// Keys, clicks and focus reach a grid's inner widgets, such as the table or an open cell editor,
// rather than the grid itself, so the search goes by ancestry.
frmAssociations::ActiveGrid frmAssociations::gridContaining(QWidget* widget) const
{
    if (!widget)
        return ActiveGrid::None;
    if (widget == m_dbgMktAssoc || m_dbgMktAssoc->isAncestorOf(widget))
        return ActiveGrid::Markets;
    if (widget == m_dbgResAssoc || m_dbgResAssoc->isAncestorOf(widget))
        return ActiveGrid::Resources;
    if (widget == m_dbgOutcomes || m_dbgOutcomes->isAncestorOf(widget))
        return ActiveGrid::Outcomes;
    return ActiveGrid::None;
}

// Makes a grid the active one. The grid left behind stores its edit first, and m_beforeClick
// remembers it for gridClicked.
void frmAssociations::gridFocused(ActiveGrid which)
{
    if (which == m_active)
        return;
    // The other grid's row is settled: an edit made there is stored.
    if (DataGrid* other = gridOf(m_active))
        other->storeEdits();
    m_beforeClick = m_active;
    m_active = which;
}

// Handles a click in a grid on top of making it active: row selections in the other association
// grid are cleared, so only one of the two has records marked.
void frmAssociations::gridClicked(ActiveGrid which)
{
    try {
        gridFocused(which);
        // For the market grid and for the outcomes the other grid is the resources; for the
        // resources it is the markets.
        DataGrid* other = gridOf(which == ActiveGrid::Resources ? ActiveGrid::Markets : ActiveGrid::Resources);
        other->clearSelectedRows();
        // A record deleted in the other grid can't be restored into this one.
        if (m_beforeClick != ActiveGrid::None && m_beforeClick != which) {
            if (MainWindow* main = MainWindow::instance())
                if (QAction* restore = main->item(QStringLiteral("mnuEditRestoreRecord")))
                    restore->setEnabled(false);
        }
        m_beforeClick = which;
    } catch (...) {
        Views::ShowHandlerError(handler(gridOf(which)->objectName() + QStringLiteral("_Click")));
    }
}

void frmAssociations::showAssociation(ActiveGrid which)
{
    DataGrid* grid = gridOf(which);
    try {
        const int row = grid->currentRow();
        // A double click without a stored row under it, such as on the new-record row, shows
        // nothing.
        if (row < 0 || row >= grid->model()->rowCount() || grid->isNewRowCurrent())
            return;
        auto text = [&](const char* column) {
            const int c = grid->columnIndex(QString::fromLatin1(column));
            // A link column missing from the grid is reported as an error instead of reading some
            // other cell.
            if (c < 0)
                throw QbxError(3265, QStringLiteral("Item not found in this collection."));
            return grid->cellText(row, c);
        };
        // The view windows get only the link keys, not the copies in the row. The contact's link
        // is empty for work sent to the market itself.
        if (which == ActiveGrid::Markets)
            frmViewMktAssoc::DisplayForm(text("LinkToMarketsDb"), text("LinkToContactsDb"));
        else
            frmViewResAssoc::DisplayForm(text("LinkToResourcesDb"));
    } catch (...) {
        Views::ShowHandlerError(handler(grid->objectName() + QStringLiteral("_DblClick")));
    }
}

// ---------------------------------------------------------------- events

bool frmAssociations::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on the application, so events of all its objects come through here.
    // The cheap test of the type comes first, before any search through widgets.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::FocusIn && type != QEvent::FocusOut && type != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    // Objects that aren't widgets, and widgets of other windows, are passed on untouched.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || (target != this && !isAncestorOf(target)))
        return QWidget::eventFilter(watched, event);
    switch (type) {
    case QEvent::KeyPress:
        // Only a key that handleKey has answered is stopped; the others go on to the widget that
        // has the focus.
        if (handleKey(target, static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::FocusIn:
        // Only the user's moves choose a grid; the focus the window system
        // hands to a grid when the window opens or comes back does not.
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            if (const ActiveGrid g = gridContaining(target); g != ActiveGrid::None)
                gridFocused(g);
            break;
        default:
            break;
        }
        break;
    case QEvent::FocusOut:
        if (target == m_rtfBox)
            padLostFocus();
        break;
    case QEvent::MouseButtonPress:
        // The click is only noted. The event still goes on to the grid, which moves its cell and
        // selection as usual.
        if (const ActiveGrid g = gridContaining(target); g != ActiveGrid::None)
            gridClicked(g);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Describes this window's key rules in a RecordKeyPath and leaves the decision to AnswerRecordKey.
// The path is a local object, and its functions are meant for this one call.
bool frmAssociations::handleKey(QWidget* target, QKeyEvent* ke)
{
    // Escape ends the cell editing anywhere in the window; Delete deletes an
    // association only from inside a grid: in the comments pad it is an
    // ordinary Delete, and the pad's keys are the pad's.
    Views::RecordKeyPath path;
    path.escapeEndsEditing = true;
    const ActiveGrid inGrid = gridContaining(target);
    path.grid = gridOf(inGrid);
    path.deleteRecords = [this, inGrid] {
        // The grid that holds the key becomes active first, which also stores an edit left in
        // another grid before a record is deleted.
        gridFocused(inGrid);
        // An outcome is emptied cell by cell; its row is the association's.
        if (m_active == ActiveGrid::Outcomes)
            return true;
        DataGrid* grid = gridOf(m_active);
        // Outcomes have returned already, so the choice left is between the market and the
        // resource database.
        const QString file = m_active == ActiveGrid::Markets ? kMktDatabase : kResDatabase;
        return !Views::HandleDeleteKey(file, *sourceOf(m_active), *grid);
    };
    path.otherKey = [this, target, ke] {
        // The pad is only watched: false is the answer whether or not padKey showed the note.
        if (target == m_rtfBox || m_rtfBox->isAncestorOf(target))
            padKey(ke);
        return false;
    };
    return Views::AnswerRecordKey(*this, *this, *ke, path);
}

// Shows the note when someone types into the pad of a historical work. Keys that change nothing,
// such as the arrows, don't bring it up.
void frmAssociations::padKey(QKeyEvent* ke)
{
    if (m_mode != Mode::Historical || !isTypingKey(ke))
        return;
    m_commentsChanged = false;
    m_fraEditMsg->show();
    m_fraEditMsg->raise();
}

// The placeholder doubles as a flag: it has text only while a work without comments hasn't been
// left yet. SaveComments calls this too, because a button pressed by its key may not take the
// focus from the pad.
void frmAssociations::padLostFocus()
{
    // The notice goes when the writer leaves the pad. A pad of a work
    // without comments that is empty again holds no comments to save.
    if (m_rtfBox->placeholderText().isEmpty())
        return;
    // From now on an emptied pad is a change like any other, and closing asks whether to save it.
    m_rtfBox->setPlaceholderText(QString());
    if (m_rtfBox->document()->isEmpty())
        m_commentsChanged = false;
}

// ---------------------------------------------------------------- buttons

void frmAssociations::cmdButton_Click(int index)
{
    try {
        // Pending edits are stored before the create window adds its row and refreshes the source.
        // If an edit can't be stored, the create window doesn't open.
        if (m_mode != Mode::Current || !storeGridEdits())
            return;
        // Index 0 is the market button and 1 the resource button, as connected in the constructor.
        // Each window gets the source and grid it adds to, with this work's key for the link.
        if (index == 0)
            frmCreateMktAssoc::DisplayForm(*m_datMktAssoc, *m_dbgMktAssoc, m_key);
        else
            frmCreateResAssoc::DisplayForm(*m_datResAssoc, *m_dbgResAssoc, m_key);
    } catch (...) {
        Views::ShowHandlerError(handler(QStringLiteral("cmdButton_Click")));
    }
}

void frmAssociations::cmdUpdateComments_Click()
{
    try {
        if (m_mode == Mode::Current)
            SaveComments();
    } catch (...) {
        Views::ShowHandlerError(handler(QStringLiteral("cmdUpdateComments_Click")));
    }
}

// Writes the pad to the work's comments file. The result is false when the writer declines to save
// an empty pad; a failed write throws instead, which is how closeEvent knows to keep the window
// open.
bool frmAssociations::SaveComments()
{
    return withTrail(handler(QStringLiteral("SaveComments")), QString(), [this] {
        // The untouched no-file notice is no comment, whether the pad lost
        // the focus to a click first or the button was pressed by its key.
        padLostFocus();
        const QString text = m_rtfBox->toPlainText();
        if (text.isEmpty()
            && MessageBox::MsgBox(QStringLiteral("The comments pad is empty.  Save it anyway?"), 260,
                                  QStringLiteral("Save Associated Notes"), QString(), 0, true, MessageBox::AlignCentre,
                                  MessageBox::Ordinary)
                   != MessageBox::vbYes)
            return false;
        CommentsFile::Save(m_key, text);
        // Cleared only after the write has succeeded, so comments that couldn't be written still
        // count as unsaved.
        m_commentsChanged = false;
        return true;
    });
}

// ---------------------------------------------------------------- closing

bool frmAssociations::storeGridEdits()
{
    // Stops at the first grid whose edit can't be stored. Callers take false as a sign to give up,
    // so the writer can put that cell right.
    return m_datMktAssoc->storeEdits() && m_datResAssoc->storeEdits() && m_datOutcomes->storeEdits();
}

// Closes in two stages: first the steps that can still keep the window open, which are the grid
// edits and the comments, then the menu and the pointer. An ignored event returns before the menu
// is switched back, so a window that stays keeps its menu.
void frmAssociations::closeEvent(QCloseEvent* event)
{
    m_tmrDelay->stop();
    try {
        if (!storeGridEdits()) {
            event->ignore(); // the window stays with what was typed
            return;
        }
        CodeMod::CloseTheHelpWindow();
        // A No discards the changed comments and goes on closing. Only a write that throws stops
        // it; declining to save an empty pad inside SaveComments doesn't.
        if (m_commentsChanged
            && MessageBox::MsgBox(QStringLiteral("      Your comments have changed.  Save them?"), MessageBox::vbYesNo,
                                  QString(), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Ordinary)
                   == MessageBox::vbYes) {
            m_commentsChanged = false;
            try {
                SaveComments();
            } catch (...) {
                // The comments weren't written: the window stays open with
                // them, so nothing the user typed is lost.
                m_commentsChanged = true;
                Views::ShowHandlerError(handler(QStringLiteral("Form_QueryUnload")));
                event->ignore();
                return;
            }
        }
    } catch (...) {
        Views::ShowHandlerError(handler(QStringLiteral("Form_QueryUnload")));
    }
    try {
        if (m_menuToggled) {
            // Cleared before the call, so the menu is switched back at most once even if the call
            // throws or the window gets another close event.
            m_menuToggled = false;
            MenuMod::SetAssociationsMenuOptions();
        }
    } catch (...) {
        Views::ShowHandlerError(handler(QStringLiteral("Form_Unload")));
    }
    QApplication::restoreOverrideCursor();
    event->accept();
}

// ---------------------------------------------------------------- commands

QString frmAssociations::titleOrUntitled() const
{
    return m_title.isEmpty() ? QStringLiteral("[Untitled]") : m_title;
}

// Sends the active grid to the report hook under a title with the work's name. Nothing is printed
// while an edit can't be stored, so the report doesn't differ from the records.
void frmAssociations::PrintData()
{
    withTrail(handler(QStringLiteral("PrintData")), QStringLiteral("The error prevents printing the data."), [this] {
        if (!g_report || !storeGridEdits())
            return;
        // The outcomes belong to the market rows, so they print the market associations. Any other
        // state prints the resources, also when no grid has been chosen yet.
        if (m_active == ActiveGrid::Markets || m_active == ActiveGrid::Outcomes)
            g_report(*m_datMktAssoc, *m_dbgMktAssoc, 2, QStringLiteral("Market-Associations for ") + titleOrUntitled());
        else
            g_report(*m_datResAssoc, *m_dbgResAssoc, 3, QStringLiteral("Resource-Associations for ") + titleOrUntitled());
    });
}

// Labels are made from the market associations whichever grid is active, after the pending edits
// are stored.
void frmAssociations::PrintLabels()
{
    withTrail(handler(QStringLiteral("PrintLabels")), QStringLiteral("The error prevents printing the labels or envelopes."), [this] {
        if (g_labels && storeGridEdits())
            g_labels(*m_datMktAssoc, *m_dbgMktAssoc, 2);
    });
}

// Acts on the grid whose cell was edited last, which beforeColEdit made the active one; without an
// active grid it does nothing. Redo follows the same rule.
void frmAssociations::Undo()
{
    withTrail(handler(QStringLiteral("Undo")), QString(), [this] {
        if (DataGrid* grid = gridOf(m_active))
            DatabaseMod::UndoLastCellEdit(*grid);
    });
}

void frmAssociations::Redo()
{
    withTrail(handler(QStringLiteral("Redo")), QString(), [this] {
        if (DataGrid* grid = gridOf(m_active))
            DatabaseMod::RedoLastCellEdit(*grid);
    });
}

void frmAssociations::RestoreRecord()
{
    withTrail(handler(QStringLiteral("RestoreRecord")), QStringLiteral("The record couldn't be restored."), [this] {
        // Nothing is restored in a historical window or without a chosen grid. Outcome rows are
        // never deleted on their own, so there is none to bring back.
        if (m_mode != Mode::Current || m_active == ActiveGrid::None || m_active == ActiveGrid::Outcomes)
            return;
        if (m_active == ActiveGrid::Markets)
            Views::Deletion::RestoreLastRecord(*m_datMktAssoc, *m_dbgMktAssoc, Cfg::MktAssoc, MarketFieldCount);
        else
            Views::Deletion::RestoreLastRecord(*m_datResAssoc, *m_dbgResAssoc, Cfg::ResAssoc, ResourceFieldCount);
    });
}

void frmAssociations::SaveGridParameters()
{
    withTrail(handler(QStringLiteral("SaveGridParameters")), QStringLiteral("The error prevents saving the grid's column-widths."), [this] {
        if (!storeGridEdits())
            return;
        if (MessageBox::MsgBox(QStringLiteral("Save the column-widths of the grids?"), 260, QStringLiteral("Save Grid Parameters"),
                               QString(), 0, true, MessageBox::AlignCentre, MessageBox::Ordinary)
            != MessageBox::vbYes)
            return;
        // Widths are read in twips and rounded to whole numbers, so 1234.6 is kept as 1235.
        auto widths = [](const DataGrid& g) {
            QList<int> w;
            for (int c = 0; c < g.columnCount(); ++c)
                w << int(qRound(g.columnWidthTwips(c)));
            return w;
        };
        // Only these two grids have saved widths. The outcome columns are measured afresh by
        // loadOutcomes each time the window opens.
        const QList<int> market = widths(*m_dbgMktAssoc);
        const QList<int> resource = widths(*m_dbgResAssoc);
        frmCfg::WriteMktAssocCfg(true, &market);
        frmCfg::WriteResAssocCfg(true, &resource);
    });
}

bool frmAssociations::StoreEdits() { return storeGridEdits(); }

void frmAssociations::HelpForThisForm()
{
    withTrail(handler(QStringLiteral("HelpForThisForm")),
              QStringLiteral("The Instruction Book for the Associations database can't be displayed."),
              [] { CodeMod::CallForHelp(state().helpFilePath, 20300); });
}

} // namespace Assoc
