// The window's icon, from the one drawing the Windows icon and the desktop entry are made of.
#include "app/qt/windowicon.h"

#include <QPixmap>

#include "app/icon/pomaro.xpm"

QIcon MakeWindowIcon() {
    const QPixmap drawn(pomaro_xpm);
    QIcon icon;
    icon.addPixmap(drawn);
    // Point sampling, as the Windows icon's 16 x 16 is made, keeps the flat colours.
    icon.addPixmap(drawn.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return icon;
}
