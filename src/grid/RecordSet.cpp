#include "grid/RecordSet.h"

#include "grid/DataGrid.h"
#include "base/CodeMod.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace Views {

namespace {

// Rows read together when one row's values are first asked for: a grid
// shows a screenful at a time, so neighbours are wanted next.
constexpr int FetchBlock = 64;

const QString TargetAlias = QStringLiteral("qbxtarget");

QString q(const QString& identifier) { return Engine::quoteIdentifier(identifier); }

// Field type and defined size from a column's declared type.
FieldInfo fieldFromColumn(const Engine::Database::Column& c)
{
    FieldInfo f;
    f.name = c.name;
    const QString t = c.declaredType.trimmed().toUpper();
    if (t.startsWith(QLatin1String("DATE")) || t.startsWith(QLatin1String("TIME"))) {
        f.type = dbDate;
        f.size = 8;
    } else if (t.startsWith(QLatin1String("INT")) || t == QLatin1String("LONG") || t == QLatin1String("COUNTER")) {
        f.type = dbLong;
        f.size = 4;
    } else {
        f.type = dbText;
        static const QRegularExpression length(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        const QRegularExpressionMatch m = length.match(t);
        f.size = m.hasMatch() ? m.captured(1).toInt() : 255;
    }
    return f;
}

QbxError typeMismatch(const QString& field, const QVariant& value)
{
    return QbxError(Engine::TypeMismatch,
                    QStringLiteral("Type mismatch:  ''") + value.toString() + QStringLiteral("'' isn't a number for the field ''")
                        + field + QStringLiteral("''"));
}

bool isBlank(const QVariant& v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// A whole number from a number or its text ("12", " 12 ", 12.0).
bool wholeNumber(const QVariant& v, qint64* out)
{
    bool ok = false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        *out = t.toLongLong(&ok);
        if (!ok) {
            const double d = t.toDouble(&ok);
            if (ok)
                *out = qRound64(d);
        }
        return ok;
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        *out = qRound64(v.toDouble());
        return true;
    }
    *out = v.toLongLong(&ok);
    return ok;
}

} // namespace

// --- opening ----------------------------------------------------------------

RecordSet::RecordSet(const QString& databasePath, const QString& table, const Where& where, const QString& sortField)
    : m_path(databasePath), m_table(table), m_where(where), m_sortField(sortField)
{
    m_db = std::make_unique<Engine::Database>();
    try {
        m_db->open(databasePath, Engine::Database::OpenMode::ReadWrite);
    } catch (const QbxError& e) {
        // A file that can only be read still shows; changes to it fail.
        if (e.number() != Engine::DatabaseReadOnly)
            throw;
        m_db->open(databasePath, Engine::Database::OpenMode::ReadOnly);
    }
    for (const auto& [alias, path] : m_where.attached)
        m_db->attach(path, alias);
    // The layout and the first screen from one read of the file.
    const Engine::ReadTransaction read(*m_db);
    readFields();
    runQuery();
}

QList<FieldInfo> RecordSet::TableFields(const QString& databasePath, const QString& table)
{
    Engine::Database db(databasePath, Engine::Database::OpenMode::ReadOnly);
    const QList<Engine::Database::Column> columns = db.columns(table);
    if (columns.isEmpty())
        throw QbxError(Engine::NoSuchTable, QStringLiteral("The table ''") + table + QStringLiteral("'' wasn't found in ''")
                                                + QFileInfo(databasePath).fileName() + QStringLiteral("''."));
    QList<FieldInfo> fields;
    const QString own = Schema::ProgramColumnOf(table);
    for (const Engine::Database::Column& c : columns)
        if (c.name != own)
            fields << fieldFromColumn(c);
    return fields;
}

RecordSet::~RecordSet()
{
    stopLoader();
    // The connection waits idle for the next set of the file.
    m_fetch = Engine::Statement();
    if (m_db)
        m_db->release();
}

void RecordSet::readFields()
{
    // A view serves as well when it has a column named rowid (the key).
    const Engine::Database::Layout layout = m_db->layout(m_table);
    if (layout.kind == Engine::Database::Layout::None)
        throw QbxError(Engine::NoSuchTable,
                       QStringLiteral("The database ''") + m_path + QStringLiteral("'' has no table named ''") + m_table
                           + QStringLiteral("''"),
                       QStringLiteral("    SQLite\n"));
    m_isView = layout.kind == Engine::Database::Layout::View;
    m_fields.clear();
    m_keyField = -1;
    // The program's own column is the table's last (SELECT * reads it
    // last): no field of the set.
    const QString own = Schema::ProgramColumnOf(m_table);
    for (const auto& c : layout.columns) {
        if (c.name == own)
            continue;
        m_fields << fieldFromColumn(c);
        // An INTEGER PRIMARY KEY is the rowid itself.
        if (c.primaryKey && c.declaredType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            m_keyField = int(m_fields.size()) - 1;
    }
}

namespace {
// The tests' hold on the workers (RecordSet::holdKeyLoaders).
std::mutex holdMutex;
std::condition_variable holdReleased;
bool loadersHeld = false;
} // namespace

void RecordSet::holdKeyLoaders(bool held)
{
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        loadersHeld = held;
    }
    holdReleased.notify_all();
}

// The last screen's keys and then the whole key list, read on a thread of
// its own over a read-only connection of its own. The record set waits for
// it (and joins the thread) before it takes the list over or goes.
struct RecordSet::KeyLoader {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable finished; // the last screen, or the whole list, is there
    bool lastScreenDone = false;
    bool lastScreenFailed = false;
    std::vector<qint64> lastScreen; // in the set's order
    bool done = false;
    bool failed = false;
    std::vector<qint64> keys;
    sqlite3* handle = nullptr; // while the query runs, for stopping it
    std::atomic<bool> cancelled{false};

    void run(const QString& path, const QList<QPair<QString, QString>>& attached, const QString& lastSql, const QString& sql,
             const QVariantList& values, std::function<void()> notify)
    {
        // Below the window's own thread, so the first screen (the window
        // opens more than one set) and the user's input come first when the
        // processor is busy.
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
        try {
            Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
            for (const auto& [alias, file] : attached)
                db.attach(file, alias);
            {
                std::lock_guard<std::mutex> lock(mutex);
                handle = db.handle();
            }
            if (!cancelled) {
                Engine::Statement s = db.prepare(lastSql);
                s.bindAll(values);
                std::vector<qint64> found;
                while (!cancelled && s.step())
                    found.push_back(s.int64(0));
                std::reverse(found.begin(), found.end());
                std::lock_guard<std::mutex> lock(mutex);
                lastScreen = std::move(found);
                lastScreenFailed = cancelled;
                lastScreenDone = true;
            }
            finished.notify_all();
            {
                std::unique_lock<std::mutex> lock(holdMutex);
                holdReleased.wait(lock, [this] { return !loadersHeld || cancelled; });
            }
            if (!cancelled) {
                Engine::Statement s = db.prepare(sql);
                s.bindAll(values);
                std::vector<qint64> found;
                while (!cancelled && s.step())
                    found.push_back(s.int64(0));
                found.shrink_to_fit();
                keys = std::move(found);
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                handle = nullptr;
                failed = cancelled;
            }
            // A connection that was interrupted is closed; one that read to
            // the end waits idle for the next worker of the file.
            if (!cancelled)
                db.release();
        } catch (...) {
            // Run again on the main thread, where the error is reported.
            std::lock_guard<std::mutex> lock(mutex);
            handle = nullptr;
            failed = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!lastScreenDone)
                lastScreenFailed = lastScreenDone = true;
            done = true;
        }
        finished.notify_all();
        if (!cancelled && notify)
            notify();
    }

    void cancel()
    {
        cancelled = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (handle)
                sqlite3_interrupt(handle);
        }
        {
            std::lock_guard<std::mutex> lock(holdMutex);
        }
        holdReleased.notify_all();
    }
};

QString RecordSet::keysQuery() const
{
    // Only the keys, in the set's order: text without regard to case (dates
    // are ISO text, so they sort by date), ties by the key.
    return QStringLiteral("SELECT rowid FROM ") + q(m_table) + QLatin1Char(' ') + m_where.sql + Engine::orderByClause(m_sortField)
         + QStringLiteral(", rowid");
}

// The same query in reverse order, for the last screen's keys.
QString RecordSet::lastScreenQuery() const
{
    return QStringLiteral("SELECT rowid FROM ") + q(m_table) + QLatin1Char(' ') + m_where.sql + Engine::orderByClause(m_sortField)
         + QStringLiteral(" DESC, rowid DESC LIMIT ") + QString::number(FirstScreenRows);
}

void RecordSet::runQuery()
{
    stopLoader();
    m_cache.clear();
    m_blocks.clear();
    m_lastRows = 0;
    // The first screen at once: the engine keeps only the first rows while
    // it scans, which costs little more than the scan itself. When there is
    // more, a worker reads the last screen (so that the last rows can show
    // before the whole list has arrived) and then the whole key list. For a
    // table that may hold more than a screen the worker starts beside the
    // first screen, so that the last rows are there as soon as the first
    // ones (on a machine of two cores the first screen then costs a few per
    // cent more; Ctrl+End the moment it shows is answered at once).
    // The span of the table's keys, each end off the key's own B-tree (one
    // aggregate of both would scan the table). A filtered set (a work's
    // associations, a filter, a Find) and a view (whose keys have no B-tree
    // of their own) start the worker only once the first screen is full:
    // most such sets fit a screen, and a worker started beside it costs a
    // thread and a connection each time.
    bool mayBeLong = false;
    if (m_where.isEmpty() && !m_isView) {
        Engine::Statement span = m_db->prepare(QStringLiteral("SELECT (SELECT max(rowid) FROM %1) - (SELECT min(rowid) FROM %1)").arg(q(m_table)));
        mayBeLong = span.step() && span.int64(0) >= FirstScreenRows;
        span.reset();
    }
    if (mayBeLong)
        startLoader();
    std::vector<qint64> keys = readKeys(QStringLiteral(" LIMIT ") + QString::number(FirstScreenRows + 1));
    if (int(keys.size()) > FirstScreenRows) {
        keys.pop_back();
        if (!m_loader)
            startLoader();
    } else {
        stopLoader();
    }
    m_keys = std::move(keys);
}

std::vector<qint64> RecordSet::readLastScreen() const
{
    Engine::Statement s = m_db->prepare(lastScreenQuery());
    s.bindAll(m_where.values);
    std::vector<qint64> keys;
    while (s.step())
        keys.push_back(s.int64(0));
    s.reset();
    std::reverse(keys.begin(), keys.end());
    return keys;
}

int RecordSet::showLastRows()
{
    if (!m_loader || m_lastRows > 0)
        return 0;
    std::vector<qint64> last;
    bool ready = false, failed = false;
    {
        std::unique_lock<std::mutex> lock(m_loader->mutex);
        m_loader->finished.wait(lock, [this] { return m_loader->lastScreenDone; });
        ready = m_loader->done;
        failed = m_loader->lastScreenFailed;
        last = m_loader->lastScreen;
    }
    if (ready) {
        // The whole list is there: it is taken over instead.
        waitForKeys();
        return 0;
    }
    if (failed) {
        // The same query on the set's own connection: its error is raised.
        last = readLastScreen();
    }
    // A set of less than two screens: the first screen's rows come once.
    const std::unordered_set<qint64> first(m_keys.begin(), m_keys.end());
    last.erase(std::remove_if(last.begin(), last.end(), [&first](qint64 k) { return first.count(k) > 0; }), last.end());
    m_keys.insert(m_keys.end(), last.begin(), last.end());
    m_lastRows = int(last.size());
    return m_lastRows;
}

std::vector<qint64> RecordSet::readKeys(const QString& limit) const
{
    Engine::Statement s = m_db->prepare(keysQuery() + limit);
    s.bindAll(m_where.values);
    std::vector<qint64> keys;
    while (s.step())
        keys.push_back(s.int64(0));
    s.reset();
    keys.shrink_to_fit();
    return keys;
}

void RecordSet::startLoader()
{
    auto loader = std::make_shared<KeyLoader>();
    std::function<void()> notify;
    if (QCoreApplication::instance()) {
        // The notice reaches the main thread through its event loop; a set
        // that has gone, or has taken its list over already, ignores it.
        std::weak_ptr<KeyLoader> weak = loader;
        QPointer<QCoreApplication> app = QCoreApplication::instance();
        const RecordSet* self = this;
        notify = [weak, app, self] {
            if (!app)
                return;
            QMetaObject::invokeMethod(app, [weak, self] {
                const std::shared_ptr<KeyLoader> l = weak.lock();
                if (!l || self->m_loader != l)
                    return;
                try {
                    self->waitForKeys();
                } catch (...) {
                    // Raised again where the list is next needed.
                }
            }, Qt::QueuedConnection);
        };
    }
    loader->thread = std::thread(&KeyLoader::run, loader.get(), m_path, m_where.attached, lastScreenQuery(), keysQuery(),
                                 m_where.values, std::move(notify));
    m_loader = std::move(loader);
}

void RecordSet::stopLoader() const
{
    if (!m_loader)
        return;
    m_loader->cancel();
    if (m_loader->thread.joinable())
        m_loader->thread.join();
    m_loader.reset();
}

void RecordSet::waitForKeys() const
{
    if (!m_loader)
        return;
    std::vector<qint64> keys;
    bool failed = false;
    {
        std::unique_lock<std::mutex> lock(m_loader->mutex);
        m_loader->finished.wait(lock, [this] { return m_loader->done; });
        failed = m_loader->failed;
        keys = std::move(m_loader->keys);
    }
    if (m_loader->thread.joinable())
        m_loader->thread.join();
    m_loader.reset();
    if (failed) {
        // The same query on the set's own connection: its error is raised.
        keys = readKeys(QString());
    }
    adoptKeys(std::move(keys));
}

void RecordSet::adoptKeys(std::vector<qint64> keys) const
{
    // The first screen's rows must be the list's first rows, and the last
    // screen's shown its last ones.
    const size_t last = size_t(m_lastRows), first = m_keys.size() - last;
    const bool reordered = keys.size() < m_keys.size() || !std::equal(m_keys.begin(), m_keys.begin() + first, keys.begin())
                        || !std::equal(m_keys.end() - last, m_keys.end(), keys.end() - last);
    m_keys = std::move(keys);
    m_lastRows = 0;
    if (m_onKeysComplete)
        m_onKeysComplete(reordered);
}

int RecordSet::recordCount() const
{
    waitForKeys();
    return int(m_keys.size());
}

qint64 RecordSet::bookmark(int row) const
{
    requireRow(row);
    return m_keys.at(size_t(row));
}

// Rows past the known ones need the whole list.
void RecordSet::requireRow(int row) const
{
    if (row >= loadedCount())
        waitForKeys();
}

void RecordSet::requery()
{
    stopLoader();
    m_fetch = Engine::Statement();
    const Engine::ReadTransaction read(*m_db);
    readFields();
    runQuery();
}

QString RecordSet::recordSource() const
{
    return QStringLiteral(" SELECT * FROM [") + m_table + QStringLiteral("] ") + m_where.text + QStringLiteral(" ORDER BY [")
         + m_sortField + QLatin1Char(']');
}

int RecordSet::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int RecordSet::rowOfBookmark(qint64 bookmark) const
{
    waitForKeys();
    const auto it = std::find(m_keys.begin(), m_keys.end(), bookmark);
    return it == m_keys.end() ? -1 : int(it - m_keys.begin());
}

// --- reading ------------------------------------------------------------------

void RecordSet::fetchFrom(int row) const
{
    if (!m_fetch.columnCount()) {
        QStringList marks;
        for (int i = 0; i < FetchBlock; ++i)
            marks << QStringLiteral("?");
        m_fetch = m_db->prepare(QStringLiteral("SELECT rowid, * FROM ") + q(m_table) + QStringLiteral(" WHERE rowid IN (")
                                + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    // The row asked for and the next rows not held; unused places repeat
    // the first key.
    QVariantList keys;
    Block block;
    const qint64 first = m_keys[size_t(row)];
    for (size_t r = size_t(row); r < m_keys.size() && keys.size() < FetchBlock; ++r)
        if (!m_cache.contains(m_keys[r])) {
            keys << QVariant(qlonglong(m_keys[r]));
            block.keys.push_back(m_keys[r]);
        }
    while (keys.size() < FetchBlock)
        keys << QVariant(qlonglong(first));

    // Room for the new block: the least recently used ones go.
    while (m_blocks.size() >= MaxCachedBlocks) {
        auto oldest = m_blocks.begin();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        for (qint64 key : oldest->keys) {
            auto entry = m_cache.find(key);
            if (entry != m_cache.end() && entry->block == oldest.key())
                m_cache.erase(entry);
        }
        m_blocks.erase(oldest);
    }
    const quint64 id = ++m_nextBlock;
    block.lastUse = ++m_useTick;

    m_fetch.reset();
    m_fetch.bindAll(keys);
    try {
        while (m_fetch.step()) {
            CachedRow cached;
            cached.block = id;
            cached.values.reserve(m_fields.size());
            for (int f = 0; f < m_fields.size(); ++f)
                cached.values << fromStored(f, m_fetch.value(f + 1));
            m_cache.insert(m_fetch.int64(0), std::move(cached));
        }
    } catch (...) {
        m_fetch.reset();
        for (qint64 key : block.keys)
            m_cache.remove(key);
        throw;
    }
    // Never keep a read open: another connection may want to write.
    m_fetch.reset();
    if (!m_cache.contains(first)) {
        // The record has gone from the table (deleted elsewhere): it shows empty.
        m_cache.insert(first, CachedRow{QVariantList(m_fields.size()), id});
    }
    m_blocks.insert(id, std::move(block));
}

void RecordSet::forget(qint64 key) const { m_cache.remove(key); }

QVariant RecordSet::fromStored(int field, const QVariant& stored) const { return FromStored(m_fields[field].type, stored); }

QVariant RecordSet::FromStored(int type, const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    switch (type) {
    case dbDate: {
        if (stored.typeId() == QMetaType::QString) {
            const QDate d = QDate::fromString(stored.toString().left(10), Qt::ISODate);
            if (d.isValid())
                return d;
        }
        return stored;
    }
    case dbLong: {
        qint64 n = 0;
        return wholeNumber(stored, &n) ? QVariant(qlonglong(n)) : stored;
    }
    default:
        return stored.toString();
    }
}

QHash<qint64, QStringList> RecordSet::ReadReportTexts(const QString& databasePath, const QString& table, const QList<FieldInfo>& fields,
                                                       const QList<qint64>& keys)
{
    QHash<qint64, QStringList> texts;
    if (keys.isEmpty())
        return texts;
    QString sql = QStringLiteral("SELECT rowid");
    for (const FieldInfo& f : fields)
        sql += QStringLiteral(", ") + Engine::quoteIdentifier(f.name);
    sql += QStringLiteral(" FROM ") + Engine::quoteIdentifier(table) + QStringLiteral(" WHERE rowid IN (SELECT value FROM json_each(?))");
    QString list = QStringLiteral("[");
    for (qint64 key : keys) {
        if (list.size() > 1)
            list += QLatin1Char(',');
        list += QString::number(key);
    }
    list += QLatin1Char(']');
    Engine::Database db(databasePath, Engine::Database::OpenMode::ReadOnly);
    Engine::Statement s = db.prepare(sql);
    s.bind(1, list);
    texts.reserve(keys.size());
    while (s.step()) {
        QStringList row;
        row.reserve(fields.size());
        for (int f = 0; f < fields.size(); ++f)
            row << reportText(FromStored(fields[f].type, s.value(f + 1)), fields[f].type);
        texts.insert(s.int64(0), std::move(row));
    }
    return texts;
}

QVariant RecordSet::value(int row, int field) const
{
    if (row >= 0)
        requireRow(row);
    if (row < 0 || row >= loadedCount() || field < 0 || field >= fieldCount())
        throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
    const qint64 key = m_keys[size_t(row)];
    auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd()) {
        fetchFrom(row);
        it = m_cache.constFind(key);
    } else {
        auto block = m_blocks.find(it->block);
        if (block != m_blocks.end())
            block->lastUse = ++m_useTick;
    }
    return it->values.value(field);
}

QVariantList RecordSet::rowValues(int row) const
{
    QVariantList out;
    for (int f = 0; f < fieldCount(); ++f)
        out << value(row, f);
    return out;
}

int RecordSet::findFirst(int field, const QVariant& value) const
{
    if (field < 0 || field >= fieldCount())
        throw QbxError(3265, QStringLiteral("Item not found in this collection."));
    const FieldInfo& f = m_fields[field];
    QVariant probe;
    QString compare = QStringLiteral(" = ?");
    switch (f.type) {
    case dbLong: {
        qint64 n = 0;
        if (!wholeNumber(value, &n))
            throw typeMismatch(f.name, value);
        probe = qlonglong(n);
        break;
    }
    case dbDate: {
        const QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : parseDate(value.toString());
        if (!d.isValid())
            return -1;
        probe = d;
        break;
    }
    default:
        probe = value.toString();
        // Exact text: the stored value compared byte for byte.
        compare = QStringLiteral(" = ? COLLATE BINARY");
        break;
    }
    waitForKeys();
    std::unordered_set<qint64> matching;
    Engine::Database& db = *m_db;
    Engine::Statement s = db.prepare(QStringLiteral("SELECT rowid FROM ") + q(m_table) + QStringLiteral(" WHERE ") + q(f.name) + compare);
    s.bind(1, probe);
    while (s.step())
        matching.insert(s.int64(0));
    if (matching.empty())
        return -1;
    for (size_t r = 0; r < m_keys.size(); ++r)
        if (matching.count(m_keys[r]))
            return int(r);
    return -1;
}

// --- changing -----------------------------------------------------------------

QVariant RecordSet::toStored(int field, const QVariant& value) const
{
    const FieldInfo& f = m_fields.at(field);
    switch (f.type) {
    case dbDate: {
        if (isBlank(value))
            return QVariant();
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) {
            const QDate d = value.toDate();
            if (d.isValid())
                return d;
        } else {
            const QDate d = parseDate(value.toString());
            if (d.isValid())
                return d;
        }
        throw QbxError(QbxError::InvalidDate, QbxError::standardDescription(QbxError::InvalidDate));
    }
    case dbLong: {
        if (isBlank(value))
            return QVariant();
        qint64 n = 0;
        if (!wholeNumber(value, &n))
            throw typeMismatch(f.name, value);
        return qlonglong(n);
    }
    default:
        if (!value.isValid())
            return QVariant();
        if (value.typeId() == QMetaType::QDate)
            return reportText(value, dbDate); // a stored text never follows the locale
        return value.toString();
    }
}

void RecordSet::setValue(int row, int field, const QVariant& value)
{
    // Changes wait for the key list: its reader holds the file meanwhile.
    waitForKeys();
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount())
        throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
    const QVariant stored = toStored(field, value);
    const qint64 key = m_keys[size_t(row)];
    if (field == m_keyField && stored.isNull())
        throw typeMismatch(m_fields[field].name, value);
    m_db->exec(QStringLiteral("UPDATE ") + q(m_table) + QStringLiteral(" SET ") + q(m_fields[field].name)
                   + QStringLiteral(" = ? WHERE rowid = ?"),
               {stored, qlonglong(key)});
    forget(key);
    if (field == m_keyField)
        m_keys[size_t(row)] = stored.toLongLong();
}

int RecordSet::addNew(const QVariantList& values)
{
    waitForKeys();
    if (values.size() > fieldCount())
        throw QbxError(QbxError::InvalidProcedureCall,
                       QStringLiteral("%1 values were given for a table of %2 fields").arg(values.size()).arg(fieldCount()));
    QStringList names, marks;
    QVariantList bound;
    for (int i = 0; i < values.size(); ++i) {
        // Without a Record Number the engine gives the next one.
        if (i == m_keyField && isBlank(values[i]))
            continue;
        names << q(m_fields[i].name);
        marks << QStringLiteral("?");
        bound << toStored(i, values[i]);
    }
    const QString sql = names.isEmpty()
        ? QStringLiteral("INSERT INTO ") + q(m_table) + QStringLiteral(" DEFAULT VALUES")
        : QStringLiteral("INSERT INTO ") + q(m_table) + QStringLiteral(" (") + names.join(QStringLiteral(", "))
              + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    m_db->exec(sql, bound);
    m_keys.push_back(m_db->lastInsertRowId());
    return recordCount() - 1;
}

void RecordSet::deleteRow(int row)
{
    if (row < 0 || row >= recordCount())
        throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
    const qint64 key = m_keys[size_t(row)];
    m_db->exec(QStringLiteral("DELETE FROM ") + q(m_table) + QStringLiteral(" WHERE rowid = ?"), {qlonglong(key)});
    m_keys.erase(m_keys.begin() + row);
    forget(key);
}

// --- moving a record between two databases --------------------------------------

void RecordSet::moveRecord(Engine::Database& db, const QString& targetPath, const QString& table, qint64 rowid)
{
    db.attach(targetPath, TargetAlias);
    try {
        const auto source = db.columns(table, QStringLiteral("main"));
        const auto target = db.columns(table, TargetAlias);
        if (target.isEmpty() || target.size() != source.size())
            throw QbxError(Engine::NoSuchTable,
                           QStringLiteral("The table ''") + table + QStringLiteral("'' of ''") + targetPath
                               + QStringLiteral("'' doesn't have the fields of the record to be moved"),
                           QStringLiteral("    SQLite\n"));
        {
            Engine::Transaction transaction(db);
            // By position: SELECT * gives the fields in the table's order,
            // and INSERT without a field list takes them in that order.
            const int copied = db.exec(QStringLiteral("INSERT INTO ") + q(TargetAlias) + QLatin1Char('.') + q(table)
                                           + QStringLiteral(" SELECT * FROM main.") + q(table) + QStringLiteral(" WHERE rowid = ?"),
                                       {qlonglong(rowid)});
            if (copied != 1)
                throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
            const int deleted = db.exec(QStringLiteral("DELETE FROM main.") + q(table) + QStringLiteral(" WHERE rowid = ?"),
                                        {qlonglong(rowid)});
            if (deleted != 1)
                throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
            transaction.commit();
        }
    } catch (...) {
        try {
            db.detach(TargetAlias);
        } catch (...) {
        }
        throw;
    }
    db.detach(TargetAlias);
}

void RecordSet::MoveRecord(const QString& sourcePath, const QString& targetPath, const QString& table, qint64 rowid)
{
    Engine::Database db(sourcePath, Engine::Database::OpenMode::ReadWrite);
    moveRecord(db, targetPath, table, rowid);
}

void RecordSet::moveRowTo(int row, const QString& targetPath)
{
    if (row < 0 || row >= recordCount())
        throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
    const qint64 key = m_keys[size_t(row)];
    m_fetch.reset();
    moveRecord(*m_db, targetPath, m_table, key);
    m_keys.erase(m_keys.begin() + row);
    forget(key);
}

// --- dates --------------------------------------------------------------------

QDate RecordSet::parseDate(const QString& text) { return CodeMod::ReadTypedDate(text); }

namespace {
// A stored date ("yyyy-MM-dd", maybe with a time after it) read by hand, as
// this runs for every date shown or printed; an invalid date otherwise.
QDate storedDate(const QString& text)
{
    auto digits = [&text](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i) {
            const QChar c = text.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            n = n * 10 + (c.unicode() - '0');
        }
        return n;
    };
    if (text.size() >= 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && (text.size() == 10 || text.at(10) == QLatin1Char(' ') || text.at(10) == QLatin1Char('T'))) {
        const int y = digits(0, 4), m = digits(5, 2), day = digits(8, 2);
        if (y > 0 && m > 0 && day > 0)
            return QDate(y, m, day);
    }
    return QDate::fromString(text.left(10), Qt::ISODate);
}

QDate dateValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return value.toDate();
    return storedDate(value.toString());
}
} // namespace

QString RecordSet::displayText(const QVariant& value, int type)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (type == dbDate) {
        const QDate d = dateValue(value);
        if (d.isValid())
            return CodeMod::ShownDate(d);
    }
    return value.toString();
}

QString RecordSet::reportText(const QVariant& value, int type)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (type == dbDate) {
        const QDate d = dateValue(value);
        if (d.isValid())
            return d.toString(QStringLiteral("MM/dd/yyyy"));
    }
    return value.toString();
}

// --- data source ------------------------------------------------------------------

DataSource::DataSource(const QString& objectName, QObject* parent) : QObject(parent) { setObjectName(objectName); }

DataSource::~DataSource() = default;

void DataSource::setRecordSource(const QString& table, const Where& where, const QString& sortField)
{
    m_table = table;
    m_where = where;
    m_sortField = sortField;
}

QString DataSource::recordSource() const
{
    return QStringLiteral(" SELECT * FROM [") + m_table + QStringLiteral("] ") + m_where.text + QStringLiteral(" ORDER BY [")
         + m_sortField + QLatin1Char(']');
}

bool DataSource::storeEdits()
{
    const QList<QPointer<DataGrid>> grids = m_grids;
    for (const QPointer<DataGrid>& grid : grids)
        if (grid && !grid->storeEdits())
            return false;
    return true;
}

bool DataSource::storeEditsBeforeClosing()
{
    const QList<QPointer<DataGrid>> grids = m_grids;
    for (const QPointer<DataGrid>& grid : grids)
        if (grid && !grid->storeEditsBeforeClosing())
            return false;
    return true;
}

void DataSource::requireStoredEdits()
{
    if (!storeEdits())
        throw QbxError(QbxError::ActionCancelled, QbxError::standardDescription(QbxError::ActionCancelled));
}

void DataSource::refresh()
{
    requireStoredEdits();
    // The new set replaces the old one only when it opened.
    auto fresh = std::make_unique<RecordSet>(m_databasePath, m_table, m_where, m_sortField);
    fresh->setKeysCompleteHandler([this](bool reordered) { emit keysCompleted(reordered); });
    m_recordset = std::move(fresh);
    emit refreshed();
}

QString FitCopyToField(const RecordSet& target, int field, const QString& text)
{
    const FieldInfo& info = target.field(field);
    return (info.type == dbText && info.size > 0) ? CodeMod::LeftCharacters(text, info.size) : text;
}

} // namespace Views
