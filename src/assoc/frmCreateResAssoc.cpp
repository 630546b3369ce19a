#include "assoc/frmCreateResAssoc.h"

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
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Assoc {

using Views::RecordSet;

namespace {

frmCreateResAssoc* g_instance = nullptr;

const QString kWindow = QStringLiteral("frmCreateResAssoc");

} // namespace

frmCreateResAssoc::frmCreateResAssoc(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey)
    : AssocToolWindow(kWindow, HelpContext,
                      QStringLiteral("The Instruction Book for the ''Create Resource-Association'' can't be displayed.")),
      m_target(&target), m_grid(&grid), m_workKey(workKey)
{
    // The design at 800 by 600; the layout table normally overrides it.
    setFixedSize(400, 300);

    datResources = new Views::DataSource(QStringLiteral("datResources"), this);

    lblResource = makeCaption(QStringLiteral("lblResource"), QStringLiteral("  Resource"));
    dbcResources = makePickList(QStringLiteral("dbcResources"));
    lblResDisplay = makeDisplay(QStringLiteral("lblResDisplay"), dbcResources);
    CodeMod::SetFontBold(lblResDisplay, 1);

    cmdAccept = makeButton(QStringLiteral("cmdAccept"), QStringLiteral("&Accept"));
    cmdAccept->setEnabled(false);
    cmdHelp = makeButton(QStringLiteral("cmdHelp"), QStringLiteral("&Help"));
    cmdHelp->setDefault(true); // Enter opens help
    connect(cmdAccept, &QPushButton::clicked, this, [this] { cmdAccept_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { HelpForThisForm(); });
    connect(dbcResources, &QComboBox::activated, this, [this](int index) { dbcResources_Click(index); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdAccept);
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 32, 14, 12);
    column->addWidget(lblResource);
    column->addWidget(dbcResources);
    column->addWidget(lblResDisplay, 1);
    column->addLayout(buttons);

    MakeAdjustmentsToForm(LayoutValueCount, [this](const QList<double>& v) { CodeMod::SetFontSize(lblResDisplay, v[2]); });
    g_instance = this;
}

frmCreateResAssoc::~frmCreateResAssoc()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmCreateResAssoc* frmCreateResAssoc::instance() { return g_instance; }

bool frmCreateResAssoc::DisplayForm(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey)
{
    frmCreateResAssoc* form = nullptr;
    try {
        withTrail(kWindow + QStringLiteral(".DisplayForm"), QStringLiteral("Can't display the ''create-association'' form."), [&] {
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The window is already showing"));
            form = new frmCreateResAssoc(target, grid, workKey);
            form->PlaceTitleAndCentre(QStringLiteral("Create A Resource-Association"));
            Hourglass hourglass;
            DatabaseMod::LoadRecordSet(*form->datResources, QStringLiteral("Resource.mdb"), QStringLiteral("Resources"),
                                       state().cfg(Cfg::Resource, 0));
            if (form->datResources->recordset()->isEmpty()) {
                hourglass.restore();
                MessageBox::MsgBox(QStringLiteral("         The ''Resources'' database is empty.  At least one resource must be entered before an association to a resource may be made."),
                                   0, QStringLiteral("''Resources'' Database Is Empty"), QString(), 0, true,
                                   MessageBox::AlignLeft, MessageBox::Ordinary);
                return;
            }
            form->FillResourceList();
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

void frmCreateResAssoc::FillResourceList()
{
    withTrail(procedure("FillResourceList"), QString(), [this] {
        dbcResources->clear();
        m_resourceKeys.clear();
        m_resourceRow = -1;
        const RecordSet* rs = datResources->recordset();
        if (!rs)
            throw QbxError::objectNotSet(datResources->objectName());
        QStringList majors;
        for (int r = 0; r < rs->recordCount(); ++r) {
            majors << FieldText(*rs, r, QStringLiteral("Major"));
            m_resourceKeys << FieldText(*rs, r, QStringLiteral("Record Number"));
        }
        const QSignalBlocker block(dbcResources);
        dbcResources->addItems(majors);
    });
    if (!m_resourceKeys.isEmpty())
        dbcResources_Click(0);
}

void frmCreateResAssoc::dbcResources_Click(int index)
{
    try {
        withTrail(procedure("dbcResources_Click"), QString(), [&] { ChooseResource(index); });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void frmCreateResAssoc::ChooseResource(int index)
{
    if (index < 0 || index >= m_resourceKeys.size())
        return;
    {
        const QSignalBlocker block(dbcResources);
        dbcResources->setCurrentIndex(index);
        dbcResources->setEditText(dbcResources->itemText(index));
    }
    cmdAccept->setEnabled(false);
    m_resourceRow = -1;
    int row = -1;
    if (!DatabaseMod::LocateFirstRecord(*datResources, m_resourceKeys.at(index), QStringLiteral("Record Number"), &row)) {
        lblResDisplay->clear();
        MessageBox::MsgBox(QStringLiteral("The resource's record wasn't found."), 0, QString(), QString(), 0, true,
                           MessageBox::AlignLeft, MessageBox::Ordinary);
        return;
    }
    m_resourceRow = row;
    lblResDisplay->setText(CreateResourceDetails(*datResources->recordset(), row));
    cmdAccept->setEnabled(true);
}

void frmCreateResAssoc::cmdAccept_Click()
{
    try {
        withTrail(procedure("cmdAccept_Click"), QString(), [this] { AddTheAssociation(); });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void frmCreateResAssoc::AddTheAssociation()
{
    if (m_resourceRow < 0)
        return;
    if (!m_target || !m_target->recordset())
        throw QbxError::objectNotSet(QStringLiteral("datResAssoc"));
    if (!m_grid)
        throw QbxError::objectNotSet(QStringLiteral("dbgResAssoc"));
    RecordSet* rs = m_target->recordset();
    rs->addNew(ValuesByPosition(*rs, ResourceAssociationRow(*datResources->recordset(), m_resourceRow, m_workKey,
                                                            CodeMod::GetFormattedDate())));
    m_added = true;
    m_target->refresh();
    DatabaseMod::ApplyGridColumns(*m_grid, Cfg::ResAssoc, DataFieldCount);
    accept();
}

} // namespace Assoc
