#pragma once
// Many short texts held one after another as UTF-8 in blocks of a megabyte
// (a text never spans two), each known by its place: a table of a million
// titles costs their bytes and a byte or two each, not a string object per
// title, and growing it never copies what is held into a larger block.
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace CodeMod {

class TextBlocks {
public:
    // The place of no text: text() gives an empty one.
    static constexpr quint32 None = 0xFFFFFFFFu;

    // Adds a text; returns its place. An empty text is None. Raises QbxError
    // when the blocks would pass 4 GB.
    quint32 add(QByteArrayView utf8);
    quint32 add(QStringView text) { return add(QByteArrayView(text.toUtf8())); }
    // The text at a place (as it was added: its UTF-8 bytes, or decoded).
    QByteArrayView utf8(quint32 place) const;
    QString text(quint32 place) const { return QString::fromUtf8(utf8(place)); }
    // The bytes held, the blocks' unused ends included.
    qsizetype bytes() const { return qsizetype(m_blocks.size()) * BlockSize; }

private:
    static constexpr quint32 BlockSize = 1u << 20;
    // A text is its length (seven bits a byte, the last byte's high bit
    // clear) and then its bytes.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    quint32 m_used = BlockSize; // in the last block
};

} // namespace CodeMod
