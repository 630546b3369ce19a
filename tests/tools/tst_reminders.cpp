// The Reminders window driven as a user drives it, with a fixed day: the
// start-up settings and the due check on the days around a reminder, the
// list in date order, adding and changing through the date page, the box
// check, the Cancel question, deleting and the "[AddNew]" refusal, help by
// page and closing from the date page.
#include "PersonalFixture.h"
#include "engine/Engine.h"
#include "tools/frmReminders.h"
#include "widgets/frmHelp.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

using Personal::frmReminders;

namespace {

// The date is kept in its stored ISO form, not as the list shows it. The default comparison lets
// whole lists of rows be compared at once.
struct Row {
    QString date, title, subject;
    bool operator==(const Row&) const = default;
};

QString reminderDb() { return CodeMod::CreateDataFolderPathname("Reminder.mdb"); }

// Writes past the window, straight into the database, and closes it again on return. The order of
// the calls matters: it becomes the storing order that stored() reads back and that the list keeps
// within one day.
void store(const QString& isoDate, const QString& title, const QString& subject)
{
    Engine::Database db(reminderDb(), Engine::Database::OpenMode::ReadWrite);
    db.exec("INSERT INTO [Reminder] ([IndexDate], [TitleField], [SubjectField]) VALUES (?, ?, ?)", {isoDate, title, subject});
}

// The table's rows in the order they were stored.
QList<Row> stored()
{
    Engine::Database db(reminderDb(), Engine::Database::OpenMode::ReadOnly);
    // Ordering by rowid and not by date lets a test see whether a changed reminder kept its place
    // in the table or was added anew.
    Engine::Statement st = db.prepare("SELECT [IndexDate], [TitleField], [SubjectField] FROM [Reminder] ORDER BY rowid");
    QList<Row> rows;
    while (st.step())
        rows << Row{st.text(0), st.text(1), st.text(2)};
    return rows;
}

// Gives the rows as the user sees them, for example "01/08/2001 | A", with the "[AddNew]" row
// last.
QStringList listRows(const frmReminders& w)
{
    QStringList rows;
    for (int i = 0; i < w.lvwBox->topLevelItemCount(); ++i)
        rows << w.lvwBox->topLevelItem(i)->text(0) + " | " + w.lvwBox->topLevelItem(i)->text(1);
    return rows;
}

// Gives -1 when no row is current.
int selectedRow(const frmReminders& w) { return w.lvwBox->indexOfTopLevelItem(w.lvwBox->currentItem()); }

// Double-clicks a row of the list as the mouse does.
void openRow(frmReminders& w, int row)
{
    QTreeWidgetItem* item = w.lvwBox->topLevelItem(row);
    w.lvwBox->setCurrentItem(item);
    const QPoint at = w.lvwBox->visualItemRect(item).center();
    // The item's rectangle is in the viewport's coordinates, so the mouse events go to the
    // viewport and not to the list widget itself.
    QTest::mouseClick(w.lvwBox->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.lvwBox->viewport(), Qt::LeftButton, {}, at);
}

// The old text is deleted first, so an empty text leaves the box empty instead of leaving it as it
// was.
void typeInto(QTextEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// On the date page this button only goes back to the list, so a second click is then needed.
// WhenOpen clicks up to three times, which covers that.
void closeWindow(frmReminders& w) { w.cmdExit->click(); }

// A mouse click on a day of the calendar's month.
void clickDay(frmReminders& w, const QDate& day)
{
    // The days are cells of a table view inside the calendar. Only the day number is looked for,
    // so the calendar must already show the right month; the month and year of `day` are not
    // checked.
    auto* view = w.calMain->findChild<QAbstractItemView*>();
    QVERIFY(view);
    QAbstractItemModel* model = view->model();
    bool inMonth = false;
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            const QString text = index.data().toString();
            // The grid starts with the last days of the month before, so numbers count only from
            // the first "1" on. For 28 March 2001 the search would otherwise stop at 28 February,
            // which stands ahead of 1 March.
            inMonth = inMonth || text == "1";
            if (inMonth && text == QString::number(day.day())) {
                const QPoint at = view->visualRect(index).center();
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                return;
            }
        }
    QFAIL("no such day shown");
}

// Opens the window from the menu and runs `body` in it; true when it opened
// and is gone again.
bool withWindow(PersonalFixture& f, const std::function<void(frmReminders&)>& body)
{
    // The timer must be waiting before the trigger, which returns only when the window's modal
    // loop has ended.
    WhenOpen<frmReminders> when(body, closeWindow);
    f.main->item("mnuEditReminders")->trigger();
    return when.ran() && !frmReminders::instance();
}

} // namespace

class TestReminders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }

    // Start-up setting (Misc.dat element 7) and the due check, with two
    // reminders on 01/08/2001 and the program started on the day given.
    void startUp_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("opens");
        QTest::newRow("0: never, even on the day") << "0" << QDate(2001, 1, 8) << false;
        QTest::newRow("1: always, nothing due") << "1" << QDate(2001, 3, 1) << true;
        QTest::newRow("2: the day before") << "2" << QDate(2001, 1, 7) << false;
        QTest::newRow("2: on the day") << "2" << QDate(2001, 1, 8) << true;
        // The reminders of the day before, and the one of 12/31/2000, are past by now. Setting 2
        // opens the window only for a reminder dated exactly today, not for overdue ones.
        QTest::newRow("2: the day after") << "2" << QDate(2001, 1, 9) << false;
        QTest::newRow("3: nothing") << "3" << QDate(2001, 1, 8) << false;
    }
    void startUp()
    {
        QFETCH(QString, setting);
        QFETCH(QDate, today);
        QFETCH(bool, opens);
        PersonalFixture f(today);
        // The titles and subjects run against the storing order, so sorting by either would swap
        // the two rows of 01/08/2001. The earliest reminder is stored last, so the list can't
        // simply be in storing order either.
        store("2001-01-08", "Second stored", "b");
        store("2001-01-08", "First stored", "a");
        store("2000-12-31", "Earlier", "c");
        f.p.st().cfg(Cfg::Misc, MiscCfg::RemindersAtStartup) = setting;
        frmCfg::WriteMiscCfg();
        QStringList rows;
        // If no window opens, the timer just goes on looking until `when` is destroyed, and ran()
        // stays false.
        WhenOpen<frmReminders> when([&](frmReminders& w) { rows = listRows(w); }, closeWindow);
        f.runStartUp();
        // Gives the timer another turn, so that a window still open after start-up is noticed in
        // the rows that expect none.
        QCoreApplication::processEvents();
        QCOMPARE(when.ran(), opens);
        // value(0) gives an empty record for an empty list, so the text for the failure message
        // can be built even when no box was shown.
        QVERIFY2(f.boxes.shown.isEmpty(), qPrintable(f.boxes.shown.value(0).message));
        QVERIFY(!f.main->startupFailed());
        if (opens)
            QCOMPARE(rows, QStringList({"12/31/2000 | Earlier", "01/08/2001 | Second stored", "01/08/2001 | First stored",
                                        "[AddNew] | [AddNew]"}));
    }

    // A reminders database that is missing or damaged: the due check says
    // so and start-up goes on.
    void dueCheckWithoutUsableDatabase_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("missing") << false;
        QTest::newRow("damaged") << true;
    }
    void dueCheckWithoutUsableDatabase()
    {
        QFETCH(bool, damaged);
        PersonalFixture f;
        // The fixture has just created a good database, so it is removed first. For the damaged
        // row, plain text is then put in its place under the same name.
        QFile::remove(reminderDb());
        if (damaged) {
            // The inner block closes the file, so that all its bytes are on disk before start-up
            // reads it.
            QFile file(reminderDb());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("not a database, just text\n").repeated(100));
        }
        // Setting 2 is the one that has to look into the database to decide whether the window
        // opens.
        f.p.st().cfg(Cfg::Misc, MiscCfg::RemindersAtStartup) = "2";
        frmCfg::WriteMiscCfg();
        f.boxes.answer(MessageBox::vbNo); // don't create a new one / the warning
        f.runStartUp();
        QVERIFY(!f.main->startupFailed());
        // last() needs a list that isn't empty, so this check comes first. The last box is the one
        // examined, because a question about the database may come before the error.
        QVERIFY(!f.boxes.shown.isEmpty());
        const MessageBox::Shown& last = f.boxes.shown.last();
        QCOMPARE(last.title, QString("Error"));
        QVERIFY2(last.message.contains("    frmReminders.CheckForDueReminders"), qPrintable(last.message));
        QVERIFY2(last.message.contains("The status of the ''reminders'' could not be verified."), qPrintable(last.message));
    }

    // A reminders file whose first page is sound and whose later pages are
    // spoilt: opening the window says which file is damaged, in words,
    // without the engine's statement.
    void aDamagedFileIsNamedInWords()
    {
        PersonalFixture f;
        {
            // The block closes the database before its pages are damaged. The 300 subjects alone
            // hold 72,000 characters, so the table reaches far beyond the first pages. One
            // transaction holds all the inserts, and they are kept only by the commit.
            Engine::Database db(reminderDb(), Engine::Database::OpenMode::ReadWrite);
            Engine::Transaction t(db);
            for (int i = 0; i < 300; ++i)
                db.exec("INSERT INTO [Reminder] ([IndexDate], [TitleField], [SubjectField]) VALUES (?, ?, ?)",
                        {QDate(2001, 1, 1).addDays(i).toString(Qt::ISODate), QString("Title %1").arg(i), QString(240, 's')});
            t.commit();
        }
        DamagePages(reminderDb(), 3, 4);
        // Nothing is expected of the window here, so ran() isn't checked. Should it open in spite
        // of the damage, it is closed and the test can go on to the message.
        WhenOpen<frmReminders> when([](frmReminders&) {}, closeWindow);
        f.main->item("mnuEditReminders")->trigger();
        QVERIFY(!f.boxes.shown.isEmpty());
        const MessageBox::Shown& box = f.boxes.shown.last();
        QCOMPARE(box.title, QString("Error"));
        QVERIFY2(box.message.contains("The database ''Reminder.mdb''") && box.message.contains("is damaged"), qPrintable(box.message));
        // These words belong to the statement and to the engine's own error text, and the user
        // should see neither.
        for (const char* never : {"SELECT", "malformed", "rowid"})
            QVERIFY2(!box.message.contains(never), qPrintable(box.message));
    }

    // The list and the date box show dates in the writer's order.
    void datesShownInTheWritersOrder()
    {
        PersonalFixture f;
        // A 31st can't be taken for a month, so the order of day and month is certain: the same
        // date shows as 12/31/2000 in startUp() and as 31/12/2000 here.
        store("2000-12-31", "Earlier", "c");
        // The locale is set before the window opens, so that the list and the date page are both
        // filled under it.
        const DefaultLocale inLocale("en_GB");
        QStringList rows;
        QString dateBox;
        QVERIFY(withWindow(f, [&](frmReminders& w) {
            rows = listRows(w);
            openRow(w, 0);
            dateBox = w.txtReminderDate->text();
        }));
        QCOMPARE(rows, QStringList({"31/12/2000 | Earlier", "[AddNew] | [AddNew]"}));
        QCOMPARE(dateBox, QString("31/12/2000"));
    }

    void addChangeAndMoveThroughTheDatePage()
    {
        PersonalFixture f;
        QVERIFY(withWindow(f, [&](frmReminders& w) {
            QCOMPARE(w.lblControlBar->text(), QString("  Reminders"));
            QCOMPARE(listRows(w), QStringList({"[AddNew] | [AddNew]"}));
            // With no reminders stored, the "[AddNew]" row is the only one and is already
            // selected.
            QCOMPARE(selectedRow(w), 0);
            QVERIFY(!w.datePageShowing());

            // A new reminder on a day picked on the calendar.
            openRow(w, 0);
            QVERIFY(w.datePageShowing());
            QVERIFY(w.adding());
            QCOMPARE(w.calMain->selectedDate(), QDate(2001, 1, 8));
            QCOMPARE(w.txtReminderDate->text(), QString("01/08/2001"));
            QVERIFY(w.txtReminderDate->isReadOnly());
            // The date box can't be typed in; it follows the calendar's selection.
            w.calMain->setSelectedDate(QDate(2001, 1, 20));
            QCOMPARE(w.txtReminderDate->text(), QString("01/20/2001"));
            typeInto(w.rtfTitle, "Call the editor");
            typeInto(w.rtfSubject, "About the March issue");
            w.cmdAccept->click();
            QVERIFY(!w.datePageShowing());
            QCOMPARE(listRows(w), QStringList({"01/20/2001 | Call the editor", "[AddNew] | [AddNew]"}));

            // A second one, earlier: listed first and selected.
            openRow(w, 1);
            // The row just opened is "[AddNew]" again: the first reminder took row 0 and pushed it
            // down to row 1.
            w.calMain->setSelectedDate(QDate(2001, 1, 10));
            // The blanks around the title are left out in the list but kept in the database, as
            // the comparison of the stored rows at the end shows.
            typeInto(w.rtfTitle, "  Send the story  ");
            typeInto(w.rtfSubject, "x");
            w.cmdAccept->click();
            QCOMPARE(listRows(w), QStringList({"01/10/2001 | Send the story", "01/20/2001 | Call the editor", "[AddNew] | [AddNew]"}));
            QCOMPARE(selectedRow(w), 0);

            // Changing one: its texts are shown; Enter accepts.
            openRow(w, 1);
            QVERIFY(!w.adding());
            QCOMPARE(w.calMain->selectedDate(), QDate(2001, 1, 20));
            QCOMPARE(w.rtfTitle->toPlainText(), QString("Call the editor"));
            QCOMPARE(w.rtfSubject->toPlainText(), QString("About the March issue"));
            // Filling the boxes with the stored texts must not count as a change, or Cancel would
            // ask about a reminder that nobody edited.
            QVERIFY(!w.changed());
            typeInto(w.rtfSubject, "About the April issue");
            // Return would normally start a new line in a text box. Here it accepts, and the
            // stored subject has no line end.
            QTest::keyClick(w.rtfSubject, Qt::Key_Return);
            QVERIFY(!w.datePageShowing());

            // Moved to a day that has no reminder: it goes there with its texts.
            openRow(w, 1);
            w.calMain->setSelectedDate(QDate(2001, 2, 1));
            w.cmdAccept->click();
            QCOMPARE(listRows(w), QStringList({"01/10/2001 | Send the story", "02/01/2001 | Call the editor", "[AddNew] | [AddNew]"}));
            // The selection follows the changed reminder to its place in the new date order, which
            // is still the second row.
            QCOMPARE(selectedRow(w), 1);
            QVERIFY(f.boxes.shown.isEmpty());
        }));
        // The moved reminder is still first in storing order, so it was changed in place and not
        // added anew behind the other one.
        QCOMPARE(stored(), QList<Row>({{"2001-02-01", "Call the editor", "About the April issue"},
                                       {"2001-01-10", "  Send the story  ", "x"}}));
    }

    // Typed texts are never replaced by another reminder's without the
    // "Data changed" question: keys move the date being edited; a click on
    // another reminder's day asks first.
    void typedTextsSurviveTheCalendar_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("how"); // 0 four Right keys, 1 a click on Beta's day
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("title");       // in the box afterwards (the date page), or "" on the list page
        QTest::addColumn<QStringList>("expected"); // stored rows after Accept or the answer: date|title
        // The keys go from 1 March to 5 March and cross Beta's day at the second press. As text
        // has been typed, Beta isn't loaded, and Alpha is accepted on 5 March with its new title.
        QTest::newRow("typed, keys") << true << 0 << 0 << "Alpha retitled"
                                     << QStringList({"2001-03-05|Alpha retitled", "2001-03-03|Beta"});
        // Yes saves the new title on 1 March, the day the reminder had, and goes back to the list,
        // so there is no title left to compare.
        QTest::newRow("typed, click, Yes") << true << 1 << int(MessageBox::vbYes) << ""
                                           << QStringList({"2001-03-01|Alpha retitled", "2001-03-03|Beta"});
        // No drops the typed title and shows Beta. The Accept that follows saves Beta as it was,
        // so both rows are unchanged.
        QTest::newRow("typed, click, No") << true << 1 << int(MessageBox::vbNo) << "Beta"
                                          << QStringList({"2001-03-01|Alpha", "2001-03-03|Beta"});
        // With nothing typed, the second press lands on 3 March and loads Beta. The last two
        // presses then move Beta's date, so Accept stores Beta on 5 March and leaves Alpha alone.
        QTest::newRow("nothing typed, keys") << false << 0 << 0 << "Beta"
                                             << QStringList({"2001-03-01|Alpha", "2001-03-05|Beta"});
    }
    void typedTextsSurviveTheCalendar()
    {
        QFETCH(bool, typed);
        QFETCH(int, how);
        QFETCH(int, answer);
        QFETCH(QString, title);
        QFETCH(QStringList, expected);
        PersonalFixture f;
        store("2001-03-01", "Alpha", "a");
        store("2001-03-03", "Beta", "b");
        QVERIFY(withWindow(f, [&](frmReminders& w) {
            openRow(w, 0);
            QCOMPARE(w.rtfTitle->toPlainText(), QString("Alpha"));
            if (typed)
                typeInto(w.rtfTitle, "Alpha retitled");
            if (how == 0) {
                // The calendar's inner view takes the arrow keys, so they are sent there and not
                // to the calendar widget.
                auto* view = w.calMain->findChild<QAbstractItemView*>();
                for (int i = 0; i < 4; ++i)
                    QTest::keyClick(view, Qt::Key_Right);
                QCOMPARE(w.txtReminderDate->text(), QString("03/05/2001"));
                QVERIFY(f.boxes.shown.isEmpty());
            } else {
                // Must be set before the click, as the question is asked while the click is being
                // handled.
                f.boxes.answer(answer);
                clickDay(w, QDate(2001, 3, 3));
                QCOMPARE(f.boxes.shown.size(), 1);
                QCOMPARE(f.boxes.shown[0].message, QString("       Data changed. ''Accept'' the changes?"));
                // Yes saves the changes on the day they had; No goes to the day clicked.
                QCOMPARE(w.calMain->selectedDate(), answer == MessageBox::vbYes ? QDate(2001, 3, 1) : QDate(2001, 3, 3));
            }
            if (title.isEmpty()) {
                QVERIFY(!w.datePageShowing());
                // Leaves only the body; the stored rows are still compared after the window has
                // closed.
                return;
            }
            QCOMPARE(w.rtfTitle->toPlainText(), title);
            w.cmdAccept->click();
            QVERIFY(!w.datePageShowing());
        }));
        QStringList rows;
        for (const Row& r : stored())
            rows << r.date + "|" + r.title;
        QCOMPARE(rows, expected);
    }

    void longTextsCannotBeTyped()
    {
        PersonalFixture f;
        QVERIFY(withWindow(f, [&](frmReminders& w) {
            openRow(w, 0);
            // Of the 210 letters typed, the title keeps the first 200.
            typeInto(w.rtfTitle, QString(210, 't'));
            QCOMPARE(w.rtfTitle->toPlainText(), QString(200, 't'));
            // The subject holds 250 characters at most: after these 240 there is room for ten, so
            // only ten of the twenty inserted next go in. The insertion is cut short, and the text
            // already there keeps its end.
            typeInto(w.rtfSubject, QString(240, 's'));
            w.rtfSubject->moveCursor(QTextCursor::Start);
            w.rtfSubject->insertPlainText(QString(20, 'P')); // a paste at the start
            QCOMPARE(w.rtfSubject->toPlainText(), QString(10, 'P') + QString(240, 's'));
            w.cmdAccept->click();
        }));
        // The limit also holds for what is stored, not just for what the box shows.
        QCOMPARE(stored().value(0).title, QString(200, 't'));
    }

    void boxCheck_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("message");
        QTest::newRow("both empty") << "" << ""
                                    << "       The  ''Title'' and ''Subject'' fields are empty and both must contain text before you may ''Accept'' their contents.";
        QTest::newRow("title empty") << "" << "s"
                                     << "       The  ''Title'' field is empty and it must contain text before you may ''Accept'' its contents.";
        QTest::newRow("subject empty") << "t" << ""
                                       << "       The  ''Subject'' field is empty and it must contain text before you may ''Accept'' its contents.";
        // An empty message means that Accept goes through. Blanks alone are enough, so the check
        // looks for empty boxes without trimming them.
        QTest::newRow("blanks are text") << " " << "  " << "";
    }
    void boxCheck()
    {
        QFETCH(QString, title);
        QFETCH(QString, subject);
        QFETCH(QString, message);
        PersonalFixture f;
        QVERIFY(withWindow(f, [&](frmReminders& w) {
            openRow(w, 0);
            typeInto(w.rtfTitle, title);
            typeInto(w.rtfSubject, subject);
            w.cmdAccept->click();
            // A refused Accept must stay on the date page, so that the missing text can be filled
            // in.
            QCOMPARE(w.datePageShowing(), !message.isEmpty());
            f.boxes.answer(MessageBox::vbNo); // to the Cancel question, if asked
            // Clicked in every row: after a refusal it leaves the date page, and after a
            // successful Accept it must bring no question.
            w.cmdCancel->click();
        }));
        if (message.isEmpty()) {
            QVERIFY(f.boxes.shown.isEmpty());
            QCOMPARE(stored().size(), 1);
        } else {
            // The refusal is the first box; the Cancel question may come after it, so the number
            // of boxes isn't checked here.
            QCOMPARE(f.boxes.shown.value(0).message, message);
            QCOMPARE(f.boxes.shown[0].title, QString("Reminders Data"));
            QCOMPARE(f.boxes.shown[0].buttons, 16384);
            QCOMPARE(f.boxes.shown[0].helpContext, 8210);
            QCOMPARE(stored().size(), 0);
        }
    }

    void cancelAsksOnlyAboutChanges()
    {
        PersonalFixture f;
        store("2001-01-08", "Title", "Subject");
        QVERIFY(withWindow(f, [&](frmReminders& w) {
            openRow(w, 0);
            w.cmdCancel->click(); // nothing changed: no question
            QVERIFY(f.boxes.shown.isEmpty());
            QVERIFY(!w.datePageShowing());

            openRow(w, 0);
            typeInto(w.rtfTitle, "Changed once");
            f.boxes.answer(MessageBox::vbNo);
            w.cmdCancel->click();
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].message, QString("       Data changed. ''Accept'' the changes?"));
            QCOMPARE(f.boxes.shown[0].title, QString("Reminders"));
            QCOMPARE(f.boxes.shown[0].buttons, 4);
            QVERIFY(!w.datePageShowing());
            // The database is read while the window is still open, so this shows that No wrote
            // nothing at that moment, and not merely by the end.
            QCOMPARE(stored().value(0).title, QString("Title"));

            openRow(w, 0);
            // The reminder is opened again to see that the dropped text isn't still in the box.
            QCOMPARE(w.rtfTitle->toPlainText(), QString("Title"));
            typeInto(w.rtfTitle, "Changed twice");
            f.boxes.answer(MessageBox::vbYes);
            // Answering Yes makes Cancel work like Accept: the change is saved and the list shows
            // it at once.
            w.cmdCancel->click();
            QVERIFY(!w.datePageShowing());
            QCOMPARE(listRows(w).value(0), QString("01/08/2001 | Changed twice"));
        }));
        QCOMPARE(stored().value(0).title, QString("Changed twice"));
    }

    void deleting()
    {
        PersonalFixture f;
        // The storing order B, A, C differs from the list order A, B, C. Deleting by position in
        // the table instead of by the reminder behind the row would hit the wrong one.
        store("2001-01-09", "B", "b");
        store("2001-01-08", "A", "a");
        store("2001-01-10", "C", "c");
        QVERIFY(withWindow(f, [&](frmReminders& w) {
            // "[AddNew]" can't be deleted.
            w.lvwBox->setFocus();
            // Three reminders fill rows 0 to 2, so row 3 is "[AddNew]".
            w.lvwBox->setCurrentItem(w.lvwBox->topLevelItem(3));
            QTest::keyClick(w.lvwBox, Qt::Key_Delete);
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].message, QString("       Can't delete the ''AddNew'' row."));
            QCOMPARE(f.boxes.shown[0].title, QString("Reminders"));
            QCOMPARE(f.boxes.shown[0].buttons, 16384);
            QCOMPARE(f.boxes.shown[0].helpContext, 8220);
            QCOMPARE(w.lvwBox->topLevelItemCount(), 4);

            // No keeps it (No is the default button).
            w.lvwBox->setCurrentItem(w.lvwBox->topLevelItem(1));
            // Ctrl+D asks the same question as the Delete key.
            QTest::keyClick(w.lvwBox, Qt::Key_D, Qt::ControlModifier);
            QCOMPARE(f.boxes.shown.size(), 2);
            QCOMPARE(f.boxes.shown[1].message, QString("       Do you want to permanently delete this reminder?"));
            QCOMPARE(f.boxes.shown[1].title, QString("Caution"));
            QCOMPARE(f.boxes.shown[1].buttons, 4 + 256 + 16384);
            QCOMPARE(w.lvwBox->topLevelItemCount(), 4);

            // Yes deletes B; the rows after it still reach their reminders.
            f.boxes.answer(MessageBox::vbYes);
            // B is still the current row from the step before, so it isn't selected again.
            QTest::keyClick(w.lvwBox, Qt::Key_Delete);
            QCOMPARE(listRows(w), QStringList({"01/08/2001 | A", "01/10/2001 | C", "[AddNew] | [AddNew]"}));
            f.boxes.answer(MessageBox::vbYes);
            // With B gone, row 1 is C. A row that still pointed to its old reminder would fail
            // here, because B can't be deleted twice.
            w.lvwBox->setCurrentItem(w.lvwBox->topLevelItem(1));
            QTest::keyClick(w.lvwBox, Qt::Key_Delete);
            QCOMPARE(listRows(w), QStringList({"01/08/2001 | A", "[AddNew] | [AddNew]"}));
            // Shift+Delete is not the delete key.
            w.lvwBox->setCurrentItem(w.lvwBox->topLevelItem(0));
            QTest::keyClick(w.lvwBox, Qt::Key_Delete, Qt::ShiftModifier);
            // The boxes are never cleared in this test: one refusal, one question answered with No
            // and two with Yes make four, so the shifted key added none.
            QCOMPARE(f.boxes.shown.size(), 4);
        }));
        QCOMPARE(stored(), QList<Row>({{"2001-01-08", "A", "a"}}));
    }

    void helpByPageAndClosingFromTheDatePage()
    {
        PersonalFixture f;
        QVERIFY(withWindow(f, [&](frmReminders& w) {
            // The checks go on while the help is open, so the help window doesn't hold up the
            // Reminders window.
            QTest::keyClick(w.lvwBox, Qt::Key_F1);
            QVERIFY(frmHelp::instance());
            QVERIFY2(frmHelp::instance()->topicUrl().toString().endsWith("reminders.html"), qPrintable(frmHelp::instance()->topicUrl().toString()));
            openRow(w, 0);
            w.cmdHelp->click();
            QVERIFY(frmHelp::instance()->topicUrl().toString().endsWith("reminders-date.html"));

            // Closing from the date page shows the list page, without a question.
            typeInto(w.rtfTitle, "unsaved");
            // This first click must only change the page. The second click, which closes the
            // window, comes from closeWindow() after the body.
            w.cmdExit->click();
            QVERIFY(frmReminders::instance());
            QVERIFY(w.isVisible());
            QVERIFY(!w.datePageShowing());
            QVERIFY(f.boxes.shown.isEmpty());
        }));
        // The second close closed the window, and its help window with it.
        QVERIFY(!frmHelp::instance());
        // The typed title was dropped on leaving the date page, and closing the window didn't save
        // it either.
        QVERIFY(stored().isEmpty());
    }
};

QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
