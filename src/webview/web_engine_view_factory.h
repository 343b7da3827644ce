#pragma once

#include "platform/web_view_factory.h"

// Views over Qt WebEngine. The engine itself starts with the first view.
class WebEngineViewFactory final : public WebViewFactory {
public:
    QString runtimeVersion() override;
    std::unique_ptr<WebView> create(QWidget* parent) override;
    void clearBrowsingData() override;

private:
    void prepareEngine();

    bool prepared_ = false;
};
