/*
 * Loads the whole Contacts table into a record set, copies it into the rows of a list, and carries
 * the user's selection back to a hidden grid when a command needs it. Display loads the set,
 * closes the window with a message when it is empty, and otherwise lets FillList build the rows.
 * Sorting moves the list's rows but not the record set's, so the bookmark kept in each item is the
 * one link between the two. PrintData and PrintLabels call MarkSelectedContacts first, because
 * their hooks are given the grid and its data source, never the list.
 */
#include "views/frmContacts.h"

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
#include "views/frmAddressbook.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QTreeWidget>

namespace Views {

namespace {

const QString kWindow = QStringLiteral("frmContacts");
constexpr int kContactsRecordType = 5;
constexpr int KeyRole = Qt::UserRole;        // the contact's Record Number
constexpr int PositionRole = Qt::UserRole + 1; // the row's place in last-name order

// Gives the procedure name used in error trails: handler("FillList") becomes
// "frmContacts.FillList".
QString handler(const char* name) { return kWindow + QLatin1Char('.') + QLatin1String(name); }

// A row of the list. Rows sort by the sort column's text without regard to
// letter case, as the program's databases order text; equal texts keep
// their last-name order.
class ContactItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Qt calls this while sortItems runs. With "Denver, CO" at position 9 and "denver, co" at
    // position 4, the texts compare as equal and the row at position 4 comes first.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item that isn't in a tree yet has no sort column to ask for, so its first column
        // stands in.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const int c = text(column).compare(other.text(column), Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        // The tie is settled by the stored position and not by the rows' present places, so
        // sorting by one column leaves no trace in a later sort by another.
        return data(0, PositionRole).toInt() < other.data(0, PositionRole).toInt();
    }
};

} // namespace

// Both views start hidden and empty. Display does the loading, so a new window shows no rows until
// that has run.
frmContacts::frmContacts(QWidget* parent) : QWidget(parent)
{
    setObjectName(kWindow);
    // Closing the window also destroys it, and the data source, grid and list go with it as its
    // children.
    setAttribute(Qt::WA_DeleteOnClose);
    m_datContacts = new DataSource(QStringLiteral("datContacts"), this);
    m_dbgContacts = new DataGrid(QStringLiteral("dbgContacts"), this);
    m_dbgContacts->setDataSource(m_datContacts);
    // The grid only carries the selection to the report and labels windows, so every way of
    // changing records through it is switched off.
    m_dbgContacts->setAllowAddNew(false);
    m_dbgContacts->setAllowDelete(false);
    m_dbgContacts->setAllowUpdate(false);
    m_dbgContacts->hide();
    m_dbgContacts->error = [this](int number) { DatabaseMod::ReportGridError(kWindow, *m_dbgContacts, number); };

    m_lvwBox = new QTreeWidget(this);
    m_lvwBox->setObjectName(QStringLiteral("lvwBox"));
    m_lvwBox->setRootIsDecorated(false);
    m_lvwBox->setItemsExpandable(false);
    m_lvwBox->setUniformRowHeights(true);
    m_lvwBox->setAllColumnsShowFocus(true);
    // Several rows can be selected together with Ctrl or Shift, which is how a group of contacts
    // is chosen for printing.
    m_lvwBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lvwBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvwBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvwBox->header()->setSectionsClickable(true);
    m_lvwBox->header()->setSectionsMovable(false);
    m_lvwBox->hide();
    // A click on a column header makes that column the sort key.
    connect(m_lvwBox->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The arrow stays hidden until the first click, because the rows open in the order of the
        // record set and not by a clicked column.
        m_lvwBox->header()->setSortIndicatorShown(true);
        // The order is fixed as ascending, so a second click on the same header doesn't reverse
        // the list.
        m_lvwBox->sortItems(column, Qt::AscendingOrder);
    });

    // The window sees keys before its list.
    qApp->installEventFilter(this);
}

frmContacts::~frmContacts() = default;

frmContacts* frmContacts::instance() { return FindChildWindow<frmContacts>(); }

void frmContacts::DisplayForm() { OpenChildWindow<frmContacts>(); }

void frmContacts::Display()
{
    // Qt keeps override cursors on a stack, so one set needs exactly one restore. The flag lets
    // restorePointer be called again in the catch block, after an earlier call, without taking
    // away a cursor set elsewhere.
    bool hourglass = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto restorePointer = [&] {
        if (hourglass) {
            hourglass = false;
            QApplication::restoreOverrideCursor();
        }
    };
    try {
        show();
        // Paints the window before the load starts, as the event loop can't do so while this
        // function is busy.
        repaint();
        MenuMod::SetContactsMenuOptions();
        // The list is read-only and keeps no grid parameters: these two would
        // only fail here.
        if (MainWindow* main = MainWindow::instance()) {
            for (const char* name : {"mnuEditInsertTodaysDate", "mnuSetupSaveGridParameters"})
                if (QAction* a = main->item(QString::fromLatin1(name)))
                    a->setEnabled(false);
        }
        // The order requested here is the one that FillList numbers the rows by and that settles
        // ties in later sorts.
        DatabaseMod::LoadRecordSet(*m_datContacts, QStringLiteral("Contacts.mdb"), QStringLiteral("Contacts"),
                                   QStringLiteral("Last Name"));
        // The grid is never shown, but it is handed to the report and labels hooks, and its hidden
        // columns go with it.
        if (!state().gShowMaintColumns)
            DatabaseMod::HideMaintColumns(*m_dbgContacts, DataFieldCount);
        if (m_datContacts->recordset()->isEmpty()) {
            // The pointer is restored before the message, so the user doesn't answer the box under
            // an hourglass.
            restorePointer();
            MessageBox::MsgBox(QStringLiteral("There are no contacts to show."), 0, QString(), QString(), 0, true,
                               MessageBox::AlignCentre, MessageBox::Ordinary);
            // The window is on its way out after this call, so the function returns at once and
            // leaves its members alone.
            CloseChildWindow(this);
            return;
        }
        FillList();
        setWindowTitle(QStringLiteral("Contacts List   [Read Only]"));
        m_lvwBox->show();
        restorePointer();
    } catch (...) {
        restorePointer();
        QbxError e = currentError();
        e.trail(handler("DisplayForm")).sentence(QStringLiteral("The ''Contacts'' form can't be displayed."), true);
        MessageBox::DisplayErrorMessage(e);
        // A window whose loading or filling failed is closed, not left open with an incomplete
        // list.
        CloseChildWindow(this);
    }
}

void frmContacts::FillList()
{
    withTrail(handler("FillList"), QString(), [&] {
        MainWindow* main = MainWindow::instance();
        // The list takes its size from the main window's inner area, so without that area the
        // filling stops before any row is made.
        if (!main || !main->mdiArea())
            throw QbxError::objectNotSet(QStringLiteral("frmMain"));
        const QWidget* inner = main->mdiArea()->viewport();
        const double H = CodeMod::PixelsToTwipsY(inner->height());
        const double W = CodeMod::PixelsToTwipsX(inner->width());
        // The margins are in twips, of which a pixel at 96 dots per inch has 15, so 120 twips are
        // 8 pixels. An area 20 pixels high would give 300 - 400 = -100 twips, which the lower
        // limit turns into a height of 0.
        m_lvwBox->setGeometry(0, 0, std::max(0, CodeMod::TwipsToPixelsX(W - 120)), std::max(0, CodeMod::TwipsToPixelsY(H - 400)));
        CodeMod::AddColumnsToViewBox(m_lvwBox, {QStringLiteral("Name"), 25, QStringLiteral("Telephone"), 15,
                                                QStringLiteral("Location"), 18, QStringLiteral("E-Mail"), 18,
                                                QStringLiteral("Business"), 30});
        m_lvwBox->header()->setSortIndicatorShown(false);

        const RecordSet* rs = m_datContacts->recordset();
        // Field positions are looked up once, before the loop. A name missing from the set raises
        // error 3265 here, so a negative index never reaches rs->value.
        auto fieldOf = [&](const char* name) {
            const int f = rs->fieldIndex(QString::fromLatin1(name));
            if (f < 0)
                throw QbxError(3265, QStringLiteral("Item not found in this collection."));
            return f;
        };
        const int first = fieldOf("First Name"), last = fieldOf("Last Name"), phone = fieldOf("Telephone"),
                  city = fieldOf("City"), st = fieldOf("State"), mail = fieldOf("E-Mail"), business = fieldOf("Business Name");
        auto text = [&](int row, int field) { return RecordSet::displayText(rs->value(row, field), rs->field(field).type); };

        QList<QTreeWidgetItem*> items;
        items.reserve(rs->recordCount());
        for (int r = 0; r < rs->recordCount(); ++r) {
            // The five texts must stay in the order of the captions given to AddColumnsToViewBox.
            // The comma is added even when a part is empty, so a contact with the last name Smith
            // and no first name reads "Smith, ".
            auto* item = new ContactItem(QStringList{text(r, last) + QStringLiteral(", ") + text(r, first), text(r, phone),
                                                     text(r, city) + QStringLiteral(", ") + text(r, st), text(r, mail),
                                                     text(r, business)});
            // Each row carries its contact's key, so that the rows can be
            // re-sorted and still name their contacts.
            item->setData(0, KeyRole, qlonglong(rs->bookmark(r)));
            // Here r is the place in the load order. It stays with the item through every re-sort,
            // and operator< reads it for equal texts.
            item->setData(0, PositionRole, r);
            items << item;
        }
        // The tree takes ownership of the items, and adding them in one call spares it a separate
        // insertion for each row.
        m_lvwBox->addTopLevelItems(items);
    });
}

void frmContacts::MarkSelectedContacts()
{
    withTrail(handler("MarkSelectedContacts"), QString(), [&] {
        // Marks from an earlier command are removed first. With nothing selected in the list, the
        // grid therefore ends up with no selected rows.
        m_dbgContacts->clearSelectedRows();
        const RecordSet* rs = m_datContacts->recordset();
        if (!rs)
            return;
        for (int i = 0; i < m_lvwBox->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = m_lvwBox->topLevelItem(i);
            if (!item->isSelected())
                continue;
            // The place in the list can't be used as the row: after a sort, list row 0 may hold
            // the contact of record row 7. The key finds row 7 again, and a negative result, for a
            // key not in the set, is passed over.
            const int row = rs->rowOfBookmark(item->data(0, KeyRole).toLongLong());
            if (row >= 0)
                m_dbgContacts->selectRow(row, true);
        }
    });
}

// The filter is installed on the application, so events of other windows pass through here too,
// and KeyPressedInside picks out the key presses that concern this one. Returning true keeps an
// answered key from reaching the list.
bool frmContacts::eventFilter(QObject* watched, QEvent* event)
{
    // The contacts list changes nothing: F1 is its only key.
    if (QKeyEvent* key = KeyPressedInside(*this, watched, event); key && AnswerRecordKey(*this, *this, *key, {}))
        return true;
    return QWidget::eventFilter(watched, event);
}

void frmContacts::closeEvent(QCloseEvent* event)
{
    CloseRecordWindow(*this, *event);
}

// ---------------------------------------------------------------- commands

void frmContacts::PrintData()
{
    withTrail(handler("PrintData"), QStringLiteral("The error prevents printing the data."), [this] {
        // Marking is repeated for each command, since the selection or the sort order may have
        // changed since the last one.
        MarkSelectedContacts();
        // A hook that was never set is an empty function and tests as false, so the command ends
        // quietly after the marking.
        if (const auto& hook = ContactsHooks::reportHook())
            hook(*m_datContacts, *m_dbgContacts, kContactsRecordType, QStringLiteral("Contacts Database"));
    });
}

void frmContacts::PrintLabels()
{
    withTrail(handler("PrintLabels"), QStringLiteral("The error prevents printing the labels or envelopes."), [this] {
        MarkSelectedContacts();
        if (const auto& hook = ContactsHooks::labelsHook())
            hook(*m_datContacts, *m_dbgContacts, kContactsRecordType);
    });
}

void frmContacts::HelpForThisForm()
{
    withTrail(handler("HelpForThisForm"), QStringLiteral("The Instruction Book for the Contacts list can't be displayed."),
              [] { CodeMod::CallForHelp(state().helpFilePath, 20600); });
}

} // namespace Views
