#pragma once
// The texts of the association windows, built from record-set rows without
// any window: the detail blocks of a market, a contact and a resource as the
// create windows and the view windows show them, the contact list's text,
// and the values of a new market-association or resource-association row.
//
// Fields are read by name; a field that the row's table lacks raises error
// 3265. An empty field counts as empty text. Detail blocks have their
// ampersands doubled, so that a label that treats "&" as a mnemonic marker
// shows them.
#include <QList>
#include <QString>
#include <QVariantList>
#include <utility>

#include "grid/RecordSet.h"

namespace Assoc {

using Views::RecordSet;

// The field's text as the grids show it (a date as mm/dd/yyyy).
QString FieldText(const RecordSet& rs, int row, const QString& fieldName);

// "City, State   ZIP".
QString CityStateZip(const RecordSet& rs, int row);

// The contact list's entry: First Name, one space, Last Name.
QString ContactListText(const RecordSet& contacts, int row);

// Detail blocks of the create windows.
QString CreateMarketDetails(const RecordSet& markets, int row);
QString CreateContactDetails(const RecordSet& contacts, int row);
QString CreateResourceDetails(const RecordSet& resources, int row);

// Detail blocks of the view windows.
QString ViewMarketDetails(const RecordSet& markets, int row);
QString ViewContactDetails(const RecordSet& contacts, int row);
QString ViewResourceDetails(const RecordSet& resources, int row);

// A new row as field names and their values, in the association table's
// field order.
using NamedValues = QList<std::pair<QString, QString>>;

// The market-association row: `today` in the date field, the market's
// Business Name, the contact's name, e-mail, telephone and facsimile, an
// empty Minutiae, and the links to the work, the market and the contact.
// Without a contact (`contacts` null: a market that has none) the contact's
// name and link are empty and the market's own e-mail, telephone and
// facsimile are copied.
NamedValues MarketAssociationRow(const RecordSet& markets, int marketRow, const RecordSet* contacts, int contactRow,
                                 const QString& workKey, const QString& today);
// What the create window says of a market without contacts, and what the
// view window shows for an association that names no contact.
QString NoContactsText();
QString NoContactText();
// The resource-association row: `today`, the resource's Major, Minor and
// Reference, an empty Minutiae, and the links to the work and the resource.
NamedValues ResourceAssociationRow(const RecordSet& resources, int resourceRow, const QString& workKey,
                                   const QString& today);

// The values by field position of `target` (for RecordSet::addNew). A text
// longer than its text field takes is cut to the field's length: the row
// holds copies for display, the links hold the records themselves. A name
// that `target` lacks raises error 3265.
QVariantList ValuesByPosition(const RecordSet& target, const NamedValues& values);

// A copied text as an association's field `field` keeps it: cut to the
// length of a text field, otherwise unchanged (the record sets' rule).
using Views::FitCopyToField;

} // namespace Assoc
