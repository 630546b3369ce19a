#pragma once
// The Defaults window: the program's standing options (general switches,
// the printer font and margins, reminders at start-up, the external backup,
// browser and e-mail programs) and a view of each database's fields. It
// edits the in-memory Misc.dat and Printer.dat arrays and writes them, with
// DataFont.dat, when the user saves.
#include "settings/Defaults.h"

#include <QDialog>
#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace Settings {

class ProgramSearch;

class frmDefaults : public QDialog {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 2;
    enum Option { General = 0, Printer = 1, Reminders = 2, Backup = 3, Databases = 4, Browser = 5, Email = 6 };

    // Opens the window modally on the General frame (the Setup menu).
    static void DisplayForm();
    // Opens it on the Printer frame (Print Setup, the notepad, the report).
    static void SetupPrinterDefaults();
    // The window while it is open, else nullptr.
    static frmDefaults* instance();

    // Tests: the folders each search button walks (button 0 or 1) in place
    // of the system's volumes; nullptr for the real ones.
    using SearchRoots = std::function<QStringList(int button)>;
    static void SetSearchRootsForTesting(SearchRoots roots);

    void MakeAdjustmentsToForm();
    // Collects every frame's values, applies them and writes the three
    // files; true when the files were written.
    bool SaveDefaultsFormData();
    bool changed() const { return m_changed; }
    bool searching() const { return m_searching; }
    int selectedOption() const { return m_option; }
    // The frame shown (0 to 4).
    int visibleFrame() const;

    void done(int result) override;

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    QGroupBox* fraOptionButtons = nullptr;
    std::array<QPushButton*, 7> optDefault{};
    std::array<QPushButton*, 3> cmdButton{};
    std::array<QGroupBox*, 5> fraDisplay{};

    // General
    QCheckBox* chkWarnBeforeTransferring = nullptr;
    QCheckBox* chkShowNotepad = nullptr;
    QCheckBox* chkShowToolbar = nullptr;
    QCheckBox* chkAllowGridResizing = nullptr;
    QCheckBox* chkWarnBeforeDeleting = nullptr;
    QCheckBox* chkShowToolTips = nullptr;
    QCheckBox* chkMonitorStyle = nullptr;
    QSpinBox* spnSnapshotsKept = nullptr; // Settings::SnapshotsKept
    QComboBox* cboDateOrder = nullptr;    // Settings::StoredDateOrder

    // Printer
    QPushButton* cmdSetFont = nullptr;
    QLabel* lblPrinterFont = nullptr;
    std::array<QRadioButton*, 6> optMarginTop{};
    std::array<QRadioButton*, 6> optMarginLeft{};
    std::array<QRadioButton*, 6> optMarginRight{};
    std::array<QRadioButton*, 6> optMarginBottom{};

    // Reminders
    std::array<QRadioButton*, 3> optReminders{};

    // Backup, Browser, E-Mail
    QLineEdit* txtSuggestedProgram = nullptr;
    std::array<QRadioButton*, 3> optSuggestion{};
    QTreeWidget* lvwBox = nullptr;
    QProgressBar* prgBar = nullptr;
    QTimer* tmrProgressBar = nullptr;
    std::array<QPushButton*, 2> cmdFindProgram{};
    QPushButton* cmdCancelFind = nullptr;
    QLineEdit* txtPresentDefaultPathname = nullptr;

    // Databases
    QComboBox* cboDbNames = nullptr;
    QTreeWidget* lvwDbFields = nullptr;

    // The path chosen for each program in this session (empty until one
    // is picked from the list).
    QString chosenPath(ProgramKind kind) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmDefaults(QWidget* parent = nullptr);
    ~frmDefaults() override;
    static void Open(int option);

    void buildGeneralFrame();
    void buildPrinterFrame();
    void buildRemindersFrame();
    void buildProgramFrame();
    void buildDatabasesFrame();

    void optDefault_Click(int index);
    void cmdButton_Click(int index);
    void cmdSetFont_Click();
    void generalBox_Click(QCheckBox* box);

    void LoadGeneralFrame();
    void LoadMarginSettings();
    void LoadRemindersFrame();
    void LoadDatabasesFrame();
    void cboDbNames_Click();
    void GetValuesFromTheForm();
    void showPrinterFont();
    bool printerFontMissing();

    // The program frame.
    void UpdateProgramFrame(ProgramKind kind);
    void optSuggestion_Click(int index);
    void txtSuggestedProgram_Change();
    void cmdFindProgram_Click(int button);
    void cmdCancelFind_Click();
    void searchFinished(bool cancelled);
    void lvwBox_ItemClick(QTreeWidgetItem* item);
    void setSearchControlsEnabled(bool enabled);

    int m_option = General;
    bool m_changed = false;
    bool m_closing = false;
    // Set while values are put into the controls by the program, so that
    // only the user's own edits count as changes.
    bool m_loading = false;

    std::array<QButtonGroup*, 4> m_marginGroups{};
    QButtonGroup* m_remindersGroup = nullptr;
    QButtonGroup* m_suggestionGroup = nullptr;
    QButtonGroup* m_optionGroup = nullptr;

    ProgramKind m_programKind = ProgramKind::Backup;
    std::array<QString, 3> m_chosenPaths;
    QString m_searchName;
    bool m_searching = false;
    bool m_stop = false;
    ProgramSearch* m_search = nullptr;
    int m_found = 0;
};

} // namespace Settings
