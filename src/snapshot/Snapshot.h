#pragma once
// Verified snapshots of the data files, without a window.
//
// A snapshot is a folder "<data>/Snapshots/yyyy-MM-dd HHmmss" holding a
// copy of every database of the data folder (Engine::BackupDatabase: taken
// in short steps while the program holds the files open and writes them,
// consistent, never holding a writer up for more than a step), of every
// line file (the .dat and .txt configuration and text files) and of every
// work's comments file (<Record Number>.nts), and manifest.json, which
// lists each file with its size and, for a database, the rows of each
// table, for any other file the SHA-256 digest of its bytes
// (docs/decisions.md gives the format).
//
// It is built in "<name>.partial", verified (every page of a database's
// copy read back from the disk has the digest of the page the copy read
// from the data file, and the engine's integrity check of the copy is
// "ok"; the manifest's row counts are then the copy's own; every other
// copy read back from the disk has the digest of the bytes read from its
// source), given its manifest, synced, and only then renamed to its name and the folder synced: a snapshot that has its name
// is whole, and a process killed at any moment leaves the data and every
// earlier snapshot as they were. A leftover ".partial" folder is removed by
// the next snapshot. A snapshot that fails its verification is removed.
//
// A file that is the one the newest snapshot already holds (a database of
// the same state, Engine::FileState, read in a read transaction; any other
// file of the same SHA-256 digest) is not copied: the new snapshot's name
// is a hard link of the newest one's file, and the manifest entry, proved
// when that file was first taken, is carried over unverified. Where no link
// can be made, the file is copied. A snapshot's files are made read-only
// and are never opened for writing: a restore copies them out, and the
// data folder's files are never links of them. Removing a snapshot removes
// its names only, so a file another snapshot links stays.
//
// Restoring one first checks the snapshot against its manifest (every file
// there, of its size and digest) and then replaces every file it holds in
// the data folder, each by the maintenance tools' durable copy (beside the
// file, synced, renamed over it), and removes the comments files that the
// snapshot doesn't hold (a snapshot of an earlier version, which took no
// comments, leaves them all). A marker names the snapshot while the files
// are replaced; a restore cut short is finished at the next start, so the
// data folder is either as it was or wholly the snapshot's.
#include "datastore/Backup.h"
#include "settings/SnapshotSetting.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace Snapshots {

inline constexpr const char* FolderName = "Snapshots";
inline constexpr const char* PartialSuffix = ".partial";
inline constexpr const char* ManifestName = "manifest.json";
inline constexpr const char* RestoreMarkerName = "Restoring.txt";
inline constexpr int ManifestFormat = 1;

struct FileEntry {
    QString file;                    // "Current.mdb", "Misc.dat"
    qint64 bytes = 0;
    bool database = false;
    QList<Engine::TableRows> tables; // databases only
    QByteArray sha256;               // every other file: the hex digest of its bytes
                                     // (none in a snapshot of an earlier version)
    Engine::FileState source;        // databases: the data file's state when taken
                                     // (none in a snapshot of an earlier version)
    QString linkedFrom;              // the snapshot whose file this one is a hard
                                     // link of (the file was unchanged), or empty
};

struct Manifest {
    QDateTime taken;
    QString version;
    QList<FileEntry> files;
    // The snapshot holds every comments file the data folder had, so a
    // restore removes the others. False for a snapshot of an earlier
    // version, which took none.
    bool holdsComments = false;

    QByteArray toJson() const;
    // Raises QbxError 59 for a manifest that can't be read.
    static Manifest fromJson(const QByteArray& json);
    qint64 totalBytes() const;
    qint64 totalRows() const;
};

struct Snapshot {
    QString name;   // the folder's name
    QString folder; // its path
    Manifest manifest;
};

// "<data>/Snapshots".
QString SnapshotsFolder(const QString& dataFolder);
// The files a snapshot takes, in this order: the databases of
// Schema::DatabaseList() that exist, then the .dat and .txt files of the
// data folder by name (not hidden files, journals, markers or copies in
// progress), then the works' comments files by record number.
QStringList FilesToTake(const QString& dataFolder);

// Takes a snapshot of the data folder dated `now` and verifies it; then
// applies the retention rule at `now` with `keep` (never removing the one
// named `spare`). Returns it. Raises QbxError when it can't be taken or
// fails its verification (it is removed then).
Snapshot Take(const QString& dataFolder, const QDateTime& now, int keep, const QString& spare = QString());

// The complete snapshots, newest first.
QList<Snapshot> List(const QString& dataFolder);

// The retention rule: of snapshots taken at these times (newest first), the
// positions of those to remove at `now`. Kept are the newest `keep`, and
// beyond them the first (earliest) snapshot of each of the last 30 days
// (today and the 29 days before it) and the first of each of the last 12
// months (this month and the 11 before it), by local time.
inline constexpr int DaysKept = Settings::SnapshotDaysKept;
inline constexpr int MonthsKept = Settings::SnapshotMonthsKept;
QList<int> ToRemove(const QList<QDateTime>& newestFirst, int keep, const QDateTime& now);
// Applies the rule to the folder's snapshots.
void ApplyRetention(const QString& dataFolder, int keep, const QDateTime& now, const QString& spare = QString());

// Replaces the files of the data folder by the snapshot's. The program
// must hold none of the databases open (error 70 otherwise, before any file
// is touched), and the snapshot must hold every file of its manifest as the
// manifest describes it (error 59 otherwise, before any file is touched).
// Raises QbxError; a failure part-way is finished by
// FinishInterruptedRestore.
void Restore(const QString& dataFolder, const Snapshot& snapshot);
// At start-up: finishes a restore that was cut short. True when one was.
bool FinishInterruptedRestore(const QString& dataFolder);

// Tests: called at each step of taking, retention and restoring ("backup",
// "copy", "link", "verify", "manifest", "rename", "remove", "restore") with the
// path it concerns. The verification test damages the copy from here; the
// crash test stops the process.
using StepHook = std::function<void(const QString& step, const QString& path)>;
void SetStepHookForTesting(StepHook hook);

} // namespace Snapshots
