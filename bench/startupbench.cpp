// qbxstartupbench [works] <program folder> [repeats]
//     The user's wait at start-up: the program's own start (CodeMod::
//     StartProgram, on a data folder made by `qbxbench generate`) from the
//     moment the splash window closes until the main window is idle (the
//     event loop is about to wait for the first time after the start-up
//     returned). The splash's own 1.9 s hold is not part of the span. Beside
//     it, in the same run, the floor: an empty main window of the same size
//     made and shown until the loop is idle. Each a median and [min-max] of
//     `repeats` runs (default $QBX_BENCH_REPEATS or 7), taken round by round.
//     Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "BenchSupport.h"
#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "datastore/frmCfg.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "app/Startup.h"
#include "app/frmMain.h"
#include "snapshot/SnapshotService.h"
#include "grid/ChildWindow.h"
#include "views/frmWorks.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QMainWindow>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Timing {
    double median = 0, min = 0, max = 0;
};

Timing summary(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Timing t;
    if (ms.empty())
        return t;
    const size_t n = ms.size();
    t.median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    t.min = ms.front();
    t.max = ms.back();
    return t;
}

QString shown(const Timing& t)
{
    return QStringLiteral("%1 [%2-%3]").arg(t.median, 0, 'f', 1).arg(t.min, 0, 'f', 1).arg(t.max, 0, 'f', 1);
}

// Runs the event loop until it is about to wait for more events: everything
// the start-up posted (showing, layout, painting, zero timers) is done.
void runUntilIdle()
{
    QEventLoop loop;
    QObject guard;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &guard,
                     [&loop] { loop.quit(); });
    loop.exec();
}

// Notes the moment the splash window hides (its close as the load begins).
class SplashWatch : public QObject {
public:
    QElapsedTimer clock;
    std::optional<qint64> closedAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !closedAt && watched->objectName() == QLatin1String("frmSplash")
            && watched->isWidgetType())
            closedAt = clock.nsecsElapsed();
        return false;
    }
};


// A year of reminders ahead, none due today, as a writer keeps them.
void fillReminders(int count)
{
    const QString file = QStringLiteral("Reminder.mdb");
    Engine::Database db(CodeMod::CreateDataFolderPathname(file), Engine::Database::OpenMode::ReadWrite);
    const QString table = Engine::quoteIdentifier(Schema::TableNameFor(file));
    Engine::Transaction t(db);
    db.exec(QStringLiteral("DELETE FROM ") + table);
    Engine::Statement s = db.prepare(QStringLiteral("INSERT INTO ") + table
                                     + QStringLiteral(" (IndexDate, TitleField, SubjectField) VALUES (?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        s.reset();
        s.bindAll({QDate::currentDate().addDays(1 + i % 365), QStringLiteral("Reminder %1").arg(i),
                   QStringLiteral("Send the revised manuscript to the market, number %1").arg(i)});
        s.run();
    }
    t.commit();
}

// One start of the program; returns the span from the splash's close to
// the idle main window in ms, or a negative value on a failed start.
double timedStart(QSize* mainSize)
{
    SplashWatch watch;
    qApp->installEventFilter(&watch);
    watch.clock.start();
    std::unique_ptr<frmMain> main = CodeMod::StartProgram();
    if (!main || main->startupFailed() || !watch.closedAt) {
        qApp->removeEventFilter(&watch);
        return -1;
    }
    runUntilIdle();
    const qint64 idleAt = watch.clock.nsecsElapsed();
    qApp->removeEventFilter(&watch);
    if (mainSize)
        *mainSize = main->size();
    main.reset();
    CodeMod::ReleaseInstanceLock();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    return double(idleAt - *watch.closedAt) / 1e6;
}

// The floor: an empty main window of the program's size, made and shown
// until the loop is idle.
double floorStart(const QSize& size)
{
    QElapsedTimer clock;
    clock.start();
    auto w = std::make_unique<QMainWindow>();
    w->resize(size);
    w->show();
    runUntilIdle();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    w.reset();
    QApplication::processEvents();
    return ms;
}

// The works window opened from the toolbar the moment the start-up
// returned; ms until its grid has rows.
double worksWindowRows(frmMain& main)
{
    QElapsedTimer clock;
    clock.start();
    main.item(QStringLiteral("tlbC"))->trigger();
    for (;;) {
        QApplication::processEvents();
        Views::frmCurrent* w = Views::frmCurrent::instance();
        if (w && w->isVisible() && w->grid()->view()->model()->rowCount() > 0)
            break;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    Views::CloseChildWindow(Views::frmCurrent::instance());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    return ms;
}

// "works": each round a start whose start-up snapshot has to copy every
// file (the snapshots removed first), the works window opened the moment
// the start returned, until its grid has rows; then, in the same start,
// once the snapshot has finished, the same again (the floor).
int worksWhileSnapshotting(const QString& data, int repeats)
{
    std::vector<double> during, after;
    int overlapped = 0;
    for (int i = 0; i < repeats; ++i) {
        QDir(data + QStringLiteral("/Snapshots")).removeRecursively();
        std::unique_ptr<frmMain> main = CodeMod::StartProgram();
        if (!main || main->startupFailed())
            return 1;
        const bool running = Snapshots::BackgroundRunning();
        during.push_back(worksWindowRows(*main));
        overlapped += running && Snapshots::BackgroundRunning();
        Snapshots::WaitForBackground(false);
        after.push_back(worksWindowRows(*main));
        main.reset();
        CodeMod::ReleaseInstanceLock();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    const Timing d = summary(during), a = summary(after);
    std::printf("the works window opened as the start returns, until its grid has rows (median [min-max] of %d, ms):\n"
                "  while the start-up snapshot copies %s (it was still copying when the rows showed in %d of %d)\n"
                "  once it has finished (the floor)   %s\n  ratio %.2f\n",
                repeats, qPrintable(shown(d)), overlapped, repeats, qPrintable(shown(a)), d.median / a.median);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless told otherwise (QT_QPA_PLATFORM=xcb under a real X
    // server times the window system's part too).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: qbxstartupbench <program folder made by qbxbench generate> [repeats]\n");
        return 2;
    }
    const bool works = args.size() >= 3 && args[1] == QLatin1String("works");
    const QStringList rest = works ? args.mid(1) : args;
    const QString folder = QDir(rest[1]).absolutePath();
    const int fromEnv = qEnvironmentVariableIntValue("QBX_BENCH_REPEATS");
    const int repeats = std::max(1, rest.size() >= 3 ? rest[2].toInt() : fromEnv > 0 ? fromEnv : 7);
    if (!QFile::exists(folder + QStringLiteral("/QbxFiles/Current.mdb"))) {
        std::fprintf(stderr, "no data in %s (run qbxbench generate first)\n", qPrintable(folder));
        return 2;
    }
    Bench::prepareProgramFolder(folder);
    const QString family = Bench::useBenchFont();
    ProgramState st(folder);
    st.setDataHome(folder);

    // A first start, not timed: it writes the configuration files, takes a
    // printer font and answers the one-time questions (databases the
    // generator did not make are created, the tutorial is declined). What
    // follows are ordinary second starts.
    frmMain::SetFontChooser([&] { return std::optional<QFont>(QFont(family, 10)); });
    MessageBox::SetResponder([](const MessageBox::Shown& box) {
        if ((box.buttons & 0xF) == MessageBox::vbYesNo)
            return box.title == QLatin1String("File Not Found") || box.title == QLatin1String("Caution")
                       ? int(MessageBox::vbYes)
                       : int(MessageBox::vbNo);
        return int(MessageBox::vbOK);
    });
    {
        std::unique_ptr<frmMain> main = CodeMod::StartProgram();
        if (!main || main->startupFailed()) {
            std::fprintf(stderr, "the first start failed\n");
            return 1;
        }
        main.reset();
        CodeMod::ReleaseInstanceLock();
        QApplication::processEvents();
    }

    // From here a box would be a fault of the start-up.
    int boxes = 0;
    MessageBox::SetResponder([&](const MessageBox::Shown& box) {
        ++boxes;
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(box.title), qPrintable(box.message));
        return int(MessageBox::vbOK);
    });
    if (works) {
        const int rc = worksWhileSnapshotting(folder + QStringLiteral("/QbxFiles"), repeats);
        MessageBox::SetResponder(nullptr);
        frmMain::SetFontChooser(nullptr);
        return rc;
    }
    // The start-up's options as the first start leaves them (no reminders
    // at start-up), then with the check for due reminders (option 2) over a
    // year of reminders, none of them due.
    fillReminders(300);
    const struct {
        const char* name;
        const char* reminders;
    } settings[] = {{"reminders at start-up 0 (the default)", "0"}, {"reminders at start-up 2 (check for due ones, 300 ahead)", "2"}};
    std::printf("start-up on %s, from the splash closing until the main window is idle (median [min-max] of %d, ms):\n",
                qPrintable(folder), repeats);
    for (const auto& setting : settings) {
        state().cfg(Cfg::Misc, MiscCfg::RemindersAtStartup) = QString::fromLatin1(setting.reminders);
        frmCfg::WriteMiscCfg();
        std::vector<double> program, floor;
        QSize size(1000, 700);
        for (int i = 0; i < repeats; ++i) {
            const double ms = timedStart(&size);
            if (ms < 0 || boxes) {
                std::fprintf(stderr, "start %d failed\n", i + 1);
                return 1;
            }
            program.push_back(ms);
            floor.push_back(floorStart(size));
        }
        std::printf("  %-56s program %-22s floor (an empty %dx%d main window shown) %s\n", setting.name,
                    qPrintable(shown(summary(program))), size.width(), size.height(), qPrintable(shown(summary(floor))));
    }
    state().cfg(Cfg::Misc, MiscCfg::RemindersAtStartup) = QStringLiteral("0");
    frmCfg::WriteMiscCfg();
    MessageBox::SetResponder(nullptr);
    frmMain::SetFontChooser(nullptr);
    return 0;
}
