#pragma once

#include <QString>

namespace orvane {

// Where the help file is: beside the program in a build tree, else in the documentation folder
// of the prefix the program is installed under (<prefix>/share/doc/orvane/Orvane.html).
QString helpFilePath();

// The same, for a program in `programFolder`; when neither file exists, the installed place.
QString helpFilePath(const QString& programFolder);

}
