#pragma once
// The text of a record report, composed without a window: for each record a
// blank-line separator, a banner, one "caption TAB value" line per column
// shown, and optionally the records linked to it (a work's market and
// resource associations, a market's contacts).
#include "grid/RecordSet.h"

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

// What a read of linked records needs, taken from the settings (the
// table's sort order) and the database's layout. Made on the window's
// thread, so that the read itself may run on a worker.
struct LinkedQuery {
    QString path;
    QString sql; // one parameter: the owners' numbers as a JSON array of texts
    QStringList captions;
    QList<int> types;
    static LinkedQuery of(Linked kind);
};

// Linked records of many records at once: one read per kind, grouped by
// the record they belong to (the linking field's value), each record's
// rows in its table's own sort order, written as the report writes them.
class LinkedRecords {
public:
    LinkedRecords(Linked kind, const QList<qint64>& recordNumbers) : LinkedRecords(LinkedQuery::of(kind), recordNumbers) {}
    // Reads on the calling thread, through its own connection.
    LinkedRecords(const LinkedQuery& query, const QList<qint64>& recordNumbers);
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
    // A record given without texts (an empty list) is read by its Record
    // Number from here, as the composing reaches it: the database file, its
    // table, and the fields of the columns shown, in order.
    QString sourcePath;
    QString sourceTable;
    QList<Views::FieldInfo> sourceFields;
    QList<Linked> linked; // the kinds ticked, in report order
};

// Consecutive records of a report, whole: their text, where each record's
// text begins in it (each begins with its blank line), and how many records
// of the report have been written once this piece is.
struct ReportPiece {
    QString text;
    QList<qsizetype> recordStarts;
    int records = 0;
};

// A report composed a piece at a time, so that a window can show its first
// page while the rest is still being written.
class ReportComposer {
public:
    // On the window's thread: takes what it needs from the settings and
    // the databases' layouts. Raises QbxError for an unknown record type.
    explicit ReportComposer(ReportInput input);
    // On any thread: hands `piece` the report in order, first the first
    // FirstPieceRecords records (their linked records read on their own, so
    // that they come at once), then the rest in pieces of PieceRecords.
    // Returns early when `stop` (may be empty) says so between pieces.
    // Raises QbxError when a database can't be read.
    void compose(const std::function<void(ReportPiece&&)>& piece, const std::function<bool()>& stop = {}) const;
    int recordCount() const { return int(m_input.rows.size()); }
    static constexpr int FirstPieceRecords = 8;
    static constexpr int PieceRecords = 400;
    // Tests: called on the composing thread after each piece is handed on,
    // with the records written so far and the caller's stop question.
    using PieceHook = std::function<void(int records, const std::function<bool()>& stop)>;
    static void SetPieceHookForTesting(PieceHook hook);

private:
    ReportInput m_input;
    QString m_banner;
    QList<LinkedQuery> m_linked;
    QStringList m_linkedBanners;
};

// The whole report text at once.
QString ComposeReport(const ReportInput& input);

// A value as the report writes it: every character as stored, except that
// a line break or another control character (a tab too), or a line or
// paragraph separator, becomes a space,
// so that a value never breaks its line.
QString ReportValue(const QString& value);
// Appends a value to a report text as ReportValue writes it.
void AppendReportValue(QString& out, QStringView value);

// The tab stop, in pixels of the font's device: the widest caption of any
// of the lists plus the width of five spaces.
double TabStopPixels(const QFont& font, const QList<QStringList>& captionLists);

} // namespace Printing
