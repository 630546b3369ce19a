#pragma once
// The table model behind a DataGrid: the record set of a data source as
// rows (records, in the query's order) and columns (fields, in the table's
// order), plus, when adding is allowed, one empty new-row line at the end.
//
// Rows are read lazily: only the rows the view asks for are fetched from the
// record set. A row's edits are held in a pending-row buffer (as text, the
// way the user typed them) and reach the database only when the row is
// committed, which the grid does when the user leaves the row.
#include "base/QbxError.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

namespace Views {

class DataGrid;
class DataSource;
class RecordSet;

class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordSetModel(DataGrid* grid, QObject* parent = nullptr);
    ~RecordSetModel() override;

    void setDataSource(DataSource* source);
    RecordSet* recordset() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Puts text into the pending row. A text that its field can't take (no
    // valid date in a date field) raises the grid's data error 16389 and is
    // refused (returns false).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Number of records (the new-row line, when shown, is row recordCount()).
    int recordCount() const;
    // A row not yet stored: the new-row line, or the new record being typed
    // there together with the fresh new-row line shown below it.
    bool isNewRow(int row) const;
    bool allowAddNew() const { return m_allowAddNew; }
    void setAllowAddNew(bool on);
    bool allowUpdate() const { return m_allowUpdate; }
    void setAllowUpdate(bool on);
    // True when the cell may be edited (permissions, and never the engine's key).
    bool isEditable(int row, int column) const;

    // The text of a cell as shown (the pending text where there is one).
    QString cellText(int row, int column) const;

    // The pending row: -1 when no row has unsaved changes.
    int pendingRow() const { return m_pendingRow; }
    bool hasPendingChanges() const { return m_pendingRow >= 0; }
    // The pending row's changed cells: column -> text as typed.
    const QHash<int, QString>& pendingCells() const { return m_pending; }
    // Stores the pending row: the grid's beforeUpdate may refuse it; then the
    // changed fields go to the record set (a new row is added and gets its
    // key from the engine) and afterUpdate runs. Returns false when refused
    // or when the engine refused the values (reported as a data error); the
    // pending changes are then kept.  A new record whose cells are all empty is dropped,
    // not stored (true).
    bool commitPendingRow();
    // True when the last refused commit was refused by beforeUpdate, which
    // shows no message of its own.
    bool lastRefusalWasSilent() const { return m_refusedSilently; }
    // Drops the pending changes.
    void discardPendingRow();

    // The row marked in the record selectors as the current one.
    void setCurrentRowMarker(int row);

signals:
    // The rows were read anew: after the record set was opened anew
    // (keepLayout false), or after rows were added or deleted underneath by
    // code (keepLayout true: the grid keeps its place and columns).
    void rowsReset(bool keepLayout);

private:
    void rebuild(bool keepLayout);
    // The set's whole key list has arrived: the rows past the first screen
    // (and the new-row line) join the views.
    void keysArrived(bool reordered);
public:
    // Code asking for a row past the rows known (or for every row) gets
    // the whole key list first: the rows join the views before the answer.
    // Raises what taking the list over raises.
    void completeKeys(int row = -1) const;
    // Shows the set's last rows after the rows known (the key that goes to
    // the last record, before the whole list has arrived); the rows between
    // join when the list arrives. Raises what reading them raises.
    void showLastRows();
    // True while the last rows are shown ahead of the rows between: a row
    // number then changes when the list arrives.
    bool lastRowsShown() const { return m_lastRows > 0; }
    // Makes row numbers final: when the last rows are shown ahead of the
    // list, the whole list is taken over first (code that keeps a row
    // number while it changes records asks this).
    void settleRows() const;
private:
    void reportDataError(int number, const QString& words = QString());
    void reportReadError(QbxError error) const;
    bool typingNewRecord() const;
    QVariant storedValue(int column, const QString& text) const;

    DataGrid* m_grid;
    QPointer<DataSource> m_source;
    bool m_allowAddNew = false;
    bool m_allowUpdate = false;
    int m_records = 0;   // records the views know of
    bool m_keysComplete = true; // false while only the first screen is known
    int m_lastRows = 0;  // the last screen's rows at the end of m_records
    int m_pendingRow = -1;
    QHash<int, QString> m_pending; // column -> text
    int m_currentMarker = -1;
    bool m_refusedSilently = false;
    // A failed read is reported once; rows not read yet are then left
    // unread until the report is closed and a quiet time has passed.
    static constexpr int ReadQuietMilliseconds = 5000;
    mutable bool m_readErrorReported = false;
    mutable QElapsedTimer m_readQuiet;
};

} // namespace Views
