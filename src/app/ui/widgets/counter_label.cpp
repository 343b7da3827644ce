#include "ui/widgets/counter_label.h"

#include "ui/kit/accessible_name.h"
#include "ui/theme/tabular_text.h"

#include <QPainter>

#include <cmath>

CounterLabel::CounterLabel(AppTheme::TextStyle style, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTextStyle(style);
}

void CounterLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    const bool resized = TabularText::width(font_, text) != TabularText::width(font_, text_);
    text_ = text;
    kit::setAccessibleName(this, text);
    if (resized)
        updateGeometry();
    update();
}

void CounterLabel::setTextStyle(AppTheme::TextStyle style)
{
    const AppTheme::Style s = AppTheme::dark().style(style);
    font_ = s.font;
    colour_ = s.colour;
    setFont(font_);
    updateGeometry();
    update();
}

void CounterLabel::setColour(const QColor& colour)
{
    colour_ = colour;
    update();
}

void CounterLabel::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

QSize CounterLabel::sizeHint() const
{
    const QFontMetricsF fm(font_);
    return {int(std::ceil(TabularText::width(font_, text_))) + 2, int(std::ceil(fm.height()))};
}

void CounterLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    p.setPen(isEnabled() ? colour_ : Theme::withOpacity(colour_, 0.38));
    TabularText::draw(p, QRectF(rect()), alignment_, text_);
}
