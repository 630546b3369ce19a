#include "maint/CompactRepair.h"

#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "maint/FileSafety.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

// The markers that date Part II's files ("Current.cmp"): each is written and
// synced beside its place ahead of its file, one after the other on the
// markers' thread (a marker's sync waits on the disk while the files before
// it are compacted), and put in its place only once its file's compaction
// has taken effect. A marker the thread hasn't begun when its file needs it
// is written there and then by the file's own thread, which so never waits
// for the other to be scheduled. Markers never placed are removed when the
// object ends (a marker being written then is removed once it is written).
class CompactRepair::Markers {
public:
    Markers(StandingThread& thread, const QStringList& files) : m_bytes(CodeMod::DateFileBytes())
    {
        for (const QString& file : files) {
            auto marker = std::make_shared<Marker>();
            marker->file = file;
            marker->path = CodeMod::DateFilePath(file, QStringLiteral(".cmp"));
            marker->ready = marker->written.get_future();
            m_markers.push_back(marker);
        }
        for (const std::shared_ptr<Marker>& marker : m_markers)
            thread.post([marker, bytes = m_bytes] {
                if (marker->claimed.exchange(true))
                    return;
                try {
                    marker->written.set_value(CodeMod::PreparedFile(marker->path, bytes));
                } catch (...) {
                    marker->written.set_exception(std::current_exception());
                }
            });
    }
    ~Markers()
    {
        for (const std::shared_ptr<Marker>& marker : m_markers)
            marker->claimed = true;
    }
    Markers(const Markers&) = delete;
    Markers& operator=(const Markers&) = delete;

    bool has(const QString& file) const { return find(file) != nullptr; }
    // Puts the marker of `file` in its place (waiting for it if the markers'
    // thread is writing it), leaving the folder's sync to the caller, and
    // dates it `began`, when its file's compaction began (it was written
    // ahead, perhaps long before). Raises what writing or placing it raised.
    void place(const QString& file, const timespec& began)
    {
        Marker* marker = find(file);
        if (!marker->claimed.exchange(true))
            CodeMod::PreparedFile(marker->path, m_bytes).place(false);
        else
            marker->ready.get().place(false);
        const timespec times[2] = {{0, UTIME_OMIT}, began};
        ::utimensat(AT_FDCWD, QFile::encodeName(marker->path).constData(), times, 0);
    }

private:
    struct Marker {
        QString file, path;
        std::atomic<bool> claimed = false; // begun by one of the two threads
        std::promise<CodeMod::PreparedFile> written;
        std::future<CodeMod::PreparedFile> ready;
    };
    Marker* find(const QString& file) const
    {
        for (const std::shared_ptr<Marker>& marker : m_markers)
            if (marker->file == file)
                return marker.get();
        return nullptr;
    }

    QByteArray m_bytes;
    std::vector<std::shared_ptr<Marker>> m_markers;
};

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

CompactRepair::~CompactRepair() = default;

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

void CompactRepair::AfterFolderSyncs(std::function<void(std::exception_ptr)> then)
{
    m_syncThread.post([this, then = std::move(then)] { then(m_folderSyncFailure); });
}

CompactRepair::Outcome CompactRepair::CompactFile(int index, int& step, bool syncLater)
{
    Row& row = m_rows[index];
    if (!row.present)
        return Outcome::Done;
    // A file that fails, or that finds too little space, ends the part: the
    // markers written ahead for it and the files after it go.
    struct DropMarkersUnlessDone {
        std::unique_ptr<Markers>& markers;
        bool done = false;
        ~DropMarkersUnlessDone()
        {
            if (!done)
                markers.reset();
        }
    } guard{m_markers};
    timespec began {};
    ::clock_gettime(CLOCK_REALTIME, &began);

    step = 2;
    CheckForInjectedFault(QStringLiteral("step"), row.file + QStringLiteral(" c2"));
    const QString path = DataPath(row.file);

    step = 3;
    if (!CodeMod::EnoughDiskSpace(5 * row.sizeBefore)) {
        // The files replaced before this one may still be giving back their
        // blocks (below): once they have, the space is asked for again.
        m_releaseThread.drain();
        if (!CodeMod::EnoughDiskSpace(5 * row.sizeBefore))
            return Outcome::NotEnoughSpace;
    }

    step = 4;
    const QString temp = TempCompPath();

    step = 5;
    RemoveDatabaseFile(temp);
    RequireNoConnection(path);
    // The marker is written and synced beside its place meanwhile (on the
    // markers' thread, from the first file on); it takes its place only
    // once the compaction has. A marker that fails is ignored: it only dates
    // the compaction.
    if (!m_markers || !m_markers->has(row.file)) {
        QStringList files;
        for (int i = index; i < m_rows.size(); ++i)
            if (m_rows[i].present)
                files << m_rows[i].file;
        m_markers = std::make_unique<Markers>(m_markerThread, files);
    }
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
        // The one sync of what VACUUM INTO wrote, then the proof of it, on
        // the same connection (a connection of its own, with its set-up and
        // pragmas, cost nearly half as much again as a small file's copy):
        // the copy is attached to be read, which reads its header (a file
        // cut short of the pages it counts, or no database, is refused) and
        // parses its schema. Its other pages are not read back: the engine
        // has just written them from a file Part I checked, a read would
        // come from the system's cache rather than the disk (what the disk
        // made of them, the sync's result says), and a check of every page
        // would cost about as much as the compaction itself.
        SyncFile(temp);
        source.attachToRead(temp, QStringLiteral("compacted"));
        source.close(); // lets go of both files
    }

    // As in Part I the file is never deleted: TempComp.mdb takes its place
    // in one rename (step 7).
    step = 6;
    CheckForInjectedFault(QStringLiteral("step"), row.file + QStringLiteral(" c6"));
    RequireNoConnection(path);

    step = 7;
    // The folder sync after the file before this one is done by now (it ran
    // while this file was compacted); nothing is replaced after one failed.
    if (m_folderSync.valid()) {
        try {
            m_folderSync.get();
        } catch (...) {
            RemoveDatabaseFile(temp);
            return Outcome::Stopped;
        }
    }
    // The replaced file is held open across the rename and let go on a
    // thread of its own: the rename then only moves the name, and freeing
    // the old file's blocks (a tenth of a millisecond a MB on tmpfs, more on
    // a journalled disk) goes on while the next file is compacted.
    const int replaced = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    try {
        ReplaceFile(temp, path);
    } catch (...) {
        if (replaced >= 0)
            ::close(replaced);
        throw;
    }
    if (replaced >= 0)
        m_releaseThread.post([replaced] { ::close(replaced); });
    // The marker dates the compaction once it has taken effect. It is in the
    // same folder, whose one sync below makes both names durable (a sync of
    // its own would wait on the disk a second time for nothing).
    try {
        m_markers->place(row.file, began);
    } catch (...) {
        // The marker only dates the compaction.
    }
    if (syncLater) {
        auto synced = std::make_shared<std::promise<void>>();
        m_folderSync = synced->get_future().share();
        m_syncThread.post([this, synced, path] {
            try {
                SyncFolderOf(path);
                synced->set_value();
            } catch (...) {
                m_folderSyncFailure = std::current_exception();
                synced->set_exception(m_folderSyncFailure);
            }
        });
    } else {
        SyncFolderOf(path);
    }

    try {
        row.sizeAfter = fileSize(path);
    } catch (...) {
        // The size after keeps its previous value.
    }
    guard.done = true;
    return Outcome::Done;
}

} // namespace Maintenance
