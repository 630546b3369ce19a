// The program search over a small temporary tree: matches in nested
// folders in walk order (a folder's files, then its subfolders one by one),
// wildcards, no symbolic link followed (a loop included), no dot-folder
// entered, and a cancelled search that keeps the rows found so far.
#include "TestSupport.h"
#include "settings/ProgramSearch.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Settings;

namespace {

QStringList walk(const QString& root, const QString& name)
{
    std::atomic_bool stop{false};
    QStringList found;
    WalkForProgram(root, name, stop, [&](const QString& p) { found << p.mid(root.size()); });
    return found;
}

// The subfolders of `folder` in the order the system lists them.
QStringList listed(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
}

} // namespace

class TestProgramSearch : public QObject {
    Q_OBJECT
private slots:
    void walkOrderAndWhatIsLeftOut()
    {
        QTemporaryDir dir;
        const QString r = dir.path();
        TouchFile(r + "/b/deep/er/firefox");
        TouchFile(r + "/a/firefox");
        TouchFile(r + "/firefox");
        TouchFile(r + "/a/Firefox");            // another name: case counts
        TouchFile(r + "/.cache/firefox");       // a dot-folder is never entered
        TouchFile(r + "/a/[x]firefox");         // brackets match only themselves
        QDir().mkpath(r + "/a/firefox.d");  // a folder is no match
        QVERIFY(QFile::link(r, r + "/a/loop"));                  // a link loop
        QVERIFY(QFile::link(r + "/a/firefox", r + "/b/linked")); // a link to a match
        TouchFile(r + "/c/firefox-esr");

        QStringList expected{"/firefox"};
        for (const QString& sub : listed(r)) {
            if (sub == "a")
                expected << "/a/firefox";
            else if (sub == "b")
                expected << "/b/deep/er/firefox";
        }
        QCOMPARE(walk(r, "firefox"), expected);
        // Wildcards: "*" and "?", nothing else.
        QStringList star = walk(r, "firefox*");
        star.sort();
        QCOMPARE(star, QStringList({"/a/firefox", "/b/deep/er/firefox", "/c/firefox-esr", "/firefox"}));
        QCOMPARE(walk(r, "?irefox").size(), 4); // Firefox too
        QCOMPARE(walk(r, "[x]firefox"), QStringList{"/a/[x]firefox"});
        QCOMPARE(walk(r + "/nowhere", "firefox"), QStringList());
    }

    // A wildcard never matches a hidden (dot) name; a name that itself
    // starts with a dot finds hidden files.
    void hiddenNamesOnlyForADotPattern_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("*name") << "*thunderbird" << QStringList{"/thunderbird", "/my-thunderbird"};
        QTest::newRow("?name") << "?thunderbird" << QStringList();
        QTest::newRow("*") << "*" << QStringList{"/my-thunderbird", "/thunderbird"};
        QTest::newRow("dot name") << ".thunderbird" << QStringList{"/.thunderbird"};
        QTest::newRow("dot wildcard") << ".*" << QStringList{"/.thunderbird"};
    }
    void hiddenNamesOnlyForADotPattern()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, found);
        QTemporaryDir dir;
        for (const char* file : {"/thunderbird", "/.thunderbird", "/my-thunderbird"})
            TouchFile(dir.path() + file);
        QStringList got = walk(dir.path(), name);
        got.sort();
        found.sort();
        QCOMPARE(got, found);
    }

    void searchOnAThreadCancelsAndKeepsRows()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 300; ++i)
            TouchFile(dir.path() + QString("/d%1/e/prog").arg(i));
        ProgramSearch search;
        QSignalSpy found(&search, &ProgramSearch::found);
        QSignalSpy finished(&search, &ProgramSearch::finished);
        search.start({dir.path()}, "prog");
        QVERIFY(finished.wait(10000));
        QCOMPARE(found.size(), 300);
        QCOMPARE(finished.first().first().toBool(), false);

        // Cancelled at the first row: the rows found stay, the walk ends.
        found.clear();
        finished.clear();
        QObject::connect(&search, &ProgramSearch::found, &search, [&] { search.cancel(); });
        search.start({dir.path(), dir.path()}, "prog");
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(found.size() >= 1);
        QVERIFY(found.size() < 600);
    }

    void volumesAreListedOnce()
    {
        const QStringList roots = LocalVolumeRoots();
        QVERIFY(!roots.isEmpty());
        QCOMPARE(roots.first(), SystemRootVolume());
        QCOMPARE(QSet<QString>(roots.begin(), roots.end()).size(), roots.size());
        QVERIFY(!roots.contains("/proc"));
    }
};

QTEST_MAIN(TestProgramSearch)
#include "tst_programsearch.moc"
