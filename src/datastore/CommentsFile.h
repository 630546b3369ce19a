#pragma once
// A work's comments file: "<Record Number>.nts" in the data folder, the plain
// text of the associations window's comments pad. Written whole or not at
// all, as UTF-8 with CR LF line ends; read as UTF-8, or as Windows-1252 text
// when the bytes are not valid UTF-8.
#include <QString>
#include <QStringList>
#include <optional>

namespace Assoc::CommentsFile {

// The file's path for a work. The key must be a work's Record Number (digits
// only): anything else could name a file outside the data folder, so it is
// refused with error 5.
QString Pathname(const QString& workKey);

// Whether a file's name (without its folder) is that of a work's comments
// file: a record number followed by ".nts".
bool IsFileName(const QString& fileName);
// The names of the comments files in `folder`, by record number: what the
// snapshots and the backup list take as the works' comments.
QStringList FileNamesIn(const QString& folder);

// The pad's text (line ends as "\n"), or nothing when the work has no file.
// Raises QbxError when the file exists but can't be read.
std::optional<QString> Load(const QString& workKey);

// Replaces the work's file with `text`. Raises QbxError on failure; the old
// file is then unchanged.
void Save(const QString& workKey, const QString& text);

} // namespace Assoc::CommentsFile
