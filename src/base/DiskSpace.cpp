// The free space on the volume that holds the data.
#include "base/CodeMod.h"

#include "base/ProgramState.h"
#include "base/QbxError.h"

#include <QFile>

#include <functional>
#include <sys/statvfs.h>

namespace CodeMod {

namespace {
// Empty in normal running, and then the real volume is measured.
std::function<qint64()> g_freeSpace;
} // namespace

bool EnoughDiskSpace(qint64 bytes)
{
    // Strictly more than the bytes asked for must be free: exactly 1000 free bytes are not enough
    // for 1000. left(1) only meets the one-character rule of GetDiskSpaceAvailability; for /home/u
    // it passes "/".
    return withTrail("CodeMod.EnoughDiskSpace",
                     QStringLiteral("It couldn't be determined whether you have enough space on your hard drive to accomplish the task at hand."),
                     [&] { return GetDiskSpaceAvailability(state().dataHome().left(1)) > bytes; });
}

qint64 GetDiskSpaceAvailability(const QString& driveLetter)
{
    return withTrail("CodeMod.GetDiskSpaceAvailability",
                     QStringLiteral("It couldn't be determined whether there is space available on your hard drive for writing new files."),
                     [&]() -> qint64 {
                         if (driveLetter.size() != 1)
                             throw QbxError(QbxError::InvalidProcedureCall,
                                            QStringLiteral("     The DriveLetter parameter is supposed to be a single character that indicates a valid logical drive and it is: ") + driveLetter);
                         if (g_freeSpace)
                             return g_freeSpace();
                         // The "drive" is the volume that holds the data (the
                         // program folder unless the data lives elsewhere):
                         // what an unprivileged user may still write there.
                         // Asked of the system directly, since compaction
                         // asks before every file (a volume lookup reads the
                         // whole mount table).
                         struct statvfs volume {};
                         if (::statvfs(QFile::encodeName(state().dataHome()).constData(), &volume) != 0)
                             return 0;
                         return qint64(volume.f_bavail) * qint64(volume.f_frsize);
                     });
}

void SetFreeSpaceForTesting(std::function<qint64()> freeBytes) { g_freeSpace = std::move(freeBytes); }
} // namespace CodeMod
