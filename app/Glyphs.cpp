#include "Glyphs.h"

#include <QString>

// The resource lives in this static library: naming it here links it into every program that
// draws a glyph, which a static initialiser alone would not.
static void registerIcons()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)registered;
}

namespace Glyphs {

namespace {

QIcon picture(const char* name)
{
    registerIcons();
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

}

QIcon add()
{
    registerIcons();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/add.svg"), QSize(), QIcon::Normal);
    icon.addFile(QStringLiteral(":/icons/add-disabled.svg"), QSize(), QIcon::Disabled);
    return icon;
}

QIcon find() { return picture("find"); }
QIcon replace() { return picture("replace"); }
QIcon help() { return picture("help"); }
QIcon exit() { return picture("exit"); }
QIcon application() { return picture("application"); }

}
