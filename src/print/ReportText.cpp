/*
 * Composes the plain text of a record report and hands it on in pieces, with no window involved. A
 * ReportComposer is built where the settings may be read: it fixes the banner and turns the ticked
 * kinds into LinkedQuery values. compose() can then run on a worker, where LinkedRecords reads the
 * linked rows of many records with one query per kind, and the main rows come from the caller's
 * texts or from the source table. Pieces go out in record order through a callback, and the stop
 * question, if given, is asked before each of them.
 */
#include "print/ReportText.h"

#include "base/CfgTable.h"
#include "engine/Engine.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "grid/RecordSet.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <future>

namespace Printing {

namespace {

const QString Rule(28, QLatin1Char('='));

// Where one kind of linked record is stored and how the report heads it. The first fields of the
// table, as many as columns says, are shown; element 0 of the cfg setting names its sort field.
struct LinkedTable {
    const char* file;
    const char* table;
    const char* linkField;
    Cfg cfg;
    int columns;
    const char* banner;
};

// Indexes by the enum's value, so the rows below must stay in the order in which Linked declares
// its kinds; a new kind needs its row at the same place.
const LinkedTable& tableOf(Linked kind)
{
    static const LinkedTable tables[] = {
        {"MktAssoc.mdb", "MktAssoc", "LinkToCurrentDb", Cfg::MktAssoc, 7, "  MARKET-ASSOCIATION"},
        {"ResAssoc.mdb", "ResAssoc", "LinkToCurrentDb", Cfg::ResAssoc, 5, "  RESOURCE-ASSOCIATION"},
        {"Contacts.mdb", "Contacts", "LinkToMarketsDb", Cfg::Contacts, 11, "  CONTACT-ASSOCIATION"},
    };
    return tables[static_cast<int>(kind)];
}

} // namespace

// The texts start with two spaces because they follow the rule on the same line. A number outside
// 1 to 6 throws, and frmPrint::DisplayForm calls this just for that check.
QString BannerText(int recordType)
{
    switch (recordType) {
    case Works: return QStringLiteral("  MANUSCRIPT");
    case MarketAssociations: return QStringLiteral("  MARKET-ASSOCIATION");
    case ResourceAssociations: return QStringLiteral("  RESOURCE-ASSOCIATION");
    case Markets: return QStringLiteral("  MARKET");
    case Contacts: return QStringLiteral("  CONTACT");
    case Resources: return QStringLiteral("  RESOURCE");
    default: throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
    }
}

// The position in this list is also the index of the check box in frmPrint, which has two boxes,
// so a type can have at most two kinds.
QList<Linked> LinkedKinds(int recordType)
{
    if (recordType == Works)
        return {Linked::MarketAssociations, Linked::ResourceAssociations};
    if (recordType == Markets)
        return {Linked::Contacts};
    return {};
}

QString LinkedCaption(Linked kind)
{
    switch (kind) {
    case Linked::MarketAssociations: return QStringLiteral("Market-Associations");
    case Linked::ResourceAssociations: return QStringLiteral("Resource-Associations");
    case Linked::Contacts: return QStringLiteral("Contact-Associations");
    }
    return {};
}

// Differs from LinkedKinds: contacts and resources have no linked section in their report, yet the
// captions of their association table still count towards the tab stop's width.
QList<Linked> TabStopGrids(int recordType)
{
    switch (recordType) {
    case Works: return {Linked::MarketAssociations, Linked::ResourceAssociations};
    case Markets: return {Linked::Contacts};
    case Contacts: return {Linked::MarketAssociations};
    case Resources: return {Linked::ResourceAssociations};
    default: return {};
    }
}

QStringList LinkedCaptions(Linked kind)
{
    const LinkedTable& t = tableOf(kind);
    const QList<Views::FieldInfo> fields =
        Views::RecordSet::TableFields(CodeMod::CreateDataFolderPathname(QString::fromLatin1(t.file)), QString::fromLatin1(t.table));
    QStringList captions;
    // A table with fewer fields than the count gives a shorter list, not an index error.
    for (int i = 0; i < t.columns && i < fields.size(); ++i)
        captions << fields[i].name;
    return captions;
}

LinkedQuery LinkedQuery::of(Linked kind)
{
    const LinkedTable& t = tableOf(kind);
    LinkedQuery q;
    q.path = CodeMod::CreateDataFolderPathname(QString::fromLatin1(t.file));
    const QString table = QString::fromLatin1(t.table);
    const QList<Views::FieldInfo> fields = Views::RecordSet::TableFields(q.path, table);
    const QList<Views::FieldInfo> shown = fields.mid(0, t.columns);
    for (const Views::FieldInfo& f : shown) {
        q.captions << f.name;
        q.types << f.type;
    }

    // One read for every record: the links are text fields holding the
    // record's number, matched against the list of numbers, in the
    // table's sort order (its grid's sort field), ties by the row.
    QString sortField = state().cfg(t.cfg, 0);
    // A sort field named in the settings but not found in the table can't be sorted by, so the
    // default takes its place. Names are compared without regard to case.
    bool sortKnown = false;
    for (const Views::FieldInfo& f : fields)
        sortKnown = sortKnown || f.name.compare(sortField, Qt::CaseInsensitive) == 0;
    if (!sortKnown)
        sortField = QString::fromLatin1(cfgInfo(t.cfg).sortDefault);
    QStringList columns;
    for (const Views::FieldInfo& f : shown)
        columns << Engine::quoteIdentifier(f.name);
    const QString link = Engine::quoteIdentifier(QString::fromLatin1(t.linkField));
    // The link comes first, so shown field i is result column i + 1. Passing the owners as one
    // JSON parameter keeps the SQL the same for eight records or thousands.
    q.sql = QStringLiteral("SELECT ") + link + QStringLiteral(", ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
          + Engine::quoteIdentifier(table) + QStringLiteral(" WHERE ") + link + QStringLiteral(" IN (SELECT value FROM json_each(?))")
          + Engine::orderByClause(sortField) + QStringLiteral(", rowid");
    return q;
}

// Reads the linked rows of the given records in one pass and keeps their finished lines. With no
// record numbers the database isn't opened and appendLinesOf finds nothing.
LinkedRecords::LinkedRecords(const LinkedQuery& query, const QList<qint64>& recordNumbers) : m_captions(query.captions)
{
    if (recordNumbers.isEmpty())
        return;
    QJsonArray numbers;
    // Sent as texts because the link field is text: 12 and 40 go as ["12","40"].
    for (qint64 n : recordNumbers)
        numbers.append(QString::number(n));
    Engine::Database db(query.path, Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s = db.prepare(query.sql);
    s.bind(1, QString::fromUtf8(QJsonDocument(numbers).toJson(QJsonDocument::Compact)));
    const int shown = int(m_captions.size());
    while (s.step()) {
        // The link holds the owner's number as text; the engine reads it as a
        // number (a link that isn't one names no record and is left out).
        const qint64 owner = s.int64(0);
        if (owner <= 0)
            continue;
        QString& block = m_text;
        const qsizetype start = block.size();
        for (int i = 0; i < shown; ++i) {
            block += m_captions[i];
            block += QLatin1Char('\t');
            if (query.types[i] == dbText)
                AppendReportValue(block, s.text(i + 1));
            else
                AppendReportValue(block, Views::RecordSet::reportText(s.value(i + 1), query.types[i]));
            block += QLatin1Char('\n');
        }
        // A position and a length are kept, not a view, because m_text may move in memory as later
        // rows are added.
        m_rows.push_back(Row{owner, start, block.size() - start});
    }
    // Rows arrive in the table's sort order with their owners mixed; sorting by owner brings an
    // owner's rows together for the binary search. It must be stable: owners 7, 3, 7 become 3, 7,
    // 7 with the two rows of 7 still in the order read.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.owner < b.owner; });
}

bool LinkedRecords::appendLinesOf(qint64 recordNumber, QString& out) const
{
    // Finds the first row of this owner; the loop below then runs until the owner changes.
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), recordNumber, [](const Row& r, qint64 n) { return r.owner < n; });
    if (it == m_rows.end() || it->owner != recordNumber)
        return false;
    for (bool first = true; it != m_rows.end() && it->owner == recordNumber; ++it, first = false) {
        if (!first) {
            out += Rule;
            out += QLatin1Char('\n');
        }
        out += QStringView(m_text).mid(it->start, it->length);
    }
    return true;
}

// Appends first and then replaces in place, so the value keeps its length and the text already in
// out isn't scanned. A carriage return and line feed inside a value therefore become two spaces.
void AppendReportValue(QString& out, QStringView value)
{
    const qsizetype from = out.size();
    out += value;
    QChar* c = out.data() + from;
    for (QChar* end = out.data() + out.size(); c != end; ++c)
        if (c->unicode() < 0x20 || (c->unicode() >= 0x7F && c->unicode() < 0xA0) || c->unicode() == QChar::LineSeparator
            || c->unicode() == QChar::ParagraphSeparator)
            *c = QLatin1Char(' ');
}

QString ReportValue(const QString& value)
{
    QString out;
    AppendReportValue(out, value);
    return out;
}

namespace {
// compose() reads the hook on its own thread without a lock, so set it while no report is being
// composed.
ReportComposer::PieceHook& pieceHook()
{
    static ReportComposer::PieceHook hook;
    return hook;
}
} // namespace

void ReportComposer::SetPieceHookForTesting(PieceHook hook) { pieceHook() = std::move(hook); }

// m_input is declared before m_banner and so is filled first; the banner must be taken from it,
// not from the parameter, which has been moved from. The two linked lists are filled together and
// share an index.
ReportComposer::ReportComposer(ReportInput input) : m_input(std::move(input)), m_banner(BannerText(m_input.recordType))
{
    for (Linked kind : m_input.linked) {
        m_linked << LinkedQuery::of(kind);
        m_linkedBanners << QString::fromLatin1(tableOf(kind).banner);
    }
}

void ReportComposer::compose(const std::function<void(ReportPiece&&)>& piece, const std::function<bool()>& stop) const
{
    const int total = recordCount();
    auto writeColumns = [](QString& out, const QStringList& captions, const QStringList& texts) {
        for (int c = 0; c < captions.size(); ++c) {
            out += captions[c];
            out += QLatin1Char('\t');
            // A record that wasn't found has no texts: its captions are still written, with
            // nothing after the tab.
            if (c < texts.size())
                AppendReportValue(out, texts[c]);
            out += QLatin1Char('\n');
        }
    };
    // The linked records of records [from, to), read for them alone.
    auto readLinked = [this](int from, int to) {
        std::vector<LinkedRecords> linked;
        const QList<qint64> numbers = m_input.recordNumbers.mid(from, to - from);
        for (const LinkedQuery& q : m_linked)
            linked.emplace_back(q, numbers);
        return linked;
    };
    auto writeRange = [&](int from, int to, const std::vector<LinkedRecords>& linked) {
        for (int r = from; r < to;) {
            if (stop && stop())
                return false;
            ReportPiece p;
            // The range's end caps a piece: 1000 records go out as pieces ending at 8, 408, 808
            // and 1000.
            const int end = std::min(to, r == 0 ? FirstPieceRecords : r + PieceRecords);
            QList<qint64> toRead;
            // Records given without texts are gathered and read in one go per piece; one without a
            // positive number can't be looked up.
            for (int k = r; k < end; ++k)
                if (m_input.rows[k].isEmpty() && m_input.recordNumbers.value(k, -1) > 0)
                    toRead << m_input.recordNumbers[k];
            const QHash<qint64, QStringList> read =
                toRead.isEmpty() ? QHash<qint64, QStringList>()
                                 : Views::RecordSet::ReadReportTexts(m_input.sourcePath, m_input.sourceTable, m_input.sourceFields, toRead);
            for (; r < end; ++r) {
                p.recordStarts << p.text.size();
                p.text += QStringLiteral("\n \n \n");
                p.text += Rule + m_banner + QLatin1Char('\n');
                const QStringList& given = m_input.rows[r];
                writeColumns(p.text, m_input.captions,
                             given.isEmpty() ? read.value(m_input.recordNumbers.value(r, -1)) : given);
                for (size_t k = 0; k < linked.size(); ++k) {
                    p.text += Rule + m_linkedBanners[int(k)] + QLatin1Char('\n');
                    // A record without a number is asked for as -1. The rows kept have an owner
                    // above 0, so it gets NONE.
                    if (!linked[k].appendLinesOf(m_input.recordNumbers.value(r, -1), p.text))
                        p.text += QStringLiteral("NONE \n");
                }
            }
            p.records = r;
            piece(std::move(p));
            if (pieceHook())
                pieceHook()(r, stop ? stop : [] { return false; });
        }
        return true;
    };
    // The rest's linked records are read beside the first piece's, which
    // then comes without waiting for them.
    const int first = std::min(total, FirstPieceRecords);
    // If the first piece throws, this future's destructor waits for the read to end, so that
    // thread can't outlive the composer it uses.
    std::future<std::vector<LinkedRecords>> rest;
    if (first < total && !m_linked.isEmpty())
        rest = std::async(std::launch::async, readLinked, first, total);
    const bool going = writeRange(0, first, readLinked(0, first));
    if (rest.valid()) {
        // The read is collected even when the first piece was stopped; its rows are then dropped.
        const std::vector<LinkedRecords> linked = rest.get(); // its error, if any, is raised here
        if (going)
            writeRange(first, total, linked);
    } else if (going && first < total) {
        writeRange(first, total, {});
    }
}

QString ComposeReport(const ReportInput& input)
{
    QString out;
    ReportComposer(input).compose([&](ReportPiece&& p) { out += p.text; });
    return out;
}

// Rounds up to a whole pixel: a widest caption of 83.2 and five spaces of 20 give 104. A list
// without captions counts as the five spaces alone, and no lists at all give 0.
double TabStopPixels(const QFont& font, const QList<QStringList>& captionLists)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QStringList& captions : captionLists) {
        double w = 0;
        for (const QString& caption : captions)
            w = std::max(w, metrics.horizontalAdvance(caption));
        widest = std::max(widest, w + metrics.horizontalAdvance(QString(5, QLatin1Char(' '))));
    }
    return std::ceil(widest);
}

} // namespace Printing
