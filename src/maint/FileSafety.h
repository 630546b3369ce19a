#pragma once
// The file operations of the maintenance tools, written so that a database
// file is never missing, half written or replaced while open:
//  - a copy is written beside its target under the name "<target>-part",
//    every write checked, synced, and only then renamed into place;
//  - a file is replaced by one rename of a complete, synced file over it,
//    never by deleting it first;
//  - nothing is replaced while a connection of this program holds it.
// Failures raise QbxError: 53 a file not found, 61 a full disk, 70 a
// permission refused, 75 any other refusal (a read-only disk ...).
#include <QString>
#include <functional>

namespace Maintenance {

// The suffix of a copy not yet complete.
inline constexpr const char* PartSuffix = "-part";

// Tests: called before each file operation ("copy", "write", "sync",
// "rename", "remove", "vacuum", "step") with the file's path; a result other
// than 0 makes the operation fail as if the system had given that errno.
// The crash test uses it to stop the process at a chosen operation.
using FaultHook = std::function<int(const QString& operation, const QString& path)>;
void SetFaultHookForTesting(FaultHook hook);
// Runs the hook (if any) and raises the errno it gives.
void CheckForInjectedFault(const QString& operation, const QString& path);

// A QbxError for an errno of an operation on a file.
[[noreturn]] void RaiseFileError(int error, const QString& what, const QString& path);

// Copies `from` to `to` (replacing it) through "<to>-part": the target is
// either what it was or the whole copy, with the source's permissions or,
// when given, `permissions` (less the process's umask).
void CopyFileDurably(const QString& from, const QString& to, int permissions = -1);
// Puts the complete file `from` in the place of `to` with one rename, and
// makes the rename durable (the folder is synced).
void ReplaceFileDurably(const QString& from, const QString& to);
// The rename alone: durable once SyncFolderOf(to) has returned (a caller
// with more to write in the same folder syncs it once for all).
void ReplaceFile(const QString& from, const QString& to);
// Makes the names in the folder that holds `path` durable (fsync of the
// folder).
void SyncFolderOf(const QString& path);
// Removes a database file with its journal files; an absent file is no error.
void RemoveDatabaseFile(const QString& path);
// Makes the file's contents durable (fsync).
void SyncFile(const QString& path);
// Opens the database once for writing, so that a hot journal left by a
// crash is rolled back into it before its bytes are copied. A file that
// can't be opened so (damaged, read-only) is left as it is. A file another
// program holds locked raises the engine's in-use error (3260): its bytes
// may be half-changed, so it is neither copied nor repaired.
void SettleDatabase(const QString& path);
// Raises error 70 when a connection of this program has the file open;
// closes the file's idle connections (Engine::CloseIdleConnections) first.
void RequireNoConnection(const QString& path);

// What the program does at start-up after maintenance was cut short (a
// crash, a power failure): the database files never need putting back,
// since each is replaced by one rename of a complete file, so only copies
// that never became complete are removed: "*-part" in the data and the
// emergency folder, and the recovery scratch file. Returns how many.
int FinishInterruptedMaintenance(const QString& dataFolder, const QString& emergencyFolder);

} // namespace Maintenance
