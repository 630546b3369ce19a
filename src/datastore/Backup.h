#pragma once
// A consistent copy of a database file while the program holds it open,
// taken in short steps that never hold a writer up, and the check of such
// a copy.
#include <QList>
#include <QString>
#include <functional>
#include <vector>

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

// What a copy read of each page of the data file, to prove the copy's
// bytes against: the page size and a 64-bit digest of every page.
struct PageDigests {
    int pageSize = 0;
    std::vector<quint64> pages;
};

// Copies the database at `source` into the new file `target` (which must
// not exist), page for page, while other connections go on writing. The
// copy goes in steps, each a short read transaction of a few hundred pages
// (or 2 ms) through the engine's own reading of the file, with no lock
// held between steps: a writer waits for one step at most. The pages the
// program's own connections write meanwhile (the page watch of
// engine/PageWatch.h) are copied again, until one step finds nothing
// written and the copy as long as the file: the copy is then the file as
// it is in that step's transaction. A write of another process between
// steps makes the copy start again; after three starts it is taken in one
// read transaction, which holds writers for the whole copy. The copy is
// written without a journal and synced to the disk when complete. Returns
// the digests of the pages as read; raises the engine's QbxError on a
// failure; a target left half written is the caller's to remove.
// `state`, when given, is the source's state in the last step's
// transaction. `betweenSteps` runs between two steps, while no lock is
// held.
PageDigests BackupDatabase(const QString& source, const QString& target, FileState* state = nullptr,
                           const std::function<void()>& betweenSteps = {});

// What is wrong with the copy at `copy` against what its copying read, or
// an empty string: its size, and every page's digest. Reads the file.
QString CompareWithRead(const QString& copy, const PageDigests& read);

// The pages of a copy's step (0: the program's own number), so that a
// test's small database is copied in several steps.
void SetCopyStepForTesting(int pages);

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
