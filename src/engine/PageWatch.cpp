/*
 * Puts a SQLite VFS between the engine and its "unix" one and uses it to learn which pages of a
 * database file are written. layerOpen wraps the file below in a ProgramFile, and the file methods
 * pass each call down; writes and truncations of a main database are also noted in each State
 * whose device and inode match. A PageWatch adds its State to that shared list when built, take()
 * empties what has gathered, and the destructor removes it. Connections may write from several
 * threads, so the list and the gathered changes are touched under watchMutex. UseProgramFiles must
 * run before a connection opens, or its file has no wrapper and can't be watched.
 */
#include "engine/PageWatch.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace Engine {

// One watch of a file: what the program wrote to it since it was last
// taken from. Guarded by the layer's mutex.
struct PageWatch::State {
    // Device and inode rather than a handle: a write through any of the program's wrapped
    // connections to the same file matches.
    quint64 device = 0;
    quint64 inode = 0;
    // Above zero, since the constructor makes no State otherwise; the record functions divide by
    // it.
    quint32 pageSize = 0;
    // Until take() the pages stand in the order written, repeats included.
    PageWatch::Changes changes;
};

namespace {

// A file of the program's layer: the file of the layer below follows it.
struct ProgramFile {
    // Must stay the first member: the engine passes a sqlite3_file*, and programFile() casts that
    // same address to the whole struct.
    sqlite3_file base;
    // Points RealOffset bytes further into the block the engine allocated for this file, so it is
    // not freed separately.
    sqlite3_file* real;
    // True only once device and inode are filled in; journals, WAL and temporary files keep it
    // false and go unrecorded.
    bool mainDatabase;
    quint64 device;
    quint64 inode;
};

// Rounded up to a multiple of 16 so that the file below starts aligned: a 40-byte ProgramFile
// gives (40 + 15) & ~15 = 48.
constexpr int RealOffset = int((sizeof(ProgramFile) + 15) & ~size_t(15));

sqlite3_vfs* below = nullptr;
// The engine keeps the pointer it is registered with, so this has to live as long as the program.
sqlite3_vfs layer;
sqlite3_io_methods methods[3]; // for the versions 1, 2 and 3 of the file below

std::mutex watchMutex;
std::vector<PageWatch::State*> watches; // guarded by watchMutex
// Read at every write: the layer records nothing while it is 0.
std::atomic<int> watchCount{0};

ProgramFile* programFile(sqlite3_file* f) { return reinterpret_cast<ProgramFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return programFile(f)->real; }

quint32 bigEndian32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]); }

// The change counter a write of page 1 leaves, against the last one known:
// the program's next transaction writes one more (a rollback, the one
// before); anything further means a transaction nobody here saw.
void recordCounter(PageWatch::Changes& c, quint32 counter)
{
    // The unsigned difference read as signed survives wrap-around: from 0xFFFFFFFF to 0 is a step
    // of 1. With 7 known, 6, 7 and 8 pass, while 9 gives 2 and marks a foreign write.
    const qint32 step = qint32(counter - c.counter);
    if (step < -1 || step > 1)
        c.foreign = true;
    // Taken over even after a jump, so the next write is measured from here; `foreign` stays set
    // until take().
    c.counter = counter;
}

void recordWrite(const ProgramFile* f, const void* data, int amount, sqlite3_int64 offset)
{
    const std::lock_guard<std::mutex> lock(watchMutex);
    for (PageWatch::State* w : watches) {
        // An empty write is skipped because the `- 1` below would otherwise count a page that
        // wasn't touched.
        if (w->device != f->device || w->inode != f->inode || amount <= 0)
            continue;
        const quint32 first = quint32(offset / w->pageSize);
        // The page of the last byte written, not of the one after it: 4096 bytes at 8192 with
        // 4096-byte pages end at 12287, so first and last are both 2.
        const quint32 last = quint32((offset + amount - 1) / w->pageSize);
        for (quint32 p = first; p <= last; ++p)
            w->changes.pages.push_back(p);
        // The counter is in bytes 24 to 27, so it can be read only from a write that starts the
        // file and holds at least 28 bytes.
        if (offset == 0 && amount >= 28)
            recordCounter(w->changes, bigEndian32(static_cast<const unsigned char*>(data) + 24));
    }
}

// Keeps the smallest size in whole pages, even if the file grows again: a cut to 10000 bytes with
// 4096-byte pages counts as 2.
void recordTruncate(const ProgramFile* f, sqlite3_int64 size)
{
    const std::lock_guard<std::mutex> lock(watchMutex);
    for (PageWatch::State* w : watches)
        if (w->device == f->device && w->inode == f->inode)
            w->changes.shortest = std::min(w->changes.shortest, quint32(size / w->pageSize));
}

// ---- the file's methods: each hands the call on

int fileClose(sqlite3_file* f)
{
    sqlite3_file* r = real(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    // With no method table, isProgramFile() no longer accepts the closed file.
    f->pMethods = nullptr;
    return rc;
}
int fileRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), data, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    // The pages are recorded after the write but before returning, so the writing connection can't
    // go on to release its lock with them still unlisted.
    const int rc = real(f)->pMethods->xWrite(real(f), data, amount, offset);
    // Recorded even when the write failed: part of it may have landed.
    if (watchCount.load(std::memory_order_relaxed) != 0 && programFile(f)->mainDatabase)
        recordWrite(programFile(f), data, amount, offset);
    return rc;
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    const int rc = real(f)->pMethods->xTruncate(real(f), size);
    if (watchCount.load(std::memory_order_relaxed) != 0 && programFile(f)->mainDatabase)
        recordTruncate(programFile(f), size);
    return rc;
}
int fileSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int fileLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int fileCheckReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg)
{
    // The engine answers SQLITE_FCNTL_FILE_POINTER itself with this file;
    // everything else is the file's below.
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int fileDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void fileShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) { return real(f)->pMethods->xUnfetch(real(f), offset, page); }

// ---- the layer's own methods: opening wraps the file, the rest is below's

int layerOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    ProgramFile* p = programFile(f);
    p->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + RealOffset);
    // Cleared first, because after xOpen this pointer tells whether the file below has to be
    // closed, whatever the result code says.
    p->real->pMethods = nullptr;
    p->mainDatabase = false;
    p->device = p->inode = 0;
    const int rc = below->xOpen(below, name, p->real, flags, outFlags);
    if (!p->real->pMethods) {
        // No method table tells the engine not to call xClose on this file.
        f->pMethods = nullptr;
        return rc;
    }
    // The wrapper offers no more than the file below has, since the engine goes by iVersion before
    // it calls the shared-memory and fetch methods. Version 2 picks methods[1]; anything above 3
    // picks methods[2].
    const int version = std::clamp(p->real->pMethods->iVersion, 1, 3);
    f->pMethods = &methods[version - 1];
    // `name` is null for a temporary file. A failed open that still left methods gets the
    // wrapper's table above, so its close is passed down, but it is not marked as a main database.
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && name) {
        struct stat st {};
        // Asked after the open, which may just have created the file. stat follows symbolic links,
        // so two paths to one file give one identity; if it fails, the file works as usual but
        // can't be watched.
        if (::stat(name, &st) == 0) {
            p->mainDatabase = true;
            p->device = quint64(st.st_dev);
            p->inode = quint64(st.st_ino);
        }
    }
    return rc;
}
// This and the methods after it pass `below` in place of the layer: a VFS's methods may read their
// own sqlite3_vfs, such as its pAppData, which the layer leaves null.
int layerDelete(sqlite3_vfs*, const char* name, int syncFolder) { return below->xDelete(below, name, syncFolder); }
int layerAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return below->xAccess(below, name, flags, out); }
int layerFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return below->xFullPathname(below, name, n, out); }
void* layerDlOpen(sqlite3_vfs*, const char* name) { return below->xDlOpen(below, name); }
void layerDlError(sqlite3_vfs*, int n, char* out) { below->xDlError(below, n, out); }
void (*layerDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return below->xDlSym(below, handle, symbol); }
void layerDlClose(sqlite3_vfs*, void* handle) { below->xDlClose(below, handle); }
int layerRandomness(sqlite3_vfs*, int n, char* out) { return below->xRandomness(below, n, out); }
int layerSleep(sqlite3_vfs*, int microseconds) { return below->xSleep(below, microseconds); }
int layerCurrentTime(sqlite3_vfs*, double* out) { return below->xCurrentTime(below, out); }
int layerGetLastError(sqlite3_vfs*, int n, char* out) { return below->xGetLastError ? below->xGetLastError(below, n, out) : 0; }
int layerCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return below->xCurrentTimeInt64(below, out); }
int layerSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) { return below->xSetSystemCall(below, name, call); }
sqlite3_syscall_ptr layerGetSystemCall(sqlite3_vfs*, const char* name) { return below->xGetSystemCall(below, name); }
const char* layerNextSystemCall(sqlite3_vfs*, const char* name) { return below->xNextSystemCall(below, name); }

void registerLayer()
{
    below = sqlite3_vfs_find("unix");
    if (!below)
        return; // not a system the layer knows: the engine's default stays
    // One table per version, filled before the layer is registered, as an open may use them right
    // after.
    for (int v = 1; v <= 3; ++v) {
        sqlite3_io_methods& m = methods[v - 1];
        m = sqlite3_io_methods{};
        m.iVersion = v;
        m.xClose = fileClose;
        m.xRead = fileRead;
        m.xWrite = fileWrite;
        m.xTruncate = fileTruncate;
        m.xSync = fileSync;
        m.xFileSize = fileSize;
        m.xLock = fileLock;
        m.xUnlock = fileUnlock;
        m.xCheckReservedLock = fileCheckReserved;
        m.xFileControl = fileControl;
        m.xSectorSize = fileSectorSize;
        m.xDeviceCharacteristics = fileDeviceCharacteristics;
        if (v >= 2) {
            m.xShmMap = fileShmMap;
            m.xShmLock = fileShmLock;
            m.xShmBarrier = fileShmBarrier;
            m.xShmUnmap = fileShmUnmap;
        }
        if (v >= 3) {
            m.xFetch = fileFetch;
            m.xUnfetch = fileUnfetch;
        }
    }
    layer = sqlite3_vfs{};
    layer.iVersion = std::min(below->iVersion, 3);
    // The engine allocates this many bytes for each file: the wrapper, its padding and the file
    // below in one block.
    layer.szOsFile = RealOffset + below->szOsFile;
    layer.mxPathname = below->mxPathname;
    layer.zName = "quillbox";
    layer.xOpen = layerOpen;
    layer.xDelete = layerDelete;
    layer.xAccess = layerAccess;
    layer.xFullPathname = layerFullPathname;
    layer.xDlOpen = layerDlOpen;
    layer.xDlError = layerDlError;
    layer.xDlSym = layerDlSym;
    layer.xDlClose = layerDlClose;
    layer.xRandomness = layerRandomness;
    layer.xSleep = layerSleep;
    layer.xCurrentTime = layerCurrentTime;
    layer.xGetLastError = layerGetLastError;
    if (layer.iVersion >= 2)
        layer.xCurrentTimeInt64 = layerCurrentTimeInt64;
    if (layer.iVersion >= 3) {
        layer.xSetSystemCall = layerSetSystemCall;
        layer.xGetSystemCall = layerGetSystemCall;
        layer.xNextSystemCall = layerNextSystemCall;
    }
    // The 1 makes it the default for connections that name no VFS. On failure `below` is cleared,
    // so isProgramFile() refuses every file.
    if (sqlite3_vfs_register(&layer, 1) != SQLITE_OK)
        below = nullptr;
}

// A method table inside `methods` shows that layerOpen set the file up. Ask this before
// programFile(): another VFS's file has no ProgramFile fields to read.
bool isProgramFile(const sqlite3_file* f)
{
    return f && below && f->pMethods >= &methods[0] && f->pMethods <= &methods[2];
}

} // namespace

void UseProgramFiles()
{
    static std::once_flag once;
    std::call_once(once, registerLayer);
}

PageWatch::PageWatch(sqlite3_file* file, int pageSize, quint32 counter)
{
    if (!isProgramFile(file) || !programFile(file)->mainDatabase || pageSize <= 0)
        return; // nothing can be seen: take() reports every change as another writer's
    m_state = new State;
    m_state->device = programFile(file)->device;
    m_state->inode = programFile(file)->inode;
    m_state->pageSize = quint32(pageSize);
    m_state->changes.counter = counter;
    const std::lock_guard<std::mutex> lock(watchMutex);
    // Listed only when complete, since a writer on another thread may record into it as soon as
    // the lock is released.
    watches.push_back(m_state);
    watchCount.fetch_add(1, std::memory_order_relaxed);
}

PageWatch::~PageWatch()
{
    if (!m_state)
        return;
    {
        const std::lock_guard<std::mutex> lock(watchMutex);
        // Off the list under the lock before it is deleted: recording holds the same lock
        // throughout, so no writer can still be using it.
        watches.erase(std::find(watches.begin(), watches.end(), m_state));
        watchCount.fetch_sub(1, std::memory_order_relaxed);
    }
    delete m_state;
}

// Reads nothing from the file. A foreign write that no program write of page 1 has followed shows
// only when the caller compares the returned counter with the file's header.
PageWatch::Changes PageWatch::take()
{
    if (!m_state) {
        Changes none;
        none.foreign = true;
        return none;
    }
    Changes taken;
    {
        const std::lock_guard<std::mutex> lock(watchMutex);
        taken = std::move(m_state->changes);
        m_state->changes = Changes{};
        // The counter carries over, so the first write after this is still compared with the last
        // one seen; pages, `shortest` and `foreign` start afresh.
        m_state->changes.counter = taken.counter;
    }
    // Sorted outside the lock so that writers needn't wait; std::unique drops only neighbouring
    // repeats, so the sort comes first: 5, 2, 5 becomes 2, 5.
    std::sort(taken.pages.begin(), taken.pages.end());
    taken.pages.erase(std::unique(taken.pages.begin(), taken.pages.end()), taken.pages.end());
    return taken;
}

} // namespace Engine
