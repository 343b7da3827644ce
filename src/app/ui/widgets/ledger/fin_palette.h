#pragma once

#include "ui/theme/theme_colors.h"

// The finance and promotion pages' colours beyond the theme's named ones.
namespace FinColours {

// Labels on a gold fill.
inline const QColor onGold = QColor::fromRgba(0xFF140F05);
// Background of a normal message.
inline const QColor messageNormal = QColor::fromRgba(0xFF2A2210);
inline const QColor messageError = Theme::dangerContainer;
// The two cards' gradients, top left to bottom right.
inline const QColor panelFrom = QColor::fromRgba(0xFF1C1810);
inline const QColor panelTo = QColor::fromRgba(0xFF100E0A);
inline const QColor highlightFrom = QColor::fromRgba(0xFF2A2210);
inline const QColor highlightTo = Theme::surface;

} // namespace FinColours
