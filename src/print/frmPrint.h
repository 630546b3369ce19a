#pragma once
// The report window: the selected records of a grid as a plain report,
// with or without their linked records, to print, save as text, or read
// back from a saved file. It fills the main window while it is open, and
// the main menus are locked meanwhile.
#include "print/ReportText.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

class QCheckBox;
class QGroupBox;
class QProgressBar;
class QPlainTextEdit;
class QTextDocument;
class QTimer;
class QToolBar;

namespace Views {
class DataGrid;
class DataSource;
} // namespace Views

namespace Printing {

class frmPrint : public QWidget {
    Q_OBJECT
public:
    // Opens the report of the grid's selected rows (record type 1 to 6,
    // caption of the window). No selected row: a message, no window.
    static void DisplayForm(Views::DataSource& dataControl, Views::DataGrid& grid, int typeOfRecords, const QString& caption);
    static frmPrint* instance();

    // Tests: the file the save and open dialogs return (an empty path is a
    // cancelled dialog); nullptr for the real dialogs.
    using FileChooser = std::function<QString(bool save, const QString& proposed)>;
    static void SetFileChooserForTesting(FileChooser chooser);

    // Composes the report anew from the grid's selected rows.
    void ComposeReport();
    void SaveReport();
    void OpenReport();
    // Prints the report; `fromKey` refuses an empty report (Ctrl+P).
    void PrintReport(bool fromKey);
    void ShowPrinterFontNote();
    void SetupDefaults();
    void HelpForThisForm();

    QToolBar* tlbPrint = nullptr;
    QPlainTextEdit* rtfBox = nullptr;
    QProgressBar* prgBar = nullptr;
    QGroupBox* fraControl = nullptr;
    std::array<QCheckBox*, 2> chkBox{};
    QTimer* tmrLoad = nullptr;
    // The report's tab stop in pixels.
    double tabStop() const { return m_tabStop; }
    // True while a report is being written into the box.
    bool composing() const { return m_composing; }
    const QString& reportPath() const { return m_path; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    // Made by DisplayForm as a child window of the main window.
    frmPrint();
    ~frmPrint() override;

private:
    void prepare(Views::DataSource& dataControl, Views::DataGrid& grid, int typeOfRecords, const QString& caption);
    void setBusy(bool busy);
    // The composition's steps on the window's thread: a piece of the report
    // appended as it arrives from the worker, and the end (with the
    // worker's error, if any).
    void showPiece(ReportPiece&& piece);
    void finishComposing(std::exception_ptr failure, std::unique_ptr<QTextDocument> whole);
    // Stops a composition under way and waits for its worker.
    void stopComposing();
    void applyDataFont();
    QString chooseFile(bool save, const QString& proposed);

    QPointer<Views::DataSource> m_source;
    QPointer<Views::DataGrid> m_grid;
    int m_type = Works;
    double m_tabStop = 0;
    bool m_prepared = false;
    bool m_composing = false;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    int m_columns = 0;
    QTextDocument* m_composed = nullptr; // the box's document once a report has been composed into it
    int m_generation = 0; // the composition under way; pieces of another are dropped
    bool m_menusLocked = false;
    QString m_path;
};

} // namespace Printing
