#include "stats/WorkTitles.h"

#include "datastore/OutcomeStats.h"
#include "engine/Engine.h"

#include <QFileInfo>

#include <cstring>

namespace Stats {

TitleColumn::TitleColumn(const QString& dataFolder, const Outcomes::WorkTable& works)
{
    const QString folder = dataFolder.endsWith(QLatin1Char('/')) ? dataFolder : dataFolder + QLatin1Char('/');
    // Each file's works by Record Number, stepped beside the table's rows;
    // Current first: a number both files hold is the current work's.
    struct File {
        std::unique_ptr<Engine::Database> db;
        Engine::Statement st;
        bool more = false;
    };
    File files[2];
    const char* names[2] = {"Current.mdb", "Historic.mdb"};
    for (int i = 0; i < 2; ++i) {
        const QString path = folder + QLatin1String(names[i]);
        if (works.isEmpty() || !QFileInfo(path).isFile())
            continue;
        files[i].db = std::make_unique<Engine::Database>(path, Engine::Database::OpenMode::ReadOnly);
        files[i].st = files[i].db->prepare(QStringLiteral("SELECT [Record Number], [Title] FROM [Current] ORDER BY [Record Number]"));
        files[i].more = files[i].st.step();
    }
    for (qsizetype row = 0; row < works.size(); ++row) {
        const qint64 number = works.recordNumber(row);
        QByteArrayView title;
        for (File& f : files) {
            if (number < 0)
                break;
            while (f.more && f.st.int64(0) < number)
                f.more = f.st.step();
            if (f.more && f.st.int64(0) == number) {
                title = f.st.utf8(1);
                break;
            }
        }
        append(title);
    }
    for (File& f : files)
        if (f.db)
            f.st.reset();
}

void TitleColumn::append(QByteArrayView utf8)
{
    char length[10];
    int lengthBytes = 0;
    for (quint64 n = quint64(utf8.size());; n >>= 7) {
        length[lengthBytes++] = char((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
        if (n <= 0x7F)
            break;
    }
    const quint64 needed = quint64(lengthBytes) + quint64(utf8.size());
    if (m_blocks.empty() || m_used.back() + needed > quint64(BlockSize)) {
        // A title longer than a block has a block of its own size.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(std::max<quint64>(needed, BlockSize))));
        m_used.push_back(0);
    }
    if (m_rows % Step == 0)
        m_marks.push_back(quint64(m_blocks.size() - 1) << 32 | m_used.back());
    char* at = m_blocks.back().get() + m_used.back();
    std::memcpy(at, length, size_t(lengthBytes));
    if (!utf8.isEmpty()) // an empty text has no bytes to copy (and may have no data)
        std::memcpy(at + lengthBytes, utf8.data(), size_t(utf8.size()));
    m_used.back() += quint32(needed);
    ++m_rows;
}

QString TitleColumn::title(qsizetype row) const
{
    if (row < 0 || row >= m_rows)
        return QString();
    const quint64 mark = m_marks[size_t(row / Step)];
    size_t block = size_t(mark >> 32);
    quint32 offset = quint32(mark);
    for (qsizetype r = row - row % Step;; ++r) {
        if (offset >= m_used[block]) { // the rest of the rows begin in the next block
            ++block;
            offset = 0;
        }
        const char* at = m_blocks[block].get() + offset;
        quint64 length = 0;
        int lengthBytes = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char b = static_cast<unsigned char>(at[lengthBytes++]);
            length |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        if (r == row)
            return QString::fromUtf8(at + lengthBytes, qsizetype(length));
        offset += quint32(lengthBytes + length);
    }
}

} // namespace Stats
