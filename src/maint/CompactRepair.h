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

    enum class Outcome { Done, NotEnoughSpace };
    // Part I for one row (steps 2 to 8; `step` holds the step under way
    // when it raises). Rows without a file are passed over (Done).
    Outcome RepairFile(int row, int& step);
    // Part II for one row (steps 2 to 7, then the new size). The first call
    // starts writing the markers of its row and the rows after it on the
    // object's own thread; a call that fails or finds too little space
    // drops the markers not yet placed.
    Outcome CompactFile(int row, int& step);

    // Paths.
    static QString DataPath(const QString& name);
    static QString TempRepPath();
    static QString TempCompPath();

private:
    class Markers;

    QList<Row> m_rows;
    StandingThread m_markerThread;      // writes Part II's markers ahead, lets replaced files go
    std::unique_ptr<Markers> m_markers; // Part II's markers
};

} // namespace Maintenance
