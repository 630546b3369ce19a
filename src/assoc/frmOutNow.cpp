/*
 * Lists submissions in a table that fills in timed slices on the window's own thread, so keys and
 * clicks are still handled during a long read. Reload drops any read in progress, empties the
 * model, opens a new reader and reads the first slice. readOn appends pieces until its time is
 * spent, then starts a timer that calls it again from the event loop. m_reader doubles as the
 * state: it is non-null while a read is unfinished, which reading() and showCount() rely on.
 * g_instance keeps DisplayForm to one window.
 */
#include "assoc/frmOutNow.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "datastore/Outcomes.h"
#include "grid/RecordSet.h"
#include "msgbox/MessageBox.h"
#include "widgets/MainWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace Assoc {

// The rows that have arrived, as the table shows them.
class OutNowModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Cells have no children, so a valid parent has no rows; Qt expects this of a flat table.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The order must match the cases in data(), and the number of captions the 4 in
        // columnCount().
        static const char* const captions[] = {"Days Out", "Title", "Market", "Sent"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return QString::fromLatin1(captions[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Outcomes::OutRow& o = m_rows[index.row()];
        // Has to come before the DisplayRole test below, which returns nothing for other roles.
        if (role == Qt::TextAlignmentRole && index.column() == 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            // A negative count shows as a blank cell, while 0 shows as "0".
            return o.daysOut >= 0 ? QString::number(o.daysOut) : QString();
        case 1:
            return o.title;
        case 2:
            return o.market;
        default:
            return Views::RecordSet::displayText(o.submission.sent, dbDate);
        }
    }
    void clear()
    {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    void append(const QList<Outcomes::OutRow>& rows)
    {
        // An empty piece would give beginInsertRows a last row before its first.
        if (rows.isEmpty())
            return;
        // Both ends are inclusive: with 256 rows held and 100 arriving, the new rows are 256 to
        // 355.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
        m_rows << rows;
        endInsertRows();
    }

private:
    QList<Outcomes::OutRow> m_rows;
};

namespace {
frmOutNow* g_instance = nullptr;
// Rows read in one step; a step is a few milliseconds.
constexpr int PieceRows = 256;
}

frmOutNow::frmOutNow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOutNow"));
    // Closing destroys the window and the destructor clears g_instance, so the next DisplayForm
    // builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Out Now"));
    g_instance = this;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    m_model = new OutNowModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblOutNow"));
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 70);
    m_table->setColumnWidth(1, 220);
    m_table->setColumnWidth(2, 220);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    m_more = new QTimer(this);
    // One shot per slice: readOn starts the timer again only while rows remain. The interval of 0
    // makes it fire as soon as the event loop is free.
    m_more->setSingleShot(true);
    m_more->setInterval(0);
    connect(m_more, &QTimer::timeout, this, [this] {
        try {
            readOn(20);
        } catch (...) {
            // Dropping the reader ends the read, so showCount() below leaves out "so far...". Rows
            // that have already arrived stay in the table.
            m_reader.reset();
            QbxError e = currentError();
            e.trail(QStringLiteral("frmOutNow.readOn")).sentence(QStringLiteral("The submissions out now can't be shown."), true);
            MessageBox::DisplayErrorMessage(e);
            showCount();
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_count);
    layout->addWidget(m_table, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(640, 420);
}

frmOutNow::~frmOutNow()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmOutNow* frmOutNow::instance() { return g_instance; }

bool frmOutNow::reading() const { return m_reader != nullptr; }

void frmOutNow::DisplayForm()
{
    frmOutNow* w = g_instance;
    try {
        if (!w)
            w = new frmOutNow(MainWindow::instance());
        w->Reload();
        w->show();
        w->raise();
        w->activateWindow();
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmOutNow.DisplayForm")).sentence(QStringLiteral("The submissions out now can't be shown."), true);
        MessageBox::DisplayErrorMessage(e);
        // Still null if the constructor threw, and then there is nothing to close.
        if (w)
            w->close();
    }
}

void frmOutNow::Reload()
{
    // The old timer and reader go first, so no slice of the earlier read can add rows to the
    // emptied table.
    m_more->stop();
    m_reader.reset();
    m_model->clear();
    m_reader = std::make_unique<Outcomes::OutNowReader>(CodeMod::CreateDataFolderPathname(QString()), CodeMod::Today());
    // The first screen, and whatever else arrives in the first moment.
    readOn(50);
}

void frmOutNow::readOn(int budgetMs)
{
    if (!m_reader)
        return;
    QElapsedTimer clock;
    clock.start();
    // At least one piece is read whatever the budget, so each slice makes progress. The clock is
    // checked only between pieces, so a slice can overrun by the length of one.
    do
        m_model->append(m_reader->next(PieceRows));
    while (!m_reader->atEnd() && clock.elapsed() < budgetMs);
    if (m_reader->atEnd())
        m_reader.reset();
    else
        m_more->start();
    showCount();
}

void frmOutNow::showCount()
{
    const int rows = m_model->rowCount();
    // One row gives "1 submission without an answer"; 512 rows with the reader still open give
    // "512 submissions without an answer so far...".
    QString text = CodeMod::Counted(rows, "submission", "submissions") + QStringLiteral(" without an answer");
    if (m_reader)
        text += QStringLiteral(" so far...");
    m_count->setText(text);
}

} // namespace Assoc
