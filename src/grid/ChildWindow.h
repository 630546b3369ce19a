#pragma once
// Small helpers for the record windows that fill the main window: opening a
// window as the main window's frameless, maximised child (or finding the one
// already open), closing it with its frame, and showing an error that escaped
// from one of its event handlers.
#include "msgbox/MessageBox.h"
#include "base/QbxError.h"
#include "widgets/Layout.h"
#include "widgets/MainWindow.h"
#include "grid/DataGrid.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPixmap>
#include <QIcon>
#include <QAction>
#include <QPointer>
#include <memory>

namespace Views {

// The open window of type W, or null.
template <class W>
W* FindChildWindow()
{
    MainWindow* main = MainWindow::instance();
    return main ? main->findChild<W*>() : nullptr;
}

// Makes a window of type W as a frameless, maximised child of the main
// window, in a frame named after the window ("frmContactsFrame").
template <class W>
W* NewChildWindow()
{
    MainWindow* main = MainWindow::instance();
    if (!main)
        throw QbxError::objectNotSet();
    W* window = new W;
    // Maximised, the window's close button sits at the right end of the
    // main window's menu bar, where the user closes it. Its system menu
    // offers only Close (restoring or moving a window that fills the main
    // window has no use), under the program's icon. Ctrl+F4 closes the
    // window that holds the focus.
    QMdiSubWindow* sub = main->mdiArea()->addSubWindow(
        window, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    sub->setWindowIcon(QIcon(QStringLiteral(":/images/logo.png")));
    auto* menu = new QMenu(sub);
    QAction* close = menu->addAction(QStringLiteral("&Close"), sub, &QMdiSubWindow::close);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    sub->addAction(close); // the shortcut of a menu that is never shown would never fire
    sub->setSystemMenu(menu);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(window->objectName() + QStringLiteral("Frame"));
    sub->showMaximized();
    return window;
}

// Finds the open window of type W or makes one (NewChildWindow), then runs
// its Display().
template <class W>
W* OpenChildWindow()
{
    MainWindow* main = MainWindow::instance();
    if (!main)
        throw QbxError::objectNotSet();
    W* window = main->findChild<W*>();
    if (!window)
        window = NewChildWindow<W>();
    window->Display();
    return window;
}

// Closes a child window together with the frame that holds it. False when
// the window refused to close (it keeps something the user typed).
inline bool CloseChildWindow(QWidget* window)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        return sub->close();
    return window->close();
}

// Makes `window` (a child window of the main window) the modal layer over
// the child windows open under it: while it is open they can't be
// activated (Ctrl+Tab, a click), closed or changed; the first of them is
// active again once `window` has gone.
inline void HoldChildWindowsUnder(QWidget* window)
{
    MainWindow* main = MainWindow::instance();
    auto* own = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (!main || !own)
        return;
    QMdiArea* area = main->mdiArea();
    QList<QPointer<QMdiSubWindow>> held;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::ActivationHistoryOrder))
        if (sub != own && sub->isEnabled()) {
            sub->setEnabled(false);
            held.prepend(sub); // the most recently active first
        }
    auto released = std::make_shared<bool>(false);
    QObject::connect(area, &QMdiArea::subWindowActivated, own, [area, own, released](QMdiSubWindow* activated) {
        if (!*released && activated && activated != own && own->isVisible())
            area->setActiveSubWindow(own);
    });
    QObject::connect(window, &QObject::destroyed, area, [area, held, released] {
        *released = true;
        for (const QPointer<QMdiSubWindow>& sub : held)
            if (sub)
                sub->setEnabled(true);
        if (!held.isEmpty() && held.first())
            area->setActiveSubWindow(held.first());
    });
}

// Shows the error in flight at once, naming the handler that failed
// ("frmAddressbook.dbgContacts_BeforeColEdit"). Call inside a catch block.
inline void ShowHandlerError(const QString& handler)
{
    QbxError e = currentError();
    e.trail(handler);
    MessageBox::DisplayErrorMessage(e);
}

// Puts the search-results label at the window's left edge, under the grid,
// as wide as the window less 120 twips.
inline void PlaceSearchResultsLabel(QWidget& window, DataGrid& grid, QLabel& label)
{
    label.setGeometry(0, grid.geometry().bottom() + 1, window.width() - CodeMod::TwipsToPixelsX(120), label.height());
}

} // namespace Views
