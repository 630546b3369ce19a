#pragma once
// File > Export... and File > Import...: the windows over Exchange.h.
//
// Export writes one table, or every one, on a worker thread with a progress
// bar and a Cancel button: as CSV (every table: a file each in a folder) or
// as a spreadsheet workbook, .ods or .xlsx (every table: one workbook, a
// sheet each; SheetWriter.h). Import reads one CSV file into
// one table (or every exported file of a folder into its table), shows the
// rows as they will be stored and every row that would be refused, and
// then stores the good rows, or nothing, as the user chooses.
#include "exchange/Exchange.h"
#include "exchange/SheetWriter.h"
#include "exchange/SheetImport.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace Exchange {

// Tests: answers the window's choice of a file or folder (`save` true for a
// file to write, `folder` true for a folder) instead of the file dialog; an
// empty answer is a cancelled choice. nullptr restores the dialogs.
using PathChooser = std::function<QString(bool save, bool folder, const QString& suggested)>;
void SetPathChooserForTesting(PathChooser chooser);
// The choice of a CSV file to write (the file dialog, or the tests' chooser):
// its path, or an empty text when the user cancelled.
QString ChooseCsvFileToWrite(QWidget* parent, const QString& suggested, const QString& caption);

// What runs before an import writes its first row (the app takes a
// snapshot there); false stops the import before anything is written.
void SetBeforeImportHook(std::function<bool()> hook);

// The help book's topics of the two windows.
inline constexpr int HelpExport = 23200;
inline constexpr int HelpImport = 23300;

class frmExport : public QDialog {
    Q_OBJECT
public:
    static void DisplayForm();
    static frmExport* instance();
    ~frmExport() override;

    QComboBox* cboTable = nullptr;
    QComboBox* cboFormat = nullptr; // CSV, .ods or .xlsx (ExportFormat in its item data)
    QProgressBar* prgExport = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdExit = nullptr;

    // Starts the export of the chosen table(s); returns false when the user
    // cancelled the choice of a file or folder.
    bool startExport();
    bool running() const { return m_worker != nullptr; }
    ExportFormat format() const;

protected:
    void reject() override;

private:
    frmExport();
    void finished(const QString& message, const std::optional<QbxError>& failure);
    std::unique_ptr<std::thread> m_worker;
    std::atomic<bool> m_cancel{false};
};

// The mapping step of a spreadsheet of submissions: each column of the
// file beside the field it fills (guessed, or remembered for the same
// headers), the order of each date column, and each answer of the answer
// column in the file's words beside the program's answer it is taken as.
class frmSheetMapping : public QDialog {
    Q_OBJECT
public:
    frmSheetMapping(const SheetSurvey& survey, const SheetMapping& mapping, QWidget* parent = nullptr);
    ~frmSheetMapping() override;
    static frmSheetMapping* instance();

    QTableWidget* grdColumns = nullptr; // the file's column, its first values, the field it fills, its dates' order
    QTableWidget* grdAnswers = nullptr; // the file's answer, its rows, the program's answer
    QLabel* lblProblem = nullptr;
    QPushButton* cmdUse = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdExit = nullptr;
    QComboBox* fieldBox(int column) const;  // grdColumns' "Fills" of the file's column
    QComboBox* orderBox(int column) const;  // its "Dates"
    QComboBox* answerBox(int row) const;    // grdAnswers' "Taken as"
    SheetMapping mapping() const;           // as the window shows it

private:
    void fieldChanged(int column);
    void showAnswers();
    void check();
    SheetSurvey m_survey;
    SheetMapping m_mapping;
    int m_answerColumn = -1;
};

class frmImport : public QDialog {
    Q_OBJECT
public:
    static void DisplayForm();
    static frmImport* instance();
    ~frmImport() override;

    QComboBox* cboTable = nullptr;
    QPushButton* cmdChoose = nullptr;
    QLabel* lblFile = nullptr;
    QComboBox* cboSeparator = nullptr;
    QLabel* lblEncoding = nullptr;
    QLabel* lblSummary = nullptr;
    QTableWidget* grdPreview = nullptr;
    QListWidget* lstRefused = nullptr;
    QCheckBox* chkAgain = nullptr; // the rows the tables hold already are imported again
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdColumns = nullptr; // a spreadsheet of submissions: the mapping step again

    // The "Into:" choice of a spreadsheet of submissions (after the tables
    // and "All tables").
    static int SheetChoice();
    bool sheetChosen() const;

    // Chooses the file (or the folder, for all tables) and plans its import.
    bool chooseSource();
    // A spreadsheet of submissions: the mapping step; the import is planned
    // again when the mapping is used. False when it was cancelled.
    bool editMapping();
    // Stores the good rows; returns the rows stored.
    qint64 importGoodRows();

private:
    frmImport();
    void plan();
    void showPlans();
    void planSheet();
    void showSheetPlan();
    QList<ImportFile> m_sources;
    // A spreadsheet of submissions: the file, what its first read found,
    // the mapping in force and the plan made with it.
    QByteArray m_sheetBytes;
    std::optional<SheetSurvey> m_survey;
    SheetMapping m_mapping;
    std::optional<SheetPlan> m_sheet;
    QList<ImportPlan> m_plans; // one for each source
};

} // namespace Exchange
