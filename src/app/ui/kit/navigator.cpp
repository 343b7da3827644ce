/*
 * Keeps a stack of pages, the last entry being the one on show, and ties each pushed page to a
 * completion that its opener awaits. Opening goes through pushPage() or setRoot(), closing through
 * popPageWith(), and a page deleted from outside is caught by onPageDestroyed(). The live page is
 * switched at once; an animated change then plays over it as two grabbed pictures on a layer
 * above. One animation serves all transitions, so each change stops it before it starts another.
 */
#include "ui/kit/navigator.h"

#include "ui/kit/pause_while_hidden.h"
#include "ui/kit/picture_cache.h"

#include <QApplication>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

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
    // Needs dynamic_cast because the holder declares no Q_OBJECT, so qobject_cast could not tell
    // it from other children.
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
    // The value runs from 0 to 1 in both directions; the painter turns it round for a leaving
    // page, so 0.25 is drawn as 0.75.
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
        // The pages are child widgets and are deleted only after this body, in the base
        // destructor. Still connected, they would call onPageDestroyed() when the entries no
        // longer exist.
        if (e.page)
            disconnect(e.page, &QObject::destroyed, this, nullptr);
        // The waiters resume after this destructor, not inside it.
        e.result.complete(std::any(), Completion<std::any>::Delivery::later);
    }
    entries_.clear();
}

Navigator* Navigator::of(const QWidget* widget)
{
    // parentWidget() also crosses window borders, so a dialog whose parent lies inside a navigator
    // finds that navigator. A null widget gives null.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
            return nav;
    return nullptr;
}

void Navigator::adopt(QWidget* page)
{
    page->setParent(this);
    page->setGeometry(rect());
    // Every planned removal cuts this connection first, so the slot hears only of pages deleted
    // from outside. The connection below has no receiver and survives those disconnects.
    connect(page, &QObject::destroyed, this, &Navigator::onPageDestroyed);
    // Also when the navigator no longer tracks it (popped, replaced).
    connect(page, &QObject::destroyed, [] { kit::releaseClosedPageMemorySoon(); });
}

void Navigator::onPageDestroyed(QObject* page)
{
    for (int i = 0; i < entries_.size(); ++i) {
        // QPointers are cleared before destroyed() is sent, so the entry of the dead page is
        // recognised by its null pointer.
        if (entries_[i].page.isNull() || entries_[i].page == page) {
            const bool wasTop = i == entries_.size() - 1;
            // Taken out of the entry before removal, so that the stack is already up to date when
            // the result completes.
            Completion<std::any> result = entries_[i].result;
            entries_.removeAt(i);
            result.complete(std::any());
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
    // Stays null when the navigator is hidden or has no page; the new root then appears without a
    // transition.
    const QPixmap before = (isVisible() && currentPage()) ? currentPage()->grab() : QPixmap();
    // The stack is emptied before any old result completes, so code that this sets going no longer
    // finds the old pages in it.
    QList<Entry> old = entries_;
    entries_.clear();
    for (Entry& e : old) {
        if (!e.page)
            continue;
        disconnect(e.page, &QObject::destroyed, this, nullptr);
        e.result.complete(std::any());
        e.page->hide();
        // Deletion waits for the event loop, because the call may come from a handler of the very
        // page being replaced.
        e.page->deleteLater();
    }
    adopt(page);
    entries_.append(Entry {page, transition, {}, nullptr});
    showOnly(page);
    if (transition.animated() && isVisible() && !before.isNull()) {
        runTransition(before, page->grab(), transition, true);
    }
    emit currentPageChanged(page);
}

// Not a coroutine itself: the page is on the stack when this returns, and only the wait for its
// result is handed back. A null page completes at once with an empty value.
QCoro::Task<std::any> Navigator::pushPage(QWidget* page, PageTransition transition)
{
    Completion<std::any> result;
    if (!page) {
        result.complete(std::any());
        return result.wait();
    }
    QWidget* below = currentPage();
    // The focused widget is stored in the entry of the page being covered; popPageWith() gives the
    // focus back to it.
    QPointer<QWidget> focus
        = (below && below->isAncestorOf(QApplication::focusWidget())) ? QApplication::focusWidget() : nullptr;
    if (!entries_.isEmpty())
        entries_.last().focus = focus;
    animation_->stop();
    adopt(page);
    // The entry gets its own copy of the completion, and completing that copy ends the wait
    // returned below.
    entries_.append(Entry {page, transition, result, nullptr});
    // A null picture, for no page below, a hidden navigator or a transition without animation, is
    // what skips runTransition() further down.
    const QPixmap belowPicture = (below && isVisible() && transition.animated()) ? below->grab() : QPixmap();
    showOnly(page);
    if (QWidget* first = kit::firstFocusable(page))
        first->setFocus(Qt::OtherFocusReason);
    else if (isVisible())
        // Something inside the navigator holds the focus, so that Escape reaches it.
        setFocus(Qt::OtherFocusReason);
    if (!belowPicture.isNull())
        runTransition(belowPicture, page->grab(), transition, true);
    emit currentPageChanged(page);
    return result.wait();
}

QCoro::Task<> Navigator::push(QWidget* page, PageTransition transition)
{
    co_await pushPage(page, std::move(transition));
}

bool Navigator::pop()
{
    return popWith(std::any());
}

bool Navigator::popWith(std::any result)
{
    if (!canPop())
        return false;
    return popPageWith(currentPage(), std::move(result));
}

// A page has at most one holder: a new guard takes the place of the old one, and null deletes the
// holder.
void Navigator::setPopGuard(QWidget* page, PopGuard guard)
{
    if (!page)
        return;
    if (PopGuardHolder* holder = guardOf(page)) {
        if (guard) {
            holder->guard = std::move(guard);
            return;
        }
        // maybePop() runs a copy, so a guard that removes itself here does not destroy the
        // function being executed.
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
    // The guard may have closed the page or pushed another. Popping now would close a page the
    // user did not ask about.
    if (!page || page != currentPage())
        return false;
    return pop();
}

bool Navigator::popPage(QWidget* page)
{
    return popPageWith(page, std::any());
}

// The search starts at 1, so the root is never matched. With root, A, B and C on the stack,
// closing A gives index 1: C and then B go with empty results, then A goes with the given one, and
// the root is revealed.
bool Navigator::popPageWith(QWidget* page, std::any result)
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
        removeEntry(int(entries_.size()) - 1, std::any(), true);
    const PageTransition t = entries_[index].transition;
    removeEntry(index, std::move(result), true);
    QWidget* revealed = currentPage();
    showOnly(revealed);
    if (revealed && entries_.last().focus)
        entries_.last().focus->setFocus(Qt::OtherFocusReason);
    else if (isVisible() && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // The order of the pictures is that of a push, with the revealed page below and the closed one
    // above; false plays it outwards.
    if (!topPicture.isNull() && revealed)
        runTransition(revealed->grab(), topPicture, t, false);
    emit currentPageChanged(revealed);
    return true;
}

void Navigator::removeEntry(int index, std::any result, bool deletePage)
{
    Entry e = entries_.takeAt(index);
    if (e.page) {
        // Without this the deletion queued below would later reach onPageDestroyed() as if it came
        // from outside.
        disconnect(e.page, &QObject::destroyed, this, nullptr);
        e.page->hide();
        if (deletePage)
            e.page->deleteLater();
    }
    e.result.complete(std::move(result));
}

QWidget* Navigator::currentPage() const
{
    // Null for an empty stack and also for an entry whose page has been deleted.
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
    // A newly adopted page is the youngest child and would otherwise lie over the layer.
    layer_->raise();
}

void Navigator::runTransition(const QPixmap& below, const QPixmap& above, const PageTransition& t, bool entering)
{
    // Kept in members because the layer's painter reads them again for each frame.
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
    // Frees two page-sized pictures that are not needed once the layer is hidden.
    below_ = QPixmap();
    above_ = QPixmap();
}

void Navigator::keyPressEvent(QKeyEvent* event)
{
    // At the root, or with a modifier held, Escape is left to the base class, which lets it go on
    // to the parent.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && canPop()) {
        // Taken even when the page refuses: the page has answered it.
        maybePop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, so a page already fits when a pop reveals it.
    for (const Entry& e : entries_)
        if (e.page)
            e.page->setGeometry(rect());
    layer_->setGeometry(rect());
}
