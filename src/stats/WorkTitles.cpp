#include "stats/WorkTitles.h"

#include "datastore/OutcomeStats.h"
#include "engine/Engine.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace Stats {

QHash<QString, QString> ReadWorkTitles(const QString& dataFolder, const QStringList& works)
{
    const QString folder = dataFolder.endsWith(QLatin1Char('/')) ? dataFolder : dataFolder + QLatin1Char('/');
    QHash<QString, QString> titles;
    const QString wanted = works.isEmpty() ? QString()
                                           : QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(works)).toJson(QJsonDocument::Compact));
    // Current first: a number both files hold is the current work's.
    for (const char* file : {"Current.mdb", "Historic.mdb"}) {
        const QString path = folder + QLatin1String(file);
        if (!QFileInfo(path).isFile())
            continue;
        Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
        Engine::Statement st = db.prepare(
            QStringLiteral("SELECT [Record Number], [Title] FROM [Current]")
            + (works.isEmpty() ? QString() : QStringLiteral(" WHERE [Record Number] IN (SELECT CAST(value AS INTEGER) FROM json_each(?))")));
        if (!works.isEmpty())
            st.bind(1, wanted);
        while (st.step()) {
            const QString number = st.text(0);
            if (!titles.contains(number))
                titles.insert(number, st.text(1));
        }
    }
    return titles;
}

} // namespace Stats

namespace Stats {

TitleColumn::TitleColumn(const QString& dataFolder, const Outcomes::WorkTable& works)
{
    const QString folder = dataFolder.endsWith(QLatin1Char('/')) ? dataFolder : dataFolder + QLatin1Char('/');
    const qsizetype n = works.size();
    m_places.assign(size_t(n), CodeMod::TextBlocks::None);
    std::vector<bool> found(size_t(n), false);
    // Both files' works by Record Number beside the table's rows, which
    // are in that order (the links that are no record number aside);
    // Current first: a number both files hold is the current work's.
    for (const char* file : {"Current.mdb", "Historic.mdb"}) {
        const QString path = folder + QLatin1String(file);
        if (n == 0 || !QFileInfo(path).isFile())
            continue;
        Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
        Engine::Statement st = db.prepare(QStringLiteral("SELECT [Record Number], [Title] FROM [Current] ORDER BY [Record Number]"));
        qsizetype row = 0;
        while (st.step()) {
            const qint64 number = st.int64(0);
            while (row < n && (works.recordNumber(row) < 0 || works.recordNumber(row) < number))
                ++row;
            if (row == n)
                break;
            if (works.recordNumber(row) != number || found[size_t(row)])
                continue;
            found[size_t(row)] = true;
            m_places[size_t(row)] = m_texts.add(st.utf8(1));
        }
        st.reset();
    }
}

} // namespace Stats
