#pragma once
// The window that records a work's offer to a market through one of the
// market's contacts: the user picks the market and the contact from lists,
// sees their details, and accepts; a row linking the work, the market and
// the contact, with copies of their identifying fields and today's date, is
// added to the associations window's market-association record set.
#include "assoc/AssocToolWindow.h"
#include "grid/RecordSet.h"

#include <QPointer>
#include <QStringList>

class QComboBox;

namespace Views {
class DataGrid;
}

namespace Assoc {

class frmCreateMktAssoc : public AssocToolWindow {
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
    void cmdAccept_Click();

    // Entry i of a list belongs to the record whose Record Number is entry i
    // of its key list.
    const QStringList& marketKeys() const { return m_marketKeys; }
    const QStringList& contactKeys() const { return m_contactKeys; }

    Views::DataSource* datMarkets = nullptr;
    Views::DataSource* datContacts = nullptr;
    QLabel* lblMarket = nullptr;
    QLabel* lblContacts = nullptr;
    QComboBox* dbcMarkets = nullptr;
    QComboBox* dbcContacts = nullptr;
    QLabel* lblMktDisplay = nullptr;
    QLabel* lblContactDisplay = nullptr;
    QLabel* lblNotice = nullptr;
    QPushButton* cmdAccept = nullptr;
    QPushButton* cmdHelp = nullptr;

private:
    frmCreateMktAssoc(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey);
    ~frmCreateMktAssoc() override;

    void FillMarketList();
    void FillContactList();
    void ChooseMarket(int index);
    void ChooseContact(int index);
    void AddTheAssociation();

    QPointer<Views::DataSource> m_target;
    QPointer<Views::DataGrid> m_grid;
    QString m_workKey;
    QStringList m_marketKeys;
    QStringList m_contactKeys;
    // The chosen records' rows in datMarkets and datContacts; -1 for none.
    int m_marketRow = -1;
    int m_contactRow = -1;
    bool m_added = false;
};

} // namespace Assoc
