/*
 * Packs texts into megabyte blocks, each behind a variable-length size, and names them by a 32-bit
 * place: block index times BlockSize plus offset. add() appends to the last block or opens new
 * ones, and utf8() splits the place to find the bytes again. m_used starts at BlockSize, so the
 * first add() opens a block before back() is used.
 */
#include "base/TextBlocks.h"

#include "base/QbxError.h"

#include <cstring>

namespace CodeMod {

quint32 TextBlocks::add(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return None;
    char length[10];
    int lengthBytes = 0;
    // Low seven bits go first: 300 becomes 0xAC, 0x02.
    for (quint64 n = quint64(utf8.size());; n >>= 7) {
        length[lengthBytes++] = char((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
        if (n <= 0x7F)
            break;
    }
    const quint64 needed = quint64(lengthBytes) + quint64(utf8.size());
    if (m_used + needed > BlockSize) {
        // A new block; a text longer than a block has blocks of its own
        // (the places of the ones after its first are never given).
        const quint64 blocks = (needed + BlockSize - 1) / BlockSize;
        // At most 4095 blocks pass, so every place fits 32 bits and stays below None.
        if ((quint64(m_blocks.size()) + blocks) * BlockSize >= quint64(None))
            throw QbxError(QbxError::Internal, QStringLiteral("Out of memory: the texts passed 4 GB"));
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(blocks * BlockSize)));
        // Null entries keep index times BlockSize true for later blocks.
        for (quint64 b = 1; b < blocks; ++b)
            m_blocks.emplace_back();
        m_used = 0;
        const quint32 place = quint32((m_blocks.size() - blocks) * BlockSize);
        char* at = m_blocks[m_blocks.size() - blocks].get();
        std::memcpy(at, length, size_t(lengthBytes));
        std::memcpy(at + lengthBytes, utf8.data(), size_t(utf8.size()));
        // Marked full because back() is now a null entry.
        m_used = blocks > 1 ? BlockSize : quint32(needed);
        return place;
    }
    char* at = m_blocks.back().get() + m_used;
    std::memcpy(at, length, size_t(lengthBytes));
    std::memcpy(at + lengthBytes, utf8.data(), size_t(utf8.size()));
    const quint32 place = quint32((m_blocks.size() - 1) * BlockSize + m_used);
    m_used += quint32(needed);
    return place;
}

QByteArrayView TextBlocks::utf8(quint32 place) const
{
    if (place == None)
        return {};
    const char* at = m_blocks[place / BlockSize].get() + place % BlockSize;
    quint64 length = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = static_cast<unsigned char>(*at++);
        length |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    // Points into the block itself, which stays put when m_blocks grows.
    return QByteArrayView(at, qsizetype(length));
}

} // namespace CodeMod
