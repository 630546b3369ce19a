#pragma once
// The ten configuration files of the data folder: their names, the number of
// settings N of each (the file has N + 1 lines, the last one empty), and the
// default sort field of the grid files.
#include <QString>
#include <array>

enum class Cfg { Current, Resource, Markets, Contacts, Historic, MktAssoc, ResAssoc, Printer, DataFont, Misc };
constexpr int CfgCount = 10;

struct CfgInfo {
    const char* fileName;
    int settings;           // N
    const char* sortDefault; // grid files only; nullptr otherwise
};

inline const CfgInfo& cfgInfo(Cfg c)
{
    static const std::array<CfgInfo, CfgCount> table{{
        {"Current.dat", 9, "Date "},
        {"Resource.dat", 7, "Date "},
        {"Markets.dat", 13, "Business Name"},
        {"Contacts.dat", 15, "Last Name"},
        {"Historic.dat", 9, "Date "},
        {"MktAssoc.dat", 11, "Date "},
        {"ResAssoc.dat", 8, "Date "},
        {"Printer.dat", 8, nullptr},
        {"DataFont.dat", 4, nullptr},
        {"Misc.dat", 12, nullptr},
    }};
    return table[static_cast<int>(c)];
}

// Elements of Misc.dat.
namespace MiscCfg {
enum {
    WarnBeforeTransfer = 0, ShowNotepadAtStartup = 1, ShowToolbar = 2, AllowColumnResizing = 3,
    WarnBeforeDelete = 4, ShowToolTips = 5, MonitorDisplaysColor = 6, RemindersAtStartup = 7,
    OfferTutorial = 8, BackupProgram = 9, BrowserProgram = 10, EmailProgram = 11
};
}
// Elements of Printer.dat.
namespace PrinterCfg {
enum { FontName = 0, Italic = 1, Bold = 2, Size = 3, TopMargin = 4, LeftMargin = 5, RightMargin = 6, BottomMargin = 7 };
}
