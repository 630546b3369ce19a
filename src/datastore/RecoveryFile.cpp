/*
 * Keeps a list of typed texts in one JSON file and gives it back. Each call opens the file afresh
 * and no list is held in memory, so the file is the only state. `Add` goes through `Read` first
 * and writes old and new entries back together, which means that whatever makes `Read` raise also
 * stops `Add` before it saves.
 */
#include "datastore/RecoveryFile.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace Recovery {

namespace {

QbxError fileError(int number, const QString& why)
{
    return QbxError(number, QStringLiteral("The recovery file ''") + FilePath() + QStringLiteral("'' ") + why);
}

} // namespace

QString FilePath() { return CodeMod::CreateDataFolderPathname(QString::fromLatin1(FileName)); }

QList<Entry> Read()
{
    QFile file(FilePath());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(QbxError::FileAccess, QStringLiteral("can't be read."));
    QJsonParseError parse;
    // The format number and the array are checked before any entry is taken. A missing "format"
    // reads as 0, so it is refused like any number but 1.
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject() || doc.object().value(QStringLiteral("format")).toInt() != 1
        || !doc.object().value(QStringLiteral("entries")).isArray())
        throw fileError(QbxError::BadRecordLength, QStringLiteral("isn't in the form the program writes."));
    QList<Entry> entries;
    // Single entries aren't checked: a missing member, or one that isn't text, comes back as an
    // empty string.
    for (const QJsonValue& v : doc.object().value(QStringLiteral("entries")).toArray()) {
        const QJsonObject o = v.toObject();
        entries.append({o.value(QStringLiteral("written")).toString(), o.value(QStringLiteral("window")).toString(),
                        o.value(QStringLiteral("record")).toString(), o.value(QStringLiteral("field")).toString(),
                        o.value(QStringLiteral("text")).toString()});
    }
    return entries;
}

void Add(QList<Entry> entries)
{
    if (entries.isEmpty())
        return;
    // Read before anything is written: a file in another form raises here and stays on the disk as
    // it is.
    QList<Entry> all = Read();
    // A local time written as ISO text carries no offset, so the time is first turned into one
    // with a fixed offset from UTC.
    const QString now = QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                            .toString(Qt::ISODate);
    QJsonArray array;
    for (Entry& e : entries)
        if (e.written.isEmpty())
            e.written = now;
    all += entries;
    for (const Entry& e : std::as_const(all))
        array.append(QJsonObject{{QStringLiteral("written"), e.written},
                                 {QStringLiteral("window"), e.window},
                                 {QStringLiteral("record"), e.record},
                                 {QStringLiteral("field"), e.field},
                                 {QStringLiteral("text"), e.text}});
    const QJsonObject root{{QStringLiteral("format"), 1}, {QStringLiteral("entries"), array}};
    CodeMod::SaveFileAtomically(FilePath(), QJsonDocument(root).toJson(QJsonDocument::Indented));
}

void Remove()
{
    QFile file(FilePath());
    // A file that isn't there counts as removed, so calling this twice does no harm.
    if (file.exists() && !file.remove())
        throw fileError(QbxError::FileAccess, QStringLiteral("can't be removed."));
}

QString Describe(const Entry& entry)
{
    QStringList where;
    for (const QString& part : {entry.window, entry.record})
        if (!part.isEmpty())
            where << part;
    if (!entry.field.isEmpty())
        where << QStringLiteral("''") + entry.field + QStringLiteral("''");
    return where.join(QStringLiteral(", ")) + QStringLiteral(":  ") + entry.text;
}

} // namespace Recovery
