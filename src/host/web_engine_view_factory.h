#pragma once

#include "platform/web_view_factory.h"

// The embedded browser's views through Qt WebEngine.
class WebEngineViewFactory final : public WebViewFactory {
public:
    bool isAvailable() const override { return true; }
    QWidget* createView(QWidget* parent) override;
};
