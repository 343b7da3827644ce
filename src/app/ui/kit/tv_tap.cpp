#include "ui/kit/tv_tap.h"

#include "ui/kit/focus_highlight.h"
#include "ui/kit/tv_tap_accessible.h"
#include "ui/theme/theme_colors.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

class TvTap::Ring final : public QWidget {
public:
    explicit Ring(TvTap* owner)
        : QWidget(owner)
        , owner_(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal half = ringWidth / 2.0;
        QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
        qreal radius = qMax<qreal>(0.0, owner_->borderRadius() - half);
        if (owner_->scalesWithFocus()) {
            // The ring spans the whole widget and follows the scaled content.
            const QRectF box = owner_->focusTransform().mapRect(owner_->paintBox());
            r = box.adjusted(half, half, -half, -half);
            radius = qMax<qreal>(0.0, owner_->borderRadius() * owner_->currentScale() - half);
        }
        QPen pen(owner_->lightRing() ? QColor(Qt::white) : Theme::gold, ringWidth);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }

private:
    TvTap* owner_;
};

TvTap::TvTap(QWidget* parent)
    : QWidget(parent)
{
    TvTapAccessible::install();
    ring_ = new Ring(this);
    updateFocusPolicy();
    connect(&FocusHighlight::instance(), &FocusHighlight::modeChanged, this, &TvTap::updateHighlight);
}

TvTap::TvTap(QWidget* child, QWidget* parent)
    : TvTap(parent)
{
    setChild(child);
}

TvTap::~TvTap() = default;

void TvTap::setChild(QWidget* child)
{
    if (child == child_)
        return;
    if (!layout_) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }
    if (child_) {
        layout_->removeWidget(child_);
        child_->deleteLater();
    }
    child_ = child;
    if (child_)
        layout_->addWidget(child_);
    ring_->raise();
}

void TvTap::setOnTap(Callback onTap)
{
    onTap_ = std::move(onTap);
    updateFocusPolicy();
}

void TvTap::setOnActivate(Callback onActivate)
{
    onActivate_ = std::move(onActivate);
    updateFocusPolicy();
}

void TvTap::setBorderRadius(qreal radius)
{
    borderRadius_ = radius;
    ring_->update();
}

void TvTap::setRingMargins(QMargins margins)
{
    ringMargins_ = margins;
    ring_->setGeometry(ringGeometry());
}

QRect TvTap::ringGeometry() const
{
    return scalesWithFocus_ ? rect() : rect().marginsRemoved(ringMargins_);
}

void TvTap::setScalesWithFocus(bool scales)
{
    scalesWithFocus_ = scales;
    ring_->setGeometry(ringGeometry());
    update();
}

QRectF TvTap::paintBox() const
{
    const QRectF box = QRectF(rect().marginsRemoved(ringMargins_));
    if (!scalesWithFocus_)
        return box;
    // Room on each side for the grown box, beyond what the ring margins already give.
    const qreal growX = box.width() * (focusScale - 1.0) / 2.0;
    const qreal growY = box.height() * (focusScale - 1.0) / 2.0;
    const qreal dx = qMax<qreal>(0.0, growX - qMin(ringMargins_.left(), ringMargins_.right()));
    const qreal dy = qMax<qreal>(0.0, growY - qMin(ringMargins_.top(), ringMargins_.bottom()));
    return box.adjusted(dx, dy, -dx, -dy);
}

QTransform TvTap::focusTransform() const
{
    const qreal s = currentScale();
    if (s == 1.0)
        return {};
    const QPointF c = paintBox().center();
    return QTransform::fromTranslate(c.x(), c.y()).scale(s, s).translate(-c.x(), -c.y());
}

void TvTap::setLightRing(bool light)
{
    lightRing_ = light;
    ring_->update();
}

void TvTap::activate()
{
    if (!isEnabled())
        return;
    // Copied: the action may replace the callbacks or delete this control.
    const Callback action = onActivate_ ? onActivate_ : onTap_;
    if (action)
        action();
}

void TvTap::setAccessibleRole(AccessibleRole role)
{
    accessibleRole_ = role;
}

void TvTap::setAccessibleChecked(bool checked)
{
    if (checked == accessibleChecked_)
        return;
    accessibleChecked_ = checked;
    announceState(true, false);
}

void TvTap::setAccessibleBusy(bool busy)
{
    if (busy == accessibleBusy_)
        return;
    accessibleBusy_ = busy;
    announceState(false, true);
}

void TvTap::announceState(bool checked, bool availability)
{
    QAccessible::State changed;
    if (checked) {
        changed.checked = accessibleRole_ == AccessibleRole::checkBox || accessibleRole_ == AccessibleRole::radioButton;
        changed.selected = accessibleRole_ == AccessibleRole::pageTab;
    }
    if (availability) {
        changed.disabled = true;
        changed.busy = true;
        changed.focusable = true;
    }
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TvTap::updateFocusPolicy()
{
    if (announcedAction_ != hasAction()) {
        announcedAction_ = hasAction();
        announceState(false, true);
    }
    setFocusPolicy(hasAction() ? Qt::StrongFocus : Qt::NoFocus);
    if (!hasAction() && hasFocus())
        clearFocus();
    updateHighlight();
}

void TvTap::updateHighlight()
{
    const bool on = hasAction() && isEnabled() && hasFocus() && FocusHighlight::instance().keyboard();
    if (on == highlighted_)
        return;
    highlighted_ = on;
    ring_->setGeometry(ringGeometry());
    ring_->raise();
    ring_->setVisible(on);
    update();
    emit highlightChanged(on);
}

void TvTap::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        if (hasAction() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            if (!event->isAutoRepeat())
                activate();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TvTap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    if (onTapDown_)
        onTapDown_(event->position());
    event->accept();
}

void TvTap::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    event->accept();
    if (!rect().contains(event->position().toPoint())) {
        if (onTapCancel_)
            onTapCancel_();
        return;
    }
    if (onTapUp_)
        onTapUp_(event->position());
    const Callback tap = onTap_;
    if (tap && isEnabled())
        tap();
}

void TvTap::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    updateHighlight();
}

void TvTap::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (pressed_ && event->reason() == Qt::PopupFocusReason) {
        pressed_ = false;
        if (onTapCancel_)
            onTapCancel_();
    }
    updateHighlight();
}

void TvTap::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (autofocus_ && !autofocused_ && hasAction()) {
        autofocused_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void TvTap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ring_->setGeometry(ringGeometry());
}

void TvTap::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        updateHighlight();
    QWidget::changeEvent(event);
}

bool TvTap::event(QEvent* event)
{
    // Content added after the ring must not cover it.
    if (event->type() == QEvent::ChildAdded && ring_)
        ring_->raise();
    return QWidget::event(event);
}
