// File > Export as spreadsheet workbooks (.ods, .xlsx), read back by
// LibreOffice itself: each workbook is converted to flat OpenDocument XML
// by `soffice --convert-to fods` (a profile of the test's own), and every
// cell is read there with the type LibreOffice gave it.
#include "TestSupport.h"
#include "app/frmMain.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "datastore/CommentsFile.h"
#include "datastore/Outcomes.h"
#include "datastore/Schema.h"
#include "engine/Engine.h"
#include "exchange/Exchange.h"
#include "exchange/SheetWriter.h"
#include "exchange/frmExchange.h"

#include <quazip.h>
#include <quazipfile.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

struct Cell {
    QString type;    // office:value-type: "string", "date", "float"; empty for an empty cell
    QString value;   // office:date-value or office:value
    QString text;    // the cell's text as shown (paragraphs joined by LF)
    bool formula = false;
};
using Sheet = QList<QList<Cell>>;
struct Book {
    QStringList names; // the sheets, in order
    QHash<QString, Sheet> sheets;
};

// The text of a text:p (or a span inside it), its spaces and TABs as
// elements put back.
QString paragraphText(QXmlStreamReader& xml)
{
    QString text;
    while (xml.readNext() != QXmlStreamReader::EndElement || xml.qualifiedName() != QLatin1String("text:p")) {
        if (xml.atEnd())
            break;
        if (xml.isCharacters())
            text += xml.text();
        else if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("text:s"))
            text += QString(std::max(1, xml.attributes().value("text:c").toInt()), ' ');
        else if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("text:tab"))
            text += '\t';
        else if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("text:line-break"))
            text += '\n';
    }
    return text;
}

// Every sheet of a flat OpenDocument spreadsheet; the empty rows and
// cells LibreOffice repeats to the sheet's end are left out.
Book readFods(const QString& path)
{
    Book book;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return book;
    QXmlStreamReader xml(&f);
    Sheet* sheet = nullptr;
    QList<Cell>* row = nullptr;
    Cell* cell = nullptr;
    int rowRepeat = 1, cellRepeat = 1, paragraphs = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.qualifiedName();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes a = xml.attributes();
            if (name == QLatin1String("table:table")) {
                book.names << a.value("table:name").toString();
                sheet = &book.sheets[book.names.last()];
            } else if (sheet && name == QLatin1String("table:table-row")) {
                sheet->append(QList<Cell>());
                row = &sheet->last();
                rowRepeat = std::max(1, a.value("table:number-rows-repeated").toInt());
            } else if (row && (name == QLatin1String("table:table-cell") || name == QLatin1String("table:covered-table-cell"))) {
                Cell c{a.value("office:value-type").toString(),
                       a.hasAttribute("office:date-value") ? a.value("office:date-value").toString() : a.value("office:value").toString(), QString(),
                       a.hasAttribute("table:formula")};
                cellRepeat = std::min(64, std::max(1, a.value("table:number-columns-repeated").toInt()));
                for (int i = 0; i < cellRepeat; ++i)
                    row->append(c);
                cell = &row->last();
                paragraphs = 0;
            } else if (cell && name == QLatin1String("text:p")) {
                const QString p = paragraphText(xml);
                cell->text = paragraphs++ ? cell->text + '\n' + p : p;
            }
        } else if (xml.isEndElement()) {
            if (name == QLatin1String("table:table-cell") || name == QLatin1String("table:covered-table-cell")) {
                // The cell's repeated copies are the same cell.
                if (cell)
                    for (int i = 2; i <= cellRepeat; ++i)
                        (*row)[row->size() - i] = *cell;
                cell = nullptr;
            } else if (name == QLatin1String("table:table-row") && row) {
                while (!row->isEmpty() && row->last().type.isEmpty() && row->last().text.isEmpty())
                    row->removeLast();
                if (!row->isEmpty()) {
                    const QList<Cell> copy = *row;
                    for (int i = 1; i < std::min(rowRepeat, 64); ++i)
                        sheet->append(copy);
                }
                row = nullptr;
            } else if (name == QLatin1String("table:table") && sheet) {
                while (!sheet->isEmpty() && sheet->last().isEmpty())
                    sheet->removeLast();
                sheet = nullptr;
            }
        }
    }
    return book;
}

// Converts the files to flat OpenDocument XML in `outDir` through
// LibreOffice, with a profile of its own under `profile`; its output on
// failure.
QString convertToFods(const QStringList& files, const QString& outDir, const QString& profile)
{
    QProcess soffice;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "en_US.UTF-8");
    env.insert("LC_ALL", "en_US.UTF-8");
    soffice.setProcessEnvironment(env);
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start("soffice", QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless", "--norestore",
                                         "--convert-to", "fods", "--outdir", outDir}
                                 + files);
    if (!soffice.waitForFinished(240000) || soffice.exitCode() != 0)
        return "soffice failed: " + QString::fromLocal8Bit(soffice.readAll());
    for (const QString& file : files)
        if (!QFileInfo::exists(QDir(outDir).filePath(QFileInfo(file).completeBaseName() + ".fods")))
            return "soffice wrote no " + QFileInfo(file).completeBaseName() + ".fods: " + QString::fromLocal8Bit(soffice.readAll());
    return QString();
}

const QString kTitle = QString::fromUtf8("=1+1, \"Zoë\"\n東京");
const QString kSubject = "  two  spaces\tand a tab ";
const QString kMinutiae = "line one\r\nline two"; // one line break in a cell
// What Excel reads in an .xlsx text as escapes of "A" and "é" (LibreOffice
// 7.4 reads only those of an underscore and of control characters).
const QString kEscapes = "_x0041_ and _X00e9_";

// Every table with what spreadsheets misread: a ZIP and a telephone with
// leading zeros, a title that starts with "=" and holds quotes, a comma, a
// line break and non-Latin letters, spaces and a TAB, CR LF, dates, amounts
// with leading zeros, empty values.
void fillFixture(const TestProgram& p)
{
    CreateMainDatabasesAndDefaults();
    Engine::Database(p.dataPath("Reminder.mdb"), Engine::Database::OpenMode::Create)
        .exec(Schema::CreateTableStatement("Reminder", Schema::FieldsFor("Reminder.mdb")));
    Engine::Database works(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
    works.exec("INSERT INTO [Current] ([Date ], [Title], [Subject], [Status], [Minutiae], [Record Number]) VALUES (?, ?, ?, 'C', ?, 7)",
               {"2001-07-04", kTitle, kSubject, kMinutiae});
    works.exec("INSERT INTO [Current] ([Date ], [Title], [Record Number]) VALUES ('2002-01-31', '0042', 12)", {});
    // A date before Excel's first day, a date field holding what isn't one,
    // and a text that reads as Excel's escapes of characters.
    Engine::Database(p.dataPath("Resource.mdb"), Engine::Database::OpenMode::ReadWrite)
        .exec("INSERT INTO [Resources] ([Date ], [Major], [Minor], [Record Number]) VALUES ('1850-05-01', 'Atlas', NULL, 5), ('soon', 'Map', ?, 6)",
              {kEscapes});
    Engine::Database(p.dataPath("Markets.mdb"), Engine::Database::OpenMode::ReadWrite)
        .exec("INSERT INTO [Markets] ([Business Name], [ZIP], [Telephone], [Record Number]) VALUES ('Acme, Press', '02134', '0049 30 1234', 3)", {});
    Engine::Database assoc(p.dataPath("MktAssoc.mdb"), Engine::Database::OpenMode::ReadWrite);
    assoc.exec("INSERT INTO [MktAssoc] ([Date ], [Business Name], [LinkToCurrentDb], [LinkToMarketsDb]) VALUES ('2003-03-03', 'Acme, Press', '7', '3'), "
               "(NULL, 'Acme, Press', '12', '3')",
               {});
    QVERIFY(Outcomes::Upgrade(p.dataPath("MktAssoc.mdb")));
    assoc.exec("INSERT INTO [Outcomes] VALUES (1, '2003-06-30', 'Accepted', '0012.50', 'EUR', '1200', 'USD', '2003-07-15')", {});
    Assoc::CommentsFile::Save("7", "First line\nsecond, \"quoted\"");
}

QList<const Exchange::Table*> everyTable()
{
    QList<const Exchange::Table*> tables;
    for (const Exchange::Table& t : Exchange::Tables())
        tables << &t;
    return tables;
}

QString errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const QbxError& e) {
        return QString::number(e.number()) + ": " + e.description();
    }
    return QString();
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names of a zip's entries in order, and the text of one of them.
QStringList zipEntries(const QString& path, const QString& entry = QString(), QByteArray* text = nullptr)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    const QStringList names = zip.getFileNameList();
    if (text && zip.setCurrentFile(entry)) {
        QuaZipFile f(&zip);
        if (f.open(QIODevice::ReadOnly))
            *text = f.readAll();
    }
    return names;
}

} // namespace

class TestSheetExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QHash<QString, Book> m_books; // "all.ods" ... as LibreOffice read them

private slots:
    // Every table into one workbook of each format, and the Current works
    // and Markets with sheets of two rows (so that a table goes on in a
    // second sheet), all read back by one run of LibreOffice.
    void initTestCase()
    {
        initTestFont();
        QVERIFY(m_dir.isValid());
        TestProgram p;
        fillFixture(p);
        QStringList files;
        for (const QString& suffix : {QString(".ods"), QString(".xlsx")}) {
            const Exchange::ExportFormat format = suffix == ".ods" ? Exchange::ExportFormat::Ods : Exchange::ExportFormat::Xlsx;
            // Names of their own: LibreOffice names each flat file after its
            // workbook's base name.
            files << m_dir.filePath("all_" + suffix.mid(1) + suffix) << m_dir.filePath("split_" + suffix.mid(1) + suffix);
            QCOMPARE(Exchange::ExportWorkbook(everyTable(), files[files.size() - 2], format).rows, 2 + 0 + 1 + 0 + 2 + 2 + 1 + 0 + 0 + 1);
            Exchange::SetSheetRowsForTesting(2);
            Exchange::ExportWorkbook({Exchange::TableNamed("Current works"), Exchange::TableNamed("Markets")}, files.last(), format);
            Exchange::SetSheetRowsForTesting(0);
        }
        const QString failure = convertToFods(files, m_dir.filePath("fods"), m_dir.filePath("profile"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        for (const QString& file : files)
            m_books.insert(QFileInfo(file).fileName().replace('_' + QFileInfo(file).suffix() + '.', "."),
                           readFods(m_dir.filePath("fods/" + QFileInfo(file).completeBaseName() + ".fods")));
    }

    // Each table a sheet of its name, in the export's order, the column
    // names its first row; a table over a sheet's rows goes on in sheets
    // "(2)", "(3)" ..., each with the column names.
    void sheets_data()
    {
        QTest::addColumn<QString>("book");
        for (const char* book : {"all.ods", "all.xlsx", "split.ods", "split.xlsx"})
            QTest::newRow(book) << QString(book);
    }
    void sheets()
    {
        QFETCH(QString, book);
        const Book& b = m_books.value(book);
        QStringList expected;
        QList<int> rows;
        if (book.startsWith("all")) {
            for (const Exchange::Table* t : everyTable())
                expected << t->name;
            rows = {2, 0, 1, 0, 2, 2, 1, 0, 0, 1};
        } else {
            expected = QStringList{"Current works", "Current works (2)", "Markets"};
            rows = {1, 1, 1};
        }
        QCOMPARE(b.names, expected);
        for (int i = 0; i < expected.size(); ++i) {
            const Sheet& sheet = b.sheets.value(expected[i]);
            QVERIFY2(!sheet.isEmpty(), qPrintable(expected[i]));
            QStringList header;
            for (const Cell& c : sheet[0]) {
                QCOMPARE(c.type, QString("string"));
                header << c.text;
            }
            QStringList captions;
            for (const Exchange::Column& c : Exchange::TableNamed(expected[i].section(" (", 0, 0))->columns)
                captions << c.caption;
            QCOMPARE(header, captions);
            QCOMPARE(int(sheet.size()) - 1, rows[i]);
        }
        if (book.startsWith("split")) {
            // The works in order, one a sheet.
            const int title = 1;
            QCOMPARE(b.sheets.value("Current works")[1][title].text, kTitle);
            QCOMPARE(b.sheets.value("Current works (2)")[1][title].text, QString("0042"));
        }
    }

    // Cell by cell: texts stay text whatever they look like (never a number,
    // a date or a formula), dates are date cells of their day shown
    // YYYY-MM-DD, Record Numbers, links and amounts are numbers, an empty
    // value an empty cell.
    void cells_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value"); // a date's day or a number
        QTest::addColumn<QString>("text");  // as shown
        struct Case {
            const char* only; // the book it holds for, or "" for both
            const char* name;
            const char* sheet;
            int row;
            const char* column;
            const char* type;
            QString value, text;
        };
        const QList<Case> cases = {
            {"", "ZIP with a leading zero", "Markets", 1, "ZIP", "string", "", "02134"},
            {"", "telephone", "Markets", 1, "Telephone", "string", "", "0049 30 1234"},
            {"", "name with a comma", "Markets", 1, "Business Name", "string", "", "Acme, Press"},
            {"", "empty text", "Markets", 1, "City", "", "", ""},
            {"", "record number", "Markets", 1, "Record Number", "float", "3", "3"},
            {"", "date", "Current works", 1, "Date", "date", "2001-07-04", "2001-07-04"},
            {"", "title like a formula, with a line break", "Current works", 1, "Title", "string", "", kTitle},
            {"", "spaces and a tab", "Current works", 1, "Subject", "string", "", kSubject},
            {"", "CR LF", "Current works", 1, "Minutiae", "string", "", "line one\nline two"},
            {"", "digits as a title", "Current works", 2, "Title", "string", "", "0042"},
            {"", "empty subject", "Current works", 2, "Subject", "", "", ""},
            {"", "amount with leading zeros", "Outcomes", 1, "Fee Paid", "float", "12.5", "12.50"},
            {"", "whole amount", "Outcomes", 1, "Payment Received", "float", "1200", "1,200.00"},
            {"", "currency", "Outcomes", 1, "Fee Currency", "string", "", "EUR"},
            {"", "answer date", "Outcomes", 1, "Answer Date", "date", "2003-06-30", "2003-06-30"},
            {"", "date paid", "Outcomes", 1, "Paid On", "date", "2003-07-15", "2003-07-15"},
            {"", "association link", "Outcomes", 1, "LinkToMktAssocDb", "float", "1", "1"},
            {"", "work link", "Market associations", 1, "LinkToCurrentDb", "float", "7", "7"},
            {"", "no date", "Market associations", 2, "Date", "", "", ""},
            {"", "association number", "Market associations", 2, "Record Number", "float", "2", "2"},
            {"", "comments", "Comments", 1, "Comments", "string", "", "First line\nsecond, \"quoted\""},
            {"", "comments' work", "Comments", 1, "LinkToCurrentDb", "float", "7", "7"},
            {"all.ods", "date before 1900", "Resources", 1, "Date", "date", "1850-05-01", "1850-05-01"},
            {"all.xlsx", "date before 1900 (Excel has none)", "Resources", 1, "Date", "string", "", "1850-05-01"},
            {"", "a date field holding words", "Resources", 2, "Date", "string", "", "soon"},
            {"", "text like Excel's escapes", "Resources", 2, "Minor", "string", "", kEscapes},
        };
        for (const char* book : {"all.ods", "all.xlsx"})
            for (const Case& c : cases)
                if (!*c.only || QString(c.only) == book)
                    QTest::newRow(qPrintable(QString(book) + ": " + c.name))
                        << QString(book) << QString(c.sheet) << c.row << QString(c.column) << QString(c.type) << c.value << c.text;
    }
    void cells()
    {
        QFETCH(QString, book);
        QFETCH(QString, sheet);
        QFETCH(int, row);
        QFETCH(QString, column);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, text);
        const Sheet s = m_books.value(book).sheets.value(sheet);
        QVERIFY2(s.size() > row, qPrintable(sheet));
        const int c = int(s[0].size()) - 1 - int(std::find_if(s[0].rbegin(), s[0].rend(), [&](const Cell& h) { return h.text == column; }) - s[0].rbegin());
        QVERIFY2(c >= 0, qPrintable(column));
        const Cell cell = c < s[row].size() ? s[row][c] : Cell{};
        QCOMPARE(cell.type, type);
        QCOMPARE(cell.text, text);
        QVERIFY(!cell.formula);
        if (type == "date")
            QCOMPARE(cell.value.left(10), value); // the day (LibreOffice may add T00:00:00)
        else if (type == "float")
            QCOMPARE(cell.value.toDouble(), value.toDouble());
    }

    // LibreOffice takes the text of an .xlsx cell that reads as escapes as
    // it stands either way, and Excel would decode them: the file escapes
    // each such underscore.
    void xlsxEscapes()
    {
        QString sheets;
        const QString path = m_dir.filePath("all_xlsx.xlsx");
        for (const QString& name : zipEntries(path))
            if (name.startsWith("xl/worksheets/")) {
                QByteArray text;
                zipEntries(path, name, &text);
                sheets += QString::fromUtf8(text);
            }
        QVERIFY(sheets.contains("<t>_x005F_x0041_ and _x005F_X00e9_</t>"));
        QVERIFY(!sheets.contains(kEscapes));
    }

    // A workbook is written whole or not at all: cancelled, on a full disk,
    // or (.xlsx) with a value longer than an Excel cell takes, the file of
    // that name keeps what it held and nothing else is left in its folder.
    void noHalfFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        for (const auto& [format, suffix] : {std::pair{Exchange::ExportFormat::Ods, "ods"}, std::pair{Exchange::ExportFormat::Xlsx, "xlsx"}}) {
            QTest::newRow(qPrintable(QString(suffix) + ", cancelled")) << int(format) << "cancel" << "";
            QTest::newRow(qPrintable(QString(suffix) + ", disk full")) << int(format) << "full" << "61: Disk full";
        }
        QTest::newRow("xlsx, comments too long") << int(Exchange::ExportFormat::Xlsx) << "long"
                                                 << "59: The comments of work 12 hold a value longer than the 32767 characters";
        QTest::newRow("ods, comments that long") << int(Exchange::ExportFormat::Ods) << "long" << "";
    }
    void noHalfFile()
    {
        QFETCH(int, format);
        QFETCH(QString, fault);
        QFETCH(QString, error);
        TestProgram p;
        fillFixture(p);
        const QString longComments = QString(40000, 'x');
        if (fault == "long")
            Assoc::CommentsFile::Save("12", longComments);
        if (fault == "cancel") // enough works to be asked on the way (every 4096 rows)
            Engine::Database(p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite)
                .exec("WITH RECURSIVE n(x) AS (SELECT 100 UNION ALL SELECT x + 1 FROM n WHERE x < 5100) "
                      "INSERT INTO [Current] ([Date ], [Title], [Record Number]) SELECT '2001-01-01', 'Work ' || x, x FROM n",
                      {});
        QTemporaryDir out;
        const QString path = out.filePath("book" + Exchange::SuffixOf(Exchange::ExportFormat(format)));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("what was there");
        }
        if (fault == "full")
            CodeMod::SetWriteFaultForTesting([](const char* step) { return std::strcmp(step, "write") == 0 ? ENOSPC : 0; });
        Exchange::ExportResult result;
        const QString raised = errorOf([&] {
            result = Exchange::ExportWorkbook(everyTable(), path, Exchange::ExportFormat(format),
                                              [&](qint64 done, qint64) { return fault != "cancel" || done < 4096; });
        });
        CodeMod::SetWriteFaultForTesting(nullptr);
        QVERIFY2(error.isEmpty() ? raised.isEmpty() : raised.startsWith(error), qPrintable(raised));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
        if (fault == "long" && error.isEmpty()) {
            // An OpenDocument cell keeps it whole.
            QByteArray content;
            QCOMPARE(zipEntries(path, "content.xml", &content).value(0), QString("mimetype"));
            QVERIFY(content.contains(longComments.toLatin1()));
            return;
        }
        QCOMPARE(result.cancelled, fault == "cancel");
        QCOMPARE(contentOf(path), QByteArray("what was there"));
    }

    // File > Export...: the format chosen in the window, every table into
    // one workbook (the file dialog suggests "Quillbox tables.ods") or one
    // table into a workbook of its name; CSV into a folder as before.
    void exportWindowFormats()
    {
        TestProgram p;
        fillFixture(p);
        MsgRecorder boxes;
        QTemporaryDir out;
        QStringList asked; // "file|folder suggested-name"
        QString answer;
        Exchange::SetPathChooserForTesting([&](bool, bool folder, const QString& suggested) {
            asked << QString(folder ? "folder " : "file ") + QFileInfo(suggested).fileName();
            return answer;
        });
        auto main = ShowMainWindow();
        QStringList seen;
        QTimer::singleShot(0, [&] {
            Exchange::frmExport* w = Exchange::frmExport::instance();
            seen << w->lblStatus->text();
            struct Run {
                const char* format;
                const char* table;
                QString target;
            };
            for (const Run& run : {Run{"LibreOffice spreadsheet (.ods)", "All tables", out.filePath("every.ods")},
                                   Run{"Excel workbook (.xlsx)", "Markets", out.filePath("markets.xlsx")},
                                   Run{"CSV", "All tables", out.filePath("csv")}}) {
                w->cboFormat->setCurrentIndex(w->cboFormat->findText(run.format, Qt::MatchStartsWith));
                w->cboTable->setCurrentIndex(w->cboTable->findText(run.table, Qt::MatchStartsWith));
                seen << w->lblStatus->text();
                if (QString(run.table) == "All tables")
                    seen.last() += " | " + w->cboTable->currentText();
                answer = run.target;
                QDir().mkpath(out.filePath("csv"));
                w->cmdExport->click();
                if (!QTest::qWaitFor([&] { return !w->running() && w->cmdExport->isEnabled(); }, 30000))
                    seen << "the export never ended";
                seen << w->lblStatus->text();
            }
            w->cmdExit->click();
        });
        main->item("mnuFileExport")->trigger();
        Exchange::SetPathChooserForTesting(nullptr);
        QCOMPARE(boxes.shown.size(), 0);
        QCOMPARE(asked, (QStringList{"file Quillbox tables.ods", "file Markets.xlsx", "folder " + QDir::home().dirName()}));
        QCOMPARE(seen.size(), 7);
        QCOMPARE(seen[0], QString("The file is written as CSV (UTF-8), dates as YYYY-MM-DD."));
        QCOMPARE(seen[1], QString("A sheet for each table; dates are dates, Record Numbers and amounts numbers, the rest text. | All tables, each on a sheet of one workbook"));
        QCOMPARE(seen[5], QString("The file is written as CSV (UTF-8), dates as YYYY-MM-DD. | All tables, each into a file of a folder"));
        QCOMPARE(seen[2], "10 tables (9 records) written, a sheet each, to " + QDir::toNativeSeparators(out.filePath("every.ods")) + ".");
        QCOMPARE(seen[4], "1 record of ''Markets'' written to " + QDir::toNativeSeparators(out.filePath("markets.xlsx")) + ".");
        QVERIFY2(seen[6].startsWith("10 tables (9 records) written to "), qPrintable(seen[6]));
        // The files are what they say: an OpenDocument spreadsheet with a
        // sheet for each table, an Excel workbook of one sheet.
        QByteArray content, mimetype, workbook;
        QCOMPARE(zipEntries(out.filePath("every.ods"), "mimetype", &mimetype).value(0), QString("mimetype"));
        QCOMPARE(mimetype, QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
        // As OpenDocument has it: the first entry, stored, without an extra
        // field, so that its name and text stand at a fixed place.
        QCOMPARE(contentOf(out.filePath("every.ods")).mid(30, 8 + mimetype.size()), "mimetype" + mimetype);
        zipEntries(out.filePath("every.ods"), "content.xml", &content);
        QCOMPARE(content.count("<table:table table:name="), 10);
        QVERIFY(zipEntries(out.filePath("markets.xlsx"), "xl/workbook.xml", &workbook).contains("xl/worksheets/sheet1.xml"));
        QVERIFY2(workbook.contains("<sheet name=\"Markets\"") && !workbook.contains("sheet2"), workbook.constData());
        QCOMPARE(QDir(out.filePath("csv")).entryList(QDir::Files).size(), 10);
    }
};

QTEST_MAIN(TestSheetExport)
#include "tst_sheetexport.moc"
