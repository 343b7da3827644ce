#include "platform/web_view_factory.h"

namespace {
class NoWebViewFactory final : public WebViewFactory {
public:
    bool isAvailable() const override { return false; }
    QWidget* createView(QWidget*) override { return nullptr; }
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
