#pragma once
// The window that ties a work to a resource: the user picks the resource from
// a list, sees its details, and accepts; a row linking the work and the
// resource, with copies of the resource's headings and today's date, is added
// to the associations window's resource-association record set.
#include "assoc/CreateAssocWindow.h"

namespace Assoc {

class frmCreateResAssoc : public CreateAssocWindow {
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

    // Entry i of the list belongs to the resource whose Record Number is
    // entry i of the key list.
    const QStringList& resourceKeys() const { return m_resource.keys; }

    Views::DataSource* datResources = nullptr;
    QLabel* lblResource = nullptr;
    QComboBox* dbcResources = nullptr;
    QLabel* lblResDisplay = nullptr;

private:
    frmCreateResAssoc(Views::DataSource& target, Views::DataGrid& grid, const QString& workKey);
    ~frmCreateResAssoc() override;

    Views::DataSource& firstSource() override { return *datResources; }
    void FillFirstList() override { FillResourceList(); }
    bool picksComplete() const override { return m_resource.row >= 0; }
    NamedValues associationRow() const override;

    void FillResourceList();
    void ChooseResource(int index);

    Pick m_resource;
};

} // namespace Assoc
