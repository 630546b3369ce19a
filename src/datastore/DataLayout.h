#pragma once
// The upgrade of the data folder's files to the present layout: the field
// lengths of Schema.h, the answers of Outcomes::Answers() and the outcome's
// payment date ("Paid On").
//
// A file's layout is read from the file itself (Schema.h): its table is of
// the present layout when its column list is the one the program defines
// today and it has the file's indexes (Schema::HasIndexes: ResAssoc.mdb's
// by work); MktAssoc.mdb besides has every part of the outcomes' layout
// (Outcomes::IsWhole). Nothing else records a layout, so a file put back
// from an older snapshot, or made by an older copy of the program, is
// known for what it is and upgraded on the next start.
//
// The upgrade changes every file that needs it in one transaction: one
// connection, the associations' file its main database (the outcomes'
// layout is made there) and the others attached, so a crash leaves every
// file wholly as it was or wholly upgraded (the engine's super-journal).
// Each table is rebuilt with its new definition (Schema::RebuildTable):
// every row, Record Number, counter, index and trigger kept; an index of
// the file that is missing is made (a table already of the present
// definition is not rebuilt for it).
#include <QString>
#include <QStringList>
#include <functional>

namespace Engine {
class Database;
}

namespace DataLayout {

// Whether the table of `databaseFile` ("Current.mdb") in `schema` of the
// connection is of the present layout. MktAssoc.mdb is asked only as the
// connection's main database.
bool IsPresent(Engine::Database& db, const QString& schema, const QString& databaseFile);

// The databases of `dataFolder` (by file name, in the program's order)
// that are there, usable, writable and of an earlier layout. Opens each for
// writing, so that a transaction cut short is rolled back first. A file
// another program holds is left for the next start.
QStringList FilesToUpgrade(const QString& dataFolder);

// Brings every file FilesToUpgrade names to the present layout in one
// transaction. False, changing nothing, when none needs it. Raises
// QbxError (every file then as it was) when one can't be opened or written.
bool Upgrade(const QString& dataFolder);

// Tests: called inside the upgrade's transaction once every file is
// rebuilt, before the commit.
void SetUpgradeHookForTesting(std::function<void()> hook);

} // namespace DataLayout
