#pragma once
// The window that ties a work to a resource: the user picks the resource from
// a list, sees its details, and accepts; a row linking the work and the
// resource, with copies of the resource's headings and today's date, is added
// to the associations window's resource-association record set.
#include "assoc/AssocToolWindow.h"
#include "grid/RecordSet.h"

#include <QPointer>
#include <QStringList>

class QComboBox;

namespace Views {
class DataGrid;
}

namespace Assoc {

class frmCreateResAssoc : public AssocToolWindow {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 3;
    static constexpr int HelpContext = 20800;
    static constexpr int DataFieldCount = 5;

    // Shows the window modally for the work whose Record Number text is
    // `workKey`. `target` is the data source over ResAssoc.mdb that the
    // associations window shows in `grid`; an accepted row is added to it and
    // the grid laid out again. An empty Resources database is explained and
    // no window shows. True when a row was added.
    static bool DisplayForm(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey);
    // The window while it is open, else nullptr.
    static frmCreateResAssoc* instance();

    // A pick of the resource at `index` of the list.
    void dbcResources_Click(int index);
    void cmdAccept_Click();

    // Entry i of the list belongs to the resource whose Record Number is
    // entry i of the key list.
    const QStringList& resourceKeys() const { return m_resourceKeys; }

    Views::DataSource* datResources = nullptr;
    QLabel* lblResource = nullptr;
    QComboBox* dbcResources = nullptr;
    QLabel* lblResDisplay = nullptr;
    QPushButton* cmdAccept = nullptr;
    QPushButton* cmdHelp = nullptr;

private:
    frmCreateResAssoc(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey);
    ~frmCreateResAssoc() override;

    void FillResourceList();
    void ChooseResource(int index);
    void AddTheAssociation();

    QPointer<Views::DataSource> m_target;
    QPointer<Views::DataGrid> m_grid;
    QString m_workKey;
    QStringList m_resourceKeys;
    // The chosen resource's row in datResources; -1 for none.
    int m_resourceRow = -1;
    bool m_added = false;
};

} // namespace Assoc
