#pragma once
// Repair of one database file: the engine's integrity check, and for a file
// that fails it a rebuild from everything the engine can still read.
//
// A rebuild runs the stock sqlite3 tool's ".recover" (a separate process,
// its output fed to a second sqlite3 in safe mode that writes a scratch
// database beside the file; no shell and no recovered text ever runs in this
// process). When the tool isn't there (the sqlite3 of Debian 12 has no
// ".recover"), the rows are read from the damaged file page by page
// (Salvage.h): every row on a sound page, also past spoilt pages and under a
// spoilt interior page. The rows then go into a fresh file of the program's
// own layout, which takes the damaged file's place in one rename.
//
// The rows lost are counted from the damaged file's b-tree either way
// (Salvage.h says how, and what can't be known): the rows it still counts or
// bounds, less the rows kept and dropped.
#include <QString>
#include <optional>

namespace Maintenance {

struct RepairResult {
    bool rebuilt = false;        // the file failed the check and was rebuilt
    bool recoverToolFound = false; // a sqlite3 tool was there to try its .recover
    bool withRecoverTool = false; // rebuilt through sqlite3's .recover
    qint64 rowsKept = 0;         // rows in the rebuilt file
    qint64 rowsDropped = 0;      // recovered rows that no longer fit the layout
    qint64 rowsLost = 0;         // rows that couldn't be read (a ceiling when lostIsCeiling)
    bool lostIsCeiling = false;  // spoilt pages whose own row count is gone: "at most"
    bool lostKnown = true;       // false: part of the table has no bound, how many is unknown
    QString problem;             // the integrity check's first complaint
    qint64 outcomesKept = 0;     // MktAssoc.mdb: the submissions' outcomes in the rebuilt file
};

// True when the file opens and PRAGMA integrity_check answers "ok";
// `problem` receives the first complaint otherwise.
bool PassesIntegrityCheck(const QString& path, QString* problem = nullptr);

// Checks `path`, which holds a copy of `databaseFile` ("Current.mdb"), and
// rebuilds it in place when it is damaged.
RepairResult RepairDatabaseFile(const QString& path, const QString& databaseFile);

// The sqlite3 tool used for ".recover" (found on the PATH when unset).
// Tests: a program path, or an empty string for "no tool".
void SetRecoverToolForTesting(std::optional<QString> program);
QString RecoverTool();

} // namespace Maintenance
