#pragma once

#include "platform/web_view_factory.h"

#include <QString>

// The host's web view factory. The web engine (and with it OpenGL) is loaded only when a view or
// the engine's version is first asked for: from the web view library in the data folder, by its
// absolute path. Without that library the program has no web engine.
class LoadingWebViewFactory final : public WebViewFactory {
public:
    // Empty: the program's data folder.
    explicit LoadingWebViewFactory(QString dataFolder = {});
    Q_DISABLE_COPY_MOVE(LoadingWebViewFactory)

    QString runtimeVersion() override;
    std::unique_ptr<WebView> create(QWidget* parent) override;
    // Only an engine already loaded has anything to forget.
    void clearBrowsingData() override;

    // "webview.dll" on Windows, "libwebview.so" elsewhere.
    static QString libraryFileName();

private:
    WebViewFactory* engine();

    QString dataFolder_;
    bool tried_ = false;
    WebViewFactory* engine_ = nullptr;
};
