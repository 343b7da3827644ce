#include "web_engine_view.h"

#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Keeps pages to web addresses: a link, a script or a redirect to another scheme is refused, so
// nothing is handed to the system's handler for it. Typed addresses are the user's own.
class WebOnlyPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeTyped && isMainFrame)
            return true;
        return WebView::pageMayOpen(url);
    }
};

} // namespace

WebEngineView::WebEngineView(QWidget* parent)
    : view_(new QWebEngineView(parent))
{
    view_->setPage(new WebOnlyPage(view_));
    QWebEnginePage* p = view_->page();
    p->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);

    connect(p, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        emit urlChanged(url);
        reportHistory();
    });
    connect(p, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        emit titleChanged(title);
        reportHistory();
    });
    connect(p, &QWebEnginePage::loadStarted, this, [this] { setLoading(true); });
    connect(p, &QWebEnginePage::loadFinished, this, [this](bool) {
        setLoading(false);
        reportHistory();
    });

    // Camera, microphone, location, notifications, mouse lock, screen capture: all refused.
    connect(
        p, &QWebEnginePage::featurePermissionRequested, p, [p](const QUrl& origin, QWebEnginePage::Feature feature) {
            p->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
        });
    connect(p, &QWebEnginePage::registerProtocolHandlerRequested, p,
        [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(p, &QWebEnginePage::fileSystemAccessRequested, p,
        [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(p, &QWebEnginePage::selectClientCertificate, p,
        [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });

    // A pop-up replaces the page in this view; no second window is ever made.
    connect(p, &QWebEnginePage::newWindowRequested, p, [p](QWebEngineNewWindowRequest& request) {
        if (WebView::pageMayOpen(request.requestedUrl()))
            p->load(request.requestedUrl());
    });

    connect(p, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
        request.accept();
        if (request.toggleOn() == fullScreen_)
            return;
        fullScreen_ = request.toggleOn();
        emit fullScreenChanged(fullScreen_);
    });
}

WebEngineView::~WebEngineView()
{
    delete view_.data();
}

QWidget* WebEngineView::widget() const
{
    return view_;
}

QWebEnginePage* WebEngineView::page() const
{
    return view_ ? view_->page() : nullptr;
}

void WebEngineView::load(const QUrl& url)
{
    if (QWebEnginePage* p = page())
        p->load(url);
}

void WebEngineView::back()
{
    if (QWebEnginePage* p = page())
        p->triggerAction(QWebEnginePage::Back);
}

void WebEngineView::forward()
{
    if (QWebEnginePage* p = page())
        p->triggerAction(QWebEnginePage::Forward);
}

void WebEngineView::reload()
{
    if (QWebEnginePage* p = page())
        p->triggerAction(QWebEnginePage::Reload);
}

void WebEngineView::stop()
{
    if (QWebEnginePage* p = page())
        p->triggerAction(QWebEnginePage::Stop);
}

void WebEngineView::runScript(const QString& script)
{
    if (QWebEnginePage* p = page())
        p->runJavaScript(script);
}

void WebEngineView::setBackgroundColor(quint32 argb)
{
    if (QWebEnginePage* p = page())
        p->setBackgroundColor(QColor::fromRgba(argb));
}

QUrl WebEngineView::url() const
{
    const QWebEnginePage* p = page();
    return p ? p->url() : QUrl();
}

QString WebEngineView::title() const
{
    const QWebEnginePage* p = page();
    return p ? p->title() : QString();
}

bool WebEngineView::canGoBack() const
{
    const QWebEnginePage* p = page();
    return p && p->history()->canGoBack();
}

bool WebEngineView::canGoForward() const
{
    const QWebEnginePage* p = page();
    return p && p->history()->canGoForward();
}

void WebEngineView::setLoading(bool loading)
{
    if (loading == loading_)
        return;
    loading_ = loading;
    emit loadingChanged(loading_);
}

void WebEngineView::reportHistory()
{
    // The engine has no signal of its own for the history; it changes with the address and loads.
    const bool back = canGoBack();
    const bool forward = canGoForward();
    if (back == reportedBack_ && forward == reportedForward_)
        return;
    reportedBack_ = back;
    reportedForward_ = forward;
    emit historyChanged(back, forward);
}
