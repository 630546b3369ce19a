#pragma once
// A program folder with every database (the reminders database too), the
// default files, a printer font and a fixed day, the main window, and a way
// to act in a modal window while it waits.
#include "TestSupport.h"
#include "base/CfgTable.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "app/frmMain.h"

#include <QFontDatabase>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

struct PersonalFixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    explicit PersonalFixture(const QDate& today = QDate(2001, 1, 8))
    {
        CodeMod::SetTodayForTesting(today);
        CreateMainDatabasesAndDefaults();
        {
            frmCreateDatabases creator;
            creator.CreateADatabase("Reminder.mdb");
        }
        QStringList& printer = p.st().cfg(Cfg::Printer);
        printer[PrinterCfg::FontName] = QFontDatabase::families().value(0);
        printer[PrinterCfg::Italic] = "False";
        printer[PrinterCfg::Bold] = "False";
        printer[PrinterCfg::Size] = "10";
        frmCfg::WritePrinterCfg();
        p.st().cfg(Cfg::Misc, MiscCfg::OfferTutorial) = "False";
        frmCfg::WriteMiscCfg();
        CodeMod::CreateHelpPathname();
        main = ShowMainWindow();
    }
    // Runs the start-up load on the main window (which took its menu
    // snapshot when it was shown).
    void runStartUp()
    {
        p.st().menus.snapshotTaken = false;
        main->MainLoadProcedure();
    }
    ~PersonalFixture()
    {
        main.reset();
        CodeMod::SetTodayForTesting(std::nullopt);
    }
};

// Types the text into the widget key by key, also letters beyond ASCII.
inline void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Runs `body` once, as soon as `window()` gives a visible window (that is,
// inside its modal loop); returns the timer so the caller can tell whether
// it ran. The window is closed afterwards by `close` if still open.
template <typename Window>
class WhenOpen {
public:
    WhenOpen(std::function<void(Window&)> body, std::function<void(Window&)> close)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this, body, close] {
            Window* w = Window::instance();
            if (!w || !w->isVisible())
                return;
            m_timer.stop();
            m_ran = true;
            body(*w);
            // Closing may ask questions that keep the window; never loop.
            for (int i = 0; i < 3 && Window::instance() && Window::instance()->isVisible(); ++i)
                close(*Window::instance());
            // A window that still refuses to go is hidden, which ends its
            // modal loop, so that a failing test can't hang.
            if (Window::instance() && Window::instance()->isVisible())
                Window::instance()->hide();
        });
        m_timer.start();
    }
    bool ran() const { return m_ran; }

private:
    QTimer m_timer;
    bool m_ran = false;
};
