#include "platform/web_view_factory.h"

#include "platform/web_view.h"

namespace {
class NoWebViewFactory final : public WebViewFactory {
public:
    QString runtimeVersion() override { return {}; }
    std::unique_ptr<WebView> create(QWidget*) override { return nullptr; }
};

WebViewFactory* installed = nullptr;
} // namespace

WebViewFactory& WebViewFactory::instance()
{
    static NoWebViewFactory none;
    return installed ? *installed : none;
}

void WebViewFactory::setInstance(WebViewFactory* factory)
{
    installed = factory;
}
