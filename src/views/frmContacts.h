#pragma once
// The contacts list: every contact of every market in a read-only list, one
// row per contact, first in last-name order and re-sorted by a click on a
// column header. Contacts whose rows are selected can be printed or put on
// labels: they are marked in a hidden grid over the same record set, which
// the report and labels windows read.
#include "widgets/ChildCommands.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"

#include <QWidget>

class QTreeWidget;

namespace Views {

class frmContacts : public QWidget, public ChildCommands {
    Q_OBJECT
public:
    explicit frmContacts(QWidget* parent = nullptr);
    ~frmContacts() override;

    static void DisplayForm();
    static frmContacts* instance();

    // The display steps on the open window.
    void Display();
    // Makes the hidden grid's selected rows exactly the contacts whose rows
    // of the list are selected, whatever order the list is in.
    void MarkSelectedContacts();

    QTreeWidget* list() const { return m_lvwBox; }
    DataGrid* grid() const { return m_dbgContacts; }
    DataSource* dataSource() const { return m_datContacts; }

    // Forwarded commands.
    void PrintData() override;
    void PrintLabels() override;
    void HelpForThisForm() override;

    static constexpr int DataFieldCount = 11;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FillList();

    DataSource* m_datContacts = nullptr;
    DataGrid* m_dbgContacts = nullptr;
    QTreeWidget* m_lvwBox = nullptr;
};

} // namespace Views
