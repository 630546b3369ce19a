#pragma once
// Deleting one record of a record window and putting the last deleted record
// back. A record other records point at is never deleted: CheckBlocking lists
// what stands in the way. The deleted record's values are buffered together
// with the database file and table they came from, so a restore only writes
// into that same table.
#include "base/CfgTable.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace Views {
class DataSource;
class DataGrid;
class RecordSet;

namespace Deletion {

struct Node {
    QString key;
    QString text;
    QList<Node> children;
};

// What blocks the deletion of one record: the window's title strip, the tree
// root (the record) with the blocking records under it, and the message.
struct Blockers {
    QString title;
    Node root;
    QString message;
    bool blocked() const { return !root.children.isEmpty(); }
};

// Looks up what points at row `row` of `rs`, a record of `databaseFile`
// ("Current.mdb", "Resource.mdb", "Markets.mdb", "Contacts.mdb"; the
// association databases are never blocked). Queries bind the record number.
Blockers CheckBlocking(const QString& databaseFile, const RecordSet& rs, int row);

// The configuration array and user-column count of the grid over `databaseFile`.
Cfg CfgFor(const QString& databaseFile);
int DataFieldCountFor(const QString& databaseFile);

// Deletes row `row` of the source after the optional confirmation (Misc.dat
// element 4), buffering its values first. A work's comments file goes with
// it. The grids' edits are stored first. Returns false when the user
// declined or an edit couldn't be stored. Raises QbxError on failure.
bool DeleteRecord(const QString& databaseFile, DataSource& source, DataGrid& grid, int row);

// Adds the buffered record back to the source's table, Record Number
// included, and refreshes the grid. Refuses with a message (returns false)
// when the buffer is empty or came from another table, and does nothing
// when the grid's edits can't be stored first.
bool RestoreLastRecord(DataSource& source, DataGrid& grid, Cfg cfg, int dataFieldCount);

// The buffer's source database file name and table ("" when empty).
QString BufferedDatabase();
QString BufferedTable();
QVariantList BufferedValues();

} // namespace Deletion
} // namespace Views
