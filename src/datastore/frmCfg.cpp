/*
 * Moves settings between the configuration files and the string arrays in state(), which are
 * shared with the rest of the program. For each Cfg, cfgInfo() supplies the file name, the number
 * N of settings and, for a grid, the default sort field. A writer brings the array to N + 1
 * elements, changes it in place and then stores it whole, so writing also changes what is in
 * memory. The writers don't look at the old file: settings that are to survive must have been read
 * into the array first.
 */
#include "datastore/frmCfg.h"

#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int SubscriptOutOfRange = 9;

QString fileName(Cfg c) { return QString::fromLatin1(cfgInfo(c).fileName); }
int settings(Cfg c) { return cfgInfo(c).settings; }

// The array as the writers store it: N settings and the empty last element.
QStringList normalised(Cfg c)
{
    // The shared array itself is resized through this reference, while the caller gets a copy.
    // With N = 4, an array of 2 elements grows to 5 and one of 7 loses its last two.
    QStringList& a = state().cfg(c);
    while (a.size() < settings(c) + 1)
        a << QString();
    while (a.size() > settings(c) + 1)
        a.removeLast();
    // Cleared even if the size was already right, so stray text in the last element never reaches
    // the file.
    a[settings(c)] = QString();
    return a;
}

void writeArray(Cfg c)
{
    // Each writer ends here, so the stored file has the right number of lines even when the writer
    // itself didn't adjust the array.
    CodeMod::WriteDataArrayToFile(CodeMod::CreateDataFolderPathname(fileName(c)), normalised(c));
}

const char* trailFor(Cfg c)
{
    // There is no default branch, which lets a compiler warn when a new Cfg value has no label.
    // The return after the switch serves values outside the enumeration.
    switch (c) {
    case Cfg::Current: return "frmCfg.ManageCurrentCfg";
    case Cfg::Historic: return "frmCfg.ManageHistoricalCfg";
    case Cfg::Resource: return "frmCfg.ManageResourcesCfg";
    case Cfg::Markets: return "frmCfg.ManageMarketsCfg";
    case Cfg::Contacts: return "frmCfg.ManageContactsCfg";
    case Cfg::MktAssoc: return "frmCfg.ManageMktAssocCfg";
    case Cfg::ResAssoc: return "frmCfg.ManageResAssocCfg";
    case Cfg::Printer: return "frmCfg.ManagePrinterCfg";
    case Cfg::DataFont: return "frmCfg.ManageFontCfg";
    case Cfg::Misc: return "frmCfg.ManageMiscCfg";
    }
    return "frmCfg";
}

} // namespace

// Passes the shared array itself, so a successful read takes effect for the whole program at once.
bool frmCfg::ReadCfgFile(Cfg c) { return ReadCfgFile(fileName(c), state().cfg(c)); }

bool frmCfg::ReadCfgFile(const QString& name, QStringList& array)
{
    return withTrail(QStringLiteral("frmCfg.ReadCfgFile"), QString(), [&] {
        const QString path = CodeMod::CreateDataFolderPathname(name);
        // A missing file is a normal result, not an error; the caller can answer it with
        // WriteDefaultCfg().
        if (!QFileInfo::exists(path))
            return false;
        const QStringList lines = CodeMod::ReadFileAsAnArray(path);
        // The size of the array, not cfgInfo(), decides how many lines are needed, so it must have
        // its N + 1 elements before the call. An array of 5 needs 4 lines; an empty one takes in
        // nothing.
        const int n = int(array.size()) - 1; // the last element is never set
        // Checked before the first element is copied, so a short file can't leave a mixture of old
        // and new settings.
        if (lines.size() < n)
            throw QbxError(SubscriptOutOfRange,
                           QStringLiteral("Subscript out of range:  the configuration file ''%1'' has %2 lines where %3 are needed")
                               .arg(name)
                               .arg(lines.size())
                               .arg(n));
        for (int i = 0; i < n; ++i)
            array[i] = lines[i];
        return true;
    });
}

void frmCfg::WriteGridCfg(Cfg c, bool gridPresent, const QList<int>* widthsTwips)
{
    withTrail(QString::fromLatin1(trailFor(c)), QString(), [&] {
        // A null default marks a file that doesn't belong to a grid, and such a Cfg is refused.
        const char* sortDefault = cfgInfo(c).sortDefault;
        if (!sortDefault)
            throw QbxError(QbxError::InvalidProcedureCall,
                           QStringLiteral("''") + fileName(c) + QStringLiteral("'' isn't the file of a grid"));
        // Element 0 is the sort field and the widths follow it, so N settings describe N - 1
        // columns.
        const int n = settings(c);
        const int columns = n - 1;
        // Too few widths are refused before the array is touched, which leaves both memory and
        // file as they were. Without a grid the list isn't looked at, even if one is passed.
        if (gridPresent && (!widthsTwips || widthsTwips->size() < columns))
            throw QbxError(SubscriptOutOfRange,
                           QStringLiteral("Subscript out of range:  the grid has %1 columns where %2 are needed")
                               .arg(widthsTwips ? widthsTwips->size() : 0)
                               .arg(columns));
        normalised(c);
        QStringList& a = state().cfg(c);
        // The address book and the two association grids always store their
        // default sort field; the other grids keep the one in effect.
        const bool alwaysDefault = c == Cfg::Contacts || c == Cfg::MktAssoc || c == Cfg::ResAssoc;
        // Without a grid the sort field goes back to the default for every grid file. With one, a
        // Current array that holds "Title" in element 0 keeps it, while a Contacts array loses it.
        if (alwaysDefault || !gridPresent || a[0].isEmpty())
            a[0] = QString::fromLatin1(sortDefault);
        // Shifted by one against the widths: the width at index 0 goes into element 1.
        for (int k = 1; k < n; ++k)
            a[k] = QString::number(gridPresent ? widthsTwips->at(k - 1) : DefaultColumnWidth);
        writeArray(c);
    });
}

void frmCfg::WriteCurrentCfg(bool gridPresent, const QList<int>* widthsTwips) { WriteGridCfg(Cfg::Current, gridPresent, widthsTwips); }
void frmCfg::WriteHistoricalCfg(bool gridPresent, const QList<int>* widthsTwips) { WriteGridCfg(Cfg::Historic, gridPresent, widthsTwips); }
void frmCfg::WriteResourcesCfg(bool gridPresent, const QList<int>* widthsTwips) { WriteGridCfg(Cfg::Resource, gridPresent, widthsTwips); }
void frmCfg::WriteMarketsCfg(bool gridPresent, const QList<int>* widthsTwips) { WriteGridCfg(Cfg::Markets, gridPresent, widthsTwips); }
void frmCfg::WriteContactsCfg(bool gridPresent, const QList<int>* widthsTwips) { WriteGridCfg(Cfg::Contacts, gridPresent, widthsTwips); }
void frmCfg::WriteMktAssocCfg(bool gridPresent, const QList<int>* widthsTwips) { WriteGridCfg(Cfg::MktAssoc, gridPresent, widthsTwips); }
void frmCfg::WriteResAssocCfg(bool gridPresent, const QList<int>* widthsTwips) { WriteGridCfg(Cfg::ResAssoc, gridPresent, widthsTwips); }

void frmCfg::WritePrinterCfg()
{
    withTrail(QString::fromLatin1(trailFor(Cfg::Printer)), QString(), [&] {
        // value() gives an empty string when the array is too short, so this works before the
        // array has been normalised. A file already on disk is left alone.
        if (state().cfg(Cfg::Printer).value(PrinterCfg::FontName).isEmpty())
            return;
        writeArray(Cfg::Printer);
    });
}

void frmCfg::WriteDataFontCfg()
{
    withTrail(QString::fromLatin1(trailFor(Cfg::DataFont)), QString(), [&] {
        // The array may be short or empty at this point, and the assignments below need elements 0
        // to 3 to exist.
        normalised(Cfg::DataFont);
        QStringList& a = state().cfg(Cfg::DataFont);
        a[0] = QStringLiteral("MS Sans Serif");
        a[1] = flagText(false);
        a[2] = flagText(false);
        a[3] = QStringLiteral("10");
        writeArray(Cfg::DataFont);
    });
}

void frmCfg::WriteDataFontCfgAsStored()
{
    // No defaults are filled in, so an empty element is stored as an empty line.
    withTrail(QString::fromLatin1(trailFor(Cfg::DataFont)), QString(), [&] { writeArray(Cfg::DataFont); });
}

QStringList frmCfg::MiscDefaults()
{
    // The position in this list is the element number, and WriteMiscCfg() walks it by index. It
    // must not grow longer than the normalised array. The last three defaults are empty, so those
    // settings may stay blank.
    return {flagText(true), flagText(false), flagText(true), flagText(true), flagText(true), flagText(true),
            flagText(true), QStringLiteral("0"), flagText(true), QString(), QString(), QString()};
}

void frmCfg::WriteMiscCfg()
{
    withTrail(QString::fromLatin1(trailFor(Cfg::Misc)), QString(), [&] {
        normalised(Cfg::Misc);
        QStringList& a = state().cfg(Cfg::Misc);
        const QStringList defaults = MiscDefaults();
        // Only empty elements change: a blank element 7 becomes "0", but any other text is kept
        // unchecked.
        for (int i = 0; i < defaults.size(); ++i)
            if (a[i].isEmpty())
                a[i] = defaults[i];
        // A value that isn't a flag leaves the colour scheme as it is.
        bool ok = false;
        // The defaults are already in place, so a blank flag counts as the default here. Text that
        // can't be parsed is still written to the file.
        const bool colour = parseFlag(a[MiscCfg::MonitorDisplaysColor], &ok);
        if (ok)
            state().warningColour = colour;
        writeArray(Cfg::Misc);
    });
}

void frmCfg::WriteDefaultCfg(Cfg c)
{
    // Misc isn't reset: values already in its array survive, and only the gaps are filled. The
    // grid files get default widths and their default sort field.
    switch (c) {
    case Cfg::Printer: return;
    case Cfg::DataFont: WriteDataFontCfg(); return;
    case Cfg::Misc: WriteMiscCfg(); return;
    default: WriteGridCfg(c, false); return;
    }
}

namespace DatabaseMod {

void CreateNewConfigurationFiles(const std::function<void()>& closeMainWindow)
{
    using namespace MessageBox;
    try {
        const int answer = MsgBox(QStringLiteral("Do you want to create a new set of configuration files?"), 260,
                                  QStringLiteral("Caution!"), QString(), 0, true, AlignLeft, Ordinary);
        if (answer != vbYes)
            return;
        // Relies on the Cfg values running from 0 to CfgCount - 1. A failure stops the loop, and
        // the files deleted before it stay deleted.
        for (int i = 0; i < CfgCount; ++i) {
            const QString path = CodeMod::CreateDataFolderPathname(fileName(static_cast<Cfg>(i)));
            const QFileInfo fi(path);
            // exists() follows links and is false for one whose target is gone, so the second test
            // is needed to have such a link removed too.
            if (!fi.exists() && !fi.isSymLink())
                continue;
            if (!QFile::remove(path))
                throw QbxError(70, QStringLiteral("Permission denied:  ''") + path + QStringLiteral("'' couldn't be deleted"));
        }
        MsgBox(QStringLiteral("      The program will now end.  When you restart it, a new set of configuration files will be created.  "
                              "To complete the creation of the files, a printer's font must be selected."),
               0, QStringLiteral("Work Completed"), QString(), 0, true, AlignLeft, Ordinary);
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("DatabaseMod.CreateNewConfigurationFiles"));
        e.sentence(QStringLiteral("One, or more, of the files weren't deleted.  Delete them manually and restart the program."), true);
        DisplayErrorMessage(e);
        return;
    }
    // Reached only when each file is gone. It stands outside the try, so an error while closing
    // isn't reported as a failed deletion.
    if (closeMainWindow)
        closeMainWindow();
}

} // namespace DatabaseMod
