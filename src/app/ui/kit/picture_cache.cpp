#include "ui/kit/picture_cache.h"

#include <QPixmap>
#include <QWidget>

namespace kit {

bool renewWidgetPicture(QPixmap& picture, const QWidget& widget)
{
    const qreal dpr = widget.devicePixelRatioF();
    const QSize px = (QSizeF(widget.size()) * dpr).toSize();
    if (!picture.isNull() && picture.size() == px && picture.devicePixelRatio() == dpr)
        return false;
    picture = QPixmap(px);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    return true;
}

} // namespace kit
