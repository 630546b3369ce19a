#pragma once
// Test fixtures: a temporary program folder with its own program-wide state,
// and a recorder that answers the program's message boxes.
#include "msgbox/MessageBox.h"
#include "base/ProgramState.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <deque>
#include <memory>

// A fresh program folder in a temporary directory, with the built layout
// table and help book copied in, and a ProgramState installed for it.
class TestProgram {
public:
    explicit TestProgram(bool withLayoutTable = true, bool withHelpBook = true);
    ~TestProgram();
    QString folder() const { return m_dir.path(); }
    QString dataPath(const QString& name = QString()) const; // <folder>/QbxFiles/<name>
    ProgramState& st() { return *m_state; }
    // Writes a file of the data folder with CR LF line ends (lines as given).
    void writeDataLines(const QString& name, const QStringList& lines) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ProgramState> m_state;
};

// Records every box and answers from a queue; with the queue empty it
// presses the box's default button.
class MsgRecorder {
public:
    MsgRecorder();
    ~MsgRecorder();
    void answer(int result) { m_answers.push_back(result); }
    QList<MessageBox::Shown> shown;
    // Titles of the boxes shown, in order.
    QStringList titles() const;
    // Called for each box before the answer is taken (may run more code).
    std::function<void(const MessageBox::Shown&)> onBox;
    static int defaultResult(int buttons);

private:
    std::deque<int> m_answers;
};

// An empty file at `path`, its folders made as needed.
void TouchFile(const QString& path);

// A database file held by another program: the stock sqlite3 tool in
// BEGIN EXCLUSIVE (no other connection may read or write the file) until
// release() or the end of the object.
class HeldByAnotherProgram {
public:
    explicit HeldByAnotherProgram(const QString& databasePath);
    ~HeldByAnotherProgram();
    HeldByAnotherProgram(const HeldByAnotherProgram&) = delete;
    HeldByAnotherProgram& operator=(const HeldByAnotherProgram&) = delete;
    bool holding() const { return m_holding; }
    void release();

private:
    std::unique_ptr<QProcess> m_tool;
    bool m_holding = false;
};

// Overwrites `count` pages of an SQLite file from page `first` (pages count
// from 1) with bytes no page can hold: a damaged file whose first page, and
// so its header and layout, may still be sound.
void DamagePages(const QString& path, int first, int count);

// The default locale (QLocale(), as LANG gives it to the program) set to
// `name` for the life of the object, the one before put back at its end.
class DefaultLocale {
public:
    explicit DefaultLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~DefaultLocale() { QLocale::setDefault(m_before); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale m_before;
};

// Loads the fixed test font once (offscreen sees no system fonts).
void initTestFont();

class frmMain;
class QLineEdit;
namespace Views {
class DataGrid;
}

// The seven main databases, empty, and every configuration file with its
// defaults, in the data folder of the program state in force.
void CreateMainDatabasesAndDefaults();
// A main window, shown, active, with the start-up menu state.
std::unique_ptr<frmMain> ShowMainWindow();

// File > Import... of one file into `table`, or of every file of a folder
// (`table` "All tables"), with a main window and a box recorder of its own:
// the preview's summary line and what was left out, then each box shown
// ("title: message"); the whole summary into `summary`. `again` ticks
// "Import the rows already there again".
QStringList ImportThroughWindow(const QString& path, const QString& table, bool again = false, QString* summary = nullptr);
QStringList ImportFolderThroughWindow(const QString& folder, bool again = false);

// The grid's open cell editor, or null.
QLineEdit* CellEditor(Views::DataGrid* grid);
// Types into a cell as the user does: the first key opens the editor over
// the cell (replacing its text), the rest go to the editor; then `finish`
// is pressed (Qt::Key_unknown leaves the editor open).
void TypeIntoCell(Views::DataGrid* grid, int row, const char* caption, const QString& text, int finish);

// An X server of the test's own (Xvfb) with a window manager (openbox, when
// installed), for the cases that must also pass under a real window system.
// It takes `display` (":195"), or a free one when that is taken. Not
// running() when Xvfb isn't installed or doesn't start.
class XvfbDisplay {
public:
    explicit XvfbDisplay(const QString& display = QStringLiteral(":195"));
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    bool running() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }

private:
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QString m_display;
};

// Runs the named test functions of this test program again, in a process
// of its own, under the xcb window system on `display`. Its output is
// kept in `output`; true when every case passed.
bool RunTestsUnderXcb(const QString& display, const QStringList& functions, QString* output);

namespace Engine {
class Database;
}
// The Record Number of the first market association (the lowest number) of
// the work, market and date sent in MktAssoc.mdb; 0 when there is none.
qint64 AssociationNumber(Engine::Database& db, const QString& work, const QString& market, const QDate& sent);

// Gives the MktAssoc.mdb at `path` (the associations' table alone) the
// earlier layout of the outcomes, which named an outcome's association by
// its work, market and date sent: their table and index, the associations'
// date and market indexes, the view and its three triggers, as the program
// made them before the associations had numbers.
void CreateEarlierOutcomesLayout(const QString& path);

// Makes the eight databases of `dataFolder` afresh (empty) in the layout of
// the short fields, as the program made them before the lengths grew: an
// e-mail address of 30 characters, a title of 50 ..., MktAssoc.mdb with
// numbered associations and their outcomes of six answers and no payment
// date, with the indexes, triggers and view of that layout.
void CreateShortFieldsLayout(const QString& dataFolder);
