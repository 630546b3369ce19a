/*
 * Builds the address text for labels and letters from record rows, splits label sets into print
 * jobs, and loads and saves the label settings. LabelAddress picks the lines by record type. For a
 * market association it opens a second database, where the contact or market is looked up by the
 * number held in the row's link field. Address builders keep a line for each empty field;
 * LetterText drops those lines, while PlaceMailingAddress keeps them and only shifts the text. The
 * settings file is positional, so its reader and writer must agree on line order.
 */
#include "print/Labels.h"

#include "base/CfgTable.h"
#include "engine/Engine.h"
#include "print/ReportText.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "grid/RecordSet.h"

#include <QFileInfo>
#include <QLocale>

namespace Printing {

namespace {

const QString SettingsFile = QStringLiteral("AddrMisc.txt");

QString field(const Views::RecordSet& rs, int row, const char* name)
{
    const int index = rs.fieldIndex(QString::fromLatin1(name));
    // A misspelt or unselected column raises an error here instead of printing as a blank, so the
    // caller's record set must hold each column its record type asks for.
    if (index < 0)
        throw QbxError(3265, QStringLiteral("Item not found in this collection:  ''") + QString::fromLatin1(name) + QStringLiteral("''"));
    return Views::RecordSet::reportText(rs.value(row, index), rs.field(index).type);
}

QString cityLine(const QString& city, const QString& state, const QString& zip)
{
    // Austin, TX and 78701 give "Austin, TX  78701". The separators stay even when the parts are
    // empty, leaving a comma and three spaces, which LetterText relies on when it strips a leading
    // comma.
    return city + QStringLiteral(", ") + state + QStringLiteral("  ") + zip;
}

// The contact a market association names, read afresh.
QString associatedContact(const QString& link)
{
    bool ok = false;
    const qint64 number = link.trimmed().toLongLong(&ok);
    // Unlike MarketAddress, which falls back to a name, a link that isn't a number stops with an
    // error here, as does a number with no matching record.
    if (!ok)
        throw QbxError(QbxError::NoCurrentRecord, QStringLiteral("No current record:  the association names no contact."));
    Engine::Database db(CodeMod::CreateDataFolderPathname(QStringLiteral("Contacts.mdb")), Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s = db.prepare(QStringLiteral(
        "SELECT [First Name], [Last Name], [Mail Address], [Street Address], [City], [State], [ZIP] FROM [Contacts] WHERE [Record Number] = ?"));
    s.bind(1, number);
    if (!s.step())
        throw QbxError(QbxError::NoCurrentRecord,
                       QStringLiteral("No current record:  the contact of this market association (record ") + QString::number(number)
                           + QStringLiteral(") is no longer in the address book."));
    return ContactLines(s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6));
}

// The whole text must match, in any case; an empty or other text gives the fallback, so a damaged
// line leaves the earlier setting in force.
bool flag(const QString& text, bool fallback)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

double number(const QString& text, double low, double high, double fallback)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Both ends of the range are allowed. A value outside it is replaced by the fallback, not
    // moved to the nearest limit: 150 for a size of 1 to 100 gives the fallback, not 100.
    return ok && v >= low && v <= high ? v : fallback;
}

QString margin(const QString& text, const QString& fallback)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Margins are kept as text, so an accepted one keeps the spelling it was typed with. The tiny
    // tolerance keeps rounding from refusing the limits, 0.1 and 1.
    return ok && v >= 0.1 - 1e-9 && v <= 1 + 1e-9 ? text.trimmed() : fallback;
}

} // namespace

QString ContactLines(const QString& first, const QString& last, const QString& mail, const QString& street, const QString& city,
                     const QString& state, const QString& zip)
{
    return QStringList{first + QLatin1Char(' ') + last, mail, street, cityLine(city, state, zip)}.join(QLatin1Char('\n'));
}

QString LabelListEntry(const Views::RecordSet& rs, int row, int recordType)
{
    switch (recordType) {
    case MarketAssociations:
    case Markets:
        return field(rs, row, "Business Name");
    case Contacts:
        return field(rs, row, "First Name") + QStringLiteral("  ") + field(rs, row, "Last Name");
    default:
        throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
    }
}

QString LabelAddress(const Views::RecordSet& rs, int row, int recordType)
{
    switch (recordType) {
    case MarketAssociations: {
        const QString business = field(rs, row, "Business Name");
        // Sent to the market itself (it has no contacts): the market's own
        // address, as its label shows it.
        const QString contact = field(rs, row, "LinkToContactsDb");
        // Only a blank link takes the market's address; a link that is filled in but names no
        // contact raises an error in associatedContact.
        if (contact.trimmed().isEmpty())
            return MarketAddress(field(rs, row, "LinkToMarketsDb"), business);
        return business + QLatin1Char('\n') + associatedContact(contact);
    }
    case Markets:
        return QStringList{field(rs, row, "Business Name"), field(rs, row, "Publisher"), field(rs, row, "Mail Address"),
                           field(rs, row, "Street Address"),
                           cityLine(field(rs, row, "City"), field(rs, row, "State"), field(rs, row, "ZIP"))}
            .join(QLatin1Char('\n'));
    case Contacts:
        return ContactLines(field(rs, row, "First Name"), field(rs, row, "Last Name"), field(rs, row, "Mail Address"),
                            field(rs, row, "Street Address"), field(rs, row, "City"), field(rs, row, "State"), field(rs, row, "ZIP"));
    default:
        throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
    }
}

QString MarketAddress(const QString& marketLink, const QString& fallbackName)
{
    bool ok = false;
    const qint64 number = marketLink.trimmed().toLongLong(&ok);
    if (!ok)
        return fallbackName;
    Engine::Database db(CodeMod::CreateDataFolderPathname(QStringLiteral("Markets.mdb")), Engine::Database::OpenMode::ReadOnly);
    // The column order matters: results are read by position below, and must give the same five
    // lines as the Markets case of LabelAddress.
    Engine::Statement s = db.prepare(QStringLiteral("SELECT [Business Name], [Publisher], [Mail Address], [Street Address], [City], [State], [ZIP] "
                                                    "FROM [Markets] WHERE [Record Number] = ?"));
    s.bind(1, number);
    if (!s.step())
        return fallbackName;
    return QStringList{s.text(0), s.text(1), s.text(2), s.text(3), cityLine(s.text(4), s.text(5), s.text(6))}.join(QLatin1Char('\n'));
}

QString LetterText(const QDate& day, const QString& address, const QString& text)
{
    QStringList lines;
    for (const QString& line : address.split(QLatin1Char('\n'))) {
        // An empty field leaves an empty line, or a lone comma of the city line.
        QString bare = line.trimmed();
        // With no city, ", TX  78701" becomes "TX  78701"; with city, state and ZIP all empty,
        // only the comma is left and the line is dropped.
        if (bare.startsWith(QLatin1Char(',')))
            bare = bare.mid(1).trimmed();
        if (!bare.isEmpty())
            lines << bare;
    }
    // The English locale is named outright so that the month doesn't follow the system's language.
    return QLocale(QLocale::English).toString(day, QStringLiteral("MMMM d, yyyy")) + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\n") + text;
}

QString PlaceMailingAddress(const QString& address, int stepsAcross, int stepsDown)
{
    // Four steps across give 60 spaces; the clamp limits the indent to 120, whatever the caller
    // passes.
    const QString indent(15 * std::clamp(stepsAcross, 0, 8), QLatin1Char(' '));
    QStringList lines = address.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line.prepend(indent);
    return QString(std::clamp(stepsDown, 0, 6), QLatin1Char('\n')) + lines.join(QLatin1Char('\n'));
}

QList<int> JobSizes(int sets, int perPage)
{
    QList<int> jobs;
    // A page size of zero or less would keep the loop below from ever ending, so it counts as 1.
    // Ten sets at four a page give 4, 4 and 2; no sets give an empty list.
    perPage = std::max(1, perPage);
    for (int done = 0; done < sets; done += perPage)
        jobs << std::min(perPage, sets - done);
    return jobs;
}

LabelSettings ReadLabelSettings()
{
    LabelSettings s;
    const QStringList& font = state().cfg(Cfg::DataFont);
    // The data font's values go in first because they serve as fallbacks for the file's lines
    // below. A short font entry yields empty text, hence not bold and size 10.
    s.toBold = s.fromBold = flag(font.value(2), false);
    s.toSize = s.fromSize = number(font.value(3), 1, 100, 10);
    const QString path = CodeMod::CreateDataFolderPathname(SettingsFile);
    if (!QFileInfo::exists(path))
        return s;
    const QStringList lines = CodeMod::ReadFileAsAnArray(path);
    if (lines.size() < 11)
        return s;
    s.toBold = flag(lines[0], s.toBold);
    s.toSize = number(lines[1], 1, 100, s.toSize);
    s.fromBold = flag(lines[2], s.fromBold);
    s.fromSize = number(lines[3], 1, 100, s.fromSize);
    // The limits match the clamps in PlaceMailingAddress. A fraction is cut off, so 4.7 becomes 4.
    s.stepsAcross = int(number(lines[4], 0, 8, s.stepsAcross));
    s.stepsDown = int(number(lines[5], 0, 6, s.stepsDown));
    // Anything but "0", even an empty line, counts as yes.
    s.includeFrom = lines[6].trimmed() != QLatin1String("0");
    s.top = margin(lines[7], s.top);
    s.left = margin(lines[8], s.left);
    s.right = margin(lines[9], s.right);
    s.bottom = margin(lines[10], s.bottom);
    return s;
}

void WriteLabelSettings(const LabelSettings& s)
{
    auto flagText = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    // Each value's place in this list is its line number in ReadLabelSettings, which ignores a
    // file of fewer than eleven lines; add new settings at the end and change both together.
    CodeMod::WriteDataArrayToFile(CodeMod::CreateDataFolderPathname(SettingsFile),
                                  {flagText(s.toBold), QString::number(s.toSize), flagText(s.fromBold), QString::number(s.fromSize),
                                   QString::number(s.stepsAcross), QString::number(s.stepsDown), s.includeFrom ? QStringLiteral("1") : QStringLiteral("0"),
                                   s.top, s.left, s.right, s.bottom});
}

} // namespace Printing
