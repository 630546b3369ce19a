#pragma once
// Layout arithmetic: sizes in twips (1440 to the inch) converted with the
// screen's logical resolution, the screen's size, and the screen widths the
// layout table was written for.

namespace CodeMod {

// Twips per pixel across and down (15 at 96 dots per inch).
double TwipsPerPixelX();
double TwipsPerPixelY();
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);
double PixelsToTwipsX(int pixels);
double PixelsToTwipsY(int pixels);

// Screen size in pixels (the primary screen).
int ScreenWidthPixels();
int ScreenHeightPixels();

// True for the widths the layout table was written for: 640, 800 and 1024.
bool ResolutionIsRecognized(int widthPixels);

} // namespace CodeMod
