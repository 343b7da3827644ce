#pragma once

#include "core/completion.h"
#include "ui/kit/page_transition.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

class QVariantAnimation;

// A stack of full-area pages. push() shows a page above the current one with a transition and
// completes when it goes; push<T>() completes with the T that pop(value) gave it, or none when the
// page went without one (popped without a value or with a value of another type, replaced by
// setRoot, deleted, or the navigator went). Only the top page is shown; pages below are hidden,
// which pauses their animations. The navigator owns its pages and deletes a page once it has been
// popped.
//
//   const std::optional<bool> paid = co_await Navigator::of(this)->push<bool>(new OrdersScreen(plan));
//   if (!self) co_return;   // the caller may be gone by then
class Navigator final : public QWidget {
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The nearest navigator that holds `widget` (or is it).
    static Navigator* of(const QWidget* widget);

    // Replaces every page by `page`. Pages above go without a result.
    void setRoot(QWidget* page, PageTransition transition = PageTransition::none());

    QCoro::Task<> push(QWidget* page, PageTransition transition = {});
    template <typename T>
    QCoro::Task<std::optional<T>> push(QWidget* page, PageTransition transition = {});

    // Closes the top page, without a result or with `result`; false when only the root is left.
    bool pop();
    template <typename T>
    bool pop(T result)
    {
        static_assert(!std::is_same_v<T, const char*>, "pass a QString");
        return popWith(std::any(std::move(result)));
    }
    // Closes `page` (and every page above it, without results); false when it is not on the stack
    // above the root.
    bool popPage(QWidget* page);
    template <typename T>
    bool popPage(QWidget* page, T result)
    {
        static_assert(!std::is_same_v<T, const char*>, "pass a QString");
        return popPageWith(page, std::any(std::move(result)));
    }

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
    // Escape that no widget of the page took is the user's back (maybePop).
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> page;
        PageTransition transition;
        Completion<std::any> result;
        QPointer<QWidget> focus;
    };

    QCoro::Task<std::any> pushPage(QWidget* page, PageTransition transition);
    bool popWith(std::any result);
    bool popPageWith(QWidget* page, std::any result);

    void adopt(QWidget* page);
    void finishTransition();
    void runTransition(const QPixmap& below, const QPixmap& above, const PageTransition& t, bool entering);
    void showOnly(QWidget* page);
    void removeEntry(int index, std::any result, bool deletePage);
    void onPageDestroyed(QObject* page);

    QList<Entry> entries_;
    TransitionLayer* layer_;
    QVariantAnimation* animation_;
    QPixmap below_, above_;
    PageTransition running_;
    bool entering_ = true;
};

template <typename T>
QCoro::Task<std::optional<T>> Navigator::push(QWidget* page, PageTransition transition)
{
    std::any result = co_await pushPage(page, std::move(transition));
    if (T* value = std::any_cast<T>(&result))
        co_return std::move(*value);
    co_return std::nullopt;
}
