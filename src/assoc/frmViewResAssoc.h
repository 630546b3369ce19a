#pragma once
// A read-only view of the resource that a resource association points to,
// read afresh from the Resources database.
#include "assoc/AssocToolWindow.h"

namespace Views {
class DataSource;
}

namespace Assoc {

class frmViewResAssoc : public AssocToolWindow {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 3;
    static constexpr int HelpContext = 22800;

    // Shows the resource whose Record Number is `resourceNumber` (the
    // association's link text) modally. A resource that can't be found, or a
    // link text that names no record, is reported and no window stays open.
    static void DisplayForm(const QString& resourceNumber);
    // The window while it is open, else nullptr.
    static frmViewResAssoc* instance();

    Views::DataSource* datResources = nullptr;
    QLabel* lblResource = nullptr;
    QLabel* lblResDisplay = nullptr;

private:
    frmViewResAssoc();
    ~frmViewResAssoc() override;

    void FillTheDisplay(const QString& resourceNumber);
};

} // namespace Assoc
