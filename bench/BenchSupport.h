#pragma once
// What the benchmark drivers share: the program's own files beside a
// generated data folder, a main window to drive, and the bare engine's copy
// of a database file.
#include "datastore/frmCfg.h"
#include "msgbox/MessageBox.h"
#include "views/MenuMod.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace Bench {

// The files an installed program has beside it, the layout table and the
// help book, copied from this build into the folder (which holds only the
// data).
inline void prepareProgramFolder(const QString& folder)
{
    const QString bin = QCoreApplication::applicationDirPath();
    for (const char* file : {"ResCfg.mdb", "Qbx.hlp"}) {
        const QString target = folder + QLatin1Char('/') + QLatin1String(file);
        QFile::remove(target); // the copy of this build
        if (!QFile::copy(bin + QLatin1Char('/') + QLatin1String(file), target)) {
            std::fprintf(stderr, "cannot copy %s beside the data folder\n", file);
            std::exit(2);
        }
    }
}

// Every configuration file with its defaults, as a first start leaves them.
inline void writeDefaultSettings()
{
    for (Cfg c : {Cfg::Current, Cfg::Historic, Cfg::Markets, Cfg::Contacts, Cfg::Resource, Cfg::MktAssoc, Cfg::ResAssoc,
                  Cfg::DataFont, Cfg::Misc, Cfg::Printer})
        frmCfg::WriteDefaultCfg(c);
}

// The same text font on every machine (DejaVu Sans, 9 points) where it is
// installed; its family name, or the first family known.
inline QString useBenchFont()
{
    const int font = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (font < 0 || QFontDatabase::applicationFontFamilies(font).isEmpty())
        return QFontDatabase::families().value(0);
    const QString family = QFontDatabase::applicationFontFamilies(font).first();
    QGuiApplication::setFont(QFont(family, 9));
    return family;
}

// A box would wait for a user who isn't there: each is printed, counted in
// `boxes` and answered with its first button.
inline void answerEveryBox(int& boxes)
{
    MessageBox::SetResponder([&boxes](const MessageBox::Shown& box) {
        ++boxes;
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(box.title), qPrintable(box.message));
        return int(MessageBox::vbOK);
    });
}

// Shows the main window at the size the drivers use, its menus as after a
// start-up, and lets it paint.
inline void showMainWindow(frmMain& main)
{
    main.resize(1000, 700);
    main.show();
    MenuMod::ManageInitialMenuDefaults(1);
    QApplication::processEvents();
}

// The bare engine's VACUUM INTO of `source` into `target` (which must not
// exist), the least the engine needs: an ordinary connection (read-write,
// as the sqlite3 shell opens a file; from a read-only one the engine copies
// a table with CHECK constraints row by row and builds its indexes by
// seeking, several times slower) at synchronous=OFF, so that it syncs
// nothing itself (the callers that count a sync add one of the whole file).
// The process ends with a message when it fails.
inline void vacuumInto(const QString& source, const QString& target)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        std::exit(1);
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &s, nullptr);
    const QByteArray name = QFile::encodeName(target);
    sqlite3_bind_text(s, 1, name.constData(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_DONE) {
        std::fprintf(stderr, "raw VACUUM INTO failed: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

} // namespace Bench
