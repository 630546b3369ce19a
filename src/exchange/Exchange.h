#pragma once
// Taking a writer's records out of the program and bringing them in, as
// CSV files (Csv.h): one table to a file, a header row of the columns as
// the program shows them, the Record Number and the link columns included
// so that associations can be joined again, dates as YYYY-MM-DD.
#include "datastore/Schema.h"

#include <QList>
#include <QString>
#include <functional>

namespace Exchange {

struct Column {
    QString caption; // the header: the column as the program shows it
    FieldDef field;  // the stored field
};

struct Table {
    QString name;     // "Current works"
    QString database; // "Current.mdb"
    QString table;    // "Current"
    QList<Column> columns;
    QString fileName() const { return name + QStringLiteral(".csv"); }
};

// The eight tables, in the order of the File > Export list: Current works,
// Historic works, Markets, Contacts, Resources, Market associations,
// Resource associations, Reminders.
const QList<Table>& Tables();
// The table of that name (case-blind), or nullptr.
const Table* TableNamed(const QString& name);

// Told how far a long job has come; returns false to stop it.
using Progress = std::function<bool(qint64 done, qint64 total)>;

struct ExportResult {
    qint64 rows = 0;
    bool cancelled = false; // stopped through Progress: no file was written
};

// Writes every row of the table in the data folder to `csvPath` (UTF-8
// with a byte order mark, so that spreadsheets read it as UTF-8), through
// the program's atomic writer: the file appears whole or not at all.
// Raises QbxError when the database can't be read or the file written.
ExportResult ExportTable(const Table& table, const QString& csvPath, const Progress& progress = {});

} // namespace Exchange
