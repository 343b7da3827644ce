#include "ui/kit/pause_while_hidden.h"

#include <QAbstractAnimation>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class HiddenPauseGuard final : public QObject {
public:
    HiddenPauseGuard(QWidget* widget, QAbstractAnimation* animation)
        : QObject(animation)
        , widget_(widget)
        , animation_(animation)
    {
        widget->installEventFilter(this);
        // Started (now or later) while nobody sees the widget: wait for it to show.
        connect(animation, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
            if (state == QAbstractAnimation::Running && widget_ && !widget_->isVisible())
                pauseNow();
        });
        if (animation->state() == QAbstractAnimation::Running && !widget->isVisible())
            pauseNow();
    }

    void pauseNow()
    {
        pausedByUs_ = true;
        animation_->pause();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && animation_->state() == QAbstractAnimation::Running) {
            pausedByUs_ = true;
            animation_->pause();
        } else if (event->type() == QEvent::Show && pausedByUs_) {
            pausedByUs_ = false;
            if (animation_->state() == QAbstractAnimation::Paused)
                animation_->resume();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> widget_;
    QAbstractAnimation* animation_;
    bool pausedByUs_ = false;
};

} // namespace

namespace kit {

void pauseWhileHidden(QWidget* widget, QAbstractAnimation* animation)
{
    if (widget && animation)
        new HiddenPauseGuard(widget, animation);
}

QWidget* firstFocusable(QWidget* root)
{
    if (!root)
        return nullptr;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(root)
            && !w->focusProxy())
            return w;
    }
    return nullptr;
}

} // namespace kit
