/*
 * Converts between twips and pixels with the primary screen's logical dots per inch, and reports
 * that screen's size. The screen is looked up at each call, so results can change when the primary
 * screen does.
 */
#include "base/Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace CodeMod {

namespace {

QScreen* screen()
{
    return QGuiApplication::primaryScreen();
}

// Without a screen 96 is used, so the divisions below still have a divisor.
double dpiX() { return screen() ? screen()->logicalDotsPerInchX() : 96.0; }
double dpiY() { return screen() ? screen()->logicalDotsPerInchY() : 96.0; }

} // namespace

double TwipsPerPixelX() { return 1440.0 / dpiX(); }
double TwipsPerPixelY() { return 1440.0 / dpiY(); }
// Rounds to the nearest pixel: at 96 dpi, 22 twips / 15 = 1.47 gives 1.
int TwipsToPixelsX(double twips) { return int(std::lround(twips / TwipsPerPixelX())); }
int TwipsToPixelsY(double twips) { return int(std::lround(twips / TwipsPerPixelY())); }
double PixelsToTwipsX(int pixels) { return pixels * TwipsPerPixelX(); }
double PixelsToTwipsY(int pixels) { return pixels * TwipsPerPixelY(); }

int ScreenWidthPixels() { return screen() ? screen()->geometry().width() : 800; }
int ScreenHeightPixels() { return screen() ? screen()->geometry().height() : 600; }

bool ResolutionIsRecognized(int widthPixels)
{
    // Today's screens are wider than 1024 logical pixels: they are laid out
    // as a 1024 screen, without the notice (docs/decisions.md, Platform).
    return widthPixels == 640 || widthPixels == 800 || widthPixels >= 1024;
}

} // namespace CodeMod
