// The screen's share of the configuration's defaults, apart from the file's
// reading, which the batch run does without a display.

#include <QGuiApplication>
#include <QScreen>

#include "frame/config/config_file.h"

bool PrimaryScreenArea(ConfigLoadInput& in)
{
    in.screenLeft = in.screenTop = in.screenWidth = in.screenHeight = 0;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QRect area = screen->availableGeometry();
    in.screenLeft = area.x();
    in.screenTop = area.y();
    in.screenWidth = area.width();
    in.screenHeight = area.height();
    return true;
}
