#pragma once
// The Reminders window: dated notes to oneself. The list page shows every
// reminder of Reminder.mdb in date order with a last "[AddNew]" row; the
// date page, reached by opening a row, shows a month calendar, the date and
// the title and subject of one reminder, and adds or changes it.
#include <QDate>
#include <QDialog>
#include <memory>

class QCalendarWidget;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace Personal {

class ReminderBook;

class frmReminders : public QDialog {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 2;

    // Opens the window modally on the list page (the menu command, start-up
    // setting 1, a due reminder). A failure is shown and the window goes.
    static void DisplayForm();
    // Start-up setting 2: opens the window when a reminder falls on today,
    // otherwise shows nothing. A failure is shown; start-up goes on.
    static void CheckForDueReminders();
    // The window while it is open, else nullptr.
    static frmReminders* instance();

    void MakeAdjustmentsToForm();
    void HelpForThisForm();
    bool datePageShowing() const;
    bool adding() const { return m_adding; }
    bool changed() const { return m_changed; }

    // Event handlers, public so that tests can drive them as a user would.
    void lvwBox_DblClick();
    void cmdAccept_Click();
    void cmdCancel_Click();
    void cmdReset_Click();
    void cmdHelp_Click();
    void calMain_Click();
    void calMain_AfterUpdate();
    void loadFirstReminderOn(const QDate& day);
    void DeleteReminder();

    void done(int result) override;

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdHelp = nullptr;
    QStackedWidget* pages = nullptr;
    QFrame* fraListView = nullptr;
    QFrame* fraCalendar = nullptr;
    QTreeWidget* lvwBox = nullptr;
    QCalendarWidget* calMain = nullptr;
    QLineEdit* txtReminderDate = nullptr;
    QTextEdit* rtfTitle = nullptr;
    QTextEdit* rtfSubject = nullptr;
    QPushButton* cmdAccept = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdReset = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmReminders(QWidget* parent = nullptr);
    ~frmReminders() override;

    void UpdateViewBox(int rowToSelect);
    void SetCalendarTodaysDate();
    void PresetCalendar(const QDate& day);
    void ShowCalendarDate();
    void SetFontAndLinkRTFBoxes();
    void showBoxes(const QString& title, const QString& subject);
    void showListPage();
    void showDatePage();
    bool BoxesAreFilled();
    bool SaveReminder();
    bool handleKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers);
    void openWindow();

    std::unique_ptr<ReminderBook> m_book;
    bool m_adding = false;
    bool m_changed = false;
    // Set while the program itself fills the boxes or sets the calendar.
    bool m_loading = false;
    QDate m_dateBeforeClick;
    // The key of the reminder the date page works on (0 for none).
    qint64 m_current = 0;
};

} // namespace Personal
