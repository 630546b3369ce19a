// Where the program's centred windows appear: each is opened the way the
// user opens it, and the frame it is shown with is centred on the screen
// (the top at the window's own vertical factor) within a pixel or two. A
// window placed before it has its size lands off centre by the difference.
// The title strip and its X span the width the window is shown at.
#include "../tools/PersonalFixture.h"
#include "engine/Engine.h"
#include "views/frmContacts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Runs `action` once with the first shown top-level window named `name`
// (polling while the caller's modal windows wait).
void whenShown(const QString& name, std::function<void(QWidget*)> action)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != name || !w->isVisible())
                continue;
            poll->stop();
            poll->deleteLater();
            action(w);
            return;
        }
    });
    poll->start();
}

void clickIn(QWidget* window, const char* button)
{
    auto* b = window->findChild<QPushButton*>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    b->click();
}

} // namespace

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }

    void centredWindows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QStringList>("menus"); // triggered in turn; "@frmX.cmdY" clicks a button once frmX shows
        QTest::newRow("Set Label Margins") << "frmLabelMargins" << 1.0
                                           << QStringList{"mnuDatabasesContacts", "@frmLabels.cmdMargins", "mnuFilePrintLabels"};
        QTest::newRow("Print Labels") << "frmLabels" << 1.3 << QStringList{"mnuDatabasesContacts", "mnuFilePrintLabels"};
        QTest::newRow("Find") << "frmFind" << 1.0 << QStringList{"mnuDatabasesCurrentTitle", "mnuEditFind"};
        QTest::newRow("Defaults") << "frmDefaults" << 1.0 << QStringList{"mnuSetupDefaults"};
        QTest::newRow("Notepad") << "frmNotepad" << 1.0 << QStringList{"mnuEditNotepad"};
        QTest::newRow("Reminders") << "frmReminders" << 1.0 << QStringList{"mnuEditReminders"};
        QTest::newRow("Links") << "frmLinks" << 1.0 << QStringList{"mnuHelpSupportOptionsLinks"};
        QTest::newRow("E-mail Support") << "frmSupport" << 1.0 << QStringList{"mnuHelpSupportOptionsPreEmail"};
        QTest::newRow("Database Statistics") << "frmDatabaseStats" << 1.0 << QStringList{"mnuViewDatabaseStatistics"};
        QTest::newRow("Backup") << "frmBackup" << 1.0 << QStringList{"mnuToolsBackupFiles"};
        QTest::newRow("Compact") << "frmCompactRepair" << 1.0 << QStringList{"mnuToolsCompactDatabases"};
        QTest::newRow("About") << "frmAbout" << 1.0 << QStringList{"mnuHelpAbout"};
    }

    void centredWindows()
    {
        QFETCH(QString, window);
        QFETCH(double, factor);
        QFETCH(QStringList, menus);
        PersonalFixture f;
        {
            Engine::Database db(f.p.dataPath("Contacts.mdb"), Engine::Database::OpenMode::ReadWrite);
            db.exec("INSERT INTO [Contacts] ([First Name], [Last Name], [City]) VALUES ('Ann', 'Lee', 'Salem')");
            Engine::Database works(f.p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
            works.exec("INSERT INTO [Current] ([Title], [Subject]) VALUES ('Tides', 'Sea')");
        }
        std::optional<QRect> frame;
        QRect screen;
        int width = 0, stripRight = -1, exitRight = -1;
        whenShown(window, [&](QWidget* w) {
            // Where it stands once the window system has framed and activated it.
            QTest::qWaitFor([w] { return w->isActiveWindow(); }, 2000);
            QTest::qWait(50);
            frame = w->frameGeometry();
            screen = w->screen()->geometry();
            width = w->width();
            if (auto* strip = w->findChild<QLabel*>("lblControlBar"))
                stripRight = strip->geometry().right() + 1;
            if (auto* exit = w->findChild<QPushButton*>("cmdExit"))
                exitRight = exit->geometry().right() + 1;
            w->close();
        });
        for (const QString& step : menus) {
            if (step.startsWith('@')) {
                const QStringList parts = step.mid(1).split('.');
                const QByteArray button = parts[1].toLatin1();
                whenShown(parts[0], [button](QWidget* w) {
                    clickIn(w, button.constData());
                    w->close();
                });
                continue;
            }
            if (step == "mnuFilePrintLabels") {
                QTreeWidget* list = Views::frmContacts::instance()->list();
                list->topLevelItem(0)->setSelected(true);
            }
            QAction* a = f.main->item(step);
            QVERIFY2(a && a->isEnabled(), qPrintable(step));
            a->trigger();
        }
        QTRY_VERIFY(frame.has_value());
        const int left = screen.left() + (screen.width() - frame->width()) / 2;
        const int top = screen.top() + int(factor * (screen.height() - frame->height()) / 2);
        QVERIFY2(qAbs(frame->left() - left) <= 2 && qAbs(frame->top() - top) <= 2,
                 qPrintable(QString("shown at %1,%2 (%3x%4); centred is %5,%6")
                                .arg(frame->left()).arg(frame->top()).arg(frame->width()).arg(frame->height()).arg(left).arg(top)));
        QVERIFY2(frame->width() > 100 && frame->height() > 30, "the window has its size");
        // The title strip and its X reach the right edge of the window as shown.
        if (stripRight >= 0)
            QCOMPARE(stripRight, width);
        if (exitRight >= 0)
            QCOMPARE(exitRight, width);
    }
};

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
