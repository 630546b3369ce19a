#pragma once
// The Notepad window: one free-text page kept in Notepad.txt of the data
// folder, shown in the printer font, with a toolbar (Save, Undo, Redo,
// Print, Help), a month calendar and two buttons that append its date.
#include <QDialog>
#include <array>

class QAction;
class QCalendarWidget;
class QLabel;
class QPushButton;
class QTextEdit;
class QToolBar;

namespace Personal {

class frmNotepad : public QDialog {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 2;

    // Opens the window modally (the Notepad command, start-up). A failure
    // is shown and the window goes.
    static void DisplayForm();
    // The window while it is open, else nullptr.
    static frmNotepad* instance();

    void MakeAdjustmentsToForm();
    // Writes the box's text to Notepad.txt; true when it was written. A
    // failure is raised; the changed flag then stays set.
    bool SaveDataToTheFile();
    // Prints the box's text with the printer margins.
    void PrintData();
    void HelpForThisForm();

    bool changed() const { return m_changed; }
    const QString& filePath() const { return m_path; }

    // Event handlers, public so that tests can drive them as a user would.
    void tlbNotepad_ButtonClick(const QString& key);
    void cmdInsertDate_Click(int index);

    void done(int result) override;

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    QToolBar* tlbNotepad = nullptr;
    QTextEdit* rtfBox = nullptr;
    QCalendarWidget* calMain = nullptr;
    std::array<QPushButton*, 2> cmdInsertDate{};
    // The toolbar's buttons by key ("Save", "Undo", "Redo", "Print", "Help").
    QAction* button(const QString& key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit frmNotepad(QWidget* parent = nullptr);
    void returnToTheText();
    ~frmNotepad() override;

    void openWindow();
    void GetDataFromTheFile();
    void placeControls();
    void setStrip(const QString& text);
    void rtfBox_Change();
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

    QString m_path;
    bool m_changed = false;
    bool m_loading = false;
    bool m_closing = false;
};

} // namespace Personal
