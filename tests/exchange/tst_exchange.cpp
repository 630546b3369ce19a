// Export and import of whole tables as CSV files, against real databases
// in a temporary program folder.
#include "TestSupport.h"
#include "datastore/Engine.h"
#include "datastore/Schema.h"
#include "exchange/Exchange.h"
#include "shell/CodeMod.h"
#include "shell/QbxError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

// Every value of a table as text, rows in rowid order.
QList<QStringList> tableRows(const QString& path, const Exchange::Table& table)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    QStringList names;
    for (const Exchange::Column& c : table.columns)
        names << Engine::quoteIdentifier(c.field.name);
    Engine::Statement s = db.prepare("SELECT " + names.join(',') + " FROM " + Engine::quoteIdentifier(table.table) + " ORDER BY rowid");
    QList<QStringList> rows;
    while (s.step()) {
        QStringList row;
        for (int c = 0; c < names.size(); ++c)
            row << s.text(c);
        rows << row;
    }
    return rows;
}

// The rows of a CSV file as Python's csv module (and so a spreadsheet) reads them.
QList<QStringList> pythonRows(const QString& csv)
{
    QProcess py;
    py.start("/usr/bin/python3", {"-c", "import csv,json,sys\n"
                                        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                        "    print(json.dumps(list(csv.reader(f))))",
                                  csv});
    py.waitForFinished(60000);
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(py.readAllStandardOutput()).array())
        rows << row.toVariant().toStringList();
    return rows;
}

// A fixture of every table, with the characters that break CSV files.
void fillFixture(const TestProgram& p)
{
    CreateMainDatabasesAndDefaults();
    {
        Engine::Database r(p.dataPath("Reminder.mdb"), Engine::Database::OpenMode::Create);
        r.exec(Schema::CreateTableStatement(Schema::TableNameFor("Reminder.mdb"), Schema::FieldsFor("Reminder.mdb")));
        r.exec("INSERT INTO [Reminder] VALUES ('2026-12-24', 'Send \"Winter\", again', 'Line one\r\nLine two')", {});
    }
    Engine::Database works(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
    works.exec("INSERT INTO [Current] ([Date ], [Title], [Subject], [Status], [Minutiae], [Record Number]) VALUES (?, ?, ?, ?, ?, ?)",
               {"2001-07-04", "Comma, \"quoted\"", "\u05E9\u05DC\u05D5\u05DD RTL", "C", "CR\ronly, LF\nonly, CRLF\r\nboth \U0001F4DA", 7});
    works.exec("INSERT INTO [Current] ([Date ], [Title], [Record Number]) VALUES ('2002-01-31', '', 12)", {});
    Engine::Database markets(p.dataPath("Markets.mdb"), Engine::Database::OpenMode::ReadWrite);
    markets.exec("INSERT INTO [Markets] ([Business Name], [ZIP], [Record Number]) VALUES ('Acme; Press', '01234', 3)", {});
    Engine::Database contacts(p.dataPath("Contacts.mdb"), Engine::Database::OpenMode::ReadWrite);
    contacts.exec("INSERT INTO [Contacts] ([First Name], [Last Name], [ZIP], [Business Name], [LinkToMarketsDb]) VALUES ('Zoë', 'O''Neil', '00501', 'Acme; Press', '3')", {});
    Engine::Database assoc(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
    assoc.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [Contact Name], [LinkToCurrentDb], [LinkToMarketsDb], [LinkToContactsDb]) "
               "VALUES ('2003-03-03', 'Acme; Press', 'Zoë O''Neil', '7', '3', '1')", {});
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }

    // Every table out: a header of the program's column names, then every
    // row as stored, read back by Python's csv module exactly (accents,
    // emoji, right-to-left text, line breaks, leading zeros, empty values).
    void everyTableExportsAsStored()
    {
        TestProgram p;
        fillFixture(p);
        QTemporaryDir out;
        for (const Exchange::Table& table : Exchange::Tables()) {
            const QString csv = out.filePath(table.fileName());
            const Exchange::ExportResult result = Exchange::ExportTable(table, csv);
            QVERIFY(!result.cancelled);
            const QList<QStringList> stored = tableRows(p.dataPath(table.database), table);
            QCOMPARE(result.rows, qint64(stored.size()));
            const QList<QStringList> read = pythonRows(csv);
            QVERIFY2(!read.isEmpty(), qPrintable(table.name));
            QStringList header;
            for (const Exchange::Column& c : table.columns)
                header << c.caption;
            QCOMPARE(read.first(), header);
            QCOMPARE(read.mid(1), stored);
        }
        const QList<QStringList> works = pythonRows(out.filePath("Current works.csv"));
        QCOMPARE(works[0], (QStringList{"Date", "Title", "Subject", "Genre", "Submitted", "Status", "Minutiae", "Record Number"}));
        QCOMPARE(works[1][6], QString("CR\ronly, LF\nonly, CRLF\r\nboth \U0001F4DA"));
        QCOMPARE(works[1][0], QString("2001-07-04"));
        QCOMPARE(pythonRows(out.filePath("Contacts.csv"))[1][6], QString("00501"));
        QCOMPARE(pythonRows(out.filePath("Reminders.csv"))[0], (QStringList{"Date", "Title", "Subject"}));
        // Records end in CRLF; the file starts with the UTF-8 mark.
        QFile f(out.filePath("Markets.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "Business Name,Publisher,"));
        QVERIFY(bytes.endsWith(",3\r\n"));
    }

    // Cancelled, or a full disk part-way: no file, or the earlier file kept.
    void aStoppedExportLeavesNoHalfFile()
    {
        TestProgram p;
        fillFixture(p);
        Engine::Database works(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
        works.exec("BEGIN");
        for (int i = 0; i < 30000; ++i)
            works.exec("INSERT INTO [Current] ([Date ], [Title], [Minutiae]) VALUES ('2010-10-10', ?, 'A line of minutiae, long enough to fill a buffer')", {QString::number(i)});
        works.exec("COMMIT");
        QTemporaryDir out;
        const Exchange::Table& table = *Exchange::TableNamed("current WORKS");
        const QString csv = out.filePath(table.fileName());
        QList<qint64> seen;
        const Exchange::ExportResult stopped = Exchange::ExportTable(table, csv, [&](qint64 done, qint64 total) {
            seen << done;
            return total == 30002 && done < 8192;
        });
        QVERIFY(stopped.cancelled);
        QCOMPARE(seen, (QList<qint64>{0, 4096, 8192}));
        QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());

        {
            QFile earlier(csv);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        int writes = 0;
        CodeMod::SetWriteFaultForTesting([&](const char* step) { return std::strcmp(step, "write") == 0 && ++writes == 2 ? ENOSPC : 0; });
        QString message;
        try {
            Exchange::ExportTable(table, csv);
        } catch (const QbxError& e) {
            message = e.description();
        }
        CodeMod::SetWriteFaultForTesting(nullptr);
        QVERIFY2(message.contains("Disk full"), qPrintable(message));
        QFile kept(csv);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 1);
    }
};

QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
