#pragma once

#include <QElapsedTimer>
#include <QObject>

class MotionPolicy;

// Feeds pointer input (press, move, hover, wheel) anywhere in the application to the motion
// policy. Install it once on the application object: qApp->installEventFilter(filter).
// Keyboard input does not count, as for the rest of the idle rule.
class PointerActivityFilter final : public QObject {
    Q_OBJECT

public:
    explicit PointerActivityFilter(MotionPolicy& policy, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MotionPolicy& policy_;
    QElapsedTimer sinceLast_;
};
