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
class NoticeBar;
class QbxError;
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

    // The bar above the child windows where work on a worker thread tells
    // what it came to.
    NoticeBar* noticeBar() const { return m_noticeBar; }

    // How work that ran on a worker thread tells the writer its outcome:
    // never in a box over the typing, but as a notice in the main window's
    // notice bar, which takes no keyboard focus and stays until closed
    // (NoticeBar.h). Without a main window (a window tested alone) the
    // notice goes to a box through base/Boxes.h.
    static void PostNotice(const QString& text, const QString& title = QString());
    // An error of such work: its description as a notice titled "Error";
    // the call sequence goes to the error trail on standard error.
    static void PostError(const QbxError& error);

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

    // Puts the notice bar above `mdi` as the window's central widget.
    void setCentralArea(QMdiArea* mdi);

    QMdiArea* m_mdi = nullptr;
    NoticeBar* m_noticeBar = nullptr;
    QToolBar* m_toolbar = nullptr;
    QList<QAction*> m_toolbarButtons;
    QList<QAction*> m_menuControls;
    QHash<QString, QAction*> m_items;
};
