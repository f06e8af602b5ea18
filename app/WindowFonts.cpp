/*
 * Scales the layout's design pixel sizes by the ratio of the desktop's measured general font to
 * the 11-pixel design font.
 */
#include "WindowFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace WindowFonts {

namespace {

QFont sized(QFont font, int designPixels)
{
    // Fonts follow the ratio both ways, down to at least 1 pixel. For example, 13 design pixels at
    // ratio 10/11 gives 12.
    font.setPixelSize(std::max(1, qRound(designPixels * fontRatio())));
    return font;
}

}

qreal fontRatio()
{
    // Measured, not read: a desktop gives its font in points, and the pixels depend on its dpi.
    return qreal(QFontInfo(QApplication::font()).pixelSize()) / kDesignPixels;
}

QFont sans(int designPixels, bool bold)
{
    QFont font = sized(QApplication::font(), designPixels);
    font.setBold(bold);
    return font;
}

QFont mono(int designPixels)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), designPixels);
}

int length(int designPixels)
{
    // The ratio is floored at 1, so lengths never shrink. At a 9-pixel font 100 stays 100; at 22
    // pixels it becomes 200.
    return qRound(designPixels * std::max<qreal>(1, fontRatio()));
}

QSize size(int designWidth, int designHeight)
{
    return {length(designWidth), length(designHeight)};
}

}
