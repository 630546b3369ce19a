#include "exchange/Exchange.h"

#include "datastore/Engine.h"
#include "exchange/Csv.h"
#include "shell/CodeMod.h"
#include "shell/QbxError.h"

namespace Exchange {

namespace {

Table make(const char* name, const char* database, const QMap<QString, QString>& captions = {})
{
    Table t;
    t.name = QString::fromLatin1(name);
    t.database = QString::fromLatin1(database);
    t.table = Schema::TableNameFor(t.database);
    for (const FieldDef& f : Schema::FieldsFor(t.database))
        t.columns.append({captions.value(f.name, f.name.trimmed()), f});
    return t;
}

} // namespace

const QList<Table>& Tables()
{
    static const QList<Table> tables = {
        make("Current works", "Current.mdb"),
        make("Historic works", "Historic.mdb"),
        make("Markets", "Markets.mdb"),
        make("Contacts", "Contacts.mdb"),
        make("Resources", "Resource.mdb"),
        make("Market associations", "MktAssoc.mdb"),
        make("Resource associations", "ResAssoc.mdb"),
        // The reminders window shows its fields as Date, Title and Subject.
        make("Reminders", "Reminder.mdb",
             {{QStringLiteral("IndexDate"), QStringLiteral("Date")},
              {QStringLiteral("TitleField"), QStringLiteral("Title")},
              {QStringLiteral("SubjectField"), QStringLiteral("Subject")}}),
    };
    return tables;
}

const Table* TableNamed(const QString& name)
{
    for (const Table& t : Tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

ExportResult ExportTable(const Table& table, const QString& csvPath, const Progress& progress)
{
    return withTrail(QStringLiteral("Exchange.ExportTable"), QStringLiteral("The ''") + table.name + QStringLiteral("'' couldn't be exported."), [&] {
        Engine::Database db(CodeMod::CreateDataFolderPathname(table.database), Engine::Database::OpenMode::ReadOnly);
        QStringList names, captions;
        for (const Column& c : table.columns) {
            names << Engine::quoteIdentifier(c.field.name);
            captions << c.caption;
        }
        const qint64 total = db.scalar(QStringLiteral("SELECT count(*) FROM ") + Engine::quoteIdentifier(table.table)).toLongLong();
        Engine::Statement rows = db.prepare(QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                                            + Engine::quoteIdentifier(table.table) + QStringLiteral(" ORDER BY rowid"));
        ExportResult result;
        CodeMod::StreamedFile file(csvPath);
        QByteArray buffer(Csv::ByteOrderMark);
        Csv::AppendRecord(buffer, captions);
        const int count = int(table.columns.size());
        QStringList fields;
        fields.reserve(count);
        if (progress && !progress(0, total)) {
            result.cancelled = true;
            return result;
        }
        while (rows.step()) {
            fields.clear();
            for (int c = 0; c < count; ++c)
                fields << rows.text(c);
            Csv::AppendRecord(buffer, fields);
            ++result.rows;
            if (buffer.size() >= (1 << 20)) {
                file.write(buffer.constData(), buffer.size());
                buffer.resize(0);
            }
            if (progress && (result.rows & 4095) == 0 && !progress(result.rows, total)) {
                result.cancelled = true;
                return result;
            }
        }
        file.write(buffer.constData(), buffer.size());
        file.finish();
        if (progress)
            progress(result.rows, total);
        return result;
    });
}

} // namespace Exchange
