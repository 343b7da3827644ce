#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace finance {

// A plain-text label in the body face at `px`, `weight` and `colour`.
QLabel* label(
    const QString& text, int px, const QColor& colour, QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);

} // namespace finance
