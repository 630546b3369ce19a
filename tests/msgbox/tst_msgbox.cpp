// The program's message box: the real window with its buttons, keys, sizes,
// colours and cascade, and the error report and refusals of MsgBox.
#include "TestSupport.h"
#include "msgbox/MessageBox.h"
#include "msgbox/MsgBoxSteps.h"
#include "msgbox/frmMsgBox.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace MessageBox;

namespace {

// Background expected of a box whose kind is ordinary or unrecognised; the colours test compares
// it with rendered pixels.
const QColor Grey(128, 128, 128);
// Expected of the title strip and the buttons whatever the kind of box, so a warning's colours
// must not spread to them.
const QColor LightYellow(255, 255, 128);

// Expected places and sizes are written in twips and go through the program's own conversion, so
// the numbers in the tests stay the same whatever the screen's resolution.
int px(double twips) { return CodeMod::TwipsToPixelsX(twips); }
int py(double twips) { return CodeMod::TwipsToPixelsY(twips); }

// Captions of the buttons on show, in array order and with their "&" marks. A child widget counts
// as visible only while its window is shown, so this is meaningful only while the box is open.
QStringList visibleCaptions(frmMsgBox* f)
{
    QStringList c;
    for (QPushButton* b : f->cmdButton)
        if (b->isVisible())
            c << b->text();
    return c;
}

// Shows a real box. `inspect` runs from the box's own loop once it is shown
// and presses a button. Should a check fail or the box stay open too long,
// the first button closes it so that the test ends instead of hanging.
int showBox(const std::function<void(frmMsgBox*)>& inspect, const QString& message, const QVariant& buttons,
            const QString& title = QString(), const QString& helpFile = QString(), int context = 0,
            bool wide = true, int alignment = AlignLeft, int kind = Ordinary)
{
    // MsgBox returns only once a button is pressed, so the timer has to be running before the
    // call; it fires from inside the box's own loop. It clicks all visible boxes, because a test
    // may have several open on top of one another.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<frmMsgBox*>(w); f && f->isVisible())
                f->cmdButton[0]->click();
        QFAIL("a box stayed open");
    });
    watchdog.start(10000);
    // The hook stays set until the outermost MsgBox returns, so a box that `inspect` opens with
    // MsgBox is inspected in the same way. Opening it with showBox instead would clear the hook on
    // return. Capturing by reference is sound because the hook is cleared before this function
    // ends.
    frmMsgBox::SetShownHook([&](frmMsgBox* f) {
        // Focus and cursor are placed when the window becomes active.
        if (QTest::qWaitForWindowActive(f))
            inspect(f);
        else
            QTest::qFail("the box never became active", __FILE__, __LINE__);
        // A failed QCOMPARE or QVERIFY in `inspect` returns from `inspect` alone and leaves the
        // box waiting. The branch above calls qFail rather than QFAIL because QFAIL would return
        // at once and skip this click.
        if (f->isVisible() && QTest::currentTestFailed())
            f->cmdButton[0]->click();
    });
    const int result = MsgBox(message, buttons, title, helpFile, context, wide, alignment, kind);
    frmMsgBox::SetShownHook(nullptr);
    return result;
}

// The program's help window, when it is on screen.
bool helpWindowShown()
{
    // The help window is known only by its title, so it is looked for among the visible top-level
    // windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QLatin1String(CodeMod::HelpWindowTitle))
            return true;
    return false;
}

// Renders the widget and reads one point of the picture; x and y count from the widget's own top
// left corner, not the window's.
QColor pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

} // namespace

// The window tests go through showBox and act on a real frmMsgBox from inside its loop. The tests
// of reports and refusals instead read the list of boxes that a MsgRecorder noted. A function
// ending in _data supplies the rows for the test of the same name.
class TestMsgBox : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each row, also when the row failed and returned early. The hook and
    // the terminator can refer to a test's local variables, so they are dropped first; the
    // comparison comes last because a failure there would skip whatever followed it.
    void cleanup()
    {
        frmMsgBox::SetShownHook(nullptr);
        SetResponder(nullptr);
        SetTerminator(nullptr);
        QCOMPARE(frmMsgBox::OpenCount(), 0);
    }

    void buttonsValue_data()
    {
        // The value is a sum: the button set, 256 for each step of the default button beyond the
        // first, and 16384 for "&Help". So 16900 is 16384 + 512 + 4: Yes and No with Help, the
        // third button being the default.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("focused");
        // The results are numbered by button, not by position: OK 1, Cancel 2, Abort 3, Yes 6, No
        // 7.
        QTest::addColumn<int>("enterResult"); // 0: Enter pressed "&Help", the box stays open

        QTest::newRow("0") << 0 << QStringList{"&OK"} << 1 << 1;
        QTest::newRow("1") << 1 << QStringList{"&OK", "&Cancel"} << 1 << 1;
        QTest::newRow("3") << 3 << QStringList{"&Yes", "&No", "&Cancel"} << 1 << 6;
        QTest::newRow("4") << 4 << QStringList{"&Yes", "&No"} << 1 << 6;
        // 260 is 256 + 4: the Yes and No set with its second button as default, so Enter gives No,
        // 7.
        QTest::newRow("260") << 260 << QStringList{"&Yes", "&No"} << 2 << 7;
        QTest::newRow("515") << 515 << QStringList{"&Yes", "&No", "&Cancel"} << 3 << 2;
        QTest::newRow("16384") << 16384 << QStringList{"&OK", "&Help"} << 1 << 1;
        // 16640 is 16384 + 256. Help counts as a button when the default is chosen, so here it is
        // the second one and takes the focus.
        QTest::newRow("16640") << 16640 << QStringList{"&OK", "&Help"} << 2 << 0;
        QTest::newRow("16644") << 16644 << QStringList{"&Yes", "&No", "&Help"} << 2 << 7;
        QTest::newRow("16900") << 16900 << QStringList{"&Yes", "&No", "&Help"} << 3 << 0;
        // 4098 is 4096 + 2. The 4096 changes nothing, and set 2 appears with its first button
        // focused.
        QTest::newRow("system modal ignored") << 4098 << QStringList{"&Abort", "&Retry", "&Ignore"} << 1 << 3;
        // 262 is 256 + 6. A set number above 5 still gives Retry and Cancel, and the default part
        // is honoured, so Enter gives Cancel, 2.
        QTest::newRow("set above 5") << 262 << QStringList{"&Retry", "&Cancel"} << 2 << 2;
        // 17154 is 16384 + 768 + 2: three buttons and Help, with the fourth as default. This is
        // the fullest row a box can be asked for here.
        QTest::newRow("four with help") << 17154 << QStringList{"&Abort", "&Retry", "&Ignore", "&Help"} << 4 << 0;
        // 768 asks for the fourth button where only OK exists; the focus falls back to the first.
        QTest::newRow("default beyond buttons") << 768 << QStringList{"&OK"} << 1 << 1;
        // A negative value is not taken apart into its parts; it gives a plain OK box.
        QTest::newRow("negative") << -3 << QStringList{"&OK"} << 1 << 1;
    }

    void buttonsValue()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, captions);
        QFETCH(int, focused);
        QFETCH(int, enterResult);
        TestProgram p;
        bool stayedOpen = false;
        const int result = showBox([&](frmMsgBox* f) {
            QCOMPARE(visibleCaptions(f), captions);
            // `focused` counts from 1 as the default button does, cmdButton from 0.
            QPushButton* b = f->cmdButton[focused - 1];
            QCOMPARE(f->focusWidget(), b);
            // The mouse pointer is moved to the centre of the default button; two pixels of slack
            // allow for rounding.
            QVERIFY((QCursor::pos() - b->mapToGlobal(b->rect().center())).manhattanLength() <= 2);
            QTest::keyClick(f->focusWidget(), Qt::Key_Return);
            // Enter on Help must not end the box, so its state is noted before the first button is
            // pressed to let MsgBox return.
            if (enterResult == 0) {
                stayedOpen = f->isVisible() && frmMsgBox::OpenCount() == 1;
                f->cmdButton[0]->click();
            }
        }, "A message.", buttons);
        if (enterResult == 0) {
            QVERIFY(stayedOpen);
            // The result then belongs to the first button, not to Help: for 16900 that is "&Yes",
            // so 6.
            QCOMPARE(result, DetermineButtonPressed(captions.first()));
        } else {
            QCOMPARE(result, enterResult);
        }
    }

    void geometry_data()
    {
        // Button width w = 1200 twips from the layout table, height h = 350.
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("lefts");
        // Buttons are 1200 wide with 250 between them, a pitch of 1450. A normal box is 250 + n *
        // 1450 wide, 4600 for three buttons, but never narrower than the 3150 that two need. The
        // single button stands at 915, 60 left of the exact centre at 975.
        QTest::newRow("normal 1") << false << 0 << 3150.0 << QList<double>{915};
        QTest::newRow("normal 2") << false << 4 << 3150.0 << QList<double>{250, 1700};
        QTest::newRow("normal 3") << false << 3 << 4600.0 << QList<double>{250, 1700, 3150};
        QTest::newRow("normal 4") << false << 16387 << 6050.0 << QList<double>{250, 1700, 3150, 4600};
        // A wide box keeps the width of four buttons, 6050, whatever it holds. Two buttons are
        // centred exactly, (6050 - 2650) / 2 = 1700; one and three stand 125 left of centre, at
        // 2300 rather than 2425 and at 850 rather than 975.
        QTest::newRow("wide 1") << true << 0 << 6050.0 << QList<double>{2300};
        QTest::newRow("wide 2") << true << 4 << 6050.0 << QList<double>{1700, 3150};
        QTest::newRow("wide 3") << true << 3 << 6050.0 << QList<double>{850, 2300, 3750};
        QTest::newRow("wide 4") << true << 16387 << 6050.0 << QList<double>{250, 1700, 3150, 4600};
    }

    void geometry()
    {
        QFETCH(bool, wide);
        QFETCH(int, buttons);
        QFETCH(double, width);
        QFETCH(QList<double>, lefts);
        TestProgram p;
        // Long enough to need more than two lines even in the wide box, which the height check
        // below relies on.
        const QString message = QString("Every word of this message has to fit the box, so it wraps. ").repeated(6);
        showBox([&](frmMsgBox* f) {
            QCOMPARE(f->width(), px(width));
            QCOMPARE(f->lblControlBar->geometry(), QRect(0, 0, px(width), py(270)));
            // The message wraps at W - 500 and grows to fit.
            const QRect msg = f->lblMsg->geometry();
            QCOMPARE(msg.topLeft(), QPoint(px(250), py(500)));
            QCOMPARE(msg.width(), px(width - 500));
            QVERIFY(msg.height() > 2 * f->lblMsg->fontMetrics().height());
            QCOMPARE(msg.height(), f->lblMsg->heightForWidth(msg.width()));
            // H = T + 500 + M + h + 200; the buttons 200 above the bottom.
            const double H = 270 + 500 + CodeMod::PixelsToTwipsY(msg.height()) + 350 + 200;
            // With a message 900 high, H is 2220 and the buttons start at 1670, which is 270 below
            // the end of the message at 500 + 900.
            QCOMPARE(f->height(), py(H));
            QCOMPARE(visibleCaptions(f).size(), lefts.size());
            for (int i = 0; i < lefts.size(); ++i)
                QCOMPARE(f->cmdButton[i]->geometry(), QRect(px(lefts[i]), py(H - 350 - 200), px(1200), py(350)));
            // The first box open is centred on the screen.
            const double left = (CodeMod::PixelsToTwipsX(CodeMod::ScreenWidthPixels()) - width) / 2;
            const double top = (CodeMod::PixelsToTwipsY(CodeMod::ScreenHeightPixels()) - H) / 2;
            // The centre is worked out in twips and then converted, so it may differ from the
            // window's place by a rounding pixel.
            QVERIFY(qAbs(f->x() - px(left)) <= 1);
            QVERIFY(qAbs(f->y() - py(top)) <= 1);
            f->cmdButton[0]->click();
        }, message, buttons, "Sizes", QString(), 0, wide);
    }

    void layoutTableAndFallback_data()
    {
        QTest::addColumn<bool>("withTable");
        QTest::addColumn<double>("buttonWidth");
        QTest::newRow("table") << true << 1200.0;
        QTest::newRow("no table") << false << 1095.0;
    }

    void layoutTableAndFallback()
    {
        QFETCH(bool, withTable);
        QFETCH(double, buttonWidth);
        // Without the layout table the button width falls back to 1095; height and fonts are
        // expected to be the same in both rows.
        TestProgram p(withTable);
        p.st().developmentMode = true; // even so, a layout failure shows nothing
        int boxes = 0;
        showBox([&](frmMsgBox* f) {
            // The hook runs for any message box that is shown, so a report about the missing table
            // would raise the count to 2.
            ++boxes;
            QCOMPARE(f->buttonWidthTwips(), buttonWidth);
            QCOMPARE(f->cmdButton[0]->size(), QSize(px(buttonWidth), py(350)));
            QCOMPARE(f->cmdButton[0]->font().bold(), false);
            QCOMPARE(f->cmdButton[0]->font().pointSizeF(), 9.75);
            QCOMPARE(f->lblMsg->font().bold(), true);
            QCOMPARE(f->lblMsg->font().pointSizeF(), 9.75);
            f->cmdButton[0]->click();
        }, "Sized.", 0);
        QCOMPARE(boxes, 1);
    }

    void colours_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("warningColour");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        // The warning colour setting is on here and in the last row, which shows that it has no
        // effect unless the kind is 2.
        QTest::newRow("ordinary") << 1 << true << Grey << QColor(Qt::white);
        // A warning differs from an ordinary box even with the setting off: yellow with dark grey
        // text instead of red with white.
        QTest::newRow("warning, colour off") << 2 << false << QColor(255, 255, 0) << QColor(64, 64, 64);
        QTest::newRow("warning, colour on") << 2 << true << QColor(192, 0, 0) << QColor(Qt::white);
        QTest::newRow("other kind") << 3 << true << Grey << QColor(Qt::white);
    }

    void colours()
    {
        QFETCH(int, kind);
        QFETCH(bool, warningColour);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        TestProgram p;
        p.st().warningColour = warningColour;
        showBox([&](frmMsgBox* f) {
            // The points are chosen clear of any text: the left margin here, the bottom right
            // corner of a label holding only "Hi", the far end of the title strip and the left
            // edge of the button.
            QCOMPARE(pixel(f, 6, f->height() / 2), background);
            QLabel* m = f->lblMsg;
            QCOMPARE(pixel(m, m->width() - 3, m->height() - 3), background);
            QCOMPARE(m->palette().color(QPalette::WindowText), text);
            QVERIFY(m->font().bold());
            // The title strip and the buttons keep their colours.
            QLabel* t = f->lblControlBar;
            QCOMPARE(pixel(t, t->width() - 6, t->height() / 2), LightYellow);
            QCOMPARE(t->palette().color(QPalette::WindowText), QColor(Qt::black));
            QPushButton* b = f->cmdButton[0];
            QCOMPARE(pixel(b, 4, b->height() / 2), LightYellow);
            f->cmdButton[0]->click();
        }, "Hi", 0, QString(), QString(), 0, true, AlignLeft, kind);
    }

    void titleAndAlignment_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<int>("horizontal");
        // A null title is replaced by the program's name. The strip puts two spaces before the
        // title, while the window title goes without them.
        QTest::newRow("omitted, left") << QString() << 0 << "  Quillbox" << int(Qt::AlignLeft);
        QTest::newRow("right") << "Notice" << 1 << "  Notice" << int(Qt::AlignRight);
        QTest::newRow("centred") << "Error" << 2 << "  Error" << int(Qt::AlignHCenter);
    }

    void titleAndAlignment()
    {
        QFETCH(QString, title);
        QFETCH(int, alignment);
        QFETCH(QString, strip);
        QFETCH(int, horizontal);
        TestProgram p;
        showBox([&](frmMsgBox* f) {
            QCOMPARE(f->lblControlBar->text(), strip);
            QCOMPARE(f->windowTitle(), strip.mid(2));
            QCOMPARE(int(f->lblMsg->alignment() & Qt::AlignHorizontal_Mask), horizontal);
            // The leading spaces of the message must survive, because callers indent their text
            // with them.
            QCOMPARE(f->lblMsg->text(), QString("     The text, as given."));
            f->cmdButton[0]->click();
        }, "     The text, as given.", 0, title, QString(), 0, true, alignment);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("result");
        // The box under test has Yes, No and Cancel. A button's letter works with or without Alt.
        QTest::newRow("N") << int(Qt::Key_N) << int(Qt::NoModifier) << 7;
        QTest::newRow("Alt+C") << int(Qt::Key_C) << int(Qt::AltModifier) << 2;
        QTest::newRow("Y") << int(Qt::Key_Y) << int(Qt::NoModifier) << 6;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, result);
        TestProgram p;
        bool stayedOpen = false;
        const int r = showBox([&](frmMsgBox* f) {
            // Neither Escape nor a close request closes the box.
            QTest::keyClick(f->focusWidget(), Qt::Key_Escape);
            // Escape is sent to the focused button and to the window itself, since either could
            // handle it. Cancel is on show, yet Escape must not press it.
            QTest::keyClick(f, Qt::Key_Escape);
            f->close();
            // X is the letter of none of the three buttons, so it must do nothing.
            QTest::keyClick(f->focusWidget(), Qt::Key_X);
            // Noted before the last key, which is the one meant to close the box.
            stayedOpen = f->isVisible() && frmMsgBox::OpenCount() == 1;
            QTest::keyClick(f->focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }, "Keys?", 3);
        QVERIFY(stayedOpen);
        QCOMPARE(r, result);
    }

    void helpButtonKeepsTheBoxOpen()
    {
        TestProgram p;
        const QString book = p.folder() + "/Qbx.hlp";
        bool helpShown = false;
        bool stayedOpen = false;
        const int r = showBox([&](frmMsgBox* f) {
            // The file and context given to MsgBox are kept on the form, where they can be read
            // while the box is open.
            QCOMPARE(f->gHelpFilePathname, book);
            QCOMPARE(f->gHelpContext, 21900);
            f->cmdButton[1]->click(); // "&Help"
            // Both states are noted between the two clicks, since pressing OK closes the box and
            // the help window.
            stayedOpen = f->isVisible() && frmMsgBox::OpenCount() == 1;
            helpShown = helpWindowShown();
            f->cmdButton[0]->click(); // "&OK"
        }, "With help.", 16384, "Error", book, 21900);
        QCOMPARE(r, 1);
        QVERIFY(stayedOpen);
        QVERIFY(helpShown);
        // OK closed the help window with the box.
        QTRY_VERIFY(!helpWindowShown());
    }

    void busyPointerIsTheArrowWhileTheBoxIsOpen()
    {
        TestProgram p;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Starts as a shape that neither check expects, so the test can't pass if the hook never
        // runs.
        Qt::CursorShape during = Qt::BlankCursor;
        showBox([&](frmMsgBox* f) {
            during = QGuiApplication::overrideCursor()->shape();
            f->cmdButton[0]->click();
        }, "Wait.", 0);
        const Qt::CursorShape after = QGuiApplication::overrideCursor()->shape();
        // Takes off the test's own wait cursor before any comparison can return early. The last
        // check then finds no override left, which proves that the box removed what it had set.
        QGuiApplication::restoreOverrideCursor();
        QCOMPARE(during, Qt::ArrowCursor);
        QCOMPARE(after, Qt::WaitCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void boxesOverOpenBoxesCascade()
    {
        TestProgram p;
        QList<QPoint> places;
        QList<int> counts;
        QList<int> results;
        // Each box opens the next from its own loop, then closes.
        std::function<void(frmMsgBox*)> step = [&](frmMsgBox* f) {
            places << f->pos();
            counts << frmMsgBox::OpenCount();
            if (places.size() < 3)
                results << MsgBox("The same message.", 0);
            f->cmdButton[0]->click();
        };
        results << showBox(step, "The same message.", 0);
        QCOMPARE(counts, QList<int>({1, 2, 3}));
        QCOMPARE(results, QList<int>({1, 1, 1}));
        // One cascade step is the 270 of the title strip plus 80, applied both across and down.
        // The second box is expected at d from the first and the third at 2 * d.
        const int d = px(270 + 80);
        for (int k = 1; k < 3; ++k) {
            QVERIFY2(qAbs(places[k].x() - places[0].x() - k * d) <= 1, qPrintable(QString::number(places[k].x())));
            QVERIFY(qAbs(places[k].y() - places[0].y() - k * d) <= 1);
        }
    }

    void seventhBoxEndsTheProgram()
    {
        TestProgram p;
        QList<int> ended;
        // Replaces the real ending of the program, which would take the test down with it, and
        // keeps the exit code.
        SetTerminator([&](int code) { ended << code; });
        QString systemTitle, systemText;
        QTimer catcher; // answers the system's box
        // The seventh call blocks in the system's box, so only a timer can answer it. Until that
        // box is up the active modal widget is a frmMsgBox, the cast gives null and the next tick
        // tries again.
        connect(&catcher, &QTimer::timeout, [&] {
            if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                systemTitle = m->windowTitle();
                systemText = m->text();
                m->accept();
            }
        });
        int seventh = -1;
        int countAfter = -1;
        std::function<void(frmMsgBox*)> step = [&](frmMsgBox* f) {
            // Boxes one to five each open another. The sixth asks for the seventh, which must be
            // refused: no result, and a count that stays at 6.
            if (frmMsgBox::OpenCount() < 6) {
                MsgBox("Again.", 0);
            } else {
                QVERIFY(ended.isEmpty());
                catcher.start(20);
                seventh = MsgBox("One too many.", 0);
                catcher.stop();
                countAfter = frmMsgBox::OpenCount();
            }
            // Also closes the sixth box, after which the five waiting calls return one by one.
            f->cmdButton[0]->click();
        };
        showBox(step, "First.", 0);
        QCOMPARE(ended, QList<int>({1}));
        QCOMPARE(seventh, int(NoResult));
        QCOMPARE(countAfter, 6);
        QCOMPARE(systemTitle, QString("Cascading-Error Condition"));
        const QStringList lines = systemText.split('\n');
        // Four lines of text followed by two line breaks, so splitting leaves two empty strings at
        // the end. The size is compared first so that the indexes below exist.
        QCOMPARE(lines.size(), 6);
        QVERIFY(lines[0].startsWith("     A condition has been encountered in the program that has caused an extreme amount"));
        QVERIFY(lines[0].endsWith("the program must end when you press the ''OK'' button."));
        QVERIFY(lines[1].startsWith("     It would be helpful to our programming team"));
        QCOMPARE(lines[2], QString("     It's personally embarassing to us that you have had this problem; you never should have seen this message."));
        QCOMPARE(lines[3], QString("     Sorry."));
        QVERIFY(lines[4].isEmpty() && lines[5].isEmpty());
    }

    void errorReport_data()
    {
        QTest::addColumn<QString>("helpFile");
        QTest::addColumn<int>("context");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("kind");
        QTest::newRow("plain") << QString() << 0 << false << 0 << 1;
        QTest::newRow("with help, warning") << "/x/Qbx.hlp" << 20900 << true << 16384 << 2;
        // A Help button needs both a file and a context. With the context 0 there is no button,
        // and the file isn't passed on either.
        QTest::newRow("help file but no context") << "/x/Qbx.hlp" << 0 << false << 0 << 1;
    }

    void errorReport()
    {
        QFETCH(QString, helpFile);
        QFETCH(int, context);
        QFETCH(bool, warning);
        QFETCH(int, buttons);
        QFETCH(int, kind);
        TestProgram p;
        MsgRecorder rec;
        QbxError e(53);
        // The trail is added from the failing procedure outwards, but the report lists the
        // outermost caller first, so the expected order is reversed.
        e.trail("CodeMod.ReadTheFile");
        e.sentence("The file can't be read.");
        e.trail("frmMain.MainLoadProcedure");
        DisplayErrorMessage(e, "Error", helpFile, context, warning);
        QCOMPARE(rec.shown.size(), 1);
        const Shown& box = rec.shown[0];
        // Error 53 has no text of its own here, so the description comes from the number, with the
        // added sentence after it. The number itself ends the report.
        QCOMPARE(box.message.split('\n'), QStringList({"Call Sequence:", "    frmMain.MainLoadProcedure",
                                                       "    CodeMod.ReadTheFile", "", "Description:",
                                                       "         File not found.  The file can't be read.", "", "53"}));
        QCOMPARE(box.title, QString("Error"));
        QCOMPARE(box.buttons, buttons);
        QCOMPARE(box.helpFile, buttons ? helpFile : QString());
        QCOMPARE(box.helpContext, buttons ? context : 0);
        QVERIFY(box.wideForm);
        QCOMPARE(box.alignment, 0);
        QCOMPARE(box.kind, kind);
    }

    void errorReportCutsThePlatformSource()
    {
        TestProgram p;
        // The source ends in the program's name on a line of its own. That line isn't a procedure
        // and must not appear in the call sequence.
        const QbxError e(5, "Invalid procedure call or argument", "    frmNotepad.SaveNotes\nQuillbox\n");
        QCOMPARE(ComposeErrorMessage(e), QString("Call Sequence:\n    frmNotepad.SaveNotes\n\nDescription:\n"
                                                 "         Invalid procedure call or argument\n\n5"));
    }

    void buttonsValueMustBeNumeric()
    {
        TestProgram p;
        MsgRecorder rec;
        // The refusal is itself shown as a warning box. Two boxes are recorded for the two calls,
        // so "Refused." is never displayed.
        QCOMPARE(MsgBox("Refused.", QVariant("Yes please")), int(NoResult));
        // Text that holds a number is accepted: "260" acts as 260 and gives No, 7.
        QCOMPARE(MsgBox("Taken.", QVariant("260")), 7);
        QCOMPARE(rec.shown.size(), 2);
        const Shown& warning = rec.shown[0];
        QCOMPARE(warning.message, QString("        The ''Buttons'' value sent to MsgBox isn't numeric."));
        QCOMPARE(warning.title, QString("Programming Error"));
        QCOMPARE(warning.buttons, 0);
        QCOMPARE(warning.kind, 2);
        QVERIFY(warning.wideForm);
        QCOMPARE(rec.shown[1].buttons, 260);
    }

    void internalFailureUsesTheSystemBox()
    {
        TestProgram p;
        MsgRecorder rec;
        // Throws only for the program's own box. The fallback report comes through here too and
        // would fail in the same way if it weren't let past.
        rec.onBox = [](const Shown& box) {
            if (!box.system)
                throw QbxError(5, "Broken", "    frmMsgBox.Load\n");
        };
        QCOMPARE(MsgBox("Will fail.", 0), int(NoResult));
        // The first entry is the attempt that threw, the second the report in the system's box.
        // MsgBox adds its own name above the trail it caught.
        QCOMPARE(rec.shown.size(), 2);
        QVERIFY(rec.shown[1].system);
        QCOMPARE(rec.shown[1].message,
                 QString("Call Sequence:\n    MessageBox.MsgBox\n    frmMsgBox.Load\n\nDescription:\n         Broken.\n"
                         "         An internal error within the MsgBox procedure prevents its normal display.\n\n5"));
    }

    void sampleWarning_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<QString>("tail");
        QTest::newRow("on") << true << "''Display Color'' is checked on frmDefaults.";
        QTest::newRow("off") << false << "''Display Color'' is unchecked on frmDefaults.";
    }

    void sampleWarning()
    {
        QFETCH(bool, colour);
        QFETCH(QString, tail);
        TestProgram p;
        p.st().warningColour = colour;
        MsgRecorder rec;
        DisplaySampleWarningMessage();
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0].message, "        This is a sample ''Warning'' message.  " + tail);
        // The setting changes only the wording and the colours; the message is a warning in both
        // rows.
        QCOMPARE(rec.shown[0].kind, 2);
        QCOMPARE(rec.shown[0].buttons, 0);
        QCOMPARE(rec.shown[0].title, QString("Quillbox"));
        QVERIFY(rec.shown[0].wideForm);
        QCOMPARE(rec.shown[0].alignment, 0);
    }
};

// Creates the QApplication that widgets need before any test runs, then calls the slots in the
// order they are declared.
QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
