#include "platform/window_manager.h"

#include "core/service_slot.h"

#include "core/async.h"

namespace {
// Drives no window; stands in before the host has handed one over (and in tests without one).
class DetachedWindowManager final : public WindowManager {
public:
    QCoro::Task<> ensureInitialized() override { co_return; }
    void addListener(WindowListener*) override { }
    void removeListener(WindowListener*) override { }
    QCoro::Task<> setPreventClose(bool prevent) override
    {
        prevent_ = prevent;
        co_return;
    }
    bool isPreventClose() const override { return prevent_; }
    QCoro::Task<> waitUntilReadyToShow(WindowOptions, std::function<QCoro::Task<>()> onReady) override
    {
        if (onReady)
            async::fireAndForget(onReady(), QStringLiteral("[WindowManager]"));
        co_return;
    }
    QCoro::Task<> show() override { co_return; }
    QCoro::Task<> hide() override { co_return; }
    QCoro::Task<> focus() override { co_return; }
    QCoro::Task<> setIcon(QString) override { co_return; }
    QCoro::Task<> setFullScreen(bool) override { co_return; }
    bool isVisible() const override { return false; }
    bool isMinimized() const override { return false; }
    bool isFullScreen() const override { return false; }
    void setContent(QWidget*) override { }

private:
    bool prevent_ = false;
};

} // namespace

WindowManager& WindowManager::instance()
{
    return ServiceSlot<WindowManager>::get("WindowManager");
}

std::unique_ptr<WindowManager> WindowManager::createStandIn()
{
    return std::make_unique<DetachedWindowManager>();
}
