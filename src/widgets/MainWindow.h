#pragma once
// The main window as the windows below app/ see it: the parent of every
// window, its MDI area, its menu commands and toolbar buttons by name, the
// active child window, and the printer-font question. app/frmMain is the one
// main window; it registers itself here when it is built.
#include <QFont>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <functional>
#include <optional>

class ChildCommands;
class QAction;
class QMdiArea;
class QToolBar;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The main window, or nullptr when none is built.
    static MainWindow* instance();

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

    // Applies Misc.dat's toolbar and tool-tip settings.
    virtual void SetToolbarState() = 0;
    virtual void SetToolTipsDisplay() = 0;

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

protected:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    QList<QAction*> m_toolbarButtons;
    QList<QAction*> m_menuControls;
    QHash<QString, QAction*> m_items;
};
