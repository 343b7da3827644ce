#pragma once

#include <QObject>

// Whether the main window is on screen and not minimised. Hiding to the tray and minimising
// make it false; focus, restore and the tray's show item make it true. Listeners hear of
// changes only (setting the same value again says nothing).
class WindowActivity final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    static WindowActivity& instance();

    bool active() const { return active_; }
    void setActive(bool active);

signals:
    void activeChanged(bool active);

private:
    friend class AppRoot; // makes the one process-wide object
    WindowActivity() = default;
    bool active_ = true;
};
