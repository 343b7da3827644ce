/*
 * Draws a rounded button with an optional icon and an elided label, and puts a spinning indicator
 * in their place while busy. The setters store state and ask for a repaint, plus a new layout
 * where the size hint depends on the value; paintEvent derives the look from that state. The
 * indicator is either a spinner painted from the value of spin_ or, once setBusyLoader has been
 * called, a child widget that paints itself.
 */
#include "ui/widgets/action_button.h"

#include "ui/kit/accessible_name.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/velor_loader.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr qreal cornerRadius = 14;
constexpr int iconSize = 20;
constexpr int iconGap = 8;
constexpr int padX = 20;
constexpr int spinnerSize = 20;
} // namespace

ActionButton::ActionButton(Kind kind, QString label, Callback action, QWidget* parent)
    : TvTap(parent)
    , kind_(kind)
    , label_(std::move(label))
    , spin_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_NoSystemBackground);
    setScalesWithFocus(true);
    setBorderRadius(cornerRadius);
    setLightRing(kind_ == Kind::primary);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    kit::setAccessibleName(this, label_);
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    spin_->setDuration(Spinner::periodMs);
    // Loops until stopped; each value change repaints the button, which reads the current value as
    // the spinner's phase.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    kit::pauseWhileHidden(this, spin_);
    setAction(std::move(action));
}

void ActionButton::setKind(Kind kind)
{
    kind_ = kind;
    setLightRing(kind_ == Kind::primary);
    update();
}

void ActionButton::setLabel(const QString& label)
{
    label_ = label;
    kit::setAccessibleName(this, label);
    updateGeometry();
    update();
}

void ActionButton::setIcon(std::optional<AppIcon> icon)
{
    icon_ = icon;
    updateGeometry();
    update();
}

void ActionButton::setAction(Callback action)
{
    action_ = std::move(action);
    // The tap goes through the busy check; the stored action stays for when busy ends.
    if (action_)
        setOnTap([this] {
            if (busy_ || !action_)
                return;
            // Runs a copy, so an action that calls setAction on this button does not destroy the
            // callable while it is executing.
            const Callback run = action_;
            run();
        });
    else
        setOnTap({});
    updateCursor();
    update();
}

void ActionButton::setBordered(bool bordered)
{
    bordered_ = bordered;
    update();
}

void ActionButton::setHeight(int height)
{
    // Smaller heights are raised to 24, so 10 gives 24.
    height_ = qMax(24, height);
    updateGeometry();
    update();
}

void ActionButton::setBusy(bool busy)
{
    // Returning on an unchanged value keeps a repeated call from touching the running indicator.
    if (busy == busy_)
        return;
    busy_ = busy;
    // Only one indicator is driven: with a loader present, spin_ is never started here.
    if (loader_) {
        placeLoader();
        loader_->setVisible(busy_);
    } else if (busy_) {
        spin_->start();
    } else {
        spin_->stop();
    }
    setAccessibleBusy(busy_);
    updateCursor();
    update();
}

bool ActionButton::isSpinning() const
{
    // Reports the painted spinner only; a busy button that uses a loader does not start it.
    return spin_->state() == QAbstractAnimation::Running;
}

void ActionButton::setBusyLoader(qreal size, const QColor& colour)
{
    // Replaces any earlier loader and stops the painted spinner, so the call also works in the
    // middle of a busy spell: the new loader shows at once if busy_ is set.
    delete loader_;
    spin_->stop();
    loader_ = new VelorLoader(size, colour, false, this);
    // Lets presses on the loader reach the button beneath.
    loader_->setAttribute(Qt::WA_TransparentForMouseEvents);
    loader_->setVisible(busy_);
    placeLoader();
    update();
}

void ActionButton::placeLoader()
{
    if (!loader_)
        return;
    const QSize s = loader_->sizeHint();
    loader_->setGeometry(QRect(rect().center() - QPoint(s.width() / 2, s.height() / 2), s));
}

void ActionButton::resizeEvent(QResizeEvent* event)
{
    TvTap::resizeEvent(event);
    placeLoader();
}

void ActionButton::updateCursor()
{
    setCursor(isLive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QFont ActionButton::labelFont() const
{
    return AppFonts::font(AppFonts::body, 15, QFont::DemiBold);
}

QSize ActionButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    const int content = fm.horizontalAdvance(label_) + (icon_ ? iconSize + iconGap : 0);
    // Room for the label at rest, when the box is drawn a little smaller to grow with focus.
    return {qMax(88, int(std::ceil((content + 2 * padX + 2) * focusScale))), height_};
}

QSize ActionButton::minimumSizeHint() const
{
    // The label may be elided, so the minimum keeps only the padding plus the icon (60) or a 24 px
    // stub (64), and never exceeds the hint.
    return {qMin(sizeHint().width(), 2 * padX + (icon_ ? iconSize : 24)), height_};
}

void ActionButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    TvTap::enterEvent(event);
}

void ActionButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    TvTap::leaveEvent(event);
}

void ActionButton::changeEvent(QEvent* event)
{
    // Both the cursor and the dimming depend on the enabled state.
    if (event->type() == QEvent::EnabledChange) {
        updateCursor();
        update();
    }
    TvTap::changeEvent(event);
}

void ActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(focusTransform());
    // Unlike isLive(), this ignores busy_, which the opacity below handles separately.
    const bool usable = hasAction() && isEnabled();
    // Busy keeps full colour (the spinner says why it does not answer); dead buttons dim.
    p.setOpacity(usable || busy_ ? 1.0 : 0.45);
    // The half-pixel inset centres the 1 px border on whole pixels, so it stays sharp and inside
    // the box.
    const QRectF box = paintBox().adjusted(0.5, 0.5, -0.5, -0.5);

    QColor fill, ink, iconInk, border;
    switch (kind_) {
    case Kind::primary:
        // isLive() is false while busy, so hovering does not lighten a busy button.
        fill = hovered_ && isLive() ? Theme::lightGold : Theme::gold;
        ink = iconInk = Theme::surface;
        border = bordered_ ? Theme::lightGold : QColor(Qt::transparent);
        break;
    case Kind::secondary:
        fill = hovered_ && isLive() ? Theme::mix(Theme::surface, Theme::outline, 0.6) : Theme::surface;
        ink = Theme::text;
        iconInk = Theme::gold;
        border = bordered_ ? Theme::withOpacity(Theme::gold, 0.45) : Theme::outline;
        break;
    case Kind::outlined:
        fill = hovered_ && isLive() ? Theme::withOpacity(Theme::gold, 0.10) : QColor(Qt::transparent);
        ink = iconInk = Theme::gold;
        border = Theme::withOpacity(Theme::gold, 0.7);
        break;
    }
    p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, cornerRadius, cornerRadius);

    // The box is already painted; the loader, a child widget, draws itself on top.
    if (busy_ && loader_)
        return;
    if (busy_) {
        Spinner::paint(p,
            QRectF(box.center() - QPointF(spinnerSize, spinnerSize) / 2.0, QSizeF(spinnerSize, spinnerSize)),
            spin_->currentValue().toDouble(), ink);
        return;
    }
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const qreal room = box.width() - 2 * padX - (icon_ ? iconSize + iconGap : 0);
    // On a very narrow button the room turns negative, so it is clamped to 0 before eliding.
    const QString text = fm.elidedText(label_, Qt::ElideRight, qMax<qreal>(0.0, room));
    const qreal textWidth = fm.horizontalAdvance(text);
    // The gap counts only when some text is left, so a lone icon is centred on its own 20 px
    // rather than on 28.
    const qreal total = textWidth + (icon_ ? iconSize + (text.isEmpty() ? 0 : iconGap) : 0);
    qreal x = box.center().x() - total / 2.0;
    if (icon_) {
        AppIcons::paint(p, QRectF(x, box.center().y() - iconSize / 2.0, iconSize, iconSize), *icon_, iconInk);
        x += iconSize + iconGap;
    }
    p.setFont(font);
    p.setPen(ink);
    // The 2 px of slack guard against clipping the last glyph; left alignment keeps them from
    // shifting the text.
    p.drawText(QRectF(x, box.top(), textWidth + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}
