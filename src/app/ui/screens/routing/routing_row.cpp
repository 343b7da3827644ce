/*
 * Lays out and paints a tappable card, and builds the scrolling column that keeps content at a
 * readable width. The constructor creates the icon, text and trailing areas once; the setters then
 * fill, show or recolour them. Controls added by title are remembered, so that a later title
 * change renames them too. The selected state only affects painting, where the card goes down
 * first and TvTap draws over it.
 */
#include "ui/screens/routing/routing_row.h"

#include "ui/kit/accessible_name.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/styled_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int iconSize = 24;
constexpr qreal radius = 16;
} // namespace

RoutingRow::RoutingRow(QWidget* parent)
    : TvTap(parent)
{
    // The same radius as the card drawn in paintEvent(), so that both shapes have matching
    // corners.
    setBorderRadius(radius);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    row_ = new QHBoxLayout(content);
    row_->setContentsMargins(Spacing::lg, Spacing::md, Spacing::md, Spacing::md);
    row_->setSpacing(Spacing::md);
    icon_ = new QLabel;
    icon_->setFixedSize(iconSize, iconSize);
    // Hidden until setIcon(): a layout gives a hidden widget no space, so a row without an icon
    // starts with its text.
    icon_->hide();
    row_->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(Spacing::xxs);
    title_ = new StyledLabel(AppTheme::TextStyle::titleSmall);
    title_->setWordWrap(true);
    subtitle_ = new StyledLabel(AppTheme::TextStyle::bodySmall, QString(), Theme::muted);
    subtitle_->setWordWrap(true);
    subtitle_->hide();
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The stretch gives the texts all the spare width, which pushes the trailing controls to the
    // end.
    row_->addLayout(texts, 1);

    trailing_ = new QHBoxLayout;
    trailing_->setContentsMargins(0, 0, 0, 0);
    trailing_->setSpacing(Spacing::xs);
    row_->addLayout(trailing_);
    setChild(content);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RoutingRow::setIcon(AppIcon icon, const QColor& colour)
{
    icon_->setPixmap(AppIcons::pixmap(icon, iconSize, colour, devicePixelRatioF()));
    icon_->show();
}

void RoutingRow::setLeading(QWidget* widget)
{
    if (leading_)
        leading_->deleteLater();
    leading_ = widget;
    icon_->hide();
    // Index 0 stays with the hidden icon label, so 1 is the place just before the texts.
    row_->insertWidget(1, widget, 0, Qt::AlignVCenter);
}

void RoutingRow::setTitle(const QString& title)
{
    title_->setText(title);
    for (const QPointer<TvTap>& control : std::as_const(titled_))
        if (control)
            kit::setAccessibleName(control, title);
}

QString RoutingRow::title() const
{
    return title_->text();
}

// Without dimming, an empty optional goes to the label in place of a colour, and the strike-out is
// cleared again.
void RoutingRow::setTitleDimmed(bool dimmed)
{
    // The colour first: it sets the style's font again.
    title_->setColour(dimmed ? std::optional<QColor>(Theme::withOpacity(Theme::muted, 0.7)) : std::nullopt);
    QFont f = title_->font();
    f.setStrikeOut(dimmed);
    title_->setFont(f);
}

void RoutingRow::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

QString RoutingRow::subtitle() const
{
    return subtitle_->text();
}

void RoutingRow::setSubtitleOpacity(qreal opacity)
{
    subtitle_->setColour(Theme::withOpacity(Theme::muted, opacity));
}

void RoutingRow::addTrailing(QWidget* widget)
{
    trailing_->addWidget(widget, 0, Qt::AlignVCenter);
}

void RoutingRow::addTitledTrailing(TvTap* control)
{
    titled_.append(control);
    // Names the control from the present title; setTitle() repeats this for later titles and skips
    // controls that have been deleted.
    kit::setAccessibleName(control, title());
    addTrailing(control);
}

void RoutingRow::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

void RoutingRow::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the 1 px outline on pixel centres, inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(selected_ ? Theme::gold : Theme::outline, selected_ ? 1.5 : 1.0));
        p.setBrush(selected_ ? Theme::mix(Theme::surface, Theme::gold, 0.12) : Theme::surface);
        p.drawRoundedRect(r, radius, radius);
    }
    TvTap::paintEvent(event);
}

namespace routingscreens {

// The caller receives the scroll area without a parent and has to place it; the column's layout
// belongs to the inner widget.
QScrollArea* centredColumn(QVBoxLayout*& column)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* across = new QHBoxLayout(body);
    across->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::xxxl);
    auto* inner = new QWidget;
    inner->setMaximumWidth(640);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::sm);
    across->addStretch(0);
    // Only the inner widget has a stretch factor, so it grows first, up to its maximum. With 800
    // px between the margins it takes 640 and each side gets 80; with 500 px it takes them all.
    across->addWidget(inner, 1);
    across->addStretch(0);
    scroll->setWidget(body);
    return scroll;
}

} // namespace routingscreens
