#pragma once

#include <QColor>

// The named colours of the one theme. Screens use these by name; nothing else in the program
// spells a colour of the palette as a number.
namespace Theme {

inline const QColor gold = QColor::fromRgba(0xFFD4AF37);
inline const QColor darkGold = QColor::fromRgba(0xFFB8962E);
inline const QColor lightGold = QColor::fromRgba(0xFFE8C872);
// Cards, dialogs, sheets, app bars; also the ink of text on gold.
inline const QColor surface = QColor::fromRgba(0xFF14110C);
// Filled input fields and the deepest panels.
inline const QColor deep = QColor::fromRgba(0xFF0E0C08);
// Dividers, input and card borders, progress tracks.
inline const QColor outline = QColor::fromRgba(0xFF2A2416);
inline const QColor text = QColor::fromRgba(0xFFF2EBDA);
inline const QColor muted = QColor::fromRgba(0xFFB5AA90);
inline const QColor error = QColor::fromRgba(0xFFFF6B6B);
inline const QColor page = QColor::fromRgba(0xFF000000);

// States: credited, paid and fast (success); waiting and slow (warning); refused, failed and
// destructive actions (danger, the error red).
inline const QColor success = QColor::fromRgba(0xFF6CF2BC);
inline const QColor warning = QColor::fromRgba(0xFFFF9F43);
inline const QColor danger = error;
// Backgrounds of messages of each state (snack bars), dark enough for text-coloured type.
inline const QColor successContainer = QColor::fromRgba(0xFF1F4D3A);
inline const QColor dangerContainer = QColor::fromRgba(0xFF5A1E1E);
inline const QColor neutralContainer = outline;

// The colour with its alpha replaced by `opacity` (0..1) times the colour's own alpha.
inline QColor withOpacity(const QColor& colour, qreal opacity)
{
    QColor c = colour;
    c.setAlphaF(float(qBound<qreal>(0.0, opacity, 1.0) * colour.alphaF()));
    return c;
}

// The straight mix of two colours; t = 0 gives a, t = 1 gives b.
inline QColor mix(const QColor& a, const QColor& b, qreal t)
{
    t = qBound<qreal>(0.0, t, 1.0);
    auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
        lerp(a.alphaF(), b.alphaF()));
}

} // namespace Theme
