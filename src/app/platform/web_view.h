#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QWidget;

// One embedded browser view. The view keeps to a fixed policy of its own: every permission a page
// asks for (camera, microphone, location, notifications, …) is denied, a page's pop-up opens in
// this same view in place of the page, and downloads are refused. A page may lead only to web
// addresses (pageMayOpen); what the program loads (typed by the user) is loaded as given. Signals
// come on the UI thread.
class WebView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_DISABLE_COPY_MOVE(WebView)

    // The view element, made as a child of the parent given to the factory. This object deletes it
    // when it goes; when its parent deletes it first, the view only stops working.
    virtual QWidget* widget() const = 0;

    // Where a page (a link, a script, a redirect, a pop-up) may lead: http, https and about:blank.
    // Anything else (file:, search-ms:, ms-msdt:, tg:, …) is neither loaded nor handed to the system.
    static bool pageMayOpen(const QUrl& url);

    virtual void load(const QUrl& url) = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    // Runs a script in the page without waiting for it.
    virtual void runScript(const QString& script) = 0;
    // Shown where the page paints nothing (0xAARRGGBB).
    virtual void setBackgroundColor(quint32 argb) = 0;

    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // Whether the page shows an element in full screen.
    virtual bool isFullScreen() const = 0;

signals:
    void urlChanged(const QUrl& url);
    void titleChanged(const QString& title);
    void loadingChanged(bool loading);
    void historyChanged(bool canGoBack, bool canGoForward);
    void fullScreenChanged(bool fullScreen);
};
