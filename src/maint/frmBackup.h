#pragma once
// The "Backup Data Files" and "Restore Files" windows: they list which of
// the nine data files (the eight databases and Notepad.txt) are in the data
// folder, and after them the works' comments files (<Record Number>.nts)
// that it holds, warn about what is missing, and start the external backup
// program chosen in the Defaults window (Misc.dat element 9), which does
// the copying. The program is started with no shell and not waited for.
#include "maint/MaintenanceWindow.h"

#include <QStringList>

class QTimer;

namespace Maintenance {

struct DataFileStatus {
    QString file;
    bool critical = true;
    bool present = false;
};
// The nine files in their order, each looked for in the data folder, then
// the comments files of the data folder by record number (present, not
// critical).
QList<DataFileStatus> CheckDataFiles();

class BackupRestoreWindow : public MaintenanceWindow {
    Q_OBJECT
public:
    QLabel* lblFilesFolderMsg = nullptr;
    QPushButton* cmdStart = nullptr; // cmdStartBackup or cmdStartRestore
    QTimer* tmrMessage = nullptr;     // tmrStatus or tmrMessage

protected:
    BackupRestoreWindow(bool restore);
    void Fill();
    void cmdStart_Click();
    void timer_Timer();
    bool m_restore;
    bool m_criticalMissing = false;
    bool m_otherMissing = false;
    QString m_window; // "frmBackup" / "frmRestore"
};

class frmBackup : public BackupRestoreWindow {
    Q_OBJECT
public:
    static void DisplayForm();
    static frmBackup* instance();

    ~frmBackup() override;

private:
    frmBackup();
};

class frmRestore : public BackupRestoreWindow {
    Q_OBJECT
public:
    static void DisplayForm();
    static frmRestore* instance();

    ~frmRestore() override;

private:
    frmRestore();
};

} // namespace Maintenance
