#pragma once
// A data folder with all eight databases holding known rows, shared by the
// maintenance tests and the crash helper.
#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "datastore/frmCreateDatabases.h"

#include <QFile>
#include <QHash>
#include <QString>

namespace MaintFixture {

// Rows put into each database (Current.mdb gets extra rows that are then
// deleted, so that compaction has space to win back).
inline int RowsOf(const QString& file)
{
    static const QHash<QString, int> rows{{"Current.mdb", 120}, {"Historic.mdb", 40}, {"Resource.mdb", 12}, {"Markets.mdb", 9},
                                          {"Contacts.mdb", 7},  {"MktAssoc.mdb", 5},  {"ResAssoc.mdb", 4},  {"Reminder.mdb", 3}};
    return rows.value(file);
}

// The first text field of a database's table that takes `text`.
inline QString TextField(const QString& file)
{
    for (const FieldDef& f : Schema::FieldsFor(file))
        if (f.type == dbText && f.length >= 20)
            return f.name;
    return QString();
}

// Creates the eight databases in `dataFolder` with RowsOf rows each.
inline void Create(const QString& dataFolder)
{
    frmCreateDatabases creator;
    for (const QString& file : Schema::DatabaseList())
        creator.CreateADatabase(file);
    for (const QString& file : Schema::DatabaseList()) {
        Engine::Database db(dataFolder + "/" + file, Engine::Database::OpenMode::ReadWrite);
        const QString table = Engine::quoteIdentifier(Schema::TableNameFor(file));
        const QString field = Engine::quoteIdentifier(TextField(file));
        Engine::Transaction t(db);
        const int extra = file == "Current.mdb" ? 200 : 0;
        for (int i = 0; i < RowsOf(file) + extra; ++i)
            db.exec("INSERT INTO " + table + " (" + field + ") VALUES (?)", {QString("%1 row %2").arg(file).arg(i, 4, 10, QChar('0'))});
        if (extra)
            db.exec("DELETE FROM " + table + " WHERE rowid IN (SELECT rowid FROM " + table + " ORDER BY rowid LIMIT " +
                    QString::number(extra) + ")");
        t.commit();
    }
}

inline int Count(const QString& path, const QString& file)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    return db.scalar("SELECT count(*) FROM " + Engine::quoteIdentifier(Schema::TableNameFor(file))).toInt();
}

inline QString Integrity(const QString& path)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    return db.scalar("PRAGMA integrity_check").toString();
}

inline QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Empty when every present database of the folder is whole with its
// rows; otherwise what is wrong.
inline QString CheckAll(const QString& dataFolder, const QStringList& skip = {})
{
    for (const QString& file : Schema::DatabaseList()) {
        if (skip.contains(file))
            continue;
        const QString path = dataFolder + "/" + file;
        if (!QFile::exists(path))
            return file + " is missing";
        try {
            const QString check = Integrity(path);
            if (check != "ok")
                return file + ": " + check;
            const int n = Count(path, file);
            if (n != RowsOf(file))
                return file + QString(" holds %1 rows, not %2").arg(n).arg(RowsOf(file));
        } catch (const std::exception& e) {
            return file + ": " + QString::fromUtf8(e.what());
        }
    }
    return QString();
}

} // namespace MaintFixture
