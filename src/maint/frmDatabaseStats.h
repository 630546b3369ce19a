#pragma once
// The "Database Statistics" window: for each database file its record
// count (through the record set, as the grids open it) and the dates of its
// last repair and compaction (the time stamps of its ".rep" and ".cmp"
// marker files). It only reads.
#include "maint/MaintenanceWindow.h"

#include <QDateTime>

class QTimer;

namespace Views {
class DataSource;
}

namespace Maintenance {

// The marker date as the window shows it: the time stamp in the system's
// general date-and-time form, or "     Date Unknown" without a marker.
QString MarkerDateText(const QString& markerPath);

class frmDatabaseStats : public MaintenanceWindow {
    Q_OBJECT
public:
    static void DisplayForm();
    static frmDatabaseStats* instance();

    QTimer* tmrReporFileStatus = nullptr;
    Views::DataSource* datData = nullptr;

private:
    frmDatabaseStats();
    ~frmDatabaseStats() override;
    void ShowStats(const QString& file, const QString& table, const QString& sortField, int row);
    void ShowDates(const QString& extension, int column);
    void tmrReporFileStatus_Timer();

    QList<bool> m_present;
};

} // namespace Maintenance
