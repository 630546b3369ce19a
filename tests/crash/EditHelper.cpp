// The helper process of the ending test: the program's real windows over the
// data folder of the program folder given (its databases made afresh, with
// two works), with the program's own handling
// of SIGTERM, SIGHUP and SIGINT, and a writer's keys typed into them up to
// one moment of typing (the scenario). It prints "ready" and runs its event
// loop until a signal ends it.
//   EditHelper <program folder> <scenario>
#include "TestSupport.h"
#include "app/Ending.h"
#include "app/frmMain.h"
#include "../assoc/AssocDriver.h"
#include "base/CodeMod.h"
#include "datastore/Schema.h"
#include "base/ProgramState.h"
#include "engine/Engine.h"
#include "grid/DataGrid.h"
#include "tools/frmNotepad.h"
#include "views/frmWorks.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <cstdio>

namespace {

void ready()
{
    std::puts("ready");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString scenario = QString::fromLocal8Bit(argv[2]);
    initTestFont();
    ProgramState state(QString::fromLocal8Bit(argv[1]));
    CreateMainDatabasesAndDefaults();
    {
        Engine::Database db(CodeMod::CreateDataFolderPathname("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
        db.exec("INSERT INTO [Current] ([Date ], [Title], [Subject]) VALUES ('2001-07-04', 'Alpha', 's'), ('2002-01-01', 'Beta', 's')");
    }
    std::unique_ptr<frmMain> main = ShowMainWindow();
    CodeMod::InstallEndingHandlers();

    Views::frmCurrent::DisplayForm();
    Views::DataGrid* g = Views::frmCurrent::instance()->grid();
    const int newRow = 2; // below the two works of the data folder
    if (scenario == "cell open") {
        TypeIntoCell(g, 0, "Title", "Typed", Qt::Key_unknown);
    } else if (scenario == "row left") {
        TypeIntoCell(g, 0, "Title", "Typed", Qt::Key_Tab);
    } else if (scenario == "new row") {
        TypeIntoCell(g, newRow, "Date ", "3/4/2005", Qt::Key_Tab);
        TypeIntoCell(g, newRow, "Title", "Night", Qt::Key_unknown);
    } else if (scenario == "undated") {
        TypeIntoCell(g, newRow, "Title", "Orphan", Qt::Key_Tab);
    } else if (scenario == "too long") {
        TypeIntoCell(g, 0, "Title", QString(Schema::TitleLength + 1, 'x'), Qt::Key_unknown);
    } else if (scenario == "comments") {
        Assoc::frmAssociations* a = AssocDriver::OpenAssociationsOf("Alpha");
        if (!a || !QTest::qWaitFor([a] { return a->createButton(0)->isEnabled(); }))
            return 4;
        a->commentsPad()->setFocus();
        a->commentsPad()->selectAll(); // the writer types over the no-file notice
        QTest::keyClicks(a->commentsPad(), "Sent in spring");
        if (!a->commentsChanged())
            return 5;
    } else if (scenario == "notepad") {
        // Opened from the event loop, as the Notepad command opens it; modal,
        // so the signal comes inside the window's own loop.
        QTimer::singleShot(0, [] {
            QTimer::singleShot(0, [] {
                QTest::keyClicks(Personal::frmNotepad::instance()->rtfBox, "Note typed");
                ready();
            });
            Personal::frmNotepad::DisplayForm();
            std::exit(3); // never reached: the ending ends the process
        });
        return app.exec();
    } else {
        return 2;
    }
    ready();
    const int code = app.exec();
    main.reset();
    return code;
}
