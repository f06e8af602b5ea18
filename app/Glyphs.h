#pragma once

#include <QIcon>

// The pictures of the window: SVG files built into the program (app/icons), so they stay crisp
// at any size and screen scale.
namespace Glyphs {

QIcon add();       // a page with a plus, and its own grey look when disabled
QIcon find();      // a magnifying glass
QIcon replace();   // two arrows swapping places
QIcon help();      // a question mark on a blue disc
QIcon exit();      // a door with an arrow leaving it
QIcon application();

}
