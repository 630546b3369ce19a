// A bounded random-input driver for the parsers that take outside input:
// the line-file reader, the date parser, the LIKE translation of Find and the
// CSV reader.
// Each target runs for the seconds given (default 10), checks a property on
// every input, and prints how many inputs it ran. Exit status 1 on the first
// input that breaks a property (the input is printed in hex).
//
//   qbxfuzz [seconds] [seed]
#include "engine/Engine.h"
#include "exchange/Csv.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "grid/RecordSet.h"
#include "views/Search.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

QRandomGenerator rng;

QByteArray randomBytes(int maxSize)
{
    QByteArray b(int(rng.bounded(maxSize + 1)), '\0');
    for (char& c : b)
        c = char(rng.bounded(256));
    return b;
}

// Text from an alphabet that stresses the rules: pattern characters,
// quotes, escapes, line ends, letters of both cases within and outside ASCII.
QString randomText(int maxSize)
{
    static const QString alphabet = QString::fromUtf8("aAbBzZ09 %_*?[]\\'\"`\r\n\t/-.éÉøØ\xF0\x9F\x93\x9A");
    const QList<uint> points = alphabet.toUcs4();
    QString s;
    const int n = int(rng.bounded(maxSize + 1));
    for (int i = 0; i < n; ++i) {
        const char32_t cp = points.at(int(rng.bounded(points.size())));
        s += QString::fromUcs4(&cp, 1);
    }
    return s;
}

[[noreturn]] void broken(const char* target, const QByteArray& input, const QString& why)
{
    std::fprintf(stderr, "%s: property broken (%s) by input %s\n", target, qPrintable(why), input.toHex().constData());
    std::exit(1);
}

qint64 run(const char* name, double seconds, const std::function<void()>& one)
{
    QDeadlineTimer deadline(qint64(seconds * 1000));
    qint64 count = 0;
    while (!deadline.hasExpired()) {
        one();
        ++count;
    }
    std::printf("%-24s %12lld inputs in %.0f s\n", name, static_cast<long long>(count), seconds);
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLatin1(argv[1]).toDouble() : 10.0;
    rng.seed(argc > 2 ? QString::fromLatin1(argv[2]).toUInt() : 20261215u);
    // Memory-backed where the system has it: the writer's fsync is what a
    // disk would make slow, and the properties don't depend on it.
    QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/qbxfuzz-XXXXXX") : QString());
    ProgramState state(dir.path());
    const QString lineFile = dir.filePath(QStringLiteral("Fuzz.dat"));

    // Any bytes read back as lines without an error other than the
    // program's own; lines written by the program read back as written.
    run("line-file reader", seconds, [&] {
        QByteArray input = randomBytes(512);
        {
            QFile f(lineFile);
            if (!f.open(QIODevice::WriteOnly) || f.write(input) != input.size())
                broken("line-file reader", input, QStringLiteral("the test file couldn't be written"));
        }
        try {
            CodeMod::ReadFileAsAnArray(lineFile);
        } catch (const QbxError&) {
        }
        QStringList lines;
        for (int i = int(rng.bounded(6)); i > 0; --i)
            lines << randomText(40).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        CodeMod::WriteDataArrayToFile(lineFile, lines);
        if (CodeMod::ReadFileAsAnArray(lineFile) != lines)
            broken("line-file reader", lines.join(QLatin1Char('|')).toUtf8(), QStringLiteral("round trip"));
    });

    // A date that parses shows in the writer's form and parses back to itself.
    run("date parser", seconds, [&] {
        QString text = randomText(12);
        if (rng.bounded(2)) {
            const QChar mark = QStringLiteral("/.-").at(int(rng.bounded(3)));
            text = QStringLiteral("%1%4%2%4%3").arg(rng.bounded(-2, 40)).arg(rng.bounded(-2, 40)).arg(rng.bounded(-5, 12000)).arg(mark);
        }
        const QDate d = Views::RecordSet::parseDate(text);
        if (!d.isValid())
            return;
        const QString shown = Views::RecordSet::displayText(d, dbDate);
        if (Views::RecordSet::parseDate(shown) != d)
            broken("date parser", text.toUtf8(), QStringLiteral("shown as ") + shown);
    });

    // Find matches a record exactly when the searched text is in the value,
    // letter case ignored: no character of the text acts as a pattern.
    Engine::Database db(dir.filePath(QStringLiteral("Fuzz.mdb")), Engine::Database::OpenMode::Create);
    db.exec(QStringLiteral("CREATE TABLE [Current] ([Title] VARCHAR(200))"));
    const QList<Views::FieldInfo> columns{{QStringLiteral("Title"), dbText, 200}};
    QString value;
    int uses = 0;
    run("LIKE translation of Find", seconds, [&] {
        if (uses-- <= 0) { // a new stored value now and then, searched many times
            value = randomText(30);
            uses = 50;
            db.exec(QStringLiteral("DELETE FROM [Current]"));
            db.exec(QStringLiteral("INSERT INTO [Current] ([Title]) VALUES (?)"), {value});
        }
        const QString text = rng.bounded(3) == 0 ? value.mid(int(rng.bounded(value.size() + 1)), int(rng.bounded(6))) : randomText(4);
        const Views::Where where = Views::CreateSearchWhere(columns, text);
        const bool found = db.scalar(QStringLiteral("SELECT count(*) FROM [Current]") + where.sql, where.values).toInt() == 1;
        const bool expected = value.toCaseFolded().contains(text.toCaseFolded());
        if (found != expected)
            broken("LIKE translation of Find", (value + QStringLiteral(" || ") + text).toUtf8(),
                   found ? QStringLiteral("matched") : QStringLiteral("missed"));
    });

    // Any bytes read as CSV without a crash, and what the reader made of
    // them, written again, reads back the same; records the program writes
    // read back as written, whatever the separator.
    run("CSV reader", seconds, [&] {
        const QByteArray input = rng.bounded(2) ? randomBytes(300) : randomText(120).toUtf8();
        const QString text = Csv::Decode(input);
        const QChar separator = Csv::DetectSeparator(text);
        const QList<Csv::Record> records = Csv::Parse(text, separator);
        QByteArray again;
        for (const Csv::Record& r : records)
            Csv::AppendRecord(again, r.fields, separator);
        const QList<Csv::Record> back = Csv::Parse(Csv::Decode(again), separator);
        bool same = back.size() == records.size();
        for (qsizetype i = 0; same && i < back.size(); ++i)
            same = back[i].fields == records[i].fields;
        if (!same)
            broken("CSV reader", input, QStringLiteral("rewritten records read back otherwise"));

        const QChar separators[3] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
        const QChar chosen = separators[rng.bounded(3)];
        QList<QStringList> rows;
        QByteArray written;
        for (int i = int(rng.bounded(1, 5)); i > 0; --i) {
            QStringList row;
            for (int j = int(rng.bounded(2, 5)); j > 0; --j)
                row << randomText(20);
            rows << row;
            Csv::AppendRecord(written, row, chosen);
        }
        const QList<Csv::Record> read = Csv::Parse(Csv::Decode(written), chosen);
        bool equal = read.size() == rows.size();
        for (qsizetype i = 0; equal && i < read.size(); ++i)
            equal = read[i].fields == rows[i];
        if (!equal)
            broken("CSV reader", written, QStringLiteral("written records read back otherwise"));
    });
    return 0;
}
