#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>

class GeoDataManager;
class RoutingStore;
class V2rayService;

// The services both routing screens work on; the process-wide ones unless a test gives its own.
struct RoutingScreenServices {
    RoutingStore* store = nullptr;
    GeoDataManager* geoData = nullptr;
    V2rayService* engine = nullptr;

    // Every member left null filled with the process-wide service.
    RoutingScreenServices resolved() const;
};

namespace routingscreens {

// Shows a short message in the window (a snack bar); may be empty.
using Notify = std::function<void(const QString& text)>;

inline constexpr char16_t logTag[] = u"[RoutingUI]";

// The engine's routing-change reconnect. When the engine was connected before the change and is
// not after it, the drop is said through `notify` ("连接失败") instead of passing in silence.
// Never throws: a failure is logged.
QCoro::Task<> reconnect(V2rayService* engine, bool wasConnected, Notify notify);

} // namespace routingscreens
