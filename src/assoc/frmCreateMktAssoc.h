#pragma once
// The window that records a work's offer to a market, through one of the
// market's contacts or, for a market without contacts (a web form with no
// named editor), to the market itself: the user picks the market and the
// contact from lists, sees their details, and accepts; a row linking the
// work, the market and the contact (none: the contact columns empty, the
// market's e-mail and telephone copied), with today's date, is added to the
// associations window's market-association record set. A work whose
// Submitted field is empty is marked with that date (MarkWorkSubmitted).
#include "assoc/CreateAssocWindow.h"

namespace Assoc {

class frmCreateMktAssoc : public CreateAssocWindow {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 4;
    static constexpr int HelpContext = 20700;
    static constexpr int DataFieldCount = 7;

    // Shows the window modally for the work whose Record Number text is
    // `workKey`. `target` is the data source over MktAssoc.mdb that the
    // associations window shows in `grid`; an accepted row is added to it and
    // the grid laid out again. An empty Markets database is explained and no
    // window shows. True when a row was added.
    static bool DisplayForm(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey);
    // The window while it is open, else nullptr.
    static frmCreateMktAssoc* instance();

    // A pick of the market (contact) at `index` of its list.
    void dbcMarkets_Click(int index);
    void dbcContacts_Click(int index);

    // Entry i of a list belongs to the record whose Record Number is entry i
    // of its key list.
    const QStringList& marketKeys() const { return m_market.keys; }
    const QStringList& contactKeys() const { return m_contact.keys; }

    Views::DataSource* datMarkets = nullptr;
    Views::DataSource* datContacts = nullptr;
    QLabel* lblMarket = nullptr;
    QLabel* lblContacts = nullptr;
    QComboBox* dbcMarkets = nullptr;
    QComboBox* dbcContacts = nullptr;
    QLabel* lblMktDisplay = nullptr;
    QLabel* lblContactDisplay = nullptr;
    QLabel* lblNotice = nullptr;

private:
    frmCreateMktAssoc(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey);
    ~frmCreateMktAssoc() override;

    Views::DataSource& firstSource() override { return *datMarkets; }
    void FillFirstList() override { FillMarketList(); }
    // A market without contacts is sent to as it is.
    bool picksComplete() const override { return m_market.row >= 0 && (m_contact.row >= 0 || m_contact.keys.isEmpty()); }
    NamedValues associationRow() const override;
    // A work already out at the market, or refused by it, is asked about
    // first ("already sent to X on date, no answer yet" / "refused on
    // date"); Yes goes on.
    bool goOnWith(const NamedValues& row) override;
    void added(const NamedValues& row) override;

    void FillMarketList();
    void FillContactList();
    void ChooseMarket(int index);
    void ChooseContact(int index);

    Pick m_market;
    Pick m_contact;
};

} // namespace Assoc
