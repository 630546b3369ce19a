#pragma once
// What Tools > Market Statistics and Tools > Ledger share: a modal tool
// window (title strip, "X") with its tables in tabs, each sorted by a click
// on a column's heading (again for the other way), and the commands Print
// (every table, laid out as the record reports are, through PrintMod) and
// Export (the table in front, as a CSV file as File > Export writes one).
//
// The figures are read on a worker thread while the window shows
// "Reading..."; a window may show a first part while the rest is read, and
// the whole is put in when it is all read. Closing the window asks a read
// under way to stop and waits for it (a read stops between its pieces).
#include "stats/StatsTable.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;
class QHBoxLayout;

namespace Stats {

// The rows of a Table for a view; a click on a heading sorts the table.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(std::shared_ptr<Table> table, QObject* parent = nullptr);
    Table& table() const { return *m_table; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    std::shared_ptr<Table> m_table;
};

class TableWindow : public QDialog {
    Q_OBJECT
public:
    ~TableWindow() override;

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdHelp = nullptr;
    QTabWidget* tabTables = nullptr;
    QLabel* lblStatus = nullptr;

    // True until the figures are in (or their read failed).
    bool reading() const { return m_worker != nullptr; }
    int tableCount() const { return int(m_views.size()); }
    QTableView* view(int index) const { return m_views.at(index); }
    Table& table(int index) const;
    // The table in front.
    int currentTable() const;

    // Prints every table; false when the user cancelled the choice of a
    // PDF file. Errors are shown.
    bool cmdPrint_Click();
    // Writes the table in front to a CSV file the user chooses; false when
    // the choice was cancelled. Errors are shown.
    bool cmdExport_Click();

protected:
    TableWindow(const QString& objectName, const QString& caption, int helpTopic);

    // Runs `read` on a worker thread. What it returns runs on the window's
    // thread when it is done (it puts the figures in); an error it raises
    // is shown with `failure` as its sentence and the window stays empty.
    void readInBackground(std::function<std::function<void()>()> read, const QString& failure);
    // For the worker: true once the window is closing (the read may stop
    // early: what it returns is not put in).
    bool stopping() const { return m_stop; }
    // For the worker: runs `apply` on the window's thread (a first part of
    // the figures put in while the rest is read).
    void postFromWorker(std::function<void()> apply);
    // The tables shown, in tabs, replacing any shown before.
    void setTables(const QList<std::shared_ptr<Table>>& tables);
    // Called when the current row of a table changes (the row of its
    // figures, -1 for none).
    virtual void currentRowChanged(int table, int sourceRow);

    // The shared steps of DisplayForm: the strip's caption, the place, the
    // read started, then the window shown until it is closed.
    void showModal();
    // A DisplayForm whole: refuses a second window (`showing`, told with
    // `alreadyText`), makes the window and starts its read (`make`), shows
    // it until it is closed, then deletes it. An error is shown with the
    // trail line `procedure` and the sentence `sentence`.
    static void DisplayModal(const QString& procedure, const QString& sentence, bool showing, const QString& alreadyText,
                             const std::function<TableWindow*()>& make);

    QHBoxLayout* m_middle = nullptr; // the tabs, and what a window adds beside them
    QString m_caption;

private:
    void readingDone();
    int m_helpTopic = 0;
    QList<QTableView*> m_views;
    QList<TableModel*> m_models;
    std::unique_ptr<std::thread> m_worker;
    std::atomic<bool> m_stop{false};
};

} // namespace Stats
