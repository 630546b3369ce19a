#pragma once
// A read-only view of the market and the contact that a market association
// points to, side by side, read afresh from the Markets and Contacts
// databases: the records as they are now, not the copies in the association.
#include "assoc/AssocToolWindow.h"

namespace Views {
class DataSource;
}

namespace Assoc {

class frmViewMktAssoc : public AssocToolWindow {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 4;
    static constexpr int HelpContext = 22700;

    // Shows the market whose Record Number is `marketNumber` and the contact
    // whose Record Number is `contactNumber` (the association's link texts)
    // modally. A market or contact that can't be found, or a link text that
    // names no record, is reported and no window stays open.
    static void DisplayForm(const QString& marketNumber, const QString& contactNumber);
    // The window while it is open, else nullptr.
    static frmViewMktAssoc* instance();

    Views::DataSource* datMarkets = nullptr;
    Views::DataSource* datContacts = nullptr;
    QLabel* lblMarket = nullptr;
    QLabel* lblContact = nullptr;
    QLabel* lblMktDisplay = nullptr;
    QLabel* lblContactDisplay = nullptr;

private:
    frmViewMktAssoc();
    ~frmViewMktAssoc() override;

    void FillTheDisplays(const QString& marketNumber, const QString& contactNumber);
};

} // namespace Assoc
