#pragma once
// The main window: the parent of every record window, with the menus and the
// toolbar that open windows or forward commands to the active child window.
#include "widgets/MainWindow.h"

#include <QStringList>
#include <functional>

class ChildCommands;
class QAction;
class QMdiArea;
class QMenu;
class QToolBar;
class QbxError;

class frmMain : public MainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    static frmMain* instance();

    // The start-up load, run once by the splash window's timer.
    void MainLoadProcedure();
    // Asks for a printer font and stores it in Printer.dat.
    void GetPrinterFont();
    // The first-run offer of the tutorial.
    void IntroduceTheInstructionBook();
    // Help topic of the main window.
    void HelpForThisForm();
    // Applies Misc.dat's toolbar and tool-tip settings.
    void SetToolbarState() override;
    void SetToolTipsDisplay() override;

    // Windows that arrive with other parts of the program register how they
    // open; a command whose window is not registered does nothing.
    using Opener = std::function<void()>;
    static void RegisterOpener(const QString& windowName, Opener opener);
    // The windows registered, by name, and their opening (as the menus open
    // them, without storing the active window's row).
    static QStringList RegisteredWindows();
    void openWindow(const QString& windowName);
    // Reminders at start-up: 2 checks for due reminders through this hook.
    static void RegisterDueReminderCheck(Opener check);

    // True when start-up failed and only Exit and Emergency Help are usable.
    bool startupFailed() const { return m_startupFailed; }
    // Windows of the program other than the main window and the help window.
    int otherLoadedWindows() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    QAction* addCommand(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key = {});
    QMenu* addMenu(QMenu* parent, const char* name, const QString& caption);
    void addSeparator(QMenu* menu, const char* name);
    // Every command that reads the data (opening a record window, a report,
    // the statistics, Out Now, an export...) stores the row being edited in
    // the active window first; false when a grid refused (it told why), and
    // the command does nothing.
    bool storeTheActiveWindow();
    void openWithTheRowStored(const QString& windowName);
    void sortAndOpen(int cfgIndex, const QString& field, const QString& windowName, const QString& trail);
    void forward(const QString& trail, const std::function<void(ChildCommands&)>& command);
    void instructionBook(const QString& trail);
    void toggleToolbar();
    void notepadCommand();
    void toggleMaintenanceColumns();
    void troubleshooting();
    void failStartup(const QbxError& error);
    void displayChanged();

    bool m_startupFailed = false;
};
