#include "assoc/frmCreateMktAssoc.h"

#include "assoc/AssocTexts.h"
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

using Views::RecordSet;

namespace {

frmCreateMktAssoc* g_instance = nullptr;

const QString kWindow = QStringLiteral("frmCreateMktAssoc");

// Puts the list's entry `index` on show without running its pick.
void showEntry(QComboBox* list, int index)
{
    const QSignalBlocker block(list);
    list->setCurrentIndex(index);
    list->setEditText(list->itemText(index));
}

void recordNotFound(const QString& text)
{
    MessageBox::MsgBox(text, 0, QString(), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
}

} // namespace

frmCreateMktAssoc::frmCreateMktAssoc(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey)
    : AssocToolWindow(kWindow, HelpContext,
                      QStringLiteral("The Instruction Book for the ''Create Market-Association'' can't be displayed.")),
      m_target(&target), m_grid(&grid), m_workKey(workKey)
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

    lblNotice = new QLabel(QStringLiteral("NO CONTACTS HAVE BEEN ENTERED FOR THIS MARKET"), this);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setAlignment(Qt::AlignCenter);
    lblNotice->setWordWrap(true);
    lblNotice->setStyleSheet(QStringLiteral("QLabel { color: rgb(255,255,128); font-weight: bold; }"));
    lblNotice->hide();

    cmdAccept = makeButton(QStringLiteral("cmdAccept"), QStringLiteral("&Accept"));
    cmdAccept->setEnabled(false);
    cmdHelp = makeButton(QStringLiteral("cmdHelp"), QStringLiteral("&Help"));
    cmdHelp->setDefault(true); // Enter opens help
    connect(cmdAccept, &QPushButton::clicked, this, [this] { cmdAccept_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { HelpForThisForm(); });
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

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdAccept);
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 32, 14, 12);
    column->addLayout(columns, 1);
    column->addLayout(buttons);

    MakeAdjustmentsToForm(LayoutValueCount, [this](const QList<double>& v) {
        CodeMod::SetFontSize(lblContactDisplay, v[2]);
        CodeMod::SetFontSize(lblMktDisplay, v[3]);
    });
    g_instance = this;
}

frmCreateMktAssoc::~frmCreateMktAssoc()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmCreateMktAssoc* frmCreateMktAssoc::instance() { return g_instance; }

bool frmCreateMktAssoc::DisplayForm(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey)
{
    frmCreateMktAssoc* form = nullptr;
    try {
        withTrail(kWindow + QStringLiteral(".DisplayForm"), QStringLiteral("Can't display the ''create-association'' form."), [&] {
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The window is already showing"));
            form = new frmCreateMktAssoc(target, grid, workKey);
            form->PlaceTitleAndCentre(QStringLiteral("Create A Market-Association"));
            Hourglass hourglass;
            DatabaseMod::LoadRecordSet(*form->datMarkets, QStringLiteral("Markets.mdb"), QStringLiteral("Markets"),
                                       state().cfg(Cfg::Markets, 0));
            if (form->datMarkets->recordset()->isEmpty()) {
                hourglass.restore();
                MessageBox::MsgBox(QStringLiteral("         The ''Markets'' database is empty.  At least one Market must be entered before an association to a market may be made."),
                                   0, QStringLiteral("''Markets'' Database Is Empty"), QString(), 0, true,
                                   MessageBox::AlignLeft, MessageBox::Ordinary);
                return;
            }
            form->FillMarketList();
            hourglass.restore();
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    const bool added = form && form->m_added;
    delete form;
    return added;
}

void frmCreateMktAssoc::FillMarketList()
{
    withTrail(procedure("FillMarketList"), QString(), [this] {
        dbcMarkets->clear();
        m_marketKeys.clear();
        m_marketRow = -1;
        const RecordSet* rs = datMarkets->recordset();
        if (!rs)
            throw QbxError::objectNotSet(datMarkets->objectName());
        QStringList names;
        for (int r = 0; r < rs->recordCount(); ++r) {
            names << FieldText(*rs, r, QStringLiteral("Business Name"));
            m_marketKeys << FieldText(*rs, r, QStringLiteral("Record Number"));
        }
        const QSignalBlocker block(dbcMarkets);
        dbcMarkets->addItems(names);
    });
    if (!m_marketKeys.isEmpty())
        dbcMarkets_Click(0);
}

void frmCreateMktAssoc::dbcMarkets_Click(int index)
{
    try {
        withTrail(procedure("dbcMarkets_Click"), QString(), [&] { ChooseMarket(index); });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void frmCreateMktAssoc::ChooseMarket(int index)
{
    if (index < 0 || index >= m_marketKeys.size())
        return;
    showEntry(dbcMarkets, index);
    // Nothing can be accepted until a contact of this market is chosen.
    cmdAccept->setEnabled(false);
    m_marketRow = -1;
    m_contactRow = -1;
    int row = -1;
    if (!DatabaseMod::LocateFirstRecord(*datMarkets, m_marketKeys.at(index), QStringLiteral("Record Number"), &row)) {
        lblMktDisplay->clear();
        recordNotFound(QStringLiteral("The market's record wasn't found."));
        return;
    }
    m_marketRow = row;
    lblMktDisplay->setText(CreateMarketDetails(*datMarkets->recordset(), row));

    DatabaseMod::LoadRecordSet(*datContacts, QStringLiteral("Contacts.mdb"), QStringLiteral("Contacts"),
                               state().cfg(Cfg::Contacts, 0),
                               DatabaseMod::CreateWHEREClause(QStringLiteral("LinkToMarketsDb"), m_marketKeys.at(index)));
    {
        const QSignalBlocker block(dbcContacts);
        dbcContacts->clear();
    }
    m_contactKeys.clear();
    if (datContacts->recordset()->isEmpty()) {
        lblContactDisplay->clear();
        lblNotice->show();
        lblNotice->raise();
        return;
    }
    lblNotice->hide();
    FillContactList();
}

void frmCreateMktAssoc::FillContactList()
{
    withTrail(procedure("FillContactList"), QString(), [this] {
        const RecordSet* rs = datContacts->recordset();
        if (!rs)
            throw QbxError::objectNotSet(datContacts->objectName());
        QStringList names;
        m_contactKeys.clear();
        for (int r = 0; r < rs->recordCount(); ++r) {
            names << ContactListText(*rs, r);
            m_contactKeys << FieldText(*rs, r, QStringLiteral("Record Number"));
        }
        const QSignalBlocker block(dbcContacts);
        dbcContacts->clear();
        dbcContacts->addItems(names);
    });
    ChooseContact(0);
}

void frmCreateMktAssoc::dbcContacts_Click(int index)
{
    try {
        withTrail(procedure("dbcContacts_Click"), QString(), [&] { ChooseContact(index); });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void frmCreateMktAssoc::ChooseContact(int index)
{
    if (index < 0 || index >= m_contactKeys.size())
        return;
    showEntry(dbcContacts, index);
    cmdAccept->setEnabled(false);
    m_contactRow = -1;
    int row = -1;
    if (!DatabaseMod::LocateFirstRecord(*datContacts, m_contactKeys.at(index), QStringLiteral("Record Number"), &row)) {
        lblContactDisplay->clear();
        recordNotFound(QStringLiteral("The contact's record wasn't found."));
        return;
    }
    m_contactRow = row;
    lblContactDisplay->setText(CreateContactDetails(*datContacts->recordset(), row));
    cmdAccept->setEnabled(m_marketRow >= 0);
}

void frmCreateMktAssoc::cmdAccept_Click()
{
    try {
        withTrail(procedure("cmdAccept_Click"), QString(), [this] { AddTheAssociation(); });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void frmCreateMktAssoc::AddTheAssociation()
{
    if (m_marketRow < 0 || m_contactRow < 0)
        return;
    if (!m_target || !m_target->recordset())
        throw QbxError::objectNotSet(QStringLiteral("datMktAssoc"));
    if (!m_grid)
        throw QbxError::objectNotSet(QStringLiteral("dbgMktAssoc"));
    RecordSet* rs = m_target->recordset();
    rs->addNew(ValuesByPosition(*rs, MarketAssociationRow(*datMarkets->recordset(), m_marketRow, *datContacts->recordset(),
                                                          m_contactRow, m_workKey, CodeMod::GetFormattedDate())));
    m_added = true;
    m_target->refresh();
    DatabaseMod::ApplyGridColumns(*m_grid, Cfg::MktAssoc, DataFieldCount);
    accept();
}

} // namespace Assoc
