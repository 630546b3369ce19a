#pragma once
// The data-bound grid of the record windows: a caption line over a table view
// of a data source's record set, with record selectors (the row headers),
// an optional new-row line (an empty last row), and the grid events the
// windows handle. Widths are in twips.
//
// Editing: a cell edit starts (beforeColEdit), the new text is checked when
// the user leaves the cell (beforeColUpdate; a refused value leaves the
// stored value unchanged and the user on the cell), and the row's changes are
// stored when the user leaves the row (beforeUpdate may refuse it; then
// afterUpdate). A typed value that the field can't take (no valid date in a
// date column) raises the data error 16389 through `error`.
#include "grid/RecordSet.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QLabel;
class QTableView;

namespace Views {

class RecordSetModel;
class GridView;

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(const QString& objectName, QWidget* parent = nullptr);
    ~DataGrid() override;

    // Binds the grid to a data source (follows its refreshes).
    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    QTableView* view() const { return m_view; }
    RecordSetModel* model() const { return m_model; }

    void setCaption(const QString& caption);
    QString caption() const;

    void setAllowAddNew(bool on);
    void setAllowDelete(bool on);
    void setAllowUpdate(bool on);
    bool allowAddNew() const;
    bool allowDelete() const { return m_allowDelete; }
    bool allowUpdate() const;

    // Columns are the record set's fields, in order; the caption is the name.
    int columnCount() const;
    QString columnCaption(int column) const;
    int columnIndex(const QString& caption) const; // -1 when none
    double columnWidthTwips(int column) const;
    void setColumnWidthTwips(int column, double twips);
    // The width at which the column's heading (and, for a date column, a
    // date) can be read in full, in twips.
    double readableWidthTwips(int column) const;
    bool columnVisible(int column) const;
    void setColumnVisible(int column, bool visible);

    // The current cell (the new-row line is row recordCount()).
    int currentRow() const;
    int currentColumn() const;
    void setCurrentColumn(int column);
    void setCurrentCell(int row, int column);
    bool isNewRowCurrent() const;
    // Text of a cell as shown; for the current cell while its editor is open,
    // the editor's text.
    QString cellText(int row, int column) const;
    QString currentCellText() const;
    // Puts text into the current cell: into its editor when one is open
    // (starting one if needed), as a typed value would be.
    void setCurrentCellText(const QString& text);
    bool isEditing() const;
    // What a key means to the record windows' deletion rule: Ctrl+D, and
    // Delete outside a cell edit, delete the selected record (Record);
    // Delete inside a cell edit is the editor's own (Editor); Ctrl+D inside
    // a cell edit with text selected removes that text here (Done); any
    // other key is no delete key (None).
    enum class DeleteKey { None, Editor, Done, Record };
    DeleteKey deleteKey(const QKeyEvent* key);
    // True when the current row has changes not yet stored.
    bool hasPendingChanges() const;
    // True when a new record is being typed into the new-row line: a cell of
    // it changed, or its cell editor holds text, and it is not stored yet.
    bool typingNewRecord() const;
    // Drops the new record being typed, with the cell editor open over it.
    void abandonNewRecord();
    // Esc. With a cell editor open, the editor closes and the cell shows again
    // what it held before the edit began. With none open, the row's changes
    // not yet stored are dropped: a new record being typed is abandoned, a
    // stored record shows its stored values again. False when there was
    // nothing to take back.
    bool takeBackEdit();
    // What is typed and not stored: the open editor's text (when it differs
    // from the cell) and the pending row's changed cells, as (caption, text)
    // in column order; and which record they belong to ("new record",
    // "record 12" by the Record Number column, else "row 3").
    QList<std::pair<QString, QString>> unstoredCells() const;
    QString unstoredRecordLabel() const;
    // Drops the open editor's text and the row's changes not yet stored.
    void dropEdits();

    // Rows selected by their record selectors, in ascending order.
    QList<int> selectedRows() const;
    void selectRow(int row, bool add = false);
    // As a Shift+click on the row's record selector: the rows from the last
    // one selected to this one.
    void selectRowsTo(int row);
    // Takes every row out of the selection.
    void clearSelectedRows();

    // Ends the open cell edit and stores the pending row, as leaving the row
    // would. False when the cell's text or the row was refused: the refusal
    // has been shown (a row refused without a message of its own is
    // explained) and the user stays in the cell or on the row with the text.
    // Every command that reads the records anew, leaves, copies or deletes
    // them calls this first, through the data source (DataSource::storeEdits).
    bool storeEdits();
    // As storeEdits, before the grid's window closes, except for a new record
    // being typed: the user is asked whether to store it (Yes), drop it (No)
    // or go back to it (Cancel). False: the window stays.
    bool storeEditsBeforeClosing();

    // Events. Each returns true to cancel where it can cancel.
    std::function<bool(int column)> beforeColEdit;
    std::function<bool(int column, QString& text)> beforeColUpdate;
    std::function<bool()> beforeUpdate;
    std::function<void()> afterUpdate;
    std::function<void()> rowColChange;
    std::function<bool(int column, double& newWidthTwips)> columnResize;
    std::function<void()> dblClick;
    std::function<void(int errorNumber)> error;
    // While `error` runs: the engine's own words for the error ("database or
    // disk is full"), empty when the grid itself found the fault.
    const QString& errorWords() const { return m_errorWords; }

private:
    QLabel* m_caption = nullptr;
    QTableView* m_view = nullptr;
    RecordSetModel* m_model = nullptr;
    QPointer<DataSource> m_source;
    bool m_allowDelete = false;
    QString m_errorWords;
    GridView* m_grid = nullptr; // m_view, with the grid's own behaviour
    friend class RecordSetModel;
    friend class GridView;
};

} // namespace Views
