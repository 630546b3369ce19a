#include "widgets/Help.h"

#include "base/Boxes.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/frmHelp.h"

#include <QApplication>
#include <QWidget>

namespace CodeMod {

void CreateHelpPathname()
{
    withTrail("CodeMod.CreateHelpPathname", QStringLiteral("The error will prevent display of the ''help'' file."),
              [] { state().helpFilePath = CreateAppPathname(QStringLiteral("Qbx.hlp")); });
}

void CallForHelp(const QString& helpFile, int context)
{
    try {
        // No book named (a message box without a help topic): nothing to show.
        if (helpFile.isEmpty())
            return;
        frmHelp* window = frmHelp::obtain();
        if (window->openBook(helpFile))
            window->showContext(context);
        window->present();
    } catch (...) {
        QbxError error = currentError();
        error.trail(QStringLiteral("CodeMod.CallForHelp"));
        Boxes::ShowError(error);
    }
}

void CloseTheHelpWindow()
{
    try {
        const QString title = QString::fromLatin1(HelpWindowTitle);
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            if (w->isWindow() && w->isVisible() && w->windowTitle() == title) {
                w->close();
                return;
            }
        }
    } catch (...) {
        QbxError error = currentError();
        error.trail(QStringLiteral("CodeMod.CloseTheHelpWindow"));
        error.sentence(QStringLiteral("The program was attempting to ''close'' a help window."), true);
        Boxes::ShowError(error);
    }
}

// The three menu-level requests raise their errors to the menu command,
// which puts its own trail line in front and shows them.

void ShowHelpContents(const QString& helpFile)
{
    frmHelp* window = frmHelp::obtain();
    window->openBook(helpFile);
    window->showContents();
    window->present();
}

void ShowHelpSearch(const QString& helpFile)
{
    frmHelp* window = frmHelp::obtain();
    window->openBook(helpFile);
    window->present();
    window->showIndex();
}

void ShowHelpOnHelp()
{
    frmHelp* window = frmHelp::obtain();
    // Open the book too (when the program knows where it is), so that the
    // Contents and Index tabs work from this page.
    if (!window->bookIsOpen() && !state().helpFilePath.isEmpty())
        window->openBook(state().helpFilePath);
    window->showHelpOnHelp();
    window->present();
}

} // namespace CodeMod
