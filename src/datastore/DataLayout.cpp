/*
 * Finds the database files whose tables or indexes differ from what the program defines today, and
 * changes them together. FilesToUpgrade opens the files one at a time to pick them; Upgrade then
 * joins the picked ones on a single connection and asks IsPresent again under the locks before it
 * changes each. The associations' file is checked and changed through Outcomes, the others through
 * Schema.
 */
#include "datastore/DataLayout.h"

#include "datastore/Outcomes.h"
#include "datastore/Schema.h"
#include "engine/Engine.h"
#include "base/QbxError.h"

#include <QDir>
#include <QFileInfo>

namespace DataLayout {

namespace {

// The hook is made on first use and shared by the whole process; it stays empty until one is set.
std::function<void()>& upgradeHook()
{
    static std::function<void()> hook;
    return hook;
}

bool isAssociations(const QString& databaseFile)
{
    return databaseFile.compare(QLatin1String(Outcomes::DatabaseFile), Qt::CaseInsensitive) == 0;
}

QString pathIn(const QString& dataFolder, const QString& databaseFile) { return QDir(dataFolder).filePath(databaseFile); }

// The check and the rebuild both take their definition from here, so the two can't drift apart.
QString presentDefinition(const QString& databaseFile)
{
    const QString table = Schema::TableNameFor(databaseFile);
    return Schema::CreateTableStatement(table, Schema::FieldsFor(databaseFile));
}

} // namespace

bool IsPresent(Engine::Database& db, const QString& schema, const QString& databaseFile)
{
    // IsWhole is given no schema name, which is why Upgrade has to put this file in the main
    // database.
    if (isAssociations(databaseFile))
        return Outcomes::IsWhole(db);
    return Schema::HasDefinition(db, schema, Schema::TableNameFor(databaseFile), presentDefinition(databaseFile))
        && Schema::HasIndexes(db, schema, databaseFile);
}

QStringList FilesToUpgrade(const QString& dataFolder)
{
    QStringList files;
    for (const QString& file : Schema::DatabaseList()) {
        const QString path = pathIn(dataFolder, file);
        if (!QFileInfo(path).isFile())
            continue;
        // A damaged or foreign file is the repair's; a read-only one is
        // read as it is; one in use is judged on the next start.
        if (Schema::CheckDatabaseFile(path, file) != Schema::FileProblem::None)
            continue;
        Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
        if (!IsPresent(db, QStringLiteral("main"), file))
            files << file;
    }
    return files;
}

// Replaces any earlier hook; an empty function turns it off, as Upgrade tests it before the call.
void SetUpgradeHookForTesting(std::function<void()> hook) { upgradeHook() = std::move(hook); }

bool Upgrade(const QString& dataFolder)
{
    return withTrail(QStringLiteral("DataLayout.Upgrade"),
                     QStringLiteral("The data files couldn't be brought to the present layout; they are as they were."), [&] {
                         QStringList files = FilesToUpgrade(dataFolder);
                         // This return leaves only the lambda; Upgrade passes on what withTrail
                         // returns.
                         if (files.isEmpty())
                             return false;
                         // The outcomes' layout is made in the main database.
                         if (const qsizetype at = files.indexOf(QLatin1String(Outcomes::DatabaseFile)); at > 0)
                             files.move(at, 0);
                         Engine::Database db(pathIn(dataFolder, files.first()), Engine::Database::OpenMode::ReadWrite);
                         QStringList schemas{QStringLiteral("main")};
                         // Starts at 1 because the first file is already open as main. Names and
                         // files stay in step: three files give main, file1 and file2. All must be
                         // attached before the transaction begins, so that it covers them.
                         for (qsizetype i = 1; i < files.size(); ++i) {
                             schemas << QStringLiteral("file%1").arg(i);
                             db.attach(pathIn(dataFolder, files[i]), schemas.last());
                         }
                         // BEGIN IMMEDIATE takes every file's write lock: the
                         // check and the change see the same files.
                         Engine::Transaction transaction(db);
                         bool changed = false;
                         for (qsizetype i = 0; i < files.size(); ++i) {
                             // Another program may have upgraded a file between the first look and
                             // the lock, so it is judged again here.
                             if (IsPresent(db, schemas[i], files[i]))
                                 continue;
                             if (isAssociations(files[i])) {
                                 Outcomes::CreateLayout(db);
                             } else {
                                 const QString table = Schema::TableNameFor(files[i]);
                                 // IsPresent fails for a wrong definition or a missing index;
                                 // asking again tells which, and spares a table that lacks only an
                                 // index the rebuild.
                                 if (!Schema::HasDefinition(db, schemas[i], table, presentDefinition(files[i])))
                                     Schema::RebuildTable(db, schemas[i], table, presentDefinition(files[i]));
                                 Schema::CreateIndexes(db, schemas[i], files[i]);
                             }
                             changed = true;
                         }
                         // Nothing has been written at this point, so the transaction is left
                         // without a commit.
                         if (!changed)
                             return false;
                         if (upgradeHook())
                             upgradeHook()();
                         // An exception from the hook or from any file's change skips this line,
                         // so no file is committed without the others.
                         transaction.commit();
                         return true;
                     });
}

} // namespace DataLayout
