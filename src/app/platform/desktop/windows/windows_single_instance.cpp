#include "platform/single_instance.h"

#include "platform/windows/win32/single_instance_win32.h"

#include <QPointer>
#include <QWidget>

namespace {
// The Win32 guard; the show itself goes through Qt so that Qt's idea of the window's state
// stays right, then the Win32 side takes the foreground.
class WindowsSingleInstance final : public SingleInstance {
public:
    ~WindowsSingleInstance() override { release(); }

    Role acquire() override
    {
        const auto result = win32host::acquireSingleInstance(GetModuleHandleW(nullptr));
        delivered_ = result.delivered;
        return result.role == win32host::InstanceRole::second ? Role::second : Role::first;
    }

    bool handedOver() const override { return delivered_; }

    void serve(QWidget* window, std::function<void()> onShow) override
    {
        window_ = window;
        onShow_ = std::move(onShow);
        win32host::setShowCallback(&WindowsSingleInstance::show, this);
        win32host::setMainWindow(reinterpret_cast<HWND>(window->winId()));
    }

    void release() override
    {
        win32host::setShowCallback(nullptr, nullptr);
        win32host::setMainWindow(nullptr);
        win32host::releaseSingleInstance();
    }

private:
    static void show(HWND, void* context)
    {
        auto* self = static_cast<WindowsSingleInstance*>(context);
        if (self->window_ && self->onShow_)
            self->onShow_();
    }

    QPointer<QWidget> window_;
    std::function<void()> onShow_;
    bool delivered_ = false;
};
} // namespace

std::unique_ptr<SingleInstance> SingleInstance::create()
{
    return std::make_unique<WindowsSingleInstance>();
}
