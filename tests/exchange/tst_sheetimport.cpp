// File > Import of a spreadsheet of submissions: files as writers have them
// (a LibreOffice CSV with ";" in Windows-1252, .ods and .xlsx files made by
// LibreOffice itself), each imported into real databases and read back.
#include "TestSupport.h"
#include "app/frmMain.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "datastore/Outcomes.h"
#include "engine/Engine.h"
#include "exchange/SheetImport.h"
#include "exchange/SheetReader.h"
#include "exchange/frmExchange.h"
#include "snapshot/SnapshotService.h"

#include <QComboBox>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <quazip/JlCompress.h>

namespace {

// A data folder with one work, "The Long Night" (Record Number 5), and one
// market, "Acme Review" (2), whose contact is Jane Doe (1).
void fillFixture(const TestProgram& p)
{
    CreateMainDatabasesAndDefaults();
    QVERIFY(Outcomes::Upgrade(p.dataPath("MktAssoc.mdb")));
    Engine::Database works(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
    works.exec("INSERT INTO [Current] ([Date ], [Title], [Genre], [Record Number]) VALUES ('2020-01-01', 'The Long Night', 'Horror', 5)", {});
    Engine::Database markets(p.dataPath("Markets.mdb"), Engine::Database::OpenMode::ReadWrite);
    markets.exec("INSERT INTO [Markets] ([Business Name], [E-Mail], [Telephone], [Record Number]) "
                 "VALUES ('Acme Review', 'subs@acme.example', '555-0100', 2)", {});
    Engine::Database contacts(p.dataPath("Contacts.mdb"), Engine::Database::OpenMode::ReadWrite);
    contacts.exec("INSERT INTO [Contacts] ([First Name], [Last Name], [E-Mail], [Telephone], [Business Name], [LinkToMarketsDb], [Record Number]) "
                  "VALUES ('Jane', 'Doe', 'jane@acme.example', '555-0101', 'Acme Review', '2', 1)", {});
}

// Every submission as stored, in Record Number order: "title | market |
// sent | contact | e-mail | minutiae | answer | answer date | fee | fee
// currency | payment | payment currency | paid on".
QStringList storedSubmissions(const TestProgram& p)
{
    Engine::Database db(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadOnly);
    db.attach(p.dataPath("Current.mdb"), "w");
    Engine::Statement s = db.prepare(
        "SELECT w.[Title], a.[Business Name], a.[Date ], a.[Contact Name], a.[E-Mail], a.[Minutiae], o.[Answer], o.[Answer Date], "
        "o.[Fee Paid], o.[Fee Currency], o.[Payment Received], o.[Payment Currency], o.[Paid On] "
        "FROM [MktAssoc] a LEFT JOIN w.[Current] w ON w.[Record Number] = CAST(a.[LinkToCurrentDb] AS INTEGER) "
        "LEFT JOIN [Outcomes] o ON o.[LinkToMktAssocDb] = a.[Record Number] ORDER BY a.[Record Number]");
    QStringList rows;
    while (s.step()) {
        QStringList row;
        for (int c = 0; c < 13; ++c)
            row << s.text(c);
        rows << row.join(" | ");
    }
    return rows;
}

QStringList column(const TestProgram& p, const QString& database, const QString& sql)
{
    Engine::Database db(p.dataPath(database), Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s = db.prepare(sql);
    QStringList out;
    while (s.step()) {
        QStringList row;
        for (int c = 0; c < s.columnCount(); ++c)
            row << s.text(c);
        out << row.join(" | ");
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// LibreOffice Calc, headless, with a profile of the test's own: converts
// `source` to `format` into the folder `out` of `dir`, with the filter
// options given; the file made.
QByteArray libreOffice(const QTemporaryDir& dir, const QString& source, const QString& format, const QStringList& options)
{
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start("soffice", QStringList{"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless"} + options
                                 + QStringList{"--convert-to", format, "--outdir", dir.filePath("out"), source});
    if (!soffice.waitForFinished(180000))
        qWarning() << "soffice did not finish";
    const QByteArray made = readFile(dir.filePath("out/" + QFileInfo(source).completeBaseName() + "." + format.section(':', 0, 0)));
    if (made.isEmpty())
        qWarning() << soffice.readAll();
    return made;
}

// A CSV text (UTF-8, comma-separated, read as en-US so that dates and
// amounts become real dates and numbers) as LibreOffice saves it in
// `format`: "ods", "xlsx", or "csv-1252" (the sheet saved again as "Text
// CSV" with ";" in Windows-1252, as a writer in Western Europe has it).
QByteArray madeByLibreOffice(const QTemporaryDir& dir, const QByteArray& csv, const QString& format)
{
    const QString source = dir.filePath("sheet.csv");
    writeFile(source, csv);
    const QStringList read{"--infilter=CSV:44,34,76,1,,1033,false,true,false,false,true"};
    if (format != "csv-1252")
        return libreOffice(dir, source, format, read);
    if (libreOffice(dir, source, "ods", read).isEmpty())
        return {};
    return libreOffice(dir, dir.filePath("out/sheet.ods"), "csv:Text - txt - csv (StarCalc):59,34,1", {});
}

// The import as the window does it, without the window: the survey, the
// mapping guessed (or remembered), changed by `adjust`, the plan, stored.
Exchange::SheetPlan importSheet(const QByteArray& bytes, const std::function<void(Exchange::SheetMapping&)>& adjust = {},
                                bool store = true)
{
    const Exchange::SheetSurvey survey = Exchange::SurveySheet(bytes);
    Exchange::SheetMapping mapping = Exchange::GuessMapping(survey);
    if (adjust)
        adjust(mapping);
    Exchange::SheetPlan plan = Exchange::PlanSheet(bytes, mapping);
    if (store && plan.problem.isEmpty())
        Exchange::ApplySheet(plan);
    return plan;
}

QStringList refusalLines(const Exchange::SheetPlan& plan)
{
    QStringList out;
    for (const Exchange::Refusal& r : plan.refusals)
        out << QString::number(r.line) + ": " + r.reason;
    return out;
}

// The rows the writer's files hold, in three forms below.
const QByteArray WritersRows =
    "the  long NIGHT,acme review,31/12/2023,Jane Doe,Form rejection,15/01/2024,3.00,,,,Second round\r\n"
    "Café Noir,Zed Quarterly,02/01/2024,,acceptance,20/02/2024,,,\"25,00\",25/03/2024,\r\n"
    "Café Noir,Acme Review,05/01/2024,Bob Roe,withdrew,,,,,,\r\n"
    "Salt,zed quarterly,10/02/2024,,no response,,,,,,\r\n"
    "Salt,Acme Review,11/02/2024,,maybe?,,,,,,\r\n"
    "Salt,Hollow Press,12/02/2024,,,,,,,,\r\n";

} // namespace

class TestSheetImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }

    // The headers in a writer's words, each to its field; the answers in
    // a writer's words, each to the program's list.
    void theWritersWordsAreMapped_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("answer");
        QTest::newRow("story") << "Story" << "title" << "";
        QTest::newRow("magazine") << "Magazine:" << "market" << "";
        QTest::newRow("sent") << "Date Sent" << "sent" << "";
        QTest::newRow("response") << "Response" << "answer" << "";
        QTest::newRow("result") << "RESULT" << "answer" << "";
        QTest::newRow("response date") << "Response date" << "answer date" << "";
        QTest::newRow("fee with currency") << "Submission fee (USD)" << "fee" << "";
        QTest::newRow("unknown") << "Mood" << "-" << "";
        QTest::newRow("rejected") << "rejected" << "-" << "Rejected";
        QTest::newRow("declined") << "Declined." << "-" << "Rejected";
        QTest::newRow("form rejection") << "Form rejection" << "-" << "Rejected";
        QTest::newRow("acceptance") << "Acceptance!" << "-" << "Accepted";
        QTest::newRow("withdrew") << "withdrew" << "-" << "Withdrawn";
        QTest::newRow("no response") << "No response" << "-" << "No answer expected";
        QTest::newRow("r&r") << "R&R" << "-" << "Revise and resubmit";
        QTest::newRow("pending") << "pending" << "-" << "(none)";
        QTest::newRow("held") << "Held" << "-" << "On hold";
        QTest::newRow("shortlisted") << "short-listed" << "-" << "Shortlisted";
        QTest::newRow("date paid") << "Date paid" << "paid on" << "";
        QTest::newRow("not known") << "maybe?" << "-" << "(unknown)";
    }
    void theWritersWordsAreMapped()
    {
        QFETCH(QString, words);
        QFETCH(QString, field);
        QFETCH(QString, answer);
        if (answer.isEmpty()) {
            QCOMPARE(Exchange::SheetFieldKey(Exchange::GuessField(words)), field);
            return;
        }
        const std::optional<QString> got = Exchange::GuessAnswer(words);
        QCOMPARE(got ? (got->isEmpty() ? QString("(none)") : *got) : QString("(unknown)"), answer);
    }

    // A header that names a field plainly takes it before a loose word
    // that names it too, whichever comes first.
    void aPlainHeaderGoesFirst()
    {
        TestProgram p;
        const Exchange::SheetMapping m = Exchange::GuessMapping(Exchange::SurveySheet("Date,Story,Magazine,Date Sent,Status,Outcome,Paid\n"));
        QStringList fields;
        for (const Exchange::SheetField f : m.fields)
            fields << Exchange::SheetFieldKey(f);
        QCOMPARE(fields, (QStringList{"-", "title", "market", "sent", "-", "answer", "payment"}));
    }

    // A header is held to what its column holds: "Response" over dates is
    // the answer's date, and the answers then come from "Result"; a date
    // header over words, or a title over nothing but dates, fills nothing.
    void aGuessFollowsWhatTheColumnHolds_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("response dates, result words")
            << QByteArray("Story;Magazine;Sent;Response;Result\nElegy;Harbour Review;14/03/2003;02/05/2003;form rejection\n"
                          "Salt;Tin Roof;31/12/2004;;shortlisted\n")
            << QStringList{"title", "market", "sent", "answer date", "answer"};
        QTest::newRow("response words")
            << QByteArray("Story,Magazine,Sent,Response\nElegy,Harbour Review,14/03/2003,rejected\n")
            << QStringList{"title", "market", "sent", "answer"};
        QTest::newRow("a date header over words")
            << QByteArray("Title,Market,Sent\nElegy,Harbour Review,by post\n") << QStringList{"title", "market", "-"};
    }
    void aGuessFollowsWhatTheColumnHolds()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, fields);
        TestProgram p;
        const Exchange::SheetMapping m = Exchange::GuessMapping(Exchange::SurveySheet(file));
        QStringList got;
        for (const Exchange::SheetField f : m.fields)
            got << Exchange::SheetFieldKey(f);
        QCOMPARE(got, fields);
    }

    // A date column's order from the column as a whole: a day over 12
    // proves it; a column of dates that read both ways is asked about.
    void aDateColumnsOrderIsFoundFromTheWholeColumn_data()
    {
        QTest::addColumn<QByteArray>("dates");
        QTest::addColumn<int>("order");
        QTest::newRow("day first, proven late") << QByteArray("03/04/2024\n05/06/2024\n31/12/2024\n") << int(Exchange::DateOrder::DayFirst);
        QTest::newRow("month first") << QByteArray("03/04/2024\n12/31/2024\n") << int(Exchange::DateOrder::MonthFirst);
        QTest::newRow("ambiguous") << QByteArray("03/04/2024\n05/06/2024\n") << int(Exchange::DateOrder::Unknown);
        QTest::newRow("both proven") << QByteArray("13/04/2024\n04/13/2024\n") << int(Exchange::DateOrder::Unknown);
        QTest::newRow("year first") << QByteArray("2024-04-03\n2024-12-31\n") << int(Exchange::DateOrder::YearFirst);
    }
    void aDateColumnsOrderIsFoundFromTheWholeColumn()
    {
        QFETCH(QByteArray, dates);
        QFETCH(int, order);
        const Exchange::SheetSurvey survey = Exchange::SurveySheet("Sent\n" + dates);
        QCOMPARE(int(survey.columns.value(0).order()), order);
    }

    // The files a writer has, each imported and read back: the work spelled
    // in other letter case and blanks finds the one there, a market found
    // by name gives its contact, a market created this way has none and its
    // row takes the market's e-mail; the answers in words are stored as the
    // list spells them; dates day first or month first as the file writes
    // them (or real dates); the refused row listed with its line.
    void theWritersFilesImport_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("rows");
        const QByteArray header = "Story,Magazine,Sent,Editor,Result,Response Date,Fee,Currency,Payment,Date Paid,Notes\r\n";
        QTest::newRow("CSV, ';', Windows-1252, day first") << "csv1252" << header << WritersRows;
        // Month first, as an en-US LibreOffice writes its dates.
        QByteArray monthFirst = WritersRows;
        monthFirst.replace("31/12/2023", "12/31/2023").replace("15/01/2024", "01/15/2024").replace("02/01/2024", "01/02/2024")
            .replace("20/02/2024", "02/20/2024").replace("05/01/2024", "01/05/2024").replace("10/02/2024", "02/10/2024")
            .replace("11/02/2024", "02/11/2024").replace("12/02/2024", "02/12/2024").replace("\"25,00\"", "25.00")
            .replace("25/03/2024", "03/25/2024");
        QTest::newRow("CSV, month first") << "csv" << header << monthFirst;
        // Saved by LibreOffice: its dates as the cells show them, month
        // first with two-digit years (12/31/23).
        QTest::newRow("CSV saved by LibreOffice, ';', Windows-1252") << "csv-1252" << header << monthFirst;
        QTest::newRow(".ods by LibreOffice") << "ods" << header << monthFirst;
        QTest::newRow(".xlsx by LibreOffice") << "xlsx" << header << monthFirst;
    }
    void theWritersFilesImport()
    {
        QFETCH(QString, form);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, rows);
        TestProgram p;
        fillFixture(p);
        QTemporaryDir dir;
        QByteArray bytes;
        if (form == "csv1252") {
            // As LibreOffice saves a sheet as "Text CSV" with ";" in Western
            // Europe (Windows-1252): accents as single bytes.
            QByteArray text = header + rows;
            text.replace(',', ';').replace("\"25;00\"", "25,00");
            QStringEncoder cp1252("windows-1252");
            bytes = cp1252.encode(QString::fromUtf8(text));
            QVERIFY(!cp1252.hasError());
            QVERIFY(bytes.contains("Caf\xE9"));
        } else if (form == "csv-1252") {
            bytes = madeByLibreOffice(dir, header + rows, form);
            QVERIFY2(bytes.contains("Caf\xE9 Noir;Zed Quarterly;01/02/24;"), bytes.constData());
        } else if (form == "csv") {
            bytes = header + rows;
        } else {
            bytes = madeByLibreOffice(dir, header + rows, form);
            QVERIFY2(!bytes.isEmpty(), "LibreOffice made no file");
            QCOMPARE(Exchange::FormatOf(bytes), form == "ods" ? Exchange::SheetFormat::Ods : Exchange::SheetFormat::Xlsx);
            // The dates are real dates in the file.
            Exchange::SheetReader reader(bytes);
            Exchange::SheetRow row;
            QVERIFY(reader.next(row) && reader.next(row));
            QCOMPARE(row.cells.value(2).type, Exchange::Cell::Type::Date);
            QCOMPARE(row.cells.value(2).date, QDate(2023, 12, 31));
        }
        const Exchange::SheetSurvey survey = Exchange::SurveySheet(bytes);
        QCOMPARE(survey.separator, form.startsWith("csv") && form != "csv" ? QChar(';') : QChar(','));
        const Exchange::SheetPlan plan = importSheet(bytes);
        QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
        QCOMPARE(refusalLines(plan), QStringList{"6: ''Result'' is an answer the mapping takes to none of the program's (maybe?)"});
        QCOMPARE(plan.submissions, qint64(5));
        QCOMPARE(plan.newWorks, qint64(2));   // Café Noir, Salt
        QCOMPARE(plan.newMarkets, qint64(2)); // Zed Quarterly, Hollow Press
        // Amounts as the file holds them: a number cell as its number.
        const bool numbers = form == "ods" || form == "xlsx" || form == "csv-1252";
        QCOMPARE(storedSubmissions(p), (QStringList{
            "The Long Night | Acme Review | 2023-12-31 | Jane Doe | jane@acme.example | Second round | Rejected | 2024-01-15 | "
                + QString(numbers ? "3" : "3.00") + " | USD |  |  | ",
            "Café Noir | Zed Quarterly | 2024-01-02 |  |  |  | Accepted | 2024-02-20 |  |  | " + QString(numbers ? "25" : "25.00") + " | USD | 2024-03-25",
            "Café Noir | Acme Review | 2024-01-05 |  | subs@acme.example | Contact: Bob Roe | Withdrawn |  |  |  |  |  | ",
            "Salt | Zed Quarterly | 2024-02-10 |  |  |  | No answer expected |  |  |  |  |  | ",
            "Salt | Hollow Press | 2024-02-12 |  |  |  |  |  |  |  |  |  | ",
        }));
        // The works and markets created: the work dated by its first
        // submission, the markets without contacts.
        QCOMPARE(column(p, "Current.mdb", "SELECT [Title], [Date ], [Status] FROM [Current] ORDER BY [Record Number]"),
                 (QStringList{"The Long Night | 2020-01-01 | ", "Café Noir | 2024-01-02 | C", "Salt | 2024-02-10 | C"}));
        QCOMPARE(column(p, "Markets.mdb", "SELECT [Business Name] FROM [Markets] ORDER BY [Record Number]"),
                 (QStringList{"Acme Review", "Zed Quarterly", "Hollow Press"}));
        QCOMPARE(column(p, "Contacts.mdb", "SELECT count(*) FROM [Contacts]"), QStringList{"1"});
        QCOMPARE(column(p, "MktAssoc.mdb", "SELECT count(*) FROM [MktAssoc] WHERE [LinkToContactsDb] IS NOT NULL AND [LinkToContactsDb] <> ''"),
                 QStringList{"1"});
    }

    // The same file again adds nothing: every row is there (the refused
    // one is refused again); an answer the writer added since is given to
    // its submission.
    void importingTwiceAddsNothing()
    {
        TestProgram p;
        fillFixture(p);
        const QByteArray first = "Story,Magazine,Sent,Result,Fee\r\nSalt,Zed Quarterly,2024-02-10,,\r\nSalt,Acme Review,2024-02-11,Rejected,\r\n"
                                 "Blue,Zed Quarterly,2024-02-12,bogus,\r\nBlue,Zed Quarterly,2024-02-13,Rejected,1e3\r\n";
        importSheet(first);
        const QStringList once = storedSubmissions(p);
        QCOMPARE(once.size(), 2);
        const Exchange::SheetPlan again = importSheet(first);
        QCOMPARE(again.submissions, qint64(0));
        QCOMPARE(again.newWorks + again.newMarkets, qint64(0));
        QCOMPARE(again.there, (QList<int>{2, 3}));
        // Refused whole, the fee that no outcome takes as the answer no one knows.
        QCOMPARE(refusalLines(again), (QStringList{"4: ''Result'' is an answer the mapping takes to none of the program's (bogus)",
                                                   "5: ''Fee'' is not an amount such as 25 or 12.50 (1e3)"}));
        QCOMPARE(storedSubmissions(p), once);
        // The answer came since.
        QByteArray answered = first;
        answered.replace("2024-02-10,,", "2024-02-10,Declined,");
        const Exchange::SheetPlan later = importSheet(answered);
        QCOMPARE(later.submissions, qint64(0));
        QCOMPARE(later.outcomesAdded, qint64(1));
        QCOMPARE(later.there, QList<int>{3});
        QCOMPARE(storedSubmissions(p).first(), QString("Salt | Zed Quarterly | 2024-02-10 |  |  |  | Rejected |  |  |  |  |  | "));
    }

    // A preview made stale by a change to the data (here the same sheet
    // stored from another preview) stores nothing: the plans are made again
    // inside the transaction, and the writer is told to look again.
    void aChangeAfterThePreviewStoresNothing()
    {
        TestProgram p;
        fillFixture(p);
        const QByteArray sheet = "Story,Magazine,Sent,Result\r\nSalt,Zed Quarterly,2024-02-10,Rejected\r\nNew Tale,New Press,2024-02-11,\r\n";
        const Exchange::SheetPlan stale = importSheet(sheet, {}, false);
        QCOMPARE(stale.submissions, qint64(2));
        importSheet(sheet);
        const QStringList once = storedSubmissions(p);
        QString message;
        try {
            Exchange::ApplySheet(stale);
        } catch (const QbxError& e) {
            message = e.description();
        }
        QVERIFY2(message.startsWith("The data changed after the rows were shown"), qPrintable(message));
        QCOMPARE(storedSubmissions(p), once);
    }

    // The works the sheet sends out are told so, as the create window tells
    // them: an empty Submitted (NULL or blanks; a created work's) takes the
    // latest date sent still without a final answer ("Shortlisted" isn't
    // one), as the writer's dates are shown; the writer's own text, a work
    // whose submissions are all answered and a Historic work are left as
    // they are. Rows there already tell nothing again; a new row of a work
    // found alone (no work created) does.
    void theWorksSentOutAreMarkedSubmitted()
    {
        const DefaultLocale inLocale("en_GB");
        TestProgram p;
        fillFixture(p);
        Engine::Database works(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
        works.exec("INSERT INTO [Current] ([Date ], [Title], [Submitted], [Record Number]) VALUES "
                   "('2020-01-01', 'Blanks', '   ', 6), ('2020-01-01', 'Kept', 'by post', 7)", {});
        Engine::Database historic(p.dataPath("Historic.mdb"), Engine::Database::OpenMode::ReadWrite);
        historic.exec("INSERT INTO [Current] ([Date ], [Title], [Record Number]) VALUES ('2020-01-01', 'Old', 9)", {});
        const QByteArray sheet = "Title,Market,Sent,Result\r\n"
                                 "The Long Night,Acme Review,2024-01-10,Rejected\r\n"
                                 "The Long Night,Zed,2024-03-01,Shortlisted\r\n"
                                 "The Long Night,Yew,2024-02-01,\r\n"
                                 "Blanks,Zed,2024-04-02,\r\n"
                                 "Kept,Zed,2024-05-01,\r\n"
                                 "Salt,Zed,2024-01-05,pending\r\n"
                                 "Salt,Acme Review,2024-06-07,Rejected\r\n"
                                 "Done,Zed,2024-02-02,Accepted\r\n"
                                 "Done,Yew,2024-03-03,Withdrawn\r\n"
                                 "Old,Zed,2024-01-01,\r\n";
        auto submitted = [&] {
            return column(p, "Current.mdb", "SELECT [Title], [Submitted] FROM [Current] ORDER BY [Record Number]")
                   + column(p, "Historic.mdb", "SELECT [Title], [Submitted] FROM [Current] ORDER BY [Record Number]");
        };
        const Exchange::SheetPlan plan = importSheet(sheet);
        QCOMPARE(plan.submissions, qint64(10));
        QCOMPARE(plan.worksMarked, qint64(3));
        QCOMPARE(submitted(), (QStringList{"The Long Night | 01/03/2024", "Blanks | 02/04/2024", "Kept | by post", "Salt | 05/01/2024",
                                           "Done | ", "Old | "}));
        // The writer empties a field; the same sheet again tells nothing.
        works.exec("UPDATE [Current] SET [Submitted] = NULL WHERE [Record Number] = 5", {});
        const QStringList before = submitted();
        const Exchange::SheetPlan again = importSheet(sheet);
        QCOMPARE(again.submissions + again.worksMarked, qint64(0));
        QCOMPARE(submitted(), before);
        // A later row of a found work: Current works is written for it alone.
        const Exchange::SheetPlan later = importSheet(sheet + "The Long Night,Zed,2024-02-20,\r\nKept,Yew,2024-07-09,\r\n");
        QCOMPARE(later.submissions, qint64(2));
        QCOMPARE(later.newWorks, qint64(0));
        QCOMPARE(later.worksMarked, qint64(1));
        QCOMPARE(submitted().first(), QString("The Long Night | 20/02/2024"));
        QCOMPARE(submitted().mid(1), before.mid(1));
    }

    // A title no new work can take refuses each of its rows, with the
    // length the field takes; the other rows go in.
    void aTitleTooLongForANewWorkRefusesItsRows()
    {
        TestProgram p;
        fillFixture(p);
        const QByteArray title(201, 'x');
        const Exchange::SheetPlan plan = importSheet("Title,Market\r\n" + title + ",Zed\r\nSalt,Zed\r\n" + title + ",Acme Review\r\n");
        QCOMPARE(refusalLines(plan), (QStringList{"2: the title of a new work is too long by 1 character (it takes at most 200)",
                                                  "4: the title of a new work is too long by 1 character (it takes at most 200)"}));
        QCOMPARE(storedSubmissions(p), QStringList{"Salt | Zed |  |  |  |  |  |  |  |  |  |  | "});
    }

    // A market answers a work after it was sent: a row answered before it
    // was sent is refused, the same day is not.
    void anAnswerBeforeTheDateSentIsRefused()
    {
        TestProgram p;
        fillFixture(p);
        const Exchange::SheetPlan plan = importSheet("Title,Market,Sent,Answer Date,Answer\r\n"
                                                     "Salt,Zed,2024-03-10,2024-03-01,Rejected\r\n"
                                                     "Salt,Zed,2024-03-10,2024-03-10,Rejected\r\n");
        QCOMPARE(refusalLines(plan).size(), 1);
        QVERIFY2(refusalLines(plan).value(0).startsWith("2: its answer date ("), qPrintable(refusalLines(plan).value(0)));
        QVERIFY(refusalLines(plan).value(0).endsWith("a market answers a work after it was sent"));
        QCOMPARE(column(p, "MktAssoc.mdb", "SELECT [Date ] FROM [MktAssoc] ORDER BY [Record Number]"), QStringList{"2024-03-10"});
    }

    // Dates that read both ways are asked about: nothing is planned until
    // their order is chosen, and then they are read in it.
    void anAmbiguousColumnIsAsked()
    {
        TestProgram p;
        fillFixture(p);
        const QByteArray bytes = "Title,Market,Date\r\nSalt,Zed,03/04/2024\r\nBlue,Zed,05/06/2024\r\n";
        const Exchange::SheetSurvey survey = Exchange::SurveySheet(bytes);
        Exchange::SheetMapping mapping = Exchange::GuessMapping(survey);
        QCOMPARE(mapping.dateOrders.value(2), Exchange::DateOrder::Unknown);
        QVERIFY(Exchange::MappingProblem(mapping, survey).contains("choose their order"));
        mapping.dateOrders[2] = Exchange::DateOrder::DayFirst;
        QCOMPARE(Exchange::MappingProblem(mapping, survey), QString());
        Exchange::ApplySheet(Exchange::PlanSheet(bytes, mapping));
        QCOMPARE(column(p, "MktAssoc.mdb", "SELECT [Date ] FROM [MktAssoc] ORDER BY [Record Number]"), (QStringList{"2024-04-03", "2024-06-05"}));
    }

    // A ZIP file that holds no spreadsheet, and a spreadsheet whose XML is
    // cut short, are refused as such, not read as text or half read.
    void aFileThatIsNoSpreadsheetIsRefused()
    {
        TestProgram p;
        QTemporaryDir dir;
        writeFile(dir.filePath("notes.txt"), "not a sheet");
        QVERIFY(JlCompress::compressFile(dir.filePath("notes.zip"), dir.filePath("notes.txt")));
        const auto errorOf = [](const QByteArray& bytes) {
            try {
                Exchange::SurveySheet(bytes);
            } catch (const QbxError& e) {
                return QString::number(e.number()) + ": " + e.description();
            }
            return QString();
        };
        QVERIFY2(errorOf(readFile(dir.filePath("notes.zip"))).startsWith("321: The file isn't a spreadsheet the program reads: a ZIP file with neither"),
                 qPrintable(errorOf(readFile(dir.filePath("notes.zip")))));
        writeFile(dir.filePath("content.xml"), "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body><office:spreadsheet>"
                                               "<table:table><table:table-row><table:table-cell office:value-type=\"string\">");
        QVERIFY(JlCompress::compressFile(dir.filePath("cut.ods"), dir.filePath("content.xml")));
        QVERIFY(errorOf(readFile(dir.filePath("cut.ods"))).startsWith("321: The file isn't a spreadsheet the program reads: content.xml is damaged"));
    }

    // The window: File > Import, "A spreadsheet of submissions", the mapping
    // step with a guessed column changed and an answer taken otherwise (by
    // keys, as the writer does), the preview with the refused row's line,
    // the import; then a second file of the same headers is mapped as the
    // first was, without a change.
    void theMappingWindowIsRememberedForTheNextFile()
    {
        TestProgram p;
        fillFixture(p);
        QTemporaryDir dir;
        const QString first = dir.filePath("2023.csv"), second = dir.filePath("2024.csv");
        writeFile(first, "Title,Publication,Date,Sent To,Outcome\r\n"
                         "Salt,Acme Review,2023-05-01,Jane Doe,Bounced\r\n"
                         "Blue,Zed Quarterly,2023-06-01,,Sold!\r\n"
                         ",Zed Quarterly,2023-06-02,,Nope\r\n");
        writeFile(second, "TITLE, Publication ,date,Sent to,OUTCOME\r\n"
                          "Salt,Zed Quarterly,2024-01-03,,Bounced\r\n");
        MsgRecorder boxes;
        auto main = ShowMainWindow();
        // The program's own hook takes a snapshot before each import writes.
        Snapshots::WaitForBackground();
        auto snapshots = [&] { return QDir(p.dataPath("Snapshots")).entryList({"20*"}, QDir::Dirs).size(); };
        const qsizetype snapshotsBefore = snapshots();
        QStringList seen;
        auto importThroughTheWindow = [&](const QString& path, const std::function<void(Exchange::frmSheetMapping*)>& map) {
            Exchange::SetPathChooserForTesting([&](bool save, bool, const QString&) { return save ? QString() : path; });
            QTimer::singleShot(0, [&] {
                Exchange::frmImport* w = Exchange::frmImport::instance();
                QVERIFY(w);
                w->cboTable->setCurrentIndex(Exchange::frmImport::SheetChoice());
                QVERIFY(w->cboTable->currentText().startsWith("A spreadsheet of submissions"));
                QTimer::singleShot(0, [&] {
                    Exchange::frmSheetMapping* m = Exchange::frmSheetMapping::instance();
                    QVERIFY(m);
                    map(m);
                    m->cmdUse->click();
                });
                w->cmdChoose->click();
                seen << w->lblSummary->text().section('\n', 0, 0);
                for (int i = 0; i < w->lstRefused->count(); ++i)
                    seen << w->lstRefused->item(i)->text();
                if (w->grdPreview->rowCount() > 0)
                    seen << "preview: " + w->grdPreview->item(0, 0)->text() + ", " + w->grdPreview->item(0, 3)->text() + ", "
                                + w->grdPreview->item(0, 4)->text();
                w->cmdImport->click();
                if (Exchange::frmImport::instance())
                    w->reject();
            });
            main->item("mnuFileImport")->trigger();
            Exchange::SetPathChooserForTesting(nullptr);
        };
        importThroughTheWindow(first, [&](Exchange::frmSheetMapping* m) {
            QCOMPARE(m->fieldBox(0)->currentText(), QString("Work title"));
            QCOMPARE(m->fieldBox(1)->currentText(), QString("Market name"));
            QCOMPARE(m->fieldBox(2)->currentText(), QString("Date sent"));
            QCOMPARE(m->fieldBox(3)->currentText(), QString("(left out)")); // "Sent to" names the market, which "Publication" fills
            QCOMPARE(m->fieldBox(4)->currentText(), QString("Answer"));
            QCOMPARE(m->orderBox(2)->currentText(), QString("Year first (2026-12-31)"));
            // The answers as guessed: "Bounced" is no word the program knows.
            QCOMPARE(m->grdAnswers->rowCount(), 3);
            QStringList answers;
            for (int r = 0; r < m->grdAnswers->rowCount(); ++r)
                answers << m->grdAnswers->item(r, 0)->text() + " = " + m->answerBox(r)->currentText();
            QCOMPARE(answers, (QStringList{"Bounced = (refuse the row)", "Nope = Rejected", "Sold! = Accepted"}));
            // "Sent To" is the editor; "Bounced" a rejection.
            m->fieldBox(3)->setFocus();
            QTest::keyClicks(m->fieldBox(3), "Contact");
            QCOMPARE(m->fieldBox(3)->currentText(), QString("Contact"));
            QTest::keyClicks(m->answerBox(0), "Rej");
            QCOMPARE(m->answerBox(0)->currentText(), QString("Rejected"));
            QVERIFY(m->cmdUse->isEnabled());
        });
        QCOMPARE(seen, (QStringList{"2 submissions will be imported, 1 row refused.", "line 4: it has no work title",
                                    "preview: Salt, Jane Doe, Rejected"}));
        QVERIFY(QFileInfo::exists(p.dataPath(Exchange::MappingsFile)));
        seen.clear();
        importThroughTheWindow(second, [&](Exchange::frmSheetMapping* m) {
            QCOMPARE(m->fieldBox(3)->currentText(), QString("Contact"));
            QCOMPARE(m->grdAnswers->rowCount(), 1);
            QCOMPARE(m->answerBox(0)->currentText(), QString("Rejected"));
        });
        QCOMPARE(seen, (QStringList{"1 submission will be imported, 0 rows refused.", "preview: Salt, , Rejected"}));
        QCOMPARE(storedSubmissions(p), (QStringList{
            "Salt | Acme Review | 2023-05-01 | Jane Doe | jane@acme.example |  | Rejected |  |  |  |  |  | ",
            "Blue | Zed Quarterly | 2023-06-01 |  |  |  | Accepted |  |  |  |  |  | ",
            "Salt | Zed Quarterly | 2024-01-03 |  |  |  | Rejected |  |  |  |  |  | ",
        }));
        QCOMPARE(snapshots(), snapshotsBefore + 2);
        // The remembered mapping is in the snapshot taken before the second import.
        QStringList taken = QDir(p.dataPath("Snapshots")).entryList({"20*"}, QDir::Dirs, QDir::Name);
        QVERIFY(QFileInfo::exists(p.dataPath("Snapshots/" + taken.last() + "/" + Exchange::MappingsFile)));
        QStringList titles;
        for (const MessageBox::Shown& box : boxes.shown)
            titles << box.title + ": " + box.message;
        QCOMPARE(titles, (QStringList{"Import Records: Imported 2 submissions (2 new works, 1 new market) and 2 outcomes.",
                                      "Import Records: Imported 1 submission (0 new works, 0 new markets) and 1 outcome."}));
    }
};

QTEST_MAIN(TestSheetImport)
#include "tst_sheetimport.moc"
