#include "platform/web_view_factory.h"

#include "core/service_slot.h"
#include "platform/web_view.h"

namespace {
class NoWebViewFactory final : public WebViewFactory {
public:
    QString runtimeVersion() override { return {}; }
    std::unique_ptr<WebView> create(QWidget*) override { return nullptr; }
};

} // namespace

WebViewFactory& WebViewFactory::instance()
{
    return ServiceSlot<WebViewFactory>::get("WebViewFactory");
}

std::unique_ptr<WebViewFactory> WebViewFactory::createStandIn()
{
    return std::make_unique<NoWebViewFactory>();
}
