#include "grid/RecordSetModel.h"

#include "engine/Engine.h"
#include "msgbox/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"

#include <QDate>
#include <algorithm>
#include <QTimer>

namespace Views {

namespace {
const QString NewRowMarker = QStringLiteral("*");
const QString CurrentRowMarker = QStringLiteral("\u25B8");  // a small right-pointing triangle
const QString EditingRowMarker = QStringLiteral("\u270E");  // a pencil
} // namespace

RecordSetModel::RecordSetModel(DataGrid* grid, QObject* parent) : QAbstractTableModel(parent), m_grid(grid) {}

RecordSetModel::~RecordSetModel() = default;

void RecordSetModel::setDataSource(DataSource* source)
{
    // The old source is disconnected first, or its later signals would still rebuild this model.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::refreshed, this, [this] { rebuild(false); });
        connect(source, &DataSource::rowsChanged, this, [this] { rebuild(true); });
        connect(source, &DataSource::keysCompleted, this, &RecordSetModel::keysArrived);
        connect(source, &QObject::destroyed, this, [this] { rebuild(false); });
    }
    rebuild(false);
}

RecordSet* RecordSetModel::recordset() const { return m_source ? m_source->recordset() : nullptr; }

// Starts over from what the record set knows now. Pending text is dropped without being stored, so
// an edit that must survive has to be committed before this runs. `keepLayout` changes nothing
// here; it is only passed on with rowsReset().
void RecordSetModel::rebuild(bool keepLayout)
{
    beginResetModel();
    m_readErrorReported = false;
    m_readQuiet.invalidate();
    m_pendingRow = -1;
    m_pending.clear();
    m_currentMarker = -1;
    m_records = recordset() ? recordset()->loadedCount() : 0;
    m_lastRows = recordset() ? recordset()->lastRowsShown() : 0;
    m_keysComplete = !recordset() || recordset()->keysComplete();
    endResetModel();
    emit rowsReset(keepLayout);
}

// Waits for the whole key list only when `row` lies outside the known rows, or is negative to ask
// for all of them. Taking the list over can run keysArrived() before this returns, so callers must
// read m_records and m_pendingRow again afterwards.
void RecordSetModel::completeKeys(int row) const
{
    RecordSet* rs = recordset();
    if (rs && !m_keysComplete && (row < 0 || row >= m_records))
        rs->waitForKeys();
}

// Makes row numbers final. While no last rows are shown there is nothing to wait for: the known
// rows are then the set's first, and keysArrived() inserts behind them.
void RecordSetModel::settleRows() const
{
    if (m_lastRows > 0)
        completeKeys();
}

void RecordSetModel::showLastRows()
{
    RecordSet* rs = recordset();
    if (!rs || m_keysComplete || m_lastRows > 0)
        return;
    // The record set may take the whole list over here instead. keysArrived() has then already
    // counted the rows, and inserting them again would count them twice.
    const int added = rs->showLastRows();
    if (added <= 0 || m_keysComplete)
        return; // none, or the whole list has joined instead
    beginInsertRows(QModelIndex(), m_records, m_records + added - 1);
    m_records += added;
    m_lastRows = added;
    endInsertRows();
}

void RecordSetModel::keysArrived(bool reordered)
{
    const RecordSet* rs = recordset();
    if (!rs)
        return;
    const int total = rs->loadedCount();
    if (reordered || total < m_records) {
        rebuild(true);
        return;
    }
    // The rows between the first screen's and the last screen's (all the
    // rows after the first screen's when the last ones aren't shown) join
    // there; rows after them, the current one among them, move down.
    const int first = m_records - m_lastRows;
    // With 128 first and 128 last rows shown (m_records 256) and 1000 in total, `first` is 128 and
    // `added` is 744: rows 128 to 871 are inserted, and a pending row 200 becomes 944.
    const int added = total - m_records;
    if (added > 0)
        beginInsertRows(QModelIndex(), first, first + added - 1);
    // The counts and both row markers move before endInsertRows(), because views may read the
    // model again as soon as that is called.
    m_records = total;
    m_lastRows = 0;
    if (m_pendingRow >= first)
        m_pendingRow += added;
    if (m_currentMarker >= first)
        m_currentMarker += added;
    if (added > 0)
        endInsertRows();
    // The new-row line, when shown, joins last.
    if (m_allowAddNew && !m_keysComplete) {
        beginInsertRows(QModelIndex(), total, total);
        m_keysComplete = true;
        endInsertRows();
    }
    m_keysComplete = true;
}

// Counts the records announced to views so far and never waits, unlike RecordSet::recordCount().
int RecordSetModel::recordCount() const
{
    return recordset() ? m_records : 0;
}

int RecordSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !recordset())
        return 0;
    // With 5 records and adding allowed there are 6 rows, the last being the new-row line. Once
    // typing starts in row 5 there are 7: the record being typed, and a fresh line in row 6.
    return recordCount() + (m_allowAddNew && m_keysComplete ? 1 : 0) + (typingNewRecord() ? 1 : 0);
}

bool RecordSetModel::typingNewRecord() const { return m_allowAddNew && m_pendingRow >= 0 && m_pendingRow == m_records; }

int RecordSetModel::columnCount(const QModelIndex& parent) const
{
    const RecordSet* rs = recordset();
    return parent.isValid() || !rs ? 0 : rs->fieldCount();
}

// While a new record is being typed, both its row and the fresh line below it count as new.
bool RecordSetModel::isNewRow(int row) const { return m_allowAddNew && row >= recordCount() && row < rowCount(); }

QString RecordSetModel::cellText(int row, int column) const
{
    const RecordSet* rs = recordset();
    if (!rs || row < 0 || column < 0 || column >= rs->fieldCount())
        return QString();
    // Only the fields typed in are in m_pending; the row's other fields fall through to their
    // stored values, or to empty text for a new record.
    if (row == m_pendingRow) {
        auto it = m_pending.constFind(column);
        if (it != m_pending.constEnd())
            return *it;
    }
    completeKeys(row);
    // Checked after completeKeys(), which may have changed the counts.
    if (row >= m_records || row >= rs->loadedCount())
        return QString();
    return RecordSet::displayText(rs->value(row, column), rs->field(column).type);
}

QVariant RecordSetModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // After a failed read, rows not read yet stay empty for a while
        // instead of making the user wait out the busy time-out cell by cell.
        if ((m_readErrorReported || (m_readQuiet.isValid() && !m_readQuiet.hasExpired(ReadQuietMilliseconds)))
            && index.row() != m_pendingRow && !(recordset() && recordset()->isRowRead(index.row())))
            return QVariant();
        try {
            return cellText(index.row(), index.column());
        } catch (...) {
            // Rows are read while the grid paints: a failed read (a file
            // locked past the busy time-out) is reported once the painting
            // is over, and the cell shows empty meanwhile.
            reportReadError(currentError());
            return QVariant();
        }
    }
    return QVariant();
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const RecordSet* rs = recordset();
    if (!rs || section < 0)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        if (section >= rs->fieldCount())
            return QVariant();
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return rs->field(section).name;
        return QVariant();
    }
    if (section >= rowCount())
        return QVariant();
    if (role == Qt::DisplayRole) {
        // The order decides which marker wins: the pencil over the triangle, and the triangle over
        // the star.
        if (section == m_pendingRow)
            return EditingRowMarker;
        if (section == m_currentMarker)
            return CurrentRowMarker;
        if (isNewRow(section))
            return NewRowMarker;
        return QString();
    }
    if (role == Qt::AccessibleTextRole)
        return isNewRow(section) ? QStringLiteral("New record") : QStringLiteral("Record %1").arg(section + 1);
    return QVariant();
}

bool RecordSetModel::isEditable(int row, int column) const
{
    const RecordSet* rs = recordset();
    if (!rs || row < 0 || row >= rowCount() || column < 0 || column >= rs->fieldCount())
        return false;
    // The key is the engine's to give; it is never typed.
    if (rs->field(column).type == dbLong)
        return false;
    // The new-row line depends on adding alone, so it can be typed in even when updates are off.
    return isNewRow(row) ? m_allowAddNew : m_allowUpdate;
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (isEditable(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

void RecordSetModel::reportReadError(QbxError error) const
{
    if (m_readErrorReported)
        return; // once until the rows are read anew
    m_readErrorReported = true;
    // The zero timer runs the report from the event loop, after the current paint; with `this` as
    // its context it is dropped if the model is destroyed first. The quiet period starts only once
    // the message call has returned, so time spent in that call doesn't use it up.
    QTimer::singleShot(0, this, [this, error]() mutable {
        error.trail((m_grid ? m_grid->objectName() : QStringLiteral("DataGrid")) + QStringLiteral("_Paint"))
            .sentence(QStringLiteral("Some of the grid's records couldn't be read.  Your database is unaffected."), true);
        MessageBox::DisplayErrorMessage(error);
        m_readErrorReported = false;
        m_readQuiet.start();
    });
}

void RecordSetModel::reportDataError(int number, const QString& words)
{
    if (m_grid && m_grid->error) {
        // The words are held only while the handler runs, so that it can look them up; an
        // exception from it is caught, so they are cleared in that case too.
        m_grid->m_errorWords = words;
        try {
            m_grid->error(number);
        } catch (...) {
            MessageBox::DisplayErrorMessage(currentError());
        }
        m_grid->m_errorWords.clear();
        return;
    }
    // A grid without a handler reports the error itself.
    QbxError e(number, words.isEmpty() ? QbxError::standardDescription(number) : words);
    e.trail(m_grid ? m_grid->objectName() : QStringLiteral("DataGrid"));
    MessageBox::DisplayErrorMessage(e);
}

// Puts the text into the pending row; nothing is written to the database for this row yet.
// Returning false leaves the text out of m_pending.
bool RecordSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const int row = index.row();
    const int column = index.column();
    if (!isEditable(row, column))
        return false;
    const QString text = value.toString();
    if (text == cellText(row, column))
        return true; // nothing changed
    const RecordSet* rs = recordset();
    if (rs->field(column).type == dbDate && !text.trimmed().isEmpty() && !RecordSet::parseDate(text.trimmed()).isValid()) {
        reportDataError(QbxError::InvalidDate);
        return false;
    }
    if (m_pendingRow >= 0 && m_pendingRow != row) {
        // Only one row is edited at a time; the grid stores a row before
        // another is entered, so this is a caller storing out of turn.
        if (!commitPendingRow())
            return false;
    }
    const bool first = m_pendingRow < 0;
    if (first && m_allowAddNew && row == m_records) {
        // A new record being typed: a fresh new-row line shows below it, so
        // the user can leave the row (and store it) in any direction.
        beginInsertRows(QModelIndex(), row + 1, row + 1);
        // rowCount() grows through typingNewRecord(), so this must be set between the begin and
        // end calls for the announced insertion to match.
        m_pendingRow = row;
        endInsertRows();
    }
    m_pendingRow = row;
    m_pending.insert(column, text);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    if (first)
        emit headerDataChanged(Qt::Vertical, row, row);
    return true;
}

// Blank date text becomes a null value. Other text is kept exactly as typed, spaces included.
QVariant RecordSetModel::storedValue(int column, const QString& text) const
{
    const RecordSet* rs = recordset();
    if (rs->field(column).type == dbDate) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return QVariant();
        return RecordSet::parseDate(t);
    }
    return text;
}

bool RecordSetModel::commitPendingRow()
{
    m_refusedSilently = false;
    if (m_pendingRow < 0)
        return true;
    RecordSet* rs = recordset();
    if (!rs) {
        discardPendingRow();
        return true;
    }
    // A new record whose cells were all emptied again is no record: it goes,
    // and nothing is stored.
    if (m_pendingRow >= m_records
        && std::all_of(m_pending.cbegin(), m_pending.cend(), [](const QString& text) { return text.trimmed().isEmpty(); })) {
        discardPendingRow();
        return true;
    }
    if (m_grid && m_grid->beforeUpdate) {
        bool refused = true;
        try {
            refused = m_grid->beforeUpdate();
        } catch (...) {
            MessageBox::DisplayErrorMessage(currentError());
            return false;
        }
        if (refused) {
            m_refusedSilently = true;
            return false; // the user stays on the row with the changes
        }
    }

    // A change takes the whole list over first, so that the row's number
    // is final while it is stored.
    try {
        completeKeys();
    } catch (...) {
        const QbxError e = currentError();
        reportDataError(e.number(), e.description());
        return false;
    }
    const int row = m_pendingRow;
    const bool adding = row >= m_records;
    try {
        if (adding) {
            QVariantList values;
            values.reserve(rs->fieldCount());
            for (int f = 0; f < rs->fieldCount(); ++f)
                values << (m_pending.contains(f) ? storedValue(f, m_pending.value(f)) : QVariant());
            rs->addNew(values);
        } else {
            Engine::Transaction transaction(rs->database());
            for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
                rs->setValue(row, it.key(), storedValue(it.key(), it.value()));
            transaction.commit();
        }
    } catch (...) {
        const QbxError e = currentError();
        reportDataError(e.number(), e.description());
        return false;
    }
    m_pendingRow = -1;
    m_pending.clear();
    if (adding) {
        // The record joined the set as its last record, where it was typed;
        // the fresh new-row line shown below it stays the new-row line.
        m_records = rs->recordCount();
    }
    if (columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
    emit headerDataChanged(Qt::Vertical, row, qMin(row + 1, rowCount() - 1));
    if (m_grid && m_grid->afterUpdate) {
        try {
            m_grid->afterUpdate();
        } catch (...) {
            MessageBox::DisplayErrorMessage(currentError());
        }
    }
    return true;
}

// Drops the typed text. For a new record the fresh line below goes too, and the row typed in
// becomes the blank new-row line again.
void RecordSetModel::discardPendingRow()
{
    if (m_pendingRow < 0)
        return;
    const int row = m_pendingRow;
    if (typingNewRecord()) {
        beginRemoveRows(QModelIndex(), row + 1, row + 1);
        m_pendingRow = -1;
        endRemoveRows();
    }
    m_pendingRow = -1;
    m_pending.clear();
    if (row < rowCount() && columnCount() > 0) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
        emit headerDataChanged(Qt::Vertical, row, row);
    }
}

void RecordSetModel::setAllowAddNew(bool on)
{
    if (on == m_allowAddNew)
        return;
    const int line = recordCount();
    // Without a complete key list no new-row line is shown, so only the setting changes;
    // keysArrived() adds the line later.
    if (!recordset() || !m_keysComplete) {
        m_allowAddNew = on;
        return;
    }
    if (on) {
        beginInsertRows(QModelIndex(), line, line);
        m_allowAddNew = true;
        endInsertRows();
    } else {
        // Discarding first removes the extra line under a record being typed, which leaves exactly
        // one line to remove below.
        if (m_pendingRow == line)
            discardPendingRow();
        beginRemoveRows(QModelIndex(), line, line);
        m_allowAddNew = false;
        endRemoveRows();
    }
}

void RecordSetModel::setAllowUpdate(bool on) { m_allowUpdate = on; }

void RecordSetModel::setCurrentRowMarker(int row)
{
    const int old = m_currentMarker;
    // Set before the signals, since views answer them by asking headerData() for the marker. A row
    // outside the set, such as -1, just clears the old marker.
    m_currentMarker = row;
    if (old >= 0 && old < rowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rowCount() && row != old)
        emit headerDataChanged(Qt::Vertical, row, row);
}

} // namespace Views
