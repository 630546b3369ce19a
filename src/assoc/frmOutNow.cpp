#include "assoc/frmOutNow.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "datastore/Outcomes.h"
#include "grid/RecordSet.h"
#include "msgbox/MessageBox.h"
#include "widgets/MainWindow.h"

#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <deque>
#include <limits>
#include <string>
#include <new>

namespace Assoc {

// The rows that have arrived, as the table shows them. A list of a million
// rows is held as a few integers a row: the titles one after another in one
// UTF-8 buffer (a row keeps where its title ends), each market name once
// (a row keeps its place), the date sent as a day number. The rows and the
// titles are kept in blocks (std::deque) so that growing them never copies
// what is held into a second, larger block.
class OutNowModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const captions[] = {"Days Out", "Title", "Market", "Sent"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return QString::fromLatin1(captions[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= m_rows.size())
            return {};
        const Row& o = m_rows[size_t(index.row())];
        if (role == Qt::TextAlignmentRole && index.column() == 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return o.daysOut >= 0 ? QString::number(o.daysOut) : QString();
        case 1: {
            const size_t begin = index.row() > 0 ? m_rows[size_t(index.row()) - 1].titleEnd : 0;
            const std::string title(m_titles.begin() + qsizetype(begin), m_titles.begin() + qsizetype(o.titleEnd));
            return QString::fromUtf8(title.data(), qsizetype(title.size()));
        }
        case 2:
            return m_names.at(o.name);
        default:
            return Views::RecordSet::displayText(o.sent == NoDate ? QDate() : QDate::fromJulianDay(o.sent), dbDate);
        }
    }
    void clear()
    {
        beginResetModel();
        m_rows = {};
        m_titles = {};
        m_names = {};
        m_nameAt = {};
        endResetModel();
    }
    void append(const QList<Outcomes::OutRow>& rows)
    {
        if (rows.isEmpty())
            return;
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size()) + int(rows.size()) - 1);
        for (const Outcomes::OutRow& r : rows) {
            const QByteArray title = r.title.toUtf8();
            m_titles.insert(m_titles.end(), title.cbegin(), title.cend());
            if (m_titles.size() > std::numeric_limits<quint32>::max())
                throw std::bad_alloc(); // a row keeps 32 bits of where its title ends
            auto name = m_nameAt.constFind(r.market);
            if (name == m_nameAt.cend()) {
                name = m_nameAt.insert(r.market, quint32(m_names.size()));
                m_names << r.market;
            }
            const qint64 day = r.submission.sent.isValid() ? r.submission.sent.toJulianDay() : qint64(NoDate);
            m_rows.push_back(Row{quint32(m_titles.size()), *name, qint32(day), qint32(r.daysOut)});
        }
        endInsertRows();
    }

private:
    static constexpr qint32 NoDate = std::numeric_limits<qint32>::min();
    struct Row {
        quint32 titleEnd; // where the title ends in m_titles (it begins where the row before's ends)
        quint32 name;     // its place in m_names
        qint32 sent;      // the date sent as a Julian day; NoDate without one
        qint32 daysOut;
    };
    std::deque<Row> m_rows;
    std::deque<char> m_titles;
    QStringList m_names;
    QHash<QString, quint32> m_nameAt;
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
    QString text = CodeMod::Counted(rows, "submission", "submissions") + QStringLiteral(" without a final answer");
    if (m_reader)
        text += QStringLiteral(" so far...");
    m_count->setText(text);
}

} // namespace Assoc
