/*
 * Shows one market and one contact side by side in a modal window that lives only as long as a
 * call of DisplayForm. That call builds the window, has FillTheDisplays load both databases and
 * look the two records up by number, and only then runs the dialog, so a failed lookup is reported
 * before anything appears. g_instance marks the open window and keeps a second one from being
 * built.
 */
#include "assoc/frmViewMktAssoc.h"

#include "assoc/AssocTexts.h"
#include "msgbox/MessageBox.h"
#include "base/Hourglass.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "grid/DatabaseMod.h"
#include "grid/RecordSet.h"

#include <QGridLayout>
#include <QLabel>

namespace Assoc {

namespace {
frmViewMktAssoc* g_instance = nullptr;
const QString kWindow = QStringLiteral("frmViewMktAssoc");
} // namespace

frmViewMktAssoc::frmViewMktAssoc()
    : AssocToolWindow(kWindow, HelpContext, QStringLiteral("The Instruction Book for the Market-Association can't be displayed."))
{
    // The design at 800 by 600; the layout table normally overrides it.
    setFixedSize(560, 360);

    datMarkets = new Views::DataSource(QStringLiteral("datMarkets"), this);
    datContacts = new Views::DataSource(QStringLiteral("datContacts"), this);
    lblMarket = makeCaption(QStringLiteral("lblMarket"), QStringLiteral("  Market  "));
    lblContact = makeCaption(QStringLiteral("lblContact"), QStringLiteral("  Contact"));
    lblMktDisplay = makeDisplay(QStringLiteral("lblMktDisplay"), nullptr);
    lblContactDisplay = makeDisplay(QStringLiteral("lblContactDisplay"), nullptr);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 32, 14, 14);
    grid->setHorizontalSpacing(12);
    grid->addWidget(lblMarket, 0, 0);
    grid->addWidget(lblContact, 0, 1);
    grid->addWidget(lblMktDisplay, 1, 0);
    grid->addWidget(lblContactDisplay, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    // The values are taken crosswise to the layout: v[2] sizes the contact's text on the right,
    // v[3] the market's on the left. Reading v[3] needs a LayoutValueCount of at least 4.
    MakeAdjustmentsToForm(LayoutValueCount, [this](const QList<double>& v) {
        CodeMod::SetFontSize(lblContactDisplay, v[2]);
        CodeMod::SetFontSize(lblMktDisplay, v[3]);
    });
    g_instance = this;
}

frmViewMktAssoc::~frmViewMktAssoc()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmViewMktAssoc* frmViewMktAssoc::instance() { return g_instance; }

void frmViewMktAssoc::DisplayForm(const QString& marketNumber, const QString& contactNumber)
{
    // Declared outside the try so that the handler and the final delete can reach the window.
    frmViewMktAssoc* form = nullptr;
    try {
        withTrail(kWindow + QStringLiteral(".DisplayForm"), QStringLiteral("Can't display the ''view-association'' form."), [&] {
            // Thrown while form is still null, so the cleanup below leaves the window that is
            // already open alone.
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The window is already showing"));
            Hourglass hourglass;
            form = new frmViewMktAssoc;
            form->PlaceTitleAndCentre(QStringLiteral("View The Market-Association"));
            form->FillTheDisplays(marketNumber, contactNumber);
            // exec() returns only when the window closes, so the wait cursor has to go first.
            hourglass.restore();
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    // The window is made without a parent and is freed here on success and failure alike; deleting
    // null does nothing when none was built.
    delete form;
}

void frmViewMktAssoc::FillTheDisplays(const QString& marketNumber, const QString& contactNumber)
{
    withTrail(procedure("FillTheDisplays"), QString(), [&] {
        DatabaseMod::LoadRecordSet(*datMarkets, QStringLiteral("Markets.mdb"), QStringLiteral("Markets"),
                                   state().cfg(Cfg::Markets, 0));
        DatabaseMod::LoadRecordSet(*datContacts, QStringLiteral("Contacts.mdb"), QStringLiteral("Contacts"),
                                   state().cfg(Cfg::Contacts, 0));
        // The market has no blank case, unlike the contact: its number is looked up whatever it
        // holds.
        const int market = RowOfRecordNumber(*datMarkets, marketNumber);
        lblMktDisplay->setText(ViewMarketDetails(*datMarkets->recordset(), market));
        // A work sent to a market without contacts names none.
        if (contactNumber.trimmed().isEmpty()) {
            // Blanks alone count as no contact, so "  " ends here too, with the market's details
            // already set.
            lblContactDisplay->setText(NoContactText());
            return;
        }
        const int contact = RowOfRecordNumber(*datContacts, contactNumber);
        lblContactDisplay->setText(ViewContactDetails(*datContacts->recordset(), contact));
    });
}

} // namespace Assoc
