#pragma once

#include <QFont>
#include <QStringList>

// The window's fonts, by pixel height: its layout is drawn in pixels, and these keep the
// texts at the sizes that layout was made for.
namespace WindowFonts {

inline QFont pixelFont(const QStringList& families, int pixels, bool bold = false)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

inline QFont sans(int pixels, bool bold = false)
{
    return pixelFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("sans-serif")}, pixels, bold);
}

inline QFont mono(int pixels)
{
    return pixelFont({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("monospace")}, pixels);
}

}
