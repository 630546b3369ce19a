/*
 * Keeps dated reminders in a database table, reached through one record set that each ReminderBook
 * opens for itself. Readers take a position, a row in the present set, while changes and removals
 * take a key, the row's bookmark. positionOf and key translate between the two, and a position
 * should be looked up again after a requery.
 */
#include "tools/Reminders.h"

#include "engine/Engine.h"
#include "datastore/Schema.h"
#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "grid/RecordSet.h"

namespace Personal {

QString RemindersDatabasePath() { return CodeMod::CreateDataFolderPathname(QString::fromLatin1(Schema::RemindersDatabase)); }

ReminderBook::ReminderBook()
    : m_set(std::make_unique<Views::RecordSet>(RemindersDatabasePath(), QStringLiteral("Reminder"), Views::Where{},
                                               QStringLiteral("IndexDate")))
{
    // A table without the three fields can't be a reminders table.
    for (const char* name : {"IndexDate", "TitleField", "SubjectField"})
        field(name);
}

ReminderBook::~ReminderBook() = default;

// Raises error 3265 for an unknown name, so callers can use the index unchecked. The constructor
// relies on this to refuse a table that lacks a needed field.
int ReminderBook::field(const char* name) const
{
    const int index = m_set->fieldIndex(QString::fromLatin1(name));
    if (index < 0)
        throw QbxError(3265, QStringLiteral("Item not found in this collection (the field ''%1'').").arg(QLatin1String(name)));
    return index;
}

int ReminderBook::fieldSize(const char* name) const { return m_set->field(field(name)).size; }
void ReminderBook::requery() { m_set->requery(); }
int ReminderBook::count() const { return m_set->recordCount(); }
QDate ReminderBook::date(int position) const { return m_set->value(position, field("IndexDate")).toDate(); }
QString ReminderBook::title(int position) const { return m_set->value(position, field("TitleField")).toString(); }
QString ReminderBook::subject(int position) const { return m_set->value(position, field("SubjectField")).toString(); }
qint64 ReminderBook::key(int position) const { return m_set->bookmark(position); }
int ReminderBook::positionOf(qint64 key) const { return m_set->rowOfBookmark(key); }

// Gives a position, not a key, or a negative number when nothing matches; an invalid date is
// answered with -1 without a search.
int ReminderBook::firstOn(const QDate& day) const
{
    if (!day.isValid())
        return -1;
    return m_set->findFirst(field("IndexDate"), day);
}

qint64 ReminderBook::add(const QDate& day, const QString& title, const QString& subject)
{
    // Sized to the whole table, so fields not set below go in as invalid QVariants.
    QVariantList values(m_set->fieldCount());
    values[field("IndexDate")] = day;
    values[field("TitleField")] = title;
    values[field("SubjectField")] = subject;
    const int row = m_set->addNew(values);
    // The key is taken before the requery, because the row number belongs to the set as it was and
    // may not fit afterwards.
    const qint64 added = m_set->bookmark(row);
    m_set->requery();
    return added;
}

void ReminderBook::change(qint64 key, const QDate& day, const QString& title, const QString& subject)
{
    const int row = m_set->rowOfBookmark(key);
    if (row < 0)
        throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
    // The three fields are written under one transaction: if a setValue throws, commit is never
    // reached.
    Engine::Transaction transaction(m_set->database());
    m_set->setValue(row, field("IndexDate"), day);
    m_set->setValue(row, field("TitleField"), title);
    m_set->setValue(row, field("SubjectField"), subject);
    transaction.commit();
}

void ReminderBook::remove(qint64 key)
{
    // The key is resolved to a row at the moment of use; one that is no longer in the set raises
    // NoCurrentRecord and nothing is deleted.
    const int row = m_set->rowOfBookmark(key);
    if (row < 0)
        throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
    m_set->deleteRow(row);
}

bool ReminderIsDueOn(const QDate& day)
{
    // A new book is opened for each call, so errors from opening the table reach the caller.
    const ReminderBook book;
    return book.firstOn(day) >= 0;
}

// An empty result means both fields may be accepted. Only length counts: a title of one space
// passes.
QString BoxCheckMessage(const QString& title, const QString& subject)
{
    // Tested first, since with both fields empty the title check below would match and leave the
    // subject unmentioned.
    if (title.isEmpty() && subject.isEmpty())
        return QStringLiteral("       The  ''Title'' and ''Subject'' fields are empty and both must contain text before you may ''Accept'' their contents.");
    if (title.isEmpty())
        return QStringLiteral("       The  ''Title'' field is empty and it must contain text before you may ''Accept'' its contents.");
    if (subject.isEmpty())
        return QStringLiteral("       The  ''Subject'' field is empty and it must contain text before you may ''Accept'' its contents.");
    return QString();
}

} // namespace Personal
