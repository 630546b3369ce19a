#pragma once
// The "Compact Data Files" window: Part I repairs every database file of
// the data folder after making emergency copies in QbxSafe, Part II
// compacts them; the work itself is Maintenance::CompactRepair.
//
// A close request while a part runs (Part II works on the window's worker
// thread while the window's events go on) waits: the file in hand is finished, the part stops there, and then the
// window closes.
#include "maint/CompactRepair.h"
#include "maint/MaintenanceWindow.h"

#include <atomic>
#include <exception>

class QLabel;
class QProgressBar;
class QTimer;

namespace Maintenance {

class frmCompactRepair : public MaintenanceWindow {
    Q_OBJECT
public:
    static void DisplayForm();
    static frmCompactRepair* instance();

    QLabel* lblNote = nullptr;
    QPushButton* cmdRepair = nullptr;
    QPushButton* cmdCompact = nullptr;
    QProgressBar* prgBar = nullptr;
    QTimer* tmrReporFileStatus = nullptr;
    QTimer* tmrCountDown = nullptr;

    const CompactRepair& work() const { return m_work; }
    bool running() const { return m_running; }

    void done(int result) override;

    // The texts of Part I's and Part II's failure sentences by step.
    static QString PartOneStepText(int step);
    static QString PartTwoStepText(int step);

private:
    frmCompactRepair();
    ~frmCompactRepair() override;

    void tmrReporFileStatus_Timer();
    void tmrCountDown_Timer();
    void cmdRepair_Click();
    void cmdCompact_Click();
    void DisplayHelpfulMsg();
    bool MakeEmergencyCopies();
    void RepairTheDatabases();
    void CompactTheDatabases();
    // A file of Part II done: its row's results, or the failure or the lack
    // of space that ends the part (false).
    bool ShowFileCompacted(int row, int step, CompactRepair::Outcome outcome, const std::exception_ptr& failure);
    void ShowNotEnoughDiskSpaceMsg(int row, const QString& activity, const QString& file);
    void WriteFileCompactedOKText(int row);
    void TellAboutRebuild(const CompactRepair::Row& row);
    void finishPart();

    CompactRepair m_work;
    StandingThread m_worker; // Part II's files
    bool m_running = false;
    std::atomic<bool> m_closeRequested = false; // read by Part II's worker
    bool m_partOneDone = false;
    bool m_partTwoStarted = false;
};

} // namespace Maintenance
