#pragma once

#include "ui/kit/page_transition.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QVariantAnimation;

// How a modal overlay looks and closes.
struct OverlayOptions {
    // The barrier over everything beneath.
    QColor barrier = QColor(0, 0, 0, 138);
    // A tap on the barrier (or Escape) closes the overlay with a null result.
    bool dismissible = true;
    // The accessible name of the barrier ("关闭").
    QString barrierLabel;
    PageTransition transition = PageTransition::fadeScale(0.92, std::chrono::milliseconds(220), QEasingCurve::OutCubic);
    // Where the content goes inside the area; by default centred at its size hint (at most the
    // area less 24 px on each side).
    std::function<QRect(const QSize& area, QWidget* content)> place;
};

// In-window modal overlays: dialogs and sheets above every page of a window. While one is open the
// content beneath gets no pointer input (the barrier takes it) and no keyboard focus (focus is
// kept inside the top overlay). open() completes with the result close() gives, or a null
// QVariant when the barrier or Escape closed it or the host went.
//
//   const QVariant choice = co_await OverlayHost::of(this)->open(new RedeemGiftDialog, options);
class OverlayHost final : public QWidget {
    Q_OBJECT

public:
    // Covers `over` (the window's root widget) and follows its size.
    explicit OverlayHost(QWidget* over);
    ~OverlayHost() override;

    // The host of the window that holds `widget`; made on the window's top widget when it has none.
    static OverlayHost* of(QWidget* widget);

    QCoro::Task<QVariant> open(QWidget* content, OverlayOptions options = {});
    // Closes the overlay of `content` with `result`; false when it is not open here.
    bool close(QWidget* content, QVariant result = {});
    // Closes the overlay that holds `inside` (a dialog's own button), wherever it is.
    static bool closeOverlayOf(QWidget* inside, QVariant result = {});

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

    void dismiss(Layer* layer);
    void remove(Layer* layer, const QVariant& result);
    void forget(Layer* layer);
    void keepFocusInside(QWidget* now);

    QPointer<QWidget> over_;
    // Open overlays, top last; alive_ also holds those still animating out.
    QList<Layer*> layers_;
    QList<QPointer<Layer>> alive_;
};
