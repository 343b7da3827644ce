#pragma once

#include "ui/kit/overlay_host.h"

#include <QCoroTask>
#include <QImage>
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
        // The fill all but hides what lies beneath: the sheet's plain middle then shows the window
        // beneath it from one picture, taken when the sheet shows or moves, holds the content
        // opaquely, and nothing beneath is painted again under it (see updateInside()). The
        // content loses the sheet's outer pixel on each side and at the bottom (the edge's stroke).
        bool stillBeneath = false;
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

    // Repaints `region` of `widget`, a widget inside a sheet's content. In a sheet that keeps what
    // lies beneath still, the repaint starts at the sheet's opaque middle, so that the window
    // beneath the sheet is not painted again under it; elsewhere it is widget->update(region).
    static void updateInside(QWidget* widget, const QRegion& region);

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Middle;
    struct Opening {
        OverlayHost* host;
        BottomSheet* sheet;
        OverlayOptions options;
    };
    static Opening prepare(QWidget* anchor, QWidget* content, const Options& options);

    void place();
    qreal availableHeight() const;
    void paintSheet(QPainter& p);
    // The picture of the plain middle goes with every move, and a new one is taken soon after.
    void forgetPicture();
    void takePicture();

    QPointer<QWidget> content_;
    Options options_;
    qreal extent_;
    bool dragging_ = false;
    qreal lastY_ = 0;
    Middle* middle_ = nullptr;
    bool picturePending_ = false;
};

template <typename T>
QCoro::Task<std::optional<T>> BottomSheet::open(QWidget* anchor, QWidget* content, Options options)
{
    Opening opening = prepare(anchor, content, options);
    co_return co_await opening.host->open<T>(opening.sheet, std::move(opening.options));
}
