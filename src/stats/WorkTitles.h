#pragma once
// The titles of works by Record Number, as the statistics show them: a work
// of the Current file, else of the Historic file.
#include <QString>

#include <memory>
#include <vector>

namespace Outcomes {
class WorkTable;
}

namespace Stats {

// The titles of a table of works' figures, one a row (a work of neither
// file, or whose link is no record number, has an empty one), held one
// after another in UTF-8 in blocks of a megabyte, each with its length
// before it; where every 32nd row's title begins is kept, and a row's title
// is found from there. A million titles cost their bytes and a byte each.
class TitleColumn {
public:
    TitleColumn() = default;
    // Reads them from the data folder's files, in one pass over each beside
    // the table's rows (both are in Record Number order). Raises QbxError
    // when a file can't be read.
    TitleColumn(const QString& dataFolder, const Outcomes::WorkTable& works);
    QString title(qsizetype row) const;
    qsizetype size() const { return m_rows; }

private:
    void append(QByteArrayView utf8);
    static constexpr qsizetype Step = 32;
    static constexpr quint32 BlockSize = 1u << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<quint32> m_used;  // the bytes used of each block
    std::vector<quint64> m_marks; // where every Step-th row's title begins: block << 32 | offset
    qsizetype m_rows = 0;
};

} // namespace Stats
