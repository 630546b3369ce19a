/*
 * Builds the dialog in which a resource is picked for a work, and turns the pick into the row to
 * be added. DisplayForm hands the base class a factory for the window; filling the list ends by
 * choosing its first entry, and a pick by the user comes through the same dbcResources_Click. Both
 * lead to ChooseResource, which unlocks cmdAccept, and associationRow reads the chosen record
 * through m_resource.row, an index into the record set of datResources.
 */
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

namespace {

frmCreateResAssoc* g_instance = nullptr;

// Built at the first call and kept until the program ends, so the constructor and DisplayForm
// share one description and the reference stays good.
const CreateAssocWindow::Kind& kind()
{
    static const CreateAssocWindow::Kind k{
        QStringLiteral("frmCreateResAssoc"),
        frmCreateResAssoc::HelpContext,
        QStringLiteral("The Instruction Book for the ''Create Resource-Association'' can't be displayed."),
        QStringLiteral("Create A Resource-Association"),
        QStringLiteral("Resource.mdb"),
        QStringLiteral("Resources"),
        Cfg::Resource,
        QStringLiteral("         The ''Resources'' database is empty.  At least one resource must be entered before an association to a resource may be made."),
        QStringLiteral("''Resources'' Database Is Empty"),
        QStringLiteral("datResAssoc"),
        QStringLiteral("dbgResAssoc"),
        Cfg::ResAssoc,
        frmCreateResAssoc::DataFieldCount,
    };
    return k;
}

} // namespace

frmCreateResAssoc::frmCreateResAssoc(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey)
    : CreateAssocWindow(kind(), target, grid, workKey)
{
    // The design at 800 by 600; the layout table normally overrides it.
    setFixedSize(400, 300);

    datResources = new Views::DataSource(QStringLiteral("datResources"), this);

    lblResource = makeCaption(QStringLiteral("lblResource"), QStringLiteral("  Resource"));
    dbcResources = makePickList(QStringLiteral("dbcResources"));
    lblResDisplay = makeDisplay(QStringLiteral("lblResDisplay"), dbcResources);
    CodeMod::SetFontBold(lblResDisplay, 1);
    // Pick takes the source, the list and the label as pointers, so all three must be made before
    // this.
    m_resource = Pick(datResources, dbcResources, lblResDisplay, QStringLiteral("The resource's record wasn't found."),
                      CreateResourceDetails);

    QHBoxLayout* buttons = makeCommandButtons();
    connect(dbcResources, &QComboBox::activated, this, [this](int index) { dbcResources_Click(index); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 32, 14, 12);
    column->addWidget(lblResource);
    column->addWidget(dbcResources);
    column->addWidget(lblResDisplay, 1);
    column->addLayout(buttons);

    // The callback reads v[2], so LayoutValueCount must not drop below 3.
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
    // The lambda holds its arguments by reference and so may be called only while Run is running.
    return Run(kind(), g_instance != nullptr, [&] { return new frmCreateResAssoc(target, grid, workKey); });
}

void frmCreateResAssoc::FillResourceList()
{
    FillPickList(m_resource, "FillResourceList",
                 [](const Views::RecordSet& rs, int r) { return FieldText(rs, r, QStringLiteral("Major")); });
    // Qt emits activated only for a user's choice, so the first entry is chosen by a direct call;
    // an empty list chooses nothing.
    if (!m_resource.keys.isEmpty())
        dbcResources_Click(0);
}

void frmCreateResAssoc::dbcResources_Click(int index)
{
    RunHandler("dbcResources_Click", [&] { ChooseResource(index); });
}

void frmCreateResAssoc::ChooseResource(int index)
{
    // A pick that returns false leaves the button as it was.
    if (ChoosePick(m_resource, index))
        cmdAccept->setEnabled(true);
}

NamedValues frmCreateResAssoc::associationRow() const
{
    // Needs a chosen row, which is what picksComplete tests. The date is written as yyyy-mm-dd
    // whatever the locale: 4 May 2026 gives 2026-05-04.
    return ResourceAssociationRow(*datResources->recordset(), m_resource.row, workKey(), CodeMod::Today().toString(Qt::ISODate));
}

} // namespace Assoc
