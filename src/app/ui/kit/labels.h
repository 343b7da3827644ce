#pragma once

#include "ui/theme/app_icons.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace kit {

// A plain-text label (panel and node texts are never read as markup) in the body face at `px`
// and `weight`, its colour set through the palette.
QLabel* textLabel(
    const QString& text, int px, const QColor& colour, QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);

// How an icon label draws its picture: as drawn at `dpr`, or scaled to the label's box by Qt.
enum class IconFit { asDrawn, scaled };

// An icon `size` logical pixels square in `colour`, drawn at `dpr`, in a label of that fixed size.
QLabel* iconLabel(AppIcon icon, int size, const QColor& colour, qreal dpr, IconFit fit = IconFit::asDrawn);

} // namespace kit
