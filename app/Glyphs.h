#pragma once

#include <QIcon>

// The pictures of the window, drawn here rather than shipped as image files.
namespace Glyphs {

QIcon add();       // a page with a plus, and its own grey look when disabled
QIcon find();      // a magnifying glass
QIcon replace();   // two arrows swapping places
QIcon help();      // a question mark on a blue disc
QIcon exit();      // a door with an arrow leaving it
QIcon application();

}
