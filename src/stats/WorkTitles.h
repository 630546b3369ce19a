#pragma once
// The titles of works by Record Number, as the statistics and the ledger
// show them: a work of the Current file, else of the Historic file.
#include <QHash>
#include <QString>
#include <QStringList>

namespace Stats {

// The titles of the works whose Record Numbers are given (every work of both
// files when `works` is empty), from the data folder's Current.mdb and
// Historic.mdb (a file that isn't there has none). Raises QbxError when a
// file can't be read.
QHash<QString, QString> ReadWorkTitles(const QString& dataFolder, const QStringList& works = {});

} // namespace Stats
