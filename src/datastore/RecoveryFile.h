#pragma once
// The recovery file: text the writer typed that couldn't be stored when the
// program was ended from outside (a signal, the desktop's logout), kept in
// the data folder until the writer decides on it at the next start.
//
// <data folder>/Recovered.json, UTF-8 JSON, written whole or not at all
// (CodeMod::SaveFileAtomically):
//   {"format": 1,
//    "entries": [{"written": "2027-01-04T17:02:11+00:00",
//                 "window": "Current Database -- Sorted by Date ",
//                 "record": "new record" | "record 12" | "row 3" | "",
//                 "field": "Title" | "" (a whole pad), "text": "..."}]}
// Entries are added to the ones already there (a file kept from an earlier
// end stays whole).
#include <QList>
#include <QString>

namespace Recovery {

struct Entry {
    QString written; // when it was kept (ISO 8601 with the UTC offset)
    QString window;  // the window's title
    QString record;  // which record of the window's grid
    QString field;   // the column's caption; empty for a pad's whole text
    QString text;
    bool operator==(const Entry&) const = default;
};

inline constexpr const char* FileName = "Recovered.json";
QString FilePath();

// The entries of the file; none when there is no file. A file that can't be
// read or isn't the recovery file's JSON raises QbxError (the file stays).
QList<Entry> Read();
// Adds `entries` (each stamped with the time now when it has none) to the
// file. Raises QbxError when it can't be written; the file is then as it was.
void Add(QList<Entry> entries);
// Removes the file (nothing when there is none). Raises QbxError on failure.
void Remove();

// "Current Database -- Sorted by Date , new record, ''Title'':  Night Train"
QString Describe(const Entry& entry);

} // namespace Recovery
