#pragma once
// The configuration component (never shown): reads the ten configuration
// files of the data folder into their arrays (state().cfg) and writes them.
// Every file is a line file of N + 1 lines, the last one empty; the writers
// write the whole array through CodeMod (beside, then in place; CR LF; UTF-8).
//
// The toolbar and tool-tip procedures belong to the main window.
#include "base/CfgTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class frmCfg {
public:
    // Fills the array from the file of that name in the data folder: true
    // when the file was read, false when there is no such file (the array is
    // then left as it was). Lines 0 to N - 1 go into elements 0 to N - 1;
    // further lines are ignored; fewer than N lines is an error (the array
    // stays as it was). Values are not checked.
    static bool ReadCfgFile(Cfg c);
    static bool ReadCfgFile(const QString& fileName, QStringList& array);

    // The grid files. `gridPresent` true: the widths come from `widthsTwips`
    // (the grid's columns in field order, in twips), which must hold at least
    // N - 1 widths; false: the default widths (900) are set. Element 0 (the
    // sort field) follows the rules of each file; see frmCfg.cpp.
    static void WriteCurrentCfg(bool gridPresent, const QList<int>* widthsTwips = nullptr);
    static void WriteHistoricalCfg(bool gridPresent, const QList<int>* widthsTwips = nullptr);
    static void WriteResourcesCfg(bool gridPresent, const QList<int>* widthsTwips = nullptr);
    static void WriteMarketsCfg(bool gridPresent, const QList<int>* widthsTwips = nullptr);
    static void WriteContactsCfg(bool gridPresent, const QList<int>* widthsTwips = nullptr);
    static void WriteMktAssocCfg(bool gridPresent, const QList<int>* widthsTwips = nullptr);
    static void WriteResAssocCfg(bool gridPresent, const QList<int>* widthsTwips = nullptr);
    // The writer of a grid file by its Cfg (Current ... ResAssoc).
    static void WriteGridCfg(Cfg c, bool gridPresent, const QList<int>* widthsTwips = nullptr);

    // Printer.dat: written only when element 0 (the font name) isn't empty.
    static void WritePrinterCfg();
    // DataFont.dat: always the four defaults (the file's default writer).
    static void WriteDataFontCfg();
    // DataFont.dat as its array stands. The Defaults window writes the file
    // with its two others but shows no data-font setting, so its save keeps
    // the stored font rather than resetting it to the defaults.
    static void WriteDataFontCfgAsStored();
    // Misc.dat: empty elements 0 to 11 get their defaults, element 6 is
    // copied into the warning-colour flag, and the array is written.
    static void WriteMiscCfg();

    // Writes the default file of a configuration array that has no file
    // (start-up): the grid writers without a grid, DataFont, Misc. Printer.dat
    // has no default and is not written.
    static void WriteDefaultCfg(Cfg c);

    // The default of each Misc.dat element (0 to 11).
    static QStringList MiscDefaults();
    static constexpr int DefaultColumnWidth = 900;
};

namespace DatabaseMod {
// The Maintenance menu's "Create New Configuration Files": asks, deletes the
// ten files, says that the program will end, then calls `closeMainWindow`.
// A failure is shown at once; the program keeps running.
void CreateNewConfigurationFiles(const std::function<void()>& closeMainWindow);
} // namespace DatabaseMod
