#pragma once

#include <QString>

#include <memory>

class QWidget;
class WebView;

// Makes the embedded browser's views. The program's factory loads the web engine only when a
// view is first asked for (or its version), so a run that never opens the browser never starts it.
class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;

    // The web engine's version; empty when this installation has none.
    virtual QString runtimeVersion() = 0;
    // A new view whose widget is a child of parent; null when there is no web engine.
    virtual std::unique_ptr<WebView> create(QWidget* parent) = 0;
    // Forgets every cookie, cached page and site's storage of the views made so far (sign-out), so
    // the next person signed in sees nothing of the last one's web sessions.
    virtual void clearBrowsingData() { }

    // The process-wide web-view factory, made by the composition root (main/app_root.h).
    static WebViewFactory& instance();
    // Stands in while no host has handed one over (and in tests without one).
    static std::unique_ptr<WebViewFactory> createStandIn();
};
