#pragma once
// Reading the rows of one table out of a damaged database file page by page,
// without the engine: what a rebuild keeps when the engine itself stops at
// the first page it can't read.
//
// The file is read as the engine lays it out: pages of the size its header
// gives (guessed from the pages themselves when the header is spoilt), the
// table's b-tree from the root page its schema entry names. Every leaf page
// that is still sound gives all its rows, whatever the pages before or after
// it look like. Pages that belong to no tree and aren't free (the leaves
// under a spoilt interior page, or under a spoilt root) are searched too,
// and their rows kept when they hold the table's fields and a record number
// that the damaged part of the tree covered.
//
// How the lost rows are counted
//  - `unreadable`: rows counted in the cell list of a sound page whose values
//    can't be read (a spoilt continuation page, a record that doesn't add
//    up). Exact.
//  - `missingAtMost`: for every spoilt page the tree still points at, its
//    parent's keys give the range of record numbers it held ("after 1420 up
//    to 1445"); the numbers of that range that were found nowhere else are
//    counted, capped by the most rows a leaf page can hold where the page
//    was a leaf. The page's own row count is gone with the page, so this is
//    a ceiling: numbers of records deleted long before fall into the range
//    too. The open top of the last range is the highest number the table ever
//    gave (its sqlite_sequence entry); the bottom of the first is 0 (the
//    program's numbers start at 1).
//  - `missingKnown` is false when a range has no top at all (the last page and
//    the table's counter are both spoilt, or the schema itself is): then how
//    many were lost can't be told.
// Deleted rows can come back when the free-page list itself is spoilt (their
// pages no longer look free); a row whose number is already present is never
// taken twice.
#include "datastore/Schema.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <map>
#include <optional>

namespace Maintenance {

struct SalvagedTable {
    QStringList fields;                  // the table's fields in stored order
    std::map<qint64, QVariantList> rows; // values in `fields` order, by record number
    qint64 unreadable = 0;               // counted on sound pages, values unreadable
    qint64 missingAtMost = 0;            // in the ranges of spoilt pages, found nowhere
    bool missingKnown = true;            // false: some part has no bound at all
    std::optional<qint64> sequence;      // the highest number the table gave, when readable
    bool schemaRead = false;             // the table's entry was found in the schema
};

// Reads what can be read of `table` from the file at `path`. `layout` is the
// table's field list in stored order (the program's own); the field of type
// dbLong is the record number, kept as the row's key. Raises only when the
// file can't be read at all.
SalvagedTable SalvageTable(const QString& path, const QString& table, const QList<FieldDef>& layout);

} // namespace Maintenance
