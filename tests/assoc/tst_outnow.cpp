// View > Out Now (days out on the program's clock, longest first) and the
// guard of Create A Market Association ("already sent to X on date, no
// answer yet" / "refused on date"), driven through the real windows.
#include "TestSupport.h"
#include "AssocDriver.h"
#include "../print/PdfText.h"
#include "app/frmMain.h"
#include "assoc/frmAssociations.h"
#include "assoc/frmCreateMktAssoc.h"
#include "assoc/frmOutNow.h"
#include "base/CodeMod.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "grid/DataGrid.h"
#include "grid/RecordSetModel.h"
#include "print/PrintMod.h"
#include "stats/Ledger.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

using namespace Assoc;
using Views::DataGrid;

namespace {

// Works: Ode (1), Elegy (2) in Current; Hymn (3) in Historic. Markets:
// Brook Press (1), Zenith Review (2), each with a contact.
//   Ode   -> Brook Press   2026-10-01  no outcome                 out, 75 days
//   Ode   -> Zenith Review 2026-06-01  Rejected 2026-07-01         answered
//   Ode   -> Zenith Review 2026-11-20  fee paid, no answer yet     out, 25 days
//   Elegy -> Brook Press   2026-09-01  twice (one submission)      out, 105 days
//   Elegy -> Zenith Review 2026-08-01  Accepted                    answered
//   Hymn  -> Brook Press   2025-12-15  no outcome                  out, 365 days
//   Ode   -> Brook Press   (no date)   no outcome                  out, last
// The row of the market grid whose submission was sent on `date`, or -1.
int rowSentOn(DataGrid* m, const QString& date)
{
    int row = -1;
    for (int r = 0; r < m->model()->rowCount(); ++r)
        if (m->cellText(r, m->columnIndex("Date ")) == date)
            row = r;
    return row;
}

struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    Fixture()
    {
        CreateMainDatabasesAndDefaults();
        main = ShowMainWindow();
        p.st().helpFilePath = p.folder() + "/Qbx.hlp";
        exec("Current.mdb", "INSERT INTO [Current] ([Record Number], [Date ], [Title]) VALUES (1, '2001-07-04', 'Ode'), (2, '2002-01-01', 'Elegy')");
        exec("Historic.mdb", "INSERT INTO [Current] ([Record Number], [Date ], [Title]) VALUES (3, '2000-01-01', 'Hymn')");
        exec("Markets.mdb", "INSERT INTO [Markets] ([Business Name]) VALUES ('Brook Press'), ('Zenith Review')");
        exec("Contacts.mdb", "INSERT INTO [Contacts] ([First Name], [Last Name], [Business Name], [LinkToMarketsDb]) VALUES "
                             "('Ann', 'Lee', 'Brook Press', '1'), ('Bob', 'Ray', 'Zenith Review', '2')");
        exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb], [LinkToContactsDb]) VALUES "
                             "('2026-10-01', 'Brook Press', '1', '1', '1'), ('2026-06-01', 'Zenith Review', '1', '2', '2'), "
                             "('2026-11-20', 'Zenith Review', '1', '2', '2'), ('2026-09-01', 'Brook Press', '2', '1', '1'), "
                             "('2026-09-01', 'Brook Press', '2', '1', '1'), ('2026-08-01', 'Zenith Review', '2', '2', '2'), "
                             "('2025-12-15', 'Brook Press', '3', '1', '1'), (NULL, 'Brook Press', '1', '1', '1')");
        Outcomes::Upgrade(p.dataPath("MktAssoc.mdb"));
        Engine::Database db(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
        Outcomes::Write(db, AssociationNumber(db, "1", "2", QDate(2026, 6, 1)), {QDate(2026, 7, 1), "Rejected", "", "", "", ""});
        Outcomes::Write(db, AssociationNumber(db, "1", "2", QDate(2026, 11, 20)), {QDate(), "", "5", "USD", "", ""});
        Outcomes::Write(db, AssociationNumber(db, "2", "2", QDate(2026, 8, 1)), {QDate(2026, 9, 9), "Accepted", "", "", "100", "USD"});
    }
    void exec(const char* file, const QString& sql)
    {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadWrite);
        db.exec(sql);
    }
    int associations(const QString& work)
    {
        Engine::Database db(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
        return db.scalar("SELECT count(*) FROM [MktAssoc] WHERE [LinkToCurrentDb] = ?", {work}).toInt();
    }
    frmAssociations* open(const QString& title)
    {
        frmAssociations* w = AssocDriver::OpenAssociationsOf(title);
        QTest::qWaitFor([w] { return w->updateCommentsButton()->isEnabled(); });
        return w;
    }
};

QStringList rowsOf(QTableView* t)
{
    QStringList out;
    const QAbstractItemModel* m = t->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        out << cells.join('|');
    }
    return out;
}

// Presses Create A Market Association in the associations window, picks the
// market at `index` (and its contact) and presses Accept.
void createAt(frmAssociations* w, int index)
{
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
        auto* c = qobject_cast<frmCreateMktAssoc*>(QApplication::activeModalWidget());
        QVERIFY(c);
        c->dbcMarkets_Click(index);
        c->dbcContacts_Click(0);
        QVERIFY(c->cmdAccept->isEnabled());
        c->cmdAccept->click();
        if (c->isVisible())
            c->cmdExit->click();
    });
    w->createButton(0)->click();
}

} // namespace

class TestOutNow : public QObject {
    Q_OBJECT
private slots:
    void init() { CodeMod::SetTodayForTesting(QDate(2026, 12, 15)); }
    void cleanup() { CodeMod::SetTodayForTesting(std::nullopt); }

    // Opened from the works window's View menu: the unanswered submissions
    // with their days out, the longest first, by hand from the fixture.
    void outNowFromTheWorksWindow()
    {
        Fixture f;
        Views::frmCurrent::DisplayForm();
        QAction* outNow = f.main->item("mnuViewOutNow");
        QVERIFY(outNow->isEnabled());
        outNow->trigger();
        frmOutNow* w = frmOutNow::instance();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QString("Out Now"));
        QCOMPARE(rowsOf(w->table()), QStringList({"365|Hymn|Brook Press|12/15/2025", "105|Elegy|Brook Press|09/01/2026",
                                                  "105|Elegy|Brook Press|09/01/2026", "75|Ode|Brook Press|10/01/2026",
                                                  "25|Ode|Zenith Review|11/20/2026", "|Ode|Brook Press|"}));
        QCOMPARE(w->countLabel()->text(), QString("6 submissions without a final answer"));

        // The clock moves on; an answer recorded takes the row out.
        CodeMod::SetTodayForTesting(QDate(2026, 12, 25));
        {
            Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
            Outcomes::Write(db, AssociationNumber(db, "3", "1", QDate(2025, 12, 15)), {QDate(2026, 1, 2), "Lost", "", "", "", ""});
        }
        outNow->trigger();
        QCOMPARE(frmOutNow::instance(), w);
        QCOMPARE(rowsOf(w->table()).first(), QString("115|Elegy|Brook Press|09/01/2026"));
        QCOMPARE(w->table()->model()->rowCount(), 5);
        w->close();
    }

    // "Shortlisted" and "On hold" decide nothing: the submission stays in
    // Out Now with its days out counting, the guard says it is out, and an
    // acceptance elsewhere offers to withdraw it; a final answer takes it out.
    void undecidedAnswersLeaveTheSubmissionOut()
    {
        Fixture f;
        {
            Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
            Outcomes::Write(db, AssociationNumber(db, "1", "1", QDate(2026, 10, 1)), {QDate(2026, 11, 1), "Shortlisted", "", "", "", ""});
            Outcomes::Write(db, AssociationNumber(db, "3", "1", QDate(2025, 12, 15)), {QDate(2026, 2, 1), "On hold", "", "", "", ""});
        }
        Views::frmCurrent::DisplayForm();
        f.main->item("mnuViewOutNow")->trigger();
        frmOutNow* w = frmOutNow::instance();
        QVERIFY(w && w->isVisible());
        QCOMPARE(rowsOf(w->table()), QStringList({"365|Hymn|Brook Press|12/15/2025", "105|Elegy|Brook Press|09/01/2026",
                                                  "105|Elegy|Brook Press|09/01/2026", "75|Ode|Brook Press|10/01/2026",
                                                  "25|Ode|Zenith Review|11/20/2026", "|Ode|Brook Press|"}));
        w->close();

        Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
        QCOMPARE(Outcomes::GuardText(Outcomes::EarlierSubmissions(db, "1", "1")),
                 QString("already sent to Brook Press on an unknown date, no answer yet\n"
                         "already sent to Brook Press on 10/01/2026, shortlisted, no decision yet"));
        const Outcomes::Submission accepted{AssociationNumber(db, "1", "2", QDate(2026, 11, 20)), "1", "2", QDate(2026, 11, 20)};
        QStringList offered;
        for (const Outcomes::Outstanding& o : Outcomes::OtherUnanswered(db, accepted))
            offered << o.marketName + " " + o.submission.sent.toString(Qt::ISODate);
        QCOMPARE(offered, QStringList({"Brook Press 2026-10-01", "Brook Press "}));

        // A final answer takes it out of all three.
        Outcomes::Write(db, AssociationNumber(db, "1", "1", QDate(2026, 10, 1)), {QDate(2026, 12, 1), "Rejected", "", "", "", ""});
        QCOMPARE(Outcomes::OutNow(f.p.dataPath(), CodeMod::Today()).size(), 5);
        QCOMPARE(Outcomes::OtherUnanswered(db, accepted).size(), 1);
        QVERIFY(Outcomes::GuardText(Outcomes::EarlierSubmissions(db, "1", "1")).contains("refused on 12/01/2026"));
    }

    // Under a day-first locale Out Now and the "Already Sent" question show
    // dates day first; the withdrawal letter keeps its own form.
    void datesInTheWritersOrder()
    {
        const DefaultLocale inLocale("en_GB");
        Fixture f;
        frmAssociations* w = f.open("Ode");
        f.main->item("mnuViewOutNow")->trigger();
        QVERIFY(frmOutNow::instance());
        const QStringList rows = rowsOf(frmOutNow::instance()->table());
        frmOutNow::instance()->close();
        f.boxes.answer(MessageBox::vbNo);
        createAt(w, 0);
        const QString question = f.boxes.shown.value(0).message;
        const QString letter = Outcomes::WithdrawalText({{0, "1", "1", QDate(2026, 10, 1)}, "Brook Press", QString()}, "Ode");
        w->close();
        QCOMPARE(rows.value(0), QString("365|Hymn|Brook Press|15/12/2025"));
        QVERIFY2(question.contains("already sent to Brook Press on 01/10/2026, no answer yet"), qPrintable(question));
        QVERIFY2(letter.contains("which I sent to you on 10/01/2026"), qPrintable(letter));
    }

    // The associations window offers it too.
    void outNowFromTheAssociationsWindow()
    {
        Fixture f;
        frmAssociations* w = f.open("Ode");
        QVERIFY(f.main->item("mnuView")->isEnabled());
        QVERIFY(f.main->item("mnuViewOutNow")->isEnabled());
        f.main->item("mnuViewOutNow")->trigger();
        QVERIFY(frmOutNow::instance());
        QCOMPARE(frmOutNow::instance()->table()->model()->rowCount(), 6);
        frmOutNow::instance()->close();
        w->close();
    }

    // An answer typed and entered with Return, the row not left: every
    // command that reads the data stores the row first, so Out Now no
    // longer lists the submission and the other windows read it answered.
    void commandsStoreTheRowBeingEdited_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("View > Out Now") << "mnuViewOutNow";
        QTest::newRow("Tools > Market Statistics") << "mnuToolsMarketStatistics";
        QTest::newRow("Tools > Ledger") << "mnuToolsLedger";
        QTest::newRow("File > Export") << "mnuFileExport";
        QTest::newRow("File > Import") << "mnuFileImport";
        QTest::newRow("Tools > Snapshots") << "mnuToolsSnapshots";
        QTest::newRow("Databases > Markets > Business Name") << "mnuDatabasesMarketsBusinessName";
    }
    void commandsStoreTheRowBeingEdited()
    {
        QFETCH(QString, command);
        Fixture f;
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* o = w->outcomeGrid();
        const int row = rowSentOn(m, "11/20/2026");
        QVERIFY(row >= 0);
        TypeIntoCell(o, row, "Answer", "Rejected", Qt::Key_Return);
        QCOMPARE(o->currentRow(), row);
        // A window the command opens modally is closed as soon as it shows.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start();
        QAction* item = f.main->item(command);
        QVERIFY(item && item->isEnabled());
        item->trigger();
        closer.stop();
        {
            Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
            QCOMPARE(Outcomes::Read(db, AssociationNumber(db, "1", "2", QDate(2026, 11, 20)))->answer, QString("Rejected"));
        }
        if (command == "mnuViewOutNow") {
            QVERIFY(frmOutNow::instance());
            QVERIFY(!rowsOf(frmOutNow::instance()->table()).join(' ').contains("Ode|Zenith Review"));
            QCOMPARE(frmOutNow::instance()->table()->model()->rowCount(), 5); // the six out, less the one answered
            frmOutNow::instance()->close();
        }
        QCOMPARE(f.boxes.shown.size(), 0);
    }

    // A date sent typed into the associations window: an open Out Now reads
    // its days out anew, the guard names the new date, the ledger counts the
    // fee in the year typed, and the work's Submitted, written from the day
    // the association was made, follows its date.
    void aTypedDateSentIsFollowed()
    {
        Fixture f;
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        f.main->item("mnuViewOutNow")->trigger();
        frmOutNow* outNow = frmOutNow::instance();
        QVERIFY(outNow && outNow->isVisible());
        QVERIFY(rowsOf(outNow->table()).contains("75|Ode|Brook Press|10/01/2026"));
        TypeIntoCell(m, rowSentOn(m, "10/01/2026"), "Date ", "12/1/2026", Qt::Key_Tab);
        QVERIFY(m->storeEdits());
        QTRY_VERIFY(rowsOf(outNow->table()).contains("14|Ode|Brook Press|12/01/2026"));
        QVERIFY(!rowsOf(outNow->table()).contains("75|Ode|Brook Press|10/01/2026"));
        QCOMPARE(outNow->table()->model()->rowCount(), 6);

        // The fee paid on the submission of 11/20/2026 counts in 2025 once it is dated so.
        TypeIntoCell(m, rowSentOn(m, "11/20/2026"), "Date ", "11/20/2025", Qt::Key_Tab);
        QVERIFY(m->storeEdits());
        const Stats::Ledger ledger = Stats::ReadLedger(f.p.dataPath(""));
        QCOMPARE(ledger.totals.size(), 2);
        QCOMPARE(ledger.totals[0].year, 2025);
        QCOMPARE(ledger.totals[0].fees.toString(), QString("5.00"));
        QTRY_VERIFY(rowsOf(outNow->table()).contains("390|Ode|Zenith Review|11/20/2025"));

        // Made today, it marks the work Submitted; dated back, the mark follows.
        f.boxes.answer(MessageBox::vbYes);
        createAt(w, 0);
        QVERIFY2(f.boxes.shown.last().message.contains("already sent to Brook Press on 12/01/2026, no answer yet"),
                 qPrintable(f.boxes.shown.last().message));
        auto submitted = [&] {
            Engine::Database db(f.p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadOnly);
            return db.scalar("SELECT [Submitted] FROM [Current] WHERE [Record Number] = 1").toString();
        };
        QCOMPARE(submitted(), QString("12/15/2026"));
        QTRY_VERIFY(rowSentOn(m, "12/15/2026") >= 0);
        TypeIntoCell(m, rowSentOn(m, "12/15/2026"), "Date ", "12/10/2026", Qt::Key_Tab);
        QVERIFY(m->storeEdits());
        QTRY_COMPARE(submitted(), QString("12/10/2026"));
        // Another date changed leaves it alone.
        TypeIntoCell(m, rowSentOn(m, "12/01/2026"), "Date ", "12/02/2026", Qt::Key_Tab);
        QVERIFY(m->storeEdits());
        QTRY_VERIFY(rowSentOn(m, "12/02/2026") >= 0);
        QCOMPARE(submitted(), QString("12/10/2026"));
        outNow->close();
        w->close();
        // The works window under it shows the mark.
        Views::DataGrid* works = Views::frmCurrent::instance()->grid();
        QStringList marks;
        for (int r = 0; r < 2; ++r)
            marks << works->cellText(r, works->columnIndex("Title")) + ":" + works->cellText(r, works->columnIndex("Submitted"));
        QVERIFY2(marks.contains("Ode:12/10/2026"), qPrintable(marks.join(',')));
    }

    // The guard's cases, through the associations window's Create button.
    void guardWhenCreatingAMarketAssociation()
    {
        Fixture f;
        frmAssociations* w = f.open("Ode");
        QCOMPARE(f.associations("1"), 4);

        // Out at Brook Press twice (one without a date): asked; No adds nothing.
        f.boxes.answer(MessageBox::vbNo);
        createAt(w, 0);
        QCOMPARE(f.boxes.titles(), QStringList({"Already Sent"}));
        QCOMPARE(f.boxes.shown.last().message,
                 QString("This work was already sent to Brook Press on an unknown date, no answer yet\n"
                         "already sent to Brook Press on 10/01/2026, no answer yet.\n\nCreate the association anyway?"));
        QCOMPARE(f.associations("1"), 4);

        // Zenith Review refused it once and has it out again: both are said; Yes goes on.
        f.boxes.shown.clear();
        f.boxes.answer(MessageBox::vbYes);
        createAt(w, 1);
        QCOMPARE(f.boxes.titles(), QStringList({"Already Sent"}));
        QVERIFY(f.boxes.shown.last().message.contains("refused on 07/01/2026\n"));
        QVERIFY(f.boxes.shown.last().message.contains("already sent to Zenith Review on 11/20/2026, no answer yet"));
        QCOMPARE(f.associations("1"), 5);
        QCOMPARE(w->marketGrid()->model()->rowCount(), 5);
        QTRY_COMPARE(w->outcomeGrid()->model()->rowCount(), 5);
    }

    // An acceptance typed into the outcome columns: the work's other
    // submissions without an answer are offered for withdrawal, marked
    // Withdrawn on the program's today, and a withdrawal e-mail opens for
    // each that has an address; a refused or answered one is left alone.
    void acceptanceCascade()
    {
        Fixture f;
        f.exec("MktAssoc.mdb", "UPDATE [MktAssoc] SET [E-Mail] = 'ed@brook.example' WHERE [LinkToMarketsDb] = '1' AND [Date ] IS NOT NULL");
        QList<QUrl> mails;
        frmAssociations::SetMailOpenerForTesting([&](const QUrl& u) {
            mails << u;
            return true;
        });
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* o = w->outcomeGrid();
        const int row = rowSentOn(m, "11/20/2026");
        QVERIFY(row >= 0);
        f.boxes.answer(MessageBox::vbYes);
        f.boxes.answer(MessageBox::vbYes);
        TypeIntoCell(o, row, "Answer", "Accepted", Qt::Key_Return);
        QVERIFY(o->storeEdits());
        QTRY_COMPARE(f.boxes.titles(), QStringList({"Acceptance", "Acceptance"}));
        QCOMPARE(f.boxes.shown[0].message, QString("''Ode'' was accepted.  It has no final answer yet from:\n"
                                                   "      Brook Press, sent 10/01/2026\n      Brook Press\n\n"
                                                   "Mark these submissions Withdrawn?"));
        Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
        QCOMPARE(Outcomes::Read(db, AssociationNumber(db, "1", "1", QDate(2026, 10, 1)))->answer, QString("Withdrawn"));
        QCOMPARE(Outcomes::Read(db, AssociationNumber(db, "1", "1", QDate(2026, 10, 1)))->answerDate, QDate(2026, 12, 15));
        QCOMPARE(Outcomes::Read(db, AssociationNumber(db, "1", "1", QDate()))->answer, QString("Withdrawn"));
        QCOMPARE(Outcomes::Read(db, AssociationNumber(db, "1", "2", QDate(2026, 6, 1)))->answer, QString("Rejected"));
        const Outcomes::Outcome accepted = *Outcomes::Read(db, AssociationNumber(db, "1", "2", QDate(2026, 11, 20)));
        QCOMPARE(accepted.answer, QString("Accepted"));
        QCOMPARE(accepted.feePaid, QString("5"));
        // Another work's submissions are not touched.
        QVERIFY(!Outcomes::Read(db, AssociationNumber(db, "2", "1", QDate(2026, 9, 1))));
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails[0].scheme(), QString("mailto"));
        QCOMPARE(mails[0].path(), QString("ed@brook.example"));
        const QUrlQuery q(mails[0]);
        QCOMPARE(q.queryItemValue("subject", QUrl::FullyDecoded), QString("Withdrawal of \"Ode\""));
        QVERIFY(q.queryItemValue("body", QUrl::FullyDecoded).contains("which I sent to you on 10/01/2026"));
        // The outcome columns show the withdrawals.
        auto answers = [o] {
            QStringList out;
            for (int r = 0; r < o->model()->rowCount(); ++r)
                out << o->cellText(r, o->columnIndex("Answer"));
            return out;
        };
        QTRY_COMPARE(answers(), QStringList({"Withdrawn", "Rejected", "Withdrawn", "Accepted"}));
        frmAssociations::SetMailOpenerForTesting(nullptr);
    }

    // With no mail program to take the withdrawal e-mail, the e-mail is
    // shown whole and offered for the clipboard, in place of an error
    // report; the withdrawals stay and the letter is still offered.
    void acceptanceCascadeWithoutMailProgram()
    {
        Fixture f;
        f.exec("MktAssoc.mdb", "UPDATE [MktAssoc] SET [E-Mail] = 'ed@brook.example' WHERE [LinkToMarketsDb] = '1' AND [Date ] IS NOT NULL");
        int tries = 0;
        frmAssociations::SetMailOpenerForTesting([&](const QUrl&) {
            ++tries;
            return false;
        });
        QGuiApplication::clipboard()->clear();
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* o = w->outcomeGrid();
        const int row = rowSentOn(m, "11/20/2026");
        QVERIFY(row >= 0);
        for (int answer : {MessageBox::vbYes, MessageBox::vbYes, MessageBox::vbYes, MessageBox::vbNo})
            f.boxes.answer(answer);
        TypeIntoCell(o, row, "Answer", "Accepted", Qt::Key_Return);
        QVERIFY(o->storeEdits());
        QTRY_COMPARE(f.boxes.titles(), QStringList({"Acceptance", "Acceptance", "No Mail Program", "Acceptance"}));
        QCOMPARE(tries, 1);
        const QString mail = QGuiApplication::clipboard()->text();
        QVERIFY2(mail.startsWith("To: ed@brook.example\nSubject: Withdrawal of \"Ode\"\n\nDear Brook Press,\n"), qPrintable(mail));
        QVERIFY(mail.contains("I am writing to withdraw \"Ode\", which I sent to you on 10/01/2026"));
        const MessageBox::Shown& offer = f.boxes.shown[2];
        QCOMPARE(offer.message, "       No mail program answered, so the withdrawal e-mail to Brook Press couldn't be opened.  "
                                "Here it is:\n\n" + mail + "\n\nCopy it to the clipboard, to paste into a message of your own?");
        QCOMPARE(offer.buttons, int(MessageBox::vbYesNo));
        QVERIFY(f.boxes.shown[3].message.startsWith("Print a withdrawal letter to each market that was sent no e-mail (1)?"));
        Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
        QCOMPARE(Outcomes::Read(db, AssociationNumber(db, "1", "1", QDate(2026, 10, 1)))->answer, QString("Withdrawn"));
        frmAssociations::SetMailOpenerForTesting(nullptr);
    }

    // Elegy went to Brook Press twice on 09/01/2026: an answer to the first
    // ("Revise and resubmit") leaves the resubmission out, with a row of
    // its own.
    void sameDayResubmissionStaysOut()
    {
        Fixture f;
        const QString folder = f.p.dataPath("");
        {
            Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
            Outcomes::Write(db, AssociationNumber(db, "2", "1", QDate(2026, 9, 1)), {QDate(2026, 10, 1), "Revise and resubmit", "", "", "", ""});
        }
        const QList<Outcomes::OutRow> rows = Outcomes::OutNow(folder, CodeMod::Today());
        QCOMPARE(rows.size(), 5);
        int elegy = 0;
        for (const Outcomes::OutRow& r : rows)
            if (r.title == "Elegy" && r.submission.sent == QDate(2026, 9, 1)) {
                ++elegy;
                QVERIFY(r.submission.number > 0);
            }
        QCOMPARE(elegy, 1);
    }

    // Read a piece at a time, the list is the same whatever the size of a
    // piece: a date's rows never split, each association one row.
    void piecesMakeTheWholeList()
    {
        Fixture f;
        const QString folder = f.p.dataPath("");
        const QList<Outcomes::OutRow> whole = Outcomes::OutNow(folder, CodeMod::Today());
        QCOMPARE(whole.size(), 6);
        for (int piece : {1, 2, 3, 1000}) {
            Outcomes::OutNowReader reader(folder, CodeMod::Today());
            QList<Outcomes::OutRow> rows;
            int pieces = 0;
            while (!reader.atEnd()) {
                const QList<Outcomes::OutRow> got = reader.next(piece);
                QVERIFY(got.size() >= std::min<qsizetype>(piece, 1) || reader.atEnd());
                rows << got;
                ++pieces;
            }
            QCOMPARE(rows.size(), whole.size());
            for (int i = 0; i < rows.size(); ++i) {
                QCOMPARE(rows[i].submission.work, whole[i].submission.work);
                QCOMPARE(rows[i].submission.sent, whole[i].submission.sent);
                QCOMPARE(rows[i].market, whole[i].market);
            }
            if (piece == 1)
                QVERIFY(pieces >= 5);
            QVERIFY(reader.next(piece).isEmpty());
        }
    }

    // Markets sent no e-mail (none has an address, or the e-mail was
    // declined) are offered a printed letter each: one per market, naming
    // the earliest submission there, with the market's postal address.
    void withdrawalLetters_data()
    {
        QTest::addColumn<bool>("addresses");
        QTest::addColumn<QStringList>("questions");
        QTest::newRow("no e-mail address") << false << QStringList({"Mark these", "Print a withdrawal letter"});
        QTest::newRow("e-mail declined") << true << QStringList({"Mark these", "Open a withdrawal e-mail", "Print a withdrawal letter"});
    }
    void withdrawalLetters()
    {
        QFETCH(bool, addresses);
        QFETCH(QStringList, questions);
        Fixture f;
        f.exec("Markets.mdb", "UPDATE [Markets] SET [Publisher] = '', [Mail Address] = 'PO Box 7', [City] = 'Troy', [State] = 'NY', "
                              "[ZIP] = '02180' WHERE [Record Number] = 1");
        if (addresses)
            f.exec("MktAssoc.mdb", "UPDATE [MktAssoc] SET [E-Mail] = 'ed@brook.example' WHERE [LinkToMarketsDb] = '1'");
        QList<QUrl> mails;
        frmAssociations::SetMailOpenerForTesting([&](const QUrl& u) {
            mails << u;
            return true;
        });
        QTemporaryDir out;
        QStringList pdfs;
        PrintMod::SetPdfTargetForTesting([&] {
            pdfs << out.filePath(QString("letter%1.pdf").arg(pdfs.size()));
            return pdfs.last();
        });
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        const int row = rowSentOn(m, "11/20/2026");
        for (const QString& q : questions)
            f.boxes.answer(q.startsWith("Open") ? MessageBox::vbNo : MessageBox::vbYes);
        // The writer types the answer and moves on to the next row, which
        // stores it; after the boxes they are on that row, in that column.
        DataGrid* o = w->outcomeGrid();
        // A real box runs the event loop while it waits for the answer.
        f.boxes.onBox = [](const MessageBox::Shown&) { QCoreApplication::processEvents(); };
        const bool down = row + 1 < o->model()->rowCount();
        const int next = down ? row + 1 : row - 1;
        TypeIntoCell(o, row, "Answer", "Accepted", down ? Qt::Key_Down : Qt::Key_Up);
        QTRY_COMPARE(f.boxes.shown.size(), questions.size());
        QTRY_COMPARE(o->model()->index(row, o->columnIndex("Answer")).data().toString(), QString("Accepted"));
        QCOMPARE(o->currentRow(), next);
        QCOMPARE(o->currentColumn(), o->columnIndex("Answer"));
        QCOMPARE(m->currentRow(), next);
        for (int i = 0; i < questions.size(); ++i)
            QVERIFY2(f.boxes.shown[i].message.contains(questions[i]), qPrintable(f.boxes.shown[i].message));
        QVERIFY(f.boxes.shown.last().message.endsWith("(1)?"));
        QVERIFY(mails.isEmpty());
        QCOMPARE(pdfs.size(), 1);
        const QString text = PdfText::text(pdfs[0]);
        for (const char* part : {"December 15, 2026", "Brook Press", "PO Box 7", "Troy, NY  02180", "Dear Brook Press,",
                                 "I am writing to withdraw \"Ode\", which I sent to you on 10/01/2026"})
            QVERIFY2(text.simplified().contains(QString(part).simplified()), qPrintable(text));
        // The empty publisher and street lines are left out.
        QVERIFY2(text.contains(QRegularExpression("Brook Press\\s*\\n\\s*PO Box 7")), qPrintable(text));
        frmAssociations::SetMailOpenerForTesting(nullptr);
        PrintMod::SetPdfTargetForTesting(nullptr);
    }

    // Elegy was accepted by Zenith Review: nothing to ask, the row is added.
    void noGuardAfterAnAcceptance()
    {
        Fixture f;
        f.exec("MktAssoc.mdb", "DELETE FROM [MktAssoc] WHERE [LinkToCurrentDb] = '2' AND [LinkToMarketsDb] = '1'");
        frmAssociations* w = f.open("Elegy");
        createAt(w, 1);
        QCOMPARE(f.boxes.titles(), QStringList());
        QCOMPARE(f.associations("2"), 2);
    }
};

QTEST_MAIN(TestOutNow)
#include "tst_outnow.moc"
