#pragma once

#include <QFont>

// The window's fonts and lengths. Its layout was drawn for an 11-pixel sans font, in pixels.
// Texts take the desktop's own fonts, sized in the layout's proportions to the desktop's
// general font, and lengths grow in step with it: a larger desktop font gives a larger window
// with nothing clipped, never a smaller one than drawn. At a scale factor Qt multiplies all of
// this by the device pixel ratio itself.
namespace WindowFonts {

// The general font's pixel size the layout was drawn for.
inline constexpr int kDesignPixels = 11;

// The desktop's general font over the design's: 1 at an 11-pixel font.
qreal fontRatio();

// The desktop's sans font at `designPixels` in the layout's terms.
QFont sans(int designPixels, bool bold = false);
// The desktop's fixed-pitch font, likewise.
QFont mono(int designPixels);

// A length of the layout, grown with the font (never shrunk below the drawing).
int length(int designPixels);
QSize size(int designWidth, int designHeight);

}
