/*
 * Shows one market at a time: a list to pick it from, its address block, and a grid of its
 * contacts that can be edited. Display loads the markets, FillMarketList fills the list and
 * m_marketKeys in the same order, and PickMarket loads the contacts of the chosen one.
 * m_selectedIndex ties these together: it indexes both the list and the keys, and is -1 while no
 * market is picked. Edits pass through the handlers set in wireGridEvents, which link a new
 * contact to the picked market and copy changed values into the market associations. Printing,
 * deleting and restoring are left to hooks set from outside.
 */
#include "views/frmAddressbook.h"
#include "grid/RecordSet.h"
#include "base/Hourglass.h"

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
#include "grid/RecordSetModel.h"
#include "views/RecordWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QTableView>

namespace Views {

namespace ContactsHooks {
namespace {
// Shared by the whole program and empty until set. The commands test a hook before calling it, so
// one that isn't set makes its command do nothing.
Report g_report;
Labels g_labels;
Delete g_delete;
Restore g_restore;
} // namespace
void SetReportHook(Report hook) { g_report = std::move(hook); }
void SetLabelsHook(Labels hook) { g_labels = std::move(hook); }
void SetDeleteHook(Delete hook) { g_delete = std::move(hook); }
void SetRestoreHook(Restore hook) { g_restore = std::move(hook); }
const Report& reportHook() { return g_report; }
const Labels& labelsHook() { return g_labels; }
const Delete& deleteHook() { return g_delete; }
const Restore& restoreHook() { return g_restore; }
} // namespace ContactsHooks

namespace {

const QString kWindow = QStringLiteral("frmAddressbook");
const QString kCantDisplay = QStringLiteral("Can't display the ''AddressBook'' form.");
constexpr int kContactsRecordType = 5;

// The name an error carries in its trail: "Undo" gives "frmAddressbook.Undo".
QString handler(const char* name) { return kWindow + QLatin1Char('.') + QLatin1String(name); }


// The market's address block, each empty value shown as nothing.
QString AddressBlock(const RecordSet& rs, int row)
{
    // A missing column raises an error instead of showing a blank, so PickMarket reports it and
    // closes the window. The column's type goes along because it decides how the value is shown.
    auto field = [&](const char* name) {
        const int f = rs.fieldIndex(QString::fromLatin1(name));
        if (f < 0)
            throw QbxError(3265, QStringLiteral("Item not found in this collection."));
        return RecordSet::displayText(rs.value(row, f), rs.field(f).type);
    };
    // The fixed parts stay when a value is empty: "Boise", "ID" and "83702" give "Boise, ID
    // 83702", while an empty city leaves ", ID   83702".
    return field("Publisher") + QLatin1Char('\n') + field("Mail Address") + QLatin1Char('\n') + field("City")
           + QStringLiteral(", ") + field("State") + QStringLiteral("   ") + field("ZIP") + QStringLiteral("\n\n")
           + field("E-Mail") + QStringLiteral("\n\n") + QStringLiteral("Telephone:  ") + field("Telephone")
           + QLatin1Char('\n') + QStringLiteral("Facsimile:    ") + field("Facsimile") + QStringLiteral("\n\n")
           + field("Minutiae");
}

} // namespace

frmAddressbook::frmAddressbook(QWidget* parent) : QWidget(parent)
{
    setObjectName(kWindow);
    setAttribute(Qt::WA_DeleteOnClose);
    // The first feeds the list and the address, the second the grid; the third is used only to
    // reach the market associations in UpdateMarketAssociations.
    m_datMarkets = new DataSource(QStringLiteral("datMarkets"), this);
    m_datContacts = new DataSource(QStringLiteral("datContacts"), this);
    m_datControl = new DataSource(QStringLiteral("datControl"), this);

    m_dbcMarkets = new QComboBox(this);
    m_dbcMarkets->setObjectName(QStringLiteral("dbcMarkets"));
    // Editable, as the list's text box is, but typed text is put back: the
    // list serves only for picking.
    m_dbcMarkets->setEditable(true);
    // Enter must not add the typed text as a new entry: the list would no longer match
    // m_marketKeys.
    m_dbcMarkets->setInsertPolicy(QComboBox::NoInsert);
    m_dbcMarkets->setCompleter(nullptr);
    // The list, the label and the grid stay hidden until Display has loaded a market.
    m_dbcMarkets->hide();
    // `activated` is sent only for the user's own choice, so setting the index in code doesn't
    // load the contacts again.
    connect(m_dbcMarkets, &QComboBox::activated, this, [this](int index) { PickMarket(index); });
    // `textEdited` isn't sent for text set in code, so putting the name back doesn't call this
    // again.
    connect(m_dbcMarkets->lineEdit(), &QLineEdit::textEdited, this, [this] { putBackMarketText(); });

    m_lblMktDisplay = new QLabel(this);
    m_lblMktDisplay->setObjectName(QStringLiteral("lblMktDisplay"));
    m_lblMktDisplay->setWordWrap(true);
    m_lblMktDisplay->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblMktDisplay->setAutoFillBackground(true);
    m_lblMktDisplay->setMargin(6);
    m_lblMktDisplay->setStyleSheet(QStringLiteral("QLabel { background: black; color: white; font-weight: bold; }"));
    m_lblMktDisplay->hide();

    m_dbgContacts = new DataGrid(QStringLiteral("dbgContacts"), this);
    m_dbgContacts->setDataSource(m_datContacts);
    m_dbgContacts->setAllowAddNew(true);
    m_dbgContacts->setAllowDelete(true);
    m_dbgContacts->setAllowUpdate(true);
    m_dbgContacts->hide();

    // The window sees keys before the grid, its cell editor and the list.
    qApp->installEventFilter(this);
    wireGridEvents();
    MakeAdjustmentsToForm();
}

frmAddressbook::~frmAddressbook() = default;

frmAddressbook* frmAddressbook::instance() { return FindChildWindow<frmAddressbook>(); }

void frmAddressbook::DisplayForm() { OpenChildWindow<frmAddressbook>(); }

void frmAddressbook::MakeAdjustmentsToForm()
{
    // The six values are, in order: the list's font size, bold for the grid, bold for its header,
    // the grid's size, the header's size and the label's size.
    CodeMod::ApplyLayout(this, 6, [this](const QList<double>& v) {
        CodeMod::SetFontSize(m_dbcMarkets, v[0]);
        QTableView* view = m_dbgContacts->view();
        QFont f = view->font();
        f.setBold(v[1] != 0);
        if (v[3] > 0)
            f.setPointSizeF(v[3]);
        view->setFont(f);
        // Copied after the grid's size is set, so a header without a size of its own follows the
        // grid: with v[3] = 9 and v[4] = 0 both get 9 points.
        QFont h = f;
        h.setBold(v[2] != 0);
        if (v[4] > 0)
            h.setPointSizeF(v[4]);
        view->horizontalHeader()->setFont(h);
        CodeMod::SetFontSize(m_lblMktDisplay, v[5]);
    });
}

// The handlers catch their own errors, so none passes into the grid's code. For beforeColEdit,
// beforeColUpdate and beforeUpdate, the answer true stops the step and false lets it go on.
void frmAddressbook::wireGridEvents()
{
    m_dbgContacts->beforeColEdit = [this](int column) {
        try {
            // Hands over the cell's text as it is before the edit.
            DatabaseMod::InitiateCellEditing(m_dbgContacts->cellText(m_dbgContacts->currentRow(), column));
        } catch (...) {
            ShowHandlerError(handler("dbgContacts_BeforeColEdit"));
        }
        // Also reached after an error, which is shown but doesn't keep the user from editing.
        return false;
    };
    m_dbgContacts->rowColChange = [] {
        try {
            DatabaseMod::TerminateCellEditing();
        } catch (...) {
            ShowHandlerError(handler("dbgContacts_RowColChange"));
        }
    };
    m_dbgContacts->beforeColUpdate = [this](int column, QString& text) {
        try {
            // Checked before anything is copied, so that a text the grid refuses never reaches the
            // associations. An error in the check refuses the text as well.
            if (CodeMod::FieldIsTooLong(*m_datContacts, *m_dbgContacts, column, text))
                return true;
        } catch (...) {
            ShowHandlerError(handler("dbgContacts_BeforeColUpdate"));
            return true;
        }
        // The contact's copies in the market associations; a failure is
        // shown, and the contact still takes its new value.
        try {
            UpdateMarketAssociations(m_dbgContacts->currentRow(), column, text);
        } catch (...) {
            ShowHandlerError(handler("dbgContacts_BeforeColUpdate"));
        }
        return false;
    };
    // Before a row is stored: a contact typed into the new-row line joins
    // the market on show.
    m_dbgContacts->beforeUpdate = [this] {
        try {
            return linkNewContact();
        } catch (...) {
            ShowHandlerError(handler("datContacts_Validate"));
            // After an error the row stays unstored; otherwise a contact could be stored without
            // its market.
            return true;
        }
    };
    m_dbgContacts->columnResize = [this](int column, double& width) {
        try {
            return DatabaseMod::ManageColumnResizing(*m_dbgContacts, column, DataFieldCount, width);
        } catch (...) {
            QbxError e = currentError();
            e.trail(handler("dbgContacts_ColResize"))
                .sentence(QStringLiteral("The error only affects resizing of the grid's cells.  Your data remains unchanged."), true);
            MessageBox::DisplayErrorMessage(e);
            return false;
        }
    };
    m_dbgContacts->error = [this](int number) { DatabaseMod::ReportGridError(kWindow, *m_dbgContacts, number); };
}

// Fills the market's number and name into a new contact. False lets the storing go on, also when
// there is no new row or no market is picked; true holds the row back.
bool frmAddressbook::linkNewContact()
{
    RecordSetModel* model = m_dbgContacts->model();
    const int row = model->pendingRow();
    if (row < 0 || m_selectedIndex < 0 || m_selectedIndex >= m_marketKeys.size())
        return false;
    const int link = m_dbgContacts->columnIndex(QStringLiteral("LinkToMarketsDb"));
    const int business = m_dbgContacts->columnIndex(QStringLiteral("Business Name"));
    if (link < 0 || business < 0)
        throw QbxError(3265, QStringLiteral("Item not found in this collection."));
    // A link already filled in is respected, and the business name is then left alone too.
    if (!m_dbgContacts->cellText(row, link).isEmpty())
        return false;
    // The index picks the key and the name alike, which works because the list and m_marketKeys
    // were filled in the same order. If the link can't be set, the name isn't tried.
    if (!model->setData(model->index(row, link), m_marketKeys.at(m_selectedIndex))
        || !model->setData(model->index(row, business), m_dbcMarkets->itemText(m_selectedIndex)))
        return true; // the row stays unstored rather than join no market
    return false;
}

void frmAddressbook::UpdateMarketAssociations(int row, int column, const QString& text)
{
    withTrail(handler("UpdateMarketAssociations"), QString(), [&] {
        const QString caption = m_dbgContacts->columnCaption(column);
        // Reads another cell of the same row. The edited cell itself still holds its old value,
        // which is why the new one comes in as `text`.
        auto other = [&](const char* name) {
            const int c = m_dbgContacts->columnIndex(QString::fromLatin1(name));
            if (c < 0)
                throw QbxError(3265, QStringLiteral("Item not found in this collection."));
            return m_dbgContacts->cellText(row, c);
        };
        QString field;
        QString value;
        // The association keeps the whole name in one field, so the changed half is joined with
        // the other from the grid: "Ann" typed as first name beside "Lee" gives "Ann Lee".
        if (caption == QLatin1String("First Name")) {
            field = QStringLiteral("Contact Name");
            value = text + QLatin1Char(' ') + other("Last Name");
        } else if (caption == QLatin1String("Last Name")) {
            field = QStringLiteral("Contact Name");
            value = other("First Name") + QLatin1Char(' ') + text;
        } else if (caption == QLatin1String("E-Mail") || caption == QLatin1String("Telephone")
                   || caption == QLatin1String("Facsimile")) {
            // These three have the same name in both tables, so the caption serves as the field's
            // name.
            field = caption;
            value = text;
        } else {
            // The other columns have no copy in the associations.
            return;
        }
        // A contact not yet stored has no number, so no association points
        // at it (and an empty link must not match the associations that
        // have no contact).
        const QString number = other("Record Number").trimmed();
        if (number.isEmpty())
            return;
        // Loads only the associations whose link holds this contact's number, so every row in the
        // record set is to be changed.
        DatabaseMod::LoadRecordSet(*m_datControl, QStringLiteral("MktAssoc.mdb"), QStringLiteral("MktAssoc"),
                                   state().cfg(Cfg::MktAssoc, 0),
                                   DatabaseMod::CreateWHEREClause(QStringLiteral("LinkToContactsDb"), number));
        RecordSet* rs = m_datControl->recordset();
        const int f = rs->fieldIndex(field);
        if (f < 0)
            throw QbxError(3265, QStringLiteral("Item not found in this collection."));
        // No association yet, so there is nothing to copy.
        if (rs->isEmpty())
            return;
        // The association keeps a copy for display, cut as on creation; its
        // link points at the whole contact.
        value = FitCopyToField(*rs, f, value);
        // Every copy or none.
        Engine::Transaction transaction(rs->database());
        for (int r = 0; r < rs->recordCount(); ++r)
            rs->setValue(r, f, value);
        transaction.commit();
    });
}

// Runs after the window has been made: shows it, places the controls, loads the markets and picks
// the first. An empty market table or an error closes the window again.
void frmAddressbook::Display()
{
    Hourglass hourglass;
    try {
        show();
        repaint();
        MenuMod::SetAddressbookMenuOptions();
        // The grid goes first, as placeControls fits the list and the address into the space above
        // it.
        DatabaseMod::PlaceGridOnTheForm(*m_dbgContacts, 3);
        placeControls();
        const QString sort = state().cfg(Cfg::Markets, 0);
        DatabaseMod::LoadRecordSet(*m_datMarkets, QStringLiteral("Markets.mdb"), QStringLiteral("Markets"), sort);
        if (m_datMarkets->recordset()->isEmpty()) {
            // Puts the pointer back before the message, so the user doesn't answer it under an
            // hourglass.
            hourglass.restore();
            MessageBox::MsgBox(QStringLiteral("         The ''Markets'' database is empty.  At least one Market must be entered before the AddressBook may be displayed."),
                               0, QStringLiteral("''Markets'' Database Is Empty"), QString(), 0, true, MessageBox::AlignLeft,
                               MessageBox::Ordinary);
            CloseChildWindow(this);
            return;
        }
        FillMarketList();
        // PickMarket handles its own errors and returns nothing; the index of -1 is how its
        // failure is seen here.
        if (m_selectedIndex < 0)
            return; // the pick failed, was reported and closed the window
        setWindowTitle(QStringLiteral("Addressbook -- Sorted by:  ") + sort);
        m_dbcMarkets->show();
        m_dbgContacts->show();
        m_lblMktDisplay->show();
    } catch (...) {
        hourglass.restore();
        QbxError e = currentError();
        e.trail(handler("DisplayForm")).sentence(kCantDisplay, true);
        MessageBox::DisplayErrorMessage(e);
        CloseChildWindow(this);
    }
}

// Makes the list anew from the loaded markets, in their sort order, and then picks the first one.
void frmAddressbook::FillMarketList()
{
    withTrail(handler("FillMarketList"), QString(), [&] {
        // A contact being typed is stored under its market before the list
        // (and with it the picked market) is made anew.
        if (!m_dbgContacts->storeEdits())
            return;
        m_dbcMarkets->clear();
        // No market counts as picked while the list is rebuilt; an old index would point into the
        // new entries.
        m_selectedIndex = -1;
        RecordSet* rs = m_datMarkets->recordset();
        const int name = rs->fieldIndex(QStringLiteral("Business Name"));
        const int key = rs->fieldIndex(QStringLiteral("Record Number"));
        if (name < 0 || key < 0)
            throw QbxError(3265, QStringLiteral("Item not found in this collection."));
        const int count = rs->recordCount();
        m_marketKeys = QStringList();
        m_marketKeys.resize(count);
        QStringList names;
        names.reserve(count);
        for (int r = 0; r < count; ++r) {
            names << RecordSet::displayText(rs->value(r, name), rs->field(name).type);
            // Row r of the record set, entry r of the list and key r belong together; the rest of
            // the window relies on it.
            m_marketKeys[r] = rs->value(r, key).toString();
        }
        m_dbcMarkets->addItems(names);
    });
    // With no markets, index 0 is out of range and PickMarket returns at once.
    PickMarket(0);
}

void frmAddressbook::PickMarket(int index)
{
    try {
        if (index < 0 || index >= m_marketKeys.size())
            return;
        // A contact being typed is stored under the market it was typed for
        // before the grid shows another market's contacts.
        if (!m_dbgContacts->storeEdits()) {
            // The list already shows the new choice, so the name of the market still on show is
            // put back.
            putBackMarketText();
            return;
        }
        // Set only after the edits are stored: linkNewContact reads this index during the storing,
        // and an earlier change would link the contact to the wrong market.
        m_selectedIndex = index;
        {
            const QSignalBlocker block(m_dbcMarkets);
            m_dbcMarkets->setCurrentIndex(index);
        }
        putBackMarketText();
        const QString key = m_marketKeys.at(index);
        int row = -1;
        // Looked up by Record Number, not by position; `row` receives the place the address is
        // read from.
        if (!DatabaseMod::LocateFirstRecord(*m_datMarkets, key, QStringLiteral("Record Number"), &row)) {
            MessageBox::MsgBox(QStringLiteral("The market's record wasn't found."), 0, QString(), QString(), 0, true,
                               MessageBox::AlignLeft, MessageBox::Ordinary);
            return;
        }
        m_lblMktDisplay->setText(AddressBlock(*m_datMarkets->recordset(), row));
        m_dbgContacts->setCaption(QStringLiteral("Contacts for ") + m_dbcMarkets->itemText(index));
        // Only contacts whose LinkToMarketsDb holds this market's key are loaded, so the grid
        // never mixes markets.
        DatabaseMod::PrepareDataControlAndGrid(*m_datContacts, QStringLiteral("Contacts.mdb"), QStringLiteral("Contacts"),
                                               state().cfg(Cfg::Contacts, 0),
                                               DatabaseMod::CreateWHEREClause(QStringLiteral("LinkToMarketsDb"), key),
                                               *m_dbgContacts, Cfg::Contacts, DataFieldCount);
    } catch (...) {
        // Tells Display that the pick failed, and makes putBackMarketText and linkNewContact do
        // nothing from here on.
        m_selectedIndex = -1;
        m_dbgContacts->hide();
        QbxError e = currentError();
        e.trail(handler("dbcMarkets_Click")).sentence(kCantDisplay, true);
        MessageBox::DisplayErrorMessage(e);
        CloseChildWindow(this);
    }
}

void frmAddressbook::putBackMarketText()
{
    // Without a picked market there is no name to put back, and the typed text stays.
    if (m_selectedIndex >= 0 && m_selectedIndex < m_dbcMarkets->count()) {
        const QSignalBlocker block(m_dbcMarkets);
        // The entry itself may have moved as well as the text, so the index is corrected first,
        // with the list's signals held back.
        if (m_dbcMarkets->currentIndex() != m_selectedIndex)
            m_dbcMarkets->setCurrentIndex(m_selectedIndex);
        m_dbcMarkets->setEditText(m_dbcMarkets->itemText(m_selectedIndex));
    }
}

void frmAddressbook::placeControls()
{
    // An inch has 1440 twips, so 120 of them make 8 pixels at 96 dots per inch.
    const int margin = CodeMod::TwipsToPixelsY(120);
    const int left = CodeMod::TwipsToPixelsX(120);
    const int gridTop = m_dbgContacts->geometry().top();
    // Follows the grid's width, less the left margin, and never falls below zero in a very narrow
    // window.
    const int width = std::max(0, m_dbgContacts->width() - left);
    m_dbcMarkets->setGeometry(left, margin, std::min(width, CodeMod::TwipsToPixelsX(5400)), m_dbcMarkets->sizeHint().height());
    // QRect's bottom() is the last row inside the rectangle, hence the + 1. With a margin of 8 and
    // a list 24 high, bottom() is 31 and the label starts at 40; a grid at 200 leaves it 200 - 8 -
    // 40 = 152.
    const int labelTop = m_dbcMarkets->geometry().bottom() + 1 + margin;
    m_lblMktDisplay->setGeometry(left, labelTop, width, std::max(0, gridTop - margin - labelTop));
}

void frmAddressbook::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizing can happen before Display has loaded the markets; until then the controls aren't
    // placed from here.
    if (!m_datMarkets->recordset())
        return;
    try {
        DatabaseMod::PlaceGridOnTheForm(*m_dbgContacts, 3);
        placeControls();
    } catch (...) {
        // the controls keep their places
    }
}

// Installed on the application, so it sees events of other windows too; KeyPressedInside lets only
// key presses within this one through. A key that isn't taken goes on to its target.
bool frmAddressbook::eventFilter(QObject* watched, QEvent* event)
{
    if (QKeyEvent* key = KeyPressedInside(*this, watched, event)) {
        const RecordKeyPath path = RecordKeyPath::editing(m_dbgContacts, [this] {
            // Without a hook nothing is deleted, but the key is still taken.
            if (const auto& hook = ContactsHooks::deleteHook())
                hook(QStringLiteral("Contacts.mdb"), *m_datContacts, *m_dbgContacts);
        });
        if (AnswerRecordKey(*this, *this, *key, path))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmAddressbook::closeEvent(QCloseEvent* event)
{
    // If a contact can't be stored, the window stays open with what was typed.
    CloseRecordWindow(*this, *event, [this] { return m_dbgContacts->storeEditsBeforeClosing(); });
}

// ---------------------------------------------------------------- commands

void frmAddressbook::Undo()
{
    withTrail(handler("Undo"), QString(), [this] { DatabaseMod::UndoLastCellEdit(*m_dbgContacts); });
}

void frmAddressbook::Redo()
{
    withTrail(handler("Redo"), QString(), [this] { DatabaseMod::RedoLastCellEdit(*m_dbgContacts); });
}

void frmAddressbook::InsertDateIntoField()
{
    withTrail(handler("InsertDateIntoField"), QString(), [this] {
        const QString today = CodeMod::ShownDate(CodeMod::Today());
        // The column is -1 when no cell is current; the first column is used then.
        const int column = qMax(0, m_dbgContacts->currentColumn());
        // Called by hand so that the cell's old text is handed over before the date replaces it,
        // as when the user opens the cell.
        if (m_dbgContacts->beforeColEdit)
            m_dbgContacts->beforeColEdit(column);
        m_dbgContacts->setCurrentCellText(today);
    });
}

void frmAddressbook::PrintData()
{
    withTrail(handler("PrintData"), QStringLiteral("The error prevents printing the data."), [this] {
        // Stored first so that the report contains what was just typed; if that fails, nothing is
        // printed.
        if (!m_datContacts->storeEdits())
            return;
        if (const auto& hook = ContactsHooks::reportHook())
            hook(*m_datContacts, *m_dbgContacts, kContactsRecordType, QStringLiteral("Contacts Database"));
    });
}

void frmAddressbook::PrintLabels()
{
    withTrail(handler("PrintLabels"), QStringLiteral("The error prevents printing the labels or envelopes."), [this] {
        // The labels read the same source as the report, so the same rule holds here.
        if (!m_datContacts->storeEdits())
            return;
        if (const auto& hook = ContactsHooks::labelsHook())
            hook(*m_datContacts, *m_dbgContacts, kContactsRecordType);
    });
}

void frmAddressbook::RestoreRecord()
{
    withTrail(handler("RestoreRecord"), QStringLiteral("The record couldn't be restored."), [this] {
        if (const auto& hook = ContactsHooks::restoreHook())
            hook(*m_datContacts, *m_dbgContacts, Cfg::Contacts, DataFieldCount);
    });
}

void frmAddressbook::SaveGridParameters()
{
    withTrail(handler("SaveGridParameters"), QStringLiteral("The error prevents saving the grid's column-widths."), [this] {
        if (!m_datContacts->storeEdits())
            return;
        // Only Yes saves; any other answer leaves the saved widths as they are.
        if (MessageBox::MsgBox(QStringLiteral("Save column-widths for the Contacts grid?"), 260,
                               QStringLiteral("Save Grid Parameters"), QString(), 0, true, MessageBox::AlignCentre,
                               MessageBox::Ordinary)
            != MessageBox::vbYes)
            return;
        // One width per column in grid order, in twips rounded to whole numbers.
        QList<int> widths;
        for (int c = 0; c < m_dbgContacts->columnCount(); ++c)
            widths << int(qRound(m_dbgContacts->columnWidthTwips(c)));
        frmCfg::WriteContactsCfg(true, &widths);
    });
}

bool frmAddressbook::StoreEdits() { return m_dbgContacts->storeEdits(); }

void frmAddressbook::HelpForThisForm()
{
    withTrail(handler("HelpForThisForm"), QStringLiteral("The Instruction Book for the Addressbook can't be displayed."),
              [] { CodeMod::CallForHelp(state().helpFilePath, 20200); });
}

} // namespace Views
