// The splash window at start-up and from the Help menu, and the About window.
#include "TestSupport.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "app/frmAbout.h"
#include "app/frmSplash.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <QThread>

namespace {

// Runs `check` once the modal window is waiting in its own loop, then makes
// sure a failed check does not leave it waiting.
template <class Window>
void whileShowing(std::function<void(Window*)> check)
{
    // On the heap because this function returns before the window is shown. The lambda holds
    // copies of the pointer and of `check` for the same reason.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        Window* w = Window::instance();
        // The loop level is 0 while no exec() loop is running. Waiting for more than that makes
        // sure that closing the window from `check` ends a loop that has really begun.
        if (!w || !w->isVisible() || QThread::currentThread()->loopLevel() == 0)
            return;
        // Stopped before the check runs, because the check may itself process events, as qWait()
        // does, and a further tick would start it a second time.
        poll->stop();
        poll->deleteLater();
        check(w);
        // A failed check returns before the click that would close the window. Without done()
        // here, DisplayForm() would not return and the test would hang.
        if (QTest::currentTestFailed() && Window::instance())
            Window::instance()->done(0);
    });
    poll->start();
}

} // namespace

// DisplayForm() blocks until its window closes, so the tests set up what is to happen with
// whileShowing() or a timer first, and verify the outcome after the call returns.
class TestSplash : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test, failed ones included. The load procedure may refer to locals of the
    // finished test, so it is dropped, and neither window may outlive its test.
    void cleanup()
    {
        frmSplash::SetLoadProcedure(nullptr);
        QVERIFY(!frmSplash::instance());
        QVERIFY(!frmAbout::instance());
    }

    void splashForReadingWaitsForItsCloseBar()
    {
        TestProgram p;
        p.st().developmentMode = true; // layout errors would be shown
        MsgRecorder rec;
        int loads = 0;
        frmSplash::SetLoadProcedure([&] { ++loads; });
        bool checked = false;
        whileShowing<frmSplash>([&](frmSplash* s) {
            // The data folder is made while the splash is being opened: it exists here, but is
            // verified as absent just before DisplayForm() below.
            QVERIFY(QFileInfo(p.folder() + "/QbxFiles").isDir());
            QCOMPARE(s->lblMotto->text(), QString("           The Quillbox program provides the working-writer with an elegant method for tracking and organizing submitted-works."));
            QCOMPARE(s->lblVersion[0]->text(), CodeMod::VersionLine());
            QCOMPARE(s->lblVersion[1]->text(), QString("Linux"));
            QCOMPARE(s->findChild<QLabel*>("lblBar(2)")->text(), QString("Close Form"));
            for (QLabel* bar : s->lblBar)
                QVERIFY(bar->isVisible());
            // In reading mode the load timer is not running, so the splash can't start the program
            // a second time from the Help menu.
            QVERIFY(!s->tmrLoad->isActive());
            QVERIFY(s->windowFlags() & Qt::FramelessWindowHint);
            // With 15 twips to a logical pixel, 7200 by 4500 twips come to 480 by 300 pixels.
            QCOMPARE(s->size(), QSize(CodeMod::TwipsToPixelsX(7200), CodeMod::TwipsToPixelsY(4500)));
            // Escape does not close it, nor does time.
            QTest::keyClick(s, Qt::Key_Escape);
            // Waits 200 ms longer than the load delay, so that a timer started by mistake would
            // have fired and raised `loads`.
            QTest::qWait(frmSplash::LoadDelay + 200);
            QVERIFY(s->isVisible());
            QCOMPARE(loads, 0);
            // Set before the click, because the click closes the window and ends the loop that
            // DisplayForm() is waiting in.
            checked = true;
            QTest::mouseClick(s->lblBar[2], Qt::LeftButton);
        });
        QVERIFY(!QFileInfo::exists(p.folder() + "/QbxFiles"));
        frmSplash::DisplayForm(false);
        QVERIFY(checked);
        QCOMPARE(loads, 0);
        QVERIFY(rec.shown.isEmpty());
    }

    void splashAtStartUpRunsTheLoad()
    {
        TestProgram p;
        p.st().developmentMode = true;
        MsgRecorder rec;
        bool barsHidden = false, timerRunning = false, visibleAtLoad = false, closedByLoad = false;
        // The procedure notes what it sees in flags, which are verified after DisplayForm()
        // returns. CloseSplash() hides the window at once, but the instance still exists while the
        // procedure runs.
        frmSplash::SetLoadProcedure([&] {
            visibleAtLoad = frmSplash::instance() && frmSplash::instance()->isVisible();
            frmSplash::CloseSplash();
            closedByLoad = !frmSplash::instance()->isVisible();
        });
        // Polling every 5 ms gets here well before the 1900 ms timer fires, so the timer is seen
        // running. The check closes nothing: that is left to the load procedure.
        whileShowing<frmSplash>([&](frmSplash* s) {
            timerRunning = s->tmrLoad->isActive() && s->tmrLoad->interval() == 1900;
            barsHidden = !s->lblBar[0]->isVisible() && !s->lblBar[1]->isVisible() && !s->lblBar[2]->isVisible();
        });
        frmSplash::DisplayForm(true);
        QVERIFY(timerRunning);
        QVERIFY(barsHidden);
        QVERIFY(visibleAtLoad);
        QVERIFY(closedByLoad);
        QVERIFY(QFileInfo(p.folder() + "/QbxFiles").isDir());
        QVERIFY(rec.shown.isEmpty());
    }

    void failedLoadIsReportedAndTheSplashCloses()
    {
        TestProgram p;
        MsgRecorder rec;
        // Nothing in this test closes the splash, so DisplayForm() returning at all shows that a
        // failed load closes it.
        frmSplash::SetLoadProcedure([] { throw QbxError(QbxError::InvalidProcedureCall); });
        frmSplash::DisplayForm(true);
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0].message,
                 QString("Call Sequence:\n    frmSplash.tmrLoad_Timer\n\nDescription:\n         Invalid procedure call or argument."
                         "\n  The ''splash'' form failed to start the program and no reason has been given by the program.\n\n5"));
    }

    void splashThatCannotBePreparedIsReported()
    {
        TestProgram p;
        // A plain file where a folder would be needed. It is closed at once, since its existence
        // is enough.
        QFile blocker(p.folder() + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A program folder inside a plain file: the data folder can't be made.
        ProgramState inside(p.folder() + "/blocker/program");
        MsgRecorder rec;
        QTimer guard; // closes the window should it show after all
        connect(&guard, &QTimer::timeout, [] { frmSplash::CloseSplash(); });
        guard.start(3000);
        // The splash gets no folder as an argument: constructing `inside` is enough to make its
        // folder the one in use.
        frmSplash::DisplayForm(false);
        QCOMPARE(rec.shown.size(), 1);
        // The call sequence runs from the outer procedure to the inner one that failed.
        QVERIFY(rec.shown[0].message.startsWith("Call Sequence:\n    frmSplash.DisplayForm\n    CodeMod.ConfirmOrCreateFolder\n"));
        QVERIFY(rec.shown[0].message.contains("\n  Can't show the ''splash'' form.\n\n"));
    }

    void aboutShowsItsTextsAndProgramData()
    {
        TestProgram p;
        p.st().developmentMode = true;
        MsgRecorder rec;
        // Takes the part of the help window, which the About window recognizes by its title when
        // it closes.
        QWidget help;
        help.setWindowTitle(CodeMod::HelpWindowTitle);
        bool checked = false;
        whileShowing<frmAbout>([&](frmAbout* a) {
            QCOMPARE(a->windowTitle(), QString("About"));
            QCOMPARE(a->lblControlBar->text(), QString("  About"));
            QCOMPARE(a->cmdExit->text(), QString("X"));
            QCOMPARE(a->lblTitle->text(), QString("Quillbox"));
            QCOMPARE(a->lblVersion->text(), CodeMod::VersionLine());
            QCOMPARE(a->lblResolution->text(), QString("Optimized for 800x600  256-colors"));
            QCOMPARE(a->lblDescription->text(), QString("       The Quillbox program provides the working-writer with an elegant method for tracking and organizing submitted works."));
            // Checks the indent of exactly seven blanks rather than the whole text.
            QVERIFY(a->lblDisclaimer->text().startsWith("       ") && a->lblDisclaimer->text().at(7) != ' ');
            QVERIFY(!a->lblCopyright->text().isEmpty());
            QCOMPARE(a->size(), QSize(CodeMod::TwipsToPixelsX(6300), CodeMod::TwipsToPixelsY(4500)));
            // Two lines drawn on the same spot. In pixels they run from (20,172) to (400,172),
            // inside a window of 420 by 300.
            QCOMPARE(a->Line1[0]->ends(), a->Line1[1]->ends());
            QCOMPARE(a->Line1[0]->ends(), QLine(CodeMod::TwipsToPixelsX(300), CodeMod::TwipsToPixelsY(2580),
                                                CodeMod::TwipsToPixelsX(6000), CodeMod::TwipsToPixelsY(2580)));
            // F12 reaches the window even with a control focused.
            a->cmdExit->setFocus();
            // The key is sent to the button and not to the window, so the window must catch it
            // before or after the focused control has had it.
            QTest::keyClick(a->cmdExit, Qt::Key_F12);
            QCOMPARE(rec.shown.size(), 1);
            const MessageBox::Shown box = rec.shown[0];
            QCOMPARE(box.title, QString("Program Data"));
            QCOMPARE(box.message, QString("Current Resolution:  %1x%2\n\nData Path:  %3/QbxFiles/")
                                      .arg(CodeMod::ScreenWidthPixels()).arg(CodeMod::ScreenHeightPixels()).arg(p.folder()));
            QCOMPARE(box.buttons, 0);
            QVERIFY(box.wideForm);
            QCOMPARE(box.alignment, 0);
            QCOMPARE(box.kind, 1);
            // Shown before the click on the exit button, so that finding it hidden at the end is
            // the work of closing the About window.
            help.show();
            checked = true;
            QTest::mouseClick(a->cmdExit, Qt::LeftButton);
        });
        frmAbout::DisplayForm();
        QVERIFY(checked);
        QCOMPARE(rec.shown.size(), 1);
        QVERIFY(!help.isVisible()); // closing the About window closed the help window
    }

    void programDataText()
    {
        TestProgram p;
        // The text is built from the numbers passed in and needs no window. The data path ends
        // with a slash.
        QCOMPARE(frmAbout::ProgramDataText(1024, 768),
                 QString("Current Resolution:  1024x768\n\nData Path:  ") + p.folder() + "/QbxFiles/");
    }
};

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
