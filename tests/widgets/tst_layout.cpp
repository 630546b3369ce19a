// Layout from ResCfg.mdb: reading a window's rows, the control defaults and
// their failures, the layout rule, and the shared placement procedures.
#include "TestSupport.h"
#include "widgets/Layout.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QtTest>
#include <sqlite3.h>

using namespace CodeMod;

namespace {

// Checks how layout values get from ResCfg.mdb into controls. Tests that need particular rows have
// writeLayoutTable build a new table from Row records; the others use the table TestProgram
// supplies. ProcessResolutionFile is checked for row order and column, GetControlDefaults for the
// values it leaves for ControlDefault, and ApplyLayout for what it hands to a window's callback.
// The last tests call the placement procedures on bare widgets and compare geometry, fonts and
// text. A TestProgram has to exist before any of these calls, and a MsgRecorder before a call
// whose messages are checked.
struct Row {
    QString form, control, property;
    // Bound to columns A, B and C in this order. Tests give the three different values, so a read
    // from the wrong column shows up.
    double v640, v800, v1024;
};

// Writes a layout table of the given rows in place of the program's own.
void writeLayoutTable(const QString& path, const QList<Row>& rows)
{
    // sqlite3_open would open an existing file as it is, and CREATE TABLE fails if the table is
    // already there.
    QFile::remove(path);
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK);
    // The brackets are needed because TABLE is an SQL keyword and two of the column names contain
    // a space.
    QCOMPARE(sqlite3_exec(db, "CREATE TABLE [Table] ([Form Name] TEXT, [Control Name] TEXT, [Property] TEXT,"
                              " [A] DOUBLE, [B] DOUBLE, [C] DOUBLE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "INSERT INTO [Table] VALUES (?,?,?,?,?,?)", -1, &st, nullptr), SQLITE_OK);
    for (const Row& r : rows) {
        // Named locals keep the UTF-8 bytes alive while they are bound; SQLITE_TRANSIENT then
        // makes SQLite take its own copy.
        const QByteArray f = r.form.toUtf8(), c = r.control.toUtf8(), p = r.property.toUtf8();
        sqlite3_bind_text(st, 1, f.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, c.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, p.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 4, r.v640);
        sqlite3_bind_double(st, 5, r.v800);
        sqlite3_bind_double(st, 6, r.v1024);
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        // A stepped statement must be reset before it can be bound again. Old bindings survive the
        // reset, but all six are overwritten for each row.
        sqlite3_reset(st);
    }
    // The statement must go first: sqlite3_close refuses to close a connection that still has an
    // unfinalized one.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Gives the first count rows, at most eight. They stand in control-then-property order, so row i -
// 1 belongs to ControlDefault(i). Each 800 value differs from the fallback with the same index (11
// against 9.75, 400 against 350), so a test can tell values that were read from fallbacks.
QList<Row> standardRows(int count)
{
    const QList<Row> all = {
        {"_StandardValue", "CommandButton", "FontBold", 0, 1, 0},
        {"_StandardValue", "CommandButton", "FontSize", 8, 11, 12},
        {"_StandardValue", "CommandButton", "Height", 300, 400, 500},
        {"_StandardValue", "ControlBar", "FontBold", 1, 0, 1},
        {"_StandardValue", "ControlBar", "FontSize", 8, 10, 12},
        {"_StandardValue", "ExitButton", "Height", 300, 330, 360},
        {"_StandardValue", "ExitButton", "Width", 300, 345, 360},
        {"_StandardValue", "LabelControlBar", "Height", 280, 360, 400},
    };
    return all.mid(0, count);
}

// Indexed from 1 like ControlDefault; slot 0 is only padding. Slots 1 to 8 equal what the
// program's own table holds for _StandardValue.
const std::array<double, 9> Fallbacks{0, 0, 9.75, 350, 1, 9.75, 320, 315, 300};

} // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    // The 800 values are numbered in the order expected back: cmdGo 11, frmX 12, lbla Left 13 and
    // top 14, lblb FontBold 15 and Width 16. A case-sensitive sort would put LBLa and Lblb ahead
    // of cmdGo, and a missing window filter would let in the 99 of frmY.
    void rowsComeInControlThenPropertyOrderFromThe800Column()
    {
        TestProgram p;
        // Inserted out of order and in mixed case; another window's rows too.
        writeLayoutTable(p.folder() + "/ResCfg.mdb",
                         {{"frmX", "lblb", "Width", 1, 16, 100},
                          {"frmX", "cmdGo", "Height", 2, 11, 200},
                          {"frmY", "aaa", "Height", 3, 99, 300},
                          {"frmX", "LBLa", "top", 4, 14, 400},
                          {"frmX", "lbla", "Left", 5, 13, 500},
                          {"frmX", "frmX", "Width", 6, 12, 600},
                          {"frmX", "Lblb", "FontBold", 7, 15, 700}});
        QCOMPARE(ProcessResolutionFile("frmX"), QList<double>({11, 12, 13, 14, 15, 16}));

        try {
            ProcessResolutionFile("frmNone");
            QFAIL("a window without rows was read");
        } catch (const QbxError& e) {
            // A window without rows raises the same number as a missing ResCfg.mdb does in
            // controlDefaultsFailure.
            QCOMPARE(e.number(), 53);
            QCOMPARE(e.source(), QString("    CodeMod.ProcessResolutionFile\n"));
        }
    }

    void programTableGivesEachWindowItsValues()
    {
        TestProgram p;
        QCOMPARE(ProcessResolutionFile("_StandardValue"), QList<double>({0, 9.75, 350, 1, 9.75, 320, 315, 300}));
        // The splash and About windows start with their height and width.
        QCOMPARE(ProcessResolutionFile("frmSplash").mid(0, 2), QList<double>({4500, 7200}));
        QCOMPARE(ProcessResolutionFile("frmAbout").mid(0, 2), QList<double>({4500, 6300}));
        // The works windows: grid flags and sizes first, then the two labels.
        for (const char* w : {"frmCurrent", "frmHistorical"})
            QCOMPARE(ProcessResolutionFile(w), QList<double>({0, 1, 9.75, 9.75, 1, 9.75, 300, 1, 9.75, 300}));
    }

    void controlDefaultsAreRead()
    {
        TestProgram p;
        writeLayoutTable(p.folder() + "/ResCfg.mdb", standardRows(8));
        MsgRecorder rec;
        GetControlDefaults();
        QVERIFY(rec.shown.isEmpty());
        for (int i = 1; i <= 8; ++i)
            QCOMPARE(ControlDefault(i), standardRows(8)[i - 1].v800);
    }

    void controlDefaultsFailure_data()
    {
        QTest::addColumn<int>("rows"); // -1: no ResCfg.mdb at all
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing table") << -1 << 53 << "File not found: ResCfg.mdb";
        // Seven and nine lie on either side of the eight rows required, so both too few and too
        // many must be refused.
        QTest::newRow("seven rows") << 7 << 59 << "Bad record length.";
        QTest::newRow("nine rows") << 9 << 59 << "Bad record length.";
    }

    // A failed read must do three things at once: throw to the caller, show exactly one system
    // message, and leave every default at its fallback.
    void controlDefaultsFailure()
    {
        QFETCH(int, rows);
        QFETCH(int, number);
        QFETCH(QString, message);
        TestProgram p(rows >= 0);
        if (rows >= 0) {
            // standardRows has only eight rows, so the ninth is added below. Its control name,
            // Zed, sorts after all the others, which leaves the first eight in their usual places.
            QList<Row> r = standardRows(qMin(rows, 8));
            while (r.size() < rows)
                r << Row{"_StandardValue", "Zed", "Extra", 1, 1, 1};
            writeLayoutTable(p.folder() + "/ResCfg.mdb", r);
        }
        // 77 is neither a fallback nor a value in the rows, so the final loop passes only if the
        // failing call itself wrote all eight slots.
        p.st().controlDefaults.fill(77);
        MsgRecorder rec;
        try {
            GetControlDefaults();
            QFAIL("no error");
        } catch (const QbxError& e) {
            QCOMPARE(e.number(), number);
            QVERIFY(e.source().startsWith("    CodeMod.GetControlDefaults\n"));
        }
        QCOMPARE(rec.shown.size(), 1);
        QVERIFY(rec.shown[0].system);
        QCOMPARE(rec.shown[0].message, message);
        for (int i = 1; i <= 8; ++i)
            QCOMPARE(ControlDefault(i), Fallbacks[i]);
    }

    void wrongRowCountShownOnlyInDevelopmentMode_data()
    {
        QTest::addColumn<bool>("developmentMode");
        QTest::newRow("released") << false;
        QTest::newRow("development") << true;
    }

    void wrongRowCountShownOnlyInDevelopmentMode()
    {
        QFETCH(bool, developmentMode);
        TestProgram p;
        p.st().developmentMode = developmentMode;
        MsgRecorder rec;
        QWidget window;
        // The object name ties the window to its rows in the table, and it also appears in the
        // call sequence of the message.
        window.setObjectName("frmCurrent");
        bool applied = false;
        // The table has 10 rows for this window; a window applying 9 refuses them.
        QVERIFY(!ApplyLayout(&window, 9, [&](const QList<double>&) { applied = true; }));
        // The count is checked before the callback runs, so a refused layout changes nothing in
        // the window.
        QVERIFY(!applied);
        if (!developmentMode) {
            QVERIFY(rec.shown.isEmpty());
            return;
        }
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0].title, QString("Error"));
        QCOMPARE(rec.shown[0].message, QString("Call Sequence:\n    frmCurrent.MakeAdjustmentsToForm\n\n"
                                               "Description:\n         Bad record length\n\n59"));
    }

    // ApplyLayout turns a QbxError from the callback into a false result and does not undo what
    // the callback had already done.
    void valuesAppliedBeforeAFailureStay()
    {
        TestProgram p;
        MsgRecorder rec;
        QWidget window;
        window.setObjectName("frmCurrent");
        window.resize(100, 100);
        QVERIFY(!ApplyLayout(&window, 10, [&](const QList<double>& v) {
            // v[6] is 300 in the frmCurrent rows, so the width asked for is 600 twips, the figure
            // compared below.
            window.resize(TwipsToPixelsX(v[6] * 2), 50);
            throw QbxError(QbxError::InvalidProcedureCall);
        }));
        QCOMPARE(window.width(), TwipsToPixelsX(600));
        QVERIFY(rec.shown.isEmpty());
    }

    void resolutionNotice_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("notice");
        QTest::newRow("640") << 640 << false;
        QTest::newRow("800") << 800 << false;
        QTest::newRow("1024") << 1024 << false;
        // Wider than 1024: the 1024 layout, no notice at every start.
        QTest::newRow("1280") << 1280 << false;
        QTest::newRow("3840") << 3840 << false;
        // An unknown width narrower than 1024 keeps the notice.
        QTest::newRow("1023") << 1023 << true;
        QTest::newRow("720") << 720 << true;
    }

    void resolutionNotice()
    {
        QFETCH(int, width);
        QFETCH(bool, notice);
        TestProgram p;
        MsgRecorder rec;
        // The width is passed in, so the cases don't depend on the monitor the test runs on.
        DeterminePresentResolution(width);
        QCOMPARE(p.st().screenWidthPixels, width);
        QCOMPARE(rec.shown.size(), notice ? 1 : 0);
        if (notice) {
            const MessageBox::Shown& b = rec.shown[0];
            QCOMPARE(b.message, QString("       Your monitor's current resolution isn't recognized.  The program will size forms as if it's running at 800x600 resolution."));
            QCOMPARE(b.buttons, 0);
            QCOMPARE(b.title, QString("Quillbox"));
            QVERIFY(b.wideForm);
            QCOMPARE(b.alignment, 0);
            QCOMPARE(b.kind, 1);
        }
        // The layout is read from the 800 column whatever the width.
        QCOMPARE(ProcessResolutionFile("frmAbout").first(), 4500.0);
    }

    void centerForm_data()
    {
        QTest::addColumn<double>("factor");
        QTest::newRow("centre") << 1.0;
        QTest::newRow("lower") << 1.3;
    }

    // The factor scales only the vertical gap, and the result is cut to a whole pixel. On a screen
    // 768 high, the 100-pixel window has 668 to spare: factor 1.0 gives 334, and 1.3 gives 434.2,
    // so 434.
    void centerForm()
    {
        QFETCH(double, factor);
        TestProgram p;
        QWidget window;
        window.setFixedSize(200, 100);
        CenterForm(&window, factor);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(window.x(), screen.left() + (screen.width() - 200) / 2);
        QCOMPARE(window.y(), screen.top() + int(factor * (screen.height() - 100) / 2));
    }

    void placeLabelControlBar()
    {
        TestProgram p;
        // Slots 4 and 5 are the bold flag and font size for both strip and button, 6 and 7 the
        // button's height and width, and 8 the strip's height. All five differ from the fallbacks,
        // so constants built into the procedure would fail the test.
        p.st().controlDefaults = {0, 0, 9.75, 350, 0, 12, 450, 300, 600};
        QWidget window;
        window.resize(400, 200);
        // PlaceLabelControlBar receives just the window and a caption, so both controls must be
        // children of the window before the call. The window also deletes them.
        auto* strip = new QLabel(&window);
        strip->setObjectName("lblControlBar");
        auto* exit = new QPushButton("X", &window);
        exit->setObjectName("cmdExit");
        exit->setGeometry(0, 0, 40, 10);
        PlaceLabelControlBar(&window, "Defaults");

        // The two leading spaces go on the strip only; the window title takes the caption
        // unchanged.
        QCOMPARE(strip->text(), QString("  Defaults"));
        QCOMPARE(window.windowTitle(), QString("Defaults"));
        QCOMPARE(strip->geometry(), QRect(0, 0, 400, TwipsToPixelsY(600)));
        QVERIFY(!strip->font().bold());
        QCOMPARE(strip->font().pointSizeF(), 12.0);
        // Placed by the width it had, then given the default width.
        QCOMPARE(exit->geometry(), QRect(360, TwipsToPixelsY(-10), TwipsToPixelsX(300), TwipsToPixelsY(450)));
        QVERIFY(!exit->font().bold());
        QCOMPARE(exit->font().pointSizeF(), 12.0);
    }

    void addColumnsToViewBox()
    {
        TestProgram p;
        MsgRecorder rec;
        QTreeWidget view;
        // The widths passed below are percentages of the view less 80 twips: 2080 leaves 2000, of
        // which 60 gives 1200 and 40 gives 800.
        view.resize(TwipsToPixelsX(2080), 100);
        // An item from earlier use, to show that setting up columns also empties the list.
        new QTreeWidgetItem(&view, QStringList{"old"});
        AddColumnsToViewBox(&view, {"Name", 60, "Size", 40});
        QVERIFY(rec.shown.isEmpty());
        QCOMPARE(view.topLevelItemCount(), 0);
        QCOMPARE(view.columnCount(), 2);
        QCOMPARE(view.headerItem()->text(0), QString("Name"));
        QCOMPARE(view.headerItem()->text(1), QString("Size"));
        // 1200 and 800 twips, to the nearest pixel.
        QVERIFY(qAbs(PixelsToTwipsX(view.columnWidth(0)) - 1200) <= TwipsPerPixelX());
        QVERIFY(qAbs(PixelsToTwipsX(view.columnWidth(1)) - 800) <= TwipsPerPixelX());
        QCOMPARE(view.font().pointSizeF(), 10.0);

        // An odd count is reported, and the whole pairs are still set up.
        AddColumnsToViewBox(&view, {"Name", 60, "Size"});
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0].message, QString("Input-parameter count is incorrect.  You must specify an equal number of titles and widths."));
        QCOMPARE(rec.shown[0].title, QString("Prameter-Count Error"));
        // One column, not three: each call replaces the columns of the one before.
        QCOMPARE(view.columnCount(), 1);
        QCOMPARE(view.headerItem()->text(0), QString("Name"));
    }
};

// Supplies main with the application object that widgets need. The moc file has to be included
// after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
