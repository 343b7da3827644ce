#pragma once

#include "platform/window_manager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The window manager over a top-level QWidget (the host window). Close, activation and
// minimise events of the widget become listener calls.
class QtWindowManager final : public QObject, public WindowManager {
    Q_OBJECT
public:
    explicit QtWindowManager(QWidget* window);
    ~QtWindowManager() override;
    Q_DISABLE_COPY_MOVE(QtWindowManager)

    QCoro::Task<> ensureInitialized() override;
    void addListener(WindowListener* listener) override;
    void removeListener(WindowListener* listener) override;
    QCoro::Task<> setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return preventClose_; }
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> onReady) override;
    QCoro::Task<> show() override;
    QCoro::Task<> hide() override;
    QCoro::Task<> focus() override;
    QCoro::Task<> setIcon(QString path) override;
    QCoro::Task<> setFullScreen(bool fullScreen) override;
    bool isVisible() const override;
    bool isMinimized() const override;
    bool isFullScreen() const override;
    void setContent(QWidget* content) override;

    QWidget* window() const { return window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyOptions(const WindowOptions& options);
    template <typename F>
    void notify(F call);

    QPointer<QWidget> window_;
    QPointer<QWidget> content_;
    QList<WindowListener*> listeners_;
    bool preventClose_ = false;
    bool wasMaximized_ = false;
};
