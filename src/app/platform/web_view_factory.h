#pragma once

class QWidget;

// Makes the embedded browser's view.
class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    // False when no web engine is available in this installation.
    virtual bool isAvailable() const = 0;
    // A new view (a QWebEngineView in the program), or null when no web engine is available.
    virtual QWidget* createView(QWidget* parent) = 0;

    // The process-wide factory: the host's, else one that has no web engine.
    static WebViewFactory& instance();
    // The caller keeps ownership; null removes it.
    static void setInstance(WebViewFactory* factory);
};
