#include "support/drawn.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <QWidget>

namespace tst {

QImage renderTransparent(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Without DrawWindowBackground in the flags, the widget's background does not fill the
    // transparent picture.
    w->render(&img, {}, {}, QWidget::DrawChildren);
    return img;
}

QRect paintedBox(const QImage& picture)
{
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 8)
                box |= QRect(x, y, 1, 1);
    // Painted pixels at (3, 5) and (7, 5) give a box 5 wide and 1 high; with none, the box stays
    // null.
    return box;
}

QRawFont firstGlyphFace(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? QRawFont() : runs.first().rawFont();
}

} // namespace tst
