#pragma once
// What the four maintenance windows share: a modal tool window without a
// system caption, dragged by its title strip, with the "X" button, a file
// list in report form, a row of buttons with "&Help", and the closing rule
// (the help window the program opened goes, the mouse pointer is normal).
#include <QDialog>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace Maintenance {

class MaintenanceWindow : public QDialog {
    Q_OBJECT
public:
    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdHelp = nullptr;
    QTreeWidget* lvwBox = nullptr;

    void MakeAdjustmentsToForm();
    void done(int result) override;

protected:
    MaintenanceWindow(const QString& objectName, int helpTopic);
    // A command button in the button row (left to right in call order).
    QPushButton* addButton(const QString& objectName, const QString& caption);
    // Titles and widths alternately, after the list has its size.
    void setColumns(const QVariantList& titlesAndWidths);
    // The rows' first column texts, one row each; row 1 selected.
    void setRows(const QStringList& names);
    // Shows an error of one of the window's handlers.
    static void showError(const QString& procedure, const QString& sentence, bool afterLineBreak = true);

    QVBoxLayout* m_body = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    int m_helpTopic = 0;
};

// Closes every record window of the main window so that no database file
// is held open by the program (each window first stores what the user
// typed). False when one refused to close; it has said why.
bool CloseRecordWindows();

// Called before the data files are changed as a whole (a compaction, a
// restore) with what is about to happen ("compaction", "restore"); the
// program installs the snapshot it takes then. False stops the change.
using BeforeChangeHook = std::function<bool(const QString& what)>;
void SetBeforeChangeHook(BeforeChangeHook hook);
bool BeforeChangingDataFiles(const QString& what);

} // namespace Maintenance
