#pragma once
// A consistent copy of a database file while the program holds it open,
// with the engine's online backup, and the check of such a copy.
#include <QList>
#include <QString>

namespace Engine {

// A table of a database file and how many rows it holds.
struct TableRows {
    QString table;
    qint64 rows = 0;
    bool operator==(const TableRows&) const = default;
};

// Copies the database at `source` into the new file `target` (which must
// not exist) with the engine's online backup. The row count of every table
// is taken in the same read transaction as the copy, so the counts are
// those of the copy; writers of other connections wait for the
// transaction's end (up to the engine's busy time). The copy is written
// without a journal and synced to the disk when complete. Raises the
// engine's QbxError on a failure; a target left half written is the
// caller's to remove.
QList<TableRows> BackupDatabase(const QString& source, const QString& target);

// What a check of a database file found: the engine's integrity check
// ("ok" when sound) and the row count of every table (by table name).
struct DatabaseCheck {
    QString integrity;
    QList<TableRows> tables;
};
// Reads the file only. Raises the engine's QbxError when it can't be read
// at all.
DatabaseCheck CheckDatabase(const QString& path);

} // namespace Engine
