// The configuration files: defaults byte for byte, reading (short files,
// extra lines, other line ends and code pages), the sort-field rules of the
// grid writers, Misc.dat filling, and the "new configuration files" command.
#include "TestSupport.h"
#include "datastore/frmCfg.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// A missing or unopenable file gives an empty array, the same as an empty file, so a comparison
// with non-empty expected bytes also fails when the file was never written.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Builds the expected text of a grid's file: the sort field, a width of 900 for each column, then
// an empty line. With 8 columns that makes ten lines, each ended by CR LF.
QByteArray gridFile(const char* sort, int columns)
{
    QByteArray b = QByteArray(sort) + "\r\n";
    for (int i = 0; i < columns; ++i)
        b += "900\r\n";
    return b + "\r\n";
}
} // namespace

// Each test makes its own TestProgram and reaches the data folder and the configuration arrays
// through it. The slots ending in _data supply the rows for the slot of the same name.
class TestCfg : public QObject {
    Q_OBJECT
private slots:
    // The sort field "Date " ends in a space that belongs to the column's name, so the bytes must
    // keep it. The Cfg value travels as an int and is cast back in the test.
    void defaultsByteForByte_data()
    {
        QTest::addColumn<int>("cfg");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Current.dat") << int(Cfg::Current) << gridFile("Date ", 8);
        QTest::newRow("Historic.dat") << int(Cfg::Historic) << gridFile("Date ", 8);
        QTest::newRow("Resource.dat") << int(Cfg::Resource) << gridFile("Date ", 6);
        QTest::newRow("Markets.dat") << int(Cfg::Markets) << gridFile("Business Name", 12);
        QTest::newRow("Contacts.dat") << int(Cfg::Contacts) << gridFile("Last Name", 14);
        QTest::newRow("MktAssoc.dat") << int(Cfg::MktAssoc) << gridFile("Date ", 10);
        QTest::newRow("ResAssoc.dat") << int(Cfg::ResAssoc) << gridFile("Date ", 7);
        QTest::newRow("DataFont.dat") << int(Cfg::DataFont) << QByteArray("MS Sans Serif\r\nFalse\r\nFalse\r\n10\r\n\r\n");
        // Thirteen lines: nine with values, then four empty ones that still have to be written.
        QTest::newRow("Misc.dat") << int(Cfg::Misc)
                                  << QByteArray("True\r\nFalse\r\nTrue\r\nTrue\r\nTrue\r\nTrue\r\nTrue\r\n0\r\nTrue\r\n\r\n\r\n\r\n\r\n");
    }

    void defaultsByteForByte()
    {
        QFETCH(int, cfg);
        QFETCH(QByteArray, bytes);
        TestProgram p;
        const Cfg c = static_cast<Cfg>(cfg);
        frmCfg::WriteDefaultCfg(c);
        QCOMPARE(bytesOf(p.dataPath(cfgInfo(c).fileName)), bytes);
        // Read back, the array holds the same values.
        QStringList fresh(cfgInfo(c).settings + 1);
        // Reads into a separate array of empty strings, since the program's own array already
        // holds the values just written and would match even if nothing were read.
        QVERIFY(frmCfg::ReadCfgFile(cfgInfo(c).fileName, fresh));
        QCOMPARE(fresh, p.st().cfg(c));
    }

    // The printer's file has no default content: while the array names no font, nothing is written
    // and no file appears. Once element 0 holds a font, all nine elements go out, the four empty
    // ones as bare line ends.
    void printerFileOnlyWithAFont()
    {
        TestProgram p;
        frmCfg::WritePrinterCfg();
        QVERIFY(!QFile::exists(p.dataPath("Printer.dat")));
        p.st().cfg(Cfg::Printer) = QStringList({"DejaVu Sans", "False", "True", "9.75", "1.0", "", "", "", ""});
        frmCfg::WritePrinterCfg();
        QCOMPARE(bytesOf(p.dataPath("Printer.dat")), QByteArray("DejaVu Sans\r\nFalse\r\nTrue\r\n9.75\r\n1.0\r\n\r\n\r\n\r\n\r\n"));
    }

    // Current.dat needs nine lines, the sort field and eight widths. In the first row line nine is
    // "8", and the lines "9", "10" and "11" after it are ignored.
    void readingLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("ninth");
        QTest::newRow("twelve lines: first nine") << QByteArray("Title\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n") << true << "Title" << "8";
        // The last line has no line end and still counts as the ninth.
        QTest::newRow("nine lines without the empty one") << QByteArray("Genre\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8") << true << "Genre" << "8";
        QTest::newRow("LF only") << QByteArray("Date \n1\n2\n3\n4\n5\n6\n7\n8\n\n") << true << "Date " << "8";
        // The bytes E9, 93 and 94 are not valid UTF-8 here, so the expected accented letter and
        // curly quotes come out only if the reader falls back to Windows-1252.
        QTest::newRow("Windows-1252") << QByteArray("Caf\xe9\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n\x93q\x94\r\n\r\n") << true
                                      << QString::fromUtf8("Caf\u00e9") << QString::fromUtf8("\u201cq\u201d");
        // The line end after "7" closes the eighth line and doesn't start an empty ninth one, so
        // this file is too short.
        QTest::newRow("eight lines") << QByteArray("Date \r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n") << false << "" << "";
        QTest::newRow("empty file") << QByteArray() << false << "" << "";
    }

    // One body serves both outcomes: a file that should read must not throw, and one that is too
    // short must throw and not merely return false.
    void readingLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reads);
        QFETCH(QString, first);
        QFETCH(QString, ninth);
        TestProgram p;
        QDir().mkpath(p.dataPath());
        QFile f(p.dataPath("Current.dat"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const QStringList before = {"Date ", "900", "900", "900", "900", "900", "900", "900", "900", ""};
        p.st().cfg(Cfg::Current) = before;
        try {
            QVERIFY(frmCfg::ReadCfgFile(Cfg::Current));
            // Reached only when the reader didn't throw, so a short file that was accepted fails
            // here.
            QVERIFY(reads);
            QCOMPARE(p.st().cfg(Cfg::Current).size(), 10);
            QCOMPARE(p.st().cfg(Cfg::Current, 0), first);
            QCOMPARE(p.st().cfg(Cfg::Current, 8), ninth);
            // The tenth element stays empty even for the twelve-line file, whose tenth line is
            // "9".
            QCOMPARE(p.st().cfg(Cfg::Current, 9), QString());
        } catch (const QbxError& e) {
            QVERIFY2(!reads, qPrintable(e.description()));
            QCOMPARE(e.number(), 9);
            QCOMPARE(e.source(), QString("    frmCfg.ReadCfgFile\n"));
            QVERIFY(e.description().contains("Current.dat"));
            // A short file must not leave the array half filled: the eight lines that could be
            // read are not to show up in it.
            QCOMPARE(p.st().cfg(Cfg::Current), before);
        }
    }

    // A missing file is no error: the reader returns false and throws nothing. Element 0 is set to
    // "False", unlike its default "True", so a reset to the defaults would be noticed.
    void missingFileLeavesArray()
    {
        TestProgram p;
        p.st().cfg(Cfg::Misc, 0) = "False";
        QVERIFY(!frmCfg::ReadCfgFile(Cfg::Misc));
        QCOMPARE(p.st().cfg(Cfg::Misc, 0), QString("False"));
    }

    // The column "stored" is the sort field expected both in the array and in the file after the
    // write, whatever "inMemory" held before.
    void sortFieldRules_data()
    {
        QTest::addColumn<int>("cfg");
        QTest::addColumn<QString>("inMemory");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QString>("stored");
        QTest::newRow("address book always Last Name") << int(Cfg::Contacts) << "City" << true << "Last Name";
        QTest::newRow("market associations always Date") << int(Cfg::MktAssoc) << "Minutiae" << true << "Date ";
        QTest::newRow("resource associations always Date") << int(Cfg::ResAssoc) << "Major" << true << "Date ";
        QTest::newRow("markets keep their field") << int(Cfg::Markets) << "City" << true << "City";
        QTest::newRow("markets empty gets default") << int(Cfg::Markets) << "" << true << "Business Name";
        QTest::newRow("current keeps its field") << int(Cfg::Current) << "Title" << true << "Title";
        // Without a grid the field in memory is dropped too, not only the widths: "Genre" goes
        // back to "Date ".
        QTest::newRow("historic without grid: default") << int(Cfg::Historic) << "Genre" << false << "Date ";
        QTest::newRow("resources without grid: default") << int(Cfg::Resource) << "Major" << false << "Date ";
    }

    void sortFieldRules()
    {
        QFETCH(int, cfg);
        QFETCH(QString, inMemory);
        QFETCH(bool, grid);
        QFETCH(QString, stored);
        TestProgram p;
        const Cfg c = static_cast<Cfg>(cfg);
        // The first setting is the sort field and the rest are widths, so Current with 9 settings
        // has 8 columns.
        const int columns = cfgInfo(c).settings - 1;
        p.st().cfg(c, 0) = inMemory;
        QList<int> widths;
        // Every width differs, so a shifted or swapped one shows. For 8 columns the list runs from
        // 1000 to 1135, and only 1000 to 1105 may be stored.
        for (int i = 0; i < columns + 2; ++i) // a grid may have more columns than the file keeps
            widths << 1000 + 15 * i;
        frmCfg::WriteGridCfg(c, grid, grid ? &widths : nullptr);

        QStringList expected{stored};
        for (int i = 0; i < columns; ++i)
            expected << QString::number(grid ? widths[i] : 900);
        // The empty last element becomes the file's closing empty line once the elements are
        // joined and a final CR LF is added.
        expected << QString();
        QCOMPARE(p.st().cfg(c), expected);
        QCOMPARE(bytesOf(p.dataPath(cfgInfo(c).fileName)), (expected.join("\r\n") + "\r\n").toUtf8());
    }

    // Two widths are given where eight are needed. The error has to come before the file is opened
    // for writing, so that no partial Current.dat is left behind.
    void gridWithTooFewColumnsFails()
    {
        TestProgram p;
        const QList<int> widths{1200, 1300};
        try {
            frmCfg::WriteCurrentCfg(true, &widths);
            QFAIL("written without the widths");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 9);
            QCOMPARE(e.source(), QString("    frmCfg.ManageCurrentCfg\n"));
        }
        QVERIFY(!QFile::exists(p.dataPath("Current.dat")));
    }

    // Elements 1, 2 and 8 are empty and get their defaults "False", "True" and "True". Values
    // already set stay, even where they differ from the default, and the last three stay empty
    // because their default is empty.
    void miscFillsOnlyEmptyElements()
    {
        TestProgram p;
        QStringList& misc = p.st().cfg(Cfg::Misc);
        misc = QStringList({"False", "", "", "False", "True", "True", "False", "2", "", "/usr/bin/deja-dup", "", "", ""});
        // Starts as true so that the change made by the write can be seen.
        p.st().warningColour = true;
        frmCfg::WriteMiscCfg();
        QCOMPARE(misc, QStringList({"False", "False", "True", "False", "True", "True", "False", "2", "True",
                                    "/usr/bin/deja-dup", "", "", ""}));
        QCOMPARE(p.st().warningColour, false);
        QCOMPARE(bytesOf(p.dataPath("Misc.dat")),
                 QByteArray("False\r\nFalse\r\nTrue\r\nFalse\r\nTrue\r\nTrue\r\nFalse\r\n2\r\nTrue\r\n/usr/bin/deja-dup\r\n\r\n\r\n\r\n"));
    }

    void writeFailureKeepsTrailAndArray()
    {
        TestProgram p;
        QDir().mkpath(p.dataPath("Misc.dat")); // a folder where the file belongs
        try {
            frmCfg::WriteMiscCfg();
            QFAIL("written over a folder");
        } catch (const QbxError& e) {
            // The trail lists the calling routine before the one it called, one indented line for
            // each.
            QVERIFY(e.source().startsWith("    frmCfg.ManageMiscCfg\n    CodeMod.WriteDataArrayToFile\n"));
        }
        QCOMPARE(p.st().cfg(Cfg::Misc, 0), QString("True"));
    }

    void newConfigurationFiles_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(MessageBox::vbNo);
        QTest::newRow("Yes") << int(MessageBox::vbYes);
    }

    // Every configuration file is made first, plus Notepad.txt, which is not one of them and must
    // survive either answer. The callback stands for ending the program and may run only after
    // Yes.
    void newConfigurationFiles()
    {
        QFETCH(int, answer);
        TestProgram p;
        for (int i = 0; i < CfgCount; ++i)
            p.writeDataLines(cfgInfo(static_cast<Cfg>(i)).fileName, {"x", ""});
        p.writeDataLines("Notepad.txt", {"mine"});
        MsgRecorder rec;
        rec.answer(answer);
        bool closed = false;
        DatabaseMod::CreateNewConfigurationFiles([&] { closed = true; });

        QCOMPARE(rec.shown[0].message, QString("Do you want to create a new set of configuration files?"));
        QCOMPARE(rec.shown[0].buttons, 260);
        QCOMPARE(rec.shown[0].title, QString("Caution!"));
        const QStringList left = QDir(p.dataPath()).entryList(QDir::Files);
        if (answer == MessageBox::vbNo) {
            QCOMPARE(rec.shown.size(), 1);
            QCOMPARE(left.size(), CfgCount + 1);
            QVERIFY(!closed);
        } else {
            QCOMPARE(rec.titles(), QStringList({"Caution!", "Work Completed"}));
            QCOMPARE(rec.shown[1].message,
                     QString("      The program will now end.  When you restart it, a new set of configuration files will be created.  "
                             "To complete the creation of the files, a printer's font must be selected."));
            QCOMPARE(left, QStringList({"Notepad.txt"}));
            QVERIFY(closed);
        }
    }

    // The deletion stops at the first file that fails and restores nothing: Current.dat is already
    // gone, while Misc.dat, which comes after Resource.dat, is still there. The error box replaces
    // the closing message, and the program isn't ended.
    void newConfigurationFilesFailureIsShown()
    {
        TestProgram p;
        p.writeDataLines("Current.dat", {"x"});
        QDir().mkpath(p.dataPath("Resource.dat/inside")); // can't be deleted as a file
        p.writeDataLines("Misc.dat", {"x"});
        MsgRecorder rec;
        rec.answer(MessageBox::vbYes);
        bool closed = false;
        DatabaseMod::CreateNewConfigurationFiles([&] { closed = true; });
        QCOMPARE(rec.titles(), QStringList({"Caution!", "Error"}));
        QVERIFY(rec.shown[1].message.contains("    DatabaseMod.CreateNewConfigurationFiles\n"));
        QVERIFY(rec.shown[1].message.contains("\n  One, or more, of the files weren't deleted.  Delete them manually and restart the program."));
        QVERIFY(!closed);
        QVERIFY(!QFile::exists(p.dataPath("Current.dat"))); // deleted before the failure
        QVERIFY(QFile::exists(p.dataPath("Misc.dat")));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it for the
// slots to be found.
QTEST_MAIN(TestCfg)
#include "tst_cfg.moc"
