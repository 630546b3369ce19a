#pragma once
// The program's one error type: a number, the trail of procedures the error
// passed through (outermost first, each line "    Form.Procedure\n"), and a
// description that each procedure may extend with a sentence of its own.
#include <QString>
#include <exception>
#include <functional>

class QbxError : public std::exception {
public:
    // Classic numbers the program relies on.
    enum Number {
        BadFileName = 52,
        FileNotFound = 53,
        BadRecordLength = 59,
        PathNotFound = 76,
        InvalidProcedureCall = 5,
        RepeatSnapshot = 17,
        NotSupported = 438,
        NoCurrentRecord = 3021,
        InvalidDate = 16389,
        DatabaseEngine = 3049,
        FileAccess = 75,
        Internal = 51,
        // A grid refused to store the record being edited, so the action that
        // needed it stored was not carried out.
        ActionCancelled = 3426,
    };

    QbxError(int number, QString description = QString(), QString source = QString());

    int number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    void setDescription(const QString& d) { m_description = d; }
    // What the engine or the system said in its own terms (the statement
    // that failed, the engine's message). It travels with the error for the
    // error trail on standard error and is never part of the message shown.
    const QString& detail() const { return m_detail; }
    void setDetail(const QString& d) { m_detail = d; }

    // Puts "    <procedure>" and a line break in front of the trail.
    QbxError& trail(const QString& procedure);
    // Ends the description with a full stop, then appends two spaces and the
    // sentence (or a line break, two spaces and the sentence).
    QbxError& sentence(const QString& text, bool afterLineBreak = false);

    // The system's wording for the classic numbers ("File not found" ...).
    static QString standardDescription(int number);
    // Error 91, "Object variable or With block variable not set", naming
    // the missing object in brackets when one is given.
    static QbxError objectNotSet(const QString& what = QString());

    const char* what() const noexcept override;

private:
    int m_number;
    QString m_source;
    QString m_description;
    QString m_detail;
    mutable QByteArray m_what;
};

// Turns any exception escaping from `body` into a QbxError, puts the
// procedure's trail line in front and its sentence behind, and raises it again.
// This is the error convention every procedure of the program follows.
template <class F>
auto withTrail(const QString& procedure, const QString& sentence, F&& body, bool afterLineBreak = false)
    -> decltype(body());

// Converts the exception in flight (inside a catch block) into a QbxError.
QbxError currentError();

template <class F>
auto withTrail(const QString& procedure, const QString& sentence, F&& body, bool afterLineBreak)
    -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        QbxError e = currentError();
        e.trail(procedure);
        if (!sentence.isEmpty())
            e.sentence(sentence, afterLineBreak);
        throw e;
    }
}
