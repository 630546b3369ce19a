#pragma once
// The address book: the user picks a market from a drop-down list, sees its
// address block, and edits that market's contacts in a grid. Contacts typed
// into the new-row line join the picked market; changes to a contact's
// names, e-mail, telephone and facsimile are copied into the market
// associations made through that contact.
#include "base/CfgTable.h"
#include "widgets/ChildCommands.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;

namespace Views {

// Hooks through which the contacts windows reach the windows of other parts
// of the program. Without one, the command does nothing.
namespace ContactsHooks {
// The report window: data source, grid, record type (5) and title.
using Report = std::function<void(DataSource& source, DataGrid& grid, int recordType, const QString& title)>;
// The labels window: data source, grid, record type (5).
using Labels = std::function<void(DataSource& source, DataGrid& grid, int recordType)>;
// Deletion of the current contact: database file, data source, grid.
using Delete = std::function<void(const QString& databaseFile, DataSource& source, DataGrid& grid)>;
// Restoration of the last deleted contact: data source, grid, configuration
// array and DataFieldCount.
using Restore = std::function<void(DataSource& source, DataGrid& grid, Cfg cfg, int dataFieldCount)>;

void SetReportHook(Report hook);
void SetLabelsHook(Labels hook);
void SetDeleteHook(Delete hook);
void SetRestoreHook(Restore hook);
const Report& reportHook();
const Labels& labelsHook();
const Delete& deleteHook();
const Restore& restoreHook();
} // namespace ContactsHooks

class frmAddressbook : public QWidget, public ChildCommands {
    Q_OBJECT
public:
    explicit frmAddressbook(QWidget* parent = nullptr);
    ~frmAddressbook() override;

    // Opens the window (or runs the display steps again on the open one).
    static void DisplayForm();
    static frmAddressbook* instance();

    // The display steps on the open window.
    void Display();
    // Picks the market at `index` of the drop-down list (a click on an item).
    void PickMarket(int index);

    // Copies a contact's changed value into the market associations made
    // through it, in one transaction. `column` is the contacts grid's column
    // (First Name, Last Name, E-Mail, Telephone or Facsimile), `row` the
    // contact's row and `text` the column's new value. Other columns, and a
    // contact not yet stored, copy nothing.
    void UpdateMarketAssociations(int row, int column, const QString& text);

    QComboBox* marketList() const { return m_dbcMarkets; }
    const QStringList& marketKeys() const { return m_marketKeys; }
    int selectedIndex() const { return m_selectedIndex; }
    QLabel* marketDisplay() const { return m_lblMktDisplay; }
    DataGrid* grid() const { return m_dbgContacts; }
    DataSource* dataSource() const { return m_datContacts; }
    DataSource* marketsSource() const { return m_datMarkets; }

    // Forwarded commands.
    void Undo() override;
    void Redo() override;
    void PrintData() override;
    void PrintLabels() override;
    void InsertDateIntoField() override;
    void RestoreRecord() override;
    void SaveGridParameters() override;
    void HelpForThisForm() override;
    bool StoreEdits() override;

    static constexpr int DataFieldCount = 11;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void MakeAdjustmentsToForm();
    void wireGridEvents();
    void FillMarketList();
    void placeControls();
    void putBackMarketText();
    bool linkNewContact();

    DataSource* m_datMarkets = nullptr;
    DataSource* m_datContacts = nullptr;
    DataSource* m_datControl = nullptr;
    QComboBox* m_dbcMarkets = nullptr;
    QLabel* m_lblMktDisplay = nullptr;
    DataGrid* m_dbgContacts = nullptr;
    QStringList m_marketKeys;
    int m_selectedIndex = -1;
};

} // namespace Views
