#include "base/CodeMod.h"

#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "base/Boxes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace CodeMod {

namespace {
std::optional<QDate> g_today;
std::function<qint64()> g_freeSpace;

QString join(const QString& folder, const QString& name)
{
    QString f = folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + name;
}

QByteArray lineFileBytes(const QStringList& values)
{
    QByteArray out;
    for (const QString& v : values) {
        QString line = v;
        line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        line.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        throw QbxError(QbxError::FileNotFound);
    if (!f.open(QIODevice::ReadOnly))
        throw QbxError(QbxError::FileAccess);
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw QbxError(QbxError::FileAccess);
    return bytes;
}
} // namespace

QString CreateAppPathname(const QString& name)
{
    return withTrail("CodeMod.CreateAppPathname",
                     QStringLiteral("A pathname to the program's folder couldn't be created for: ") + name,
                     [&] { return join(state().programFolder(), name); });
}

QString CreateDataFolderPathname(const QString& name)
{
    return withTrail("CodeMod.CreateDataFolderPathname",
                     QStringLiteral("A pathname to the ''QbxFiles'' folder couldn't be created for: ") + name, [&] {
                         ConfirmOrCreateFolder(QString::fromLatin1(DataFolderName));
                         return join(state().dataHome(), QString::fromLatin1(DataFolderName) + QLatin1Char('/') + name);
                     });
}

QString CreateEmergencyFolderPathname(const QString& name)
{
    return withTrail("CodeMod.CreateEmergencyFolderPathname",
                     QStringLiteral("A pathname to the ''QbxSafe'' folder couldn't be created for: ") + name,
                     [&] { return join(join(state().dataHome(), QString::fromLatin1(EmergencyFolderName)), name); });
}

int CharacterCount(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return count;
}

QString LeftCharacters(const QString& text, int count)
{
    qsizetype i = 0;
    for (int taken = 0; i < text.size() && taken < count; ++i, ++taken)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return text.left(i);
}

void ConfirmWritableDataFolder()
{
    withTrail("CodeMod.ConfirmWritableDataFolder", QString(), [] {
        const QString path = join(state().dataHome(), QString::fromLatin1(DataFolderName));
        // The only proof that a folder takes files is a file made there
        // (permission bits say nothing for the administrator). A full disk
        // is no unwritable folder: the files written later say so.
        int error = ENOTDIR;
        if (QFileInfo(path).isDir() || QDir().mkpath(path)) {
            QByteArray probe = QFile::encodeName(path) + "/.write-test-XXXXXX";
            const int fd = ::mkstemp(probe.data());
            error = fd >= 0 ? 0 : errno;
            if (fd >= 0) {
                ::close(fd);
                ::unlink(probe.constData());
            }
        }
        if (error == ENOSPC)
            throw QbxError(61, QStringLiteral("Disk full:  the data folder ''") + QDir::toNativeSeparators(path)
                                   + QStringLiteral("'' can't take a new file because the disk that holds it is full"));
        if (error)
            throw QbxError(QbxError::FileAccess,
                           QStringLiteral("The data folder ''") + QDir::toNativeSeparators(path)
                               + QStringLiteral("'' can't be written to, and the program keeps its settings and databases there.  "
                                                "Start the program with another data folder (quillbox --data FOLDER), or ask for the right to write to this one"));
    });
}

void ConfirmOrCreateFolder(const QString& folderName)
{
    withTrail("CodeMod.ConfirmOrCreateFolder",
              QStringLiteral("The ") + folderName + QStringLiteral(" folder couldn't be found and/or created for your files."),
              [&] {
                  // A folder named by its full path is taken as it is.
                  const QString path = QDir::isAbsolutePath(folderName) ? folderName : join(state().dataHome(), folderName);
                  QFileInfo fi(path);
                  if (fi.exists() || fi.isSymLink())
                      return;
                  if (!QDir().mkpath(path))
                      throw QbxError(QbxError::PathNotFound);
              });
}

void DestroyAndCreateAnew(const QString& folderName)
{
    withTrail("CodeMod.DestroyAndCreateAnew",
              QStringLiteral("The ") + folderName + QStringLiteral(" folder couldn't be emptied and/or created for your files."),
              [&] {
                  const QString path = join(state().dataHome(), folderName);
                  if (QFileInfo::exists(path))
                      RemoveFolderAndItsContents(path);
                  if (!QDir().mkpath(path))
                      throw QbxError(QbxError::PathNotFound);
              });
}

void RemoveFolderAndItsContents(const QString& folderPath)
{
    withTrail("CodeMod.RemoveFolderAndItsContents", QStringLiteral("Couldn't remove the folder and its contents."), [&] {
        QDir dir(folderPath);
        if (!dir.exists())
            throw QbxError(QbxError::PathNotFound);
        // Ordinary files only: hidden files, links to folders and subfolders stay,
        // and then the folder itself can't be removed.
        const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo& fi : files) {
            QFile f(fi.absoluteFilePath());
            if (!fi.isSymLink())
                f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
            if (!f.remove())
                throw QbxError(70);
        }
        if (!QDir().rmdir(folderPath))
            throw QbxError(75);
    });
}

QString ReadFileAsAString(const QString& path)
{
    return withTrail("CodeMod.ReadFileAsAString", QStringLiteral("The file's data couldn't be retrieved."), [&] {
        QStringList lines = ReadFileAsAnArray(path);
        return lines.join(QString());
    });
}

QStringList ReadFileAsAnArray(const QString& path)
{
    return withTrail("CodeMod.ReadFileAsAnArray", QStringLiteral("The file's data couldn't be retrieved."), [&] {
        const QString text = DecodeText(readWhole(path));
        QStringList lines;
        if (text.isEmpty())
            return lines;
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
            qsizetype end = nl < 0 ? text.size() : nl;
            qsizetype lineEnd = end;
            if (lineEnd > start && text.at(lineEnd - 1) == QLatin1Char('\r'))
                --lineEnd;
            lines << text.mid(start, lineEnd - start);
            if (nl < 0)
                break;
            start = nl + 1;
        }
        return lines;
    });
}

QString ReadStringFromFile(const QString& path)
{
    return withTrail("CodeMod.ReadStringFromFile", QStringLiteral("The file's data couldn't be retrieved."), [&] {
        QStringList lines = ReadFileAsAnArray(path);
        return lines.isEmpty() ? QString() : lines.first();
    });
}

void WriteDataStringToFile(const QString& path, const QString& value)
{
    withTrail("CodeMod.WriteDataStringToFile", QStringLiteral("The data couldn't be written to the file."),
              [&] { SaveFileAtomically(path, lineFileBytes({value})); });
}

void WriteDataArrayToFile(const QString& path, const QStringList& values)
{
    withTrail("CodeMod.WriteDataArrayToFile", QStringLiteral("The data couldn't be written to the file."),
              [&] { SaveFileAtomically(path, lineFileBytes(values)); });
}

QString DateFilePath(const QString& databaseFileName, const QString& newExtension)
{
    return CreateDataFolderPathname(databaseFileName.left(databaseFileName.size() - 4) + newExtension);
}

namespace {
QString dateFileLine() { return QStringLiteral("Quillbox  ") + LegalNotice(); }
} // namespace

QByteArray DateFileBytes() { return lineFileBytes({dateFileLine()}); }

void CreateDateFile(const QString& databaseFileName, const QString& newExtension)
{
    withTrail("CodeMod.CreateDateFile",
              QStringLiteral("Couldn't create the ''date'' file for: ") + databaseFileName + QLatin1Char('.'), [&] {
                  WriteDataStringToFile(DateFilePath(databaseFileName, newExtension), dateFileLine());
                  QCoreApplication::processEvents();
              });
}

bool EnoughDiskSpace(qint64 bytes)
{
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
                         // program folder unless the data lives elsewhere).
                         QStorageInfo info(state().dataHome());
                         if (!info.isValid())
                             return 0;
                         return info.bytesAvailable();
                     });
}

QString GetFormattedDate(std::optional<QDate> date)
{
    const QDate d = date.value_or(Today());
    if (!d.isValid()) {
        QbxError e(QbxError::InvalidDate, QStringLiteral("Invalid date"));
        e.trail("CodeMod.GetFormattedDate").sentence(QStringLiteral("The date couldn't be formatted to your requirements."), true);
        Boxes::ShowError(e);
        return QString();
    }
    return d.toString(QStringLiteral("MM/dd/yyyy"));
}

QString AllowForAnAmpersandCharacter(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        out += c;
        if (c == QLatin1Char('&'))
            out += c;
    }
    return out;
}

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

QString DecodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Windows-1252: Latin-1 with printable characters in 0x80..0x9F.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

void SetFreeSpaceForTesting(std::function<qint64()> freeBytes) { g_freeSpace = std::move(freeBytes); }

QDate Today() { return g_today.value_or(QDate::currentDate()); }
void SetTodayForTesting(std::optional<QDate> day) { g_today = day; }

QString LegalNotice()
{
    return QStringLiteral("Copyright (c) 2026 The Quillbox developers.  All rights reserved.");
}

QString VersionLine()
{
    return QStringLiteral("Version %1.%2.%3").arg(QBX_VERSION_MAJOR).arg(QBX_VERSION_MINOR).arg(QBX_VERSION_PATCH);
}

} // namespace CodeMod
