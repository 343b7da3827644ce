#pragma once

#include "platform/window_manager.h"
#include "support/call_log.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tst {

// A window manager that records every call by name ("show", "setPreventClose(true)",
// "setIcon(<path>)", …) and keeps the state a real window would have. Tests raise window events
// with the press/focus/… helpers.
class FakeWindowManager final : public WindowManager {
public:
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
    bool isVisible() const override { return visible_; }
    bool isMinimized() const override { return minimized_; }
    bool isFullScreen() const override { return fullScreen_; }
    void setContent(QWidget* content) override;

    // The calls so far, in order.
    const QStringList& calls() const { return log_.calls(); }
    // The options of the last waitUntilReadyToShow.
    const std::optional<WindowOptions>& options() const { return options_; }
    QWidget* content() const { return content_; }
    int listenerCount() const { return int(listeners_.size()); }

    // The close button: with prevention on the listeners hear of it, otherwise the window closes.
    void pressCloseButton();
    void raiseFocus();
    void raiseBlur();
    void raiseMinimize();
    void raiseRestore();

    // The next setIcon throws; the next setPreventClose throws.
    void failSetIcon(bool fail) { failSetIcon_ = fail; }
    void failPreventClose(bool fail) { failPreventClose_ = fail; }

    // Every call also goes here (a test's shared record of the start-up order).
    void setJournal(QStringList* journal) { log_.setJournal(journal); }

private:
    void record(const QString& call) { log_.record(call); }

    QList<WindowListener*> listeners_;
    CallLog log_ {QStringLiteral("window")};
    std::optional<WindowOptions> options_;
    QPointer<QWidget> content_;
    bool preventClose_ = false;
    bool visible_ = false;
    bool minimized_ = false;
    bool fullScreen_ = false;
    bool failSetIcon_ = false;
    bool failPreventClose_ = false;
};

} // namespace tst
