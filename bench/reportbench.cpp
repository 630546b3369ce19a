// The report of many works with their linked records against the bare
// engine reading the same rows, in one run:
//   qbxreportbench <folder> [WORKS] [RUNS]
// <folder> is a program folder made by `qbxbench generate`. The report is
// composed for the first WORKS works (default 10000) with their market and
// resource associations; the bare engine reads the same works and linked
// rows with three queries. Prints the median time of each over RUNS runs
// (default 3, after a warm-up) and their ratio; the goal is at most 2.0.
// The time to put the text into a text document (as the window shows it)
// is printed beside. With QBX_BENCH_PHASES set, the linked records and the
// composing without them are timed alone too (QBX_BENCH_LINKED_ONLY then
// repeats the linked records ten times and stops, for a profiler).
#include "print/ReportText.h"
#include "shell/CodeMod.h"
#include "shell/ProgramState.h"
#include "views/RecordSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextDocument>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qbxreportbench <folder> [works] [runs]\n");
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
    auto raw = [&] {
        QElapsedTimer t;
        t.start();
        sqlite3* db = nullptr;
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
    };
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
