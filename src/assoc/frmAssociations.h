#pragma once
// The associations of one work: the markets (and contacts at them) it was
// offered to, the resources tied to it, and its comments pad. Opened by a
// double-click on a work in the Current or Historical works window; fills
// the main window over the works window. A historical work's associations
// can only be looked at.
#include "widgets/ChildCommands.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QUrl;

namespace Assoc {

using Views::DataGrid;
using Views::DataSource;

// Why a date sent after its answer date, or an answer date before its date
// sent, is refused (`typingSent`: the date sent was typed), the dates in
// the writer's order.
QString DatesOutOfOrderText(const QDate& sent, const QDate& answered, bool typingSent);

class frmAssociations : public QWidget, public ChildCommands {
    Q_OBJECT
public:
    enum class Mode { Current = 1, Historical = 2 };
    // Outcomes: the outcome columns beside the market associations (one row
    // for each, in the same order), shown when the file has them.
    enum class ActiveGrid { None = 0, Markets = 1, Resources = 2, Outcomes = 3 };

    explicit frmAssociations(QWidget* parent = nullptr);
    ~frmAssociations() override;

    // Opens the window for the work `recordNumber` whose title is `title`.
    // An associations window already open is closed first (with its
    // question about unsaved comments).
    static void DisplayForm(const QString& title, const QString& recordNumber);
    static frmAssociations* instance();

    // Hooks for the report and labels windows: data source, grid, record
    // type (2 market associations, 3 resource associations) and, for the
    // report, its caption. Without one, the command does nothing.
    using Report = std::function<void(DataSource& source, DataGrid& grid, int recordType, const QString& caption)>;
    using Labels = std::function<void(DataSource& source, DataGrid& grid, int recordType)>;
    static void SetReportHook(Report hook);
    static void SetLabelsHook(Labels hook);
    // Tests: what opens a withdrawal e-mail ("mailto:") in place of the
    // system's handler; nullptr for the real one.
    static void SetMailOpenerForTesting(std::function<bool(const QUrl&)> opener);

    Mode mode() const { return m_mode; }
    ActiveGrid activeGrid() const { return m_active; }
    const QString& workTitle() const { return m_title; }
    const QString& workKey() const { return m_key; }
    bool commentsChanged() const { return m_commentsChanged; }
    // Writes the pad to the work's comments file; an empty pad is written
    // only when the user agrees. False when nothing was written; raises
    // QbxError when the file can't be written.
    bool SaveComments();

    DataGrid* marketGrid() const { return m_dbgMktAssoc; }
    DataGrid* resourceGrid() const { return m_dbgResAssoc; }
    DataSource* marketSource() const { return m_datMktAssoc; }
    DataSource* resourceSource() const { return m_datResAssoc; }
    DataGrid* outcomeGrid() const { return m_dbgOutcomes; }
    DataSource* outcomeSource() const { return m_datOutcomes; }
    QPlainTextEdit* commentsPad() const { return m_rtfBox; }
    QPushButton* createButton(int index) const { return index == 0 ? m_cmdButton0 : m_cmdButton1; }
    QPushButton* updateCommentsButton() const { return m_cmdUpdateComments; }
    QFrame* readOnlyNote() const { return m_fraEditMsg; }

    // The two Create buttons (0 market, 1 resource) and the comments button.
    void cmdButton_Click(int index);
    void cmdUpdateComments_Click();

    // Forwarded commands.
    void PrintData() override;
    void PrintLabels() override;
    void Undo() override;
    void Redo() override;
    void RestoreRecord() override;
    void SaveGridParameters() override;
    void HelpForThisForm() override;
    bool StoreEdits() override;

    static constexpr int MarketFieldCount = 7;
    static constexpr int ResourceFieldCount = 5;
    static constexpr int DelayMilliseconds = 200;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Display(const QString& title, const QString& recordNumber);
    void MakeAdjustmentsToForm();
    void wireGrid(DataGrid& grid, DataSource& source, ActiveGrid which);
    void wireOutcomeGrid();
    // Opens the outcome columns (nothing when the file has none).
    void loadOutcomes();
    // Reads the outcome rows again after the market rows changed.
    void reloadOutcomesLater();
    // The market grid gives the outcome columns the right part of its place.
    void placeOutcomeGrid();
    void followRow(DataGrid& from, DataGrid& to);
    // A date sent typed into a market association's row (not yet stored).
    struct SentChange {
        qint64 association = 0; // its Record Number
        QDate before;           // the date stored until now
    };
    // The check of a date sent typed into `row`: refused (and said why)
    // when the row's outcome was answered before it; otherwise the change
    // is noted for dateSentStored.
    bool sentDateRefused(int row, const QString& text);
    // After a changed date sent is stored: the rows are read again in their
    // order (the outcome rows beside them, an open Out Now anew) and the
    // work's Submitted follows a date the program wrote.
    void dateSentStored(const SentChange& change);
    static void reloadOutNow();
    // After an acceptance is stored: offers to mark the work's other
    // submissions without an answer Withdrawn, and to write to each market.
    void AcceptanceCascade(int row);
    void placeControls();
    void tmrDelay_Timer();
    // Stores both grids' edits (DataSource::storeEdits); false when refused.
    bool storeGridEdits();
    void gridFocused(ActiveGrid which);
    void gridClicked(ActiveGrid which);
    bool handleKey(QWidget* target, QKeyEvent* event);
    void padKey(QKeyEvent* event);
    void padLostFocus();
    void showAssociation(ActiveGrid which);
    DataGrid* gridOf(ActiveGrid which) const;
    DataSource* sourceOf(ActiveGrid which) const;
    ActiveGrid gridContaining(QWidget* widget) const;
    QString titleOrUntitled() const;

    Mode m_mode = Mode::Historical;
    ActiveGrid m_active = ActiveGrid::None;
    ActiveGrid m_beforeClick = ActiveGrid::None; // the active grid before the last grid change
    QString m_title;
    QString m_key;
    bool m_commentsChanged = false;
    bool m_menuToggled = false;
    bool m_loadingPad = false;

    DataSource* m_datMktAssoc = nullptr;
    DataSource* m_datResAssoc = nullptr;
    DataGrid* m_dbgMktAssoc = nullptr;
    DataGrid* m_dbgResAssoc = nullptr;
    DataSource* m_datOutcomes = nullptr;
    DataGrid* m_dbgOutcomes = nullptr;
    bool m_followingRow = false;
    bool m_reloadQueued = false;
    int m_acceptedRow = -1; // an acceptance typed, waiting for its row to be stored
    std::optional<SentChange> m_sentChange; // waiting for its row to be stored
    QPushButton* m_cmdButton0 = nullptr;
    QPushButton* m_cmdButton1 = nullptr;
    QPushButton* m_cmdUpdateComments = nullptr;
    QPlainTextEdit* m_rtfBox = nullptr;
    QFrame* m_fraEditMsg = nullptr;
    QLabel* m_lblEditMsg = nullptr;
    QTimer* m_tmrDelay = nullptr;
};

} // namespace Assoc
