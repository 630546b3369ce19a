#pragma once
// A consistent copy of a database file while the program holds it open,
// with the engine's online backup, and the check of such a copy.
#include <QList>
#include <QString>
#include <functional>

namespace Engine {

// A table of a database file and how many rows it holds.
struct TableRows {
    QString table;
    qint64 rows = 0;
    bool operator==(const TableRows&) const = default;
};

// What tells a database file from the same file changed since: its
// identity on the disk (device, inode, size, modification time in
// nanoseconds) and, from its header, the engine's file change counter
// (offset 24, raised by every transaction that writes, in the rollback
// journal mode the program keeps) and its schema cookie (offset 40). Read
// while a read transaction holds the file still.
struct FileState {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bytes = 0;
    qint64 modifiedNs = 0;
    quint32 changeCounter = 0;
    quint32 schemaCookie = 0;
    bool valid = false;
    bool operator==(const FileState&) const = default;
};

// Copies the database at `source` into the new file `target` (which must
// not exist) with the engine's online backup. The row count of every table
// is taken in the same read transaction as the copy, so the counts are
// those of the copy; writers of other connections wait for the
// transaction's end (up to the engine's busy time). The copy is written
// without a journal and synced to the disk when complete. Raises the
// engine's QbxError on a failure; a target left half written is the
// caller's to remove.
// `state`, when given, is the source's state in that read transaction.
QList<TableRows> BackupDatabase(const QString& source, const QString& target, FileState* state = nullptr);

// Reads the state of the database at `source` in a read transaction and,
// when it equals `was`, calls `whileHeld` before the transaction ends (no
// writer can commit meanwhile). True when it was called. Raises the
// engine's QbxError when the file can't be read.
bool WhileUnchanged(const QString& source, const FileState& was, const std::function<void()>& whileHeld);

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
