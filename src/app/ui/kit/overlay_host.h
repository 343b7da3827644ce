#pragma once

#include "core/completion.h"
#include "ui/kit/page_transition.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

class QVariantAnimation;

// How a modal overlay looks and closes.
struct OverlayOptions {
    // The barrier over everything beneath.
    QColor barrier = QColor(0, 0, 0, 138);
    // A tap on the barrier (or Escape) closes the overlay without a result.
    bool dismissible = true;
    // Asked before the barrier or Escape closes the overlay; false keeps it open (a request runs).
    std::function<bool()> mayDismiss;
    // The accessible name of the barrier ("关闭").
    QString barrierLabel;
    PageTransition transition = PageTransition::fadeScale(0.92, std::chrono::milliseconds(220), QEasingCurve::OutCubic);
    // Where the content goes inside the area; by default centred at its size hint (at most the
    // area less 24 px on each side).
    std::function<QRect(const QSize& area, QWidget* content)> place;
};

// In-window modal overlays: dialogs and sheets above every page of a window. While one is open the
// content beneath gets no pointer input (the barrier takes it) and no keyboard focus (focus is
// kept inside the top overlay). open() completes when the overlay closes; open<T>() completes with
// the T that close(content, value) gives, or none when it closed without one (the barrier, Escape,
// a value of another type, the content deleted, the host gone).
//
//   const std::optional<bool> redeemed = co_await OverlayHost::of(this)->open<bool>(new RedeemGiftDialog, options);
class OverlayHost final : public QWidget {
    Q_OBJECT

public:
    // Covers `over` (the window's root widget) and follows its size.
    explicit OverlayHost(QWidget* over);
    ~OverlayHost() override;

    // The host of the window that holds `widget`; made on the window's top widget when it has none.
    static OverlayHost* of(QWidget* widget);

    QCoro::Task<> open(QWidget* content, OverlayOptions options = {});
    template <typename T>
    QCoro::Task<std::optional<T>> open(QWidget* content, OverlayOptions options = {});

    // Closes the overlay of `content`, without a result or with `result`; false when it is not open here.
    bool close(QWidget* content);
    template <typename T>
    bool close(QWidget* content, T result)
    {
        static_assert(!std::is_same_v<T, const char*>, "pass a QString");
        return closeWith(content, std::any(std::move(result)));
    }
    // Closes the overlay that holds `inside` (a dialog's own button), wherever it is.
    static bool closeOverlayOf(QWidget* inside);
    template <typename T>
    static bool closeOverlayOf(QWidget* inside, T result)
    {
        static_assert(!std::is_same_v<T, const char*>, "pass a QString");
        return closeOverlayOfWith(inside, std::any(std::move(result)));
    }

    int count() const { return int(layers_.size()); }
    QWidget* topContent() const;
    bool isOpen(const QWidget* content) const;
    // The layer of the top overlay (barrier and content); tests tap it.
    QWidget* topBarrier() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Layer;
    friend class Layer;

    QCoro::Task<std::any> openContent(QWidget* content, OverlayOptions options);
    bool closeWith(QWidget* content, std::any result);
    static bool closeOverlayOfWith(QWidget* inside, std::any result);
    void dismiss(Layer* layer);
    void remove(Layer* layer, std::any result);
    void forget(Layer* layer);
    void keepFocusInside(QWidget* now);

    QPointer<QWidget> over_;
    // Open overlays, top last; alive_ also holds those still animating out.
    QList<Layer*> layers_;
    QList<QPointer<Layer>> alive_;
};

template <typename T>
QCoro::Task<std::optional<T>> OverlayHost::open(QWidget* content, OverlayOptions options)
{
    std::any result = co_await openContent(content, std::move(options));
    if (T* value = std::any_cast<T>(&result))
        co_return std::move(*value);
    co_return std::nullopt;
}
