/*
 * Lays out text so that each ASCII digit takes a cell as wide as the font's widest digit. Both
 * entry points go through walk, which cuts the string into single digits and the stretches between
 * them and gives each piece its x offset. Measuring keeps only the final sum; drawing needs that
 * sum first to align the text, then walks again to paint.
 */
#include "ui/theme/tabular_text.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qreal digitCell(const QFontMetricsF& fm)
{
    qreal cell = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        cell = qMax(cell, fm.horizontalAdvance(QChar(d)));
    return cell;
}

// Calls `run(piece, x, advance)` for each digit and each stretch of other characters, in order.
template <typename Run>
qreal walk(const QFontMetricsF& fm, const QString& text, Run&& run)
{
    const qreal cell = digitCell(fm);
    qreal x = 0;
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        // A digit at the very start, or right after another digit, leaves an empty stretch.
        if (end <= start)
            return;
        const QString piece = text.mid(start, end - start);
        const qreal w = fm.horizontalAdvance(piece);
        run(piece, x, w, false);
        x += w;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isDigit(text.at(i)))
            continue;
        flush(i);
        run(text.mid(i, 1), x, cell, true);
        x += cell;
        // With cells of 10 and a colon of 4, "1:05" puts its pieces at 0, 10, 14 and 24 and
        // returns 34.
        start = i + 1;
    }
    flush(text.size());
    return x;
}

} // namespace

qreal TabularText::width(const QFont& font, const QString& text)
{
    const QFontMetricsF fm(font);
    return walk(fm, text, [](const QString&, qreal, qreal, bool) {});
}

void TabularText::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text)
{
    const QFontMetricsF fm(painter.font());
    const qreal total = width(painter.font(), text);
    qreal left = rect.left();
    if (alignment & Qt::AlignRight)
        left = rect.right() - total;
    else if (alignment & Qt::AlignHCenter)
        left = rect.center().x() - total / 2.0;
    // Centres the ascent-to-descent span: with ascent 12, descent 4 and centre 20, the baseline is
    // 24 and the text spans 12 to 28.
    qreal baseline = rect.center().y() + (fm.ascent() - fm.descent()) / 2.0;
    if (alignment & Qt::AlignTop)
        baseline = rect.top() + fm.ascent();
    else if (alignment & Qt::AlignBottom)
        baseline = rect.bottom() - fm.descent();
    walk(fm, text, [&](const QString& piece, qreal x, qreal advance, bool digit) {
        // A digit narrower than its cell gets half the spare width on each side.
        const qreal inset = digit ? (advance - fm.horizontalAdvance(piece)) / 2.0 : 0.0;
        painter.drawText(QPointF(left + x + inset, baseline), piece);
    });
}
