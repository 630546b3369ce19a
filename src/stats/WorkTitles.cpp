/*
 * Maps record numbers to titles by running one query against each of two database files and
 * keeping the first title found for a number.
 */
#include "stats/WorkTitles.h"

#include "engine/Engine.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace Stats {

QHash<QString, QString> ReadWorkTitles(const QString& dataFolder, const QStringList& works)
{
    const QString folder = dataFolder.endsWith(QLatin1Char('/')) ? dataFolder : dataFolder + QLatin1Char('/');
    QHash<QString, QString> titles;
    // The wanted numbers travel as one JSON array, such as ["12","7"], so a single bound parameter
    // serves a list of any length; the query casts each element back to an integer.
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
        // The first row for a number also wins within one file, because a later row finds its key
        // already taken.
        while (st.step()) {
            const QString number = st.text(0);
            if (!titles.contains(number))
                titles.insert(number, st.text(1));
        }
    }
    return titles;
}

} // namespace Stats
