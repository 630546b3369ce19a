#pragma once
// The markets window, frmMarkets over Markets.mdb, and what it shares with
// the resources window (frmResources.h): an editable grid that fills the main
// window, sorted by the field chosen in the Databases menu, with the cell
// checks, one-level undo and redo, and copies of some of its fields kept in
// step in other databases.
//
// Copies kept in step: a market's Business Name is copied into its market
// associations (MktAssoc.mdb) and its contacts (Contacts.mdb); a resource's
// date, Major, Minor and Reference into its resource associations
// (ResAssoc.mdb). The linked records are those whose link field holds the
// source record's Record Number as text.
#include "base/CfgTable.h"
#include "widgets/ChildCommands.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace Views {

// Sets `Business Name` of every market association and then of every
// contact whose LinkToMarketsDb is `recordNumber`, in one transaction over
// MktAssoc.mdb with Contacts.mdb attached to the same connection: either
// every linked record gets the new name or none does. An empty name is
// stored as empty text. Returns the number of records changed.
int UpdateCopiesOfMarket(qint64 recordNumber, const QString& businessName);

// What sets one of the two windows apart from the other.
struct LinkedWindowInfo {
    const char* windowName;   // "frmMarkets"
    const char* gridName;     // "dbgMarkets"
    const char* sourceName;   // "datMarkets"
    const char* databaseFile; // "Markets.mdb"
    const char* table;        // "Markets"
    Cfg cfg;
    int dataFieldCount;
    const char* captionPrefix; // the window caption before the sort field
    const char* displayName;   // "Markets Database": the search and report windows' title
    const char* shortName;     // "Markets": the database's name in messages
    int helpContext;
    int recordType; // of the report and label windows
};

// The window common to markets and resources.
class LinkedRecordsWindow : public QWidget, public ChildCommands {
    Q_OBJECT
public:
    ~LinkedRecordsWindow() override;

    // Hooks for the windows of other parts of the program: the search,
    // report and label windows, deletion and restoration. Without one the
    // command does nothing.
    using WindowHook = std::function<void(LinkedRecordsWindow& window)>;
    static void SetFindHook(WindowHook hook);
    static void SetPrintHook(WindowHook hook);
    static void SetLabelsHook(WindowHook hook);
    static void SetDeleteHook(WindowHook hook);
    static void SetRestoreHook(WindowHook hook);

    const LinkedWindowInfo& info() const { return m_info; }
    DataGrid* grid() const { return m_grid; }
    DataSource* dataSource() const { return m_source; }
    QLabel* searchResultsLabel() const { return m_lblSearchResultsMsg; }
    QString databaseFile() const { return QString::fromLatin1(m_info.databaseFile); }
    QString table() const { return QString::fromLatin1(m_info.table); }
    QString displayName() const { return QString::fromLatin1(m_info.displayName); }
    Cfg cfg() const { return m_info.cfg; }
    int dataFieldCount() const { return m_info.dataFieldCount; }
    int recordType() const { return m_info.recordType; }
    QString sortField() const;
    // True while a cell is being edited or the current row holds changes
    // not yet stored: it follows the row's real state.
    bool editMode() const { return m_grid->hasPendingChanges(); }

    // Runs the display steps on the open window.
    void Display();

    // Forwarded commands.
    void Undo() override;
    void Redo() override;
    void InsertDateIntoField() override;
    void Find() override;
    void PrintData() override;
    void RestoreRecord() override;
    void SaveGridParameters() override;
    void HelpForThisForm() override;
    bool StoreEdits() override;

protected:
    LinkedRecordsWindow(const LinkedWindowInfo& info, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Brings the copies of `column` up to date with the accepted `text` of
    // the source record numbered `recordNumber`.
    virtual void UpdateCopies(qint64 recordNumber, int column, const QString& text) = 0;
    virtual void SetMenuOptions() = 0;
    // Runs a forwarded command with the window's trail line and sentence.
    void command(const char* name, const QString& sentence, const std::function<void()>& body);

private:
    void MakeAdjustmentsToForm();
    void wireGridEvents();
    void placeSearchLabel();
    bool checkNewCellValue(int column, QString& text);
    QString handlerName(const char* event) const;

    LinkedWindowInfo m_info;
    DataGrid* m_grid = nullptr;
    DataSource* m_source = nullptr;
    QLabel* m_lblSearchResultsMsg = nullptr;
};

class frmMarkets : public LinkedRecordsWindow {
    Q_OBJECT
public:
    explicit frmMarkets(QWidget* parent = nullptr);
    // Opens the window (or refreshes the open one) sorted by Markets.dat's element 0.
    static void DisplayForm();
    static frmMarkets* instance();

    void PrintLabels() override;

protected:
    void UpdateCopies(qint64 recordNumber, int column, const QString& text) override;
    void SetMenuOptions() override;
};

} // namespace Views
