#pragma once
// The titles of works by Record Number, as the statistics show them: a work
// of the Current file, else of the Historic file.
#include "base/TextBlocks.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace Outcomes {
class WorkTable;
}

namespace Stats {

// The titles of a table of works' figures, one a row (a work of neither
// file, or whose link is no record number, has an empty one), held in
// UTF-8 blocks (CodeMod::TextBlocks) with a place a row. A million titles
// cost their bytes and five or six bytes each.
class TitleColumn {
public:
    TitleColumn() = default;
    // Reads them from the data folder's files, in one pass over each beside
    // the table's rows (both are in Record Number order). Raises QbxError
    // when a file can't be read.
    TitleColumn(const QString& dataFolder, const Outcomes::WorkTable& works);
    QString title(qsizetype row) const
    {
        return row < 0 || row >= size() ? QString() : m_texts.text(m_places[size_t(row)]);
    }
    qsizetype size() const { return qsizetype(m_places.size()); }

private:
    void append(QByteArrayView utf8) { m_places.push_back(m_texts.add(utf8)); }
    CodeMod::TextBlocks m_texts;
    std::vector<quint32> m_places; // each row's title in m_texts
};

} // namespace Stats
