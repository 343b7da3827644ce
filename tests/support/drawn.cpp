#include "support/drawn.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <QWidget>

namespace tst {

QImage renderTransparent(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w->render(&img, {}, {}, QWidget::DrawChildren);
    return img;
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
