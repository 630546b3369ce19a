#pragma once
// The "Snapshots" window (Tools > Snapshots): the snapshots of the data
// files, newest first, each with its date, size, and tables and rows (its
// files and tables below it), and the restore of the one selected: the
// record windows are closed, a snapshot of the present files is taken, and
// every file is replaced by the snapshot's (Snapshots::Restore).
#include "maint/MaintenanceWindow.h"
#include "snapshot/Snapshot.h"

namespace Snapshots {

class frmSnapshots : public Maintenance::MaintenanceWindow {
    Q_OBJECT
public:
    static void DisplayForm();
    static frmSnapshots* instance();

    QPushButton* cmdRestore = nullptr;
    const QList<Snapshot>& snapshots() const { return m_list; }
    // The snapshot the selected row belongs to, or -1.
    int selectedSnapshot() const;

    void Fill();
    void cmdRestore_Click();

private:
    frmSnapshots();
    ~frmSnapshots() override;

    QList<Snapshot> m_list;
};

// "16/12/2026 06:15": the day in the writer's date order, the time as
// the locale writes it.
QString DisplayDate(const QDateTime& taken);
// The date, as the window shows it, of the newest snapshot of the data
// folder that holds a copy of `databaseFile` ("Current.mdb"), or an empty
// string when none does.
QString NewestSnapshotHolding(const QString& databaseFile);

} // namespace Snapshots
