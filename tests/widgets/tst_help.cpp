// The help window over the built Instruction Book: opening topics by context
// number, one window at most, closing it by its title, and the pages shown
// when the book or a topic is missing.
#include "TestSupport.h"
#include "widgets/Help.h"
#include "base/ProgramState.h"
#include "widgets/frmHelp.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHelpIndexWidget>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

namespace {

// Looks through the application's windows by title instead of asking frmHelp::instance(), so a
// second help window would be counted too. Hidden windows are left out.
QList<QWidget*> helpWindows()
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QLatin1String("Quillbox Help"))
            found << w;
    return found;
}

// Gives the topic as plain text, without markup. The browser is found by its object name and used
// unchecked, so the name must stay as it is in the form.
QString shownText(frmHelp* w) { return w->findChild<QTextBrowser*>("rtfTopic")->toPlainText(); }

// A widget passed to deleteLater() lives until the event loop handles it. This handles those
// requests at once, so a closed window is really gone before the next check.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

// Tests share nothing but the two members that init() makes anew, and the single help window,
// which cleanup() removes.
class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void callForHelpOpensTheTopic_data();
    void callForHelpOpensTheTopic();
    void everyContextNumberHasATopic_data();
    void everyContextNumberHasATopic();
    void oneWindowIsReused();
    void closeTheHelpWindowClosesItAndIsHarmlessWithoutOne();
    void missingBookGivesAReadablePage();
    void unknownContextGivesAReadablePage();
    void searchOpensTheIndexWithAnEmptyFocusedField();
    void troubleshootingKeywordLeadsToItsTopic();
    void contentsAndHelpOnHelp();
    void bookMovedToAnotherFolderIsRegisteredAgain();
    void usableWhileAModalWindowWaits();

private:
    // Held by pointer so that each test, and each data row, can have a fresh program folder.
    std::unique_ptr<TestProgram> m_program;
    std::unique_ptr<MsgRecorder> m_boxes;
    // The path that CreateHelpPathname is expected to put into the program state as well.
    QString book() const { return m_program->folder() + "/Qbx.hlp"; }
};

// Runs before each test and each data row. The program folder must exist first, because the help
// path is worked out from it.
void TestHelp::init()
{
    m_program = std::make_unique<TestProgram>();
    m_boxes = std::make_unique<MsgRecorder>();
    CodeMod::CreateHelpPathname();
}

// Undoes init() in reverse. The help window goes first, while the folder with its book still
// exists; then the recorder, then the folder. Qt Test calls this after a failed test too.
void TestHelp::cleanup()
{
    CodeMod::CloseTheHelpWindow();
    flushDeletes();
    // Proves that no window leaks into the next test, where it would spoil the counts of open
    // windows.
    QVERIFY(!frmHelp::instance());
    m_boxes.reset();
    m_program.reset();
}

void TestHelp::callForHelpOpensTheTopic_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("title");
    QTest::newRow("main window") << 21900 << "The Main Window";
    QTest::newRow("tutorial") << 1300 << "Instruction Book Tutorial";
    QTest::newRow("troubleshooting") << 11000 << "Troubleshooting";
    QTest::newRow("missing databases") << 11200 << "Missing Databases";
    QTest::newRow("markets") << 22000 << "The Markets Window";
    QTest::newRow("reminders list") << 22300 << "Reminders";
    QTest::newRow("reminders date page") << 8210 << "Writing a Reminder";
    QTest::newRow("defaults printer page") << 7200 << "Defaults: Printer";
    // Context numbers and topics aren't one to one: a field's number may lead to the topic that
    // contains the field.
    QTest::newRow("status field, inside the works topic") << 20902 << "The Current Works Window";
}

void TestHelp::callForHelpOpensTheTopic()
{
    QFETCH(int, context);
    QFETCH(QString, title);
    QCOMPARE(state().helpFilePath, m_program->folder() + "/Qbx.hlp");

    // Goes through the call the program uses, with the path from the shared state, so path, window
    // and topic lookup are tested together.
    CodeMod::CallForHelp(state().helpFilePath, context);

    QCOMPARE(helpWindows().size(), 1);
    frmHelp* w = frmHelp::instance();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->topicTitle(), title);
    QVERIFY(shownText(w).startsWith(title)); // the heading is on show, not only the title
    QVERIFY(m_boxes->shown.isEmpty());
}

void TestHelp::everyContextNumberHasATopic_data()
{
    QTest::addColumn<int>("context");
    const QList<int> contexts = {1300,  11000, 11200, 20200, 20300, 20400, 20500, 20600, 20700, 20800,
                                 20900, 21000, 21200, 21400, 21500, 21600, 21700, 21800, 21900, 22000,
                                 22100, 22200, 22300, 8210,  22400, 22500, 22600, 22700, 22800, 7100,
                                 7200,  7300,  7500,  7800,  7850,  7860,  20902, 8220,  23400, 23500};
    // Each row is named after its number, so a failure tells directly which topic is missing.
    for (int c : contexts)
        QTest::addRow("%d", c) << c;
}

void TestHelp::everyContextNumberHasATopic()
{
    QFETCH(int, context);
    // Works on the window directly instead of through CallForHelp, so that the results of openBook
    // and showContext can be checked one at a time.
    frmHelp* w = frmHelp::obtain();
    QVERIFY(w->openBook(book()));
    QVERIFY(w->showContext(context));
    QVERIFY(!w->topicTitle().isEmpty());
    // A number can be known and still point to a page that isn't in the book; the title then gives
    // that away.
    QVERIFY(w->topicTitle() != QLatin1String("Page Not Found"));
    QVERIFY(shownText(w).size() > 300); // a written topic, not a stub
    w->close();
    flushDeletes();
}

void TestHelp::oneWindowIsReused()
{
    CodeMod::CallForHelp(book(), 21900);
    // A QPointer turns null when its window is destroyed, so a window closed and replaced between
    // the two calls could not pass as the same one.
    QPointer<frmHelp> first = frmHelp::instance();
    CodeMod::CallForHelp(book(), 20900);

    QCOMPARE(helpWindows().size(), 1);
    QCOMPARE(frmHelp::instance(), first.data());
    QCOMPARE(first->topicTitle(), QStringLiteral("The Current Works Window"));
}

void TestHelp::closeTheHelpWindowClosesItAndIsHarmlessWithoutOne()
{
    CodeMod::CallForHelp(book(), 21900);
    QCOMPARE(helpWindows().size(), 1);

    CodeMod::CloseTheHelpWindow();
    // The window is hidden at once but may be deleted later; that is why instance() is checked
    // only after flushDeletes().
    QVERIFY(helpWindows().isEmpty());
    CodeMod::CloseTheHelpWindow(); // nothing open: nothing happens
    flushDeletes();
    QVERIFY(!frmHelp::instance());
    QVERIFY(m_boxes->shown.isEmpty());

    // A later call opens a fresh window.
    CodeMod::CallForHelp(book(), 1300);
    QCOMPARE(helpWindows().size(), 1);
    QCOMPARE(frmHelp::instance()->topicTitle(), QStringLiteral("Instruction Book Tutorial"));
}

void TestHelp::missingBookGivesAReadablePage()
{
    // Removes the copy in this test's own folder; the next init() sets up a new one.
    QVERIFY(QFile::remove(book()));

    CodeMod::CallForHelp(book(), 21900);

    QCOMPARE(helpWindows().size(), 1);
    frmHelp* w = frmHelp::instance();
    QCOMPARE(w->topicTitle(), QStringLiteral("Help File Not Found"));
    QVERIFY(shownText(w).contains("can't be found"));
    // The page names the full path that was tried, so the user can see where the book is expected.
    QVERIFY(shownText(w).contains(book()));
    QVERIFY(m_boxes->shown.isEmpty());

    // The other help commands cope as well.
    CodeMod::ShowHelpContents(book());
    CodeMod::ShowHelpSearch(book());
    // Both commands kept the same window, as w is still valid, and neither replaced the page with
    // an empty one.
    QCOMPARE(w->topicTitle(), QStringLiteral("Help File Not Found"));
}

void TestHelp::unknownContextGivesAReadablePage()
{
    // A number that no topic of the book uses. The page repeats it so that the user can report it.
    CodeMod::CallForHelp(book(), 4242);

    frmHelp* w = frmHelp::instance();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->topicTitle(), QStringLiteral("Topic Not Found"));
    QVERIFY(shownText(w).contains("4242"));
    QVERIFY(shownText(w).contains("can't be found"));

    // The window still serves the book afterwards.
    CodeMod::CallForHelp(book(), 22100);
    QCOMPARE(w->topicTitle(), QStringLiteral("The Notepad"));
}

void TestHelp::searchOpensTheIndexWithAnEmptyFocusedField()
{
    CodeMod::ShowHelpSearch(book());
    frmHelp* w = frmHelp::instance();
    // A field can have the keyboard focus only in an active window, so the focus checks below
    // depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(w));
    auto* tabs = w->findChild<QTabWidget*>("tabNavigation");
    auto* field = w->findChild<QLineEdit*>("txtIndexKeyword");
    QVERIFY(tabs && field);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("Index"));
    QVERIFY(field->text().isEmpty());
    // Focus may arrive a little after the call returns, hence the repeated check.
    QTRY_VERIFY(field->hasFocus());

    // Asked again after the user typed and moved to the contents: empty and focused again.
    field->setText("Markets");
    // Tab 0 is the contents page, so the next search has to switch tabs as well as clear the text.
    tabs->setCurrentIndex(0);
    CodeMod::ShowHelpSearch(book());
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("Index"));
    QVERIFY(field->text().isEmpty());
    QTRY_VERIFY(field->hasFocus());
}

void TestHelp::troubleshootingKeywordLeadsToItsTopic()
{
    // What the start-up failure message tells the user to do: Index, type the
    // word "Troubleshooting", follow it.
    CodeMod::ShowHelpSearch(book());
    frmHelp* w = frmHelp::instance();
    auto* index = w->findChild<QHelpIndexWidget*>("lvwIndex");
    QVERIFY(index);
    // Qt builds the help index in the background. Keys typed before it has rows would find no
    // keyword.
    QTRY_VERIFY(index->model() && index->model()->rowCount() > 0);
    auto* field = w->findChild<QLineEdit*>("txtIndexKeyword");
    // Typed key by key, as a user would, so that the list can follow the text; Return then opens
    // the keyword's topic.
    QTest::keyClicks(field, "Troubleshooting");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(w->topicTitle(), QStringLiteral("Troubleshooting"));
    QVERIFY(shownText(w).contains("delete"));
}

void TestHelp::contentsAndHelpOnHelp()
{
    CodeMod::ShowHelpContents(book());
    frmHelp* w = frmHelp::instance();
    auto* tabs = w->findChild<QTabWidget*>("tabNavigation");
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("Contents"));
    QCOMPARE(w->topicTitle(), QStringLiteral("Quillbox Instruction Book"));

    // A link of the topic opens its page inside the book.
    auto* browser = w->findChild<QTextBrowser*>("rtfTopic");
    // Emits the browser's signal directly, which spares finding the link on screen. The address is
    // relative and must be resolved against the page now shown.
    emit browser->anchorClicked(QUrl("tutorial.html"));
    QCOMPARE(w->topicTitle(), QStringLiteral("Instruction Book Tutorial"));

    // Takes no book path, unlike the other help commands, and must still use the open window
    // instead of making a second one.
    CodeMod::ShowHelpOnHelp();
    QCOMPARE(helpWindows().size(), 1);
    QCOMPARE(w->topicTitle(), QStringLiteral("Using the Help Window"));
    QVERIFY(shownText(w).contains("Index"));
}

void TestHelp::bookMovedToAnotherFolderIsRegisteredAgain()
{
    // The collection remembers where the book was registered from; when that
    // copy is gone and the book is found elsewhere, the topics still show.
    const QString old = m_program->folder() + "/old";
    QVERIFY(QDir().mkpath(old));
    // Copied, not moved, so that the book is still in its usual place for the second half of the
    // test.
    QVERIFY(QFile::copy(book(), old + "/Qbx.hlp"));
    CodeMod::CallForHelp(old + "/Qbx.hlp", 21900);
    QCOMPARE(frmHelp::instance()->topicTitle(), QStringLiteral("The Main Window"));
    CodeMod::CloseTheHelpWindow();
    // The window must be fully gone before its file is removed, as Windows refuses to delete a
    // file that is still open.
    flushDeletes();
    QVERIFY(QFile::remove(old + "/Qbx.hlp"));

    // Asks for another topic than before, so a page left over from the old copy could not satisfy
    // the checks.
    CodeMod::CallForHelp(book(), 22000);
    QCOMPARE(frmHelp::instance()->topicTitle(), QStringLiteral("The Markets Window"));
    // Text from the body shows that the page itself was read from the new place, not only its
    // title.
    QVERIFY(shownText(frmHelp::instance()).contains("Business Name"));
}

void TestHelp::usableWhileAModalWindowWaits()
{
    // A tool window's Help button: the help window must not be blocked by it.
    CodeMod::CallForHelp(book(), 21900); // already open, not modal
    QDialog tool;
    tool.setWindowModality(Qt::ApplicationModal);
    tool.show();
    // Makes sure the dialog really blocks the other windows; otherwise the checks below would
    // prove nothing.
    QVERIFY(QApplication::activeModalWidget() == &tool);

    CodeMod::CallForHelp(book(), 21400);
    frmHelp* w = frmHelp::instance();
    QVERIFY(w->isVisible());
    // Qt gives no input to windows outside an application-modal one. The help window therefore has
    // to become application-modal itself, even though it was already open without being so.
    QCOMPARE(w->windowModality(), Qt::ApplicationModal);
    QCOMPARE(w->topicTitle(), QStringLiteral("Finding Records"));
    tool.close();
}

// Starts a QApplication, which the help window needs, and runs init() and cleanup() around each
// test slot.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
