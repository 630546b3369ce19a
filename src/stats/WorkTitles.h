#pragma once
// The titles of works by Record Number, as the statistics and the ledger
// show them: a work of the Current file, else of the Historic file.
#include "base/TextBlocks.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace Outcomes {
class WorkTable;
}

namespace Stats {

// The titles of the works whose Record Numbers are given (every work of both
// files when `works` is empty), from the data folder's Current.mdb and
// Historic.mdb (a file that isn't there has none). Raises QbxError when a
// file can't be read.
QHash<QString, QString> ReadWorkTitles(const QString& dataFolder, const QStringList& works = {});

// The titles of a table of works' figures, one a row, held one after
// another in UTF-8 (a work of neither file, or whose link is no record
// number, has an empty one).
class TitleColumn {
public:
    TitleColumn() = default;
    // Reads them from the data folder's files. Raises QbxError when a file
    // can't be read.
    TitleColumn(const QString& dataFolder, const Outcomes::WorkTable& works);
    QString title(qsizetype row) const
    {
        return row >= 0 && row < qsizetype(m_places.size()) ? m_texts.text(m_places[size_t(row)]) : QString();
    }

private:
    CodeMod::TextBlocks m_texts;
    std::vector<quint32> m_places; // by row
};

} // namespace Stats
