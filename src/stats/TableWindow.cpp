/*
 * Shows tables of figures in the tabs of a modal dialog, where they can be sorted, printed and
 * exported. A worker thread reads the figures and hands back a closure through the event queue, so
 * that widgets and models are touched on the window's thread alone. setTables then builds one
 * model and one view per table, and m_models, m_views and the tabs share one index. m_worker
 * doubles as the sign that a read is under way: it is joined and cleared once the result arrives.
 * m_stop is the one flag the destructor raises for the worker to see.
 */
#include "stats/TableWindow.h"

#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "base/Twips.h"
#include "exchange/frmExchange.h"
#include "msgbox/MessageBox.h"
#include "print/PrintMod.h"
#include "print/ReportText.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "widgets/MainWindow.h"
#include "widgets/ToolWindow.h"

#include <QApplication>
#include <optional>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Stats {

// ---------------------------------------------------------------- model

TableModel::TableModel(std::shared_ptr<Table> table, QObject* parent) : QAbstractTableModel(parent), m_table(std::move(table)) {}

// A valid parent is a cell, and cells have no children in a flat table, hence 0.
int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_table->rowCount(); }

int TableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_table->columnCount(); }

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_table->text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return m_table->columns().at(index.column()).kind == Kind::Number ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                          : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// Row headings number the places shown, from 1, so they stay 1, 2, 3 down the side whatever the
// sort.
QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_table->columnCount() ? m_table->columns().at(section).caption : QString();
    return section + 1;
}

void TableModel::sort(int column, Qt::SortOrder order)
{
    // A table of a million works takes a moment or two.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor puts the cursor back on every way out, an exception from the sort included.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Views hold their current cell and selection as persistent indexes. Each one's row of the
    // figures is noted under the old order, then looked up under the new, so the selection follows
    // its work. If shown row 2 is figures row 7 and the sort moves that to the top, the index goes
    // from 2 to 0. Reading the sources after the sort would give the wrong rows.
    QList<int> sources;
    for (const QModelIndex& i : before)
        sources << m_table->sourceRow(i.row());
    m_table->sort(column, order);
    QModelIndexList after;
    for (int k = 0; k < before.size(); ++k)
        after << index(m_table->rowOf(sources[k]), before[k].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---------------------------------------------------------------- window

TableWindow::TableWindow(const QString& objectName, const QString& caption, int helpTopic)
    : QDialog(MainWindow::instance(), Qt::Dialog | Qt::FramelessWindowHint), m_caption(caption), m_helpTopic(helpTopic)
{
    setObjectName(objectName);
    CodeMod::BuildToolWindowFrame(this, lblControlBar, cmdExit);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(12, 34, 12, 12);
    body->setSpacing(8);
    m_middle = new QHBoxLayout;
    tabTables = new QTabWidget(this);
    tabTables->setObjectName(QStringLiteral("tabTables"));
    // The tables in the program's usual colours, not the frame's white on grey.
    QPalette tabs = tabTables->palette();
    tabs.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    tabs.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    tabTables->setPalette(tabs);
    m_middle->addWidget(tabTables, 1);
    body->addLayout(m_middle, 1);
    lblStatus = new QLabel(QStringLiteral("Reading..."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    body->addWidget(lblStatus);

    auto* buttons = new QHBoxLayout;
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a QDialog are autoDefault from the start, so Enter pressed in a table could
        // otherwise set off one of them.
        b->setAutoDefault(false);
        CodeMod::ApplyCommandButtonDefaults(b);
        return b;
    };
    cmdPrint = button("cmdPrint", QStringLiteral("&Print"));
    cmdExport = button("cmdExport", QStringLiteral("&Export..."));
    cmdHelp = button("cmdHelp", QStringLiteral("&Help"));
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdExport);
    buttons->addStretch(1);
    buttons->addWidget(cmdHelp);
    body->addLayout(buttons);
    // Both stay off until setTables has put tables in; after a read that failed outright they stay
    // off.
    cmdPrint->setEnabled(false);
    cmdExport->setEnabled(false);
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { CodeMod::CallForHelp(state().helpFilePath, m_helpTopic); });
    resize(CodeMod::TwipsToPixelsX(12500), CodeMod::TwipsToPixelsY(6500));
}

// The flag goes up before the join, so a read that polls stopping() can end early instead of being
// waited for in full. The join must come before the members go, because the worker uses this
// object; calls still queued for the window are dropped by QObject's own destructor.
TableWindow::~TableWindow()
{
    m_stop = true;
    if (m_worker && m_worker->joinable())
        m_worker->join();
}

void TableWindow::postFromWorker(std::function<void()> apply)
{
    QMetaObject::invokeMethod(
        this,
        [this, apply = std::move(apply)] {
            // Tested when the call runs, not when it is posted: a part that arrives as the window
            // closes, or once the read has been wound up, is dropped.
            if (!m_stop && m_worker)
                apply();
        },
        Qt::QueuedConnection);
}

Table& TableWindow::table(int index) const { return m_models.at(index)->table(); }

int TableWindow::currentTable() const { return tabTables->currentIndex(); }

void TableWindow::DisplayModal(const QString& procedure, const QString& sentence, bool showing, const QString& alreadyText,
                               const std::function<TableWindow*()>& make)
{
    // Declared outside the try so that the handler can hide the window and the last line delete
    // it. It is still null when the window was refused or `make` threw, and deleting null does
    // nothing.
    TableWindow* form = nullptr;
    try {
        withTrail(procedure, sentence, [&] {
            if (showing)
                throw QbxError(QbxError::InvalidProcedureCall, alreadyText);
            form = make();
            form->showModal();
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    delete form;
}

// exec() runs its own event loop, which is what delivers the worker's queued results while the
// window is up; it returns when the window closes.
void TableWindow::showModal()
{
    CodeMod::PlaceLabelControlBar(this, m_caption);
    CodeMod::CenterForm(this, 1.0);
    exec();
}

// Call it on the window's thread and with no read under way: replacing m_worker while its thread
// is still joinable would end the program. Nothing may escape the thread's function either, so an
// error from `read` is caught there and carried over as a value.
void TableWindow::readInBackground(std::function<std::function<void()>()> read, const QString& failure)
{
    lblStatus->setText(QStringLiteral("Reading..."));
    // Built here so that the worker has its own copy and needn't ask the widget for its name.
    const QString procedure = objectName() + QStringLiteral(".Form_Load");
    m_worker = std::make_unique<std::thread>([this, read = std::move(read), failure, procedure] {
        std::function<void()> apply;
        std::optional<QbxError> error;
        try {
            apply = read();
        } catch (...) {
            QbxError e = currentError();
            e.trail(procedure).sentence(failure, true);
            error = e;
        }
        // Queued, so it can't run before m_worker has been assigned above, however quickly the
        // read ends. Parts posted earlier by the same thread are delivered first.
        QMetaObject::invokeMethod(
            this,
            [this, apply, error] {
                // Comes before `apply`, so reading() is already false when the figures go in, and
                // also when the read failed.
                readingDone();
                // What the worker came to is told without a box, which
                // would take the keyboard from wherever the writer is.
                if (error) {
                    lblStatus->setText(QStringLiteral("The figures couldn't be read."));
                    MainWindow::PostError(*error);
                    return;
                }
                try {
                    apply();
                } catch (...) {
                    MainWindow::PostError(currentError().trail(objectName() + QStringLiteral(".Form_Load")));
                }
            },
            Qt::QueuedConnection);
    });
}

// The worker posts its result as its last act, so this join hardly waits.
void TableWindow::readingDone()
{
    if (m_worker) {
        m_worker->join();
        m_worker.reset();
    }
}

void TableWindow::setTables(const QList<std::shared_ptr<Table>>& tables)
{
    // Tables that replace the ones shown (the whole figures after the first
    // ones) keep what the writer chose in them: the tab in front, and in each
    // table its sort and its current row, found again by its key.
    struct Choice {
        QString title;
        int sortColumn = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        // None if the table had no current cell, as when it had no rows.
        std::optional<QString> key;
        int column = 0;
    };
    QList<Choice> chosen;
    const int front = tabTables->currentIndex();
    for (int i = 0; i < m_models.size(); ++i) {
        const Table& t = m_models[i]->table();
        Choice c{t.title(), t.sortColumn(), t.sortOrder(), std::nullopt, 0};
        const QModelIndex current = m_views[i]->currentIndex();
        if (current.isValid()) {
            c.key = t.key(t.sourceRow(current.row()));
            c.column = current.column();
        }
        chosen << c;
    }
    // removeTab only takes the page out of the tabs, so the view is deleted by hand. The views go
    // before the models they show, and the choices above are gathered before either.
    while (tabTables->count() > 0) {
        QWidget* page = tabTables->widget(0);
        tabTables->removeTab(0);
        delete page;
    }
    qDeleteAll(m_models);
    m_models.clear();
    m_views.clear();
    for (int i = 0; i < tables.size(); ++i) {
        auto* model = new TableModel(tables[i], this);
        auto* view = new QTableView(tabTables);
        // The title is copied first because remove() changes the string in place; "Work Types"
        // would give "tblWorkTypes".
        view->setObjectName(QStringLiteral("tbl") + QString(tables[i]->title()).remove(QLatin1Char(' ')));
        view->setModel(model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setWordWrap(false);
        view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
        view->horizontalHeader()->setSortIndicatorShown(true);
        // Turning sorting on sorts at once by the column the indicator marks. With -1 that leaves
        // the figures in their own order.
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        view->setSortingEnabled(true);
        // The widths from the headings and the first rows (a million rows
        // are never measured).
        view->horizontalHeader()->setResizeContentsPrecision(50);
        view->resizeColumnsToContents();
        tabTables->addTab(view, tables[i]->title());
        // Connected after setModel, which makes the selection model, and before setCurrentIndex
        // below, so a derived window also hears of the first row chosen. The row passed on is that
        // of the figures, not the place shown.
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, i, model](const QModelIndex& current) {
            currentRowChanged(i, current.isValid() ? model->table().sourceRow(current.row()) : -1);
        });
        m_models << model;
        m_views << view;
        // A choice is carried over only to the table at the same place with the same title.
        const Choice* was = i < chosen.size() && chosen[i].title == tables[i]->title() ? &chosen[i] : nullptr;
        // -1 means the table was never sorted. The sort is restored before the row is looked for,
        // as the search below yields a place in the order shown.
        if (was && was->sortColumn >= 0 && was->sortColumn < model->columnCount())
            view->sortByColumn(was->sortColumn, was->order);
        // The first row is the fallback when there was no choice or its key is gone; an empty
        // table gets no current cell.
        int row = model->rowCount() > 0 ? 0 : -1;
        int column = 0;
        if (was && was->key) {
            const Table& t = model->table();
            for (int r = 0; r < t.rowCount(); ++r)
                if (t.key(t.sourceRow(r)) == *was->key) {
                    row = r;
                    // Held to the last column if the new table is narrower: column 6 of a table of
                    // 5 becomes 4.
                    column = std::min(was->column, model->columnCount() - 1);
                    break;
                }
        }
        if (row >= 0) {
            view->setCurrentIndex(model->index(row, column));
            view->scrollTo(model->index(row, column));
        }
    }
    // The first call finds no tab in front (-1), and a tab past the new count is not asked for.
    if (front >= 0 && front < tabTables->count())
        tabTables->setCurrentIndex(front);
    cmdPrint->setEnabled(true);
    cmdExport->setEnabled(true);
}

void TableWindow::currentRowChanged(int, int) {}

// Prints from a text box that is never shown. False stands for a cancelled print and for an error
// alike, but the error has been displayed by then.
bool TableWindow::cmdPrint_Click()
{
    try {
        return withTrail(objectName() + QStringLiteral(".cmdPrint_Click"), QStringLiteral("The ''") + m_caption + QStringLiteral("'' couldn't be printed."), [&] {
            QList<const Table*> tables;
            QList<QStringList> captions;
            for (TableModel* m : m_models) {
                tables << &m->table();
                captions << m->table().captions();
            }
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Unwinding restores the cursor before the handler runs, so the error box doesn't
            // appear under the wait cursor.
            struct Restore {
                ~Restore() { QApplication::restoreOverrideCursor(); }
            } restore;
            // The printer's font and a tab stop past the widest caption, as
            // the report window sets its box.
            QTextEdit box;
            PrintMod::SetRTFBoxFont(&box);
            // Measured in the box's font, so the font has to be set first.
            box.setTabStopDistance(Printing::TabStopPixels(box.font(), captions));
            box.setPlainText(ReportText(m_caption, CodeMod::Today(), tables));
            return PrintMod::PrintRTF(&box);
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        return false;
    }
}

// Works on the table in front alone, in its present order. The path is asked for before the wait
// cursor goes up, and an empty path means the choice was cancelled.
bool TableWindow::cmdExport_Click()
{
    const int index = currentTable();
    if (index < 0 || index >= m_models.size())
        return false;
    const Table& t = table(index);
    const QString name = m_caption + QStringLiteral(" - ") + t.title() + QStringLiteral(".csv");
    const QString path = Exchange::ChooseCsvFileToWrite(this, QDir::home().filePath(name), QStringLiteral("Export ''") + t.title() + QStringLiteral("'' As"));
    if (path.isEmpty())
        return false;
    try {
        withTrail(objectName() + QStringLiteral(".cmdExport_Click"), QString(), [&] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct Restore {
                ~Restore() { QApplication::restoreOverrideCursor(); }
            } restore;
            t.writeCsv(path);
        });
        // The count is grouped as the user's locale does it: 1 gives "1 row", 0 gives "0 rows",
        // and 12500 gives "12,500 rows" in US English.
        lblStatus->setText(QLocale().toString(t.rowCount()) + (t.rowCount() == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"))
                           + QStringLiteral(" of ''") + t.title() + QStringLiteral("'' written to ") + QDir::toNativeSeparators(path)
                           + QLatin1Char('.'));
        return true;
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        return false;
    }
}

} // namespace Stats
