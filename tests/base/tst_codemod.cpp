// Files, folders and dates: the line-file form, atomic writes that keep a
// file's permissions, readers, folder procedures and the date form.
#include "TestSupport.h"
#include "base/CodeMod.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtTest>

using namespace CodeMod;

class TestCodeMod : public QObject {
    Q_OBJECT
private slots:
    void dataFolderPathCreatesFolder()
    {
        TestProgram p;
        QVERIFY(!QFileInfo::exists(p.folder() + "/QbxFiles"));
        const QString path = CreateDataFolderPathname(QString());
        QCOMPARE(path, p.folder() + "/QbxFiles/");
        QVERIFY(QFileInfo(p.folder() + "/QbxFiles").isDir());
        QCOMPARE(CreateEmergencyFolderPathname("a.mdb"), p.folder() + "/QbxSafe/a.mdb");
        QVERIFY(!QFileInfo::exists(p.folder() + "/QbxSafe"));
    }

    void arrayWrittenAsLineFile()
    {
        TestProgram p;
        const QString path = CreateDataFolderPathname("x.dat");
        WriteDataArrayToFile(path, {"Date ", "900", "True", QString()});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Date \r\n900\r\nTrue\r\n\r\n"));
        QCOMPARE(ReadFileAsAnArray(path), QStringList({"Date ", "900", "True", ""}));
    }

    void readersTakeLfAndWindows1252()
    {
        TestProgram p;
        const QString path = CreateDataFolderPathname("y.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ab\ncd\r\ncaf\xe9 \x93q\x94\n");
        f.close();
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
            QCOMPARE(e.source(), QString("    CodeMod.ReadFileAsAnArray\n"));
            QCOMPARE(e.description(), QString("File not found.  The file's data couldn't be retrieved."));
        }
    }

    void readOnlyFileWrittenAndStaysReadOnly()
    {
        TestProgram p;
        const QString path = CreateDataFolderPathname("ro.dat");
        WriteDataStringToFile(path, "one");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        WriteDataStringToFile(path, "two");
        QCOMPARE(ReadStringFromFile(path), QString("two"));
        QVERIFY(!(QFile::permissions(path) & QFileDevice::WriteOwner));
        QVERIFY(QFile::permissions(path) & QFileDevice::ReadOwner);
    }

    void writeIntoMissingFolderFailsCleanly()
    {
        TestProgram p;
        try {
            WriteDataStringToFile(p.folder() + "/no/such/folder/x.dat", "v");
            QFAIL("no error");
        } catch (const QbxError& e) {
            QVERIFY(e.description().endsWith("The data couldn't be written to the file."));
            QVERIFY(e.source().startsWith("    CodeMod.WriteDataStringToFile\n"));
        }
    }

    void folderRemovalAndRecreation()
    {
        TestProgram p;
        DestroyAndCreateAnew("QbxSafe");
        const QString f = CreateEmergencyFolderPathname("a.mdb");
        WriteDataStringToFile(f, "x");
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
        QVERIFY2(qAbs(free - seen) < (qint64(256) << 20), qPrintable(QString("%1 against %2").arg(free).arg(seen)));
        QVERIFY(!EnoughDiskSpace(free * 4));
        QVERIFY(EnoughDiskSpace(0));
        try {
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
        SetTodayForTesting(QDate(2026, 1, 2));
        QCOMPARE(GetFormattedDate(), QString("01/02/2026"));
        SetTodayForTesting(std::nullopt);
        QCOMPARE(AllowForAnAmpersandCharacter("Smith & Sons"), QString("Smith && Sons"));
        QCOMPARE(AllowForAnAmpersandCharacter("plain"), QString("plain"));
    }

    void formIsLoadedIsCaseSensitive()
    {
        TestProgram p;
        QWidget w;
        w.setObjectName("frmAbout");
        QVERIFY(FormIsLoaded("frmAbout"));
        QVERIFY(!FormIsLoaded("frmabout"));
    }
};

QTEST_MAIN(TestCodeMod)
#include "tst_codemod.moc"
