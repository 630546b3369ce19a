/*
 * Finds what blocks the deletion of a record, deletes a record, and puts the last deleted one
 * back. CheckBlocking searches the other database files for rows that link to the record and
 * builds a tree from them; DeleteRecord doesn't call it, so a caller has to ask first.
 * DeleteRecord copies the row, with a work's comments or a market association's outcome, into
 * state().gRestoreVariable before it removes anything. RestoreLastRecord writes those parts back
 * from the buffer and then empties it. The buffer holds one record for the whole program, so each
 * deletion replaces what the one before it left.
 */
#include "views/Deletion.h"

#include "datastore/CommentsFile.h"
#include "datastore/Outcomes.h"

#include "engine/Engine.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/MainWindow.h"
#include "grid/DataGrid.h"
#include "grid/DatabaseMod.h"
#include "grid/RecordSet.h"

#include <QAction>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QVariantMap>

namespace Views::Deletion {

namespace {

using Engine::Database;

// Runs one query on a file of the data folder and returns its rows, each a list of values in the
// order of the SELECT. `values` fill the ? marks in order. Errors aren't caught here and reach the
// caller.
QList<QVariantList> rows(const QString& file, const QString& sql, const QVariantList& values)
{
    QList<QVariantList> out;
    const QString path = CodeMod::CreateDataFolderPathname(file);
    // A file that doesn't exist gives the same answer as a query without matches, so CheckBlocking
    // finds no blockers in it.
    if (!QFileInfo::exists(path))
        return out;
    Database db(path, Database::OpenMode::ReadOnly);
    Engine::Statement st = db.prepare(sql);
    st.bindAll(values);
    while (st.step()) {
        QVariantList r;
        for (int c = 0; c < st.columnCount(); ++c)
            r << st.value(c);
        out << r;
    }
    return out;
}

// Trimming comes before the test for emptiness, so a value made of blanks counts as missing. With
// `trim` false the blanks are kept and count as text.
QString shown(const QVariant& v, const QString& missing, bool trim = true)
{
    const QString t = trim ? v.toString().trimmed() : v.toString();
    return t.isEmpty() ? missing : t;
}

// The joining blank is trimmed away when one name is empty: "Ann" and "" give "Ann". Two empty
// names leave only that blank, which trims to nothing and gives the placeholder.
QString fullName(const QVariant& first, const QVariant& last)
{
    return shown(first.toString() + QLatin1Char(' ') + last.toString(), QStringLiteral("[Name Isn't Present]"));
}

// The work numbered `n`: "Current ..." or "Historical ..." and its title;
// empty when it is in neither works database.
QString workNode(const QString& n, const QString& currentLabel, const QString& historicalLabel)
{
    // The link arrives as a string, so the number is cast and both sides compare as text: "12"
    // finds record 12, "012" doesn't. The same statement runs on both files, so the table must be
    // named [Current] in the historical one too.
    const QString sql = QStringLiteral("SELECT [Title] FROM [Current] WHERE CAST([Record Number] AS TEXT) = ?");
    auto cur = rows(QStringLiteral("Current.mdb"), sql, {n});
    // The current works are asked first and a match ends the search, so a number present in both
    // files is shown as a current work.
    if (!cur.isEmpty())
        return currentLabel + shown(cur.first().value(0), QStringLiteral("[Title Isn't Present]"));
    auto his = rows(QStringLiteral("Historic.mdb"), sql, {n});
    if (!his.isEmpty())
        return historicalLabel + shown(his.first().value(0), QStringLiteral("[Title Isn't Present]"));
    return {};
}

// Keys: the root's key is its display name; below, the parent's key, a
// blank and a running number kept per level.
void addChild(Node& parent, const QString& text, int& counter)
{
    // The counter belongs to the caller and isn't reset for a new parent, which keeps the numbers
    // of a level distinct: under a root "K" the first association is "K 1" and its work "K 1 1",
    // the second is "K 2" and its work "K 2 2".
    parent.children.append({parent.key + QLatin1Char(' ') + QString::number(++counter), text, {}});
}

// `count` is the number of records directly under the root; the works below them don't count. Both
// %1 marks are filled by the one arg() call.
QString standardMessage(const QString& what, int count)
{
    if (count == 1)
        return QStringLiteral("       The %1 you have chosen for deletion is associated with the record shown below it.\n"
                              "       The associated record must be deleted before the %1 may be deleted.").arg(what);
    return QStringLiteral("       The %1 you have chosen for deletion is associated with the records shown below it.\n"
                          "       The associated records must be deleted before the %1 may be deleted.").arg(what);
}

QAction* restoreItem()
{
    MainWindow* m = MainWindow::instance();
    return m ? m->item(QStringLiteral("mnuEditRestoreRecord")) : nullptr;
}

// Does nothing when there is no main window or no such menu item, so callers needn't check.
void enableRestore(bool on)
{
    if (QAction* a = restoreItem())
        a->setEnabled(on);
}

// A column the table doesn't have gives an invalid QVariant, which reads as an empty string,
// instead of an error.
QVariant field(const RecordSet& rs, int row, const char* name)
{
    const int f = rs.fieldIndex(QString::fromLatin1(name));
    return f < 0 ? QVariant() : rs.value(row, f);
}

// The outcome a market association's row has (its key is the association's
// Record Number), which goes with it when it is deleted.
std::optional<Outcomes::Outcome> outcomeOf(RecordSet& rs, int row)
{
    // The table is tested first, so a record of another table never has its database asked about
    // outcomes.
    if (rs.table() != QLatin1String("MktAssoc") || !Outcomes::IsUpgraded(rs.database()))
        return std::nullopt;
    return Outcomes::Read(rs.database(), rs.bookmark(row));
}

// The order of this list is the buffer's format: outcomeFrom reads it back by position, with dates
// at 0 and 6 and strings between. A change here must be made there as well.
QVariantList outcomeValues(const Outcomes::Outcome& o)
{
    return {o.answerDate, o.answer, o.feePaid, o.feeCurrency, o.paymentReceived, o.paymentCurrency, o.paidOn};
}

// A list that is too short gives null dates and empty strings for the missing places, as value()
// doesn't fail past the end.
Outcomes::Outcome outcomeFrom(const QVariantList& v)
{
    return {v.value(0).toDate(), v.value(1).toString(), v.value(2).toString(), v.value(3).toString(), v.value(4).toString(), v.value(5).toString(),
            v.value(6).toDate()};
}

// Writes a restored work's comments back; a file that can't be written is
// said, the work being restored all the same.
void restoreComments(const QString& number, const QString& comments)
{
    // The error stops here because the row is already committed when this runs; passed on, it
    // would make RestoreLastRecord report that the record can't be restored.
    try {
        Assoc::CommentsFile::Save(number, comments);
    } catch (...) {
        MessageBox::MsgBox(QStringLiteral("The work was restored but its comments file ''") + Assoc::CommentsFile::Pathname(number)
                               + QStringLiteral("'' couldn't be written."),
                           0, QString(), {}, 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
    }
}

} // namespace

// The name must match exactly, letter case included; whatever isn't listed is taken for the
// resource associations.
Cfg CfgFor(const QString& databaseFile)
{
    if (databaseFile == QLatin1String("Current.mdb")) return Cfg::Current;
    if (databaseFile == QLatin1String("Resource.mdb")) return Cfg::Resource;
    if (databaseFile == QLatin1String("Markets.mdb")) return Cfg::Markets;
    if (databaseFile == QLatin1String("Contacts.mdb")) return Cfg::Contacts;
    if (databaseFile == QLatin1String("MktAssoc.mdb")) return Cfg::MktAssoc;
    return Cfg::ResAssoc;
}

// Resource.mdb and ResAssoc.mdb both take the last line, as does an unknown name.
int DataFieldCountFor(const QString& databaseFile)
{
    if (databaseFile == QLatin1String("Current.mdb") || databaseFile == QLatin1String("MktAssoc.mdb")) return 7;
    if (databaseFile == QLatin1String("Markets.mdb") || databaseFile == QLatin1String("Contacts.mdb")) return 11;
    return 5;
}

// Each branch looks for rows whose link column holds this record's number and adds them as
// children of the root; those children alone decide blocked(). The works hung below them only tell
// the user what an association is for. A name without a branch leaves the tree empty, so nothing
// blocks.
Blockers CheckBlocking(const QString& databaseFile, const RecordSet& rs, int row)
{
    Blockers b;
    const QString n = field(rs, row, "Record Number").toString();
    // Running numbers for addChild, shared by the whole tree: one for the root's children, one for
    // the works under them.
    int level2 = 0, level3 = 0;
    // Gives the root the same key and text. The work branch sets them apart, so that its key is
    // the bare title without "Work Title:".
    auto root = [&b](const QString& text) { b.root.key = text; b.root.text = text; };
    if (databaseFile == QLatin1String("Current.mdb")) {
        b.title = QStringLiteral("   Can't Delete The Work");
        const QString title = shown(field(rs, row, "Title"), QStringLiteral("[Title Isn't Present]"));
        b.root.key = title;
        b.root.text = QStringLiteral("Work Title:  ") + title;
        for (const QVariantList& r : rows(QStringLiteral("MktAssoc.mdb"), QStringLiteral("SELECT [Business Name] FROM [MktAssoc] WHERE [LinkToCurrentDb] = ? ORDER BY [Date ]"), {n}))
            addChild(b.root, QStringLiteral("Market-Association:  ") + shown(r.value(0), QStringLiteral("[Business Name Isn't Present]")), level2);
        for (const QVariantList& r : rows(QStringLiteral("ResAssoc.mdb"), QStringLiteral("SELECT [Major] FROM [ResAssoc] WHERE [LinkToCurrentDb] = ? ORDER BY [Date ]"), {n}))
            addChild(b.root, QStringLiteral("Resource-Association:  ") + shown(r.value(0), QStringLiteral("[Major Isn't Present]")), level2);
        b.message = standardMessage(QStringLiteral("work"), int(b.root.children.size()));
    } else if (databaseFile == QLatin1String("Resource.mdb")) {
        b.title = QStringLiteral("   Can't Delete The Resource");
        root(QStringLiteral("Resource is:  ") + shown(field(rs, row, "Major"), QStringLiteral("[Major Isn't Present]")));
        for (const QVariantList& r : rows(QStringLiteral("ResAssoc.mdb"), QStringLiteral("SELECT [Major], [LinkToCurrentDb] FROM [ResAssoc] WHERE [LinkToResourcesDb] = ? ORDER BY [Date ]"), {n})) {
            addChild(b.root, QStringLiteral("ResAssoc is:  ") + shown(r.value(0), QStringLiteral("[Major Isn't Present]")), level2);
            const QString w = workNode(r.value(1).toString(), QStringLiteral("Current Work is:  "), QStringLiteral("Historical Work is:  "));
            // A link to a work found in neither works file adds no line, but the association above
            // it still blocks.
            if (!w.isEmpty())
                addChild(b.root.children.last(), w, level3);
        }
        b.message = standardMessage(QStringLiteral("resource"), int(b.root.children.size()));
    } else if (databaseFile == QLatin1String("Markets.mdb")) {
        b.title = QStringLiteral("   Can't Delete The Market");
        root(QStringLiteral("Market is:  ") + shown(field(rs, row, "Business Name"), QStringLiteral("[Business Name Isn't Present]")));
        // Read once and matched to each contact below, instead of one query per contact.
        const auto assocs = rows(QStringLiteral("MktAssoc.mdb"), QStringLiteral("SELECT [LinkToContactsDb], [LinkToCurrentDb] FROM [MktAssoc] WHERE [LinkToMarketsDb] = ? ORDER BY [Date ]"), {n});
        for (const QVariantList& c : rows(QStringLiteral("Contacts.mdb"), QStringLiteral("SELECT [First Name], [Last Name], CAST([Record Number] AS TEXT) FROM [Contacts] WHERE [LinkToMarketsDb] = ? ORDER BY [Last Name]"), {n})) {
            addChild(b.root, QStringLiteral("Contact is:  ") + fullName(c.value(0), c.value(1)), level2);
            for (const QVariantList& a : assocs) {
                // Both sides are compared as text, which is why the query casts the contact's
                // Record Number.
                if (a.value(0).toString() != c.value(2).toString())
                    continue;
                const QString w = workNode(a.value(1).toString(), QStringLiteral("Current-Association is for:  "), QStringLiteral("Historical-Association is for:  "));
                if (!w.isEmpty())
                    addChild(b.root.children.last(), w, level3);
            }
        }
        // A work sent to the market itself (it had no contacts) is
        // associated with the market alone.
        bool itself = false;
        for (const QVariantList& a : assocs) {
            if (!a.value(0).toString().trimmed().isEmpty())
                continue;
            const QString w = workNode(a.value(1).toString(), QStringLiteral("Current-Association is for:  "),
                                       QStringLiteral("Historical-Association is for:  "));
            // Unlike an association under a contact, this one is listed even when its work isn't
            // found: it blocks by itself and has no other line in the tree.
            addChild(b.root, w.isEmpty() ? QStringLiteral("Association without a contact") : w, level2);
            itself = true;
        }
        b.message = QStringLiteral("       The Market record you have chosen for deletion is associated with the record or records shown below it.\n"
                                   "        All ''contact'' records must be deleted before a Market record may be deleted.\n"
                                   "        If associations exist for the contacts, the associations must be removed before the contacts may be removed.\n")
                    + (itself ? QStringLiteral("        Associations made with the market itself (without a contact) must be removed too.\n") : QString())
                    + QStringLiteral("        You may wish to view the help documentation for this subject before proceeding.");
    } else if (databaseFile == QLatin1String("Contacts.mdb")) {
        b.title = QStringLiteral("   Can't Delete The Contact");
        root(QStringLiteral("Contact is:  ") + fullName(field(rs, row, "First Name"), field(rs, row, "Last Name")));
        for (const QVariantList& r : rows(QStringLiteral("MktAssoc.mdb"), QStringLiteral("SELECT [Business Name], [LinkToCurrentDb] FROM [MktAssoc] WHERE [LinkToContactsDb] = ? ORDER BY [Date ]"), {n})) {
            addChild(b.root, QStringLiteral("Associated-Market is:  ") + shown(r.value(0), QStringLiteral("[Business Name Isn't Present]"), false), level2);
            const QString w = workNode(r.value(1).toString(), QStringLiteral("Current Work is:  "), QStringLiteral("Historical Work is:  "));
            if (!w.isEmpty())
                addChild(b.root.children.last(), w, level3);
        }
        b.message = standardMessage(QStringLiteral("contact"), int(b.root.children.size()));
    }
    // The branches build their message before knowing whether anything blocks; with no children it
    // would announce records that aren't there.
    if (!b.blocked())
        b.message.clear();
    return b;
}

// The order matters: edits are stored, the outcome is read, the user is asked, the buffer is
// filled, and only then does the row go. The grid and the comments file follow after the row is
// gone.
bool DeleteRecord(const QString& databaseFile, DataSource& source, DataGrid& grid, int row)
{
    // Stored first, so that the buffer gets the values as last typed.
    if (!source.storeEdits())
        return false;
    RecordSet* rs = source.recordset();
    if (!rs)
        throw QbxError(3021);
    // Read ahead of the question, which names the outcome, and kept for the buffer.
    const std::optional<Outcomes::Outcome> outcome = outcomeOf(*rs, row);
    if (state().cfgFlag(Cfg::Misc, MiscCfg::WarnBeforeDelete)) {
        const QString with = outcome ? QStringLiteral("      Its outcome (") + Outcomes::Describe(*outcome) + QStringLiteral(") is deleted with it.\n\n") : QString();
        const int answer = MessageBox::MsgBox(QStringLiteral("      You are about to PERMANENTLY DELETE the 'bookmarked' record.\n\n") + with
                                                  + QStringLiteral("      Is this what you want to do?"),
                                              260, QStringLiteral("Caution"));
        // Nothing has been buffered yet, so a refusal leaves the previously deleted record
        // restorable.
        if (answer != MessageBox::vbYes)
            return false;
    }
    try {
        state().gRestoreVariable = QVariant();
        QVariantMap buffer;
        // Only the file name is kept, without its folder; RestoreLastRecord compares it in the
        // same form.
        buffer.insert(QStringLiteral("database"), QFileInfo(source.databaseName()).fileName());
        buffer.insert(QStringLiteral("table"), rs->table());
        buffer.insert(QStringLiteral("values"), rs->rowValues(row));
        if (outcome)
            buffer.insert(QStringLiteral("outcome"), outcomeValues(*outcome));
        // A work's comments go with it, and come back with it on a restore.
        if (databaseFile == QLatin1String("Current.mdb"))
            if (const std::optional<QString> comments = Assoc::CommentsFile::Load(field(*rs, row, "Record Number").toString()))
                buffer.insert(QStringLiteral("comments"), *comments);
        state().gRestoreVariable = buffer;
        enableRestore(true);
    } catch (...) {
        // A failed copy doesn't stop the deletion. The buffer is emptied so that no half-filled
        // record can be restored, and the user is told.
        enableRestore(false);
        state().gRestoreVariable = QVariant();
        QbxError e = currentError();
        e.sentence(QStringLiteral("Couldn't save a ''private'' copy of your record.  Therefore, the ''Restore'' option will be unavailable for this record."));
        MessageBox::DisplayErrorMessage(e);
    }
    // Taken now because the row can't be read after deleteRow, and the comments file is found by
    // this number.
    const QString number = field(*rs, row, "Record Number").toString();
    const bool warned = state().cfgFlag(Cfg::Misc, MiscCfg::WarnBeforeDelete);
    try {
        rs->deleteRow(row);
    } catch (...) {
        QbxError e = currentError();
        // An error saying there is no current record is passed over and the grid is still brought
        // up to date; any other error ends the deletion here, before the comments file is touched.
        if (e.number() != QbxError::NoCurrentRecord)
            throw e.sentence(QStringLiteral("The deletion failed."));
    }
    // The rows above the deleted one stay where the writer saw them: the
    // view's first row shown is shown first again, and the next record takes
    // the deleted one's place.
    QTableView* view = grid.view();
    // Read before rowsChanged, while the view still stands where the user left it. It is -1 when
    // no row is at the top.
    const int firstShown = view->rowAt(0);
    emit source.rowsChanged();
    if (rs->recordCount() > 0) {
        const int column = std::max(0, grid.currentColumn());
        // With 10 records, deleting row 3 selects row 3 again, now the next record; deleting row 9
        // leaves 9 records, so min(9, 8) selects the new last one.
        grid.setCurrentCell(std::min(row, rs->recordCount() - 1), column);
        if (firstShown >= 0)
            view->scrollTo(view->model()->index(std::min(firstShown, rs->recordCount() - 1), column), QAbstractItemView::PositionAtTop);
    } else {
        // No row is left to select, so the source is refreshed and the grid's columns are set up
        // again from the configuration.
        source.refresh();
        DatabaseMod::ApplyGridColumns(grid, CfgFor(databaseFile), DataFieldCountFor(databaseFile));
    }
    QString failedPart;
    if (databaseFile == QLatin1String("Current.mdb")) {
        const QString notes = Assoc::CommentsFile::Pathname(number);
        // Removed only after the row is gone, so a deletion that fails leaves the work its
        // comments. A work without such a file is no failure.
        if (QFileInfo::exists(notes) && !QFile::remove(notes))
            failedPart = QStringLiteral("The work was deleted but its comments file ''") + notes + QStringLiteral("'' couldn't be removed.");
    }
    // One message at most: a failure takes the place of the plain confirmation, and a user who was
    // asked beforehand gets no confirmation.
    if (!failedPart.isEmpty())
        MessageBox::MsgBox(failedPart, 0, QString(), {}, 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
    else if (!warned)
        MessageBox::MsgBox(QStringLiteral("Record deleted as requested."), 0, QString(), {}, 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
    grid.clearSelectedRows();
    return true;
}

QString BufferedDatabase() { return state().gRestoreVariable.toMap().value(QStringLiteral("database")).toString(); }
QString BufferedTable() { return state().gRestoreVariable.toMap().value(QStringLiteral("table")).toString(); }
// An empty buffer turns into an empty list, which RestoreLastRecord takes as having nothing to
// restore.
QVariantList BufferedValues() { return state().gRestoreVariable.toMap().value(QStringLiteral("values")).toList(); }

// The checks leave the table untouched and return false; once the record is back, the grid is
// rebuilt and the buffer emptied.
bool RestoreLastRecord(DataSource& source, DataGrid& grid, Cfg cfg, int dataFieldCount)
{
    try {
        if (!source.storeEdits())
            return false;
        const QVariantList values = BufferedValues();
        RecordSet* rs = source.recordset();
        if (values.isEmpty() || !rs) {
            enableRestore(false);
            MessageBox::MsgBox(QStringLiteral("There is no deleted record to restore."), 0, QString(), {}, 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
            return false;
        }
        // Letter case is ignored for the file name but not for the table. The buffer is kept, so
        // the record can still be restored from the right window.
        if (BufferedDatabase().compare(QFileInfo(source.databaseName()).fileName(), Qt::CaseInsensitive) != 0 || BufferedTable() != rs->table()) {
            MessageBox::MsgBox(QStringLiteral("The last deleted record came from ") + BufferedDatabase()
                                   + QStringLiteral(" and can only be restored in that database's window."),
                               0, QString(), {}, 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
            return false;
        }
        {
            // The row and its outcome come back together (the row under a
            // new Record Number: a number is never given twice).
            Engine::Transaction restore(rs->database());
            // The row has to be added first: its bookmark is the key under which the outcome is
            // written.
            const int restored = rs->addNew(values);
            const QVariantMap buffer = state().gRestoreVariable.toMap();
            if (buffer.contains(QStringLiteral("outcome")))
                Outcomes::Write(rs->database(), rs->bookmark(restored), outcomeFrom(buffer.value(QStringLiteral("outcome")).toList()));
            restore.commit();
            // Written after the commit, as a file isn't part of the transaction, and under the new
            // Record Number, by which the work's comments are found from now on.
            if (buffer.contains(QStringLiteral("comments")))
                restoreComments(field(*rs, restored, "Record Number").toString(), buffer.value(QStringLiteral("comments")).toString());
        }
        source.refresh();
        DatabaseMod::ApplyGridColumns(grid, cfg, dataFieldCount);
        // Emptied so that the same record can't be added a second time.
        state().gRestoreVariable = QVariant();
        enableRestore(false);
        return true;
    } catch (...) {
        enableRestore(false);
        QbxError e = currentError();
        e.sentence(QStringLiteral("The record can't be restored."), true);
        MessageBox::DisplayErrorMessage(e);
        return false;
    }
}

} // namespace Views::Deletion
