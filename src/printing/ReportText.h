#pragma once
// The text of a record report, composed without a window: for each record a
// blank-line separator, a banner, one "caption TAB value" line per column
// shown, and optionally the records linked to it (a work's market and
// resource associations, a market's contacts).
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace Printing {

// The record types the windows pass.
enum RecordType { Works = 1, MarketAssociations = 2, ResourceAssociations = 3, Markets = 4, Contacts = 5, Resources = 6 };

// The linked records a report can carry.
enum class Linked { MarketAssociations, ResourceAssociations, Contacts };

// "  MANUSCRIPT", "  MARKET" ... for a record type; error 5 for another.
QString BannerText(int recordType);
// The kinds of linked records of a record type, in report order, and the
// caption of each one's check box.
QList<Linked> LinkedKinds(int recordType);
QString LinkedCaption(Linked kind);
// The grids measured for the tab stop besides the caller's own.
QList<Linked> TabStopGrids(int recordType);

// The columns a kind of linked record shows (the first fields of its
// table, in order), read from the database in the data folder.
QStringList LinkedCaptions(Linked kind);

// Linked records of many records at once: one read per kind, grouped by
// the record they belong to (the linking field's value), each record's
// rows in its table's own sort order, each row the texts of its columns.
class LinkedRecords {
public:
    LinkedRecords(Linked kind, const QList<qint64>& recordNumbers);
    const QStringList& captions() const { return m_captions; }
    // The rows linked to a record (empty when none).
    QList<QStringList> of(qint64 recordNumber) const { return m_rows.value(recordNumber); }

private:
    QStringList m_captions;
    QHash<qint64, QList<QStringList>> m_rows;
};

// What the report is made of: the caller's columns shown and, per selected
// record, its texts and its Record Number.
struct ReportInput {
    int recordType = Works;
    QStringList captions;
    QList<QStringList> rows;
    QList<qint64> recordNumbers;
    QList<Linked> linked; // the kinds ticked, in report order
};

// The whole report text. `progress` (may be empty) hears the number of
// records written so far.
QString ComposeReport(const ReportInput& input, const std::function<void(int records)>& progress = {});

// A value as the report writes it: every character as stored, except that
// a line break or another control character (a tab too) becomes a space,
// so that a value never breaks its line.
QString ReportValue(const QString& value);

// The tab stop, in pixels of the font's device: the widest caption of any
// of the lists plus the width of five spaces.
double TabStopPixels(const QFont& font, const QList<QStringList>& captionLists);

} // namespace Printing
