#include "app/Ending.h"
#include "app/Startup.h"

#include "assoc/frmAssociations.h"
#include "base/QuitSignals.h"
#include "grid/PendingEdits.h"
#include "maint/MaintenanceWindow.h"
#include "msgbox/MessageBox.h"
#include "tools/Notepad.h"
#include "tools/frmNotepad.h"
#include "widgets/MainWindow.h"

#include <QApplication>
#include <QSessionManager>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace CodeMod {

namespace {

// Keeps what couldn't be stored in the recovery file. When even that fails
// (a full disk) the texts go to standard error, the last place left.
bool keep(const QList<Recovery::Entry>& entries)
{
    if (entries.isEmpty())
        return true;
    try {
        Recovery::Add(entries);
        return true;
    } catch (...) {
        std::fprintf(stderr, "Quillbox: the recovery file couldn't be written (%s); the text not stored follows.\n",
                     qPrintable(currentError().description()));
        for (const Recovery::Entry& e : entries)
            std::fprintf(stderr, "%s\n", qPrintable(Recovery::Describe(e)));
        return false;
    }
}

QString listOf(const QList<Recovery::Entry>& entries)
{
    QStringList lines;
    for (const Recovery::Entry& e : entries)
        lines << Recovery::Describe(e);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QList<Recovery::Entry> StoreEverythingTyped()
{
    MessageBox::Unattended quiet;
    QList<Recovery::Entry> refused = Views::StoreEveryGridsEdits();
    if (Personal::frmNotepad* notepad = Personal::frmNotepad::instance(); notepad && notepad->changed()) {
        bool saved = false;
        try {
            saved = notepad->SaveDataToTheFile();
        } catch (...) {
        }
        if (!saved)
            refused.append({QString(), notepad->windowTitle().isEmpty() ? QStringLiteral("Notepad") : notepad->windowTitle(),
                            QString(), QString(), Personal::PlainTextOf(*notepad->rtfBox->document())});
    }
    if (Assoc::frmAssociations* assoc = Assoc::frmAssociations::instance();
        assoc && assoc->commentsChanged() && assoc->mode() == Assoc::frmAssociations::Mode::Current) {
        bool saved = false;
        try {
            saved = assoc->SaveComments();
        } catch (...) {
        }
        const QString text = assoc->commentsPad()->toPlainText();
        if (!saved && !text.isEmpty())
            refused.append({QString(), assoc->windowTitle(), QStringLiteral("comments of ''") + assoc->workTitle() + QStringLiteral("''"),
                            QString(), text});
    }
    return refused;
}

bool CommitDataForLogout(const std::function<bool()>& mayAsk)
{
    const QList<Recovery::Entry> refused = StoreEverythingTyped();
    if (refused.isEmpty())
        return true;
    if (mayAsk && mayAsk()) {
        const int answer = MessageBox::MsgBox(
            QStringLiteral("      Some of what you typed can't be stored as it stands:\n\n") + listOf(refused)
                + QStringLiteral("\n\n      Yes keeps it in a recovery file, offered back at the next start, and lets the logout "
                                 "go on.  No goes back to it and stops the logout."),
            MessageBox::vbYesNo, QStringLiteral("Text Not Stored"), QString(), 0, true, MessageBox::AlignLeft,
            MessageBox::Ordinary);
        if (answer == MessageBox::vbNo)
            return false;
    }
    if (keep(refused))
        Views::DropEveryGridsEdits(); // kept: the grids can be left and closed
    return true;
}

namespace {
bool g_ending = false;
} // namespace

bool EndingRequested() { return g_ending; }

void EndAtSignal(int)
{
    if (g_ending)
        return;
    g_ending = true;
    {
        MessageBox::Unattended quiet;
        keep(StoreEverythingTyped());
        Views::DropEveryGridsEdits();
        // The windows close as the user closes them (releasing their
        // databases); a window that won't is left to the end of the program.
        try {
            Maintenance::CloseRecordWindows();
        } catch (...) {
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != MainWindow::instance())
                w->close();
        // Nobody saw the boxes of the ending: their texts go to standard error.
        for (const QString& text : std::as_const(quiet.texts))
            std::fprintf(stderr, "Quillbox, while ending: %s\n", qPrintable(text.simplified()));
    }
    if (QThread::currentThread()->loopLevel() <= 1) {
        QCoreApplication::exit(0); // Main returns, releasing the lock
        return;
    }
    // Inside a window's own event loop (a modal window, a box of the
    // start-up) the code that opened it would run on after it and could
    // open another: the program ends here instead, with everything stored
    // and its windows closed; the lock goes first.
    std::fflush(nullptr);
    ReleaseInstanceLock();
    ::_exit(0);
}

void InstallEndingHandlers()
{
    InstallQuitSignals(EndAtSignal);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager& manager) {
        const bool goOn = CommitDataForLogout([&manager] { return manager.allowsInteraction(); });
        if (!goOn)
            manager.cancel();
        manager.release();
    });
}

} // namespace CodeMod
