#pragma once
// File > Import of a spreadsheet of submissions: a CSV, .ods or .xlsx file
// (SheetReader.h) of one row per submission, its columns named as the
// writer likes. The columns are mapped to the fields they fill (guessed
// from their headers, changeable, remembered for the next file of the same
// headers), the answers in the writer's words to the program's answers,
// and each date column read in its own order. Each row becomes a market
// association with its outcome; its work and market are found by name
// (letter case and blanks ignored) or created. The rows are handed to the
// CSV import's planning and storing (Exchange.h) as record feeds, so every
// check, the "already there" rule, the Record Numbers and the one
// transaction are the ones of File > Import. Rules: docs/import.md.
#include "exchange/Exchange.h"
#include "exchange/SheetReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace Exchange {

// The fields a column of the spreadsheet can fill.
enum class SheetField {
    None,            // the column is left out
    Title,           // the work's title (required)
    Market,          // the market's name (required)
    Sent,            // the date sent
    Contact,         // the contact at the market
    Answer,          // the answer, in the writer's words
    AnswerDate,
    Fee,             // the fee paid (an amount, a currency sign taken as its currency)
    FeeCurrency,
    Payment,         // the payment received
    PaymentCurrency,
    Currency,        // one currency for the fee and the payment
    PaidOn,          // the date the payment came
    Notes,
    Genre,           // the work's genre (a work created)
    Words,           // the work's word count (a work created)
};
// Every field, in the order the mapping lists them.
QList<SheetField> SheetFields();
QString SheetFieldName(SheetField field);   // "Work title"
QString SheetFieldKey(SheetField field);    // "title" (the remembered mapping's word)
SheetField SheetFieldOfKey(const QString& key);
bool IsDateField(SheetField field);

// A header's words in a plain form: lower case, letters and digits, one
// space between words ("Date Sent:" -> "date sent").
QString PlainWords(const QString& text);
// The field a header names, in English or in a writer's words ("Story",
// "Magazine", "Sent", "Response"...); None when it names none.
SheetField GuessField(const QString& header);

// An answer in the writer's words ("declined", "form rejection", "acceptance",
// "withdrew", "no response"...) as one of the program's answers
// (Outcomes::Answers), "" for no answer yet ("pending", "-"), nothing when
// the words are not known.
std::optional<QString> GuessAnswer(const QString& words);
// What a mapped answer word may be besides an answer: the row is refused.
inline constexpr const char* RefuseAnswer = "(refuse the row)";

// How a column's dates are written.
enum class DateOrder { Unknown, DayFirst, MonthFirst, YearFirst };
QString DateOrderName(DateOrder order);

// What the first read of a sheet found, column by column.
struct ColumnSurvey {
    int values = 0;       // cells with a value
    int dates = 0;        // of them: a date cell (.ods, .xlsx), or a text read as a date in some order
    int realDates = 0;    // date cells
    bool dayFirst = false;   // a text date a/b/year with a over 12: a is the day
    bool monthFirst = false; // ... with b over 12: b is the day
    bool ambiguous = false;  // a text date both of whose first numbers are 12 or less, and differ
    bool yearFirst = false;  // year/month/day
    // The column's distinct values (plain words) with a count and one
    // spelling as found, up to 200 of them.
    QMap<QString, QPair<QString, int>> words;
    QStringList samples; // the first three values, as found
    // The order the column's text dates must be read in: proven by a day
    // over 12, or any when no date is ambiguous; Unknown when they are
    // (the writer is asked).
    DateOrder order() const;
};

struct SheetSurvey {
    SheetFormat format = SheetFormat::Csv;
    Csv::Encoding encoding = Csv::Encoding::Utf8;
    QChar separator;
    int headerLine = 0;
    QStringList header;
    qint64 rows = 0; // below the header
    QList<ColumnSurvey> columns;
};
// Reads the whole sheet once: its header (its first row with a value) and
// what each column holds. Raises QbxError when the file can't be read.
SheetSurvey SurveySheet(const QByteArray& bytes, QChar separator = QChar());

struct SheetMapping {
    QStringList header;
    QList<SheetField> fields;            // for each column of the header
    QHash<int, DateOrder> dateOrders;    // a date column's order, by its column (Unknown: not chosen)
    QHash<QString, QString> answers;     // a plain answer word -> an answer, "" (none) or RefuseAnswer
    bool remembered = false;             // read from the remembered mappings
    // The column that fills the field, or -1.
    int columnOf(SheetField field) const;
};

// The mapping for a sheet: the one remembered for the same headers (in the
// same order, letter case and blanks aside), else the guesses; the answer
// words of the answer column guessed where not remembered, and each date
// column's order from its survey where not remembered.
SheetMapping GuessMapping(const SheetSurvey& survey);
// What is wrong with a mapping before it can be used (no title or market
// column, a field given two columns, a date column's order not chosen),
// or an empty text.
QString MappingProblem(const SheetMapping& mapping, const SheetSurvey& survey);
// Keeps the mapping for the next file of the same headers: the line file
// SheetImport.dat in the data folder (written whole, through the atomic
// writer; the snapshots take it with the other .dat files).
void RememberMapping(const SheetMapping& mapping);
inline constexpr const char* MappingsFile = "SheetImport.dat";

// A row of the preview: a submission as it will be stored.
struct SheetPreviewRow {
    int line = 0;
    QStringList values; // SheetPreviewCaptions(), in order
};
QStringList SheetPreviewCaptions();

// What importing the sheet would do.
struct SheetPlan {
    SheetSurvey survey;
    QList<ImportPlan> plans;        // Markets, Current works, Market associations, Outcomes: for ApplyImports
    QList<Refusal> refusals;        // every refused row, with its line, in line order
    QList<int> there;               // the rows there from an earlier import (left out)
    qint64 submissions = 0;         // the rows that become new submissions
    qint64 outcomesAdded = 0;       // outcomes given to submissions there already (an answer added since)
    qint64 newWorks = 0, newMarkets = 0, outcomes = 0;
    // The current works whose empty Submitted takes the latest date sent of
    // their new submissions without a final answer, as a submission made in
    // the create window does (datastore/SubmittedField.h).
    qint64 worksMarked = 0;
    QList<SheetPreviewRow> preview; // the first rows, as stored
    QString problem;                // why nothing can be imported, or empty
};
// Plans the sheet's import with the mapping (its rows read again). Reads the
// databases, writes nothing. Raises QbxError when the file or the data
// can't be read.
SheetPlan PlanSheet(const QByteArray& bytes, const SheetMapping& mapping, QChar separator = QChar());
// Stores it: ApplyImports of its plans (one transaction, `beforeFirstWrite`
// first). Returns the submissions stored (new rows of Market associations).
ImportResult ApplySheet(const SheetPlan& plan, const std::function<void()>& beforeFirstWrite = {});

} // namespace Exchange
