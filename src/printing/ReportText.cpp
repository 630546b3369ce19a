/*
 * Builds the text of a record report and the measurements needed to lay it out. One fixed table
 * ties each kind of linked record to its database file, link field, column count and banner, and
 * both the caption lookup and the bulk read go through it. Composing first loads the linked rows
 * of each requested kind for the whole set of record numbers, then walks the records in order and
 * takes each one's rows from memory. Values pass through a control-character filter on their way
 * into the text, which keeps the tab between caption and value the only one the composer writes on
 * a line.
 */
#include "printing/ReportText.h"

#include "datastore/CfgTable.h"
#include "datastore/Engine.h"
#include "shell/CodeMod.h"
#include "shell/ProgramState.h"
#include "shell/QbxError.h"
#include "views/RecordSet.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace Printing {

namespace {

// Starts each banner line and, on a line of its own, separates two linked rows of the same kind.
const QString Rule(28, QLatin1Char('='));

// `columns` counts fields from the start of the table, so the physical field order decides what is
// shown. `cfg` selects the settings entry that holds the sort field.
struct LinkedTable {
    const char* file;
    const char* table;
    const char* linkField;
    Cfg cfg;
    int columns;
    const char* banner;
};

const LinkedTable& tableOf(Linked kind)
{
    // Indexed by the numeric value of Linked, so the entries must stay in the order of that enum:
    // Contacts is 2 and takes the third row.
    static const LinkedTable tables[] = {
        {"MktAssoc.mdb", "MktAssoc", "LinkToCurrentDb", Cfg::MktAssoc, 7, "  MARKET-ASSOCIATION"},
        {"ResAssoc.mdb", "ResAssoc", "LinkToCurrentDb", Cfg::ResAssoc, 5, "  RESOURCE-ASSOCIATION"},
        {"Contacts.mdb", "Contacts", "LinkToMarketsDb", Cfg::Contacts, 11, "  CONTACT-ASSOCIATION"},
    };
    return tables[static_cast<int>(kind)];
}

} // namespace

// The two leading spaces set the words apart from the rule that is written directly before them.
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

// Differs from LinkedKinds: contacts and resources carry no linked records of their own, yet an
// association grid is still measured for them.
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

// Must pick the same leading fields as the LinkedRecords constructor, or the captions measured
// would not be those printed. A table with fewer fields gives a shorter list.
QStringList LinkedCaptions(Linked kind)
{
    const LinkedTable& t = tableOf(kind);
    const QList<Views::FieldInfo> fields =
        Views::RecordSet::TableFields(CodeMod::CreateDataFolderPathname(QString::fromLatin1(t.file)), QString::fromLatin1(t.table));
    QStringList captions;
    for (int i = 0; i < t.columns && i < fields.size(); ++i)
        captions << fields[i].name;
    return captions;
}

LinkedRecords::LinkedRecords(Linked kind, const QList<qint64>& recordNumbers)
{
    const LinkedTable& t = tableOf(kind);
    const QString path = CodeMod::CreateDataFolderPathname(QString::fromLatin1(t.file));
    const QString table = QString::fromLatin1(t.table);
    const QList<Views::FieldInfo> fields = Views::RecordSet::TableFields(path, table);
    QList<Views::FieldInfo> shown = fields.mid(0, t.columns);
    for (const Views::FieldInfo& f : shown)
        m_captions << f.name;
    // The captions are already filled here, so captions() is valid even when there is nothing to
    // read.
    if (recordNumbers.isEmpty())
        return;

    // One read for every record: the links are text fields holding the
    // record's number, matched against the list of numbers, in the
    // table's sort order (its grid's sort field), ties by the row.
    QString sortField = state().cfg(t.cfg, 0);
    // The configured sort field is checked against all the table's fields, not just those shown,
    // so a report may be sorted by a column it doesn't print. An unknown name falls back to the
    // default, because it would otherwise go into the ORDER BY.
    bool sortKnown = false;
    for (const Views::FieldInfo& f : fields)
        sortKnown = sortKnown || f.name.compare(sortField, Qt::CaseInsensitive) == 0;
    if (!sortKnown)
        sortField = QString::fromLatin1(cfgInfo(t.cfg).sortDefault);
    QStringList columns;
    for (const Views::FieldInfo& f : shown)
        columns << Engine::quoteIdentifier(f.name);
    const QString link = Engine::quoteIdentifier(QString::fromLatin1(t.linkField));
    const QString sql = QStringLiteral("SELECT ") + link + QStringLiteral(", ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                      + Engine::quoteIdentifier(table) + QStringLiteral(" WHERE ") + link
                      + QStringLiteral(" IN (SELECT value FROM json_each(?))") + Engine::orderByClause(sortField) + QStringLiteral(", rowid");
    // The numbers travel as strings in one JSON array, for example ["12","40"], to be compared
    // with text links. A single parameter serves any number of records, and a number listed twice
    // doesn't double the rows.
    QJsonArray numbers;
    for (qint64 n : recordNumbers)
        numbers.append(QString::number(n));
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s = db.prepare(sql);
    s.bind(1, QString::fromUtf8(QJsonDocument(numbers).toJson(QJsonDocument::Compact)));
    while (s.step()) {
        bool ok = false;
        // Rows are keyed by number, so the link text is parsed back. A failed parse yields 0,
        // hence the check, which keeps such a row from being filed under record 0.
        const qint64 owner = s.text(0).trimmed().toLongLong(&ok);
        if (!ok)
            continue;
        QStringList texts;
        texts.reserve(shown.size());
        // Column 0 of the result is the link field, so shown column i is read at i + 1.
        for (int i = 0; i < shown.size(); ++i)
            texts << Views::RecordSet::displayText(s.value(i + 1), shown[i].type);
        m_rows[owner].append(texts);
    }
}

// Replaces one character by one space, so the length stays the same: a carriage return and line
// feed become two spaces.
QString ReportValue(const QString& value)
{
    QString out = value;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return out;
}

QString ComposeReport(const ReportInput& input, const std::function<void(int)>& progress)
{
    // Looked up first, so an invalid record type throws before any database is read.
    const QString banner = BannerText(input.recordType);
    std::vector<LinkedRecords> linked;
    for (Linked kind : input.linked)
        linked.emplace_back(kind, input.recordNumbers);

    QString out;
    // The captions decide how many lines are written. A row with fewer texts gets empty values for
    // the rest, and surplus texts are ignored.
    auto writeColumns = [&out](const QStringList& captions, const QStringList& texts) {
        for (int c = 0; c < captions.size(); ++c) {
            out += captions[c];
            out += QLatin1Char('\t');
            out += ReportValue(texts.value(c));
            out += QLatin1Char('\n');
        }
    };
    // For a work with the caption Title and the value Ana, this gives the blank lines, the rule
    // followed by "  MANUSCRIPT", then "Title", a tab and "Ana".
    for (int r = 0; r < input.rows.size(); ++r) {
        out += QStringLiteral("\n \n \n");
        out += Rule + banner + QLatin1Char('\n');
        writeColumns(input.captions, input.rows[r]);
        for (size_t k = 0; k < linked.size(); ++k) {
            out += Rule + QString::fromLatin1(tableOf(input.linked[int(k)]).banner) + QLatin1Char('\n');
            // `linked` runs parallel to input.linked, so k selects both the banner and the rows. A
            // record without a number is looked up as -1.
            const QList<QStringList> rows = linked[k].of(input.recordNumbers.value(r, -1));
            if (rows.isEmpty()) {
                out += QStringLiteral("NONE \n");
                continue;
            }
            for (int i = 0; i < rows.size(); ++i) {
                if (i > 0)
                    out += Rule + QLatin1Char('\n');
                writeColumns(linked[k].captions(), rows[i]);
            }
        }
        if (progress)
            progress(r + 1);
    }
    return out;
}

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
