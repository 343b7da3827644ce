#include "platform/system_quit_requests.h"

#include "core/log.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace {

// The end of the session reaches every top-level window: WM_QUERYENDSESSION asks, WM_ENDSESSION
// with wParam TRUE confirms. The quit starts at the first of them; the session is never held up.
class SessionEndFilter final : public SystemQuitRequests, public QAbstractNativeEventFilter {
public:
    SessionEndFilter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~SessionEndFilter() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override
    {
        if (eventType != "windows_generic_MSG" || !message)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        const bool ending
            = msg->message == WM_QUERYENDSESSION || (msg->message == WM_ENDSESSION && msg->wParam == TRUE);
        if (ending && !requested_) {
            requested_ = true;
            applog::line(u"[Signals]", QStringLiteral("end of session: quitting"));
            emit quitRequested(QStringLiteral("end of session"));
        }
        if (msg->message == WM_ENDSESSION && msg->wParam == TRUE) {
            // Qt would quit its event loop here, under the quit that has just started (the
            // disconnect still switching the system proxy off, its coroutines still pending):
            // the program ends when that quit is done.
            if (result)
                *result = 0;
            return true;
        }
        // Qt's own handling goes on: the session may end.
        return false;
    }

private:
    bool requested_ = false;
};

} // namespace

std::unique_ptr<SystemQuitRequests> SystemQuitRequests::create()
{
    return std::make_unique<SessionEndFilter>();
}
