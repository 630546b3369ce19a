#include "snapshot/SnapshotService.h"

#include "msgbox/MessageBox.h"
#include "settings/SnapshotSetting.h"
#include "widgets/MainWindow.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QPointer>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Snapshots {

namespace {

// The one worker of the program and what it came to. Only the main thread
// starts, joins and reports it; the worker writes `failure` and `done`.
struct Worker {
    std::thread thread;
    std::mutex lock;
    bool done = false;
    std::optional<QbxError> failure;
};
std::unique_ptr<Worker>& worker()
{
    static std::unique_ptr<Worker> w;
    return w;
}

const QString Title = QStringLiteral("Snapshot Failed");

QString dataFolder() { return QDir::cleanPath(CodeMod::CreateDataFolderPathname(QString())); }

// Joins the worker and tells its failure, once (unless `tell` is false).
void finishWorker(bool tell = true)
{
    std::unique_ptr<Worker> w = std::move(worker());
    if (!w)
        return;
    if (w->thread.joinable())
        w->thread.join();
    // The worker's failure is a notice in the main window: it ends while
    // the writer works on, and a box would take their keyboard.
    if (!w->failure || !tell)
        return;
    try {
        MainWindow::PostNotice(QStringLiteral("       ") + w->failure->description()
                                   + QStringLiteral(".\n       Your data files weren't changed.  A new snapshot is taken at the next start of "
                                                    "the program."),
                               Title);
    } catch (...) {
        // A notice; nothing depends on it.
    }
}

} // namespace

void StartInBackground()
{
    WaitForBackground();
    // Folder, count and time are read on the calling thread and copied into the lambda, so the
    // worker reads no settings.
    const QString folder = dataFolder();
    const int keep = Settings::SnapshotsKept();
    const QDateTime now = QDateTime::currentDateTime();
    auto w = std::make_unique<Worker>();
    Worker* raw = w.get();
    worker() = std::move(w);
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    raw->thread = std::thread([raw, folder, keep, now, app] {
        std::optional<QbxError> failure;
        // An exception leaving a thread function would call std::terminate, so whatever is thrown
        // is kept for the main thread.
        try {
            Take(folder, now, keep);
        } catch (...) {
            failure = currentError();
        }
        {
            std::lock_guard<std::mutex> guard(raw->lock);
            raw->failure = failure;
            raw->done = true;
        }
        // The main thread joins the worker and tells its result, unless
        // it has waited for it already.
        if (app)
            QMetaObject::invokeMethod(app, [raw] {
                // The Worker may be freed by now, so raw is compared before anything is read
                // through it.
                if (worker().get() == raw)
                    finishWorker();
            }, Qt::QueuedConnection);
    });
}

void WaitForBackground(bool tell) { finishWorker(tell); }

bool BackgroundRunning()
{
    // A worker that has ended but isn't joined yet counts as not running.
    Worker* w = worker().get();
    if (!w)
        return false;
    std::lock_guard<std::mutex> guard(w->lock);
    return !w->done;
}

Snapshot TakeNow(const QString& spare)
{
    WaitForBackground();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor takes the wait cursor off on return and on an exception, so TakeBefore's box
    // appears without it.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    return Take(dataFolder(), QDateTime::currentDateTime(), Settings::SnapshotsKept(), spare);
}

bool TakeBefore(const QString& what, const QString& spare)
{
    try {
        TakeNow(spare);
        return true;
    } catch (...) {
        const QbxError e = currentError();
        const int answer = MessageBox::MsgBox(QStringLiteral("       ") + e.description() + QStringLiteral(".\n       Go on with the ") + what
                                                  + QStringLiteral(" without a snapshot of your data files?"),
                                              MessageBox::vbYesNo, Title, QString(), 0, true,
                                              MessageBox::AlignLeft, MessageBox::Warning);
        return answer == MessageBox::vbYes;
    }
}

} // namespace Snapshots
