/*
 * Shows one resource's details in a modal window made for a single DisplayForm call and deleted at
 * its end. FillTheDisplay loads the record set, finds the row and writes the text before exec()
 * shows anything, so a failure there is reported without the window having appeared. g_instance
 * marks the window as open from its constructor to its destructor.
 */
#include "assoc/frmViewResAssoc.h"

#include "assoc/AssocTexts.h"
#include "msgbox/MessageBox.h"
#include "base/Hourglass.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "grid/DatabaseMod.h"
#include "grid/RecordSet.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Assoc {

namespace {
frmViewResAssoc* g_instance = nullptr;
const QString kWindow = QStringLiteral("frmViewResAssoc");
} // namespace

frmViewResAssoc::frmViewResAssoc()
    : AssocToolWindow(kWindow, HelpContext, QStringLiteral("The Instruction Book for the Resource-Association can't be displayed."))
{
    // The design at 800 by 600; the layout table normally overrides it.
    setFixedSize(400, 320);

    datResources = new Views::DataSource(QStringLiteral("datResources"), this);
    lblResource = makeCaption(QStringLiteral("lblResource"), QStringLiteral("  Resource"));
    lblResDisplay = makeDisplay(QStringLiteral("lblResDisplay"), nullptr);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 32, 14, 14);
    column->addWidget(lblResource);
    column->addWidget(lblResDisplay, 1);

    // Of the three layout values, v[2] sets the size of the details text.
    MakeAdjustmentsToForm(LayoutValueCount, [this](const QList<double>& v) { CodeMod::SetFontSize(lblResDisplay, v[2]); });
    g_instance = this;
}

frmViewResAssoc::~frmViewResAssoc()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmViewResAssoc* frmViewResAssoc::instance() { return g_instance; }

void frmViewResAssoc::DisplayForm(const QString& resourceNumber)
{
    // Stays null when the call is refused or the constructor throws, which the catch below allows
    // for.
    frmViewResAssoc* form = nullptr;
    try {
        withTrail(kWindow + QStringLiteral(".DisplayForm"), QStringLiteral("Can't display the ''view-association'' form."), [&] {
            // Checked before a new window is made, because the constructor would overwrite
            // g_instance.
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The window is already showing"));
            Hourglass hourglass;
            form = new frmViewResAssoc;
            form->PlaceTitleAndCentre(QStringLiteral("View The Resource Association"));
            form->FillTheDisplay(resourceNumber);
            // Must precede exec(), which would otherwise keep the hourglass up until the user
            // closed the window.
            hourglass.restore();
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    delete form;
}

void frmViewResAssoc::FillTheDisplay(const QString& resourceNumber)
{
    withTrail(procedure("FillTheDisplay"), QString(), [&] {
        DatabaseMod::LoadRecordSet(*datResources, QStringLiteral("Resource.mdb"), QStringLiteral("Resources"),
                                   state().cfg(Cfg::Resource, 0));
        // The row number is valid only for the record set just loaded, so the load comes first and
        // the details are read from the same source.
        const int row = RowOfRecordNumber(*datResources, resourceNumber);
        lblResDisplay->setText(ViewResourceDetails(*datResources->recordset(), row));
    });
}

} // namespace Assoc
