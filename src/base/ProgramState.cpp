/*
 * Keeps program-wide states as a chain: a new object becomes the current one and remembers its
 * predecessor, which its destructor brings back. Flags stay stored as text and are parsed at each
 * reading.
 */
#include "base/ProgramState.h"

#include <QDir>

namespace {
ProgramState* g_current = nullptr;
}

ProgramState::ProgramState(const QString& programFolder)
    : m_programFolder(QDir::cleanPath(programFolder))
    , m_dataHome(m_programFolder)
{
    for (int i = 0; i < CfgCount; ++i) {
        QStringList array;
        // Runs one past the count: 3 settings give elements 0 to 3, all empty, so cfgFlag answers
        // with its fallback until they are filled.
        for (int e = 0; e <= cfgInfo(static_cast<Cfg>(i)).settings; ++e)
            array << QString();
        m_cfg[i] = array;
    }
    // Control defaults start at their fallbacks until ResCfg.mdb is read.
    controlDefaults = {0, 0, 9.75, 350, 1, 9.75, 320, 315, 300};
    m_previous = g_current;
    g_current = this;
}

ProgramState::~ProgramState()
{
    // Only the current state hands back, so nested states must end in reverse order of creation.
    if (g_current == this)
        g_current = m_previous;
}

void ProgramState::setDataHome(const QString& folder)
{
    m_dataHome = QDir::cleanPath(folder);
}

bool ProgramState::installed() { return g_current != nullptr; }

ProgramState* ProgramState::current()
{
    Q_ASSERT_X(g_current, "state()", "no ProgramState installed");
    return g_current;
}

bool ProgramState::cfgFlag(Cfg c, int element, bool fallback) const
{
    const QStringList& a = m_cfg[static_cast<int>(c)];
    if (element < 0 || element >= a.size())
        return fallback;
    bool ok = false;
    bool v = parseFlag(a[element], &ok);
    return ok ? v : fallback;
}

bool parseFlag(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        if (ok) *ok = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        if (ok) *ok = true;
        return false;
    }
    // Other text, such as "1" or a blank, also returns false; only ok tells it from a stored
    // "False".
    if (ok) *ok = false;
    return false;
}

QString flagText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
