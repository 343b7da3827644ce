#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <utility>

// With QUORVI_FIRST_FRAME_MARKER set, prints "first-frame <steady clock ns>" on stdout once, right
// after the first paint inside `window` while it is shown, for bench/startup. A class name as its
// value ("HomeDashboard") waits instead for the first paint inside a widget of that class. Header
// only, so the bench's minimal window marks its frame with the same code.
class FirstFrameMarker final : public QObject {
public:
    static void watch(QWidget* window)
    {
        if (!qEnvironmentVariableIsSet("QUORVI_FIRST_FRAME_MARKER"))
            return;
        QByteArray className = qgetenv("QUORVI_FIRST_FRAME_MARKER");
        if (className == "1")
            className.clear();
        QCoreApplication::instance()->installEventFilter(new FirstFrameMarker(window, className));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() == window_ && window_->isVisible() && insideWatchedClass(widget)) {
                QCoreApplication::instance()->removeEventFilter(this);
                // Queued: it runs once this frame has been drawn and flushed to the display.
                QMetaObject::invokeMethod(this, &FirstFrameMarker::print, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    FirstFrameMarker(QWidget* window, QByteArray className)
        : QObject(window)
        , window_(window)
        , className_(std::move(className))
    {
    }

    bool insideWatchedClass(const QWidget* widget) const
    {
        if (className_.isEmpty())
            return true;
        for (; widget; widget = widget->parentWidget())
            if (widget->inherits(className_.constData()))
                return true;
        return false;
    }

    void print()
    {
        const auto ns
            = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
        std::printf("first-frame %lld\n", static_cast<long long>(ns.count()));
        std::fflush(stdout);
        deleteLater();
    }

    QWidget* window_;
    QByteArray className_;
};
