/*
 * Builds the texts of the association windows and the values of a new association row from
 * record-set rows, keeping no state of its own. Row fields are read through FieldText, which finds
 * the field by name, throws when the table lacks it and formats the value by its type. The detail
 * functions hand their lines to block, which joins them and doubles the ampersands once. A new row
 * travels as name and value pairs until ValuesByPosition puts each value at the target's own field
 * position, ready for addNew.
 */
#include "assoc/AssocTexts.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "grid/RecordSet.h"

#include <QStringList>

#include <cstring>

namespace Assoc {

namespace {

QbxError itemNotFound(const QString& name)
{
    return QbxError(3265, QStringLiteral("Item not found in this collection:  ''") + name + QStringLiteral("''"));
}

// Turns the negative answer of fieldIndex into error 3265, so callers can use the result as an
// index without a test of their own.
int fieldOf(const RecordSet& rs, const QString& name)
{
    const int f = rs.fieldIndex(name);
    if (f < 0)
        throw itemNotFound(name);
    return f;
}

// The lines joined by line breaks, ampersands doubled.
QString block(const QStringList& lines)
{
    // The lines are joined first and doubled in one pass. A finished block must not go through
    // here again, or its ampersands would be doubled twice.
    return CodeMod::AllowForAnAmpersandCharacter(lines.join(QLatin1Char('\n')));
}

} // namespace

QString FieldText(const RecordSet& rs, int row, const QString& fieldName)
{
    // The name is resolved before the value is read. The row is passed on unchecked, so the caller
    // must give one that exists in the record set.
    const int f = fieldOf(rs, fieldName);
    return RecordSet::displayText(rs.value(row, f), rs.field(f).type);
}

QString CityStateZip(const RecordSet& rs, int row)
{
    // The separators stay when a field is empty: Austin, TX and 78701 give "Austin, TX   78701",
    // while three empty fields give a comma and four blanks.
    return FieldText(rs, row, QStringLiteral("City")) + QStringLiteral(", ") + FieldText(rs, row, QStringLiteral("State"))
           + QStringLiteral("   ") + FieldText(rs, row, QStringLiteral("ZIP"));
}

QString ContactListText(const RecordSet& contacts, int row)
{
    return FieldText(contacts, row, QStringLiteral("First Name")) + QLatin1Char(' ')
           + FieldText(contacts, row, QStringLiteral("Last Name"));
}

QString CreateMarketDetails(const RecordSet& m, int row)
{
    auto f = [&](const char* name) { return FieldText(m, row, QString::fromLatin1(name)); };
    // An empty QString is a blank line. A field without a value leaves a blank line too, because
    // join keeps empty entries, so each item stays on its own line number.
    return block({f("Publisher"), f("Mail Address"), CityStateZip(m, row), QString(), f("E-Mail"), QString(),
                  f("Telephone"), f("Facsimile"), QString(), f("Minutiae")});
}

QString CreateContactDetails(const RecordSet& c, int row)
{
    auto f = [&](const char* name) { return FieldText(c, row, QString::fromLatin1(name)); };
    return block({f("Mail Address"), f("Street Address"), CityStateZip(c, row), QString(), QString(), f("E-Mail"),
                  f("Telephone"), f("Facsimile"), QString(), f("Minutiae")});
}

QString CreateResourceDetails(const RecordSet& r, int row)
{
    auto f = [&](const char* name) { return FieldText(r, row, QString::fromLatin1(name)); };
    // The blank at the end of "Date " belongs to the field's name, here and in the rows built
    // below.
    return block({f("Date "), f("Major"), f("Minor"), f("Reference"), f("Minutiae")});
}

QString ViewMarketDetails(const RecordSet& m, int row)
{
    auto f = [&](const char* name) { return FieldText(m, row, QString::fromLatin1(name)); };
    return block({f("Business Name"), f("Publisher"), f("Mail Address"), CityStateZip(m, row), QString(), f("E-Mail"),
                  QString(), f("Telephone"), f("Facsimile"), QString(), f("Minutiae")});
}

QString ViewContactDetails(const RecordSet& c, int row)
{
    auto f = [&](const char* name) { return FieldText(c, row, QString::fromLatin1(name)); };
    // The name line is built by ContactListText, so it reads the same as the contact's entry in
    // the list and the Contact Name stored with an association.
    return block({ContactListText(c, row), f("Mail Address"), f("Street Address"), CityStateZip(c, row), QString(),
                  QString(), f("E-Mail"), QStringLiteral("Phone:  ") + f("Telephone"),
                  QStringLiteral("Fax:  ") + f("Facsimile"), QString(), f("Minutiae")});
}

QString ViewResourceDetails(const RecordSet& r, int row)
{
    auto f = [&](const char* name) { return FieldText(r, row, QString::fromLatin1(name)); };
    return block({f("Date "), QString(), f("Major"), QString(), f("Minor"), QString(), f("Reference"), QString(),
                  f("Minutiae")});
}

QString NoContactsText()
{
    return QStringLiteral("NO CONTACTS HAVE BEEN ENTERED FOR THIS MARKET\n\n"
                          "Accept sends the work to the market itself, with its e-mail address and telephone.");
}

QString NoContactText()
{
    return QStringLiteral("No contact:  the work went to the market itself.");
}

NamedValues MarketAssociationRow(const RecordSet& markets, int marketRow, const RecordSet* contacts, int contactRow,
                                 const QString& workKey, const QString& today)
{
    // Without a contact the market's own numbers are the ones to use.
    auto c = [&](const char* name) {
        // With a contact the field comes from the contact's row. Without one it comes from the
        // market's row, except Record Number, which is left empty: otherwise the market's number
        // would be stored as a link to a contact.
        return contacts ? FieldText(*contacts, contactRow, QString::fromLatin1(name))
                        : std::strcmp(name, "Record Number") == 0 ? QString()
                                                                  : FieldText(markets, marketRow, QString::fromLatin1(name));
    };
    // ValuesByPosition finds each field by its name, so the order of these pairs doesn't decide
    // where a value lands; the spelling of the names does.
    return {
        {QStringLiteral("Date "), today},
        {QStringLiteral("Business Name"), FieldText(markets, marketRow, QStringLiteral("Business Name"))},
        {QStringLiteral("Contact Name"), contacts ? ContactListText(*contacts, contactRow) : QString()},
        {QStringLiteral("E-Mail"), c("E-Mail")},
        {QStringLiteral("Telephone"), c("Telephone")},
        {QStringLiteral("Facsimile"), c("Facsimile")},
        {QStringLiteral("Minutiae"), QString()},
        {QStringLiteral("LinkToCurrentDb"), workKey},
        {QStringLiteral("LinkToMarketsDb"), FieldText(markets, marketRow, QStringLiteral("Record Number"))},
        {QStringLiteral("LinkToContactsDb"), c("Record Number")},
    };
}

NamedValues ResourceAssociationRow(const RecordSet& resources, int resourceRow, const QString& workKey,
                                   const QString& today)
{
    auto r = [&](const char* name) { return FieldText(resources, resourceRow, QString::fromLatin1(name)); };
    return {
        {QStringLiteral("Date "), today},
        {QStringLiteral("Major"), r("Major")},
        {QStringLiteral("Minor"), r("Minor")},
        {QStringLiteral("Reference"), r("Reference")},
        {QStringLiteral("Minutiae"), QString()},
        {QStringLiteral("LinkToCurrentDb"), workKey},
        {QStringLiteral("LinkToResourcesDb"), r("Record Number")},
    };
}

QVariantList ValuesByPosition(const RecordSet& target, const NamedValues& values)
{
    QVariantList out;
    // One invalid QVariant for each field of the target, so a field that `values` doesn't name
    // stays without a value.
    for (int i = 0; i < target.fieldCount(); ++i)
        out << QVariant();
    // A name the target lacks throws before the list is returned, so no partly filled row reaches
    // addNew. If a name came twice, the later value would win.
    for (const auto& [name, value] : values) {
        const int f = fieldOf(target, name);
        out[f] = FitCopyToField(target, f, value);
    }
    return out;
}

} // namespace Assoc
