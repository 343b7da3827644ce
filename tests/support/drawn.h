#pragma once

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QRect>
#include <QString>

class QWidget;

namespace tst {

// What `w` and its children paint, on a transparent picture of its size.
QImage renderTransparent(QWidget* w);

// The bounding box of the pixels of `picture` that are not (nearly) transparent.
QRect paintedBox(const QImage& picture);

// The face that draws the first glyph of `text` in `font` (after font merging); a null font when
// nothing is drawn.
QRawFont firstGlyphFace(const QFont& font, const QString& text);

} // namespace tst
