#pragma once

#include "ui/kit/page_transition.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QVariantAnimation;

// A stack of full-area pages. push() shows a page above the current one with a transition and
// completes with the result that pop() gives it (a null QVariant when the page went without one:
// closed by the user's pop without a value, replaced by setRoot, deleted, or the navigator went).
// Only the top page is shown; pages below are hidden, which pauses their animations. The
// navigator owns its pages and deletes a page once it has been popped.
//
//   const QVariant paid = co_await Navigator::of(this)->push(new OrdersScreen(plan));
//   if (!self) co_return;   // the caller may be gone by then
class Navigator final : public QWidget {
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The nearest navigator that holds `widget` (or is it).
    static Navigator* of(const QWidget* widget);

    // Replaces every page by `page`. Pages above get a null result.
    void setRoot(QWidget* page, PageTransition transition = PageTransition::none());

    QCoro::Task<QVariant> push(QWidget* page, PageTransition transition = {});
    // Closes the top page with `result`; false when only the root is left.
    bool pop(QVariant result = {});
    // Closes `page` (and every page above it) with `result`; false when it is not on the stack
    // above the root.
    bool popPage(QWidget* page, QVariant result = {});

    // A page may refuse the pop that the user asks for (a back control, Escape): the guard runs
    // first and the page stays when it gives false (the in-app browser goes back in its history
    // instead). pop() and popPage() are the page's own closing and are never refused. The guard
    // lives with the page; null removes it.
    using PopGuard = std::function<bool()>;
    static void setPopGuard(QWidget* page, PopGuard guard);
    // The user's back: closes the top page without a result unless its guard refuses; false when
    // the page stayed or only the root is left.
    bool maybePop();

    QWidget* currentPage() const;
    QWidget* rootPage() const;
    int depth() const { return int(entries_.size()); }
    bool canPop() const { return entries_.size() > 1; }
    // A transition is running.
    bool isAnimating() const;

signals:
    void currentPageChanged(QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class ResultSlot;
    struct Entry {
        QPointer<QWidget> page;
        PageTransition transition;
        std::shared_ptr<ResultSlot> slot;
        QPointer<QWidget> focus;
    };

    void adopt(QWidget* page);
    void finishTransition();
    void runTransition(const QPixmap& below, const QPixmap& above, const PageTransition& t, bool entering);
    void showOnly(QWidget* page);
    void removeEntry(int index, const QVariant& result, bool deletePage);
    void onPageDestroyed(QObject* page);
    static void complete(const std::shared_ptr<ResultSlot>& slot, const QVariant& result, bool queued);

    QList<Entry> entries_;
    TransitionLayer* layer_;
    QVariantAnimation* animation_;
    QPixmap below_, above_;
    PageTransition running_;
    bool entering_ = true;
};
