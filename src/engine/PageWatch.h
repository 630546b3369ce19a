#pragma once
// The program's file layer under the engine, and the page watch it keeps.
//
// Every connection the program opens goes through a thin layer over the
// engine's own "unix" files (UseProgramFiles makes it the default; every
// open of the program calls it first). It hands every call on unchanged;
// for a database's main file it also knows the file's identity (device and
// inode), so that a PageWatch on that file learns which pages the
// program's own connections write while it is active: the copy of a
// database that a snapshot takes in short steps copies those pages again
// instead of starting over.
//
// Writes of another process (or of a connection opened without this layer)
// are never seen. The watch tells them by the file's change counter (the
// header's bytes 24..27, which every transaction that writes raises by
// one): every write of page 1 the program makes is recorded with the
// counter it writes, and a counter that moves by more than one between two
// of them, or that the file shows without a write of the program's having
// written it, means another writer came in between.
#include <QtGlobal>

#include <cstdint>
#include <vector>

struct sqlite3_file;

namespace Engine {

// Registers the program's file layer as the engine's default, once; every
// connection opened after it uses it. Called before every open.
void UseProgramFiles();

class PageWatch {
public:
    // Watches the database file that `file` (a main database file opened
    // through the program's layer: SQLITE_FCNTL_FILE_POINTER) is, in pages
    // of `pageSize` bytes; `counter` is the change counter the file holds
    // now. Start it while a read transaction holds the file, so that no
    // write is under way. A file opened some other way can't be watched:
    // every change then counts as another writer's.
    PageWatch(sqlite3_file* file, int pageSize, quint32 counter);
    ~PageWatch();
    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;

    struct Changes {
        std::vector<quint32> pages; // written since the last take, ascending, numbered from 0
        quint32 shortest = UINT32_MAX; // the fewest pages the file was cut to meanwhile
        quint32 counter = 0;           // the change counter the program's writes left
        bool foreign = false;          // a write the program didn't make came in between
    };
    // What was written since the watch began or was last taken from; the
    // watch goes on from there. Take it while a read transaction holds the
    // file.
    Changes take();
    // False when the file can't be watched (see above).
    bool watching() const { return m_state != nullptr; }

    struct State;

private:
    State* m_state = nullptr;
};

} // namespace Engine
