/*
 * Gives the tests a program folder to run in, someone to answer its message boxes, hands to work
 * its windows, and files in chosen states: locked, damaged or in an older layout. A test starts
 * with a TestProgram, whose ProgramState is the one the program code then works on; the database
 * makers and ShowMainWindow build on it. ImportThroughWindow joins several parts, as it puts up a
 * recorder and a main window and drives the import from a timer. Helpers that need a second
 * program (sqlite3, Xvfb, openbox, or this test program again) run it through QProcess with time
 * limits on starting and stopping it.
 */
#include "TestSupport.h"
#include "engine/Engine.h"
#include "datastore/frmCfg.h"
#include "datastore/frmCreateDatabases.h"
#include "datastore/Schema.h"
#include "views/MenuMod.h"
#include "app/frmMain.h"
#include "grid/DataGrid.h"
#include "exchange/Exchange.h"
#include "exchange/frmExchange.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <QTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <stdexcept>

// The files are copied before the ProgramState is made, so that it finds a complete folder from
// its first moment. Both throws here and in writeDataLines() stop a test whose ground is missing.
TestProgram::TestProgram(bool withLayoutTable, bool withHelpBook)
{
    initTestFont();
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    const QString bin = QStringLiteral(QBX_TEST_BIN_DIR);
    if (withLayoutTable)
        QFile::copy(bin + "/ResCfg.mdb", m_dir.path() + "/ResCfg.mdb");
    if (withHelpBook)
        QFile::copy(bin + "/Qbx.hlp", m_dir.path() + "/Qbx.hlp");
    m_state = std::make_unique<ProgramState>(m_dir.path());
}

// Members go in reverse order of declaration: the ProgramState ends first, while its folder still
// exists, and then QTemporaryDir deletes the folder.
TestProgram::~TestProgram() = default;

QString TestProgram::dataPath(const QString& name) const
{
    return m_dir.path() + "/QbxFiles/" + name;
}

// Replaces a file that is already there, since WriteOnly truncates it. The text is written as
// UTF-8 and the last line gets its CR LF too; an empty list leaves an empty file.
void TestProgram::writeDataLines(const QString& name, const QStringList& lines) const
{
    QDir().mkpath(m_dir.path() + "/QbxFiles");
    QFile f(dataPath(name));
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write test file");
    for (const QString& l : lines)
        f.write(l.toUtf8() + "\r\n");
}

// The responder holds a pointer to this object, so the destructor has to take it away. It sets
// none rather than the one before, so a recorder that was in force earlier isn't put back when a
// later one ends.
MsgRecorder::MsgRecorder()
{
    MessageBox::SetResponder([this](const MessageBox::Shown& box) {
        // The box is recorded before onBox runs, so onBox finds it last in `shown`. As the queue
        // is read only afterwards, onBox can still call answer() for this very box.
        shown << box;
        if (onBox)
            onBox(box);
        // System boxes get OK without using up a queued answer, so a test queues answers for the
        // program's other boxes only.
        if (box.system)
            return int(MessageBox::vbOK);
        if (!m_answers.empty()) {
            int a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        return defaultResult(box.buttons);
    });
}

MsgRecorder::~MsgRecorder() { MessageBox::SetResponder(nullptr); }

QStringList MsgRecorder::titles() const
{
    QStringList t;
    for (const auto& b : shown)
        t << b.title;
    return t;
}

// Takes the Visual Basic style button value apart: the two high flags are dropped, then the
// default button's place, and what is left picks the set of results. For 260 the place is 1 (256)
// and the rest 4, so set {6, 7} gives 7, No. For 515 the place is 2 (512) and the rest 3, so {6,
// 7, 2} gives 2, Cancel.
int MsgRecorder::defaultResult(int buttons)
{
    static const QList<QList<int>> sets = {{1}, {1, 2}, {3, 4, 5}, {6, 7, 2}, {6, 7}, {4, 2}};
    int rest = buttons;
    if (rest >= 16384) rest -= 16384;
    if (rest >= 4096) rest -= 4096;
    int def = 0;
    // Largest first, with a break: 768 would also pass the tests for 512 and 256, and only one of
    // them may be taken off.
    for (int d : {768, 512, 256})
        if (rest >= d) { def = d / 256; rest -= d; break; }
    const QList<int>& set = sets[qBound(0, rest, 5)];
    // A default place beyond the set falls back to the first button: 256 alone asks for the second
    // button of {1} and gives 1.
    return def < set.size() ? set[def] : set[0];
}

// A file already there is emptied. By default a failed QVERIFY marks the running test as failed
// but returns from this function only, so the caller carries on; the same holds for DamagePages().
void TouchFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// When the tool can't be started, holding() stays false, so a test has to ask it before relying on
// the lock.
HeldByAnotherProgram::HeldByAnotherProgram(const QString& databasePath) : m_tool(std::make_unique<QProcess>())
{
    m_tool->setProgram(QStringLiteral("sqlite3"));
    m_tool->setArguments({databasePath});
    m_tool->start();
    if (!m_tool->waitForStarted(10000))
        return;
    // The tool works through its input in order, so the word in its output shows that BEGIN has
    // been dealt with. Without that wait the test could reach the file before the tool does.
    m_tool->write("BEGIN EXCLUSIVE;\nSELECT 'holding';\n");
    QByteArray out;
    // Output may come in pieces, so it is gathered until the word is whole. The loop also ends
    // when nothing arrives for ten seconds or the tool quits.
    while (!out.contains("holding") && m_tool->waitForReadyRead(10000))
        out += m_tool->readAllStandardOutput();
    m_holding = out.contains("holding");
}

HeldByAnotherProgram::~HeldByAnotherProgram() { release(); }

// May be called more than once: after the first call the tool isn't running and there is nothing
// left to do, which is how the destructor can call it again.
void HeldByAnotherProgram::release()
{
    if (m_tool->state() == QProcess::NotRunning)
        return;
    m_tool->write("ROLLBACK;\n.quit\n");
    // The end of its input makes the tool finish even if it doesn't act on the .quit.
    m_tool->closeWriteChannel();
    if (!m_tool->waitForFinished(10000))
        m_tool->kill();
    // Returns at once if the tool has ended. After a kill it waits for the process to be gone, as
    // its lock lasts as long as it does.
    m_tool->waitForFinished(10000);
    m_holding = false;
}

void DamagePages(const QString& path, int first, int count)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray header = f.read(100);
    QVERIFY(header.startsWith("SQLite format 3"));
    // The SQLite header keeps the page size in bytes 16 and 17, high byte first: 0x10 0x00 is
    // 4096. The largest size, 65536, doesn't fit in two bytes and is stored as 1.
    int pageSize = (uchar(header[16]) << 8) | uchar(header[17]);
    if (pageSize == 1)
        pageSize = 65536;
    // The range must lie within the file, or the write would lengthen it instead of damaging it.
    // With first 2, count 3 and pages of 4096, the file needs 16384 bytes, and 12288 are
    // overwritten from offset 4096. The sums are done in 64 bits so that large files don't
    // overflow an int.
    QVERIFY(f.size() >= qint64(first - 1 + count) * pageSize);
    QVERIFY(f.seek(qint64(first - 1) * pageSize));
    QCOMPARE(f.write(QByteArray(qint64(count) * pageSize, '\xff')), qint64(count) * pageSize);
}

void CreateMainDatabasesAndDefaults()
{
    {
        // The form serves only for its CreateADatabase() and isn't shown here; the block destroys
        // it before the configuration files are written.
        frmCreateDatabases creator;
        for (const char* db : {"Current.mdb", "Historic.mdb", "MktAssoc.mdb", "ResAssoc.mdb", "Markets.mdb", "Contacts.mdb", "Resource.mdb"})
            creator.CreateADatabase(db);
    }
    for (Cfg c : {Cfg::Current, Cfg::Historic, Cfg::Markets, Cfg::Contacts, Cfg::Resource, Cfg::MktAssoc, Cfg::ResAssoc,
                  Cfg::DataFont, Cfg::Misc})
        frmCfg::WriteDefaultCfg(c);
}

std::unique_ptr<frmMain> ShowMainWindow()
{
    auto main = std::make_unique<frmMain>();
    main->resize(1000, 700);
    main->show();
    main->activateWindow();
    // A window that stays inactive only gives a warning, and the test goes on; cases that depend
    // on keyboard focus may then fail further on, with this line in the log as the clue.
    if (!QTest::qWaitForWindowActive(main.get()))
        qWarning("the main window didn't become active");
    MenuMod::ManageInitialMenuDefaults(1);
    return main;
}

QLineEdit* CellEditor(Views::DataGrid* grid)
{
    // Line edits that exist but are hidden are passed over, so a leftover editor isn't taken for
    // an open one.
    for (QLineEdit* e : grid->view()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

// For "Oak" the grid's view gets "O", the editor that opens gets "ak", and then `finish` is
// pressed. When no editor opens, for instance because the text is empty and no key was sent, the
// function returns without pressing `finish`; the caller has to check the result in the grid.
void TypeIntoCell(Views::DataGrid* grid, int row, const char* caption, const QString& text, int finish)
{
    grid->view()->setFocus(Qt::TabFocusReason);
    grid->setCurrentCell(row, grid->columnIndex(QString::fromLatin1(caption)));
    QTest::keyClicks(grid->view(), text.left(1));
    QLineEdit* editor = CellEditor(grid);
    if (!editor)
        return;
    QTest::keyClicks(editor, text.mid(1));
    if (finish != Qt::Key_unknown) {
        QTest::keyClick(editor, Qt::Key(finish));
        // Lets events queued by the finishing key run before the test looks at the grid.
        QCoreApplication::processEvents();
    }
}

void initTestFont()
{
    static bool done = false;
    // Without a GUI application fonts can't be loaded. `done` stays false in that case, so a later
    // call can still do the work.
    if (done || !QGuiApplication::instance())
        return;
    done = true;
    int id = QFontDatabase::addApplicationFont(QStringLiteral(QBX_TEST_FONT));
    // A font that couldn't be loaded has no families, and the application's font is then left
    // alone. It isn't tried again, as `done` is already set.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty())
        QGuiApplication::setFont(QFont(families.first(), 9));
}

// Tries the display asked for, then any free one, and starts the window manager only once a server
// has reported its number. On an early return m_display is empty, which is what running() goes by.
XvfbDisplay::XvfbDisplay(const QString& display)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // Xvfb writes the number of its display once it takes connections
    // (-displayfd); one that can't take the display asked for ends without.
    auto start = [&](const QStringList& where) -> QString {
        m_server = std::make_unique<QProcess>();
        // Standard output has to carry the display number alone, so the server's messages on
        // standard error are kept apart from it.
        m_server->setProcessChannelMode(QProcess::SeparateChannels);
        m_server->start(xvfb, where + QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp")});
        if (!m_server->waitForStarted(5000))
            return QString();
        // Waits for a whole line, so that a number of several digits isn't read half finished. The
        // server's end breaks the loop too, and the line read is then empty if it wrote no number.
        while (m_server->state() == QProcess::Running && !m_server->canReadLine())
            m_server->waitForReadyRead(100);
        const QByteArray number = m_server->readLine().trimmed();
        if (number.isEmpty()) {
            // The failed server is ended here because the next try replaces m_server with a new
            // process.
            m_server->kill();
            m_server->waitForFinished(5000);
            return QString();
        }
        // The number reported is used, not the one asked for, so both tries share this code: "195"
        // becomes ":195".
        return QLatin1Char(':') + QString::fromLatin1(number);
    };
    m_display = start({display});
    if (m_display.isEmpty())
        m_display = start({}); // taken: a free display of Xvfb's choosing
    if (m_display.isEmpty())
        return;
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (!openbox.isEmpty()) {
        m_windowManager = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the window manager's environment names the new display; the test process keeps its
        // own, and RunTestsUnderXcb() sets the display for its child in the same way.
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_windowManager->setProcessEnvironment(env);
        m_windowManager->start(openbox, {QStringLiteral("--sm-disable")});
        m_windowManager->waitForStarted(5000);
    }
}

XvfbDisplay::~XvfbDisplay()
{
    // The window manager is a client of the server, so it is stopped first. Each gets five seconds
    // to end by itself before it is killed; one that was never made is null and skipped.
    for (auto* process : {m_windowManager.get(), m_server.get()}) {
        if (!process || process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

// Starts this same executable with the function names as arguments, by which Qt Test picks the
// cases to run. A new process is needed because the platform plugin is chosen when the application
// object is made and can't be changed later.
bool RunTestsUnderXcb(const QString& display, const QStringList& functions, QString* output)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Together with the platform set above, this keeps the child off a Wayland session the tests
    // may have been started from.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), functions);
    // Five minutes for the whole run. Past that the result is false, `output` holds what had
    // arrived so far, and the QProcess kills the child when it goes out of scope.
    const bool finished = run.waitForFinished(300000);
    if (output)
        *output = QString::fromLocal8Bit(run.readAll());
    // Qt Test's exit code counts the failed cases, so 0 means none failed; a crash is caught by
    // the exit status.
    return finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

// IS, unlike =, also matches NULL with NULL, so an invalid `sent` finds associations without a
// date. min() over no rows gives NULL, which toLongLong() turns into 0.
qint64 AssociationNumber(Engine::Database& db, const QString& work, const QString& market, const QDate& sent)
{
    return db
        .scalar("SELECT min([Record Number]) FROM [MktAssoc] WHERE [LinkToCurrentDb] IS ? AND [LinkToMarketsDb] IS ? AND [Date ] IS ?",
                {work, market, sent.isValid() ? QVariant(sent.toString(Qt::ISODate)) : QVariant()})
        .toLongLong();
}

void CreateEarlierOutcomesLayout(const QString& path)
{
    // The %1 stands for the row that an outcome `o` is compared with: "old", "new" or "m". One
    // arg() call fills all three places. IS lets keys with a NULL part match as well.
    const char* key = "o.[LinkToCurrentDb] IS %1.[LinkToCurrentDb] AND o.[LinkToMarketsDb] IS %1.[LinkToMarketsDb] AND o.[Date ] IS %1.[Date ]";
    const char* assoc = "m.[LinkToCurrentDb] IS old.[LinkToCurrentDb] AND m.[LinkToMarketsDb] IS old.[LinkToMarketsDb] AND m.[Date ] IS old.[Date ]";
    const QString oldKey = QString::fromLatin1(key).arg("old");
    Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
    Engine::Transaction t(db);
    db.exec("CREATE TABLE [Outcomes] ([LinkToCurrentDb] VARCHAR(20) CHECK(length([LinkToCurrentDb]) <= 20), [LinkToMarketsDb] VARCHAR(20) "
            "CHECK(length([LinkToMarketsDb]) <= 20), [Date ] DATETIME, [Answer Date] DATETIME, [Answer] VARCHAR(20) CHECK(length([Answer]) <= 20), "
            "[Fee Paid] VARCHAR(12) CHECK(length([Fee Paid]) <= 12), [Fee Currency] VARCHAR(3) CHECK(length([Fee Currency]) <= 3), "
            "[Payment Received] VARCHAR(12) CHECK(length([Payment Received]) <= 12), [Payment Currency] VARCHAR(3) CHECK(length([Payment Currency]) <= 3), "
            "CHECK([Answer] IN ('', 'Accepted', 'Rejected', 'Withdrawn', 'Revise and resubmit', 'No answer expected', 'Lost')))");
    db.exec("CREATE INDEX [Outcomes by submission] ON [Outcomes] ([LinkToCurrentDb], [LinkToMarketsDb], [Date ])");
    db.exec("CREATE INDEX [MktAssoc by date] ON [MktAssoc] ([Date ], [LinkToCurrentDb], [LinkToMarketsDb])");
    db.exec("CREATE INDEX [MktAssoc by market] ON [MktAssoc] ([LinkToMarketsDb], [LinkToCurrentDb], [Date ], [Business Name])");
    // Associations with the same work, market and date share an outcome here, so it may go only
    // with the last of them. Of two such rows, deleting the first leaves the outcome and deleting
    // the second removes it. The trigger runs after the delete, so the inner search sees only the
    // rows that remain.
    db.exec(QString("CREATE TRIGGER [Outcomes follow deleted associations] AFTER DELETE ON [MktAssoc] WHEN EXISTS (SELECT 1 FROM [Outcomes] o WHERE %1) "
                    "AND NOT EXISTS (SELECT 1 FROM [MktAssoc] m WHERE %2) BEGIN DELETE FROM [Outcomes] WHERE [LinkToCurrentDb] IS old.[LinkToCurrentDb] "
                    "AND [LinkToMarketsDb] IS old.[LinkToMarketsDb] AND [Date ] IS old.[Date ]; END")
                .arg(oldKey, assoc));
    // Moves the outcome to the new key only when no association is left under the old key and no
    // outcome stands under the new one. Otherwise it stays where it is, so a sibling keeps its
    // outcome and an existing one isn't doubled.
    db.exec(QString("CREATE TRIGGER [Outcomes follow changed associations] AFTER UPDATE OF [Date ], [LinkToCurrentDb], [LinkToMarketsDb] ON [MktAssoc] "
                    "WHEN NOT (new.[LinkToCurrentDb] IS old.[LinkToCurrentDb] AND new.[LinkToMarketsDb] IS old.[LinkToMarketsDb] AND new.[Date ] IS old.[Date ]) "
                    "AND EXISTS (SELECT 1 FROM [Outcomes] o WHERE %1) AND NOT EXISTS (SELECT 1 FROM [Outcomes] o WHERE %2) "
                    "AND NOT EXISTS (SELECT 1 FROM [MktAssoc] m WHERE %3) BEGIN UPDATE [Outcomes] SET [LinkToCurrentDb] = new.[LinkToCurrentDb], "
                    "[LinkToMarketsDb] = new.[LinkToMarketsDb], [Date ] = new.[Date ] WHERE [LinkToCurrentDb] IS old.[LinkToCurrentDb] AND "
                    "[LinkToMarketsDb] IS old.[LinkToMarketsDb] AND [Date ] IS old.[Date ]; END")
                .arg(oldKey, QString::fromLatin1(key).arg("new"), assoc));
    // The LEFT JOIN keeps associations without an outcome, with NULL in the outcome's columns. A
    // view has no rowid of its own, so the association's is passed on under that name.
    db.exec(QString("CREATE VIEW [Submissions] AS SELECT o.[Answer Date], o.[Answer], o.[Fee Paid], o.[Fee Currency], o.[Payment Received], "
                    "o.[Payment Currency], m.*, m.rowid AS rowid FROM [MktAssoc] m LEFT JOIN [Outcomes] o ON %1")
                .arg(QString::fromLatin1(key).arg("m")));
    // SQLite can't update a view directly, so this trigger replaces the outcome: it deletes the
    // old row and inserts the new values, unless all six are blank. Clearing the only filled field
    // therefore removes the outcome instead of leaving an empty one. The key comes from `old`, so
    // changes to the association's own columns through the view have no effect.
    db.exec("CREATE TRIGGER [Outcomes edited] INSTEAD OF UPDATE ON [Submissions] BEGIN DELETE FROM [Outcomes] WHERE [LinkToCurrentDb] IS "
            "old.[LinkToCurrentDb] AND [LinkToMarketsDb] IS old.[LinkToMarketsDb] AND [Date ] IS old.[Date ]; INSERT INTO [Outcomes] SELECT "
            "old.[LinkToCurrentDb], old.[LinkToMarketsDb], old.[Date ], nullif(new.[Answer Date], ''), coalesce(new.[Answer], ''), "
            "coalesce(new.[Fee Paid], ''), coalesce(new.[Fee Currency], ''), coalesce(new.[Payment Received], ''), coalesce(new.[Payment Currency], '') "
            "WHERE NOT (coalesce(new.[Answer Date], '') = '' AND coalesce(new.[Answer], '') = '' AND coalesce(new.[Fee Paid], '') = '' AND "
            "coalesce(new.[Fee Currency], '') = '' AND coalesce(new.[Payment Received], '') = '' AND coalesce(new.[Payment Currency], '') = ''); END");
    t.commit();
}

QStringList ImportThroughWindow(const QString& path, const QString& table, bool again, QString* summary)
{
    MsgRecorder boxes;
    const bool all = table == QLatin1String("All tables");
    // The path is handed out only for an opening choice of the right kind, a folder for "All
    // tables" and a file otherwise. Any other request gets an empty path.
    Exchange::SetPathChooserForTesting([&](bool save, bool isFolder, const QString&) { return !save && isFolder == all ? path : QString(); });
    auto main = ShowMainWindow();
    QStringList seen;
    // Queued before the menu item is triggered, because it has to run while trigger() is still
    // under way with the window open. It uses this function's locals by reference and must not run
    // after the return.
    QTimer::singleShot(0, [&] {
        Exchange::frmImport* w = Exchange::frmImport::instance();
        // "All tables" is taken as the last entry of the list; a single table is looked up by its
        // text.
        w->cboTable->setCurrentIndex(all ? w->cboTable->count() - 1 : w->cboTable->findText(table));
        w->cmdChoose->click();
        // Ticked after the file is chosen and before the summary is read, so that the texts
        // gathered below are those of the preview with the tick.
        if (again)
            w->findChild<QAbstractButton*>("chkAgain")->click();
        if (summary)
            *summary = w->lblSummary->text();
        seen << w->lblSummary->text().section('\n', 0, 0);
        for (int i = 0; i < w->lstRefused->count(); ++i)
            seen << w->lstRefused->item(i)->text();
        w->cmdImport->click();
        // If the import has left the window open, it is closed here so that trigger() can return.
        if (Exchange::frmImport::instance())
            w->reject();
    });
    main->item("mnuFileImport")->trigger();
    // The chooser refers to locals of this function, so it has to be taken away before they end.
    Exchange::SetPathChooserForTesting(nullptr);
    for (const MessageBox::Shown& box : boxes.shown)
        seen << box.title + ": " + box.message;
    return seen;
}

QStringList ImportFolderThroughWindow(const QString& folder, bool again) { return ImportThroughWindow(folder, QStringLiteral("All tables"), again); }

void CreateShortFieldsLayout(const QString& dataFolder)
{
    auto text = [](const char* name, int length) { return FieldDef{QString::fromLatin1(name), dbText, length}; };
    auto date = [](const char* name) { return FieldDef{QString::fromLatin1(name), dbDate, 8}; };
    const FieldDef counter{QStringLiteral("Record Number"), dbLong, 20};
    // Current.mdb and Historic.mdb share this list, so a change here alters both.
    const QList<FieldDef> works{date("Date "), text("Title", 50), text("Subject", 35), text("Genre", 35), text("Submitted", 40),
                                text("Status", 10), text("Minutiae", 150), counter};
    const QHash<QString, QList<FieldDef>> fields{
        {"Current.mdb", works},
        {"Historic.mdb", works},
        {"Resource.mdb", {date("Date "), text("Major", 50), text("Minor", 35), text("Reference", 35), text("Minutiae", 150), counter}},
        {"Markets.mdb",
         {text("Business Name", 35), text("Publisher", 35), text("Mail Address", 35), text("Street Address", 35), text("City", 35),
          text("State", 18), text("ZIP", 13), text("E-Mail", 30), text("Telephone", 20), text("Facsimile", 20), text("Minutiae", 150), counter}},
        {"Contacts.mdb",
         {text("First Name", 25), text("Last Name", 25), text("Mail Address", 35), text("Street Address", 35), text("City", 25),
          text("State", 18), text("ZIP", 13), text("E-Mail", 30), text("Telephone", 20), text("Facsimile", 24), text("Minutiae", 150),
          text("Business Name", 35), text("LinkToMarketsDb", 20), counter}},
        {"MktAssoc.mdb",
         {date("Date "), text("Business Name", 40), text("Contact Name", 40), text("E-Mail", 30), text("Telephone", 20),
          text("Facsimile", 20), text("Minutiae", 150), text("LinkToCurrentDb", 20), text("LinkToMarketsDb", 20),
          text("LinkToContactsDb", 20), counter}},
        {"ResAssoc.mdb",
         {date("Date "), text("Major", 50), text("Minor", 35), text("Reference", 35), text("Minutiae", 150), text("LinkToCurrentDb", 20),
          text("LinkToResourcesDb", 20)}},
        {"Reminder.mdb", {date("IndexDate"), text("TitleField", 50), text("SubjectField", 250)}},
    };
    // The names come from Schema and must match the keys above: value() gives an empty field list
    // for a name that isn't there.
    for (const QString& file : Schema::DatabaseList()) {
        const QString path = dataFolder + "/" + file;
        // An old file would still hold its tables, and CREATE TABLE would clash with them.
        QFile::remove(path);
        Engine::Database db(path, Engine::Database::OpenMode::Create);
        Engine::Transaction t(db);
        db.exec(Schema::CreateTableStatement(Schema::TableNameFor(file), fields.value(file)));
        if (file == "MktAssoc.mdb") {
            // The association's number is the primary key, so each association has at most one
            // outcome and none is shared. An amount is blank or made of digits with at most one
            // point and at least one digit: "12.50" and "5." pass, while ".", "1.2.3" and "-5" are
            // refused.
            db.exec("CREATE TABLE [Outcomes] ([LinkToMktAssocDb] INTEGER PRIMARY KEY, [Answer Date] DATETIME, [Answer] VARCHAR(20) "
                    "CHECK(length([Answer]) <= 20), [Fee Paid] VARCHAR(12) CHECK(length([Fee Paid]) <= 12), [Fee Currency] VARCHAR(3) "
                    "CHECK(length([Fee Currency]) <= 3), [Payment Received] VARCHAR(12) CHECK(length([Payment Received]) <= 12), "
                    "[Payment Currency] VARCHAR(3) CHECK(length([Payment Currency]) <= 3), CHECK([Answer] IN ('', 'Accepted', 'Rejected', "
                    "'Withdrawn', 'Revise and resubmit', 'No answer expected', 'Lost')), CHECK([Fee Paid] = '' OR ([Fee Paid] NOT GLOB "
                    "'*[^0-9.]*' AND [Fee Paid] GLOB '*[0-9]*' AND [Fee Paid] NOT GLOB '*.*.*')), CHECK([Payment Received] = '' OR "
                    "([Payment Received] NOT GLOB '*[^0-9.]*' AND [Payment Received] GLOB '*[0-9]*' AND [Payment Received] NOT GLOB '*.*.*')))");
            db.exec("CREATE INDEX [MktAssoc by date] ON [MktAssoc] ([Date ], [LinkToCurrentDb], [LinkToMarketsDb])");
            db.exec("CREATE INDEX [MktAssoc by market] ON [MktAssoc] ([LinkToMarketsDb], [LinkToCurrentDb], [Date ], [Business Name])");
            db.exec("CREATE INDEX [MktAssoc by work] ON [MktAssoc] ([LinkToCurrentDb], [LinkToMarketsDb], [Date ])");
            // No search for siblings is needed, as in the layout keyed by work, market and date:
            // the number belongs to one association.
            db.exec("CREATE TRIGGER [Outcomes follow deleted associations] AFTER DELETE ON [MktAssoc] BEGIN DELETE FROM [Outcomes] "
                    "WHERE [LinkToMktAssocDb] = old.[Record Number]; END");
            // The outcome refers to the number, so it has to follow when the number changes, or it
            // would be cut off from its association.
            db.exec("CREATE TRIGGER [Outcomes follow renumbered associations] AFTER UPDATE OF [Record Number] ON [MktAssoc] WHEN "
                    "new.[Record Number] IS NOT old.[Record Number] BEGIN UPDATE [Outcomes] SET [LinkToMktAssocDb] = new.[Record Number] "
                    "WHERE [LinkToMktAssocDb] = old.[Record Number]; END");
            // The Record Number appears only under the name rowid, and the [Outcomes edited]
            // trigger finds the outcome through old.[rowid].
            db.exec("CREATE VIEW [Submissions] AS SELECT o.[Answer Date], o.[Answer], o.[Fee Paid], o.[Fee Currency], o.[Payment Received], "
                    "o.[Payment Currency], m.[Date ], m.[Business Name], m.[Contact Name], m.[E-Mail], m.[Telephone], m.[Facsimile], "
                    "m.[Minutiae], m.[LinkToCurrentDb], m.[LinkToMarketsDb], m.[LinkToContactsDb], m.[Record Number] AS rowid FROM [MktAssoc] m "
                    "LEFT JOIN [Outcomes] o ON o.[LinkToMktAssocDb] = m.[Record Number]");
            db.exec("CREATE TRIGGER [Outcomes edited] INSTEAD OF UPDATE ON [Submissions] BEGIN DELETE FROM [Outcomes] WHERE [LinkToMktAssocDb] = "
                    "old.[rowid]; INSERT INTO [Outcomes] SELECT old.[rowid], nullif(new.[Answer Date], ''), coalesce(new.[Answer], ''), "
                    "coalesce(new.[Fee Paid], ''), coalesce(new.[Fee Currency], ''), coalesce(new.[Payment Received], ''), "
                    "coalesce(new.[Payment Currency], '') WHERE NOT (coalesce(new.[Answer Date], '') = '' AND coalesce(new.[Answer], '') = '' "
                    "AND coalesce(new.[Fee Paid], '') = '' AND coalesce(new.[Fee Currency], '') = '' AND coalesce(new.[Payment Received], '') = '' "
                    "AND coalesce(new.[Payment Currency], '') = ''); END");
        }
        t.commit();
    }
}
