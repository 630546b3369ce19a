/*
 * Turns a spreadsheet of submissions into the records of four tables. A first reading surveys the
 * columns, from which a mapping of columns to fields, date orders and answer words is guessed or
 * recalled from an earlier file. A second reading uses the mapping to turn rows into submissions
 * that refer by list index to works, markets and contacts, found in the data folder or made up
 * with negative numbers. Four feeds over that one shared, read-only set of rows then go through
 * PlanImports in the order markets, works, associations, outcomes, and ApplySheet hands the
 * resulting plans to ApplyImports.
 */
#include "exchange/SheetImport.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "datastore/Outcomes.h"
#include "datastore/SubmittedField.h"
#include "engine/Engine.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

namespace Exchange {

// ------------------------------------------------------------ the fields

namespace {

// One field a column can fill: `key` is what the mappings file stores, `name` what the writer
// sees. The `words` are compared with headers already put through PlainWords, so they must be in
// that form themselves: lower case, single blanks, no punctuation ("editor s market").
struct FieldInfo {
    SheetField field;
    const char* key;
    const char* name;
    // Headers that name it, as plain words (PlainWords).
    QStringList words;
};

// The order counts. GuessField takes the first entry that matches, and infoOf falls back to the
// first entry, so None has to stay at the head. A changed `key` would make columns in mappings
// already remembered read as left out.
const QList<FieldInfo>& fieldInfos()
{
    static const QList<FieldInfo> infos = {
        {SheetField::None, "-", "(left out)", {}},
        {SheetField::Title, "title", "Work title",
         {"title", "work", "work title", "title of work", "story", "story title", "poem", "poem title", "piece", "piece title",
          "manuscript", "essay", "article", "name", "name of piece", "book", "novel", "script", "what"}},
        {SheetField::Market, "market", "Market name",
         {"market", "market name", "magazine", "mag", "publication", "journal", "publisher", "venue", "outlet", "press", "zine",
          "anthology", "sent to", "submitted to", "where", "agency", "agent", "contest", "competition", "periodical", "editor s market"}},
        {SheetField::Sent, "sent", "Date sent",
         {"sent", "date sent", "sent on", "date", "submitted", "date submitted", "submission date", "subbed", "date subbed",
          "sent date", "mailed", "date mailed", "when sent", "out"}},
        {SheetField::Contact, "contact", "Contact",
         {"contact", "contact name", "editor", "editor name", "sent to editor", "attn", "attention", "reader", "agent name"}},
        {SheetField::Answer, "answer", "Answer",
         {"answer", "response", "result", "outcome", "status", "decision", "reply", "verdict", "disposition", "accepted rejected",
          "accepted", "rejected"}},
        {SheetField::AnswerDate, "answer date", "Answer date",
         {"answer date", "date answered", "answered", "response date", "date of response", "responded", "date responded", "reply date",
          "date replied", "result date", "decision date", "date returned", "returned", "heard back", "date heard", "back", "date back"}},
        {SheetField::Fee, "fee", "Fee paid",
         {"fee", "fee paid", "fees", "entry fee", "reading fee", "submission fee", "cost", "paid fee", "charge"}},
        {SheetField::FeeCurrency, "fee currency", "Fee currency", {"fee currency", "currency of fee"}},
        {SheetField::Payment, "payment", "Payment received",
         {"payment", "payment received", "paid", "pay", "amount paid", "amount", "earnings", "earned", "income", "payout", "money",
          "fee received", "honorarium", "royalty", "royalties"}},
        {SheetField::PaymentCurrency, "payment currency", "Payment currency", {"payment currency", "currency of payment", "pay currency"}},
        {SheetField::Currency, "currency", "Currency (fee and payment)", {"currency", "cur", "ccy"}},
        {SheetField::PaidOn, "paid on", "Date paid",
         {"paid on", "date paid", "payment date", "paid date", "date of payment", "when paid", "payment received on", "date payment received"}},
        {SheetField::Notes, "notes", "Notes", {"notes", "note", "comments", "comment", "remarks", "remark", "minutiae", "memo", "details"}},
        {SheetField::Genre, "genre", "Genre", {"genre", "type", "form", "category", "kind"}},
        {SheetField::Words, "words", "Word count", {"words", "word count", "wordcount", "length", "wc", "no of words", "number of words", "count"}},
    };
    return infos;
}

const FieldInfo& infoOf(SheetField field)
{
    // A linear search is enough for so short a list; a field without an entry gets the name and
    // key of the left-out one.
    for (const FieldInfo& i : fieldInfos())
        if (i.field == field)
            return i;
    return fieldInfos().first();
}

} // namespace

QList<SheetField> SheetFields()
{
    // None is among the fields given, so a caller that checks real fields has to skip it, as
    // MappingProblem does.
    QList<SheetField> fields;
    for (const FieldInfo& i : fieldInfos())
        fields << i.field;
    return fields;
}

QString SheetFieldName(SheetField field) { return QString::fromLatin1(infoOf(field).name); }
QString SheetFieldKey(SheetField field) { return QString::fromLatin1(infoOf(field).key); }

SheetField SheetFieldOfKey(const QString& key)
{
    // A key that matches nothing gives None and not a failure: readMappings then leaves that
    // column out while the number of fields still agrees with the number of headers.
    for (const FieldInfo& i : fieldInfos())
        if (key == QLatin1String(i.key))
            return i.field;
    return SheetField::None;
}

bool IsDateField(SheetField field) { return field == SheetField::Sent || field == SheetField::AnswerDate || field == SheetField::PaidOn; }

// Reduces a text to letters and digits in folded case, every run of other characters becoming one
// blank: "Date-Sent:" gives "date sent", and "Editor's" gives "editor s". A text of punctuation
// alone gives an empty string, which callers must expect as a key.
QString PlainWords(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            // The blank is written when the next letter or digit arrives, not when the separator
            // is met, so none can stand at the start or the end.
            if (space && !out.isEmpty())
                out += QLatin1Char(' ');
            out += c.toCaseFolded();
            space = false;
        } else {
            space = true;
        }
    }
    return out;
}

// Works in two passes over the fields. An exact match in any field comes before a match by
// beginning, so a field early in the list can't take a longer header that a later field names
// exactly.
SheetField GuessField(const QString& header)
{
    const QString plain = PlainWords(header);
    if (plain.isEmpty())
        return SheetField::None;
    // The whole header has to equal one of the words here; a word inside a longer header doesn't
    // count.
    for (const FieldInfo& i : fieldInfos())
        if (i.words.contains(plain))
            return i.field;
    // "Date of answer", "Submission fee (USD)": the words a header begins with.
    for (const FieldInfo& i : fieldInfos())
        for (const QString& w : i.words)
            if (w.contains(QLatin1Char(' ')) && plain.startsWith(w + QLatin1Char(' ')))
                return i.field;
    return SheetField::None;
}

// ------------------------------------------------------------ the answers

std::optional<QString> GuessAnswer(const QString& words)
{
    // There are three kinds of result: one of the program's answers, an empty string for a
    // submission still waiting, and nullopt for words not understood. The last two must be kept
    // apart, since GuessMapping turns nullopt into RefuseAnswer, which refuses the row.
    const QString plain = PlainWords(words);
    const QString accepted = QString::fromLatin1(Outcomes::Accepted), rejected = QString::fromLatin1(Outcomes::Rejected),
                  withdrawn = QString::fromLatin1(Outcomes::Withdrawn), revise = QStringLiteral("Revise and resubmit"),
                  none = QStringLiteral("No answer expected"), lost = QStringLiteral("Lost");
    // These words say that nothing has come back yet. They are tested ahead of the rest, and the
    // engaged but empty string they give stores no answer.
    if (plain.isEmpty() || plain == QLatin1String("pending") || plain == QLatin1String("out") || plain == QLatin1String("waiting")
        || plain == QLatin1String("submitted") || plain == QLatin1String("sent") || plain == QLatin1String("open")
        || plain == QLatin1String("tbd") || plain == QLatin1String("in progress") || plain == QLatin1String("under consideration")
        || plain == QLatin1String("considering"))
        return QString();
    // The program's own answers go before the word lists, so a sheet that already uses them keeps
    // them whatever the lists say.
    for (const QString& a : Outcomes::Answers())
        if (PlainWords(a) == plain)
            return a;
    // The number beside each word is an index into `answers` below: "sold" has 0 and gives the
    // accepted answer, "ghosted" has 4 and gives "No answer expected".
    static const QList<QPair<const char*, int>> exact = {
        {"accept", 0}, {"acceptance", 0}, {"acc", 0}, {"yes", 0}, {"sold", 0}, {"published", 0}, {"taken", 0}, {"won", 0}, {"winner", 0},
        {"rejection", 1}, {"reject", 1}, {"rej", 1}, {"declined", 1}, {"decline", 1}, {"no", 1}, {"nope", 1}, {"pass", 1},
        {"passed", 1}, {"form", 1}, {"personal", 1}, {"turned down", 1}, {"refused", 1}, {"r", 1}, {"x", 1}, {"not accepted", 1},
        {"withdrew", 2}, {"withdraw", 2}, {"pulled", 2}, {"retracted", 2}, {"w", 2},
        {"r r", 3}, {"r and r", 3}, {"rr", 3}, {"revise", 3}, {"resubmit", 3}, {"revise resubmit", 3}, {"rewrite request", 3},
        {"revision request", 3}, {"revisions requested", 3},
        {"no response", 4}, {"no answer", 4}, {"no reply", 4}, {"never heard", 4}, {"never heard back", 4}, {"nr", 4},
        {"no response means no", 4}, {"none", 4}, {"silence", 4}, {"ghosted", 4},
        {"lost", 5}, {"lost in the mail", 5}, {"lost in mail", 5}, {"missing", 5}, {"never arrived", 5}, {"never received", 5},
        {"shortlist", 6}, {"short listed", 6}, {"short list", 6}, {"longlisted", 6}, {"long listed", 6}, {"finalist", 6},
        {"further consideration", 6}, {"second round", 6}, {"hold", 7}, {"held", 7}, {"on hold", 7}, {"holding", 7},
    };
    // The order is tied to the numbers in `exact`; an answer added anywhere but at the end shifts
    // the meaning of those after it.
    const QStringList answers{accepted, rejected, withdrawn, revise, none, lost, QString::fromLatin1(Outcomes::Shortlisted),
                              QString::fromLatin1(Outcomes::OnHold)};
    // Whole texts are compared because entries such as "no", "r" and "x" would be found inside
    // many unrelated words.
    for (const auto& [word, answer] : exact)
        if (plain == QLatin1String(word))
            return answers[answer];
    // Longer words: what they begin with or hold ("form rejection",
    // "rejected with a note", "withdrawn sold elsewhere").
    if (plain.contains(QLatin1String("withdr")))
        return withdrawn;
    // The order of these tests decides mixed texts. "Rejected, please resubmit" holds both
    // "reject" and "resubmit" and becomes revise, as this test comes first; "withdrawn, sold
    // elsewhere" has already been settled above.
    if (plain.contains(QLatin1String("revise")) || plain.contains(QLatin1String("rewrite")) || plain.contains(QLatin1String("resubmit")))
        return revise;
    // The blank after "form", "personal" and "tiered" keeps the test to whole words: "form letter"
    // is a rejection, while "formal offer" isn't caught and goes on to the tests below.
    if (plain.contains(QLatin1String("reject")) || plain.contains(QLatin1String("declin")) || plain.startsWith(QLatin1String("form "))
        || plain.startsWith(QLatin1String("personal ")) || plain.startsWith(QLatin1String("tiered ")))
        return rejected;
    if (plain.startsWith(QLatin1String("no response")) || plain.startsWith(QLatin1String("no answer")) || plain.startsWith(QLatin1String("never heard")))
        return none;
    if (plain.startsWith(QLatin1String("accept")) || plain.startsWith(QLatin1String("sold")))
        return accepted;
    if (plain.startsWith(QLatin1String("lost")))
        return lost;
    // Nothing matched. Leaving the choice to the caller is better than guessing, as a wrong answer
    // would be stored as the submission's outcome.
    return std::nullopt;
}

// ------------------------------------------------------------ dates

QString DateOrderName(DateOrder order)
{
    switch (order) {
    case DateOrder::DayFirst:
        return QStringLiteral("Day first (31/12/2026)");
    case DateOrder::MonthFirst:
        return QStringLiteral("Month first (12/31/2026)");
    case DateOrder::YearFirst:
        return QStringLiteral("Year first (2026-12-31)");
    case DateOrder::Unknown:
        break;
    }
    return QStringLiteral("(choose the order)");
}

namespace {

// A date as a text writes it: year first, or two numbers and a year in an
// order not yet known, or with its month named.
struct TextDate {
    // The two numbers in the order written. For a year-first date `a` is the month and `b` the
    // day; otherwise which is which depends on the column's DateOrder. With `named` valid these
    // three stay 0 and aren't to be read.
    int a = 0, b = 0, year = 0;
    bool yearFirst = false;
    QDate named; // a month named ("12 March 2024"): the date itself
};

// Gives 1 to 12, or 0 for no month. The word need only begin with the three letters, letter case
// ignored, so "Sept" and "September" both give 9.
int monthNamed(QStringView word)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Fewer than three letters can't match any entry, so the lower-case copy is not made for them.
    if (word.size() < 3)
        return 0;
    const QString w = word.toString().toLower();
    for (int m = 0; m < 12; ++m)
        if (w.startsWith(QLatin1String(months[m])))
            return m + 1;
    return 0;
}

// Two-digit years as the program's fixed forms read them (30 to 99 are
// 19xx, else 20xx; CodeMod::ReadStandardDate).
int fullYear(int year, int digits) { return digits == 2 ? (year >= 30 ? 1900 + year : 2000 + year) : year; }

// Takes a text apart without deciding on an order or, for dates in numbers, checking the calendar:
// "31/12/2026" gives a=31, b=12, year=2026, and "45/99/2026" is split just the same. readDate
// finds out whether a real date results. Nullopt means that the text doesn't have the form of a
// date.
std::optional<TextDate> splitDate(const QString& text)
{
    QString t = text.trimmed();
    // A time after the date is dropped ("2024-03-01 00:00:00", "3/1/2024 12:00").
    static const QRegularExpression time(QStringLiteral("[ T]\\d{1,2}:\\d{2}"));
    // The mark before the hour must be found past the first character, so something is left to
    // read: in "3/1/2024 12:00" it is at 8 and "3/1/2024" remains.
    if (const qsizetype at = t.indexOf(time); at > 0)
        t = t.left(at);
    // The back reference \2 asks for the same separator twice, so "1/3-2024" doesn't match here.
    // The last \.? lets "1.3.2024." through.
    static const QRegularExpression numeric(QStringLiteral("^(\\d{1,4})([/.\\-])(\\d{1,2})\\2(\\d{1,4})\\.?$"));
    if (const QRegularExpressionMatch m = numeric.match(t); m.hasMatch()) {
        TextDate d;
        const QString first = m.captured(1), last = m.captured(4);
        // Four digits in front settle the order: what follows is month, then day. A last number of
        // more than two digits can't be a day and the text is refused.
        if (first.size() == 4) {
            if (last.size() > 2)
                return std::nullopt;
            d.yearFirst = true;
            d.year = first.toInt();
            d.a = m.captured(3).toInt(); // month
            d.b = last.toInt();          // day
            return d;
        }
        // A year at the end has two or four digits; "12/3/5" or "12/3/202" is no date.
        if (first.size() > 2 || (last.size() != 2 && last.size() != 4))
            return std::nullopt;
        d.a = first.toInt();
        d.b = m.captured(3).toInt();
        // The number of digits goes along because the value alone doesn't tell a year written
        // short from one written in full: "3/1/24" gives 2024.
        d.year = fullYear(last.toInt(), int(last.size()));
        return d;
    }
    // A month named: "12 Mar 2024", "March 12, 2024", "12-Mar-24".
    static const QRegularExpression parts(QStringLiteral("[\\s,./\\-]+"));
    // Blanks, commas, dots, slashes and hyphens all separate, so "March 12, 2024" and "12-Mar-24"
    // both give three words. Any other number of words is refused, a weekday in front included.
    const QStringList words = t.split(parts, Qt::SkipEmptyParts);
    if (words.size() != 3)
        return std::nullopt;
    int month = 0, day = 0, year = 0, yearDigits = 0;
    for (const QString& w : words) {
        bool ok = false;
        const int n = w.toInt(&ok);
        if (!ok) {
            QString stem = w;
            // The first word that names a month is taken as the month. A second one falls through
            // to the ordinal test, matches nothing there and makes the text no date.
            if (!month && (month = monthNamed(stem)))
                continue;
            // "1st", "22nd"
            static const QRegularExpression ordinal(QStringLiteral("^(\\d{1,2})(st|nd|rd|th)$"), QRegularExpression::CaseInsensitiveOption);
            if (const auto o = ordinal.match(w); o.hasMatch() && !day) {
                day = o.captured(1).toInt();
                continue;
            }
            return std::nullopt;
        }
        // The length of a number tells what it is. Four digits are the year; the first number of
        // one or two digits is the day, and a second one of two digits the year. "12-Mar-24" gives
        // day 12 and year 24, "Mar 24 12" day 24 and year 12.
        if (w.size() == 4 && !year)
            year = n, yearDigits = 4;
        else if (w.size() <= 2 && !day)
            day = n;
        else if (w.size() == 2 && !year)
            year = n, yearDigits = 2;
        else
            return std::nullopt;
    }
    if (!month || !day || !year)
        return std::nullopt;
    TextDate d;
    // Here all the parts are known, so the calendar is checked at once: "31 Feb 2024" is turned
    // away, and a TextDate with a month named holds a valid date whenever it is returned.
    d.named = QDate(fullYear(year, yearDigits), month, day);
    if (!d.named.isValid())
        return std::nullopt;
    return d;
}

// The date a cell holds, its text read in `order`; an invalid date when it
// holds none (or, in an order not known, one whose order matters).
QDate readDate(const Cell& cell, DateOrder order)
{
    // A cell the sheet itself marks as a date needs no order.
    if (cell.type == Cell::Type::Date)
        return cell.date;
    // A plain number isn't read as a date, so date() refuses a row that has one in a date column.
    if (cell.type != Cell::Type::Text)
        return QDate();
    const std::optional<TextDate> d = splitDate(cell.text);
    if (!d)
        return QDate();
    if (d->named.isValid())
        return d->named;
    // The order of the column has no say over a year-first date, so such dates can stand among
    // others in one column.
    if (d->yearFirst)
        return QDate(d->year, d->a, d->b);
    // Both readings are made, and one of them may be invalid: for "31/12/2026" month first would
    // need a month 31. If the chosen order gives the invalid one, it is returned as it is and the
    // row is refused, not read the other way round.
    const QDate dayFirst(d->year, d->b, d->a), monthFirst(d->year, d->a, d->b);
    switch (order) {
    case DateOrder::DayFirst:
        return dayFirst;
    case DateOrder::MonthFirst:
        return monthFirst;
    case DateOrder::YearFirst:
    case DateOrder::Unknown:
        break;
    }
    // With day and month equal, as in "5/5/2024", both orders give the same date, so an order not
    // known does no harm.
    if (d->a == d->b)
        return dayFirst;
    return QDate();
}

} // namespace

// Decides the order from what surveyCell noted. One date that fits a single order settles the
// column: with "31/12/2026" in it, "03/04/2026" is read as 3 April too. The sure evidence must be
// tested before `ambiguous`, or a column that settles itself would still be put to the writer.
DateOrder ColumnSurvey::order() const
{
    if (dayFirst && !monthFirst)
        return DateOrder::DayFirst;
    if (monthFirst && !dayFirst)
        return DateOrder::MonthFirst;
    if (dayFirst && monthFirst)
        return DateOrder::Unknown; // both: the writer says which, the others are refused
    // Every date with two numbers could be read either way. Year-first dates beside them prove
    // nothing about these, so this comes before the test of `yearFirst`.
    if (ambiguous)
        return DateOrder::Unknown;
    if (yearFirst)
        return DateOrder::YearFirst;
    // No text date whose order matters: the writer's own order reads them all.
    return CodeMod::WritersDateForm().order == CodeMod::DateOrder::DayMonthYear ? DateOrder::DayFirst : DateOrder::MonthFirst;
}

// ------------------------------------------------------------ the survey

namespace {

// The text of a cell as a text field stores it.
QString textOf(const Cell& cell) { return cell.type == Cell::Type::Empty ? QString() : cell.text.trimmed(); }

// Adds one cell to the survey of its column. Blank cells leave no trace, so `values` counts what
// is filled in and is the base that fieldForColumn measures `dates` against.
void surveyCell(ColumnSurvey& c, const Cell& cell)
{
    if (cell.isEmpty())
        return;
    ++c.values;
    // The first three values are kept to be shown, real dates in the program's form and other
    // cells as their trimmed text.
    if (c.samples.size() < 3)
        c.samples << (cell.type == Cell::Type::Date ? CodeMod::ShownDate(cell.date) : textOf(cell));
    if (cell.type == Cell::Type::Date) {
        ++c.dates;
        ++c.realDates;
    } else if (cell.type == Cell::Type::Text && (c.dates > 0 || c.values <= 20)) {
        // A column none of whose first twenty values is a date is no date column.
        if (const std::optional<TextDate> d = splitDate(cell.text)) {
            ++c.dates;
            if (d->yearFirst) {
                c.yearFirst = true;
            } else if (!d->named.isValid()) {
                // A number over 12 can't be a month. "31/12" speaks for day first, "12/31" for
                // month first, "3/4" leaves it open; "5/5" reads the same both ways and "13/14" is
                // no date in either order, so neither of them sets a flag.
                if (d->a > 12 && d->b <= 12)
                    c.dayFirst = true;
                else if (d->b > 12 && d->a <= 12)
                    c.monthFirst = true;
                else if (d->a != d->b && d->a <= 12 && d->b <= 12)
                    c.ambiguous = true;
            }
        }
    }
    // The distinct values, while there are few (an answer column's words).
    constexpr int MostWords = 200;
    // Once the list is over the limit, new words and repeats are both passed over, so the counts
    // of a column with many different values are not totals. Words not gathered here aren't lost:
    // RowReader::read guesses their answer itself.
    if (c.words.size() <= MostWords) {
        const QString plain = PlainWords(textOf(cell));
        // Spellings that differ in case or punctuation share one entry, which shows the first of
        // them: "Rejected" and then "rejected." give {"Rejected", 2}. A cell of marks alone, such
        // as "?", has the empty string as its key.
        auto it = c.words.find(plain);
        if (it != c.words.end())
            ++it->second;
        else
            c.words.insert(plain, {textOf(cell), 1});
    }
}

// The first row with a value is the header.
bool readHeader(SheetReader& reader, SheetRow& row, QStringList& header)
{
    // False means that the sheet has no row at all; `header` is then left untouched and its
    // emptiness tells callers so.
    if (!reader.next(row))
        return false;
    for (const Cell& c : std::as_const(row.cells))
        header << textOf(c);
    // Blank names at the end are cut off, those in between stay, because a column is known by its
    // position from here on. Values to the right of the last name are refused in RowReader::read.
    while (!header.isEmpty() && header.last().isEmpty())
        header.removeLast();
    return true;
}

} // namespace

// The first of the two readings: it notes what the columns hold and stores no rows, for
// GuessMapping to work from. PlanSheet reads the bytes again, with a separator passed in anew.
SheetSurvey SurveySheet(const QByteArray& bytes, QChar separator)
{
    return withTrail(QStringLiteral("SheetImport.SurveySheet"), QStringLiteral("The spreadsheet couldn't be read."), [&] {
        SheetSurvey s;
        SheetReader reader(bytes, separator);
        s.format = reader.format();
        s.encoding = reader.encoding();
        s.separator = reader.separator();
        SheetRow row;
        // For a sheet without rows the survey goes back with its format and an empty header, which
        // MappingProblem turns into a message.
        if (!readHeader(reader, row, s.header))
            return s;
        s.headerLine = row.line;
        s.columns.resize(s.header.size());
        while (reader.next(row)) {
            ++s.rows;
            // Rows may be shorter or longer than the header. The smaller size guards both lists;
            // cells beyond the header are not surveyed.
            for (qsizetype c = 0; c < std::min(row.cells.size(), s.columns.size()); ++c)
                surveyCell(s.columns[c], row.cells[c]);
        }
        return s;
    });
}

// Gives the first column that fills the field, or -1. A field chosen for two columns isn't noticed
// here, which is why MappingProblem has to pass before the mapping is used.
int SheetMapping::columnOf(SheetField field) const
{
    for (qsizetype c = 0; c < fields.size(); ++c)
        if (fields[c] == field)
            return int(c);
    return -1;
}

// ------------------------------------------------------------ remembered mappings

namespace {

QString mappingsPath() { return CodeMod::CreateDataFolderPathname(QString::fromLatin1(MappingsFile)); }

// The words stored for an order, with orderOfKey as the inverse. Unknown has none, and
// RememberMapping leaves out such columns.
QString orderKey(DateOrder order)
{
    switch (order) {
    case DateOrder::DayFirst:
        return QStringLiteral("day");
    case DateOrder::MonthFirst:
        return QStringLiteral("month");
    case DateOrder::YearFirst:
        return QStringLiteral("year");
    case DateOrder::Unknown:
        break;
    }
    return QString();
}

// A word it doesn't know gives Unknown, which MappingProblem puts to the writer if the column is a
// date field.
DateOrder orderOfKey(const QString& key)
{
    if (key == QLatin1String("day"))
        return DateOrder::DayFirst;
    if (key == QLatin1String("month"))
        return DateOrder::MonthFirst;
    if (key == QLatin1String("year"))
        return DateOrder::YearFirst;
    return DateOrder::Unknown;
}

// The form in which headers are compared, so that a mapping is found again when a later file
// writes "Date sent" for "DATE SENT:". The number and order of the columns still have to agree.
QStringList plainHeader(const QStringList& header)
{
    QStringList plain;
    for (const QString& h : header)
        plain << PlainWords(h);
    return plain;
}

// The remembered mappings, newest first: four lines each ("header",
// "fields", "dates", "answers", each followed by TAB-separated values) and
// a blank line.
QList<SheetMapping> readMappings()
{
    QList<SheetMapping> mappings;
    // No file simply means that nothing was remembered so far.
    if (!QFileInfo(mappingsPath()).isFile())
        return mappings;
    QStringList lines;
    try {
        lines = CodeMod::ReadFileAsAnArray(mappingsPath());
    } catch (const QbxError&) {
        return mappings; // an unreadable file remembers nothing
    }
    SheetMapping m;
    for (const QString& line : std::as_const(lines)) {
        // Splitting a string gives at least one part even for a blank line, so takeFirst is
        // allowed; the blank line between two mappings gives an empty `kind` and is passed over.
        QStringList parts = line.split(QLatin1Char('\t'));
        const QString kind = parts.takeFirst();
        if (kind == QLatin1String("header")) {
            // A header line starts a fresh mapping, so nothing of the one before carries over,
            // even if that one was cut short.
            m = SheetMapping{};
            m.header = parts;
        } else if (kind == QLatin1String("fields")) {
            // Every part adds an entry, known key or not, or the fields would move against the
            // columns.
            for (const QString& p : std::as_const(parts))
                m.fields << SheetFieldOfKey(p);
        } else if (kind == QLatin1String("dates")) {
            for (const QString& p : std::as_const(parts))
                if (const qsizetype eq = p.indexOf(QLatin1Char('=')); eq > 0)
                    m.dateOrders.insert(p.left(eq).toInt(), orderOfKey(p.mid(eq + 1)));
        } else if (kind == QLatin1String("answers")) {
            // The key may be empty (a cell such as "?" has no letters), so an equals sign at
            // position 0 is accepted here, unlike in the dates line.
            for (const QString& p : std::as_const(parts))
                if (const qsizetype eq = p.lastIndexOf(QLatin1Char('=')); eq >= 0)
                    m.answers.insert(p.left(eq), p.mid(eq + 1));
            // The answers line closes a mapping, so RememberMapping has to write it last. A
            // mapping whose fields don't match its header one to one is dropped, since its columns
            // could no longer be told apart.
            if (m.fields.size() == m.header.size() && !m.header.isEmpty())
                mappings << m;
        }
    }
    return mappings;
}

} // namespace

// The field a header's guess gives a column, held to what the column
// holds: a date field takes a column of dates, and a column of nothing but
// dates fills no other field. A header that may name the answer or the day
// it came ("Response", "Reply") is the answer's date over a column of dates.
namespace {

// Corrects the guess from the header by the survey. A column without values, or one the survey
// doesn't cover, offers no evidence and keeps the guess.
SheetField fieldForColumn(SheetField guessed, const SheetSurvey& survey, qsizetype column)
{
    if (guessed == SheetField::None || column >= survey.columns.size() || survey.columns[column].values == 0)
        return guessed;
    const ColumnSurvey& c = survey.columns[column];
    const bool onlyDates = c.dates == c.values;
    // More than half the values must be dates: 6 of 10 will do, 5 of 10 won't. Some stray text is
    // therefore allowed in a date column, and its rows are refused when they are read.
    const bool mostlyDates = c.dates * 2 > c.values;
    // This must come before the general rule below, which would leave a "Response" column full of
    // dates out altogether.
    if (guessed == SheetField::Answer && onlyDates)
        return SheetField::AnswerDate;
    // A date field needs mostly dates, while any other field is given up only when all its values
    // are dates; a column of notes with a few dates in it stays.
    if (IsDateField(guessed) ? !mostlyDates : onlyDates)
        return SheetField::None;
    return guessed;
}

} // namespace

// Starts from the remembered mapping of the same header, or else guesses the fields. Both then go
// through the same filling in below, so a remembered mapping also gets an order for dates and an
// answer for words it didn't have. The writer may change the result before MappingProblem checks
// it.
SheetMapping GuessMapping(const SheetSurvey& survey)
{
    SheetMapping m;
    m.header = survey.header;
    const QStringList plain = plainHeader(survey.header);
    // readMappings gives the newest first, so the first match is the one to use.
    for (const SheetMapping& r : readMappings())
        if (plainHeader(r.header) == plain) {
            m.fields = r.fields;
            m.dateOrders = r.dateOrders;
            m.answers = r.answers;
            m.remembered = true;
            break;
        }
    if (!m.remembered) {
        // Each field from one column: a header that names it plainly
        // ("Date Sent") before one of the words that may mean several
        // things ("Date", "Status", "Paid"), then the first column.
        static const QStringList loose{QStringLiteral("date"), QStringLiteral("status"), QStringLiteral("name"), QStringLiteral("what"),
                                       QStringLiteral("where"), QStringLiteral("out"), QStringLiteral("back"), QStringLiteral("count"),
                                       QStringLiteral("amount"), QStringLiteral("type"), QStringLiteral("form"), QStringLiteral("kind"),
                                       QStringLiteral("paid"), QStringLiteral("work"), QStringLiteral("accepted"), QStringLiteral("rejected")};
        m.fields.fill(SheetField::None, survey.header.size());
        // The test against `loose` is turned round by `plainly`: the first pass takes headers not
        // in the list, the second those in it. With the columns "Date" and "Date Sent", the second
        // column gets Sent in the first pass; "Date" would be Sent as well, finds it taken and is
        // left out.
        for (const bool plainly : {true, false})
            for (qsizetype c = 0; c < survey.header.size(); ++c) {
                const SheetField f = fieldForColumn(GuessField(survey.header[c]), survey, c);
                if (f != SheetField::None && loose.contains(PlainWords(survey.header[c])) != plainly && !m.fields.contains(f))
                    m.fields[c] = f;
            }
    }
    for (qsizetype c = 0; c < m.fields.size(); ++c) {
        // An order already in the mapping is kept, even if this file's dates would suggest
        // another.
        if (IsDateField(m.fields[c]) && !m.dateOrders.contains(int(c)) && c < survey.columns.size())
            m.dateOrders.insert(int(c), survey.columns[c].order());
    }
    const int answer = m.columnOf(SheetField::Answer);
    // Just the words that the mapping doesn't have are guessed, so choices remembered from an
    // earlier file stand. A word with no guess is entered as RefuseAnswer, which shows it to be
    // unsettled and refuses its rows unless another answer is chosen.
    if (answer >= 0 && answer < survey.columns.size())
        for (auto it = survey.columns[answer].words.constBegin(); it != survey.columns[answer].words.constEnd(); ++it)
            if (!m.answers.contains(it.key())) {
                const std::optional<QString> a = GuessAnswer(it.value().first);
                m.answers.insert(it.key(), a ? *a : QString::fromLatin1(RefuseAnswer));
            }
    return m;
}

// Gives the first thing that stands in the way of an import, or an empty string. PlanSheet doesn't
// call it, so it is up to the caller to ask first.
QString MappingProblem(const SheetMapping& m, const SheetSurvey& survey)
{
    if (survey.header.isEmpty())
        return QStringLiteral("The file holds no rows.");
    // Title and market are the two fields a submission can't do without, since both links of its
    // association come from them; the other fields may go unmapped.
    if (m.columnOf(SheetField::Title) < 0)
        return QStringLiteral("Choose the column of the work titles.");
    if (m.columnOf(SheetField::Market) < 0)
        return QStringLiteral("Choose the column of the market names.");
    // Any number of columns may be left out, so None is exempt. For the others a second column
    // would be passed over without a word, because columnOf stops at the first.
    for (const SheetField f : SheetFields()) {
        if (f == SheetField::None)
            continue;
        if (std::count(m.fields.begin(), m.fields.end(), f) > 1)
            return QStringLiteral("Two columns fill ''") + SheetFieldName(f) + QStringLiteral("'': choose one.");
    }
    // An order still unknown would refuse every date that could be read two ways, row by row;
    // asking once for the column comes first.
    for (qsizetype c = 0; c < m.fields.size(); ++c)
        if (IsDateField(m.fields[c]) && m.dateOrders.value(int(c)) == DateOrder::Unknown)
            return QStringLiteral("The dates of ''") + m.header.value(c) + QStringLiteral("'' could be day first or month first: choose their order.");
    return QString();
}

// Reads the whole list, puts this mapping at its head and writes the list back. An older mapping
// of the same header is removed, so a header has one entry and the latest choice wins.
void RememberMapping(const SheetMapping& mapping)
{
    withTrail(QStringLiteral("SheetImport.RememberMapping"), QStringLiteral("The columns' mapping couldn't be kept for the next file."), [&] {
        QList<SheetMapping> kept = readMappings();
        const QStringList plain = plainHeader(mapping.header);
        kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const SheetMapping& m) { return plainHeader(m.header) == plain; }), kept.end());
        kept.prepend(mapping);
        constexpr int MostKept = 40;
        // The list is newest first, so cutting from the end drops the mappings that have gone
        // longest without being used again.
        while (kept.size() > MostKept)
            kept.removeLast();
        QStringList lines;
        // A TAB or line break inside a header or an answer word would be read back as a separator
        // and shift everything after it.
        auto clean = [](QString s) { return s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')); };
        for (const SheetMapping& m : std::as_const(kept)) {
            QStringList header{QStringLiteral("header")}, fields{QStringLiteral("fields")}, dates{QStringLiteral("dates")},
                answers{QStringLiteral("answers")};
            for (const QString& h : m.header)
                header << clean(h);
            for (const SheetField f : m.fields)
                fields << SheetFieldKey(f);
            QList<int> columns = m.dateOrders.keys();
            std::sort(columns.begin(), columns.end());
            // A column of unknown order is not written, and so GuessMapping works it out afresh
            // from the next file's own dates.
            for (const int c : columns)
                if (m.dateOrders.value(c) != DateOrder::Unknown)
                    dates << QString::number(c) + QLatin1Char('=') + orderKey(m.dateOrders.value(c));
            // Sorted so that the same mapping gives the same line each time it is written.
            QStringList words = m.answers.keys();
            words.sort();
            for (const QString& w : words)
                answers << clean(w) + QLatin1Char('=') + m.answers.value(w);
            lines << header.join(QLatin1Char('\t')) << fields.join(QLatin1Char('\t')) << dates.join(QLatin1Char('\t'))
                  << answers.join(QLatin1Char('\t')) << QString();
        }
        CodeMod::WriteDataArrayToFile(mappingsPath(), lines);
    });
}

// ------------------------------------------------------------ planning

QStringList SheetPreviewCaptions()
{
    // The order has to match the values PlanSheet puts into each SheetPreviewRow, from the title
    // first to the minutiae last; a column added in one place needs its place in the other.
    return {QStringLiteral("Title"),          QStringLiteral("Market"),           QStringLiteral("Sent"),
            QStringLiteral("Contact Name"),   QStringLiteral("Answer"),           QStringLiteral("Answer Date"),
            QStringLiteral("Fee Paid"),       QStringLiteral("Fee Currency"),     QStringLiteral("Payment Received"),
            QStringLiteral("Payment Currency"), QStringLiteral("Paid On"),        QStringLiteral("Minutiae")};
}

namespace {

const QString PaidOnField = QString::fromLatin1(Outcomes::PaidOnField);

// The length of a field of a database's table, as the schema defines it.
int lengthOf(const char* database, const char* field)
{
    // Searches the schema by the stored field name and gives 0 if it isn't found. RowReader uses
    // the lengths to refuse a long name before a work or market is created.
    for (const FieldDef& f : Schema::FieldsFor(QString::fromLatin1(database)))
        if (f.name == QLatin1String(field))
            return f.length;
    return 0;
}


// Names for text: letter case and blanks ignored.
QString nameKey(const QString& name)
{
    // Looser on blanks than PlainWords but stricter on punctuation: "The Red Door" and "the
    // reddoor" are one name, "Red-Door" is another. A name of blanks alone gives an empty key,
    // which the readers below skip.
    QString key;
    key.reserve(name.size());
    for (const QChar c : name)
        if (!c.isSpace())
            key += c;
    return key.toCaseFolded();
}

// A work that rows refer to by its index in SheetRows::works. An empty `database` is what marks it
// as created. `used` stays false for the works loaded from the data that no row names, and these
// are neither counted nor given translations.
struct WorkRef {
    QString database; // an existing work's: Current.mdb or Historic.mdb; empty for one created
    QString link;     // its number, or the feed's own number for one created ("-3")
    QString title;
    QDate sent;       // created: the earliest date sent of its rows
    QString genre, words;
    int line = 0;     // created: the first row that names it
    bool used = false;
};

// A market, referred to by index like a work. Here `created` marks a new one, whose e-mail,
// telephone and facsimile stay empty because a sheet has no columns for them.
struct MarketRef {
    QString link, name, email, telephone, facsimile;
    bool created = false;
    int line = 0;
    bool used = false;
};

// A contact already in the data. New contacts are not made from a sheet: a name not found goes
// into the notes instead.
struct ContactRef {
    QString link, name, email, telephone, facsimile;
};

// One accepted row of the sheet. It yields one association and, if hasOutcome says so, one
// outcome; its `line` is what joins the two again in the plans' lists. `work`, `market` and
// `contact` are indices into the lists of SheetRows, with -1 for no contact.
struct Submission {
    int line = 0;
    int work = 0, market = 0, contact = -1;
    // (Dates as dates and the answer shared with the mapping's: a sheet of
    // many rows is held in a few words each.)
    QDate sent, answerDate, paidOn;
    QString answer;
    // The minutiae, fee, fee currency, payment and payment currency, each
    // after a U+001F (empty when all are).
    QString texts;
    // The values number the parts of `texts`, so they must follow the order in which
    // RowReader::read passes its list to setTexts.
    enum Text { Minutiae, Fee, FeeCurrency, Payment, PaymentCurrency };
    // The mark stands before each part, so part 0 is the empty text ahead of the first mark and
    // everything moves by one. With notes "n" and a fee of 5 USD, Fee is 1 and section 2 gives
    // "5".
    QString text(Text t) const { return texts.isEmpty() ? QString() : texts.section(QChar(0x1F), int(t) + 1, int(t) + 1); }
    void setTexts(const QStringList& values)
    {
        texts.clear();
        // One value that isn't empty is enough to write all of them, blanks included, so that the
        // positions hold; if there is none, the string stays empty.
        for (const QString& v : values)
            if (!v.isEmpty()) {
                for (const QString& w : values)
                    texts += QChar(0x1F) + w;
                return;
            }
    }
    // Notes and currencies alone make no outcome. Notes belong to the association, and read()
    // drops a currency that has no amount.
    bool hasOutcome() const
    {
        return !answer.isEmpty() || answerDate.isValid() || !text(Fee).isEmpty() || !text(Payment).isEmpty() || paidOn.isValid();
    }
};

// Everything the feeds give, read from the sheet once.
struct SheetRows {
    // Rows keep indices into the other three lists, so entries are added at the end and not
    // removed or sorted. Once read, the whole is shared as const by the four feeds.
    QList<WorkRef> works;
    QList<MarketRef> markets;
    QList<ContactRef> contacts;
    QList<Submission> rows;
};

// The works the import tells they are out, as a submission made in the
// create window does (datastore/SubmittedField.h): each current work, found
// or created, with a new submission of the import (one the associations'
// plan stores) that has no final answer once stored (no outcome, its
// outcome refused, or an answer Outcomes::IsFinal doesn't count final),
// with the latest date sent of those; by the work's Record Number (a
// created work's as `works` gives it). A submission without a date sent
// gives none, nor does a work in Historic works. Whether the work's
// Submitted is empty is asked where it is written (SubmittedField::Mark).
QHash<qint64, QDate> submittedDates(const SheetRows& s, const ImportPlan& works, const ImportPlan& associations, const ImportPlan& outcomes)
{
    // A row of the sheet gives at most one association, so its line is enough to identify it.
    // Associations already there count as not stored, or importing a sheet twice would mark works
    // again.
    QSet<int> notStored(associations.there.begin(), associations.there.end());
    for (const Refusal& r : associations.refusals)
        notStored.insert(r.line);
    QSet<int> outcomeRefused;
    for (const Refusal& r : outcomes.refusals)
        outcomeRefused.insert(r.line);
    QHash<qint64, QDate> dates;
    for (const Submission& r : s.rows) {
        if (!r.sent.isValid() || notStored.contains(r.line))
            continue;
        // The outcome must really be stored to count: with a refused one the submission goes in
        // without an answer and its work is still out.
        if (r.hasOutcome() && !outcomeRefused.contains(r.line) && Outcomes::IsFinal(r.answer))
            continue;
        const WorkRef& w = s.works[r.work];
        if (!w.database.isEmpty() && w.database != QLatin1String("Current.mdb"))
            continue;
        // A created work is known by its negative number until the plan of the works gives it a
        // Record Number. If the plan gave none, value() returns 0 and the work is passed over
        // below.
        const qint64 key = w.database.isEmpty() ? works.given.value(w.link) : w.link.toLongLong();
        if (key <= 0)
            continue;
        // operator[] enters an invalid date for a work met for the first time, which the next line
        // replaces. Sent on 1 March and again on 5 May, a work gets 5 May.
        QDate& latest = dates[key];
        if (!latest.isValid() || r.sent > latest)
            latest = r.sent;
    }
    return dates;
}

enum class FeedKind { Markets, Works, Associations, Outcomes };

// Presents one kind of record from the shared rows. The four feeds hold the same SheetRows but
// each its own position, so reading one doesn't disturb another. Nothing in the rows changes while
// reading, which gives the plan and the import the same records.
class SheetFeed : public RecordFeed {
public:
    SheetFeed(std::shared_ptr<const SheetRows> rows, FeedKind kind) : m_rows(std::move(rows)), m_kind(kind) {}

    QStringList header() const override
    {
        // The fields that next() fills in must be in the order of these names, kind by kind.
        switch (m_kind) {
        case FeedKind::Markets:
            return {QStringLiteral("Business Name"), QStringLiteral("Record Number")};
        case FeedKind::Works:
            return {QStringLiteral("Date"), QStringLiteral("Title"), QStringLiteral("Genre"), QStringLiteral("Status"),
                    QStringLiteral("Minutiae"), QStringLiteral("Record Number")};
        case FeedKind::Associations:
            return {QStringLiteral("Date"),          QStringLiteral("Business Name"),   QStringLiteral("Contact Name"),
                    QStringLiteral("E-Mail"),        QStringLiteral("Telephone"),       QStringLiteral("Facsimile"),
                    QStringLiteral("Minutiae"),      QStringLiteral("LinkToCurrentDb"), QStringLiteral("LinkToMarketsDb"),
                    QStringLiteral("LinkToContactsDb"), QStringLiteral("Record Number")};
        case FeedKind::Outcomes: {
            QStringList h{QString::fromLatin1(Outcomes::LinkField), QStringLiteral("Answer Date"), QStringLiteral("Answer"),
                          QStringLiteral("Fee Paid"), QStringLiteral("Fee Currency"), QStringLiteral("Payment Received"),
                          QStringLiteral("Payment Currency"), PaidOnField};
            return h;
        }
        }
        return {};
    }

    void start() override { m_at = 0; }

    // The associations stored, their works are told they are out.
    QStringList alsoWrites() const override
    {
        // Marking the works writes to Current.mdb even when the sheet creates no work, so the
        // database has to be named here to be part of the transaction.
        return m_kind == FeedKind::Associations ? QStringList{QStringLiteral("Current.mdb")} : QStringList();
    }
    void afterStored(const StoredImport& import) override
    {
        // One feed does the marking; if the others did too, the same works would be marked several
        // times.
        if (m_kind != FeedKind::Associations)
            return;
        const QString table = import.table(QStringLiteral("Current.mdb"));
        const ImportPlan* works = import.plan(TableNamed(QStringLiteral("Current works")));
        const ImportPlan* associations = import.plan(TableNamed(QStringLiteral("Market associations")));
        const ImportPlan* outcomes = import.plan(TableNamed(QStringLiteral("Outcomes")));
        if (table.isEmpty() || !works || !associations || !outcomes)
            return;
        // Uses the plans as stored, whose `given` holds the Record Numbers the new works really
        // have, so the dates go to the right records.
        const QHash<qint64, QDate> dates = submittedDates(*m_rows, *works, *associations, *outcomes);
        for (auto it = dates.constBegin(); it != dates.constEnd(); ++it)
            SubmittedField::Mark(import.writer, table, it.key(), it.value());
    }

    bool next(Csv::Record& record) override
    {
        record.unclosed = false;
        const SheetRows& s = *m_rows;
        switch (m_kind) {
        case FeedKind::Markets:
            for (; m_at < s.markets.size(); ++m_at) {
                const MarketRef& m = s.markets[m_at];
                // Markets loaded from the data are there already and must not be offered as new
                // records.
                if (!m.created || !m.used)
                    continue;
                record.line = m.line;
                record.fields = {m.name, m.link};
                // The position moves on before returning, as the return leaves the loop ahead of
                // its own increment.
                ++m_at;
                return true;
            }
            return false;
        case FeedKind::Works:
            for (; m_at < s.works.size(); ++m_at) {
                const WorkRef& w = s.works[m_at];
                if (!w.database.isEmpty() || !w.used)
                    continue;
                record.line = w.line;
                const QString minutiae = w.words.isEmpty() ? QString() : QStringLiteral("Words: ") + w.words;
                // The work's date is the earliest date sent among its rows, or today when none of
                // them has one. The work is given its negative number as Record Number, which the
                // associations' links name in turn.
                record.fields = {iso(w.sent.isValid() ? w.sent : CodeMod::Today()), w.title, w.genre, QStringLiteral("C"),
                                 minutiae, w.link};
                ++m_at;
                return true;
            }
            return false;
        case FeedKind::Associations: {
            // No submission is passed over here, so the record made from row `m_at` carries the
            // number numberOf(m_at).
            if (m_at >= s.rows.size())
                return false;
            const Submission& r = s.rows[m_at];
            const MarketRef& m = s.markets[r.market];
            record.line = r.line;
            const QString minutiae = r.text(Submission::Minutiae);
            if (r.contact >= 0) {
                const ContactRef& c = s.contacts[r.contact];
                record.fields = {iso(r.sent), m.name, c.name, c.email, c.telephone, c.facsimile, minutiae, s.works[r.work].link, m.link, c.link,
                                 numberOf(m_at)};
            } else {
                // No contact: the work went to the market itself, with its
                // e-mail, telephone and facsimile.
                record.fields = {iso(r.sent), m.name, QString(), m.email, m.telephone, m.facsimile, minutiae, s.works[r.work].link, m.link,
                                 QString(), numberOf(m_at)};
            }
            ++m_at;
            return true;
        }
        case FeedKind::Outcomes:
            // Rows without an outcome are skipped, but the number still comes from the row and not
            // from a count of outcomes. If the first and third rows have one, the records name
            // associations -1 and -3, as the associations feed numbered them.
            for (; m_at < s.rows.size(); ++m_at) {
                const Submission& r = s.rows[m_at];
                if (!r.hasOutcome())
                    continue;
                record.line = r.line;
                const QStringList texts = r.texts.isEmpty() ? QStringList() : r.texts.split(QChar(0x1F));
                // The texts are split once for four values. Part 0 is the empty text before the
                // first mark, hence the 1 +; value() gives an empty string if there are no texts.
                record.fields = {numberOf(m_at), iso(r.answerDate), r.answer, texts.value(1 + Submission::Fee),
                                 texts.value(1 + Submission::FeeCurrency), texts.value(1 + Submission::Payment),
                                 texts.value(1 + Submission::PaymentCurrency), iso(r.paidOn)};
                ++m_at;
                return true;
            }
            return false;
        }
        return false;
    }

    // yyyy-MM-dd, made by hand: QDate::toString formats through printf,
    // which costs more than the rest of a record.
    static QString iso(const QDate& date)
    {
        // The digits below hold for years of four places. An invalid date gives an empty string,
        // that is a field without a date, and other years go the slower way through Qt.
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            return date.isValid() ? date.toString(Qt::ISODate) : QString();
        int y, m, d;
        date.getDate(&y, &m, &d);
        // Each place is cut out by division: for 2024, 2024 / 1000 is 2, 2024 / 100 % 10 is 0,
        // 2024 / 10 % 10 is 2 and 2024 % 10 is 4.
        const char16_t text[10] = {char16_t('0' + y / 1000), char16_t('0' + y / 100 % 10), char16_t('0' + y / 10 % 10), char16_t('0' + y % 10),
                                   u'-', char16_t('0' + m / 10), char16_t('0' + m % 10), u'-', char16_t('0' + d / 10), char16_t('0' + d % 10)};
        return QString(reinterpret_cast<const QChar*>(text), 10);
    }

    // The feed's own number of a submission, which its outcome names.
    static QString numberOf(qsizetype row) { return QString::number(-(row + 1)); }

private:
    std::shared_ptr<const SheetRows> m_rows;
    FeedKind m_kind;
    // The next entry to look at in the list this kind walks through: markets, works or
    // submissions.
    qsizetype m_at = 0;
};

// A currency as a sheet writes it: a code, or a sign.
std::optional<QString> currencyOf(QString text)
{
    text = text.trimmed();
    static const QList<QPair<QString, QString>> signs = {
        {QStringLiteral("US$"), QStringLiteral("USD")}, {QStringLiteral("CA$"), QStringLiteral("CAD")}, {QStringLiteral("C$"), QStringLiteral("CAD")},
        {QStringLiteral("AU$"), QStringLiteral("AUD")}, {QStringLiteral("A$"), QStringLiteral("AUD")},  {QStringLiteral("NZ$"), QStringLiteral("NZD")},
        {QStringLiteral("$"), QStringLiteral("USD")},   {QStringLiteral("£"), QStringLiteral("GBP")},   {QStringLiteral("€"), QStringLiteral("EUR")},
        {QStringLiteral("¥"), QStringLiteral("JPY")},   {QStringLiteral("₹"), QStringLiteral("INR")},   {QStringLiteral("kr"), QStringLiteral("SEK")},
    };
    // The whole text is compared with each sign, so "$" doesn't catch "C$" and the order of the
    // list is free.
    for (const auto& [sign, code] : signs)
        if (text.compare(sign, Qt::CaseInsensitive) == 0)
            return code;
    // Any three letters pass as a code and are put in capitals, "usd" becoming "USD"; whether such
    // a currency exists isn't asked here.
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{3}$"));
    if (code.match(text).hasMatch())
        return text.toUpper();
    return std::nullopt;
}

// An amount as a sheet shows it ("25", "12.50", "$25.00", "€12,50",
// "1,250.00", "25 USD"): the plain number, and the currency its sign or code
// names (or empty). Nothing when it is no amount.
std::optional<QString> amountOf(const Cell& cell, QString* currency)
{
    // Cleared first, so the caller finds no currency left from before on any of the ways out.
    currency->clear();
    if (cell.type == Cell::Type::Number)
        return cell.text;
    QString t = textOf(cell);
    const QString plain = t.toLower();
    // These ways of writing "nothing" give an empty amount, which is accepted; nullopt, further
    // down, refuses the row.
    if (t.isEmpty() || plain == QLatin1String("-") || plain == QLatin1String("none") || plain == QLatin1String("free")
        || plain == QLatin1String("n/a") || plain == QLatin1String("na") || t == QStringLiteral("\u2014"))
        return QString();
    // Three parts: a sign or word in front, the digits with their marks, and a sign or word
    // behind. "25 USD" gives "", "25" and "USD". A minus belongs to the number, and the number has
    // to end in a digit.
    static const QRegularExpression form(QStringLiteral("^([^\\d\\s.,\\-]*)\\s*(-?[\\d.,\\s']*\\d|\\d)\\s*([^\\d\\s.,]*)$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QString before = m.captured(1), after = m.captured(3);
    // A currency on both sides, as in "$25 USD", is refused even if the two agree.
    if (!before.isEmpty() && !after.isEmpty())
        return std::nullopt;
    if (!before.isEmpty() || !after.isEmpty()) {
        const std::optional<QString> c = currencyOf(before.isEmpty() ? after : before);
        if (!c)
            return std::nullopt;
        *currency = *c;
    }
    QString n = m.captured(2);
    // Blanks and apostrophes can only group thousands: "1'250" becomes "1250". They must go before
    // the marks are looked at, as the digits after a comma are counted below.
    n.remove(QLatin1Char(' ')).remove(QLatin1Char('\''));
    const qsizetype comma = n.lastIndexOf(QLatin1Char(',')), dot = n.lastIndexOf(QLatin1Char('.'));
    if (comma >= 0 && dot >= 0) {
        // The later mark is the decimal point; the other groups thousands.
        const QChar group = comma > dot ? QLatin1Char('.') : QLatin1Char(',');
        // In "1.250,50" the comma comes later, so the dot is removed and the comma becomes the
        // point: "1250.50". In "1,250.00" the comma goes and the second replacement finds nothing
        // to do.
        n.remove(group);
        n.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (comma >= 0) {
        // "12,50" is a decimal comma; "1,250" groups thousands.
        if (n.count(QLatin1Char(',')) == 1 && n.size() - comma - 1 <= 2)
            n.replace(QLatin1Char(','), QLatin1Char('.'));
        else
            n.remove(QLatin1Char(','));
    } else if (n.count(QLatin1Char('.')) > 1) {
        // Several dots can't be decimal points, so "1.250.000" becomes "1250000". A single dot is
        // left as the decimal point: "1.250" stays as it is.
        n.remove(QLatin1Char('.'));
    }
    return n;
}

QString quoted(const QString& s) { return QStringLiteral("''") + s + QStringLiteral("''"); }

// Reads the sheet's rows into submissions, finding or creating their
// works and markets; a row the sheet alone refuses is listed.
class RowReader {
public:
    // Loads every work and market from the data before the first row is read, so new ones come
    // after them in the lists. The mapping, the rows and the refusals are held by reference and
    // must outlive the reader.
    RowReader(const SheetMapping& mapping, SheetRows& out, QList<Refusal>& refusals) : m_map(mapping), m_out(out), m_refusals(refusals)
    {
        for (const SheetField f : SheetFields())
            m_column.insert(f, mapping.columnOf(f));
        readWorks();
        readMarkets();
    }

    void read(const SheetRow& row)
    {
        // All reasons against a row are gathered before anything is decided, so the writer sees
        // every fault of a row at once. Until the check of `reasons` further down, nothing in
        // `m_out` is created or changed.
        QStringList reasons;
        if (row.unclosed)
            reasons << QStringLiteral("a quoted value is never closed");
        // Blank cells past the last name are harmless; a value there has no column to belong to,
        // and leaving it out silently would lose it.
        if (row.cells.size() > m_map.header.size()) {
            for (qsizetype c = m_map.header.size(); c < row.cells.size(); ++c)
                if (!row.cells[c].isEmpty()) {
                    reasons << QStringLiteral("it has more values than the first line has names");
                    break;
                }
        }
        const QString title = text(row, SheetField::Title);
        const QString market = text(row, SheetField::Market);
        if (title.isEmpty())
            reasons << QStringLiteral("it has no work title");
        if (market.isEmpty())
            reasons << QStringLiteral("it names no market");
        Submission s;
        s.line = row.line;
        s.sent = date(row, SheetField::Sent, reasons);
        s.answerDate = date(row, SheetField::AnswerDate, reasons);
        s.paidOn = date(row, SheetField::PaidOn, reasons);
        if (Outcomes::AnsweredBeforeSent(s.sent, s.answerDate))
            reasons << QStringLiteral("its answer date (") + CodeMod::ShownDate(s.answerDate) + QStringLiteral(") is before its date sent (")
                           + CodeMod::ShownDate(s.sent) + QStringLiteral("): a market answers a work after it was sent");
        if (const int c = m_column.value(SheetField::Answer); c >= 0) {
            const QString words = textOf(cellAt(row, c));
            if (!words.isEmpty()) {
                const QString plain = PlainWords(words);
                QString answer;
                // The mapping's answer comes first, then a guess for words that the survey didn't
                // gather. An empty answer from either is valid and means that none has come yet.
                if (const auto it = m_map.answers.constFind(plain); it != m_map.answers.constEnd())
                    answer = *it;
                else if (const std::optional<QString> guessed = GuessAnswer(words))
                    answer = *guessed;
                else
                    answer = QString::fromLatin1(RefuseAnswer);
                if (answer == QLatin1String(RefuseAnswer))
                    reasons << quoted(m_map.header.value(c)) + QStringLiteral(" is an answer the mapping takes to none of the program's (") + words + QLatin1Char(')');
                else
                    s.answer = answer;
            }
        }
        QString feeSign, paymentSign;
        const QString fee = amount(row, SheetField::Fee, &feeSign, reasons);
        const QString payment = amount(row, SheetField::Payment, &paymentSign, reasons);
        const QString both = currency(row, SheetField::Currency, reasons);
        const QString feeCurrency = currency(row, SheetField::FeeCurrency, reasons);
        const QString paymentCurrency = currency(row, SheetField::PaymentCurrency, reasons);
        // An amount the outcome would refuse refuses the row here, so that
        // no row is stored without its outcome.
        for (const auto& [field, value] : {std::pair{SheetField::Fee, fee}, std::pair{SheetField::Payment, payment}})
            if (!value.isEmpty() && !Outcomes::NormaliseValue(QStringLiteral("Fee Paid"), value))
                reasons << quoted(m_map.header.value(m_column.value(field))) + QStringLiteral(" is not an amount such as 25 or 12.50 (") + value + QLatin1Char(')');
        // The amount's own currency column comes first, then the shared one, then the sign beside
        // the amount: "$25" with CAD in the Currency column is stored as CAD. Without an amount
        // the currency is dropped.
        const QString feeIn = fee.isEmpty() ? QString() : !feeCurrency.isEmpty() ? feeCurrency : !both.isEmpty() ? both : feeSign;
        const QString paymentIn = payment.isEmpty() ? QString() : !paymentCurrency.isEmpty() ? paymentCurrency : !both.isEmpty() ? both : paymentSign;
        QString notes = text(row, SheetField::Notes);
        const QString genre = text(row, SheetField::Genre);
        const QString words = text(row, SheetField::Words);

        // The work and market, found by name or created.
        int work = -1, marketAt = -1;
        // What a created work or market would refuse refuses the row (not
        // every row of the work).
        auto tooLong = [&](const QString& text, int length, const char* what) {
            if (const int excess = CodeMod::CharacterCount(text) - length; excess > 0)
                reasons << QString::fromLatin1(what) + QStringLiteral(" is too long by ") + CodeMod::Counted(excess, "character", "characters")
                               + QStringLiteral(" (it takes at most ") + QString::number(length) + QLatin1Char(')');
        };
        if (!title.isEmpty()) {
            work = m_works.value(nameKey(title), -1);
            // The lengths matter only for a title not known yet; a work found by name is linked to
            // and its stored title isn't touched.
            if (work < 0) {
                tooLong(title, m_titleLength, "the title of a new work");
                tooLong(genre, m_genreLength, "the genre of a new work");
            }
        }
        if (!market.isEmpty()) {
            marketAt = m_markets.value(nameKey(market), -1);
            if (marketAt < 0)
                tooLong(market, m_marketLength, "the name of a new market");
        }
        // This has to stand before the creating below, or a refused row would leave behind a work
        // or market that no submission uses.
        if (!reasons.isEmpty()) {
            m_refusals << Refusal{row.line, reasons.join(QStringLiteral("; "))};
            return;
        }
        if (work < 0) {
            WorkRef w;
            // The number is the negative of the place in the list, counting from 1: with two works
            // already there, the new one is "-3" at index 2. The minus keeps it apart from the
            // numbers of stored records.
            w.link = QString::number(-(m_out.works.size() + 1));
            w.title = title;
            w.line = row.line;
            work = int(m_out.works.size());
            m_out.works << w;
            // Entered at once, so the next row with this title finds the work and doesn't create
            // it twice.
            m_works.insert(nameKey(title), work);
        }
        if (marketAt < 0) {
            MarketRef m;
            m.link = QString::number(-(m_out.markets.size() + 1));
            m.name = market;
            m.created = true;
            m.line = row.line;
            marketAt = int(m_out.markets.size());
            m_out.markets << m;
            m_markets.insert(nameKey(market), marketAt);
        }
        // The reference is taken after the appending above, which may move the list's entries in
        // memory.
        WorkRef& w = m_out.works[work];
        w.used = true;
        if (w.database.isEmpty()) {
            // A created work gathers its details from all its rows: the earliest date sent, and
            // the first genre and word count that aren't blank. Rows of 5 May and 1 March give 1
            // March.
            if (s.sent.isValid() && (!w.sent.isValid() || s.sent < w.sent))
                w.sent = s.sent;
            if (w.genre.isEmpty())
                w.genre = genre;
            if (w.words.isEmpty())
                w.words = words;
        }
        m_out.markets[marketAt].used = true;
        s.work = work;
        s.market = marketAt;
        // The contact: one of the market's, by name; otherwise the row's
        // contact is kept in its notes.
        const QString contact = text(row, SheetField::Contact);
        if (!contact.isEmpty()) {
            s.contact = contactOf(marketAt, contact);
            if (s.contact < 0)
                notes += (notes.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("Contact: ") + contact;
        }
        // The order is that of Submission::Text: notes, fee, its currency, payment, its currency.
        // It comes after the contact, which may still have added to the notes.
        s.setTexts({notes, fee, feeIn, payment, paymentIn});
        m_out.rows << s;
    }

private:
    const Cell& cellAt(const SheetRow& row, int column) const
    {
        static const Cell empty;
        return column >= 0 && column < row.cells.size() ? row.cells[column] : empty;
    }
    QString text(const SheetRow& row, SheetField f) const { return textOf(cellAt(row, m_column.value(f, -1))); }

    QDate date(const SheetRow& row, SheetField f, QStringList& reasons) const
    {
        const int c = m_column.value(f, -1);
        const Cell& cell = cellAt(row, c);
        // A blank cell is no date and no fault. An invalid date from a filled cell adds a reason,
        // so the two are told apart by `reasons` and not by the result.
        if (cell.isEmpty())
            return QDate();
        const QDate d = readDate(cell, m_map.dateOrders.value(c, DateOrder::Unknown));
        if (!d.isValid())
            reasons << quoted(m_map.header.value(c)) + QStringLiteral(" is not a date (") + textOf(cell) + QLatin1Char(')');
        return d;
    }

    QString amount(const SheetRow& row, SheetField f, QString* sign, QStringList& reasons) const
    {
        const int c = m_column.value(f, -1);
        // A field without a column reads an empty cell, which amountOf takes as no amount, so no
        // reason can arise for it.
        const std::optional<QString> a = amountOf(cellAt(row, c), sign);
        if (!a) {
            reasons << quoted(m_map.header.value(c)) + QStringLiteral(" is not an amount such as 25 or 12.50 (") + textOf(cellAt(row, c)) + QLatin1Char(')');
            return QString();
        }
        return *a;
    }

    QString currency(const SheetRow& row, SheetField f, QStringList& reasons) const
    {
        const int c = m_column.value(f, -1);
        const QString t = textOf(cellAt(row, c));
        if (t.isEmpty())
            return QString();
        const std::optional<QString> code = currencyOf(t);
        if (!code) {
            reasons << quoted(m_map.header.value(c)) + QStringLiteral(" is not a three-letter currency code (") + t + QLatin1Char(')');
            return QString();
        }
        return *code;
    }

    // Every work, Current then Historic, by its title (the first of a title).
    void readWorks()
    {
        // The order settles which work a title shared by several means: one in Current before one
        // in Historic, and among those of one database the lowest Record Number. In both files the
        // table is called Current.
        for (const char* file : {"Current.mdb", "Historic.mdb"}) {
            const QString path = CodeMod::CreateDataFolderPathname(QString::fromLatin1(file));
            if (!QFileInfo(path).isFile())
                continue;
            Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
            Engine::Statement s = db.prepare(QStringLiteral("SELECT [Record Number], [Title] FROM [Current] ORDER BY [Record Number]"));
            while (s.step()) {
                const QString key = nameKey(s.text(1));
                if (key.isEmpty() || m_works.contains(key))
                    continue;
                WorkRef w;
                w.database = QString::fromLatin1(file);
                w.link = QString::number(s.int64(0));
                w.title = s.text(1);
                // The size before appending is the index the work is about to get.
                m_works.insert(key, int(m_out.works.size()));
                m_out.works << w;
            }
        }
    }

    void readMarkets()
    {
        const QString path = CodeMod::CreateDataFolderPathname(QStringLiteral("Markets.mdb"));
        if (!QFileInfo(path).isFile())
            return;
        Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
        Engine::Statement s = db.prepare(
            QStringLiteral("SELECT [Record Number], [Business Name], [E-Mail], [Telephone], [Facsimile] FROM [Markets] ORDER BY [Record Number]"));
        while (s.step()) {
            const QString key = nameKey(s.text(1));
            // Markets without a name can't be matched; of several with the same name the one with
            // the lowest Record Number is kept.
            if (key.isEmpty() || m_markets.contains(key))
                continue;
            MarketRef m;
            m.link = QString::number(s.int64(0));
            m.name = s.text(1);
            m.email = s.text(2);
            m.telephone = s.text(3);
            m.facsimile = s.text(4);
            m_markets.insert(key, int(m_out.markets.size()));
            m_out.markets << m;
        }
    }

    // The market's contact of that name ("First Last", or the last name
    // alone), read once per market; -1 when it has none of the name.
    int contactOf(int market, const QString& name)
    {
        const MarketRef& m = m_out.markets[market];
        // A created market has no contacts in the data yet, and its negative number would find
        // none.
        if (m.created)
            return -1;
        auto it = m_contactsOf.find(market);
        if (it == m_contactsOf.end()) {
            QHash<QString, int> byName;
            const QString path = CodeMod::CreateDataFolderPathname(QStringLiteral("Contacts.mdb"));
            if (QFileInfo(path).isFile()) {
                Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
                // The link is compared as trimmed text, because the market's number is held and
                // bound as a string.
                Engine::Statement s = db.prepare(QStringLiteral("SELECT [Record Number], [First Name], [Last Name], [E-Mail], [Telephone], [Facsimile] "
                                                                "FROM [Contacts] WHERE trim([LinkToMarketsDb]) = ? ORDER BY [Record Number]"));
                s.bind(1, m.link);
                while (s.step()) {
                    ContactRef c;
                    c.link = QString::number(s.int64(0));
                    c.name = s.text(1) + QLatin1Char(' ') + s.text(2);
                    c.email = s.text(3);
                    c.telephone = s.text(4);
                    c.facsimile = s.text(5);
                    const int at = int(m_out.contacts.size());
                    m_out.contacts << c;
                    // Both keys lead to the same contact and the first one entered stays. With Ann
                    // Smith and Bob Smith in that order, "Smith" finds Ann and "Bob Smith" finds
                    // Bob.
                    for (const QString& key : {nameKey(c.name), nameKey(s.text(2))})
                        if (!key.isEmpty() && !byName.contains(key))
                            byName.insert(key, at);
                }
            }
            // Kept even when the market has no contacts, so that Contacts.mdb isn't opened again
            // for each of its rows.
            it = m_contactsOf.insert(market, byName);
        }
        return it->value(nameKey(name), -1);
    }

    const SheetMapping& m_map;
    SheetRows& m_out;
    QList<Refusal>& m_refusals;
    // The column of every field, or -1, looked up once in place of a search through the mapping
    // for each cell.
    QHash<SheetField, int> m_column;
    // From the nameKey of a title or market name to its index in the lists of `m_out`; the two
    // must grow together.
    QHash<QString, int> m_works, m_markets;
    QHash<int, QHash<QString, int>> m_contactsOf;
    const int m_titleLength = lengthOf("Current.mdb", "Title"), m_genreLength = lengthOf("Current.mdb", "Genre"),
              m_marketLength = lengthOf("Markets.mdb", "Business Name");
};

} // namespace

// Does the second reading and works out the whole import without writing. The rows become
// SheetRows, the feeds over these are planned like files, and the four plans are then brought back
// to the lines of the sheet for the counts, the refusals and the preview. If `problem` is set, the
// rest of the plan isn't filled in.
SheetPlan PlanSheet(const QByteArray& bytes, const SheetMapping& mapping, QChar separator)
{
    return withTrail(QStringLiteral("SheetImport.PlanSheet"), QStringLiteral("The spreadsheet's import couldn't be worked out."), [&] {
        SheetPlan plan;
        auto rows = std::make_shared<SheetRows>();
        QList<Refusal> sheetRefusals;
        {
            SheetReader reader(bytes, separator);
            plan.survey.format = reader.format();
            plan.survey.encoding = reader.encoding();
            plan.survey.separator = reader.separator();
            SheetRow row;
            if (!readHeader(reader, row, plan.survey.header)) {
                plan.problem = QStringLiteral("The file holds no rows.");
                return plan;
            }
            plan.survey.headerLine = row.line;
            RowReader read(mapping, *rows, sheetRefusals);
            while (reader.next(row)) {
                ++plan.survey.rows;
                read.read(row);
            }
        }
        // The links to works and markets there already name them as they are.
        NumberMap numbers;
        // The works and markets come with feeds of their own, so links to them are translated
        // through known numbers alone. A record already in the data therefore needs an entry that
        // leads to itself, "12" to 12, while the plans of the feeds add those for "-3" and the
        // like.
        for (const WorkRef& w : std::as_const(rows->works))
            if (!w.database.isEmpty() && w.used)
                numbers[w.database].insert(w.link, w.link.toLongLong());
        for (const MarketRef& m : std::as_const(rows->markets))
            if (!m.created && m.used)
                numbers[QStringLiteral("Markets.mdb")].insert(m.link, m.link.toLongLong());
        for (const WorkRef& w : std::as_const(rows->works))
            plan.newWorks += w.database.isEmpty() && w.used;
        for (const MarketRef& m : std::as_const(rows->markets))
            plan.newMarkets += m.created && m.used;

        // The order is that of the links: associations name markets and works, outcomes name
        // associations. The code below also finds the plans by these positions, so a feed put in
        // between would have to change them.
        QList<ImportFile> files;
        const std::shared_ptr<const SheetRows> shared = rows;
        files.append({TableNamed(QStringLiteral("Markets")), QString(), {}, std::make_shared<SheetFeed>(shared, FeedKind::Markets)});
        files.append({TableNamed(QStringLiteral("Current works")), QString(), {}, std::make_shared<SheetFeed>(shared, FeedKind::Works)});
        files.append({TableNamed(QStringLiteral("Market associations")), QString(), {}, std::make_shared<SheetFeed>(shared, FeedKind::Associations)});
        files.append({TableNamed(QStringLiteral("Outcomes")), QString(), {}, std::make_shared<SheetFeed>(shared, FeedKind::Outcomes)});
        // With `again` false, submissions that are in the data already are left out, so a sheet
        // that has grown since can be imported once more.
        plan.plans = PlanImports(files, QChar(), false, numbers);
        // A plan that can't be made at all ends the work here, before the plans are picked out by
        // position.
        for (const ImportPlan& p : std::as_const(plan.plans))
            if (!p.notCsv.isEmpty()) {
                plan.problem = p.notCsv;
                return plan;
            }
        const ImportPlan &works = plan.plans[1], &associations = plan.plans[2], &outcomes = plan.plans[3];

        // One line per row of the sheet: its refusals, in the order the
        // records are made (a row whose submission is refused says nothing
        // of its outcome).
        QMap<int, QStringList> refused;
        for (const Refusal& r : std::as_const(sheetRefusals))
            refused[r.line] << r.reason;
        // The first three plans are markets, works and associations; the outcomes are handled
        // apart below.
        for (int p = 0; p < 3; ++p)
            for (const Refusal& r : std::as_const(plan.plans[p].refusals))
                refused[r.line] << r.reason;
        QSet<int> outcomeRefused;
        for (const Refusal& r : std::as_const(outcomes.refusals)) {
            outcomeRefused.insert(r.line);
            // Refusing a submission takes its outcome along, so the outcome's own reason is shown
            // just for lines that have no other.
            if (!refused.contains(r.line))
                refused[r.line] << r.reason;
        }
        // QMap keeps its keys in order, so the refusals come out by line although they were
        // gathered plan by plan.
        for (auto it = refused.constBegin(); it != refused.constEnd(); ++it)
            plan.refusals << Refusal{it.key(), it.value().join(QStringLiteral("; "))};
        const QSet<int> outcomeThere(outcomes.there.begin(), outcomes.there.end());
        QSet<int> withOutcome;
        for (const Submission& r : std::as_const(rows->rows))
            if (r.hasOutcome())
                withOutcome.insert(r.line);
        for (const int line : associations.there) {
            // Such a line is among the refusals already and would otherwise be reported twice.
            if (outcomeRefused.contains(line))
                continue;
            // A row of an earlier import: its submission is there; an
            // outcome neither there nor refused is new (an answer added since).
            if (withOutcome.contains(line) && !outcomeThere.contains(line))
                ++plan.outcomesAdded;
            else
                plan.there << line;
        }
        plan.submissions = associations.goodRows;
        plan.outcomes = outcomes.goodRows;
        // The works whose Submitted will take a date: created ones, and
        // found ones whose field is empty now.
        if (const QHash<qint64, QDate> dates = submittedDates(*rows, works, associations, outcomes); !dates.isEmpty()) {
            // Uses the same function as the writing in afterStored, so the number shown follows
            // the same rules as the import.
            QSet<qint64> created;
            for (const WorkRef& w : std::as_const(rows->works))
                if (w.database.isEmpty() && w.used)
                    created.insert(works.given.value(w.link));
            Engine::Database db(CodeMod::CreateDataFolderPathname(QStringLiteral("Current.mdb")), Engine::Database::OpenMode::ReadOnly);
            Engine::Statement submitted = db.prepare(QStringLiteral("SELECT [Submitted] FROM [Current] WHERE [Record Number] = ?"));
            for (auto it = dates.constBegin(); it != dates.constEnd(); ++it) {
                // A created work isn't in the database yet, so asking for it would find no row and
                // leave it uncounted. A found work counts if its record exists and the field is
                // empty.
                if (!created.contains(it.key())) {
                    submitted.bind(1, it.key());
                    const bool empty = submitted.step() && SubmittedField::IsEmpty(submitted.value(0));
                    // The statement is used again for the next work, so it is reset before another
                    // number is bound.
                    submitted.reset();
                    if (!empty)
                        continue;
                }
                ++plan.worksMarked;
            }
        }

        // The preview: the first submissions as stored, with their outcomes.
        QHash<QString, QString> titles; // by the work's Record Number
        // The preview's associations hold translated links, so a created work is entered under the
        // number its plan gave it, not under its negative one.
        for (const WorkRef& w : std::as_const(rows->works))
            if (w.used)
                titles.insert(w.database.isEmpty() ? QString::number(works.given.value(w.link)) : w.link, w.title);
        // The outcome is matched to its association by line. The pointers lead into plan.plans,
        // which must not change while they are in use.
        QHash<int, const ImportPlan::Row*> outcomeOf;
        for (const ImportPlan::Row& r : outcomes.preview)
            outcomeOf.insert(r.line, &r);
        const Table& outcomesTable = *outcomes.table;
        auto outcomeValue = [&](const ImportPlan::Row* o, const QString& field) {
            if (!o)
                return QString();
            // The column is looked up by its stored name, so this doesn't depend on the order of
            // the outcomes table's columns. Dates are stored as YYYY-MM-DD and turned into the
            // form the program shows.
            for (qsizetype c = 0; c < outcomesTable.columns.size(); ++c)
                if (outcomesTable.columns[c].field.name == field) {
                    const QString v = o->values.value(c).toString();
                    return outcomesTable.columns[c].field.type == dbDate ? CodeMod::ShownDate(QDate::fromString(v, Qt::ISODate)) : v;
                }
            return QString();
        };
        for (const ImportPlan::Row& a : associations.preview) {
            const ImportPlan::Row* o = outcomeOf.value(a.line);
            SheetPreviewRow p;
            p.line = a.line;
            // The numbers are places in the associations table: 0 the date, 1 the market's name, 2
            // the contact, 6 the minutiae, 7 the link to the work, from which the title is found.
            // A submission without an outcome in the preview gets blanks for it.
            p.values << titles.value(a.values.value(7).toString()) << a.values.value(1).toString()
                     << CodeMod::ShownDate(QDate::fromString(a.values.value(0).toString(), Qt::ISODate)) << a.values.value(2).toString()
                     << outcomeValue(o, QStringLiteral("Answer")) << outcomeValue(o, QStringLiteral("Answer Date"))
                     << outcomeValue(o, QStringLiteral("Fee Paid")) << outcomeValue(o, QStringLiteral("Fee Currency"))
                     << outcomeValue(o, QStringLiteral("Payment Received")) << outcomeValue(o, QStringLiteral("Payment Currency"))
                     << outcomeValue(o, PaidOnField) << a.values.value(6).toString();
            plan.preview << p;
        }
        return plan;
    });
}

ImportResult ApplySheet(const SheetPlan& plan, const std::function<void()>& beforeFirstWrite)
{
    // The feeds inside the plans keep the rows read by PlanSheet alive, so the sheet isn't needed
    // again although ApplyImports plans afresh within its transaction.
    return ApplyImports(plan.plans, beforeFirstWrite);
}

} // namespace Exchange
