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
#include <vector>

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
// rows in its table's own sort order, written as the report writes them.
class LinkedRecords {
public:
    LinkedRecords(Linked kind, const QList<qint64>& recordNumbers);
    const QStringList& captions() const { return m_captions; }
    // Appends to `out` the report lines of the rows linked to a record:
    // each row's "caption TAB value" lines, a rule of 28 equals signs
    // between rows. False (nothing appended) when there are none.
    bool appendLinesOf(qint64 recordNumber, QString& out) const;

private:
    // Every row's lines in one text; the rows by owner (stable, so each
    // owner's rows keep the table's order).
    struct Row {
        qint64 owner;
        qsizetype start;
        qsizetype length;
    };
    QStringList m_captions;
    QString m_text;
    std::vector<Row> m_rows;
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
// Appends a value to a report text as ReportValue writes it.
void AppendReportValue(QString& out, QStringView value);

// The tab stop, in pixels of the font's device: the widest caption of any
// of the lists plus the width of five spaces.
double TabStopPixels(const QFont& font, const QList<QStringList>& captionLists);

} // namespace Printing
