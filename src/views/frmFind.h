#pragma once
// The search window of the grid windows: the grid's visible columns as tick
// boxes, a search text, and a search that replaces the grid's contents with
// the records in which a ticked column contains the text. "Restore" brings
// back what the grid showed before the first search.
#include "base/CfgTable.h"
#include "grid/RecordSet.h"

#include <QDialog>
#include <QPointer>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Views {

class DataGrid;

class frmFind : public QDialog {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 4;
    static constexpr int FieldBoxCount = 10;

    // Prepares the window for the caller's grid and shows it modally. An
    // empty record set is refused with a message. Failures are shown at once.
    static void DisplayForm(const QString& Databasename, const QString& TableName, DataSource& DataControl, DataGrid& Grid,
                            const QString& OrderByField, const QString& NameOfDatabaseInUse, Cfg ConfigurationArray,
                            int DataFieldCount, QLabel* SearchResultsLabel);
    // The window while it is open, else nullptr.
    static frmFind* instance();

    void MakeAdjustmentsToForm();
    void HelpForThisForm();

    // Closing by any way sends the window back, closes the help window and
    // puts the normal mouse pointer back.
    void done(int result) override;

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    std::array<QCheckBox*, FieldBoxCount> chkFieldName{};
    QLabel* lblSearchFor = nullptr;
    QLineEdit* txtInput = nullptr;
    QLabel* lblRecordsFound = nullptr;
    QPushButton* cmdFind = nullptr;
    QPushButton* cmdRestore = nullptr;
    QPushButton* cmdHelp = nullptr;

private:
    explicit frmFind(QWidget* parent = nullptr);
    ~frmFind() override;

    void cmdFind_Click();
    void cmdRestore_Click();
    void SearchTheDatabase();
    void RestoreOriginalRecordset();
    // Hides the maintenance columns unless shown and sets the stored widths.
    void LayTheGridOut();
    // "Records Found:" with the found set's count (taking its whole key
    // list over if it has not arrived yet).
    void ShowCount();
    // Stops waiting for the found set's key list to show its count.
    void ForgetPendingCount();
    DataSource& source() const;
    DataGrid& grid() const;

    // What the caller handed over.
    QString m_databaseName;
    QString m_tableName;
    QPointer<DataSource> m_dataControl;
    QPointer<DataGrid> m_grid;
    QString m_orderByField;
    Cfg m_cfg = Cfg::Current;
    int m_dataFieldCount = 0;
    QPointer<QLabel> m_searchResultsLabel;
    // What the grid showed before the first search.
    Where m_originalWhere;
    QString m_originalCaption;
    // Shows the count when the found set's key list arrives; unset when the
    // count is shown or no longer wanted.
    QMetaObject::Connection m_countPending;
};

} // namespace Views
