#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// One running instance per user: a second start hands over to the first (which brings its
// window forward) and exits. Windows uses a named mutex in the logon's local namespace and a
// message-only window; elsewhere a lock file and a local socket in the per-user runtime folder
// take their place, under the same names.
class SingleInstance {
public:
    static constexpr const char* showMessageName = "VelorClientSingleInstanceShow-quorvivpn-7f3a9c-lumeno";
    static constexpr const char* mutexName = "VelorClientSingleInstance-quorvivpn-7f3a9c-lumeno";
    static constexpr const char* messageWindowName = "VelorClientSingleInstanceMsgWnd-quorvivpn-7f3a9c-lumeno";

    enum class Role { first, second };

    virtual ~SingleInstance() = default;

    // Becomes the first instance, or hands over to the running one (a show request, retried
    // up to 50 times 100 ms apart) and gives second. A guard that cannot be set up gives first.
    virtual Role acquire() = 0;
    // Second instance: whether the running one answered the show request.
    virtual bool handedOver() const = 0;

    // First instance, once the window exists: a second instance's request now shows it through
    // onShow (on the UI thread). Nothing but the one show request is acted on.
    virtual void serve(QWidget* window, std::function<void()> onShow) = 0;

    // First instance, after the event loop: stops answering and gives the guard up, so that the
    // next start is the first again. The destructor does it too; a second call does nothing.
    virtual void release() = 0;

    // The system's guard.
    static std::unique_ptr<SingleInstance> create();
};
