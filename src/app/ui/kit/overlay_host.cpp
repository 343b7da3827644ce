/*
 * Shows content above a window, each piece in a Layer of its own that paints a barrier, takes the
 * input and animates. layers_ holds the open layers with the top one last, while alive_ also holds
 * those still animating out. Closing takes a layer from layers_, completes its result and starts
 * its exit; the layer then deletes itself, and its destructor calls forget(), which hides the host
 * after the last one. As long as a layer is open, focus that lands elsewhere in the window is
 * brought back to the top layer.
 */
#include "ui/kit/overlay_host.h"

#include "ui/kit/accessible_name.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/kit/picture_cache.h"
#include "ui/kit/soft_shadow.h"

#include <QApplication>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

// Covers the host and owns the content as a child. While an animation runs, the content is hidden
// and a picture of it is drawn in its place; at rest the real widget shows.
class OverlayHost::Layer final : public QWidget {
public:
    Layer(OverlayHost* host, QWidget* content, OverlayOptions options)
        : QWidget(host)
        , host_(host)
        , content_(content)
        , options_(std::move(options))
        , animation_(new QVariantAnimation(this))
    {
        // Lets the layer hold the focus itself when the content has nothing focusable, so that
        // Escape still arrives here.
        setFocusPolicy(Qt::StrongFocus);
        kit::setAccessibleName(this, options_.barrierLabel);
        content_->setParent(this);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        connect(animation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        connect(animation_, &QVariantAnimation::finished, this, [this] { finishAnimation(); });
        kit::pauseWhileHidden(this, animation_);
    }

    // Content whose size hint changes (a list that filled in) is placed again.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && !leaving_)
            relayout();
        return QWidget::event(event);
    }

    // The host forgets the layer here, while it is still a Layer: by the time destroyed() is sent
    // only its QWidget part is left, and a QPointer<Layer> can no longer be read.
    ~Layer() override
    {
        host_->forget(this);
        kit::releaseClosedPageMemorySoon();
    }

    QWidget* content() const { return content_; }
    const OverlayOptions& options() const { return options_; }
    Completion<std::any>& result() { return result_; }
    bool leaving() const { return leaving_; }

    void relayout()
    {
        setGeometry(host_->rect());
        if (!content_)
            return;
        if (options_.place) {
            content_->setGeometry(options_.place(size(), content_));
        } else {
            // Leaves 24 px free on each side. In a 400x300 layer, content with a hint of 500x200
            // and no limits of its own becomes 352x200 at (24, 50). The bound of 1x1 keeps the
            // size positive when the layer is smaller than the margins.
            const QSize room = size() - QSize(48, 48);
            // Within the content's own limits, so that a fixed width is centred as it is drawn.
            const QSize s = content_->sizeHint()
                                .expandedTo(content_->minimumSize())
                                .boundedTo(content_->maximumSize())
                                .boundedTo(room.expandedTo({1, 1}));
            content_->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
        }
    }

    void enter()
    {
        relayout();
        show();
        raise();
        content_->show();
        // A control that took the focus as it showed (autofocus) keeps it.
        QWidget* focus = QApplication::focusWidget();
        // Remembered because the content is hidden during the entrance and cannot keep the focus;
        // finishAnimation() gives it back.
        focusTarget_ = content_->isAncestorOf(focus) ? focus : kit::firstFocusable(content_);
        if (focusTarget_)
            focusTarget_->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
        // With nothing to animate the barrier goes to full strength at once and the content simply
        // stays shown.
        if (!options_.transition.animated() || !isVisible()) {
            progress_ = 1.0;
            return;
        }
        // Grabbed after the layout and show above, so the picture has the content's final size,
        // and before the hide below.
        picture_ = content_->grab();
        content_->hide();
        animation_->setDuration(int(options_.transition.duration.count()));
        animation_->start();
    }

    void leave()
    {
        // From here on clicks and Escape no longer dismiss, and layout requests no longer move the
        // content under its closing picture.
        leaving_ = true;
        if (!options_.transition.animated() || !isVisible() || !content_) {
            deleteLater();
            return;
        }
        // Closing during the entrance starts from the point reached: at 0.4 the exit runs from 0.4
        // to 0, over the full duration, rather than jumping to 1 first.
        const qreal at
            = animation_->state() == QAbstractAnimation::Running ? animation_->currentValue().toDouble() : 1.0;
        animation_->stop();
        // During the entrance the content is hidden and picture_ already shows it, so that picture
        // is used again.
        if (content_->isVisible())
            picture_ = content_->grab();
        content_->hide();
        // The page beneath can be clicked while the layer fades out.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        animation_->setDuration(int(options_.transition.duration.count()));
        animation_->setStartValue(at);
        animation_->setEndValue(0.0);
        animation_->start();
    }

protected:
    // Rect by rect, in bands: whatever animates beneath repaints the barrier over it, and a
    // translucent fill of more than about 96 rows (or under a clip of many rectangles) is split
    // across Qt's worker threads. At rest the barrier is all there is to paint.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        if (animation_->state() != QAbstractAnimation::Stopped) {
            kit::paintByRect(p, event->region(), [&] { paintLayer(p); });
            return;
        }
        constexpr int bandRows = 64;
        // A rectangle of 150 rows is filled in bands of 64, 64 and 22 rows.
        for (const QRect& r : event->region())
            for (int top = r.top(); top <= r.bottom(); top += bandRows)
                paintLayer(p, QRect(r.left(), top, r.width(), qMin(bandRows, r.bottom() + 1 - top)));
    }

    void paintLayer(QPainter& p, const QRect& area = QRect())
    {
        const qreal v
            = animation_->state() == QAbstractAnimation::Stopped ? progress_ : animation_->currentValue().toDouble();
        QColor barrier = options_.barrier;
        // The barrier's own alpha is scaled by the progress: 0.5 at a progress of 0.4 is painted
        // as 0.2.
        barrier.setAlphaF(barrier.alphaF() * float(qBound<qreal>(0.0, v, 1.0)));
        p.fillRect(area.isValid() ? area : rect(), barrier);
        if (animation_->state() != QAbstractAnimation::Stopped && !picture_.isNull() && content_) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            TransitionLayer::paintStep(p, picture_, content_->geometry(), options_.transition, v);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepted even when nothing is dismissed, so that the press does not travel on to the
        // page beneath.
        event->accept();
        if (!leaving_ && options_.dismissible && content_ && (!options_.mayDismiss || options_.mayDismiss())
            && !content_->geometry().contains(event->position().toPoint()))
            host_->dismiss(this);
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && options_.dismissible && !leaving_
            && (!options_.mayDismiss || options_.mayDismiss())) {
            event->accept();
            // dismiss() deletes this layer only through deleteLater(), so returning through this
            // handler is still possible.
            host_->dismiss(this);
            return;
        }
        // Keys the content did not take stop here rather than reach the page beneath.
        event->accept();
    }

private:
    // Ends both directions: a leaving layer is deleted, an entering one swaps its picture for the
    // real content and hands back the focus remembered by enter().
    void finishAnimation()
    {
        if (leaving_) {
            deleteLater();
            return;
        }
        progress_ = 1.0;
        picture_ = QPixmap();
        if (content_) {
            content_->show();
            // The target may have been deleted during the entrance; the first focusable widget
            // then takes its place.
            if (focusTarget_)
                focusTarget_->setFocus(Qt::OtherFocusReason);
            else if (QWidget* first = kit::firstFocusable(content_))
                first->setFocus(Qt::OtherFocusReason);
        }
        update();
    }

    OverlayHost* host_;
    QPointer<QWidget> content_;
    OverlayOptions options_;
    QVariantAnimation* animation_;
    Completion<std::any> result_;
    QPixmap picture_;
    QPointer<QWidget> focusTarget_;
    // Strength of the barrier while no animation runs: 0 before the entrance, 1 once it has ended
    // or been skipped.
    qreal progress_ = 0.0;
    bool leaving_ = false;
};

OverlayHost::OverlayHost(QWidget* over)
    : QWidget(over)
    , over_(over)
{
    setObjectName(QStringLiteral("overlay-host"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(over->rect());
    // Needed to follow the window's size and to notice new children that would cover the host.
    over->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusInside(now); });
    hide();
}

OverlayHost::~OverlayHost()
{
    for (Layer* l : layers_)
        l->result().complete(std::any(), Completion<std::any>::Delivery::later);
    layers_.clear();
    // Delete the layers while this object is whole: their signals reach it.
    const QList<QPointer<Layer>> alive = alive_;
    // Emptied before the layers go, so that forget(), called by each layer's destructor, finds
    // nothing to remove and does not call hide().
    alive_.clear();
    for (const QPointer<Layer>& l : alive) {
        if (!l)
            continue;
        disconnect(l, nullptr, this, nullptr);
        // The content is destroyed as a child during the layer's own destruction; its destroyed()
        // signal would otherwise call remove() with a layer that is half gone.
        if (l->content())
            disconnect(l->content(), nullptr, l, nullptr);
        delete l.data();
    }
}

OverlayHost* OverlayHost::of(QWidget* widget)
{
    if (!widget)
        return nullptr;
    // One host serves a whole window: it is looked up among the window's direct children and made
    // on the first request. As a child of the window it is deleted with it.
    QWidget* top = widget->window();
    if (auto* host = top->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new OverlayHost(top);
}

QCoro::Task<> OverlayHost::open(QWidget* content, OverlayOptions options)
{
    co_await openContent(content, std::move(options));
}

QCoro::Task<std::any> OverlayHost::openContent(QWidget* content, OverlayOptions options)
{
    if (!content) {
        Completion<std::any> none;
        none.complete(std::any());
        return none.wait();
    }
    auto* layer = new Layer(this, content, std::move(options));
    layers_.append(layer);
    alive_.append(layer);
    // Held apart from the layer, which may be deleted before the caller has finished waiting.
    Completion<std::any> result = layer->result();
    setGeometry(over_ ? over_->rect() : geometry());
    // The host has to be visible before enter(), which skips the animation for a layer that is
    // not.
    show();
    raise();
    layer->enter();
    // Content deleted by someone else closes its layer with an empty result. With the layer as
    // context, the connection ends when the layer does.
    connect(content, &QObject::destroyed, layer, [this, layer] { remove(layer, std::any()); });
    return result.wait();
}

bool OverlayHost::close(QWidget* content)
{
    return closeWith(content, std::any());
}

bool OverlayHost::closeWith(QWidget* content, std::any result)
{
    for (Layer* l : layers_) {
        if (l->content() == content && !l->leaving()) {
            remove(l, std::move(result));
            // Returns at once, because remove() has changed the list this loop walks.
            return true;
        }
    }
    return false;
}

bool OverlayHost::closeOverlayOf(QWidget* inside)
{
    return closeOverlayOfWith(inside, std::any());
}

bool OverlayHost::closeOverlayOfWith(QWidget* inside, std::any result)
{
    // Climbs from `inside` until a widget has a layer as parent and the host as grandparent, which
    // marks it as content. When that content is not open the climb goes on, so an overlay further
    // out can still match.
    for (QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<OverlayHost*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
            if (host->isOpen(w))
                return host->closeWith(w, std::move(result));
        }
    }
    return false;
}

void OverlayHost::dismiss(Layer* layer)
{
    remove(layer, std::any());
}

void OverlayHost::remove(Layer* layer, std::any result)
{
    // A layer already closed is no longer listed, so a second request neither completes it again
    // nor restarts its exit.
    if (!layers_.contains(layer))
        return;
    layers_.removeAll(layer);
    // The exit ends in deleting the content together with the layer, and that must not come back
    // here as a new close.
    if (layer->content())
        disconnect(layer->content(), &QObject::destroyed, layer, nullptr);
    // Completed before the exit starts, so the waiting caller does not have to sit through the
    // animation.
    layer->result().complete(std::move(result));
    layer->leave();
    // The layer that is now on top gets the focus: its first focusable widget, or the layer
    // itself.
    if (!layers_.isEmpty()) {
        Layer* top = layers_.last();
        if (QWidget* first = kit::firstFocusable(top->content()))
            first->setFocus(Qt::OtherFocusReason);
        else
            top->setFocus(Qt::OtherFocusReason);
    }
}

void OverlayHost::forget(Layer* layer)
{
    // Nothing left to show once the last layer, open or animating out, is gone.
    if (alive_.removeIf([layer](const QPointer<Layer>& l) { return l.isNull() || l.data() == layer; }) > 0
        && alive_.isEmpty())
        hide();
}

QWidget* OverlayHost::topContent() const
{
    return layers_.isEmpty() ? nullptr : layers_.last()->content();
}
QWidget* OverlayHost::topBarrier() const
{
    return layers_.isEmpty() ? nullptr : layers_.last();
}

bool OverlayHost::isOpen(const QWidget* content) const
{
    // A layer that is animating out does not count as open.
    for (Layer* l : layers_)
        if (l->content() == content && !l->leaving())
            return true;
    return false;
}

void OverlayHost::keepFocusInside(QWidget* now)
{
    // A null widget means that no widget of the application has the focus, and other windows keep
    // theirs; neither case is pulled back.
    if (layers_.isEmpty() || !now || now->window() != window())
        return;
    Layer* top = layers_.last();
    // Also ends the recursion: setFocus() below triggers this slot again, now with a widget inside
    // the top layer.
    if (top == now || top->isAncestorOf(now))
        return;
    if (QWidget* first = kit::firstFocusable(top->content()))
        first->setFocus(Qt::OtherFocusReason);
    else
        top->setFocus(Qt::OtherFocusReason);
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == over_ && event->type() == QEvent::Resize) {
        setGeometry(over_->rect());
        // Walks alive_ rather than layers_, so that layers animating out go on covering the
        // resized window.
        for (const QPointer<Layer>& l : alive_)
            if (l)
                l->relayout();
    }
    if (watched == over_ && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    return QWidget::eventFilter(watched, event);
}
