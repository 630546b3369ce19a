#pragma once
// When the program takes its snapshots (Snapshot.h holds how): at every
// start on a worker thread, so that the windows stay usable, and before
// every compaction, restore and import, waited for. A snapshot that fails
// is reported to the user once: the worker's as a notice in the main
// window's notice bar (MainWindow::PostNotice), one waited for in a box.
#include "snapshot/Snapshot.h"

#include <QString>

namespace Snapshots {

// Starts a snapshot of the data folder on a worker thread (after the
// start-up checks). A failure is told in the main window's notice bar when
// the worker ends; it never takes the keyboard.
void StartInBackground();
// Waits for the worker, if one runs, and reports its failure, if any
// (`tell` false: only waits, as the program does when it ends). Called
// before any other snapshot work.
void WaitForBackground(bool tell = true);
bool BackgroundRunning();

// Takes a snapshot now (after the worker, if one runs) and returns it.
// Raises QbxError when it can't be taken or fails its verification; the
// caller tells the user.
// The snapshot named `spare` is never removed by this one's retention.
Snapshot TakeNow(const QString& spare = QString());

// Takes a snapshot before `what` (a compaction, a restore, an import:
// "compaction" ...). On a failure the user is told why and asked whether
// to go on without it (Yes, the default: a damaged database, which no
// snapshot can hold, is what a compaction or a restore is for); false when
// the user said No.
bool TakeBefore(const QString& what, const QString& spare = QString());

} // namespace Snapshots
