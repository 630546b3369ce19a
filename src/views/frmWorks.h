#pragma once
// The two works windows: frmCurrent over Current.mdb (works in progress,
// editable) and frmHistorical over Historic.mdb (finished works, read-only).
// Both fill the main window, show one grid sorted by the chosen field, filter
// it from the View menu, and move the selected work to the other database.
#include "base/CfgTable.h"
#include "widgets/ChildCommands.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace Views {

class WorksWindow : public QWidget, public ChildCommands {
    Q_OBJECT
public:
    ~WorksWindow() override;

    // Hooks for the windows of other parts of the program: the associations
    // window (title, record number, read-only), the search window, the
    // report window, deletion and restoration. Without one, the command does
    // nothing.
    using AssociationsOpener = std::function<void(const QString& title, const QString& recordNumber, bool readOnly)>;
    static void SetAssociationsOpener(AssociationsOpener opener);
    using WindowHook = std::function<void(WorksWindow& window)>;
    static void SetFindHook(WindowHook hook);
    static void SetPrintHook(WindowHook hook);
    static void SetDeleteHook(WindowHook hook);
    static void SetRestoreHook(WindowHook hook);

    bool isCurrent() const { return m_current; }
    DataGrid* grid() const { return m_grid; }
    DataSource* dataSource() const { return m_source; }
    QLabel* searchResultsLabel() const { return m_lblSearchResultsMsg; }
    QString databaseFile() const;      // "Current.mdb" / "Historic.mdb"
    Cfg cfg() const;                   // Cfg::Current / Cfg::Historic
    QString displayName() const;       // "Current Database" / "Historical Database"
    // True while a cell of the Current grid is being edited or its current
    // row holds changes not yet stored: it follows the row's real state.
    bool editMode() const { return m_current && m_grid->hasPendingChanges(); }

    // Runs the display steps on the open window.
    void Display();

    // Forwarded commands.
    void ViewAllRecords() override;
    void ViewOnlySubmittedRecords() override;
    void ViewIncompleteOrCompleteRecords(int typeOfSearch) override;
    void TransferRecord() override;
    void Find() override;
    void PrintData() override;
    void SaveGridParameters() override;
    void HelpForThisForm() override;
    bool StoreEdits() override;
    void Undo() override;
    void Redo() override;
    void InsertDateIntoField() override;
    void RestoreRecord() override;

    void MoveRecordToOtherDatabase();

protected:
    WorksWindow(bool current, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void MakeAdjustmentsToForm();
    void wireGridEvents();
    void placeSearchLabel();
    void doubleClick();
    QString windowName() const { return objectName(); }

    bool m_current;
    DataGrid* m_grid = nullptr;
    DataSource* m_source = nullptr;
    DataGrid* m_buGrid = nullptr;      // hidden: the transfer target's grid
    DataSource* m_buSource = nullptr;  // hidden: the other works database
    QLabel* m_lblMessage = nullptr;
    QLabel* m_lblSearchResultsMsg = nullptr;
};

class frmCurrent : public WorksWindow {
    Q_OBJECT
public:
    explicit frmCurrent(QWidget* parent = nullptr) : WorksWindow(true, parent) {}
    // Opens the window (or refreshes the open one) sorted by Current.dat's element 0.
    static void DisplayForm();
    static frmCurrent* instance();
};

class frmHistorical : public WorksWindow {
    Q_OBJECT
public:
    explicit frmHistorical(QWidget* parent = nullptr) : WorksWindow(false, parent) {}
    static void DisplayForm();
    static frmHistorical* instance();
};

} // namespace Views
