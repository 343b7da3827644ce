#include "ui/kit/overflow_layer.h"

#include <QEvent>
#include <QPainter>

OverflowLayer::OverflowLayer(QWidget* owner, int reach, Painter paint)
    : QWidget(owner->parentWidget() ? owner->parentWidget() : owner)
    , owner_(owner)
    , reach_(reach)
    , paint_(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    owner->installEventFilter(this);
    connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

void OverflowLayer::refresh()
{
    if (active() && isVisible())
        update();
}

void OverflowLayer::follow()
{
    if (!owner_)
        return;
    QWidget* parent = owner_->parentWidget();
    if (!parent) {
        // Parked, hidden, inside the owner until it has a parent.
        if (parentWidget() != owner_)
            setParent(owner_);
        hide();
        return;
    }
    if (parentWidget() != parent)
        setParent(parent);
    setGeometry(owner_->geometry().adjusted(-reach_, -reach_, reach_, reach_));
    setVisible(owner_->isVisibleTo(parentWidget()));
    stackUnder(owner_);
}

bool OverflowLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == owner_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverflowLayer::paintEvent(QPaintEvent*)
{
    if (!owner_ || !paint_)
        return;
    QPainter p(this);
    p.translate(reach_, reach_);
    paint_(p);
}
