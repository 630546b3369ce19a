/*
 * Lets the user pair a market with one of its contacts and turns that pair into the fields of a
 * new association row. Control runs downhill: filling the market list chooses its first entry,
 * choosing a market loads the contacts linked to it, and filling the contact list chooses its
 * first entry in turn. The two picks hold the chosen row numbers, which index the record sets of
 * datMarkets and datContacts, so a pick and its record set must change together. The remaining
 * overrides build the row, ask about earlier submissions and mark the work as submitted.
 */
#include "assoc/frmCreateMktAssoc.h"

#include "datastore/Outcomes.h"

#include "assoc/AssocTexts.h"
#include "assoc/WorkSubmitted.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "base/Hourglass.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "grid/DataGrid.h"
#include "grid/DatabaseMod.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Assoc {

namespace {

// Set at the end of the constructor and cleared by the destructor; DisplayForm reads it to tell
// whether a window is already open.
frmCreateMktAssoc* g_instance = nullptr;

// A function-local static, built on the first call, because DisplayForm needs these values before
// a window exists and the constructor passes them to its base class. The values are matched by
// position, so their order matters.
const CreateAssocWindow::Kind& kind()
{
    static const CreateAssocWindow::Kind k{
        QStringLiteral("frmCreateMktAssoc"),
        frmCreateMktAssoc::HelpContext,
        QStringLiteral("The Instruction Book for the ''Create Market-Association'' can't be displayed."),
        QStringLiteral("Create A Market-Association"),
        QStringLiteral("Markets.mdb"),
        QStringLiteral("Markets"),
        Cfg::Markets,
        QStringLiteral("         The ''Markets'' database is empty.  At least one Market must be entered before an association to a market may be made."),
        QStringLiteral("''Markets'' Database Is Empty"),
        QStringLiteral("datMktAssoc"),
        QStringLiteral("dbgMktAssoc"),
        Cfg::MktAssoc,
        frmCreateMktAssoc::DataFieldCount,
    };
    return k;
}

} // namespace

frmCreateMktAssoc::frmCreateMktAssoc(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey)
    : CreateAssocWindow(kind(), target, grid, workKey)
{
    // The design at 800 by 600; the layout table normally overrides it.
    setFixedSize(560, 400);

    datMarkets = new Views::DataSource(QStringLiteral("datMarkets"), this);
    datContacts = new Views::DataSource(QStringLiteral("datContacts"), this);

    lblMarket = makeCaption(QStringLiteral("lblMarket"), QStringLiteral("  Market"));
    lblContacts = makeCaption(QStringLiteral("lblContacts"), QStringLiteral("  Contacts"));
    dbcMarkets = makePickList(QStringLiteral("dbcMarkets"));
    dbcContacts = makePickList(QStringLiteral("dbcContacts"));
    lblMktDisplay = makeDisplay(QStringLiteral("lblMktDisplay"), dbcMarkets);
    lblContactDisplay = makeDisplay(QStringLiteral("lblContactDisplay"), dbcContacts);
    // Takes the address of m_contact before the next statement fills it. That works because
    // m_contact is a member: the assignment changes its contents, not its address.
    m_market = Pick(datMarkets, dbcMarkets, lblMktDisplay, QStringLiteral("The market's record wasn't found."),
                    CreateMarketDetails, &m_contact);
    m_contact = Pick(datContacts, dbcContacts, lblContactDisplay, QStringLiteral("The contact's record wasn't found."),
                     CreateContactDetails);

    lblNotice = new QLabel(NoContactsText(), this);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setAlignment(Qt::AlignCenter);
    lblNotice->setWordWrap(true);
    lblNotice->setStyleSheet(QStringLiteral("QLabel { color: rgb(255,255,128); font-weight: bold; }"));
    lblNotice->hide();

    QHBoxLayout* buttons = makeCommandButtons();
    // QComboBox sends activated when the user chooses an entry, not when code changes the list, so
    // the fill methods have to make the first choice themselves.
    connect(dbcMarkets, &QComboBox::activated, this, [this](int index) { dbcMarkets_Click(index); });
    connect(dbcContacts, &QComboBox::activated, this, [this](int index) { dbcContacts_Click(index); });

    auto* columns = new QGridLayout;
    columns->setHorizontalSpacing(12);
    columns->addWidget(lblMarket, 0, 0);
    columns->addWidget(lblContacts, 0, 1);
    columns->addWidget(dbcMarkets, 1, 0);
    columns->addWidget(dbcContacts, 1, 1);
    columns->addWidget(lblMktDisplay, 2, 0);
    columns->addWidget(lblContactDisplay, 2, 1);
    // The notice covers the contact details while it shows.
    columns->addWidget(lblNotice, 2, 1);
    columns->setColumnStretch(0, 1);
    columns->setColumnStretch(1, 1);
    columns->setRowStretch(2, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 32, 14, 12);
    column->addLayout(columns, 1);
    column->addLayout(buttons);

    // The callback reads v[2] and v[3], the last two of the four layout values, so
    // LayoutValueCount can't drop below 4.
    MakeAdjustmentsToForm(LayoutValueCount, [this](const QList<double>& v) {
        CodeMod::SetFontSize(lblContactDisplay, v[2]);
        CodeMod::SetFontSize(lblMktDisplay, v[3]);
    });
    g_instance = this;
}

frmCreateMktAssoc::~frmCreateMktAssoc()
{
    // The test keeps a window that is going away from clearing the pointer to another one.
    if (g_instance == this)
        g_instance = nullptr;
}

frmCreateMktAssoc* frmCreateMktAssoc::instance() { return g_instance; }

bool frmCreateMktAssoc::DisplayForm(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey)
{
    // The lambda captures the arguments by reference, so it may be called only before DisplayForm
    // returns.
    return Run(kind(), g_instance != nullptr, [&] { return new frmCreateMktAssoc(target, grid, workKey); });
}

void frmCreateMktAssoc::FillMarketList()
{
    FillPickList(m_market, "FillMarketList",
                 [](const Views::RecordSet& rs, int r) { return FieldText(rs, r, QStringLiteral("Business Name")); });
    // Without markets there is no entry 0 to choose.
    if (!m_market.keys.isEmpty())
        dbcMarkets_Click(0);
}

void frmCreateMktAssoc::dbcMarkets_Click(int index)
{
    RunHandler("dbcMarkets_Click", [&] { ChooseMarket(index); });
}

void frmCreateMktAssoc::ChooseMarket(int index)
{
    // Nothing can be accepted until this market's contacts are read and,
    // where it has any, one of them is chosen.
    if (!ChoosePick(m_market, index))
        return;
    // The key at the list index becomes the filter: entry 2 of the list loads the contacts whose
    // LinkToMarketsDb matches keys.at(2).
    DatabaseMod::LoadRecordSet(*datContacts, QStringLiteral("Contacts.mdb"), QStringLiteral("Contacts"),
                               state().cfg(Cfg::Contacts, 0),
                               DatabaseMod::CreateWHEREClause(QStringLiteral("LinkToMarketsDb"), m_market.keys.at(index)));
    {
        // Clearing the list would otherwise send its index-change signals; the braces end the
        // block before the list is filled again.
        const QSignalBlocker block(dbcContacts);
        dbcContacts->clear();
    }
    // Keys of the previous market must go, because picksComplete takes an empty key list to mean a
    // market without contacts.
    m_contact.keys.clear();
    if (datContacts->recordset()->isEmpty()) {
        lblContactDisplay->clear();
        lblNotice->show();
        lblNotice->raise();
        // Sent to the market itself.
        m_contact.row = -1;
        cmdAccept->setEnabled(true);
        return;
    }
    lblNotice->hide();
    FillContactList();
}

void frmCreateMktAssoc::FillContactList()
{
    // ChooseMarket comes here only when the contact record set has rows, so entry 0 can be chosen
    // without a test.
    FillPickList(m_contact, "FillContactList", ContactListText);
    ChooseContact(0);
}

void frmCreateMktAssoc::dbcContacts_Click(int index)
{
    RunHandler("dbcContacts_Click", [&] { ChooseContact(index); });
}

void frmCreateMktAssoc::ChooseContact(int index)
{
    if (ChoosePick(m_contact, index))
        cmdAccept->setEnabled(m_market.row >= 0);
}

NamedValues frmCreateMktAssoc::associationRow() const
{
    // A contact row of -1 passes a null record set, which marks an offer to the market itself.
    const Views::RecordSet* contacts = m_contact.row >= 0 ? datContacts->recordset() : nullptr;
    return MarketAssociationRow(*datMarkets->recordset(), m_market.row, contacts, m_contact.row, workKey(),
                                CodeMod::Today().toString(Qt::ISODate));
}

void frmCreateMktAssoc::added(const NamedValues& row)
{
    // The field name ends in a blank and the comparison is exact; without that blank the work
    // would not be marked. The text is parsed in the ISO format that associationRow wrote, such as
    // 2024-03-05.
    for (const auto& [field, value] : row)
        if (field == QLatin1String("Date "))
            MarkWorkSubmitted(workKey(), QDate::fromString(value, Qt::ISODate));
}

// True lets the new row be added. With no record set to search, no market key in the row or no
// earlier submission found, it returns true without asking.
bool frmCreateMktAssoc::goOnWith(const NamedValues& row)
{
    QString market;
    for (const auto& [field, value] : row)
        if (field == QLatin1String("LinkToMarketsDb"))
            market = value;
    Views::RecordSet* rs = target() ? target()->recordset() : nullptr;
    if (!rs || market.isEmpty())
        return true;
    const QString earlier = Outcomes::GuardText(Outcomes::EarlierSubmissions(rs->database(), workKey(), market));
    if (earlier.isEmpty())
        return true;
    // The earlier text continues the sentence begun here, so it must read on after "This work was
    // ". An answer other than Yes returns false.
    return MessageBox::MsgBox(QStringLiteral("This work was ") + earlier + QStringLiteral(".\n\nCreate the association anyway?"),
                              MessageBox::vbYesNo, QStringLiteral("Already Sent"), QString(), 0, true, MessageBox::AlignLeft,
                              MessageBox::Ordinary)
        == MessageBox::vbYes;
}

} // namespace Assoc
