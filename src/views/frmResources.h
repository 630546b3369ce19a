#pragma once
// The resources window, frmResources over Resource.mdb: the window of
// frmMarkets.h over the reference material, with today's date for the
// date column and its own report of the grid's data errors.
#include "views/frmMarkets.h"

namespace Views {

// The fields of a resource that its associations copy: Major, Minor and
// Reference. (An association's date is its own: the day the work took the
// resource up, typed by the writer; the resource's date is not copied
// over it.)
bool IsCopiedResourceField(const QString& field);

// Sets `field` of every resource association whose LinkToResourcesDb is
// `recordNumber` to the text, in one transaction over ResAssoc.mdb. For the
// date the text is read as the program's dates are (mm/dd/yyyy and the like;
// empty clears it; anything else is error 16389 and changes nothing). Returns
// the number of records changed; 0 without a write when `field` isn't copied.
int UpdateCopiesOfResource(qint64 recordNumber, const QString& field, const QString& text);

class frmResources : public LinkedRecordsWindow {
    Q_OBJECT
public:
    explicit frmResources(QWidget* parent = nullptr);
    // Opens the window (or refreshes the open one) sorted by Resource.dat's element 0.
    static void DisplayForm();
    static frmResources* instance();

protected:
    void UpdateCopies(qint64 recordNumber, int column, const QString& text) override;
    void SetMenuOptions() override;
};

} // namespace Views
