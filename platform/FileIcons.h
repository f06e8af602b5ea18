#pragma once

#include <QPixmap>
#include <QString>

namespace orvane::platform {

// The desktop's icon for the file's type, 32 x 32; a plain document icon when it has none.
QPixmap fileIcon(const QString& path);

}
