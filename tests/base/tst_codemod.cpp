// Files, folders and dates: the line-file form, atomic writes that keep a
// file's permissions, readers, folder procedures and the date form.
#include "TestSupport.h"
#include "base/CodeMod.h"
#include "base/TextBlocks.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtTest>

using namespace CodeMod;

// These tests run the CodeMod helpers and the TextBlocks store on real data and check the exact
// bytes, permissions, error texts and dates that result. The file and date tests each set up their
// own TestProgram, whose folder holds whatever they write. Failures are judged by the number,
// source trail and description of the QbxError thrown. Date results depend on state outside the
// functions called: the default locale, the dateOrder setting and a replaceable "today". A test
// that replaces today has to put it back, or later tests would see the wrong day.
class TestCodeMod : public QObject {
    Q_OBJECT
private slots:
    // Texts held in blocks come back as they were added: across the end of
    // a block, a text longer than a block (with texts after it), lengths
    // that take more than one byte, texts that aren't ASCII; an empty one
    // is no place.
    void textBlocksGiveTextsBack()
    {
        TextBlocks blocks;
        // Empty text takes no room: adding it gives None, and asking for None gives an empty
        // string back.
        QCOMPARE(blocks.add(QByteArrayView("")), TextBlocks::None);
        QCOMPARE(blocks.text(TextBlocks::None), QString());
        QList<QPair<quint32, QString>> added;
        // The i % 97 smileys vary the length from a few characters to over a hundred. Each smiley
        // takes three bytes in UTF-8, so the longest texts come to about 300 bytes there, past
        // what a one-byte length can tell.
        for (int i = 0; i < 40000; ++i) {
            const QString t = QString("Élégie %1 ").arg(i) + QString(i % 97, QChar(0x263A));
            added.append({blocks.add(QStringView(t)), t});
            if (i == 20000) {
                // This is 1.5 MiB, or 1572864 times "x", with "end" after it so that a cut tail
                // would show. Added halfway, it is followed by 19999 ordinary texts that must
                // still come back whole.
                const QString big = QString(3 * (1 << 20) / 2, QChar('x')) + "end";
                added.append({blocks.add(QStringView(big)), big});
            }
        }
        QVERIFY(blocks.bytes() > 3 * (1 << 20));
        // Reading starts after the last add, so a place given early must stay good while the store
        // grows. The comparison is done by hand, and the report keeps 40 characters, because one
        // text is over a million long.
        for (const auto& [place, text] : added)
            if (blocks.text(place) != text)
                QFAIL(qPrintable(QString("place %1 gave %2...").arg(place).arg(blocks.text(place).left(40))));
    }

    void dataFolderPathCreatesFolder()
    {
        TestProgram p;
        QVERIFY(!QFileInfo::exists(p.folder() + "/QbxFiles"));
        // With an empty name the result is the folder itself with a closing slash, and the call
        // creates the folder as a side effect.
        const QString path = CreateDataFolderPathname(QString());
        QCOMPARE(path, p.folder() + "/QbxFiles/");
        QVERIFY(QFileInfo(p.folder() + "/QbxFiles").isDir());
        // The emergency path is only worked out. Unlike the data folder, QbxSafe must not come
        // into being from asking for its path.
        QCOMPARE(CreateEmergencyFolderPathname("a.mdb"), p.folder() + "/QbxSafe/a.mdb");
        QVERIFY(!QFileInfo::exists(p.folder() + "/QbxSafe"));
    }

    void arrayWrittenAsLineFile()
    {
        TestProgram p;
        const QString path = CreateDataFolderPathname("x.dat");
        // The values cover a trailing blank, which must survive, and a null string, which must
        // still take up a line of its own.
        WriteDataArrayToFile(path, {"Date ", "900", "True", QString()});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Each value is followed by CR LF, the last one too, so the null string shows as the
        // second of two line ends in a row.
        QCOMPARE(f.readAll(), QByteArray("Date \r\n900\r\nTrue\r\n\r\n"));
        // The final line end doesn't start a fifth value, and the null string comes back as an
        // empty one.
        QCOMPARE(ReadFileAsAnArray(path), QStringList({"Date ", "900", "True", ""}));
    }

    void readersTakeLfAndWindows1252()
    {
        TestProgram p;
        const QString path = CreateDataFolderPathname("y.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The three lines end in LF, CR LF and LF. The bytes e9, 93 and 94 are é and the curly
        // quotes in Windows-1252 and aren't valid UTF-8 in these places, so a UTF-8 reader would
        // fail here.
        f.write("ab\ncd\r\ncaf\xe9 \x93q\x94\n");
        // Closing flushes the bytes to disk before the readers open the file by its path.
        f.close();
        // Reading as one string drops the line ends and puts nothing in their place, so "ab" and
        // "cd" run together; the next call stops after the first line.
        QCOMPARE(ReadFileAsAString(path), QString("abcdcaf\u00e9 \u201cq\u201d"));
        QCOMPARE(ReadStringFromFile(path), QString("ab"));
        QCOMPARE(ReadFileAsAnArray(path).size(), 3);
    }

    void missingFileIsError53WithTrail()
    {
        TestProgram p;
        try {
            ReadFileAsAnArray(p.folder() + "/nothing.txt");
            QFAIL("no error");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), 53);
            // The trail holds the name of the one procedure the error passed through, indented by
            // four blanks and closed by a line end.
            QCOMPARE(e.source(), QString("    CodeMod.ReadFileAsAnArray\n"));
            QCOMPARE(e.description(), QString("File not found.  The file's data couldn't be retrieved."));
        }
    }

    void readOnlyFileWrittenAndStaysReadOnly()
    {
        TestProgram p;
        const QString path = CreateDataFolderPathname("ro.dat");
        WriteDataStringToFile(path, "one");
        // The owner loses the right to write, yet the second write must still succeed and must
        // leave the file as locked as it was.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        WriteDataStringToFile(path, "two");
        QCOMPARE(ReadStringFromFile(path), QString("two"));
        QVERIFY(!(QFile::permissions(path) & QFileDevice::WriteOwner));
        // The read right is checked as well, so that a file left with no rights at all wouldn't
        // pass.
        QVERIFY(QFile::permissions(path) & QFileDevice::ReadOwner);
    }

    void writeIntoMissingFolderFailsCleanly()
    {
        TestProgram p;
        try {
            // Writing doesn't create missing parent folders; it fails.
            WriteDataStringToFile(p.folder() + "/no/such/folder/x.dat", "v");
            QFAIL("no error");
        } catch (const QbxError& e) {
            // Only the end of the description and the start of the trail are compared, so text
            // before the one or after the other doesn't matter.
            QVERIFY(e.description().endsWith("The data couldn't be written to the file."));
            QVERIFY(e.source().startsWith("    CodeMod.WriteDataStringToFile\n"));
        }
    }

    void folderRemovalAndRecreation()
    {
        TestProgram p;
        // QbxSafe doesn't exist yet at this point, so the call must also work with nothing to
        // destroy.
        DestroyAndCreateAnew("QbxSafe");
        const QString f = CreateEmergencyFolderPathname("a.mdb");
        WriteDataStringToFile(f, "x");
        // The file is made read-only so that the second call has to remove a file that can't be
        // written.
        QFile::setPermissions(f, QFileDevice::ReadOwner);
        DestroyAndCreateAnew("QbxSafe");
        QVERIFY(QFileInfo(p.folder() + "/QbxSafe").isDir());
        QVERIFY(!QFileInfo::exists(f));
        // A subfolder keeps the folder from being removed.
        QDir().mkpath(p.folder() + "/QbxSafe/sub");
        QVERIFY_THROWS_EXCEPTION(QbxError, RemoveFolderAndItsContents(p.folder() + "/QbxSafe"));
    }

    void markerFileNamedAfterDatabase()
    {
        TestProgram p;
        CreateDateFile("Current.mdb", ".cmp");
        // The marker's extension replaces the database's: Current.mdb with ".cmp" gives
        // Current.cmp, not Current.mdb.cmp.
        QVERIFY(ReadStringFromFile(p.dataPath("Current.cmp")).startsWith("Quillbox  "));
    }

    void diskSpace()
    {
        TestProgram p;
        const qint64 free = GetDiskSpaceAvailability("/");
        QVERIFY(free > 0);
        // What an ordinary user may still write on the data's volume (the
        // blocks kept for the administrator left out), as the system's
        // volume view tells it; other programs write meanwhile.
        const qint64 seen = QStorageInfo(p.folder()).bytesAvailable();
        // The two readings are taken at different moments, so they may differ by up to 256 MiB.
        QVERIFY2(qAbs(free - seen) < (qint64(256) << 20), qPrintable(QString("%1 against %2").arg(free).arg(seen)));
        // Four times the free space leaves room for changes between the two measurements.
        QVERIFY(!EnoughDiskSpace(free * 4));
        QVERIFY(EnoughDiskSpace(0));
        try {
            // "ab" isn't a usable path, and the error must repeat the text it was given.
            GetDiskSpaceAvailability("ab");
            QFAIL("no error");
        } catch (const QbxError& e) {
            QVERIFY(e.description().contains("and it is: ab"));
        }
    }

    void datesAndAmpersands()
    {
        TestProgram p;
        QCOMPARE(GetFormattedDate(QDate(2001, 7, 4)), QString("07/04/2001"));
        // Fixing today makes the call without an argument predictable; nullopt below gives the
        // real date back.
        SetTodayForTesting(QDate(2026, 1, 2));
        QCOMPARE(GetFormattedDate(), QString("01/02/2026"));
        SetTodayForTesting(std::nullopt);
        QCOMPARE(AllowForAnAmpersandCharacter("Smith & Sons"), QString("Smith && Sons"));
        QCOMPARE(AllowForAnAmpersandCharacter("plain"), QString("plain"));
    }

    // Dates typed and shown in the writer's order: each row names the locale
    // (the default locale, as LANG gives it), the Defaults window's choice,
    // the text typed, the date it must read (invalid: refused) and the form
    // it is shown in.
    void writersDateForm_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("read");
        QTest::addColumn<QString>("pattern");
        // The choices are turned into int because the dateOrder setting they are assigned to in
        // the test is filled from an int column.
        const int byLocale = int(DateOrderChoice::Locale), mdy = int(DateOrderChoice::MonthDayYear),
                  ymd = int(DateOrderChoice::YearMonthDay);
        const QDate may4(2026, 5, 4);
        // 04/05/2026 is valid in either order, so only the expected 4 May proves that the day was
        // read first. The en_US row types 05/04/2026 for the same day.
        QTest::newRow("en_GB day first") << "en_GB" << byLocale << "04/05/2026" << may4 << "dd/mm/yyyy";
        QTest::newRow("en_GB 31/12") << "en_GB" << byLocale << "31/12/2026" << QDate(2026, 12, 31) << "dd/mm/yyyy";
        QTest::newRow("en_GB single digits") << "en_GB" << byLocale << "4/5/2026" << may4 << "dd/mm/yyyy";
        QTest::newRow("en_GB dots and blanks") << "en_GB" << byLocale << " 4.5.2026 " << may4 << "dd/mm/yyyy";
        // Read month first this would be 13 December, but a date that fails in the writer's order
        // is refused, not tried in another one.
        QTest::newRow("en_GB month 13") << "en_GB" << byLocale << "12/13/2026" << QDate() << "dd/mm/yyyy";
        QTest::newRow("en_GB two-digit year") << "en_GB" << byLocale << "04/05/26" << QDate() << "dd/mm/yyyy";
        QTest::newRow("en_GB ISO") << "en_GB" << byLocale << "2026-05-04" << may4 << "dd/mm/yyyy";
        // Year first is accepted in a day-first locale only with dashes, as in the row before;
        // with slashes it is refused.
        QTest::newRow("en_GB year first with slashes") << "en_GB" << byLocale << "2026/05/04" << QDate() << "dd/mm/yyyy";
        QTest::newRow("en_GB marks mixed") << "en_GB" << byLocale << "04/05.2026" << QDate() << "dd/mm/yyyy";
        // A choice made in the Defaults window overrides the locale, for reading and for showing
        // alike.
        QTest::newRow("en_GB chosen month first") << "en_GB" << mdy << "05/04/2026" << may4 << "mm/dd/yyyy";
        QTest::newRow("en_GB chosen year first") << "en_GB" << ymd << "2026-5-4" << may4 << "yyyy-mm-dd";
        QTest::newRow("en_US month first") << "en_US" << byLocale << "05/04/2026" << may4 << "mm/dd/yyyy";
        QTest::newRow("en_US 31/12 refused") << "en_US" << byLocale << "31/12/2026" << QDate() << "mm/dd/yyyy";
        QTest::newRow("en_US no such day") << "en_US" << byLocale << "2/30/2026" << QDate() << "mm/dd/yyyy";
        QTest::newRow("en_US five-digit year") << "en_US" << byLocale << "01/02/20266" << QDate() << "mm/dd/yyyy";
        QTest::newRow("C month first") << "C" << byLocale << "05/04/2026" << may4 << "mm/dd/yyyy";
        QTest::newRow("de_DE dots") << "de_DE" << byLocale << "04.05.2026" << may4 << "dd.mm.yyyy";
        // The mark typed needn't be the locale's own: slashes are read here although dates are
        // shown with dots.
        QTest::newRow("de_DE slashes") << "de_DE" << byLocale << "04/05/2026" << may4 << "dd.mm.yyyy";
        QTest::newRow("de_DE ISO") << "de_DE" << byLocale << "2026-05-04" << may4 << "dd.mm.yyyy";
        QTest::newRow("sv_SE year first") << "sv_SE" << byLocale << "2026-05-04" << may4 << "yyyy-mm-dd";
        QTest::newRow("sv_SE day first refused") << "sv_SE" << byLocale << "04/05/2026" << QDate() << "yyyy-mm-dd";
        QTest::newRow("ja_JP year first") << "ja_JP" << byLocale << "2026/5/4" << may4 << "yyyy/mm/dd";
        QTest::newRow("ja_JP chosen month first") << "ja_JP" << mdy << "5/4/2026" << may4 << "mm/dd/yyyy";
        QTest::newRow("words") << "en_GB" << byLocale << "yesterday" << QDate() << "dd/mm/yyyy";
        QTest::newRow("empty") << "en_GB" << byLocale << "" << QDate() << "dd/mm/yyyy";
    }
    void writersDateForm()
    {
        QFETCH(QString, locale);
        QFETCH(int, choice);
        QFETCH(QString, typed);
        QFETCH(QDate, read);
        QFETCH(QString, pattern);
        TestProgram p;
        // The locale object has a name so that it outlives this statement and covers the calls
        // below.
        const DefaultLocale inLocale(locale);
        p.st().dateOrder = choice;
        SetTodayForTesting(QDate(2026, 1, 2));
        // Every result is collected before anything is compared. A failing QCOMPARE leaves the
        // test at once, which would skip the reset of today below and pass the fixed date on to
        // later tests.
        const QDate got = ReadTypedDate(typed);
        const DateForm form = WritersDateForm();
        const QString shown = ShownDate(QDate(2026, 12, 31));
        const QString hint = DateFormHint();
        const QString standard = GetFormattedDate(QDate(2026, 12, 31));
        SetTodayForTesting(std::nullopt);
        QCOMPARE(got, read);
        QCOMPARE(form.pattern(), pattern);
        // Shown with two-digit day and month and a four-digit year, and read
        // back as the same day.
        QString expected = pattern;
        // The expected text is made from the pattern itself: "dd.mm.yyyy" becomes "31.12.2026",
        // and "yyyy/mm/dd" becomes "2026/12/31".
        expected.replace("dd", "31").replace("mm", "12").replace("yyyy", "2026");
        QCOMPARE(shown, expected);
        QCOMPARE(hint, "Type it as " + pattern + ", for example " + expected + ".");
        // The standard form of reports and letters doesn't follow.
        QCOMPARE(standard, QString("12/31/2026"));
    }

    // Every date the writer is shown reads back as itself, whatever the order.
    void shownDatesReadBack()
    {
        TestProgram p;
        for (const char* name : {"en_GB", "en_US", "de_DE", "ja_JP", "sv_SE", "fr_FR", "nl_NL", "ko_KR", "C"}) {
            const DefaultLocale inLocale(QString::fromLatin1(name));
            // The numbers 0 to 2 go straight into the setting, so each locale is tried under three
            // choices, with four dates each.
            for (int choice = 0; choice < 3; ++choice) {
                p.st().dateOrder = choice;
                // 4 May would come back as 5 April if showing and reading disagreed on the order.
                // The year 203 must be shown with a leading zero, as reading wants four digits.
                for (const QDate& d : {QDate(2026, 5, 4), QDate(1999, 12, 31), QDate(2001, 1, 1), QDate(203, 7, 9)})
                    QVERIFY2(ReadTypedDate(ShownDate(d)) == d, qPrintable(QString::fromLatin1(name) + " " + ShownDate(d)));
            }
        }
    }

    // Files keep the program's fixed forms whatever the locale: the ISO
    // date, month/day/year and its two-digit years.
    void standardDatesIgnoreTheLocale_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("m/d/yy") << "1/2/99" << QDate(1999, 1, 2);
        // Two-digit years fall into two centuries: 05 is read as 2005, and 99 in the row above as
        // 1999.
        QTest::newRow("yy below 30") << "3/4/05" << QDate(2005, 3, 4);
        QTest::newRow("mm/dd/yyyy") << "12/31/2000" << QDate(2000, 12, 31);
        QTest::newRow("iso") << "2001-07-04" << QDate(2001, 7, 4);
        QTest::newRow("blanks around") << " 07/04/2001 " << QDate(2001, 7, 4);
        QTest::newRow("no such day") << "2/30/2001" << QDate();
        // There is no month 31, and day and month aren't swapped to save the date.
        QTest::newRow("day first") << "31/12/2000" << QDate();
        QTest::newRow("dashes") << "1-2-99" << QDate();
        QTest::newRow("words") << "yesterday" << QDate();
    }
    void standardDatesIgnoreTheLocale()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        TestProgram p;
        // A day-first locale is the telling one: "3/4/05" must still be 4 March and not 3 April.
        const DefaultLocale inLocale("en_GB");
        const QDate got = ReadStandardDate(text);
        QCOMPARE(got, date);
    }

    void formIsLoadedIsCaseSensitive()
    {
        TestProgram p;
        // The widget is never shown. Existing under its object name is enough to count as loaded.
        QWidget w;
        w.setObjectName("frmAbout");
        QVERIFY(FormIsLoaded("frmAbout"));
        QVERIFY(!FormIsLoaded("frmabout"));
    }
};

// QTEST_MAIN supplies the main function. The include after it brings in the meta-object code,
// which a Q_OBJECT class declared in a .cpp file needs in order to link.
QTEST_MAIN(TestCodeMod)
#include "tst_codemod.moc"
