#pragma once
// The reminders of Reminder.mdb, without a window: the set in date order,
// the due check, the box check of the date page, and the changes Accept
// and Delete make. Each change is one statement or one transaction.
#include <QDate>
#include <QString>
#include <memory>

namespace Views {
class RecordSet;
}

namespace Personal {

// <data folder>/Reminder.mdb
QString RemindersDatabasePath();

class ReminderBook {
public:
    // Opens table Reminder of the reminders database, sorted by IndexDate
    // (reminders of one day in the order they were stored). Raises
    // QbxError when the database is missing or not usable.
    ReminderBook();
    ~ReminderBook();
    ReminderBook(const ReminderBook&) = delete;
    ReminderBook& operator=(const ReminderBook&) = delete;

    // The defined size of a text field (TitleField 50, SubjectField 250).
    int fieldSize(const char* name) const;
    // Reads the set anew.
    void requery();
    int count() const;
    QDate date(int position) const;
    QString title(int position) const;
    QString subject(int position) const;
    // The reminder's key (its rowid), which stays with it when the set is
    // read anew.
    qint64 key(int position) const;
    // The position of the reminder with that key, or -1.
    int positionOf(qint64 key) const;
    // The first reminder of the day in date order, or -1.
    int firstOn(const QDate& day) const;

    // Adds a reminder; returns its key. The set is read anew.
    qint64 add(const QDate& day, const QString& title, const QString& subject);
    // Gives the reminder with that key the day and texts, in one
    // transaction. Raises error 3021 when it no longer exists.
    void change(qint64 key, const QDate& day, const QString& title, const QString& subject);
    // Deletes the reminder with that key. The set is not read anew: the
    // other reminders keep their keys.
    void remove(qint64 key);

private:
    int field(const char* name) const;
    std::unique_ptr<Views::RecordSet> m_set;
};

// True when a reminder of the reminders database falls on `day`.
bool ReminderIsDueOn(const QDate& day);

// The field sizes the date page's boxes are limited to.
inline constexpr int TitleFieldSize = 50;
inline constexpr int SubjectFieldSize = 250;

// The text of the box check of the date page for empty boxes; an empty
// string when both boxes hold text (blanks count as text).
QString BoxCheckMessage(const QString& title, const QString& subject);

} // namespace Personal
