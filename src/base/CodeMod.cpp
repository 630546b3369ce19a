// The rest of CodeMod: whether a window is loaded, and the legal notice
// and version line of the marker files and the About window. The other
// procedures of CodeMod.h are in Folders.cpp, LineFiles.cpp, DiskSpace.cpp,
// Dates.cpp, Text.cpp and SafeWrite.cpp.
#include "base/CodeMod.h"

#include "base/QbxError.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QWidget>

namespace CodeMod {

bool FormIsLoaded(const QString& windowName)
{
    return withTrail("frmCodeMod.FormIsLoaded", QString(), [&] {
        const auto widgets = QApplication::allWidgets();
        for (QWidget* w : widgets) {
            if (w->objectName() != windowName)
                continue;
            if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget()))
                return true;
        }
        return false;
    });
}

QString LegalNotice()
{
    return QStringLiteral("Copyright (c) 2026 The Quillbox developers.  All rights reserved.");
}

QString VersionLine()
{
    return QStringLiteral("Version %1.%2.%3").arg(QBX_VERSION_MAJOR).arg(QBX_VERSION_MINOR).arg(QBX_VERSION_PATCH);
}
} // namespace CodeMod
