// The grid engine shared by the record windows: loading record sets and
// finding records. The grid's columns and placement are in GridColumns.cpp,
// the works windows' view filters in ViewFilters.cpp, and the cell-editing
// procedures of DatabaseMod live with the grid's editing code.
#include "grid/DatabaseMod.h"

#include "base/CodeMod.h"
#include "datastore/Schema.h"
#include "engine/Engine.h"
#include "grid/DatabaseModParts.h"

namespace DatabaseMod {

using Parts::bindGrid;
using Parts::trail;

namespace {
// Empty until SetNewestSnapshotHook runs. DamagedDatabaseNextStep tests it before the call,
// because calling an empty std::function throws.
NewestSnapshotHook g_newestSnapshot;
} // namespace

// A later call replaces the earlier hook, and passing an empty one leaves only the repair on
// offer.
void SetNewestSnapshotHook(NewestSnapshotHook hook) { g_newestSnapshot = std::move(hook); }

QString DamagedDatabaseNextStep(const QString& databaseFile)
{
    const QString repair = QStringLiteral("Tools > Compact Databases repairs the file, keeping every record that can still be read");
    QString taken;
    // LoadRecordSet calls this while it is handling a QbxError, so an exception escaping from here
    // would take the place of the error the user needs to see.
    try {
        if (g_newestSnapshot)
            taken = g_newestSnapshot(databaseFile);
    } catch (...) {
        taken.clear(); // a snapshot that can't be listed isn't offered
    }
    // Empty stands for three cases alike: no hook set, a hook that threw, and no snapshot holding
    // the file.
    if (taken.isEmpty())
        return repair + QLatin1Char('.');
    return QStringLiteral("Tools > Snapshots restores your data files from the snapshot of ") + taken
        + QStringLiteral(", which holds a sound copy of ") + databaseFile
        + QStringLiteral(" (what was changed since is lost), or ") + repair + QLatin1Char('.');
}

void LoadRecordSet(DataSource& source, const QString& databaseFile, const QString& table, const QString& sortField,
                   const Where& where)
{
    try {
        withTrail(trail("LoadRecordSet"), QStringLiteral("The recordset for this database couldn't be retrieved:  ") + databaseFile, [&] {
            // The path and the record source must both be set before refresh(), which reads with
            // them.
            source.setDatabaseName(CodeMod::CreateDataFolderPathname(databaseFile));
            source.setRecordSource(table, where, sortField);
            source.refresh();
        });
    } catch (QbxError& e) {
        // The error is caught by reference and passed on with a bare throw, so the sentence added
        // here travels with the same exception object. Other failures pass through unchanged.
        if (Engine::failureOf(e) == Engine::Failure::Damaged)
            e.sentence(DamagedDatabaseNextStep(databaseFile), true);
        throw;
    }
}

// Builds the clause twice: `text` spells the value out, while `sql` has a ? whose value travels in
// `values`. For Record Number and " 12 ", text ends in "= 12", sql ends in "= ?" and values holds
// the integer 12.
Where CreateWHEREClause(const QString& field, const QVariant& value)
{
    return withTrail(trail("CreateWHEREClause"), QString(), [&] {
        const QString quoted = Engine::quoteIdentifier(field);
        Where w;
        if (field == QLatin1String("Record Number")) {
            bool ok = false;
            qint64 n = value.toString().trimmed().toLongLong(&ok);
            if (!ok) {
                // Text that is no whole number gets a second try as a decimal and is rounded:
                // "12.6" gives 13. Empty text fails both conversions and raises the type mismatch.
                const double d = value.toString().trimmed().toDouble(&ok);
                if (!ok)
                    throw QbxError(Engine::TypeMismatch, QStringLiteral("Type mismatch"));
                n = qRound64(d);
            }
            w.text = QStringLiteral(" WHERE [") + field + QStringLiteral("] = ") + QString::number(n);
            w.sql = QStringLiteral(" WHERE ") + quoted + QStringLiteral(" = ?");
            w.values = {qlonglong(n)};
        } else {
            // Other fields are compared as text, untrimmed, so leading and trailing spaces count.
            const QString text = value.toString();
            w.text = QStringLiteral(" WHERE [") + field + QStringLiteral("] = \"") + text + QLatin1Char('"');
            w.sql = QStringLiteral(" WHERE ") + quoted + QStringLiteral(" = ?");
            w.values = {text};
        }
        return w;
    });
}

void PrepareDataControlAndGrid(DataSource& source, const QString& databaseFile, const QString& table,
                               const QString& sortField, const Where& where, DataGrid& grid, Cfg cfg, int dataFieldCount)
{
    withTrail(trail("PrepareDataControlAndGrid"), QStringLiteral("The grid can't display data.  Your database is unaffected."), [&] {
        // The grid is bound before the load so that it follows the refresh, and the columns are
        // laid out last because they come from the fields of the loaded record set.
        bindGrid(grid, source);
        LoadRecordSet(source, databaseFile, table, sortField, where);
        ApplyGridColumns(grid, cfg, dataFieldCount);
    });
}

bool LocateFirstRecord(DataSource& source, const QVariant& value, const QString& fieldName, int* row)
{
    return withTrail(trail("LocateFirstRecord"), QString(), [&] {
        Views::RecordSet* rs = source.recordset();
        if (!rs)
            throw QbxError::objectNotSet(source.objectName());
        const int field = rs->fieldIndex(fieldName);
        // Checked before the empty test, so an unknown field name is an error even when there are
        // no records.
        if (field < 0)
            throw QbxError(3265, QStringLiteral("Item not found in this collection."));
        if (rs->isEmpty())
            return false;
        const int found = rs->findFirst(field, value);
        if (found < 0)
            return false;
        // Written only on a find; otherwise the caller's variable keeps its old value.
        if (row)
            *row = found;
        return true;
    });
}

QStringList CreateAListOfDatabase()
{
    return withTrail(trail("CreateAListOfDatabase"), QStringLiteral("The list of databases is incorrect."), [&] {
        const QStringList list = Schema::DatabaseList();
        // A list of any other length raises an error, so a caller that gets a list back can index
        // it from 0 to 7.
        if (list.size() != 8)
            throw QbxError(9, QStringLiteral("Subscript out of range"));
        return list;
    });
}

} // namespace DatabaseMod
