#include "ui/kit/navigator.h"

#include "ui/kit/pause_while_hidden.h"

#include <QApplication>
#include <QCoroSignal>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

class Navigator::ResultSlot final : public QObject {
    Q_OBJECT
public:
    QVariant value;
    bool finished = false;
signals:
    void done();
};

namespace {
// Holds a page's pop guard as a child of the page, so it is set before or after the push alike.
class PopGuardHolder final : public QObject {
public:
    PopGuardHolder(QWidget* page, Navigator::PopGuard guard)
        : QObject(page)
        , guard(std::move(guard))
    {
        setObjectName(QStringLiteral("pop-guard"));
    }
    Navigator::PopGuard guard;
};

PopGuardHolder* guardOf(const QWidget* page)
{
    for (QObject* child : page->children())
        if (auto* holder = dynamic_cast<PopGuardHolder*>(child))
            return holder;
    return nullptr;
}
} // namespace

Navigator::Navigator(QWidget* parent)
    : QWidget(parent)
    , layer_(new TransitionLayer(this))
    , animation_(new QVariantAnimation(this))
{
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, layer_, qOverload<>(&QWidget::update));
    connect(animation_, &QVariantAnimation::finished, this, &Navigator::finishTransition);
    kit::pauseWhileHidden(this, animation_);
    layer_->setPainter([this](QPainter& p) {
        const qreal v = animation_->currentValue().toDouble();
        const QRectF r = rect();
        p.drawPixmap(r, below_, QRectF(below_.rect()));
        // Entering: the new page comes in over the old one; leaving: the old top goes out.
        TransitionLayer::paintStep(p, above_, r, running_, entering_ ? v : 1.0 - v);
    });
}

Navigator::~Navigator()
{
    animation_->stop();
    for (Entry& e : entries_) {
        if (e.page)
            disconnect(e.page, &QObject::destroyed, this, nullptr);
        complete(e.slot, {}, true);
    }
    entries_.clear();
}

Navigator* Navigator::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
            return nav;
    return nullptr;
}

void Navigator::complete(const std::shared_ptr<ResultSlot>& slot, const QVariant& result, bool queued)
{
    if (!slot || slot->finished)
        return;
    slot->finished = true;
    slot->value = result;
    if (queued)
        QMetaObject::invokeMethod(
            slot.get(), [slot] { emit slot->done(); }, Qt::QueuedConnection);
    else
        emit slot->done();
}

void Navigator::adopt(QWidget* page)
{
    page->setParent(this);
    page->setGeometry(rect());
    connect(page, &QObject::destroyed, this, &Navigator::onPageDestroyed);
}

void Navigator::onPageDestroyed(QObject* page)
{
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].page.isNull() || entries_[i].page == page) {
            const bool wasTop = i == entries_.size() - 1;
            auto slot = entries_[i].slot;
            entries_.removeAt(i);
            complete(slot, {}, false);
            if (wasTop && !entries_.isEmpty() && !isAnimating()) {
                showOnly(currentPage());
                emit currentPageChanged(currentPage());
            }
            return;
        }
    }
}

void Navigator::setRoot(QWidget* page, PageTransition transition)
{
    if (!page)
        return;
    animation_->stop();
    const QPixmap before = (isVisible() && currentPage()) ? currentPage()->grab() : QPixmap();
    QList<Entry> old = entries_;
    entries_.clear();
    for (Entry& e : old) {
        if (!e.page)
            continue;
        disconnect(e.page, &QObject::destroyed, this, nullptr);
        complete(e.slot, {}, false);
        e.page->hide();
        e.page->deleteLater();
    }
    adopt(page);
    entries_.append(Entry {page, transition, nullptr, nullptr});
    showOnly(page);
    if (transition.animated() && isVisible() && !before.isNull()) {
        runTransition(before, page->grab(), transition, true);
    }
    emit currentPageChanged(page);
}

QCoro::Task<QVariant> Navigator::push(QWidget* page, PageTransition transition)
{
    if (!page)
        co_return QVariant();
    auto slot = std::make_shared<ResultSlot>();
    QWidget* below = currentPage();
    QPointer<QWidget> focus
        = (below && below->isAncestorOf(QApplication::focusWidget())) ? QApplication::focusWidget() : nullptr;
    if (!entries_.isEmpty())
        entries_.last().focus = focus;
    animation_->stop();
    adopt(page);
    entries_.append(Entry {page, transition, slot, nullptr});
    const QPixmap belowPicture = (below && isVisible() && transition.animated()) ? below->grab() : QPixmap();
    showOnly(page);
    if (QWidget* first = kit::firstFocusable(page))
        first->setFocus(Qt::OtherFocusReason);
    if (!belowPicture.isNull())
        runTransition(belowPicture, page->grab(), transition, true);
    emit currentPageChanged(page);

    if (!slot->finished)
        co_await qCoro(slot.get(), &ResultSlot::done);
    co_return slot->value;
}

bool Navigator::pop(QVariant result)
{
    if (!canPop())
        return false;
    return popPage(currentPage(), std::move(result));
}

void Navigator::setPopGuard(QWidget* page, PopGuard guard)
{
    if (!page)
        return;
    if (PopGuardHolder* holder = guardOf(page)) {
        if (guard) {
            holder->guard = std::move(guard);
            return;
        }
        delete holder;
        return;
    }
    if (guard)
        new PopGuardHolder(page, std::move(guard));
}

bool Navigator::maybePop()
{
    if (!canPop())
        return false;
    QPointer<QWidget> page = currentPage();
    if (!page)
        return false;
    if (PopGuardHolder* holder = guardOf(page)) {
        // A copy: the guard may replace itself or close the page.
        const PopGuard guard = holder->guard;
        if (guard && !guard())
            return false;
    }
    if (!page || page != currentPage())
        return false;
    return pop();
}

bool Navigator::popPage(QWidget* page, QVariant result)
{
    int index = -1;
    for (int i = 1; i < entries_.size(); ++i)
        if (entries_[i].page == page)
            index = i;
    if (index < 1)
        return false;
    animation_->stop();
    const bool animate = isVisible() && entries_.last().transition.animated();
    const QPixmap topPicture = animate && currentPage() ? currentPage()->grab() : QPixmap();
    // Pages above the one closed go without a result.
    while (entries_.size() - 1 > index)
        removeEntry(int(entries_.size()) - 1, {}, true);
    const PageTransition t = entries_[index].transition;
    removeEntry(index, result, true);
    QWidget* revealed = currentPage();
    showOnly(revealed);
    if (revealed && entries_.last().focus)
        entries_.last().focus->setFocus(Qt::OtherFocusReason);
    if (!topPicture.isNull() && revealed)
        runTransition(revealed->grab(), topPicture, t, false);
    emit currentPageChanged(revealed);
    return true;
}

void Navigator::removeEntry(int index, const QVariant& result, bool deletePage)
{
    Entry e = entries_.takeAt(index);
    if (e.page) {
        disconnect(e.page, &QObject::destroyed, this, nullptr);
        e.page->hide();
        if (deletePage)
            e.page->deleteLater();
    }
    complete(e.slot, result, false);
}

QWidget* Navigator::currentPage() const
{
    return entries_.isEmpty() ? nullptr : entries_.last().page.data();
}
QWidget* Navigator::rootPage() const
{
    return entries_.isEmpty() ? nullptr : entries_.first().page.data();
}
bool Navigator::isAnimating() const
{
    return animation_->state() != QAbstractAnimation::Stopped;
}

void Navigator::showOnly(QWidget* page)
{
    for (const Entry& e : entries_)
        if (e.page && e.page != page)
            e.page->hide();
    if (page) {
        page->setGeometry(rect());
        page->show();
    }
    layer_->raise();
}

void Navigator::runTransition(const QPixmap& below, const QPixmap& above, const PageTransition& t, bool entering)
{
    below_ = below;
    above_ = above;
    running_ = t;
    entering_ = entering;
    layer_->setGeometry(rect());
    layer_->raise();
    layer_->show();
    animation_->setDuration(int(t.duration.count()));
    // The curve is applied while painting, so fade and slide share it.
    animation_->setEasingCurve(QEasingCurve::Linear);
    animation_->start();
}

void Navigator::finishTransition()
{
    layer_->hide();
    below_ = QPixmap();
    above_ = QPixmap();
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const Entry& e : entries_)
        if (e.page)
            e.page->setGeometry(rect());
    layer_->setGeometry(rect());
}

#include "navigator.moc"
