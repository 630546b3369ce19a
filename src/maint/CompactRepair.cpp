#include "maint/CompactRepair.h"

#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "maint/FileSafety.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QFileInfo>
#include <QLocale>

#include <future>

namespace Maintenance {

namespace {

QString spaces(int count) { return QString(count, QLatin1Char(' ')); }

int digitCount(qint64 value)
{
    int digits = 1;
    for (qint64 v = value < 0 ? -value : value; v >= 10; v /= 10)
        ++digits;
    return digits;
}

qint64 fileSize(const QString& path)
{
    QFileInfo info(path);
    if (!info.isFile())
        throw QbxError(QbxError::FileNotFound, QStringLiteral("File not found:  ''") + path + QStringLiteral("''"));
    return info.size();
}

} // namespace

QString GroupedNumber(qint64 value)
{
    const QString digits = QString::number(value < 0 ? -value : value);
    const QString separator = QLocale().groupSeparator();
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return value < 0 ? QLatin1Char('-') + out : out;
}

QString FormatValue(qint64 value)
{
    static const int lead[] = {29, 27, 25, 22, 20, 18, 15, 13};
    return spaces(lead[std::min(digitCount(value), 8) - 1]) + GroupedNumber(value);
}

QString CompactRepair::DataPath(const QString& name) { return CodeMod::CreateDataFolderPathname(name); }
QString CompactRepair::TempRepPath() { return DataPath(QStringLiteral("TempRep.mdb")); }
QString CompactRepair::TempCompPath() { return DataPath(QStringLiteral("TempComp.mdb")); }

CompactRepair::CompactRepair()
{
    for (const QString& file : Schema::DatabaseList()) {
        Row row;
        row.file = file;
        row.present = QFileInfo(DataPath(file)).isFile();
        m_rows << row;
    }
}

bool CompactRepair::mainFileMissing() const
{
    for (int i = 0; i < 7 && i < m_rows.size(); ++i)
        if (!m_rows[i].present)
            return true;
    return false;
}

bool CompactRepair::onlyRemindersMissing() const { return !mainFileMissing() && m_rows.size() == 8 && !m_rows[7].present; }

void CompactRepair::RetrieveAndStoreFileSizes()
{
    for (Row& row : m_rows)
        if (row.present)
            row.sizeBefore = fileSize(DataPath(row.file));
}

void CompactRepair::MakeEmergencyCopies(int& step)
{
    step = 1;
    CheckForInjectedFault(QStringLiteral("step"), QStringLiteral("emergency folder"));
    CodeMod::DestroyAndCreateAnew(QString::fromLatin1(CodeMod::EmergencyFolderName));
    step = 2;
    for (const Row& row : m_rows) {
        if (!row.present)
            continue;
        const QString path = DataPath(row.file);
        RequireNoConnection(path);
        SettleDatabase(path);
        CopyFileDurably(path, CodeMod::CreateEmergencyFolderPathname(row.file));
    }
}

CompactRepair::Outcome CompactRepair::RepairFile(int index, int& step)
{
    Row& row = m_rows[index];
    if (!row.present)
        return Outcome::Done;
    step = 2;
    CheckForInjectedFault(QStringLiteral("step"), row.file + QStringLiteral(" 2"));
    const QString path = DataPath(row.file);
    const QString temp = TempRepPath();

    step = 3;
    CheckForInjectedFault(QStringLiteral("step"), row.file + QStringLiteral(" 3"));
    if (!CodeMod::EnoughDiskSpace(5 * fileSize(path)))
        return Outcome::NotEnoughSpace;

    step = 4;
    RemoveDatabaseFile(temp);

    step = 5;
    RequireNoConnection(path);
    SettleDatabase(path);
    CopyFileDurably(path, temp);

    step = 6;
    CheckForInjectedFault(QStringLiteral("step"), row.file + QStringLiteral(" 6"));
    row.repair = RepairDatabaseFile(temp, row.file);
    {
        // Proof that the repaired copy opens as a database of its own.
        Engine::Database proof(temp, Engine::Database::OpenMode::ReadWrite);
        proof.close();
    }
    SyncFile(temp);

    try {
        CodeMod::CreateDateFile(row.file, QStringLiteral(".rep"));
    } catch (...) {
        // The marker only dates the repair.
    }

    // The file gives way only to a whole copy: it is never deleted, the copy
    // of TempRep.mdb replaces it in one rename (step 8).
    step = 7;
    CheckForInjectedFault(QStringLiteral("step"), row.file + QStringLiteral(" 7"));
    RequireNoConnection(path);

    step = 8;
    CopyFileDurably(temp, path);
    return Outcome::Done;
}

CompactRepair::Outcome CompactRepair::CompactFile(int index, int& step)
{
    Row& row = m_rows[index];
    if (!row.present)
        return Outcome::Done;
    step = 2;
    CheckForInjectedFault(QStringLiteral("step"), row.file + QStringLiteral(" c2"));
    const QString path = DataPath(row.file);

    step = 3;
    if (!CodeMod::EnoughDiskSpace(5 * row.sizeBefore))
        return Outcome::NotEnoughSpace;

    step = 4;
    const QString temp = TempCompPath();

    step = 5;
    RemoveDatabaseFile(temp);
    RequireNoConnection(path);
    // The marker is written and synced beside its place meanwhile (its sync
    // waits on the disk while the compaction works); it takes its place only
    // once the compaction has. A marker that fails is ignored: it only dates
    // the compaction.
    std::future<CodeMod::PreparedFile> marker =
        std::async(std::launch::async, [target = CodeMod::DateFilePath(row.file, QStringLiteral(".cmp")),
                                        bytes = CodeMod::DateFileBytes()] { return CodeMod::PreparedFile(target, bytes); });
    {
        CheckForInjectedFault(QStringLiteral("vacuum"), temp);
        // The source is only read, but through a connection that could
        // write: from a read-only one the engine copies a table with CHECK
        // constraints (every table of the program) row by row, checking each
        // row and building each index by seeking, where from a read-write
        // one it copies the rows and the index entries as they lie, in
        // order (MktAssoc.mdb with its outcomes: a tenth of the time). A
        // file that can't be opened for writing is still compacted, the
        // slow way.
        Engine::Database source(path, QFileInfo(path).isWritable() ? Engine::Database::OpenMode::ReadWrite
                                                                   : Engine::Database::OpenMode::ReadOnly);
        // The new file takes the source connection's sync level. Its writes
        // are not synced one by one (nor its throw-away journal): the file is
        // nothing until it is whole, and then it is synced once below, before
        // anything relies on it.
        source.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        source.exec(QStringLiteral("VACUUM INTO ?"), {temp});
        source.close();
    }
    // The one sync of what VACUUM INTO wrote, then the proof of it: the
    // copy opens as the program opens its files, which reads its header
    // (a file cut short of the pages it counts, or no database, is refused)
    // and parses its schema. Its other pages are not read back: the engine
    // has just written them from a file Part I checked, a read would come
    // from the system's cache rather than the disk (what the disk made of
    // them, the sync's result says), and a check of every page would cost
    // about as much as the compaction itself.
    SyncFile(temp);
    {
        Engine::Database proof(temp, Engine::Database::OpenMode::ReadWrite);
        proof.close();
    }

    // As in Part I the file is never deleted: TempComp.mdb takes its place
    // in one rename (step 7).
    step = 6;
    CheckForInjectedFault(QStringLiteral("step"), row.file + QStringLiteral(" c6"));
    RequireNoConnection(path);

    step = 7;
    ReplaceFile(temp, path);
    // The marker dates the compaction once it has taken effect. It is in the
    // same folder, whose one sync below makes both names durable (a sync of
    // its own would wait on the disk a second time for nothing).
    try {
        marker.get().place(false);
    } catch (...) {
        // The marker only dates the compaction.
    }
    SyncFolderOf(path);

    try {
        row.sizeAfter = fileSize(path);
    } catch (...) {
        // The size after keeps its previous value.
    }
    return Outcome::Done;
}

} // namespace Maintenance
