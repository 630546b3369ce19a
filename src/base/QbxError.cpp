/*
 * Carries an error number, a description and a trail of procedures up through the program. As the
 * error passes outward, trail() and sentence() add to it and return the same object, so calls can
 * be chained. currentError() brings other exceptions into this form, so that handlers deal with
 * one type.
 */
#include "base/QbxError.h"

#include <new>
#include <stdexcept>

QbxError::QbxError(int number, QString description, QString source)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description))
{
    // Null and empty differ here: QString() asks for the standard text of the number, while an
    // explicit "" stays empty.
    if (m_description.isNull())
        m_description = standardDescription(number);
}

QbxError& QbxError::trail(const QString& procedure)
{
    // The newest name goes on top. trail("A") followed by trail("B") gives B's line above A's, so
    // the outermost procedure is read first.
    m_source.prepend(QStringLiteral("    ") + procedure + QLatin1Char('\n'));
    return *this;
}

QbxError& QbxError::sentence(const QString& text, bool afterLineBreak)
{
    // The full stop is added only where it is missing: "File not found" gains one, "No current
    // record." keeps its own.
    if (!m_description.endsWith(QLatin1Char('.')))
        m_description += QLatin1Char('.');
    m_description += afterLineBreak ? QStringLiteral("\n  ") : QStringLiteral("  ");
    m_description += text;
    return *this;
}

QString QbxError::standardDescription(int number)
{
    switch (number) {
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 17: return QStringLiteral("Can't perform requested operation");
    case 51: return QStringLiteral("Internal error");
    case 52: return QStringLiteral("Bad file name or number");
    case 53: return QStringLiteral("File not found");
    case 59: return QStringLiteral("Bad record length");
    case 61: return QStringLiteral("Disk full");
    case 70: return QStringLiteral("Permission denied");
    case 75: return QStringLiteral("Path/File access error");
    case 76: return QStringLiteral("Path not found");
    case 438: return QStringLiteral("Object doesn't support this property or method");
    case 3021: return QStringLiteral("No current record.");
    case 3049: return QStringLiteral("Can't open database. It may not be a database that your application recognizes, or the file may be corrupt.");
    case 3426: return QStringLiteral("This action was cancelled by an associated object.  The record being edited couldn't be stored");
    case 16389: return QStringLiteral("A valid date is required by the ''Date'' field.");
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

const char* QbxError::what() const noexcept
{
    // The bytes are kept in a member because the caller gets a bare pointer. It holds until the
    // next call of what() on this object or the object's end.
    m_what = (QString::number(m_number) + QStringLiteral(": ") + m_description).toUtf8();
    return m_what.constData();
}

QbxError currentError()
{
    try {
        // Throws the exception being handled once more to learn its type. This must run inside a
        // catch block; with no exception in hand, a bare throw ends the program.
        throw;
    } catch (const QbxError& e) {
        return e;
    } catch (const std::bad_alloc&) {
        // bad_alloc is a std::exception, so it has to be caught before the general case to keep
        // its number 7.
        return QbxError(7, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        return QbxError(QbxError::Internal, QString::fromUtf8(e.what()));
    } catch (...) {
        return QbxError(QbxError::Internal);
    }
}

QbxError QbxError::objectNotSet(const QString& what)
{
    // The text is built here because 91 isn't in the standard list. objectNotSet("Grid") ends in
    // "not set (Grid)"; an empty name leaves out the brackets.
    QString text = QStringLiteral("Object variable or With block variable not set");
    if (!what.isEmpty())
        text += QStringLiteral(" (") + what + QLatin1Char(')');
    return QbxError(91, text);
}
