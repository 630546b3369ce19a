#pragma once
// Window layout from the layout table ResCfg.mdb beside the program, and the
// shared placement procedures: centring, the title strip with its close
// button, dragging by the title strip, list-view columns. Sizes are twips
// (1440 to the inch), converted with the screen's logical resolution
// (base/Twips.h).
#include "base/Twips.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

class QFont;
class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace CodeMod {

// Measures the screen; a width other than 640, 800 or 1024 gets the
// "isn't recognized" notice. The 800-pixel column is always the one read.
void DeterminePresentResolution();
// The same for a given screen width in pixels.
void DeterminePresentResolution(int widthPixels);
// The window's layout values in table order (ordered by control name, then
// property). Element 0 of the list is value 1 of the table's rule.
QList<double> ProcessResolutionFile(const QString& windowName);

// Reads the eight control defaults into the program state; on failure shows
// the system box, stores the fallbacks and raises the error again.
void GetControlDefaults();
// Control default n (1 to 8).
double ControlDefault(int n);

// The layout rule of every window's MakeAdjustmentsToForm: reads the window's
// rows (by its objectName), refuses a count other than `expectedCount` with
// error 59, and hands the values to `apply`. Errors are shown only in
// development mode (trail "<window>.MakeAdjustmentsToForm"), else ignored.
// Returns true when every value was applied.
bool ApplyLayout(QWidget* window, int expectedCount, const std::function<void(const QList<double>&)>& apply);

// Control defaults 1 to 3: bold flag, font size, height of command buttons.
void ApplyCommandButtonDefaults(QPushButton* button);
// Sets a widget's font bold flag / point size from layout values.
void SetFontBold(QWidget* w, double flag);
void SetFontSize(QWidget* w, double points);
// The font stored data is shown in: DataFont.dat's name, italic and bold
// flags and point size (a size that isn't a positive number keeps the
// application font's size).
QFont DataFont();

// Brings a window that is not shown yet to the size showing it will give
// it: polished, its layout's constraints applied, and a window nobody has
// sized takes the size its contents ask for.
void GiveWindowItsShownSize(QWidget* window);

// top = factor * (screen height - window height) / 2; left = (screen width - window width) / 2,
// for the window at the size it is shown with (GiveWindowItsShownSize first):
// every centred window is placed only once it has its size.
void CenterForm(QWidget* window, double verticalFactor = 1.0);

// Lays out the window's children "lblControlBar" (caption two blanks and the
// title) and "cmdExit" (if present) from control defaults 4 to 8, and makes
// the window's title the same text (for window managers and assistive tools).
// From then on the strip spans the window's width and the button keeps its
// distance from the right edge whenever the window's width changes.
void PlaceLabelControlBar(QWidget* window, const QString& title);

// Starts dragging the window as if its caption were dragged; false when the
// window system can't move it (the title strip then moves it by hand).
bool MoveForm(QWidget* window);

// Makes a mouse press on `strip` drag `window` (MoveForm).
void InstallTitleStripDrag(QWidget* window, QLabel* strip);

// Titles and widths (percent of the usable width) alternately.
void AddColumnsToViewBox(QTreeWidget* listView, const QVariantList& titlesAndWidths);

} // namespace CodeMod
