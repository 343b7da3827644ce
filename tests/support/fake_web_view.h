#pragma once

#include "platform/web_view.h"
#include "platform/web_view_factory.h"
#include "support/test_helpers.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace tst {

// A web view without a web engine. It keeps a history of the addresses it is given and reports
// changes as the real view does; the test plays the page's part (finishing a load, a redirect, a
// pop-up, a full-screen element, a permission request) through the page… functions.
class FakeWebView final : public WebView {
    Q_OBJECT
public:
    explicit FakeWebView(QWidget* parent);
    ~FakeWebView() override;

    QWidget* widget() const override { return widget_; }
    void load(const QUrl& url) override;
    void back() override;
    void forward() override;
    void reload() override;
    void stop() override;
    void runScript(const QString& script) override;
    // Also fills the widget, as a real view shows its background before a page draws.
    void setBackgroundColor(quint32 argb) override;

    QUrl url() const override;
    QString title() const override { return title_; }
    bool isLoading() const override { return loading_; }
    bool canGoBack() const override { return index_ > 0; }
    bool canGoForward() const override { return index_ + 1 < history_.size(); }
    bool isFullScreen() const override { return fullScreen_; }

    // The page's part.
    void pageFinishLoad(const QString& title = {});
    // The page moved to another address in place of the current entry.
    void pageRedirect(const QUrl& url);
    // window.open or a link to a new window: opened here, as the real view does.
    void pageOpenPopup(const QUrl& url)
    {
        if (WebView::pageMayOpen(url))
            load(url);
    }
    // A link on the page: followed only to a web address, as the real view does; false when refused.
    bool pageFollowLink(const QUrl& url)
    {
        if (!WebView::pageMayOpen(url))
            return false;
        load(url);
        return true;
    }
    void pageSetFullScreen(bool fullScreen);
    // Always refused, as by the real view; the request is recorded.
    bool pageRequestPermission(const QString& feature);

    const QList<QUrl>& loads() const { return loads_; }
    const QStringList& scripts() const { return scripts_; }
    const QStringList& deniedPermissions() const { return denied_; }
    int reloads() const { return reloads_; }
    int stops() const { return stops_; }
    quint32 backgroundColor() const { return backgroundColor_; }

private:
    void startLoading();
    void setLoading(bool loading);
    void reportHistory();

    QPointer<QWidget> widget_;
    QList<QUrl> history_;
    qsizetype index_ = -1;
    QString title_;
    bool loading_ = false;
    bool fullScreen_ = false;
    bool reportedBack_ = false;
    bool reportedForward_ = false;
    QList<QUrl> loads_;
    QStringList scripts_;
    QStringList denied_;
    int reloads_ = 0;
    int stops_ = 0;
    quint32 backgroundColor_ = 0;
};

// Makes FakeWebViews; with an empty runtime version it has no web engine and makes none.
class FakeWebViewFactory final : public WebViewFactory {
public:
    explicit FakeWebViewFactory(QString runtimeVersion = QStringLiteral("fake 1.0"))
        : version_(std::move(runtimeVersion))
    {
    }

    QString runtimeVersion() override { return version_; }
    std::unique_ptr<WebView> create(QWidget* parent) override;

    void setRuntimeVersion(const QString& version) { version_ = version; }
    // create() throws a PlainException with this message (an engine that cannot start).
    void failCreate(const QString& message) { failure_ = message; }
    // The views made so far that still exist, oldest first.
    QList<FakeWebView*> views() const;
    void clearBrowsingData() override { ++clears_; }
    int clears() const { return clears_; }

private:
    QString version_;
    QString failure_;
    int clears_ = 0;
    QList<QPointer<FakeWebView>> views_;
};

// Gives the live root a FakeWebViewFactory as WebViewFactory::instance() for the life of the object.
class WebViewFactoryOverride {
public:
    WebViewFactoryOverride()
    {
        TempFolders::current().provide([this](AppRoot::Provided& p) { p.webView = &factory_; });
    }
    ~WebViewFactoryOverride()
    {
        TempFolders::current().provide([](AppRoot::Provided& p) { p.webView = nullptr; });
    }
    Q_DISABLE_COPY_MOVE(WebViewFactoryOverride)
    FakeWebViewFactory& factory() { return factory_; }

private:
    FakeWebViewFactory factory_;
};

} // namespace tst
