/*
 * Asks the desktop's icon provider for the file type's icon, falling back to the style's plain
 * file icon, at 32 by 32.
 */
#include "FileIcons.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyle>

namespace orvane::platform {

QPixmap fileIcon(const QString& path)
{
    static QFileIconProvider provider;
    QIcon icon = provider.icon(QFileInfo(path));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon.pixmap(32, 32);
}

}
