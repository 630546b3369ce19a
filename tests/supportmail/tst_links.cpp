// The Links window: its four links filled from the build's addresses, the
// pages opened by the chosen browser started with the address as its one
// argument, the mailbox through the "mailto:" handler, and the messages
// when nothing was chosen or nothing could be started.
#include "TestSupport.h"
#include "app/frmMain.h"
#include "support/frmLinks.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

using Support::frmLinks;

namespace {

// Members are destroyed in reverse order, so the main window goes while the recorder and the
// program state are still there.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    Fixture()
    {
        CreateMainDatabasesAndDefaults();
        main = ShowMainWindow();
    }

    // The callback is queued before the menu item is triggered, because it has to run inside the
    // window's own event loop, before trigger() returns. A failed check in `body` leaves only
    // `body`, so the window is still closed below. The result is true only if the window was found
    // and is gone afterwards.
    bool open(const std::function<void(frmLinks&)>& body)
    {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            frmLinks* form = frmLinks::instance();
            if (!form)
                return;
            opened = true;
            body(*form);
            // Looked up again, since `body` may have closed the window itself.
            if (frmLinks::instance())
                frmLinks::instance()->cmdExit->click();
        });
        main->item(QStringLiteral("mnuHelpSupportOptionsLinks"))->trigger();
        return opened && !frmLinks::instance();
    }
};

const QString NotFoundTitle = QStringLiteral("Associated Program Not Found");

QString notFoundText(const char* kind)
{
    return QStringLiteral("      The associated program wasn't found.  You will need to start your ") + QLatin1String(kind) +
           QStringLiteral(" program and enter the address, which is shown on the form.");
}

} // namespace

class TestLinks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    // Runs after each test, failed ones too. The opener set in mailLink() refers to that
    // function's local variables and must not outlive them.
    void cleanup() { frmLinks::SetUrlOpenerForTesting(nullptr); }

    void showsTheFourLinks()
    {
        Fixture f;
        QVERIFY(f.open([&](frmLinks& form) {
            QCOMPARE(form.lblControlBar->text(), QString("  Links"));
            QCOMPARE(form.lblHomePageURL->text(), QString("www.quillbox.example/index.html"));
            QCOMPARE(form.lblFAQURL->text(), QString("www.quillbox.example/faq.htm"));
            QCOMPARE(form.lblDownloadURL->text(), QString("www.quillbox.example/downloads.htm"));
            QCOMPARE(form.lblEmailAddress->text(), QString("support@quillbox.example"));
            QCOMPARE(form.lblFAQURL->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(form.lblFAQURL->font().bold() && form.lblFAQURL->font().underline());
            QCOMPARE(form.fraContact->palette().color(QPalette::Window), QColor(64, 64, 64));
        }));
    }

    // The browser: none chosen, one that no longer exists, and a small
    // program that writes down the argument it was given.
    void pageLinks()
    {
        Fixture f;
        QTemporaryDir dir;
        const QString record = dir.filePath("argument.txt");
        const QString browser = dir.filePath("browser.sh");
        {
            QFile script(browser);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Writes the argument count and the first argument, as in "1|address". The text goes
            // to a ".part" file that is then renamed, so `record` never exists half written and
            // waiting for its existence is enough.
            script.write("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + record.toUtf8() + ".part\"\nmv \"" + record.toUtf8() +
                         ".part\" \"" + record.toUtf8() + "\"\n");
            script.close();
            // The script is started as a program in its own right, so its owner needs the right to
            // execute it.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // A reference into the live configuration: each assignment below counts for the next
        // click, with the window still open.
        QString& chosen = f.p.st().cfg(Cfg::Misc, MiscCfg::BrowserProgram);
        QVERIFY(f.open([&](frmLinks& form) {
            chosen.clear();
            QTest::mouseClick(form.lblHomePageURL, Qt::LeftButton);
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].message, QString("       Please select a preferred browser on the ''Setup-Defaults'' form."));

            // The "gone" folder is never made inside `dir`, so starting this program has to fail.
            chosen = dir.filePath("gone/firefox");
            f.boxes.shown.clear();
            QTest::mouseClick(form.lblFAQURL, Qt::LeftButton);
            QCOMPARE(f.boxes.titles(), QStringList{NotFoundTitle});
            QCOMPARE(f.boxes.shown[0].message, notFoundText("browser"));
            QCOMPARE(f.boxes.shown[0].buttons, MessageBox::vbOKOnly + MessageBox::vbMsgBoxHelpButton);
            QCOMPARE(f.boxes.shown[0].helpContext, 21800);

            chosen = browser;
            f.boxes.shown.clear();
            QTest::mouseClick(form.lblDownloadURL, Qt::LeftButton);
            QVERIFY(f.boxes.shown.isEmpty());
        }));
        // The browser runs as a separate process and may write its record after the window has
        // closed, so the file is polled for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QFile got(record);
        QVERIFY(got.open(QIODevice::ReadOnly));
        // The 1 shows that the address arrived as a single argument, and the text after the bar
        // that it was passed on just as the label shows it.
        QCOMPARE(got.readAll(), QByteArray("1|www.quillbox.example/downloads.htm"));
    }

    void mailLink()
    {
        Fixture f;
        QList<QUrl> opened;
        bool handlerWorks = false;
        // `handlerWorks` is captured by reference, so changing it between clicks turns the handler
        // from failing to working without setting a new opener.
        frmLinks::SetUrlOpenerForTesting([&](const QUrl& url) {
            opened << url;
            return handlerWorks;
        });
        QString& chosen = f.p.st().cfg(Cfg::Misc, MiscCfg::EmailProgram);
        QVERIFY(f.open([&](frmLinks& form) {
            chosen.clear();
            QTest::mouseClick(form.lblEmailAddress, Qt::LeftButton);
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].message,
                     QString("       Please select a preferred e-mail program on the ''Setup-Defaults'' form."));
            // With no e-mail program chosen, the click must stop at the message and never reach
            // the opener.
            QVERIFY(opened.isEmpty());

            chosen = "/usr/bin/thunderbird";
            f.boxes.shown.clear();
            QTest::mouseClick(form.lblEmailAddress, Qt::LeftButton);
            QCOMPARE(f.boxes.titles(), QStringList{NotFoundTitle});
            QCOMPARE(f.boxes.shown[0].message, notFoundText("mail"));

            handlerWorks = true;
            f.boxes.shown.clear();
            QTest::mouseClick(form.lblEmailAddress, Qt::LeftButton);
            QVERIFY(f.boxes.shown.isEmpty());
        }));
        // Two of the three clicks reached the opener: the one it refused and the one it accepted.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last().toString(), QString("mailto:support@quillbox.example"));
    }
};

// Creates the application object before initTestCase() runs; initTestFont() would do nothing
// without it.
QTEST_MAIN(TestLinks)
#include "tst_links.moc"
