#pragma once
// How many snapshots of the data files are kept (the Defaults window's
// setting). It lives in a line file of its own in the data folder,
// Snapshot.dat (the number, then an empty last line), so that every other
// configuration file keeps its format.
#include <QString>

namespace Settings {

inline constexpr const char* SnapshotCfgFile = "Snapshot.dat";
inline constexpr int DefaultSnapshotsKept = 10;
inline constexpr int MinimumSnapshotsKept = 1;
inline constexpr int MaximumSnapshotsKept = 99;
// Beyond the last N, the first snapshot of each of this many last days and
// of each of this many last months is kept (Snapshots::ToRemove).
inline constexpr int SnapshotDaysKept = 30;
inline constexpr int SnapshotMonthsKept = 12;

// The retention rule in words, for `kept` snapshots.
QString SnapshotRuleInWords(int kept);

// The stored number; the default when the file is missing or holds no
// number in range.
int SnapshotsKept();
// Writes the file (through the atomic writer; inside a FileGroup it joins
// the group). Raises QbxError when it can't be written.
void StoreSnapshotsKept(int count);

} // namespace Settings
