#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class ContentDrag;
class QAbstractScrollArea;
class QVariantAnimation;

// Pull-to-refresh over a scrolling page: with the page scrolled to its top, dragging it down (or a
// touchpad's scroll past the top) pulls a gold indicator down from the top edge; let go past the
// threshold and the refresh runs once, the indicator spinning until it ends; let go short of it
// and the indicator goes back. A pull during a refresh does nothing.
class PullToRefresh final : public QWidget {
    Q_OBJECT

public:
    using Refresh = std::function<QCoro::Task<>()>;

    PullToRefresh(QAbstractScrollArea* area, Refresh refresh, QWidget* parent = nullptr);

    QAbstractScrollArea* area() const { return area_; }
    bool refreshing() const { return refreshing_; }
    // How far the indicator is pulled, in logical pixels.
    qreal pull() const { return pull_; }

    // A pull as the pointer makes it, for drags and tests: pullBy() moves, release() lets go.
    void pullBy(qreal dy);
    void release();

    static constexpr qreal threshold = 72;
    static constexpr qreal maxPull = 120;
    static constexpr int indicatorSize = 36;

signals:
    void refreshStarted();
    void refreshFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Indicator;
    bool atTop() const;
    void startRefresh();
    void finishRefresh();
    void setPull(qreal pull);

    QPointer<QAbstractScrollArea> area_;
    Refresh refresh_;
    Indicator* indicator_;
    ContentDrag* drag_;
    QVariantAnimation* back_;
    QVariantAnimation* spin_;
    QTimer wheelEnd_;
    qreal pull_ = 0;
    bool pulling_ = false;
    bool refreshing_ = false;
};
