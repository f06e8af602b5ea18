#pragma once

#include "WindowFonts.h"

#include <QApplication>

// The window is drawn for an 11-pixel general font. Tests of its drawn sizes run at that font,
// whatever the machine's default is.
inline void useDesignFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(WindowFonts::kDesignPixels);
    QApplication::setFont(font);
}
