#pragma once
// Mailing labels without a window: the address of each kind of record, the
// placing of a mailing address on its label, how sets make up print jobs,
// and the labels window's settings file.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace Views {
class RecordSet;
}

namespace Printing {

// "First Last", mail address, street address, "City, State  ZIP": the
// lines of a contact, joined by line breaks (an empty field, empty text).
QString ContactLines(const QString& first, const QString& last, const QString& mail, const QString& street,
                     const QString& city, const QString& state, const QString& zip);

// The list entry and the mailing address of a row of the caller's record
// set: record type 2 (a market association: its business, then its
// contact read afresh from Contacts.mdb; without a contact, the market's
// address as type 4 gives it, read afresh from Markets.mdb), 4 (a market)
// or 5 (a contact).
QString LabelListEntry(const Views::RecordSet& rs, int row, int recordType);
QString LabelAddress(const Views::RecordSet& rs, int row, int recordType);

// The postal address of the market with the record number `marketLink`,
// read afresh from Markets.mdb, in the lines its label shows; a market no
// longer there (or a link that isn't a number) gives `fallbackName` alone.
QString MarketAddress(const QString& marketLink, const QString& fallbackName);

// A letter: the day written out ("December 15, 2026"), the address without
// its empty lines, then the text, each part after an empty line.
QString LetterText(const QDate& day, const QString& address, const QString& text);

// The mailing address placed on its label: one empty line per step down,
// then every line indented by 15 spaces per step across; no break after
// the last line.
QString PlaceMailingAddress(const QString& address, int stepsAcross, int stepsDown);

// How many sets each print job holds, for `sets` sets at `perPage` a page.
QList<int> JobSizes(int sets, int perPage);

// The labels window's settings (AddrMisc.txt, eleven lines).
struct LabelSettings {
    bool toBold = false;
    double toSize = 10;
    bool fromBold = false;
    double fromSize = 10;
    int stepsAcross = 4;
    int stepsDown = 2;
    bool includeFrom = true;
    QString top = QStringLiteral("0.3"), left = QStringLiteral("0.3"), right = QStringLiteral("0.5"), bottom = QStringLiteral("0.5");
};
// The settings of the file in the data folder; a missing file (or one of
// fewer than eleven lines) gives the first-opening defaults, with the data
// font's bold flag and size for both addresses. A value that can't be
// read keeps its default.
LabelSettings ReadLabelSettings();
void WriteLabelSettings(const LabelSettings& settings);

} // namespace Printing
