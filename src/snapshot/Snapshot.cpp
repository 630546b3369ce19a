#include "snapshot/Snapshot.h"

#include "datastore/CommentsFile.h"
#include "datastore/Schema.h"
#include "maint/FileSafety.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <future>
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace Snapshots {

namespace {

// The hook sits in a function-local static, so it exists from its first use. With none set, step
// does nothing.
StepHook& stepHook()
{
    static StepHook hook;
    return hook;
}

// Take also calls this from its checking threads, so a hook must cope with calls that overlap.
void step(const char* name, const QString& path)
{
    if (stepHook())
        stepHook()(QString::fromLatin1(name), path);
}

QString join(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

// Throws on a file that can't be opened rather than returning empty bytes; List and
// FinishInterruptedRestore rely on that to notice a folder without a manifest.
QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw QbxError(QbxError::FileNotFound, QStringLiteral("The file ''") + QDir::toNativeSeparators(path)
                                                   + QStringLiteral("'' couldn't be read: ") + f.errorString());
    return f.readAll();
}

// One rename of a snapshot's folder; durable once its parent is synced.
void renameFolder(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        Maintenance::RaiseFileError(errno, QStringLiteral("rename a folder to"), to);
}

// Removes a folder that is no snapshot (any more): renamed first to a
// ".partial" name, so that a removal cut short never leaves a folder that
// looks whole, then emptied and removed.
void removeSnapshotFolder(const QString& folder)
{
    QString doomed = folder;
    if (!folder.endsWith(QLatin1String(PartialSuffix))) {
        doomed = folder + QLatin1String(PartialSuffix);
        // An earlier removal that was cut short may have left this name behind, and a folder can't
        // be renamed onto one that still has files in it.
        if (QFileInfo::exists(doomed))
            QDir(doomed).removeRecursively();
        step("remove", folder);
        renameFolder(folder, doomed);
        // The new name has to be on disk before the first file is deleted. Otherwise a power cut
        // could bring back the old name with half its contents.
        Maintenance::SyncFolderOf(folder);
    }
    QDir(doomed).removeRecursively();
}

// Clears what interrupted takes and removals left behind. It deletes any ".partial" folder, so it
// must not run while another Take is filling one in the same data folder.
void removeLeftovers(const QString& snapshots)
{
    const QDir dir(snapshots);
    for (const QString& name : dir.entryList({QStringLiteral("*") + QLatin1String(PartialSuffix)}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(dir.filePath(name)).removeRecursively();
}

QString uniqueName(const QString& snapshots, const QDateTime& now)
{
    const QString base = now.toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    QString name = base;
    // Both the finished and the ".partial" form of a name must be free. A second snapshot within
    // the same second gets "-2" after the base name, a third "-3".
    for (int n = 2; QFileInfo::exists(join(snapshots, name)) || QFileInfo::exists(join(snapshots, name + QLatin1String(PartialSuffix))); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

// Makes `to` a hard link of the snapshot file `from`. False where it can't
// be made (another file system, one that has no links, too many links):
// the file is copied then.
bool linkFile(const QString& from, const QString& to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A snapshot's file is never written again: what a link shares with older
// snapshots can't be changed through any of its names by mistake.
void makeReadOnly(const QString& path)
{
    if (::chmod(QFile::encodeName(path).constData(), 0444) != 0)
        Maintenance::RaiseFileError(errno, QStringLiteral("make read-only"), path);
}

QByteArray digest(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

QString version() { return QStringLiteral("%1.%2.%3").arg(QBX_VERSION_MAJOR).arg(QBX_VERSION_MINOR).arg(QBX_VERSION_PATCH); }

// The proof of a database's copy: what is wrong with it (nothing when it
// is sound) and, when sound, its row counts for the manifest.
struct CopyCheck {
    QString fault;
    QList<Engine::TableRows> tables;
};

// Proves the copy of a database: its bytes read back are those the copy
// read from the data file, page for page, and the engine's integrity check
// of it finds nothing wrong. Its tables' row counts are the copy's own.
CopyCheck verifyCopy(const QString& path, const Engine::PageDigests& read)
{
    CopyCheck result;
    result.fault = Engine::CompareWithRead(path, read);
    if (!result.fault.isEmpty())
        return result;
    try {
        const Engine::DatabaseCheck check = Engine::CheckDatabase(path);
        if (check.integrity != QLatin1String("ok"))
            result.fault = QStringLiteral("the engine's integrity check reports ''") + check.integrity.section(QLatin1Char('\n'), 0, 0)
                           + QStringLiteral("''");
        else
            result.tables = check.tables;
    } catch (const QbxError& e) {
        result.fault = QStringLiteral("it can't be read: ") + e.description();
    }
    return result;
}

// What is wrong with the snapshot's files against its manifest, or nothing:
// each must be there with its size and, where the manifest has one, its
// digest. (A database's copy was proved when it was taken; its size shows
// that it is still whole.)
QString checkAgainstManifest(const Snapshot& snapshot)
{
    for (const FileEntry& entry : snapshot.manifest.files) {
        const QString path = join(snapshot.folder, entry.file);
        const QFileInfo info(path);
        if (!info.isFile())
            return QStringLiteral("''") + entry.file + QStringLiteral("'' is missing from it");
        if (info.size() != entry.bytes)
            return QStringLiteral("''%1'' holds %2 bytes where %3 were taken").arg(entry.file).arg(info.size()).arg(entry.bytes);
        if (!entry.sha256.isEmpty() && digest(readWhole(path)) != entry.sha256)
            return QStringLiteral("''") + entry.file + QStringLiteral("'' isn't what was taken any more");
    }
    return QString();
}

// Puts every file of the snapshot in its place in the data folder, and
// takes away the comments files that it doesn't hold: a work's comments
// belong to the works the snapshot's databases hold, and a work numbered
// since would give its number, and so its comments file, to the next work
// added after the restore.
void replaceFiles(const QString& dataFolder, const Snapshot& snapshot)
{
    for (const FileEntry& entry : snapshot.manifest.files) {
        const QString from = join(snapshot.folder, entry.file);
        const QString to = join(dataFolder, entry.file);
        step("restore", to);
        if (entry.database && QFileInfo::exists(to)) {
            Maintenance::RequireNoConnection(to);
            // A hot journal beside the file would be rolled back into the
            // copy put in its place: it goes back into the old file first.
            Maintenance::SettleDatabase(to);
        }
        // The snapshot's files are read-only; the data file put in its
        // place keeps the permissions of the one it replaces.
        struct stat st {};
        const bool present = ::stat(QFile::encodeName(to).constData(), &st) == 0;
        Maintenance::CopyFileDurably(from, to, present ? int(st.st_mode & 0777) : 0666);
    }
    if (!snapshot.manifest.holdsComments)
        return;
    QSet<QString> held;
    for (const FileEntry& entry : snapshot.manifest.files)
        held.insert(entry.file);
    QString removed;
    for (const QString& name : Assoc::CommentsFile::FileNamesIn(dataFolder)) {
        if (held.contains(name))
            continue;
        removed = join(dataFolder, name);
        step("remove", removed);
        if (!QFile::remove(removed))
            Maintenance::RaiseFileError(EACCES, QStringLiteral("remove"), removed);
    }
    if (!removed.isEmpty())
        Maintenance::SyncFolderOf(removed);
}

// Reads only the manifest; the files it lists are not looked at here. Throws when the manifest is
// absent or unreadable.
Snapshot readSnapshot(const QString& folder)
{
    Snapshot s;
    s.folder = folder;
    s.name = QFileInfo(folder).fileName();
    s.manifest = Manifest::fromJson(readWhole(join(folder, QString::fromLatin1(ManifestName))));
    return s;
}

} // namespace

void SetStepHookForTesting(StepHook hook) { stepHook() = std::move(hook); }

// ---------------------------------------------------------------- manifest

QByteArray Manifest::toJson() const
{
    QJsonArray list;
    for (const FileEntry& f : files) {
        QJsonObject o{{QStringLiteral("file"), f.file}, {QStringLiteral("bytes"), double(f.bytes)}};
        if (!f.sha256.isEmpty())
            o.insert(QStringLiteral("sha256"), QString::fromLatin1(f.sha256));
        if (f.database) {
            QJsonArray tables;
            for (const Engine::TableRows& t : f.tables)
                tables.append(QJsonObject{{QStringLiteral("table"), t.table}, {QStringLiteral("rows"), double(t.rows)}});
            o.insert(QStringLiteral("tables"), tables);
            if (f.source.valid)
                o.insert(QStringLiteral("source"),
                         QJsonObject{{QStringLiteral("device"), QString::number(f.source.device)},
                                     {QStringLiteral("inode"), QString::number(f.source.inode)},
                                     {QStringLiteral("bytes"), QString::number(f.source.bytes)},
                                     {QStringLiteral("modified"), QString::number(f.source.modifiedNs)},
                                     {QStringLiteral("counter"), QString::number(f.source.changeCounter)},
                                     {QStringLiteral("cookie"), QString::number(f.source.schemaCookie)}});
        }
        if (!f.linkedFrom.isEmpty())
            o.insert(QStringLiteral("linked"), f.linkedFrom);
        list.append(o);
    }
    QJsonObject root{{QStringLiteral("format"), ManifestFormat},
                     {QStringLiteral("taken"), taken.toOffsetFromUtc(taken.offsetFromUtc()).toString(Qt::ISODate)},
                     {QStringLiteral("version"), version},
                     {QStringLiteral("files"), list}};
    if (holdsComments)
        root.insert(QStringLiteral("comments"), true);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Manifest Manifest::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    const QJsonObject root = doc.object();
    Manifest m;
    m.taken = QDateTime::fromString(root.value(QStringLiteral("taken")).toString(), Qt::ISODate);
    m.version = root.value(QStringLiteral("version")).toString();
    m.holdsComments = root.value(QStringLiteral("comments")).toBool();
    if (error.error != QJsonParseError::NoError || root.value(QStringLiteral("format")).toInt() != ManifestFormat || !m.taken.isValid())
        throw QbxError(QbxError::BadRecordLength, QStringLiteral("The snapshot's manifest can't be read"));
    for (const QJsonValue& v : root.value(QStringLiteral("files")).toArray()) {
        const QJsonObject o = v.toObject();
        FileEntry f;
        f.file = o.value(QStringLiteral("file")).toString();
        f.bytes = qint64(o.value(QStringLiteral("bytes")).toDouble());
        f.database = o.contains(QStringLiteral("tables"));
        f.sha256 = o.value(QStringLiteral("sha256")).toString().toLatin1();
        for (const QJsonValue& t : o.value(QStringLiteral("tables")).toArray())
            f.tables << Engine::TableRows{t.toObject().value(QStringLiteral("table")).toString(),
                                          qint64(t.toObject().value(QStringLiteral("rows")).toDouble())};
        f.linkedFrom = o.value(QStringLiteral("linked")).toString();
        if (const QJsonObject source = o.value(QStringLiteral("source")).toObject(); !source.isEmpty()) {
            bool ok = true;
            const auto number = [&](const char* key) {
                bool one = false;
                const qint64 n = source.value(QLatin1String(key)).toString().toLongLong(&one);
                ok = ok && one;
                return n;
            };
            f.source.device = quint64(number("device"));
            f.source.inode = quint64(number("inode"));
            f.source.bytes = number("bytes");
            f.source.modifiedNs = number("modified");
            f.source.changeCounter = quint32(number("counter"));
            f.source.schemaCookie = quint32(number("cookie"));
            f.source.valid = ok; // a state half read matches nothing
        }
        // A name that leaves the folder is no file of a snapshot.
        if (f.file.isEmpty() || f.file.contains(QLatin1Char('/')) || f.file.startsWith(QLatin1Char('.')))
            throw QbxError(QbxError::BadRecordLength, QStringLiteral("The snapshot's manifest names a file it can't hold"));
        m.files << f;
    }
    return m;
}

qint64 Manifest::totalBytes() const
{
    qint64 sum = 0;
    for (const FileEntry& f : files)
        sum += f.bytes;
    return sum;
}

qint64 Manifest::totalRows() const
{
    qint64 sum = 0;
    for (const FileEntry& f : files)
        for (const Engine::TableRows& t : f.tables)
            sum += t.rows;
    return sum;
}

// ---------------------------------------------------------------- taking

QString SnapshotsFolder(const QString& dataFolder) { return join(dataFolder, QString::fromLatin1(FolderName)); }

QStringList FilesToTake(const QString& dataFolder)
{
    QStringList files;
    for (const QString& db : Schema::DatabaseList())
        if (QFileInfo(join(dataFolder, db)).isFile())
            files << db;
    const QFileInfoList lines =
        QDir(dataFolder).entryInfoList({QStringLiteral("*.dat"), QStringLiteral("*.txt")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& fi : lines)
        files << fi.fileName();
    files << Assoc::CommentsFile::FileNamesIn(dataFolder);
    return files;
}

Snapshot Take(const QString& dataFolder, const QDateTime& now, int keep, const QString& spare)
{
    return withTrail(QStringLiteral("Snapshots.Take"), QString(), [&] {
        const QString snapshots = SnapshotsFolder(dataFolder);
        if (!QFileInfo::exists(snapshots)) {
            if (!QDir().mkpath(snapshots))
                Maintenance::RaiseFileError(EACCES, QStringLiteral("create the folder"), snapshots);
            Maintenance::SyncFolderOf(snapshots);
        }
        removeLeftovers(snapshots);

        Snapshot s;
        s.name = uniqueName(snapshots, now);
        s.folder = join(snapshots, s.name);
        s.manifest.taken = now;
        s.manifest.version = version();
        s.manifest.holdsComments = true;
        const QString partial = s.folder + QLatin1String(PartialSuffix);
        if (!QDir().mkdir(partial))
            Maintenance::RaiseFileError(EACCES, QStringLiteral("create the folder"), partial);
        try {
            const QStringList databases = Schema::DatabaseList();
            // Each copy is read back and checked against what its copying
            // read, on a thread of its own while the next file is copied.
            // The largest database goes first, so that its check runs while
            // the smaller ones are copied; the manifest keeps the usual order.
            const QStringList files = FilesToTake(dataFolder);
            QStringList order = files;
            std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) {
                const auto weight = [&](const QString& f) {
                    return databases.contains(f) ? QFileInfo(join(dataFolder, f)).size() : qint64(-1);
                };
                return weight(a) > weight(b);
            });
            // The newest snapshot's files, which an unchanged file links.
            const QList<Snapshot> earlier = List(dataFolder);
            QHash<QString, FileEntry> held;
            if (!earlier.isEmpty())
                for (const FileEntry& entry : earlier.first().manifest.files)
                    held.insert(entry.file, entry);
            const auto heldCopy = [&](const QString& file) -> const FileEntry* {
                const auto it = held.constFind(file);
                if (it == held.constEnd() || QFileInfo(join(earlier.first().folder, file)).size() != it->bytes)
                    return nullptr;
                return &*it;
            };
            const auto linkHeld = [&](const FileEntry& was, const QString& copy) {
                step("link", copy);
                if (!linkFile(join(earlier.first().folder, was.file), copy))
                    return false;
                FileEntry entry = was;
                entry.linkedFrom = earlier.first().name;
                s.manifest.files << entry;
                return true;
            };

            std::vector<std::pair<QString, std::future<CopyCheck>>> checks;
            QStringList faults;
            QStringList written;
            for (const QString& file : order) {
                FileEntry entry;
                entry.file = file;
                entry.database = databases.contains(file);
                const QString copy = join(partial, file);
                const QString source = join(dataFolder, file);
                const FileEntry* was = heldCopy(file);
                if (entry.database) {
                    // Linked while no writer can commit, so the link is of
                    // the file as it is.
                    bool linked = false;
                    if (was && was->database)
                        Engine::WhileUnchanged(source, was->source, [&] { linked = linkHeld(*was, copy); });
                    if (linked)
                        continue;
                    step("backup", copy);
                    Engine::PageDigests read = Engine::BackupDatabase(source, copy, &entry.source, [&] { step("chunk", copy); });
                    checks.emplace_back(file, std::async(std::launch::async, [copy, read = std::move(read), partial] {
                        step("verify", partial);
                        return verifyCopy(copy, read);
                    }));
                } else {
                    step("copy", copy);
                    // The start-up snapshot runs while the writer works: the
                    // comments of a work deleted meanwhile went with the work.
                    if (Assoc::CommentsFile::IsFileName(file) && !QFileInfo::exists(source))
                        continue;
                    const QByteArray bytes = readWhole(source);
                    entry.sha256 = digest(bytes);
                    if (was && !was->database && was->sha256 == entry.sha256 && linkHeld(*was, copy))
                        continue;
                    CodeMod::SaveFileAtomically(copy, bytes);
                    // Read back as a restore will read it.
                    step("verify", partial);
                    if (digest(readWhole(copy)) != entry.sha256)
                        faults << QStringLiteral("''") + file + QStringLiteral("'': the copy's bytes differ from the data file's");
                }
                entry.bytes = QFileInfo(copy).size();
                s.manifest.files << entry;
                written << copy;
            }
            QHash<QString, qsizetype> position;
            for (qsizetype i = 0; i < files.size(); ++i)
                position.insert(files[i], i);
            std::sort(s.manifest.files.begin(), s.manifest.files.end(),
                      [&](const FileEntry& a, const FileEntry& b) { return position.value(a.file) < position.value(b.file); });

            for (auto& [file, check] : checks) {
                CopyCheck checked = check.get();
                if (!checked.fault.isEmpty())
                    faults << QStringLiteral("''") + file + QStringLiteral("'': ") + checked.fault;
                for (FileEntry& entry : s.manifest.files)
                    if (entry.file == file)
                        entry.tables = std::move(checked.tables);
            }
            if (!faults.isEmpty())
                throw QbxError(QbxError::DatabaseEngine, QStringLiteral("The snapshot of your data files failed its verification, so it was "
                                                                        "deleted (")
                                                             + faults.join(QStringLiteral("; ")) + QLatin1Char(')'));
            for (const QString& copy : written)
                makeReadOnly(copy);

            const QString manifest = join(partial, QString::fromLatin1(ManifestName));
            step("manifest", manifest);
            // Synced with its folder, and with it the names of the copies
            // and links, before the folder is given its name.
            CodeMod::SaveFileAtomically(manifest, s.manifest.toJson());
            step("rename", s.folder);
            renameFolder(partial, s.folder);
            Maintenance::SyncFolderOf(s.folder);
        } catch (...) {
            QDir(partial).removeRecursively();
            throw;
        }
        ApplyRetention(dataFolder, keep, now, spare.isEmpty() ? s.name : spare);
        return s;
    });
}

// ---------------------------------------------------------------- listing and retention

QList<Snapshot> List(const QString& dataFolder)
{
    QList<Snapshot> list;
    const QDir dir(SnapshotsFolder(dataFolder));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.endsWith(QLatin1String(PartialSuffix)))
            continue;
        try {
            list << readSnapshot(dir.filePath(name));
        } catch (...) {
            // A folder without a readable manifest is no snapshot of the
            // program's; it is left alone.
        }
    }
    // Newest first, as ToRemove expects. Manifest times are whole seconds, so two snapshots can
    // tie; the name then decides, and one ending in "-2" comes before its base name.
    std::sort(list.begin(), list.end(), [](const Snapshot& a, const Snapshot& b) {
        if (a.manifest.taken != b.manifest.taken)
            return a.manifest.taken > b.manifest.taken;
        return a.name > b.name;
    });
    return list;
}

QList<int> ToRemove(const QList<QDateTime>& newestFirst, int keep, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    const QDate firstDay = today.addDays(-(DaysKept - 1));
    const QDate firstMonth = QDate(today.year(), today.month(), 1).addMonths(-(MonthsKept - 1));
    // The earliest of each day and of each month within reach: the list
    // runs newest first, so the last one seen of a day is its first.
    QHash<QDate, int> firstOfDay;
    QHash<QDate, int> firstOfMonth;
    for (int i = 0; i < newestFirst.size(); ++i) {
        const QDate day = newestFirst[i].toLocalTime().date();
        if (day >= firstDay && day <= today)
            firstOfDay.insert(day, i);
        if (day >= firstMonth && day <= today)
            firstOfMonth.insert(QDate(day.year(), day.month(), 1), i);
    }
    QSet<int> kept;
    for (int i = 0; i < std::min(keep, int(newestFirst.size())); ++i)
        kept.insert(i);
    for (int i : std::as_const(firstOfDay))
        kept.insert(i);
    for (int i : std::as_const(firstOfMonth))
        kept.insert(i);
    QList<int> remove;
    for (int i = 0; i < newestFirst.size(); ++i)
        if (!kept.contains(i))
            remove << i;
    return remove;
}

void ApplyRetention(const QString& dataFolder, int keep, const QDateTime& now, const QString& spare)
{
    const QList<Snapshot> list = List(dataFolder);
    QList<QDateTime> times;
    for (const Snapshot& s : list)
        times << s.manifest.taken;
    for (int i : ToRemove(times, keep, now))
        if (list[i].name != spare)
            removeSnapshotFolder(list[i].folder);
}

// ---------------------------------------------------------------- restoring

void Restore(const QString& dataFolder, const Snapshot& snapshot)
{
    withTrail(QStringLiteral("Snapshots.Restore"), QString(), [&] {
        for (const FileEntry& entry : snapshot.manifest.files)
            if (entry.database)
                Maintenance::RequireNoConnection(join(dataFolder, entry.file));
        if (const QString fault = checkAgainstManifest(snapshot); !fault.isEmpty())
            throw QbxError(QbxError::BadRecordLength, QStringLiteral("The snapshot can't be restored, as it was changed or damaged since "
                                                                     "it was taken (")
                                                          + fault + QStringLiteral(").  None of your data files was touched"));
        const QString marker = join(SnapshotsFolder(dataFolder), QString::fromLatin1(RestoreMarkerName));
        step("marker", marker);
        CodeMod::SaveFileAtomically(marker, snapshot.name.toUtf8() + "\r\n");
        replaceFiles(dataFolder, snapshot);
        step("remove", marker);
        if (!QFile::remove(marker))
            Maintenance::RaiseFileError(EACCES, QStringLiteral("remove"), marker);
        Maintenance::SyncFolderOf(marker);
    });
}

// Must run before the databases are opened, since replaceFiles refuses one that is in use. Returns
// true only when the files were put back again; false means there was no marker, or it named no
// readable snapshot.
bool FinishInterruptedRestore(const QString& dataFolder)
{
    const QString marker = join(SnapshotsFolder(dataFolder), QString::fromLatin1(RestoreMarkerName));
    if (!QFileInfo::exists(marker))
        return false;
    return withTrail(QStringLiteral("Snapshots.FinishInterruptedRestore"), QString(), [&] {
        // Trimming drops the line end that Restore writes after the name.
        const QString name = QString::fromUtf8(readWhole(marker)).trimmed();
        bool finished = false;
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'))) {
            Snapshot snapshot;
            bool whole = true;
            try {
                snapshot = readSnapshot(join(SnapshotsFolder(dataFolder), name));
            } catch (...) {
                whole = false; // nothing was replaced from a snapshot that isn't there
            }
            if (whole) {
                replaceFiles(dataFolder, snapshot);
                finished = true;
            }
        }
        // Reached also when the name was unusable, so the same marker isn't tried again. If
        // replaceFiles throws, this is skipped and the next call makes another attempt.
        QFile::remove(marker);
        Maintenance::SyncFolderOf(marker);
        return finished;
    });
}

} // namespace Snapshots
