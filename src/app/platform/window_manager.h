#pragma once

#include <QCoroTask>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

#include <memory>

class QWidget;

// Options the window takes before it is first shown. Sizes are logical pixels (the system's
// scale is applied by Qt); an empty size means "no limit".
struct WindowOptions {
    QSize size;
    bool center = false;
    QSize minimumSize;
    QSize maximumSize;
    // Only an opaque colour is applied: a see-through main window needs a compositor and shows
    // the desktop through its frame.
    // 0xAARRGGBB; none keeps the window's own.
    std::optional<quint32> backgroundArgb;
    bool skipTaskbar = false;
    QString title;
};

// Window events. Each handler is called on the UI thread and must not block.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    // The close button was pressed while close prevention is on.
    virtual void onWindowClose() { }
    virtual void onWindowFocus() { }
    virtual void onWindowBlur() { }
    // Back from the minimised state.
    virtual void onWindowRestore() { }
    virtual void onWindowMinimize() { }
};

// The main window as the application drives it.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    virtual QCoro::Task<> ensureInitialized() = 0;
    // The caller keeps ownership and removes the listener before destroying it.
    virtual void addListener(WindowListener* listener) = 0;
    virtual void removeListener(WindowListener* listener) = 0;

    // While on, the close button only notifies the listeners.
    virtual QCoro::Task<> setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;

    // Applies the options once the window can be shown, then starts onReady without waiting for it.
    virtual QCoro::Task<> waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> onReady) = 0;

    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> hide() = 0;
    // Brings the window to the front, restoring it when minimised, and gives it the keyboard.
    virtual QCoro::Task<> focus() = 0;
    // Throws when the file cannot be read as an image.
    virtual QCoro::Task<> setIcon(QString path) = 0;
    virtual QCoro::Task<> setFullScreen(bool fullScreen) = 0;

    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isFullScreen() const = 0;

    // Makes `content` fill the window, replacing (and deleting) the previous content.
    virtual void setContent(QWidget* content) = 0;

    // The process-wide window manager, made by the composition root (main/app_root.h).
    static WindowManager& instance();
    // Stands in while no host has handed one over (and in tests without one).
    static std::unique_ptr<WindowManager> createStandIn();
};
