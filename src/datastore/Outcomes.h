#pragma once
// The outcomes of submissions: what came of a work sent to a market (the
// answer, its date, a fee paid and a payment received).
//
// They live in MktAssoc.mdb beside the associations, in a table of their own
// ("Outcomes"). Every market association is a submission with an outcome of
// its own: the association's table carries a "Record Number" (an INTEGER
// PRIMARY KEY AUTOINCREMENT, so the engine gives one to every row, whoever
// inserts it, keeps it through VACUUM and never gives it again) and an
// outcome names its association by that number (LinkToMktAssocDb), never by
// the work, market and date, which two submissions may share. A trigger on
// the associations takes a deleted association's outcome with it
// (docs/outcomes.md).
//
// A data file of an earlier layout (the associations' table alone, or
// outcomes named by work, market and date, or tables of an earlier
// definition: shorter fields, six answers, no payment date) is upgraded
// once, in place, by `CreateLayout`: at start-up inside the one transaction
// of the whole data folder (DataLayout.h), or alone (`Upgrade`).
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "datastore/Schema.h"

namespace Engine {
class Database;
class Statement;
}

namespace Outcomes {

inline constexpr const char* DatabaseFile = "MktAssoc.mdb";
inline constexpr const char* Table = "Outcomes";
// The associations in the order they were sent (for Out Now).
inline constexpr const char* DateIndex = "MktAssoc by date";
// The associations market by market (for the market statistics).
inline constexpr const char* MarketIndex = "MktAssoc by market";
// The associations work by work (the associations window of a work, the
// guard, the acceptance cascade and the works' figures).
inline constexpr const char* WorkIndex = "MktAssoc by work";
// The associations' own number (the last column of their table; no record
// set shows it, Schema::ProgramColumnOf) and the outcome's link to it.
inline constexpr const char* NumberField = "Record Number";
inline constexpr const char* LinkField = "LinkToMktAssocDb";
// Every association with its outcome (a view): the outcome's seven fields,
// then the association's fields, then "rowid" (the association's Record
// Number). Editing an outcome field through it records the outcome (a
// trigger).
inline constexpr const char* View = "Submissions";
inline constexpr int ViewOutcomeFieldCount = 7;

// The fields of the outcomes' table, in order: the association's number
// (LinkToMktAssocDb, the table's INTEGER PRIMARY KEY: one outcome per
// association), then "Answer Date", "Answer", "Fee Paid", "Fee Currency",
// "Payment Received", "Payment Currency", "Paid On" (the day the payment
// came, "yyyy-MM-dd" text, '' for none: a file of an earlier layout had no
// such field, and each of its outcomes gets '').
QList<FieldDef> Fields();
inline constexpr const char* PaidOnField = "Paid On";
inline constexpr int KeyFieldCount = 1;
// The fields of the outcomes' table of the earlier layout, which named an
// outcome's association by its work, market and date sent: those three,
// then the six above (without "Paid On").
QList<FieldDef> EarlierFields();
// Where the upgrade keeps outcomes of the earlier layout that no association
// showed (their work, market and date match none): as they were.
inline constexpr const char* UnmatchedTable = "Outcomes without an association";

// The answers a market can give, in the order offered: the final ones,
// then those that are no decision yet.
QStringList Answers(); // "Accepted", "Rejected", "Withdrawn", ..., "Shortlisted", "On hold"
inline constexpr const char* Accepted = "Accepted";
inline constexpr const char* Rejected = "Rejected";
inline constexpr const char* Withdrawn = "Withdrawn";
inline constexpr const char* Shortlisted = "Shortlisted";
inline constexpr const char* OnHold = "On hold";
// The answers that are no decision: a submission with one of them (or with
// no answer) is still out (Out Now, the guard, the acceptance cascade) and
// counts as undecided in the statistics.
QStringList UndecidedAnswers(); // "", "Shortlisted", "On hold"
// True for an answer that decides the submission (any of Answers() but the
// undecided ones); false for "", "Shortlisted", "On hold" and any text that
// isn't an answer. Every place that asks whether a submission is still
// out asks this (or FinalAnswerSql, its SQL form).
bool IsFinal(const QString& answer);
// An SQL condition true when `column` (an [Answer] column, NULL allowed)
// holds a final answer: "coalesce(col, '') NOT IN ('', 'Shortlisted', 'On hold')".
QString FinalAnswerSql(const QString& column);
// The final answers of Answers(), in its order.
QStringList FinalAnswers();

// A market answers a work after it was sent: an answer dated before its
// submission's date sent is refused, where it is typed and where it is
// imported. (The same day is allowed; a missing date allows anything.)
inline constexpr const char* AnswerAfterSentRule = "A market answers a work after it was sent:  the answer date can't be before the date sent.";
inline bool AnsweredBeforeSent(const QDate& sent, const QDate& answered)
{
    return sent.isValid() && answered.isValid() && answered < sent;
}

// The currency an amount takes when none is given: the system locale's
// ISO code ("USD").
QString DefaultCurrency();

// A reader of the whole associations' table (Out Now, the statistics) reads
// the file's pages through a memory map instead of a read call per page:
// about three times faster at a million rows. Only for connections that
// read; maintenance never runs while one is open.
void ReadThroughMemoryMap(Engine::Database& db);

// True when the file holds the numbered associations, the outcomes' table
// named by those numbers and the view (the present layout).
bool IsUpgraded(Engine::Database& db);
// Upgraded and with every part of the present layout (indexes, triggers).
bool IsWhole(Engine::Database& db);
// Whether the associations' table of `db` has its Record Number.
bool HasNumbers(Engine::Database& db);
bool IsUpgraded(const QString& path);
// True when the file at `path` is of the earlier layout and can be written.
// Opens it for writing, so that a transaction cut short (an upgrade killed
// half way) is rolled back first.
bool NeedsUpgrade(const QString& path);

// Brings `db` to the present layout, inside the caller's transaction: the
// associations' table rebuilt with a Record Number (each row numbered by
// its rowid, in order), the outcomes of the earlier layout given to every
// association that showed them (two rows of one work, market and date each
// keep a copy; those no row showed go to UnmatchedTable), then whatever the
// present layout has and `db` lacks (the outcomes' table, the indexes, the
// triggers, the view). Used by the upgrade and by a repair that rebuilds
// MktAssoc.mdb.
void CreateLayout(Engine::Database& db);

// Upgrades the file at `path` (MktAssoc.mdb of an earlier layout) in place
// in one transaction. Returns false, changing nothing, when it is upgraded
// already. Raises QbxError when the file can't be opened or written.
bool Upgrade(const QString& path);
// Tests: called inside the upgrade's transaction, after the layout was
// made and before it is committed.
void SetUpgradeHookForTesting(std::function<void()> hook);

// The check of a value typed into an outcome field (by its name): the text
// in its stored form (an answer spelled as in the list, whatever its case;
// an amount without spaces, "." as its point; a currency in capitals), or
// nothing when the field can't take it; `why` then says so in words. Dates
// and lengths are the grid's usual checks.
std::optional<QString> NormaliseValue(const QString& field, const QString& text, QString* why = nullptr);
// The same for a value the writer types in a grid: an amount may take the
// locale's decimal separator as its point ("12,50" under de_DE), and "." as
// well unless the locale groups thousands with "."; no other mark (no group
// separator) is taken. Stored with "." as its point.
std::optional<QString> NormaliseTypedValue(const QString& field, const QString& text, QString* why = nullptr);

// The currency field of an amount field ("Fee Paid" -> "Fee Currency"), or
// an empty text for any other field. An amount given without its currency
// takes DefaultCurrency().
QString CurrencyFieldOf(const QString& amountField);

struct Submission {
    qint64 number = 0; // the association's Record Number
    QString work;      // LinkToCurrentDb
    QString market;    // LinkToMarketsDb
    QDate sent;        // "Date " (may be null)
};

struct Outcome {
    QDate answerDate;
    QString answer;
    QString feePaid;         // a decimal amount as typed ("12.50"), or empty
    QString feeCurrency;
    QString paymentReceived;
    QString paymentCurrency;
    QDate paidOn = {};       // the day the payment came; null for none (may be left out of an initializer)
    bool operator==(const Outcome&) const = default;
};

// The outcome recorded for the association of that Record Number, if any.
std::optional<Outcome> Read(Engine::Database& db, qint64 association);
// The Record Numbers of the market associations of the submission's work,
// market and date sent (`number` aside), in order: the rows an outcome of
// the earlier layout belonged to, each of them (the upgrade's rule). An
// empty link matches a link stored empty or not at all.
QList<qint64> AssociationsOf(Engine::Database& db, const Submission& submission);
// Records (replaces) the association's outcome; an outcome with nothing in
// it removes the row.
void Write(Engine::Database& db, qint64 association, const Outcome& o);
// The outcome in words, for a box ("Rejected on 01/05/2027, fee paid 25 USD"),
// the date in the writer's order.
QString Describe(const Outcome& o);

// A submission without an answer (no outcome, or one without an answer).
struct OutRow {
    Submission submission;
    QString title;  // the work's title (Current or Historic), empty when gone
    QString market; // the association's Business Name
    int daysOut = -1; // today minus the date sent; -1 without a date
};
// Every submission without an answer in the data folder's files, the longest
// out first (those without a date last); one row per association. `today` is the program's clock
// (CodeMod::Today()). Raises QbxError when a file can't be read.
QList<OutRow> OutNow(const QString& dataFolder, const QDate& today);

// The same list a piece at a time, for a window that shows the first rows
// at once: each piece reads on from the last date sent it returned, with
// no lock on the files kept between pieces (the dated submissions come off
// the associations' date index in order; those without a date, fewer,
// come last in one piece).
class OutNowReader {
public:
    OutNowReader(const QString& dataFolder, const QDate& today);
    ~OutNowReader();
    OutNowReader(const OutNowReader&) = delete;
    OutNowReader& operator=(const OutNowReader&) = delete;
    // At least `count` more rows (the rest of the last date's rows with
    // them), fewer at the end, none once at the end.
    QList<OutRow> next(int count);
    bool atEnd() const { return m_phase == Phase::Done; }

private:
    enum class Phase { Dated, Undated, Done };
    QList<OutRow> read(Engine::Statement& st, int count, bool dated);
    std::unique_ptr<Engine::Database> m_db;
    QString m_select;
    QString m_answered;
    QDate m_today;
    QVariant m_after; // the stored date of the last dated row returned
    Phase m_phase = Phase::Dated;
};

// What the writer should know before sending `work` to `market` again: its
// submissions there that have no answer yet, and those refused (one per
// association).
struct Earlier {
    QDate sent;
    QString marketName;
    QString answer;   // empty or undecided (IsFinal false): no decision yet
    QDate answerDate; // for a refusal
};
QList<Earlier> EarlierSubmissions(Engine::Database& db, const QString& work, const QString& market);
// The question for the guard, one line per earlier submission ("already sent
// to X on date, no answer yet" / "refused on date"), or an empty text when
// there is nothing to ask.
QString GuardText(const QList<Earlier>& earlier);

// The acceptance cascade: the work's other submissions without an answer
// (every association but `accepted`), with the market's name and the
// association's e-mail address, oldest first.
struct Outstanding {
    Submission submission;
    QString marketName;
    QString email;
};
QList<Outstanding> OtherUnanswered(Engine::Database& db, const Submission& accepted);
// Records "Withdrawn" on `day` for each submission, keeping its amounts.
void MarkWithdrawn(Engine::Database& db, const QList<Submission>& submissions, const QDate& day);
// The words of a withdrawal ("Dear <market>, ... withdraw <title>, which I
// sent to you on <date> ..."), the same in the e-mail and the letter.
QString WithdrawalText(const Outstanding& o, const QString& title);
// The "mailto:" address of a withdrawal e-mail to a market.
QUrl WithdrawalMail(const Outstanding& o, const QString& title);

} // namespace Outcomes
