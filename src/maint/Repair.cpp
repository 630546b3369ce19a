#include "maint/Repair.h"

#include "datastore/Engine.h"
#include "datastore/Schema.h"
#include "datastore/frmCreateDatabases.h"
#include "maint/FileSafety.h"
#include "shell/CodeMod.h"
#include "shell/QbxError.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <limits>

namespace Maintenance {

namespace {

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
    dump.setStandardOutputProcess(&load);
    dump.setProcessChannelMode(QProcess::SeparateChannels);
    load.setStandardOutputFile(QProcess::nullDevice());
    load.start(tool, {QStringLiteral("-safe"), scratch});
    dump.start(tool, {damaged, QStringLiteral(".recover")});
    const bool started = dump.waitForStarted(-1) && load.waitForStarted(-1);
    const bool ended = dump.waitForFinished(-1) && load.waitForFinished(-1);
    if (!started || !ended)
        return false;
    return dump.exitStatus() == QProcess::NormalExit && load.exitStatus() == QProcess::NormalExit && dump.exitCode() == 0
        && QFileInfo(scratch).isFile();
}

struct CopyCounts {
    qint64 kept = 0;
    qint64 dropped = 0;
};

// Copies the rows of `table` from `source` into `target` (the program's
// layout), field by field by name, in key order. Text longer than its
// field is cut to it; a row the layout still refuses is counted as
// dropped. Pages that can't be read are passed over.
CopyCounts copyRows(Engine::Database& source, Engine::Database& target, const QString& table, const QList<FieldDef>& fields)
{
    CopyCounts counts;
    if (!source.tableExists(table))
        return counts;
    QStringList present;
    for (const Engine::Database::Column& c : source.columns(table))
        present << c.name;
    QList<FieldDef> shared;
    QStringList names;
    for (const FieldDef& f : fields)
        if (present.contains(f.name)) {
            shared << f;
            names << Engine::quoteIdentifier(f.name);
        }
    if (shared.isEmpty())
        return counts;
    QStringList marks;
    for (int i = 0; i < shared.size(); ++i)
        marks << QStringLiteral("?");
    Engine::Statement insert(target, QStringLiteral("INSERT INTO ") + Engine::quoteIdentifier(table) + QStringLiteral(" (")
                                         + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                                         + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    const QString select = QStringLiteral("SELECT rowid, ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                           + Engine::quoteIdentifier(table) + QStringLiteral(" WHERE rowid > ? ORDER BY rowid");
    Engine::Transaction transaction(target);
    qint64 last = std::numeric_limits<qint64>::min();
    int failures = 0;
    for (;;) {
        try {
            Engine::Statement rows(source, select);
            rows.bind(1, last);
            while (rows.step()) {
                last = rows.int64(0);
                QVariantList values;
                for (int i = 0; i < shared.size(); ++i)
                    values << rows.value(i + 1);
                try {
                    insert.bindAll(values).run();
                    ++counts.kept;
                } catch (const QbxError&) {
                    insert.reset();
                    for (int i = 0; i < shared.size(); ++i)
                        if (shared[i].type == dbText && values[i].typeId() == QMetaType::QString)
                            values[i] = CodeMod::LeftCharacters(values[i].toString(), shared[i].length);
                    try {
                        insert.bindAll(values).run();
                        ++counts.kept;
                    } catch (const QbxError&) {
                        insert.reset();
                        ++counts.dropped;
                    }
                }
                insert.reset();
            }
            break;
        } catch (const QbxError& e) {
            // A page that can't be read: go on past it, further each time.
            if (e.number() != Engine::CantOpenDatabase || ++failures > 48 || last == std::numeric_limits<qint64>::max())
                break;
            const qint64 step = qint64(1) << std::min(failures, 40);
            last = (last == std::numeric_limits<qint64>::min()) ? 0 : (last > std::numeric_limits<qint64>::max() - step ? std::numeric_limits<qint64>::max() : last + step);
        }
    }
    // A table whose numbers never come back keeps the highest number given.
    try {
        const QVariant seq = source.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
        if (!seq.isNull() && target.tableExists(QStringLiteral("sqlite_sequence"))) {
            target.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, 0 WHERE NOT EXISTS "
                                       "(SELECT 1 FROM sqlite_sequence WHERE name = ?)"),
                        {table, table});
            target.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"), {seq, table});
        }
    } catch (const QbxError&) {
        // No counter can be read: the rows' own numbers stand.
    }
    transaction.commit();
    return counts;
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
        const QString first = check.step() ? check.text(0) : QStringLiteral("no answer");
        if (first == QLatin1String("ok"))
            return true;
        if (problem)
            *problem = first;
        return false;
    } catch (const QbxError& e) {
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
        result.withRecoverTool = !tool.isEmpty() && recoverWithTool(tool, path, scratch);
        frmCreateDatabases::CreateDatabaseShell(fresh, databaseFile);
        frmCreateDatabases::CreateTableAppendFields(fresh, databaseFile);
        {
            Engine::Database target(fresh, Engine::Database::OpenMode::ReadWrite);
            CopyCounts counts;
            if (result.withRecoverTool) {
                Engine::Database source(scratch, Engine::Database::OpenMode::ReadOnly);
                counts = copyRows(source, target, table, Schema::FieldsFor(databaseFile));
            } else {
                try {
                    Engine::Database source(path, Engine::Database::OpenMode::ReadOnly);
                    counts = copyRows(source, target, table, Schema::FieldsFor(databaseFile));
                } catch (const QbxError& e) {
                    // Not even the file's layout can be read: nothing is left to keep.
                    if (e.number() != Engine::CantOpenDatabase)
                        throw;
                }
            }
            result.rowsKept = counts.kept;
            result.rowsDropped = counts.dropped;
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
