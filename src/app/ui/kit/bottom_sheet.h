#pragma once

#include "ui/kit/overlay_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

// A modal sheet that rises from the bottom edge over a barrier, with a drag handle. Its height is a
// fraction ("extent") of the height available to it: it opens at `initial`, can be dragged between
// `minimum` and `maximum`, settles on the nearest of the three when let go, and closes (with a
// null result) when dragged below `minimum`. The content fills the sheet below the handle; a list
// inside can move the sheet through dragBy()/settle().
class QPainter;

class BottomSheet final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        qreal initial = 0.5;
        qreal minimum = 0.3;
        qreal maximum = 0.9;
        bool snap = true;
        bool dismissible = true;
        qreal cornerRadius = 24;
        // The sheet's fill: the surface colour at 85 % unless told.
        QColor fill;
    };

    BottomSheet(QWidget* content, Options options);

    // Opens `content` in a sheet over the window of `anchor`; completes when it closes, open<T>()
    // with the T given to close(value), or none.
    static QCoro::Task<> open(QWidget* anchor, QWidget* content, Options options);
    static QCoro::Task<> open(QWidget* anchor, QWidget* content) { return open(anchor, content, Options {}); }
    template <typename T>
    static QCoro::Task<std::optional<T>> open(QWidget* anchor, QWidget* content, Options options);
    template <typename T>
    static QCoro::Task<std::optional<T>> open(QWidget* anchor, QWidget* content)
    {
        return open<T>(anchor, content, Options {});
    }

    qreal extent() const { return extent_; }
    void setExtent(qreal extent);
    const Options& options() const { return options_; }
    QWidget* content() const { return content_; }

    // Moves the sheet by `dy` logical pixels (positive: down), as a drag does.
    void dragBy(qreal dy);
    // Ends a drag: closes below the minimum, else settles.
    void settle();
    void close();
    template <typename T>
    void close(T result)
    {
        OverlayHost::closeOverlayOf(this, std::move(result));
    }

    // The sheet's rectangle inside an area of `area`.
    QRect geometryFor(const QSize& area) const;

    static constexpr int handleHeight = 28;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Opening {
        OverlayHost* host;
        BottomSheet* sheet;
        OverlayOptions options;
    };
    static Opening prepare(QWidget* anchor, QWidget* content, const Options& options);

    void place();
    qreal availableHeight() const;
    void paintSheet(QPainter& p);

    QPointer<QWidget> content_;
    Options options_;
    qreal extent_;
    bool dragging_ = false;
    qreal lastY_ = 0;
};

template <typename T>
QCoro::Task<std::optional<T>> BottomSheet::open(QWidget* anchor, QWidget* content, Options options)
{
    Opening opening = prepare(anchor, content, options);
    co_return co_await opening.host->open<T>(opening.sheet, std::move(opening.options));
}
