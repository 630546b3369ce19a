#pragma once
// The work of the compact-and-repair window without the window: the eight
// database files of the data folder, their sizes, the emergency copies in
// QbxSafe, Part I (repair through TempRep.mdb) and Part II (compaction into
// TempComp.mdb), one file at a time.
//
// Every file stays whole at every moment: a file is replaced only by one
// rename of a complete, synced and proven copy over it, never deleted first,
// and never while a connection of the program has it open. A failure at any
// step leaves the file as it was.
#include "maint/Repair.h"
#include "maint/StandingThread.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <future>
#include <memory>

namespace Maintenance {

// "###,##0" preceded by the spaces Part I and II line sizes up with.
QString FormatValue(qint64 value);
// The digits with the locale's group separator every three digits.
QString GroupedNumber(qint64 value);

class CompactRepair {
public:
    struct Row {
        QString file;          // "Current.mdb"
        bool present = false;  // the file exists in the data folder
        qint64 sizeBefore = 0; // bytes, recorded at the start of Part I
        qint64 sizeAfter = 0;  // bytes, after Part II
        RepairResult repair;   // what Part I found
    };

    // The eight rows in the program's order, each looked for in the data folder.
    CompactRepair();
    ~CompactRepair();
    CompactRepair(const CompactRepair&) = delete;
    CompactRepair& operator=(const CompactRepair&) = delete;

    const QList<Row>& rows() const { return m_rows; }
    // One of the first seven files is missing.
    bool mainFileMissing() const;
    // Only Reminder.mdb is missing.
    bool onlyRemindersMissing() const;

    // Keeps the present size of every file that takes part.
    void RetrieveAndStoreFileSizes();

    // Empties and recreates QbxSafe, then copies every file that takes part
    // into it. `step` says what was under way when it raises: 1 the folder,
    // 2 the copies.
    void MakeEmergencyCopies(int& step);

    // Stopped: Part II replaced nothing, since the sync of the folder after
    // an earlier file failed (that file's AfterFolderSyncs tells it).
    enum class Outcome { Done, NotEnoughSpace, Stopped };
    // Part I for one row (steps 2 to 8; `step` holds the step under way
    // when it raises). Rows without a file are passed over (Done).
    Outcome RepairFile(int row, int& step);
    // Part II for one row (steps 2 to 7, then the new size). The first call
    // starts writing the markers of its row and the rows after it on the
    // object's own thread; a call that fails or finds too little space
    // drops the markers not yet placed. The rename (with the marker's) is
    // made durable by one sync of the data folder: before the call returns,
    // or, with `syncLater`, on the object's own thread while the caller goes
    // on to the next file, whose rename then waits for it (and is not made,
    // Stopped, when it failed).
    Outcome CompactFile(int row, int& step, bool syncLater = false);
    // Runs `then` on the object's own thread for the folder syncs once those
    // begun so far are done, with the failure of one of them (null when none
    // failed).
    void AfterFolderSyncs(std::function<void(std::exception_ptr)> then);

    // Paths.
    static QString DataPath(const QString& name);
    static QString TempRepPath();
    static QString TempCompPath();

private:
    class Markers;

    QList<Row> m_rows;
    std::unique_ptr<Markers> m_markers;     // Part II's markers
    std::shared_future<void> m_folderSync;  // the last folder sync handed to m_syncThread
    std::exception_ptr m_folderSyncFailure; // written and read on m_syncThread only
    // Last, so that they end first, running what was handed to them while
    // the rest is still there. Each has its own, so that none waits behind
    // another's work on the disk.
    StandingThread m_releaseThread; // lets replaced files go
    StandingThread m_markerThread;  // writes Part II's markers ahead
    StandingThread m_syncThread;    // syncs the folder after each rename
};

} // namespace Maintenance
