#include "ui/widgets/styled_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>

StyledLabel::StyledLabel(AppTheme::TextStyle style, const QString& text, QWidget* parent)
    : QLabel(parent)
    , style_(style)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    AppTheme::applyTextStyle(this, style_);
}

StyledLabel::StyledLabel(AppTheme::TextStyle style, const QString& text, const QColor& colour, QWidget* parent)
    : StyledLabel(style, text, parent)
{
    setColour(colour);
}

StyledLabel::~StyledLabel() = default;

void StyledLabel::setTextStyle(AppTheme::TextStyle style)
{
    style_ = style;
    AppTheme::applyTextStyle(this, style_, colour_);
}

void StyledLabel::setColour(std::optional<QColor> colour)
{
    colour_ = colour;
    AppTheme::applyTextStyle(this, style_, colour_);
}

QColor StyledLabel::colour() const
{
    return colour_.value_or(AppTheme::dark().colour(style_));
}

void StyledLabel::paintEvent(QPaintEvent* event)
{
    if (!paintKeptLine())
        QLabel::paintEvent(event);
}

bool StyledLabel::paintKeptLine()
{
    const QString shown = text();
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
    const QFont& f = font();
    // The plain case only: left to right, one line, no frame, indent, selection, mnemonic,
    // justification or decoration, which QLabel and QPainter::drawText treat in ways of their own.
    const bool plain = !shown.isEmpty() && textFormat() == Qt::PlainText && !wordWrap() && !buddy() && frameWidth() == 0
        && indent() <= 0 && !shown.isRightToLeft()
        && !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
        && !(align & (Qt::AlignJustify | Qt::AlignBaseline)) && !f.underline() && !f.strikeOut() && !f.overline()
        && std::none_of(shown.cbegin(), shown.cend(), [](QChar c) {
               return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\x9c' || c == QChar::LineSeparator
                   || c == QChar::ParagraphSeparator;
           });
    if (!plain)
        return false;
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QPainter p(this);
    if (r.isEmpty())
        return true;
    if (!line_ || lineText_ != shown || lineFont_ != p.font()) {
        lineText_ = shown;
        lineFont_ = p.font();
        line_ = std::make_unique<QTextLayout>(shown, lineFont_);
        line_->setCacheEnabled(true);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        line_->setTextOption(option);
        line_->beginLayout();
        QTextLine line = line_->createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        line_->endLayout();
    }
    const QTextLine line = line_->lineAt(0);
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();
    qreal yoff = 0;
    if (align & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (align & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    // The text's box is placed by its natural width, the line by its advance.
    const auto along = [&](qreal extent) {
        if (align & Qt::AlignRight)
            return r.width() - extent;
        if (align & Qt::AlignHCenter)
            return (r.width() - extent) / 2;
        return qreal(0);
    };
    QStyleOption opt;
    opt.initFrom(this);
    p.setPen(QPen(opt.palette.brush(foregroundRole()), p.pen().widthF()));
    if (!QRectF(r).contains(QRectF(r.x() + along(width), r.y() + yoff, width, height)))
        p.setClipRect(r, Qt::IntersectClip);
    line.draw(&p, QPointF(r.x() + along(line.horizontalAdvance()), r.y() + yoff));
    return true;
}
