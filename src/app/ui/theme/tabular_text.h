#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Counters (a running time, a countdown, an amount that updates) with tabular figures: every digit
// takes the advance of the widest digit, so the text does not shift as its digits change. The
// shipped faces have proportional digits by default.
class TabularText final {
public:
    TabularText() = delete;

    // The advance of `text` in `font` with tabular digits.
    static qreal width(const QFont& font, const QString& text);
    // Draws `text` in the painter's font and pen, placed in `rect` by `alignment` (vertically
    // centred unless AlignTop or AlignBottom).
    static void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);
};
