// The report of many works with their linked records against the bare
// engine reading the same rows, in one run:
//   qbxreportbench <folder> [WORKS] [RUNS]
//   qbxreportbench window <folder> [WORKS] [RUNS]
// The second is the user's wait: a main window on the folder, the works
// window sorted by Record Number, its first WORKS rows selected, and from
// File > Print until the report window has painted its first page, and
// until it has painted the whole report (the window's own 800 ms start
// delay included; the figures after it are printed too), and the longest
// the window left a 10 ms timer waiting meanwhile. Then Save (a new file)
// and Print (to a PDF file) of that report through the window, against
// writing the same text to a file and syncing it. The bare engine's
// reading of the same rows is measured in the same rounds.
// <folder> is a program folder made by `qbxbench generate`. The report is
// composed for the first WORKS works (default 10000) with their market and
// resource associations; the bare engine reads the same works and linked
// rows with three queries. Prints the median time of each over RUNS runs
// (default 3, after a warm-up) and their ratio; the goal is at most 2.0.
// The time to put the text into a text document (as the window shows it)
// is printed beside. With QBX_BENCH_PHASES set, the linked records and the
// composing without them are timed alone too (QBX_BENCH_LINKED_ONLY then
// repeats the linked records ten times and stops, for a profiler).
#include "BenchSupport.h"
#include "datastore/frmCfg.h"
#include "msgbox/MessageBox.h"
#include "print/PrintMod.h"
#include "print/ReportText.h"
#include "print/frmPrint.h"
#include "views/MenuMod.h"
#include "app/frmMain.h"
#include "grid/ChildWindow.h"
#include "grid/DataGrid.h"
#include "views/frmWorks.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "grid/RecordSet.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextDocument>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reads every column of every row of the query as text; returns the bytes read.
long long readAll(sqlite3* db, const char* sql, const QByteArray& bound)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (!bound.isEmpty())
        sqlite3_bind_text(s, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
    long long bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            sqlite3_column_text(s, c);
            bytes += sqlite3_column_bytes(s, c);
        }
    sqlite3_finalize(s);
    return bytes;
}

// The bare engine reading the works and their linked rows (the floor).
double bareEngine(int works)
{
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    const QString current = CodeMod::CreateDataFolderPathname(QStringLiteral("Current.mdb"));
    sqlite3_open_v2(QFile::encodeName(current).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray limit = QByteArray::number(works);
    readAll(db, QByteArray("SELECT [Date ], [Title], [Subject], [Genre], [Submitted], [Status], [Minutiae], rowid FROM [Current] ORDER BY rowid LIMIT " + limit).constData(), {});
    sqlite3_close(db);
    QJsonArray numbers;
    for (int i = 1; i <= works; ++i)
        numbers.append(QString::number(i));
    const QByteArray list = QJsonDocument(numbers).toJson(QJsonDocument::Compact);
    sqlite3_open_v2(QFile::encodeName(CodeMod::CreateDataFolderPathname(QStringLiteral("MktAssoc.mdb"))).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    readAll(db, "SELECT [LinkToCurrentDb], [Date ], [Business Name], [Contact Name], [E-Mail], [Telephone], [Facsimile], [Minutiae] "
                "FROM [MktAssoc] WHERE [LinkToCurrentDb] IN (SELECT value FROM json_each(?)) ORDER BY [Date ], rowid", list);
    sqlite3_close(db);
    sqlite3_open_v2(QFile::encodeName(CodeMod::CreateDataFolderPathname(QStringLiteral("ResAssoc.mdb"))).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    readAll(db, "SELECT [LinkToCurrentDb], [Date ], [Major], [Minor], [Reference], [Minutiae] "
                "FROM [ResAssoc] WHERE [LinkToCurrentDb] IN (SELECT value FROM json_each(?)) ORDER BY [Date ], rowid", list);
    sqlite3_close(db);
    return t.nsecsElapsed() / 1e6;
}

QString spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return QString::asprintf("%.0f [%.0f-%.0f]", v[v.size() / 2], v.front(), v.back());
}

// Waits, answering events, until `done` holds; false after `seconds`.
template <typename F>
bool until(F done, int seconds = 600)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.elapsed() > seconds * 1000)
            return false;
    }
    return true;
}

int window(const QString& folder, int works, int runs)
{
    Bench::prepareProgramFolder(folder);
    Bench::useBenchFont();
    ProgramState st(folder);
    Bench::writeDefaultSettings();
    st.cfg(Cfg::Current, 0) = QStringLiteral("Record Number");
    st.cfg(Cfg::MktAssoc, 0) = QStringLiteral("Date ");
    st.cfg(Cfg::ResAssoc, 0) = QStringLiteral("Date ");
    int boxes = 0;
    Bench::answerEveryBox(boxes);
    QTemporaryDir out;
    int outputs = 0;
    QString lastOutput;
    Printing::frmPrint::SetFileChooserForTesting([&](bool, const QString&) {
        return lastOutput = out.filePath(QStringLiteral("report%1.txt").arg(++outputs));
    });
    PrintMod::SetPdfTargetForTesting([&] { return lastOutput = out.filePath(QStringLiteral("report%1.pdf").arg(++outputs)); });

    frmMain main;
    Bench::showMainWindow(main);
    main.item(QStringLiteral("tlbC"))->trigger();
    Views::frmCurrent* w = nullptr;
    until([&] { return (w = Views::frmCurrent::instance()) && w->grid()->view()->model()->rowCount() > 0; });
    const int n = std::min(works, w->dataSource()->recordset()->recordCount());
    w->grid()->selectRow(0);
    w->grid()->selectRowsTo(n - 1);
    if (w->grid()->selectedRows().size() != n) {
        std::fprintf(stderr, "%d rows selected, not %d\n", int(w->grid()->selectedRows().size()), n);
        return 1;
    }

    std::vector<double> first, whole, stall, floor, save, pdf, writeFloor;
    qint64 characters = 0;
    const bool outputsToo = !qEnvironmentVariableIsSet("QBX_BENCH_NO_OUTPUT");
    for (int i = 0; i < runs; ++i) {
        floor.push_back(bareEngine(n));
        QElapsedTimer clock;
        clock.start();
        double longest = 0;
        qint64 lastTick = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (lastTick)
                longest = std::max(longest, (now - lastTick) / 1e6 - 10);
            lastTick = now;
        });
        ticker.start();
        main.item(QStringLiteral("mnuFilePrint"))->trigger();
        Printing::frmPrint* form = nullptr;
        if (!until([&] { return (form = Printing::frmPrint::instance()) && !form->rtfBox->document()->isEmpty(); })) {
            std::fprintf(stderr, "no report came\n");
            return 1;
        }
        form->rtfBox->viewport()->grab();
        first.push_back(clock.nsecsElapsed() / 1e6);
        until([&] { return !form->composing(); });
        form->rtfBox->viewport()->grab();
        whole.push_back(clock.nsecsElapsed() / 1e6);
        ticker.stop();
        stall.push_back(longest);
        if (qEnvironmentVariableIsSet("QBX_BENCH_GRAB"))
            form->grab().save(qEnvironmentVariable("QBX_BENCH_GRAB"));
        if (outputsToo) {
            const QString text = form->rtfBox->toPlainText();
            characters = text.size();
            QElapsedTimer t;
            t.start();
            {
                const QByteArray bytes = text.toUtf8();
                const int fd = ::open(QFile::encodeName(out.filePath(QStringLiteral("floor.txt"))).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                qint64 done = 0;
                while (done < bytes.size()) {
                    const ssize_t k = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
                    if (k <= 0)
                        break;
                    done += k;
                }
                ::fsync(fd);
                ::close(fd);
            }
            writeFloor.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            form->SaveReport();
            save.push_back(t.nsecsElapsed() / 1e6);
            if (QFileInfo(lastOutput).size() < text.size()) {
                std::fprintf(stderr, "the saved report is short\n");
                return 1;
            }
            t.restart();
            form->PrintReport(false);
            pdf.push_back(t.nsecsElapsed() / 1e6);
            if (QFileInfo(lastOutput).size() == 0) {
                std::fprintf(stderr, "no PDF was written\n");
                return 1;
            }
            QFile::remove(lastOutput);
        }
        Views::CloseChildWindow(form);
        until([&] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !Printing::frmPrint::instance();
        });
        if (boxes)
            return 1;
    }
    std::printf("the report of %d works with their associations through the window (%lld characters), ms, median [min-max] of %d:\n", n,
                (long long)characters, runs);
    std::vector<double> firstAfter, wholeAfter;
    for (double v : first)
        firstAfter.push_back(v - 800);
    for (double v : whole)
        wholeAfter.push_back(v - 800);
    std::printf("  File > Print until the first page is painted: %s (after the 800 ms delay: %s; goal <= 500)\n", qPrintable(spread(first)),
                qPrintable(spread(firstAfter)));
    std::printf("  until the whole report is painted:            %s (after the delay: %s)\n", qPrintable(spread(whole)),
                qPrintable(spread(wholeAfter)));
    std::printf("  bare engine reading the same rows:            %s (goal: whole after the delay <= 2x)\n", qPrintable(spread(floor)));
    std::printf("  longest wait of the window's event loop:      %s\n", qPrintable(spread(stall)));
    if (outputsToo) {
        std::printf("  Save (a new file):                            %s\n", qPrintable(spread(save)));
        std::printf("  Print to a PDF file:                          %s\n", qPrintable(spread(pdf)));
        std::printf("  writing the same text to a file and syncing:  %s (goal: Save and Print <= 3x)\n", qPrintable(spread(writeFloor)));
    }
    MessageBox::SetResponder(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "window")
        return window(QDir(QString::fromLocal8Bit(argv[2])).absolutePath(), argc > 3 ? std::max(1, atoi(argv[3])) : 10000,
                      argc > 4 ? std::max(1, atoi(argv[4])) : 3);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qbxreportbench [window] <folder> [works] [runs]\n");
        return 2;
    }
    ProgramState st(QString::fromLocal8Bit(argv[1]));
    st.cfg(Cfg::MktAssoc)[0] = QStringLiteral("Date ");
    st.cfg(Cfg::ResAssoc)[0] = QStringLiteral("Date ");
    const int works = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    const QString current = CodeMod::CreateDataFolderPathname(QStringLiteral("Current.mdb"));

    QString text;
    double readMs = 0;
    auto program = [&] {
        QElapsedTimer t;
        t.start();
        Views::RecordSet rs(current, QStringLiteral("Current"), Views::Where(), QStringLiteral("Record Number"));
        Printing::ReportInput input;
        for (int f = 0; f < 7; ++f)
            input.captions << rs.field(f).name;
        const int n = std::min(works, rs.recordCount());
        for (int row = 0; row < n; ++row) {
            QStringList texts;
            for (int f = 0; f < 7; ++f)
                texts << Views::RecordSet::displayText(rs.value(row, f), rs.field(f).type);
            input.rows << texts;
            input.recordNumbers << rs.bookmark(row);
        }
        input.linked = {Printing::Linked::MarketAssociations, Printing::Linked::ResourceAssociations};
        readMs = t.nsecsElapsed() / 1e6;
        if (qEnvironmentVariableIsSet("QBX_BENCH_PHASES")) {
            QElapsedTimer l;
            l.start();
            Printing::LinkedRecords a(Printing::Linked::MarketAssociations, input.recordNumbers);
            Printing::LinkedRecords b(Printing::Linked::ResourceAssociations, input.recordNumbers);
            std::printf("linked records alone: %.1f ms\n", l.nsecsElapsed() / 1e6);
            {
                Printing::ReportInput bare = input;
                bare.linked.clear();
                QElapsedTimer c;
                c.start();
                const QString t = Printing::ComposeReport(bare);
                std::printf("composing without linked records: %.1f ms (%lld characters)\n", c.nsecsElapsed() / 1e6, (long long)t.size());
            }
            if (qEnvironmentVariableIsSet("QBX_BENCH_LINKED_ONLY")) {
                for (int i = 0; i < 10; ++i)
                    Printing::LinkedRecords c(Printing::Linked::MarketAssociations, input.recordNumbers);
                std::exit(0);
            }
        }
        text = Printing::ComposeReport(input);
        return t.nsecsElapsed() / 1e6;
    };
    auto raw = [&] { return bareEngine(works); };
    program();
    raw();
    std::vector<double> ours, theirs, document, reading;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(program());
        reading.push_back(readMs);
        theirs.push_back(raw());
        QElapsedTimer t;
        t.start();
        QTextDocument doc;
        doc.setPlainText(text);
        document.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("report of %d works with their associations: %lld characters\n", works, (long long)text.size());
    std::printf("composing: %.1f ms   bare engine: %.1f ms   ratio: %.2f (goal <= 2.0)\n", median(ours), median(theirs),
                median(ours) / median(theirs));
    std::printf("of which reading the works through the record set: %.1f ms\n", median(reading));
    std::printf("putting the text into a document: %.1f ms\n", median(document));
    return 0;
}
