// The outcome columns of the associations window, beside the market
// associations: one row for each association in the same order, edited with
// the grids' length check, undo and storing rules, and the outcome's own
// checks (the answer from its list, amounts, currencies, dates).
#include "TestSupport.h"
#include "AssocDriver.h"
#include "app/frmMain.h"
#include "assoc/frmAssociations.h"
#include "assoc/frmCreateMktAssoc.h"
#include "base/CodeMod.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "grid/DataGrid.h"
#include "grid/RecordSetModel.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

using namespace Assoc;
using Views::DataGrid;

namespace {

// The work "Ode" (1) sent to Brook Press (market 1) on 2003-02-01 and to
// Zenith Review (market 2) on 2003-03-01, which refused it; a second work
// went to Brook Press on the same day.
struct Fixture {
    TestProgram p;
    MsgRecorder boxes;
    std::unique_ptr<frmMain> main;

    explicit Fixture(bool upgraded = true)
    {
        CreateMainDatabasesAndDefaults();
        main = ShowMainWindow();
        p.st().helpFilePath = p.folder() + "/Qbx.hlp";
        exec("Current.mdb", "INSERT INTO [Current] ([Date ], [Title]) VALUES ('2001-07-04', 'Ode'), ('2002-01-01', 'Elegy')");
        exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [Minutiae], [LinkToCurrentDb], [LinkToMarketsDb], "
                             "[LinkToContactsDb]) VALUES ('2003-03-01', 'Zenith Review', 'sent', '1', '2', ''), "
                             "('2003-02-01', 'Brook Press', '', '1', '1', ''), ('2003-02-01', 'Brook Press', '', '2', '1', '')");
        if (upgraded) {
            Outcomes::Upgrade(p.dataPath("MktAssoc.mdb"));
            Engine::Database db(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
            Outcomes::Write(db, AssociationNumber(db, "1", "2", QDate(2003, 3, 1)), {QDate(2003, 4, 2), "Rejected", "3.00", "USD", "", ""});
            Outcomes::Write(db, AssociationNumber(db, "2", "1", QDate(2003, 2, 1)), {QDate(2003, 5, 1), "Accepted", "", "", "50", "GBP"});
        }
    }
    void exec(const char* file, const QString& sql)
    {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadWrite);
        db.exec(sql);
    }
    QString outcome(const QString& work, const QString& market, const QString& field)
    {
        Engine::Database db(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
        return db.scalar("SELECT o.[" + field + "] FROM [Outcomes] o JOIN [MktAssoc] m ON m.[Record Number] = o.[LinkToMktAssocDb] "
                         "WHERE m.[LinkToCurrentDb] = ? AND m.[LinkToMarketsDb] = ?", {work, market})
            .toString();
    }
    frmAssociations* open(const QString& title)
    {
        frmAssociations* w = AssocDriver::OpenAssociationsOf(title);
        QTest::qWaitFor([w] { return w->updateCommentsButton()->isEnabled(); });
        return w;
    }
};

QStringList columnTexts(DataGrid* g, const char* caption)
{
    QStringList out;
    const int c = g->columnIndex(caption);
    for (int r = 0; r < g->model()->rowCount(); ++r)
        if (!g->model()->isNewRow(r))
            out << g->cellText(r, c);
    return out;
}

QStringList visibleCaptions(DataGrid* g)
{
    QStringList out;
    for (int c = 0; c < g->columnCount(); ++c)
        if (!g->view()->isColumnHidden(c))
            out << g->columnCaption(c);
    return out;
}

} // namespace

class TestOutcomeColumns : public QObject {
    Q_OBJECT
private slots:
    void init() { CodeMod::SetTodayForTesting(QDate(2026, 12, 15)); }
    void cleanup() { CodeMod::SetTodayForTesting(std::nullopt); }

    // The columns sit to the right of the market associations, row for row,
    // each association's outcome on its own row (the other work's isn't shown).
    void outcomesShowBesideTheirAssociations()
    {
        Fixture f;
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* o = w->outcomeGrid();
        QVERIFY(o->isVisible());
        QCOMPARE(visibleCaptions(o), QStringList({"Answer Date", "Answer", "Fee Paid", "Fee Currency", "Payment Received", "Payment Currency", "Paid On"}));
        QCOMPARE(o->model()->rowCount(), m->model()->rowCount());
        QVERIFY(o->geometry().left() >= m->geometry().right());
        QCOMPARE(o->geometry().top(), m->geometry().top());
        QCOMPARE(m->cellText(0, m->columnIndex("Business Name")), QString("Brook Press"));
        QCOMPARE(o->cellText(0, o->columnIndex("Answer")), QString());
        QCOMPARE(m->cellText(1, m->columnIndex("Business Name")), QString("Zenith Review"));
        QCOMPARE(o->cellText(1, o->columnIndex("Answer")), QString("Rejected"));
        QCOMPARE(o->cellText(1, o->columnIndex("Answer Date")), QString("04/02/2003"));
        QCOMPARE(o->cellText(1, o->columnIndex("Fee Paid")), QString("3.00"));
        // Moving in one grid moves the other.
        m->setCurrentCell(1, 1);
        QCOMPARE(o->currentRow(), 1);
        o->setCurrentCell(0, 1);
        QCOMPARE(m->currentRow(), 0);
    }

    // Typing an outcome stores it under its submission when the row is left,
    // with undo and the usual length check, and the outcome's own checks.
    // The day a payment came is typed and shown in the writer's date order,
    // as the answer's date is, stored as "yyyy-MM-dd"; emptied, it is ''.
    void paidOnInTheWritersDateOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("month first") << "en_US" << "1/5/2004" << "01/05/2004";
        QTest::newRow("day first") << "en_GB" << "5/1/2004" << "05/01/2004";
    }
    void paidOnInTheWritersDateOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        const DefaultLocale inLocale(locale);
        Fixture f;
        frmAssociations* w = f.open("Ode");
        DataGrid* o = w->outcomeGrid();
        TypeIntoCell(o, 0, "Paid On", typed, Qt::Key_Return);
        QVERIFY(o->storeEdits());
        QCOMPARE(f.boxes.titles(), QStringList());
        QCOMPARE(f.outcome("1", "1", "Paid On"), QString("2004-01-05"));
        QCOMPARE(o->cellText(0, o->columnIndex("Paid On")), shown);
        TypeIntoCell(o, 0, "Answer", "Accepted", Qt::Key_Return);
        o->setCurrentCell(0, o->columnIndex("Paid On"));
        o->setCurrentCellText("");
        QVERIFY(o->storeEdits());
        Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
        QCOMPARE(db.scalar("SELECT quote(o.[Paid On]) FROM [Outcomes] o JOIN [MktAssoc] m ON m.[Record Number] = o.[LinkToMktAssocDb] "
                           "WHERE m.[LinkToCurrentDb] = '1' AND m.[LinkToMarketsDb] = '1'")
                     .toString(),
                 QString("''"));
    }

    void editingAnOutcome()
    {
        Fixture f;
        frmAssociations* w = f.open("Ode");
        DataGrid* o = w->outcomeGrid();
        TypeIntoCell(o, 0, "Answer", "accepted", Qt::Key_unknown);
        QCOMPARE(w->activeGrid(), frmAssociations::ActiveGrid::Outcomes);
        f.main->item("mnuEditUndo")->trigger();
        QCOMPARE(o->currentCellText(), QString());
        f.main->item("mnuEditRedo")->trigger();
        QCOMPARE(o->currentCellText(), QString("accepted"));
        TypeIntoCell(o, 0, "Answer Date", "3/9/2003", Qt::Key_Return);
        TypeIntoCell(o, 0, "Payment Received", "120.5", Qt::Key_Return);
        TypeIntoCell(o, 0, "Payment Currency", "eur", Qt::Key_Return);
        QVERIFY(o->storeEdits());
        QCOMPARE(f.boxes.titles(), QStringList());
        QCOMPARE(f.outcome("1", "1", "Answer"), QString("Accepted"));
        QCOMPARE(f.outcome("1", "1", "Answer Date"), QString("2003-03-09"));
        QCOMPARE(f.outcome("1", "1", "Payment Received"), QString("120.5"));
        QCOMPARE(f.outcome("1", "1", "Payment Currency"), QString("EUR"));
        // An amount typed without its currency takes the system's.
        TypeIntoCell(o, 0, "Fee Paid", "25", Qt::Key_Return);
        QVERIFY(o->storeEdits());
        QCOMPARE(f.outcome("1", "1", "Fee Paid"), QString("25"));
        QCOMPARE(f.outcome("1", "1", "Fee Currency"), Outcomes::DefaultCurrency());
        // The other work's submission to the same market on the same day is its own.
        QCOMPARE(f.outcome("2", "1", "Answer"), QString("Accepted"));
        QCOMPARE(f.outcome("2", "1", "Payment Received"), QString("50"));

        // What the fields can't take is refused and explained; nothing is stored.
        struct Case {
            const char* column;
            QString text;
            const char* title;
        };
        const QList<Case> refused = {{"Answer", "Maybe", "Outcome"},
                                     {"Fee Paid", "12,50", "Outcome"},
                                     {"Fee Currency", "EURO", "Input Exceeds Field's Length"},
                                     {"Fee Currency", "E1", "Outcome"},
                                     {"Fee Paid", "1234567890123", "Input Exceeds Field's Length"}};
        for (const Case& c : refused) {
            f.boxes.shown.clear();
            TypeIntoCell(o, 1, c.column, c.text, Qt::Key_Return);
            QCOMPARE(f.boxes.titles(), QStringList({c.title}));
            QVERIFY(o->isEditing());
            f.main->item("mnuEditUndo")->trigger();
        }
        QVERIFY(o->storeEdits());
        QCOMPARE(f.outcome("1", "2", "Fee Paid"), QString("3.00"));
        QCOMPARE(f.outcome("1", "2", "Fee Currency"), QString("USD"));
        QCOMPARE(f.outcome("1", "2", "Answer"), QString("Rejected"));

        // Emptying every field of an outcome removes it.
        for (const char* c : {"Answer Date", "Answer", "Fee Paid", "Fee Currency"}) {
            o->setCurrentCell(1, o->columnIndex(c));
            o->setCurrentCellText("");
            QVERIFY(o->storeEdits());
        }
        QCOMPARE(f.outcome("1", "2", "Answer"), QString());
    }

    // A market association deleted in its grid takes its outcome row along.
    // Under de_DE the dates of both grids show day first with dots, an
    // answer date and an amount typed the German way are read as meant, and
    // stored as ISO text and a plain decimal.
    void datesAndAmountsInTheWritersLocale()
    {
        Fixture f;
        const DefaultLocale inLocale("de_DE");
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* o = w->outcomeGrid();
        QCOMPARE(m->cellText(1, m->columnIndex("Date ")), QString("01.03.2003"));
        QCOMPARE(o->cellText(1, o->columnIndex("Answer Date")), QString("02.04.2003"));
        TypeIntoCell(o, 0, "Answer Date", "04.05.2026", Qt::Key_Return);
        TypeIntoCell(o, 0, "Fee Paid", "12,50", Qt::Key_Return);
        QVERIFY(o->storeEdits());
        QCOMPARE(f.boxes.titles(), QStringList());
        QCOMPARE(f.outcome("1", "1", "Answer Date"), QString("2026-05-04"));
        QCOMPARE(f.outcome("1", "1", "Fee Paid"), QString("12.50"));
        QCOMPARE(o->cellText(0, o->columnIndex("Answer Date")), QString("04.05.2026"));
        // "1.250" would be a thousand and a quarter to one reader, 1.25 to
        // another: refused, with the form named.
        TypeIntoCell(o, 0, "Fee Paid", "1.250", Qt::Key_Return);
        QCOMPARE(f.boxes.titles(), QStringList({"Outcome"}));
        QCOMPARE(f.boxes.shown[0].message, QString("An amount is a number such as 25 or 12,50, without its currency or a thousands separator."));
    }

    void deletingAnAssociationKeepsTheRowsAligned()
    {
        Fixture f;
        f.p.st().cfg(Cfg::Misc, MiscCfg::WarnBeforeDelete) = "False";
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* o = w->outcomeGrid();
        QTest::mouseClick(m->view()->viewport(), Qt::LeftButton, {}, m->view()->visualRect(m->model()->index(1, 1)).center());
        m->selectRow(1);
        QTest::keyClick(m->view(), Qt::Key_Delete);
        QTRY_COMPARE(o->model()->rowCount(), 1);
        QCOMPARE(o->cellText(0, o->columnIndex("Answer")), QString());
        QCOMPARE(f.outcome("1", "2", "Answer"), QString());
        // Delete in the outcome columns deletes nothing.
        o->view()->setFocus(Qt::TabFocusReason);
        o->selectRow(0);
        QTest::keyClick(o->view(), Qt::Key_Delete);
        QCOMPARE(m->model()->rowCount(), 1);
    }

    // Ode was sent to Zenith Review and refused; sent there again the same
    // day (the guard asked, Yes), the new row has no answer of its own until
    // one is typed, and the refusal stays with the first row, also after the
    // window is opened again.
    void aSecondSubmissionOnOneDayHasAnOutcomeOfItsOwn()
    {
        Fixture f;
        CodeMod::SetTodayForTesting(QDate(2003, 3, 1));
        f.exec("Markets.mdb", "INSERT INTO [Markets] ([Record Number], [Business Name]) VALUES (1, 'Brook Press'), (2, 'Zenith Review')");
        f.exec("Contacts.mdb", "INSERT INTO [Contacts] ([First Name], [Last Name], [Business Name], [LinkToMarketsDb]) VALUES ('Bob', 'Ray', 'Zenith Review', '2')");
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* o = w->outcomeGrid();
        f.boxes.answer(MessageBox::vbYes); // Already Sent: create it anyway
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* c = qobject_cast<frmCreateMktAssoc*>(QApplication::activeModalWidget())) {
                watch.stop();
                const int zenith = c->dbcMarkets->findText("Zenith Review");
                c->dbcMarkets->setCurrentIndex(zenith);
                c->dbcMarkets_Click(zenith);
                c->cmdAccept->click();
                if (c->isVisible())
                    c->cmdExit->click();
            }
        });
        watch.start(10);
        w->createButton(0)->click();
        QCOMPARE(f.boxes.titles(), QStringList({"Already Sent"}));
        QTRY_COMPARE(o->model()->rowCount(), 3);
        auto answers = [&] {
            QStringList out;
            for (int r = 0; r < m->model()->rowCount(); ++r)
                out << m->cellText(r, m->columnIndex("Business Name")) + ":" + o->cellText(r, o->columnIndex("Answer"));
            return out;
        };
        QCOMPARE(answers(), QStringList({"Brook Press:", "Zenith Review:Rejected", "Zenith Review:"}));
        // Accepted there: the cascade's question about Brook Press is declined.
        f.boxes.answer(MessageBox::vbNo);
        TypeIntoCell(o, 2, "Answer", "Accepted", Qt::Key_Return);
        QVERIFY(o->storeEdits());
        QTRY_COMPARE(answers(), QStringList({"Brook Press:", "Zenith Review:Rejected", "Zenith Review:Accepted"}));
        QTRY_COMPARE(f.boxes.titles(), QStringList({"Already Sent", "Acceptance"}));
        auto stored = [&] {
            Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
            return db.scalar("SELECT group_concat(a, ',') FROM (SELECT coalesce([Answer], '') AS a FROM [Submissions] WHERE [LinkToCurrentDb] = '1' "
                             "AND [LinkToMarketsDb] = '2' ORDER BY rowid)")
                .toString();
        };
        QCOMPARE(stored(), QString("Rejected,Accepted"));
        w->close();
        w = f.open("Ode");
        m = w->marketGrid();
        o = w->outcomeGrid();
        QCOMPARE(answers(), QStringList({"Brook Press:", "Zenith Review:Rejected", "Zenith Review:Accepted"}));
    }

    // Deleting an association that has an answer and a fee says that its
    // outcome goes with it; Edit > Restore Record brings both back.
    void restoreBringsTheOutcomeBack()
    {
        Fixture f;
        Engine::Database(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite)
            .exec("UPDATE [Outcomes] SET [Paid On] = '2003-05-01' WHERE [LinkToMktAssocDb] IN (SELECT [Record Number] FROM [MktAssoc] "
                  "WHERE [LinkToCurrentDb] = '1' AND [LinkToMarketsDb] = '2')");
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* o = w->outcomeGrid();
        QTest::mouseClick(m->view()->viewport(), Qt::LeftButton, {}, m->view()->visualRect(m->model()->index(1, 1)).center());
        m->selectRow(1);
        f.boxes.answer(MessageBox::vbYes);
        QTest::keyClick(m->view(), Qt::Key_Delete);
        QTRY_COMPARE(o->model()->rowCount(), 1);
        QCOMPARE(f.boxes.titles(), QStringList({"Caution"}));
        QVERIFY2(f.boxes.shown[0].message.contains("Its outcome (Rejected on 04/02/2003, fee paid 3.00 USD, paid on 05/01/2003) is deleted with it."),
                 qPrintable(f.boxes.shown[0].message));
        auto stored = [&] {
            Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
            return db.scalar("SELECT group_concat(a, ',') FROM (SELECT [Business Name] || ':' || coalesce([Answer Date], '') || ' ' || "
                             "coalesce([Answer], '') || ' ' || coalesce([Fee Paid], '') || ' ' || coalesce([Fee Currency], '') || ' ' || coalesce([Paid On], '') AS a "
                             "FROM [Submissions] WHERE [LinkToCurrentDb] = '1' ORDER BY [Date ])")
                .toString();
        };
        QCOMPARE(stored(), QString("Brook Press:    "));
        QVERIFY(f.main->item("mnuEditRestoreRecord")->isEnabled());
        f.main->item("mnuEditRestoreRecord")->trigger();
        QTRY_COMPARE(o->model()->rowCount(), 2);
        QCOMPARE(stored(), QString("Brook Press:    ,Zenith Review:2003-04-02 Rejected 3.00 USD 2003-05-01"));
        QCOMPARE(o->cellText(1, o->columnIndex("Answer")), QString("Rejected"));
        QCOMPARE(m->cellText(1, m->columnIndex("Minutiae")), QString("sent"));
    }

    // The date sent is the writer's: typed in the writer's order (en_GB),
    // stored as ISO text when the row is left, shown day first, with undo;
    // the row goes to its place among the dates and its outcome with it.
    void theDateSentIsTyped()
    {
        const DefaultLocale inLocale("en_GB");
        Fixture f;
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* o = w->outcomeGrid();
        TypeIntoCell(m, 0, "Date ", "20/1/2003", Qt::Key_unknown);
        QVERIFY(m->isEditing());
        f.main->item("mnuEditUndo")->trigger();
        QCOMPARE(m->currentCellText(), QString("01/02/2003"));
        f.main->item("mnuEditRedo")->trigger();
        QCOMPARE(m->currentCellText(), QString("20/1/2003"));
        QTest::keyClick(CellEditor(m), Qt::Key_Tab);
        QVERIFY(m->storeEdits());
        QCOMPARE(f.boxes.titles(), QStringList());
        auto sent = [&](const char* market) {
            Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
            return db.scalar("SELECT group_concat([Date ], ',') FROM [MktAssoc] WHERE [LinkToCurrentDb] = '1' AND [LinkToMarketsDb] = ?", {market})
                .toString();
        };
        QCOMPARE(sent("1"), QString("2003-01-20"));
        QTRY_COMPARE(m->cellText(0, m->columnIndex("Date ")), QString("20/01/2003"));

        // Sent after Zenith Review's: Brook Press goes below it, its (empty)
        // outcome beside it, and the writer stays on its row.
        TypeIntoCell(m, 0, "Date ", "01/05/2003", Qt::Key_Tab);
        QVERIFY(m->storeEdits());
        auto rows = [&] {
            QStringList out;
            for (int r = 0; r < m->model()->rowCount(); ++r)
                out << m->cellText(r, m->columnIndex("Business Name")) + " " + m->cellText(r, m->columnIndex("Date ")) + ":"
                           + o->cellText(r, o->columnIndex("Answer"));
            return out;
        };
        QTRY_COMPARE(rows(), QStringList({"Zenith Review 01/03/2003:Rejected", "Brook Press 01/05/2003:"}));
        QTRY_COMPARE(m->currentRow(), 1);
        QCOMPARE(sent("1"), QString("2003-05-01"));

        // A date taken back with Esc, then another row's date typed: that
        // row goes to its place.
        TypeIntoCell(m, 0, "Date ", "01/01/2000", Qt::Key_unknown);
        QTest::keyClick(CellEditor(m), Qt::Key_Escape);
        QVERIFY(m->storeEdits());
        TypeIntoCell(m, 1, "Date ", "01/01/2003", Qt::Key_Tab);
        QVERIFY(m->storeEdits());
        QTRY_COMPARE(rows(), QStringList({"Brook Press 01/01/2003:", "Zenith Review 01/03/2003:Rejected"}));
        QCOMPARE(sent("2"), QString("2003-03-01"));
    }

    // An answer comes after the work was sent: a date sent after its answer
    // date, or an answer date before its date sent, is refused in words and
    // not stored; the same day, or an association without an answer date,
    // is taken.
    void anAnswerDateBeforeTheDateSentIsRefused_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title"); // of the refusal, or empty
        QTest::addColumn<QString>("message");
        // Row 1: Zenith Review, sent 01/03/2003, Rejected 02/04/2003.
        QTest::newRow("sent after the answer") << 1 << "Date " << "03/04/2003" << "Date Sent"
                                               << "A market answers a work after it was sent:  the answer date can't be before the date sent.\n\n"
                                                  "The date sent, 03/04/2003, is after the answer date, 02/04/2003.  Type a date sent on or "
                                                  "before the answer date, or change the answer date first.";
        QTest::newRow("answered before it was sent") << 1 << "Answer Date" << "28/02/2003" << "Outcome"
                                                     << "A market answers a work after it was sent:  the answer date can't be before the date "
                                                        "sent.\n\nThe answer date, 28/02/2003, is before the date sent, 01/03/2003.  Type an "
                                                        "answer date on or after the date sent.";
        QTest::newRow("sent on the answer's day") << 1 << "Date " << "02/04/2003" << "" << "";
        QTest::newRow("answered on the day sent") << 1 << "Answer Date" << "01/03/2003" << "" << "";
        QTest::newRow("no answer date") << 0 << "Date " << "01/01/2030" << "" << "";
    }
    void anAnswerDateBeforeTheDateSentIsRefused()
    {
        QFETCH(int, row);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const DefaultLocale inLocale("en_GB");
        Fixture f;
        frmAssociations* w = f.open("Ode");
        DataGrid* g = column == "Answer Date" ? w->outcomeGrid() : w->marketGrid();
        const QString before = g->cellText(row, g->columnIndex(column));
        const QByteArray name = column.toLatin1();
        TypeIntoCell(g, row, name.constData(), typed, Qt::Key_Tab);
        if (title.isEmpty()) {
            QVERIFY(g->storeEdits());
            QCOMPARE(f.boxes.titles(), QStringList());
            QTRY_VERIFY(columnTexts(g, name.constData()).contains(typed));
            return;
        }
        QCOMPARE(f.boxes.titles(), QStringList({title}));
        QCOMPARE(f.boxes.shown[0].message, message);
        QVERIFY(g->isEditing()); // the text stays for correction
        f.main->item("mnuEditUndo")->trigger();
        QVERIFY(g->storeEdits());
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(g->cellText(row, g->columnIndex(column)), before);
        Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
        QCOMPARE(db.scalar("SELECT [Date ] || ' ' || [Answer Date] FROM [Submissions] WHERE [LinkToCurrentDb] = '1' AND [LinkToMarketsDb] = '2'")
                     .toString(),
                 QString("2003-03-01 2003-04-02"));
    }

    // Two submissions of one work to one market, both made today and then
    // dated back to the same day: two rows, each with its own outcome,
    // side by side with the outcome rows.
    void twoBackDatedSubmissionsOfOneDay()
    {
        Fixture f;
        f.exec("MktAssoc.mdb", "INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb], [LinkToContactsDb]) "
                               "VALUES ('2026-12-15', 'Zenith Review', '1', '2', ''), ('2026-12-15', 'Zenith Review', '1', '2', '')");
        frmAssociations* w = f.open("Ode");
        DataGrid* m = w->marketGrid();
        DataGrid* o = w->outcomeGrid();
        QCOMPARE(columnTexts(m, "Date "), QStringList({"02/01/2003", "03/01/2003", "12/15/2026", "12/15/2026"}));
        // Each time the last row (one of today's) is dated back.
        TypeIntoCell(m, 3, "Date ", "02/10/2003", Qt::Key_Tab);
        QVERIFY(m->storeEdits());
        QTRY_COMPARE(columnTexts(m, "Date "), QStringList({"02/01/2003", "02/10/2003", "03/01/2003", "12/15/2026"}));
        TypeIntoCell(m, 3, "Date ", "02/10/2003", Qt::Key_Tab);
        QVERIFY(m->storeEdits());
        QTRY_COMPARE(columnTexts(m, "Date "), QStringList({"02/01/2003", "02/10/2003", "02/10/2003", "03/01/2003"}));
        QTRY_COMPARE(columnTexts(o, "Answer"), QStringList({"", "", "", "Rejected"}));
        TypeIntoCell(o, 2, "Answer", "Rejected", Qt::Key_Return);
        QVERIFY(o->storeEdits());
        QTRY_COMPARE(columnTexts(o, "Answer"), QStringList({"", "", "Rejected", "Rejected"}));
        QCOMPARE(f.boxes.titles(), QStringList());
        Engine::Database db(f.p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
        QCOMPARE(db.scalar("SELECT group_concat(coalesce([Answer], '-'), ',') FROM (SELECT [Answer] FROM [Submissions] WHERE "
                           "[LinkToCurrentDb] = '1' AND [Date ] = '2003-02-10' ORDER BY rowid)")
                     .toString(),
                 QString("-,Rejected"));
    }

    // A file the upgrade hasn't reached shows the associations' own columns alone.
    void withoutTheUpgradeNoOutcomeColumns()
    {
        Fixture f(false);
        frmAssociations* w = f.open("Ode");
        QVERIFY(!w->outcomeGrid()->isVisible());
        QCOMPARE(w->marketGrid()->model()->rowCount(), 2);
    }
};

QTEST_MAIN(TestOutcomeColumns)
#include "tst_outcomecolumns.moc"
