// Access keys: in every window of the program no two controls share one, so
// that Alt and the underlined letter always presses, ticks or focuses the
// control that shows it (two that share one only move the focus between
// them). Every window the main window opens is opened, each page of its
// tabs shown, and its buttons, labels with a buddy, group titles, tabs and
// menu titles collected; a record window inside the main window shares the
// main window's menu titles.
#include "../tools/PersonalFixture.h"
#include "app/WindowRegistry.h"
#include "app/frmMain.h"
#include "assoc/frmAssociations.h"
#include "views/frmMarkets.h"
#include "views/frmWorks.h"
#include "engine/Engine.h"
#include "../assoc/AssocDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {

struct Key {
    QString key;     // "Alt+I"
    QString control; // "cmdImport \"&Import the Good Rows\""
};

QString describe(const QObject* o, const QString& text) { return o->objectName() + QStringLiteral(" \"") + text + QLatin1Char('"'); }

void add(QMap<const void*, Key>& keys, const void* id, const QObject* owner, const QString& text)
{
    const QKeySequence k = QKeySequence::mnemonic(text);
    if (!k.isEmpty())
        keys.insert(id, {k.toString(), describe(owner, text)});
}

// The access keys of the controls `window` shows now.
void collectShown(QWidget* window, QMap<const void*, Key>& keys)
{
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(keys, b, b, b->text());
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            add(keys, l, l, l->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(keys, g, g, g->title());
        else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                add(keys, reinterpret_cast<const char*>(t) + i, t, t->tabText(i));
        } else if (auto* m = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : m->actions())
                if (a->isVisible())
                    add(keys, a, a, a->text());
        }
    }
}

// Every clash of `window`, each "window: key control and control", with
// each page of each of its tab widgets shown in turn.
QStringList clashesOf(QWidget* window, const QString& name, const QMap<const void*, Key>& shared = {})
{
    QMap<const void*, Key> keys = shared;
    collectShown(window, keys);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            collectShown(window, keys);
        }
        tabs->setCurrentIndex(was);
    }
    // Keys of controls on different pages of one tab widget never meet; the
    // check counts them together all the same, which keeps a key unique in
    // the whole window.
    QMultiMap<QString, QString> byKey;
    for (const Key& k : std::as_const(keys))
        byKey.insert(k.key, k.control);
    QStringList out;
    for (const QString& key : byKey.uniqueKeys()) {
        const QStringList controls = byKey.values(key);
        if (controls.size() > 1)
            out << name + QStringLiteral(": ") + key + QStringLiteral(" ") + controls.join(QStringLiteral(" and "));
    }
    return out;
}

// The main window's menu titles, which a window inside it shares.
QMap<const void*, Key> menuTitles(frmMain& main)
{
    QMap<const void*, Key> keys;
    for (QAction* a : main.menuBar()->actions())
        if (a->isVisible())
            add(keys, a, a, a->text());
    return keys;
}

// The clashes of the windows inside the main window, of the windows over it
// and of the modal windows that come up while `open` runs; every window
// that came up is closed. `windows` counts the windows checked.
QStringList clashesWhile(frmMain& main, const QString& name, const std::function<void()>& open, int& windows)
{
    QStringList out;
    windows = 0;
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before << w;
    QSet<QWidget*> seen;
    QTimer modal;
    modal.setInterval(20);
    QObject::connect(&modal, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || seen.contains(w) || before.contains(w))
            return;
        seen << w;
        if (!QTest::qWaitFor([w] { return w->isVisible(); }, 1000))
            return;
        QTest::qWait(50); // a window that reads its figures on a worker
        out << clashesOf(w, name + QStringLiteral(" (") + w->objectName() + QLatin1Char(')'));
        ++windows;
        w->close();
        if (w->isVisible())
            w->hide();
    });
    modal.start();
    open();
    modal.stop();
    const QMap<const void*, Key> titles = menuTitles(main);
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList()) {
        out << clashesOf(sub->widget(), name + QStringLiteral(" (") + sub->widget()->objectName() + QLatin1Char(')'), titles);
        ++windows;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w) && !seen.contains(w)) {
            out << clashesOf(w, name + QStringLiteral(" (") + w->objectName() + QLatin1Char(')'));
            ++windows;
            w->close();
        }
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        sub->close();
    return out;
}

// A work, a market and its contact, a resource, so that every window has records to show.
void addRecords(TestProgram& p)
{
    const QList<QPair<const char*, const char*>> rows{
        {"Current.mdb", "INSERT INTO [Current] ([Record Number], [Title]) VALUES (1, 'Ode')"},
        {"Markets.mdb", "INSERT INTO [Markets] ([Record Number], [Business Name]) VALUES (1, 'Brook Press')"},
        {"Contacts.mdb", "INSERT INTO [Contacts] ([First Name], [Business Name], [LinkToMarketsDb]) VALUES ('Ann', 'Brook Press', '1')"},
        {"Resource.mdb", "INSERT INTO [Resources] ([Major], [Minor]) VALUES ('Maps', 'Coast')"}};
    for (const auto& [file, sql] : rows) {
        Engine::Database db(p.dataPath(file), Engine::Database::OpenMode::ReadWrite);
        db.exec(QString::fromLatin1(sql));
    }
}

} // namespace

class TestAccessKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestFont();
        RegisterProgramWindows(); // the main window fills the registry in when it is built
    }

    void theMainWindowsMenus()
    {
        PersonalFixture f;
        QStringList clashes = clashesOf(f.main.get(), "frmMain");
        for (QMenu* menu : f.main->findChildren<QMenu*>()) {
            QMap<const void*, Key> keys;
            for (QAction* a : menu->actions())
                if (a->isVisible() && !a->isSeparator())
                    add(keys, a, a, a->text());
            QMultiMap<QString, QString> byKey;
            for (const Key& k : std::as_const(keys))
                byKey.insert(k.key, k.control);
            for (const QString& key : byKey.uniqueKeys())
                if (byKey.values(key).size() > 1)
                    clashes << menu->objectName() + ": " + key + " " + byKey.values(key).join(" and ");
        }
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    }

    void everyWindowTheMainWindowOpens_data()
    {
        QTest::addColumn<QString>("window");
        for (const QString& name : frmMain::RegisteredWindows())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyWindowTheMainWindowOpens()
    {
        QFETCH(QString, window);
        PersonalFixture f;
        addRecords(f.p);
        int windows = 0;
        const QStringList clashes = clashesWhile(*f.main, window, [&] { f.main->openWindow(window); }, windows);
        QVERIFY2(windows > 0, "no window came up");
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    }

    // The windows a record window opens: the associations of a work, with
    // its create windows, Find, and the report and labels windows.
    void theWindowsOfTheRecordWindows_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("associations") << "associations";
        QTest::newRow("Create A Market Association") << "create 0";
        QTest::newRow("Create A Resource Association") << "create 1";
        QTest::newRow("Edit > Find") << "mnuEditFind";
        QTest::newRow("File > Print") << "mnuFilePrint";
        QTest::newRow("File > Print Labels (markets)") << "mnuFilePrintLabels";
    }
    void theWindowsOfTheRecordWindows()
    {
        QFETCH(QString, command);
        PersonalFixture f;
        addRecords(f.p);
        int windows = 0;
        const QStringList clashes = clashesWhile(*f.main, command, [&] {
            if (command == "associations" || command.startsWith("create")) {
                Assoc::frmAssociations* w = AssocDriver::OpenAssociationsOf("Ode");
                if (command.startsWith("create")) {
                    if (!QTest::qWaitFor([w] { return w->updateCommentsButton()->isEnabled(); }))
                        return;
                    w->createButton(command.back().digitValue())->click();
                }
                return;
            }
            // The report and the labels are of the records selected.
            if (command.endsWith("Labels")) {
                Views::frmMarkets::DisplayForm();
                Views::frmMarkets::instance()->grid()->selectRow(0);
            } else {
                Views::frmCurrent::DisplayForm();
                Views::frmCurrent::instance()->grid()->selectRow(0);
            }
            f.main->item(command)->trigger();
        }, windows);
        QCOMPARE(windows, command.startsWith("create") ? 3 : 2); // the record window and those it opened
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    }
};

QTEST_MAIN(TestAccessKeys)
#include "tst_accesskeys.moc"
