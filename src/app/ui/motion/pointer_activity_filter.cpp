#include "ui/motion/pointer_activity_filter.h"

#include "ui/motion/motion_policy.h"

#include <QEvent>

namespace {
// One mouse move reaches several objects; restarting the idle timer more often buys nothing.
constexpr qint64 minGapMs = 250;
} // namespace

PointerActivityFilter::PointerActivityFilter(MotionPolicy& policy, QObject* parent)
    : QObject(parent)
    , policy_(policy)
{
}

bool PointerActivityFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        if (policy_.idle() || !sinceLast_.isValid() || sinceLast_.elapsed() >= minGapMs) {
            sinceLast_.start();
            policy_.noteInput();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
