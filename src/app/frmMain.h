#pragma once
// The main window: the parent of every record window, with the menus and the
// toolbar that open windows or forward commands to the active child window.
#include <QHash>
#include <QMainWindow>
#include <functional>
#include <optional>

class ChildCommands;
class QAction;
class QMdiArea;
class QMenu;
class QToolBar;
class QbxError;

class frmMain : public QMainWindow {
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
    void SetToolbarState();
    void SetToolTipsDisplay();

    QMdiArea* mdiArea() const { return m_mdi; }
    QToolBar* toolbar() const { return m_toolbar; }
    // The 14 toolbar positions in order (spaces and separator included).
    const QList<QAction*>& toolbarButtons() const { return m_toolbarButtons; }
    // Every "mnu" control in the window's order (menus, commands, separators).
    const QList<QAction*>& menuControls() const { return m_menuControls; }
    // A menu control or toolbar button by name ("mnuEditFind", "tlbFind"...).
    QAction* item(const QString& name) const;
    // The active child window, if it takes commands.
    ChildCommands* activeChild() const;

    // Windows that arrive with other parts of the program register how they
    // open; a command whose window is not registered does nothing.
    using Opener = std::function<void()>;
    static void RegisterOpener(const QString& windowName, Opener opener);
    // Reminders at start-up: 2 checks for due reminders through this hook.
    static void RegisterDueReminderCheck(Opener check);

    // Test hook for the printer-font dialog: returns the chosen font, or
    // nothing when the user cancels. Without it the real dialog is shown.
    using FontChooser = std::function<std::optional<QFont>()>;
    static void SetFontChooser(FontChooser chooser);
    // The printer-font dialog, preset with `preset`: the font chosen, or
    // nothing when the user cancels.
    static std::optional<QFont> ChoosePrinterFont(const QFont& preset, QWidget* parent);
    // The "Printer Not Installed" warning: at start-up (no font can be
    // chosen yet) or from the Defaults window's Set Font.
    static QString PrinterNotInstalledText(bool atStartup);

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
    void openWindow(const QString& windowName);
    void sortAndOpen(int cfgIndex, const QString& field, const QString& windowName, const QString& trail);
    void forward(const QString& trail, const std::function<void(ChildCommands&)>& command);
    void instructionBook(const QString& trail);
    void toggleToolbar();
    void notepadCommand();
    void toggleMaintenanceColumns();
    void troubleshooting();
    void failStartup(const QbxError& error);
    void displayChanged();

    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    QList<QAction*> m_toolbarButtons;
    QList<QAction*> m_menuControls;
    QHash<QString, QAction*> m_items;
    bool m_startupFailed = false;
};
