// The CSV reader and writer: what is written reads back field for field
// (here and in Python's csv module, as a spreadsheet reads it), and the
// files people actually have are read as they mean them.
#include "exchange/Csv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Takes rows through the CSV code in the order an import needs: Decode turns bytes into text and
// names the encoding, DetectSeparator picks the separator from that text, and Parse splits it into
// records with their starting lines. One test first builds the bytes with AppendRecord, and Python
// gives a second opinion on them; the others start from literal bytes or text. The slots share no
// state. A failed QCOMPARE or QVERIFY leaves its slot at once, so the size checks also guard the
// indexing after them.
class TestCsv : public QObject {
    Q_OBJECT
private slots:
    // Every hard character, written and read back, here and by Python.
    void roundTrip()
    {
        const QList<QStringList> rows = {
            {"Title", "ZIP", "Minutiae"},
            {"Comma, inside", "01234", "He said \"yes\""},
            {"Line\nbreak", "00501", "CR\ronly and CRLF\r\nboth"},
            {"Emoji \U0001F4DA and \u05E9\u05DC\u05D5\u05DD", "", " spaces kept "},
            {"", "", ""},
            {"\"\"", ",", "\t;"},
        };
        QByteArray bytes;
        for (const QStringList& row : rows)
            Csv::AppendRecord(bytes, row);
        QVERIFY(bytes.contains("\"Comma, inside\",01234,\"He said \"\"yes\"\"\"\r\n"));
        // The field of two quotes becomes six: each is doubled, and one is added at either end.
        // The lone comma is quoted, but the tab and semicolon go out bare, since neither separates
        // fields here.
        QVERIFY(bytes.endsWith("\"\"\"\"\"\",\",\",\t;\r\n"));

        Csv::Encoding encoding;
        // The mark must not survive decoding, or the first field would no longer equal "Title"
        // below.
        const QString text = Csv::Decode(QByteArray(Csv::ByteOrderMark) + bytes, &encoding);
        QCOMPARE(encoding, Csv::Encoding::Utf8WithMark);
        QCOMPARE(Csv::DetectSeparator(text), QChar(','));
        const QList<Csv::Record> back = Csv::Parse(text, ',');
        QCOMPARE(back.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(back[i].fields, rows[i]);
            QVERIFY(!back[i].unclosed);
        }
        QCOMPARE(back[3].line, 7); // the three line ends inside the row before count as lines of the file

        // Python's csv module, as a spreadsheet reads the file.
        QTemporaryDir dir;
        const QString path = dir.filePath("rows.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(Csv::ByteOrderMark) + bytes);
        f.close();
        QProcess py;
        // newline='' keeps Python from changing the CR and CRLF inside fields, and utf-8-sig drops
        // the mark. json.dumps writes non-ASCII characters as escapes, so the locale of the pipe
        // doesn't matter.
        py.start("/usr/bin/python3", {"-c", "import csv,json,sys\n"
                                            "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                            "    print(json.dumps(list(csv.reader(f))))",
                                      path});
        QVERIFY(py.waitForFinished(30000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonArray read = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        // Output that isn't JSON parses to an empty array, so it fails here.
        QCOMPARE(read.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(read[i].toVariant().toStringList(), rows[i]);
    }

    // Files as people have them: the separator found, the encoding found,
    // the records and the lines they start on.
    void whatPeopleHave_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("records"); // records by "|", fields by "^"
        QTest::addColumn<QString>("lines");
        QTest::newRow("semicolons, CRLF") << QByteArray("Title;ZIP\r\nA;01\r\nB;02\r\n") << ";" << int(Csv::Encoding::Utf8) << "Title^ZIP|A^01|B^02" << "1 2 3";
        QTest::newRow("tabs, LF, no last line end") << QByteArray("Title\tZIP\nA\t01\nB\t02") << "\t" << int(Csv::Encoding::Utf8) << "Title^ZIP|A^01|B^02" << "1 2 3";
        // 0x93 can't begin a UTF-8 character, so the bytes aren't valid UTF-8; in Windows-1252 it
        // is the left curly quote.
        QTest::newRow("Windows-1252") << QByteArray("Title,City\n\x93Quoted\x94,Z\xFCrich\n") << "," << int(Csv::Encoding::Windows1252)
                                      << QString::fromUtf8("Title^City|\u201CQuoted\u201D^Z\u00FCrich") << "1 2";
        QTest::newRow("semicolons with commas in the header text") << QByteArray("\"Name, first\";ZIP;City\na;b;c\n") << ";" << int(Csv::Encoding::Utf8)
                                                                   << "Name, first^ZIP^City|a^b^c" << "1 2";
        QTest::newRow("a stray quote, a blank line, an empty last field") << QByteArray("A,B\n5\" tall,x\n\nc,\n") << "," << int(Csv::Encoding::Utf8)
                                                                          << "A^B|5\" tall^x||c^" << "1 2 3 4";
        QTest::newRow("a line end inside quotes moves the line count") << QByteArray("A,B\n\"one\ntwo\",x\ny,z\n") << "," << int(Csv::Encoding::Utf8)
                                                                       << "A^B|one\ntwo^x|y^z" << "1 2 4";
    }

    void whatPeopleHave()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, separator);
        QFETCH(int, encoding);
        QFETCH(QString, records);
        QFETCH(QString, lines);
        Csv::Encoding found;
        const QString text = Csv::Decode(bytes, &found);
        QCOMPARE(int(found), encoding);
        QCOMPARE(QString(Csv::DetectSeparator(text)), separator);
        QStringList got, gotLines;
        // Parsing uses the expected separator, which the check above has shown to be the detected
        // one.
        for (const Csv::Record& r : Csv::Parse(text, separator.at(0))) {
            got << r.fields.join('^');
            gotLines << QString::number(r.line);
        }
        QCOMPARE(got.join('|'), records);
        QCOMPARE(gotLines.join(' '), lines);
    }

    void anUnclosedQuoteIsMarked()
    {
        const QList<Csv::Record> r = Csv::Parse("A,B\nx,\"never closed\ny,z\n", ',');
        QCOMPARE(r.size(), 2);
        QVERIFY(!r[0].unclosed);
        QVERIFY(r[1].unclosed);
        // The open quote swallows the rest of the text, last line end included, so "y,z" is no
        // third record.
        QCOMPARE(r[1].fields, (QStringList{"x", "never closed\ny,z\n"}));
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
