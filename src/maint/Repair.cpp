#include "maint/Repair.h"

#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "datastore/Outcomes.h"
#include "datastore/frmCreateDatabases.h"
#include "maint/FileSafety.h"
#include "maint/Salvage.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>


namespace Maintenance {

namespace {

// Unset means a search of the PATH, a path names the program, and an empty string means that there
// is no tool.
std::optional<QString>& toolOverride()
{
    static std::optional<QString> tool;
    return tool;
}

// Runs "sqlite3 <damaged> .recover | sqlite3 -safe <scratch>" without a
// shell. True when both ended normally and the scratch file exists.
bool recoverWithTool(const QString& tool, const QString& damaged, const QString& scratch)
{
    QProcess dump;
    QProcess load;
    // The pipe must be set up before either process starts. Standard error stays apart, so that
    // messages of the first sqlite3 don't get into the SQL the second one reads.
    dump.setStandardOutputProcess(&load);
    dump.setProcessChannelMode(QProcess::SeparateChannels);
    load.setStandardOutputFile(QProcess::nullDevice());
    load.start(tool, {QStringLiteral("-safe"), scratch});
    dump.start(tool, {damaged, QStringLiteral(".recover")});
    // -1 waits without a time limit, so a large file isn't cut off halfway.
    const bool started = dump.waitForStarted(-1) && load.waitForStarted(-1);
    const bool ended = dump.waitForFinished(-1) && load.waitForFinished(-1);
    if (!started || !ended)
        return false;
    // The loader's exit code isn't tested: a statement it refused doesn't throw away the rows that
    // did go in.
    return dump.exitStatus() == QProcess::NormalExit && load.exitStatus() == QProcess::NormalExit && dump.exitCode() == 0
        && QFileInfo(scratch).isFile();
}

struct CopyCounts {
    qint64 kept = 0;
    qint64 dropped = 0;
};

// Puts rows into `table` of `target` (the program's layout), field by field
// by name. Text longer than its field is cut to it; a row the layout still
// refuses is counted as dropped.
class RowWriter {
public:
    // m_shared and m_from run in step. With layout fields A, B, C and present columns C, A, the
    // statement names A and C, and m_from holds 1, 0. B isn't named in the INSERT, so SQLite gives
    // it the column's default.
    RowWriter(Engine::Database& target, const QString& table, const QList<FieldDef>& fields, const QStringList& present)
    {
        QStringList names;
        for (const FieldDef& f : fields)
            if (present.contains(f.name)) {
                m_shared << f;
                m_from << present.indexOf(f.name);
                names << Engine::quoteIdentifier(f.name);
            }
        // The statement stays unprepared then, so hasFields must be asked before add is called.
        if (m_shared.isEmpty())
            return;
        QStringList marks;
        for (int i = 0; i < m_shared.size(); ++i)
            marks << QStringLiteral("?");
        m_insert = Engine::Statement(target, QStringLiteral("INSERT INTO ") + Engine::quoteIdentifier(table) + QStringLiteral(" (")
                                                 + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                                                 + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    bool hasFields() const { return !m_shared.isEmpty(); }

    // `row` holds the values in the order of `present`.
    void add(const QVariantList& row)
    {
        QVariantList values;
        for (const int i : m_from)
            values << row.value(i);
        // Tried uncut first, so that a row the layout accepts is stored unchanged. After a refusal
        // long texts are cut (with a length of 5, ABCDEFG becomes ABCDE) and the row gets one more
        // try. A refusal that cutting doesn't cure comes again and counts the row as dropped.
        try {
            m_insert.bindAll(values).run();
            ++counts.kept;
        } catch (const QbxError&) {
            // SQLite takes no new values for a statement that has run until it is reset.
            m_insert.reset();
            for (int i = 0; i < m_shared.size(); ++i)
                if (m_shared[i].type == dbText && values[i].typeId() == QMetaType::QString)
                    values[i] = CodeMod::LeftCharacters(values[i].toString(), m_shared[i].length);
            try {
                m_insert.bindAll(values).run();
                ++counts.kept;
            } catch (const QbxError&) {
                m_insert.reset();
                ++counts.dropped;
            }
        }
        m_insert.reset();
    }

    CopyCounts counts;

private:
    QList<FieldDef> m_shared;
    QList<int> m_from;
    Engine::Statement m_insert;
};

// Copies the rows of `table` from `source` (the scratch database the tool
// wrote, a sound file) into `target`, in key order.
CopyCounts copyRows(Engine::Database& source, Engine::Database& target, const QString& table, const QList<FieldDef>& fields)
{
    if (!source.tableExists(table))
        return {};
    QStringList present;
    for (const Engine::Database::Column& c : source.columns(table))
        present << c.name;
    RowWriter writer(target, table, fields, present);
    if (!writer.hasFields())
        return {};
    QStringList names;
    for (const QString& name : present)
        names << Engine::quoteIdentifier(name);
    Engine::Transaction transaction(target);
    try {
        Engine::Statement rows(source, QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                                           + Engine::quoteIdentifier(table) + QStringLiteral(" ORDER BY rowid"));
        while (rows.step())
            writer.add(rows.row());
    } catch (const QbxError& e) {
        // The tool's own file stopped short: what came so far is kept.
        if (e.number() != Engine::CantOpenDatabase)
            throw;
    }
    try {
        Engine::KeepSequence(target, QStringLiteral("main"), table, source.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table}));
    } catch (const QbxError&) {
        // No counter can be read: the rows' own numbers stand.
    }
    transaction.commit();
    return writer.counts;
}

// Copies what SalvageTable read into `target`.
CopyCounts copySalvaged(const SalvagedTable& salvaged, Engine::Database& target, const QString& table, const QList<FieldDef>& fields)
{
    RowWriter writer(target, table, fields, salvaged.fields);
    if (!writer.hasFields())
        return {};
    Engine::Transaction transaction(target);
    for (const auto& [number, values] : salvaged.rows)
        writer.add(values);
    if (salvaged.sequence)
        Engine::KeepSequence(target, QStringLiteral("main"), table, qlonglong(*salvaged.sequence));
    transaction.commit();
    return writer.counts;
}

} // namespace

void SetRecoverToolForTesting(std::optional<QString> program) { toolOverride() = std::move(program); }

QString RecoverTool()
{
    if (toolOverride())
        return *toolOverride();
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

bool PassesIntegrityCheck(const QString& path, QString* problem)
{
    try {
        Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
        Engine::Statement check(db, QStringLiteral("PRAGMA integrity_check"));
        // A sound file answers with the single row "ok", so the first row decides.
        const QString first = check.step() ? check.text(0) : QStringLiteral("no answer");
        if (first == QLatin1String("ok"))
            return true;
        if (problem)
            *problem = first;
        return false;
    } catch (const QbxError& e) {
        // Only this error counts as damage. Another one goes on to the caller, so that a file that
        // couldn't be judged isn't rebuilt.
        if (e.number() != Engine::CantOpenDatabase)
            throw;
        if (problem)
            *problem = e.description();
        return false;
    }
}

RepairResult RepairDatabaseFile(const QString& path, const QString& databaseFile)
{
    RepairResult result;
    if (PassesIntegrityCheck(path, &result.problem))
        return result;
    result.rebuilt = true;
    const QString table = Schema::TableNameFor(databaseFile);
    const QString scratch = path + QStringLiteral("-scratch");
    const QString fresh = path + QLatin1String(PartSuffix);
    RemoveDatabaseFile(scratch);
    RemoveDatabaseFile(fresh);
    try {
        const QString tool = RecoverTool();
        result.recoverToolFound = !tool.isEmpty();
        result.withRecoverTool = result.recoverToolFound && recoverWithTool(tool, path, scratch);
        frmCreateDatabases::CreateDatabaseShell(fresh, databaseFile);
        frmCreateDatabases::CreateTableAppendFields(fresh, databaseFile);
        {
            Engine::Database target(fresh, Engine::Database::OpenMode::ReadWrite);
            const bool associations = databaseFile.compare(QLatin1String(Outcomes::DatabaseFile), Qt::CaseInsensitive) == 0;
            QList<FieldDef> fields = Schema::FieldsFor(databaseFile);
            SalvagedTable salvaged = SalvageTable(path, table, fields);
            std::unique_ptr<Engine::Database> source;
            if (result.withRecoverTool)
                source = std::make_unique<Engine::Database>(scratch, Engine::Database::OpenMode::ReadOnly);
            // Associations that have their Record Numbers keep them: the
            // fresh file gets the present layout first and the numbers are
            // copied with the rows. Those of an earlier layout are copied in
            // key order and numbered after (Outcomes::CreateLayout).
            bool numbered = false;
            if (associations) {
                QList<FieldDef> withNumber = fields;
                withNumber << FieldDef{QString::fromLatin1(Outcomes::NumberField), dbLong, 20};
                if (source) {
                    for (const Engine::Database::Column& c : source->columns(table))
                        numbered = numbered || c.name == QLatin1String(Outcomes::NumberField);
                } else if (SalvagedTable read = SalvageTable(path, table, withNumber); read.fields.contains(QLatin1String(Outcomes::NumberField))) {
                    salvaged = std::move(read);
                    numbered = true;
                }
                if (numbered) {
                    fields = withNumber;
                    Engine::Transaction layout(target);
                    Outcomes::CreateLayout(target);
                    layout.commit();
                }
            }
            const CopyCounts counts = source ? copyRows(*source, target, table, fields) : copySalvaged(salvaged, target, table, fields);
            result.rowsKept = counts.kept;
            result.rowsDropped = counts.dropped;
            // Rows the damaged file still counts or bounds, less those kept
            // or dropped (with the tool, it may have found rows the pages
            // alone didn't give: never below 0).
            const qint64 seen = qint64(salvaged.rows.size()) + salvaged.unreadable + salvaged.missingAtMost;
            result.rowsLost = std::max<qint64>(0, seen - counts.kept - counts.dropped);
            result.lostIsCeiling = salvaged.missingAtMost > 0;
            result.lostKnown = salvaged.missingKnown;
            // The associations' file is rebuilt in the present layout with
            // the outcomes it still holds: named by Record Number, copied as
            // they are (an outcome whose association was lost keeps its
            // number, which is given to no new association); of the earlier
            // layout, copied and then given to the associations that show them.
            if (associations) {
                const QString outcomes = QString::fromLatin1(Outcomes::Table);
                const QList<FieldDef> outcomeFields = numbered ? Outcomes::Fields() : Outcomes::EarlierFields();
                if (!numbered)
                    target.exec(Schema::CreateTableStatement(outcomes, outcomeFields));
                CopyCounts kept;
                if (source) {
                    kept = copyRows(*source, target, outcomes, outcomeFields);
                } else {
                    // The link is the table's INTEGER PRIMARY KEY: the rows' key.
                    QList<FieldDef> layout = outcomeFields;
                    if (numbered)
                        layout[0].type = dbLong;
                    const SalvagedTable read = SalvageTable(path, outcomes, layout);
                    if (read.schemaRead)
                        kept = copySalvaged(read, target, outcomes, layout);
                }
                result.outcomesKept = kept.kept;
                // The outcomes an upgrade found no association for, as they were.
                const QString unmatched = QString::fromLatin1(Outcomes::UnmatchedTable);
                const SalvagedTable apart = source ? SalvagedTable() : SalvageTable(path, unmatched, Outcomes::EarlierFields());
                if ((source && source->tableExists(unmatched)) || apart.schemaRead) {
                    target.exec(Schema::CreateTableStatement(unmatched, Outcomes::EarlierFields()));
                    if (source)
                        copyRows(*source, target, unmatched, Outcomes::EarlierFields());
                    else
                        copySalvaged(apart, target, unmatched, Outcomes::EarlierFields());
                }
                Engine::Transaction layout(target);
                Outcomes::CreateLayout(target);
                Engine::KeepSequence(target, QStringLiteral("main"), table, target.scalar(QStringLiteral("SELECT max(") + Engine::quoteIdentifier(QString::fromLatin1(Outcomes::LinkField))
                                                          + QStringLiteral(") FROM ") + Engine::quoteIdentifier(outcomes)));
                layout.commit();
            }
            target.close();
        }
        SyncFile(fresh);
        RemoveDatabaseFile(scratch);
        ReplaceFileDurably(fresh, path);
    } catch (...) {
        try {
            RemoveDatabaseFile(scratch);
            RemoveDatabaseFile(fresh);
        } catch (...) {
        }
        throw;
    }
    return result;
}

} // namespace Maintenance
