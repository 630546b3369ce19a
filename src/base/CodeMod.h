#pragma once
// Small file, folder and date procedures shared by the whole program, kept
// in files by subject: Folders.cpp (pathnames and folders), LineFiles.cpp
// (line files and date files), DiskSpace.cpp, Dates.cpp, Text.cpp,
// SafeWrite.cpp (the atomic writer) and CodeMod.cpp (the rest).
// Paths are joined with "/"; the program folder is the folder of the program
// (ProgramState::programFolder), the data folder is QbxFiles inside it and the
// emergency folder QbxSafe inside it.
//
// Line files: one value per line, each line ended by CR LF, written as UTF-8;
// read with CR LF or LF line ends; a file that is not valid UTF-8 is read as
// Windows-1252 text.
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

namespace CodeMod {

inline constexpr const char* DataFolderName = "QbxFiles";
inline constexpr const char* EmergencyFolderName = "QbxSafe";

QString CreateAppPathname(const QString& name);
QString CreateDataFolderPathname(const QString& name);
QString CreateEmergencyFolderPathname(const QString& name);
void ConfirmOrCreateFolder(const QString& folderName);
// The data folder exists (it is made when missing) and takes new files.
// Raises error 75 naming the folder when it doesn't (a program folder the
// user can't write to, a file in the folder's place).
void ConfirmWritableDataFolder();
void DestroyAndCreateAnew(const QString& folderName);
void RemoveFolderAndItsContents(const QString& folderPath);

QString ReadFileAsAString(const QString& path);
QStringList ReadFileAsAnArray(const QString& path);
QString ReadStringFromFile(const QString& path);
void WriteDataStringToFile(const QString& path, const QString& value);
void WriteDataArrayToFile(const QString& path, const QStringList& values);

void CreateDateFile(const QString& databaseFileName, const QString& newExtension);
// The path and the bytes of the marker CreateDateFile writes, for a caller
// that prepares it as a PreparedFile and puts it in place later.
QString DateFilePath(const QString& databaseFileName, const QString& newExtension);
QByteArray DateFileBytes();
bool EnoughDiskSpace(qint64 bytes);
qint64 GetDiskSpaceAvailability(const QString& driveLetter);
// Tests: the free bytes the system would report for the program's volume
// (called at each question); nullptr asks the system.
void SetFreeSpaceForTesting(std::function<qint64()> freeBytes);

// The program's standard date form, "mm/dd/yyyy" whatever the locale: the
// form of reports, labels and letters. Dates shown to the writer and read
// from what the writer types follow DateForm below.
QString GetFormattedDate(std::optional<QDate> date = std::nullopt);

// Dates as the writer sees and types them (Dates.cpp). The order is the
// Defaults window's choice (ProgramState::dateOrder): the locale's order
// (the default), month/day/year or year-month-day. Days and months have two
// digits, years four.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };
enum class DateOrderChoice { Locale = 0, MonthDayYear = 1, YearMonthDay = 2 };
struct DateForm {
    DateOrder order = DateOrder::MonthDayYear;
    QChar separator = QLatin1Char('/');
    // "dd/mm/yyyy", "mm/dd/yyyy", "yyyy-mm-dd"...
    QString pattern() const;
    // The pattern as the engine's strftime() writes it: "%d/%m/%Y".
    QString strftimePattern() const;
};
// The order and separator of the locale's short date form; the C locale and
// a locale whose form names no day, month and year give month/day/year.
DateForm LocaleDateForm(const QLocale& locale);
// The form in force: the stored choice over the default locale (QLocale()).
// Month/day/year keeps "/", year-month-day writes "-" (the stored form).
DateForm WritersDateForm();
// The date in the writer's form ("31/12/2026" under en_GB); empty for an
// invalid date.
QString ShownDate(const QDate& date);
// What the writer typed, read in the writer's form: three numbers joined by
// "/", "." or "-" (the same mark twice), the day and month of one or two
// digits and the year of four. A year-month-day date with "-" (2026-05-04)
// is always read. Anything else (two-digit years included) gives an invalid
// date, so nothing is stored in another order than the one meant.
QDate ReadTypedDate(const QString& text);
// The words that go with a refused date: "Type it as dd/mm/yyyy, for
// example 31/12/2026." (the last day of the program's current year).
QString DateFormHint();
// The program's fixed forms, as files (imports) give dates whatever the
// locale: yyyy-mm-dd, m/d/yyyy, m/d/yy (30 to 99 are 19xx, else 20xx).
QDate ReadStandardDate(const QString& text);
QString AllowForAnAmpersandCharacter(const QString& text);
// Lengths as the user sees them and the engine's length() counts them:
// characters (code points), so a character outside the basic plane, an
// emoji, counts once.
int CharacterCount(const QString& text);
// A count with its noun, "1 row" / "1,234 rows" (the figure grouped as the
// system's locale groups it).
QString Counted(qint64 n, const char* one, const char* many);
// The first `count` characters of the text, never half a character.
QString LeftCharacters(const QString& text, int count);
bool FormIsLoaded(const QString& windowName);

// Decodes the bytes of a text file: UTF-8 when valid, else Windows-1252.
QString DecodeText(const QByteArray& bytes);
// The one writer of every file the program writes whole (configuration,
// comments, notes, reports, labels, server entries): the bytes go to a new
// file beside the target, are proved to have reached the disk (every write
// checked, fsync, the new file's size), and only then replace the target,
// keeping its permissions. On any failure the old file stays byte for byte
// and QbxError says why: 61 for a full disk, 75 for a read-only one or any
// other refusal, 70 for a permission refused.
void SaveFileAtomically(const QString& path, const QByteArray& bytes);

// Several files saved as one: while a group is open on this thread, each
// SaveFileAtomically writes and proves its new file beside the target but
// leaves the target alone; commit() then puts them all in place. A group
// that ends without commit() (a write failed) removes what it wrote, and
// every target keeps what it held. Groups don't nest: an inner one joins
// the outer.
struct StagedFile;
class FileGroup {
public:
    FileGroup();
    ~FileGroup();
    FileGroup(const FileGroup&) = delete;
    FileGroup& operator=(const FileGroup&) = delete;
    void commit();

private:
    std::vector<StagedFile> m_staged;
    bool m_owner = false;
};
// One file written as SaveFileAtomically writes it (beside its target,
// proved to have reached the disk), put in its target's place only by
// place(), which renames it there and syncs its folder (or leaves the sync
// to a caller with more names to make durable in the same folder, given
// false). A file never placed is removed when the object ends. Writing it
// may run on another thread while the caller does other work.
class PreparedFile {
public:
    PreparedFile(const QString& path, const QByteArray& bytes);
    PreparedFile(PreparedFile&& other) noexcept;
    PreparedFile& operator=(PreparedFile&&) = delete;
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;
    ~PreparedFile();
    void place(bool syncFolder = true);

private:
    std::unique_ptr<StagedFile> m_staged;
};
// A file written a piece at a time, as SaveFileAtomically writes a file
// whole: the pieces go to a new file beside the target, and finish() proves
// they reached the disk and puts the file in the target's place. A file
// never finished (a write failed, or the writer gave up) is removed when the
// object ends, and the target keeps what it held.
class StreamedFile {
public:
    explicit StreamedFile(const QString& path);
    ~StreamedFile();
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;
    void write(const char* data, qint64 size);
    void finish();

private:
    struct Open;
    std::unique_ptr<Open> m_file;
};
// Tests: a fault to inject at a step of the writer ("open", "write",
// "fsync", "close", "rename"), as the errno the system would give; 0 for none.
void SetWriteFaultForTesting(std::function<int(const char* step)> fault);

// Today, as the program sees it (tests may set a fixed day).
QDate Today();
void SetTodayForTesting(std::optional<QDate> day);

// The product's legal notice, used by the marker files and the About window.
QString LegalNotice();
QString VersionLine(); // "Version 1.12.0"

} // namespace CodeMod
