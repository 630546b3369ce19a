/*
 * Collects one title per row of a table of works by stepping two read-only databases beside it, as
 * a merge does, so neither is searched or loaded whole. This relies on the rows coming in
 * ascending record number, since the statements only step forward.
 */
#include "stats/WorkTitles.h"

#include "datastore/OutcomeStats.h"
#include "engine/Engine.h"

#include <QFileInfo>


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
            // With the file at 5 and the row at 8, this passes 5 to 7; a later row 6 would find no
            // title.
            while (f.more && f.st.int64(0) < number)
                f.more = f.st.step();
            if (f.more && f.st.int64(0) == number) {
                title = f.st.utf8(1);
                break;
            }
        }
        // Appended even when empty (negative number, or in neither file), so titles and rows keep
        // the same index.
        append(title);
    }
    for (File& f : files)
        if (f.db)
            f.st.reset();
}

} // namespace Stats
