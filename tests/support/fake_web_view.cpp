#include "support/fake_web_view.h"

#include "core/errors.h"

namespace tst {

FakeWebView::FakeWebView(QWidget* parent)
    : widget_(new QWidget(parent))
{
    widget_->setObjectName(QStringLiteral("fake-web-view"));
}

FakeWebView::~FakeWebView()
{
    delete widget_.data();
}

void FakeWebView::setBackgroundColor(quint32 argb)
{
    backgroundColor_ = argb;
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(argb));
    widget_->setPalette(palette);
    widget_->setAutoFillBackground(true);
}

QUrl FakeWebView::url() const
{
    return index_ >= 0 ? history_.at(index_) : QUrl();
}

void FakeWebView::load(const QUrl& url)
{
    loads_.append(url);
    history_.resize(index_ + 1); // a new page drops the pages ahead
    history_.append(url);
    ++index_;
    startLoading();
}

void FakeWebView::back()
{
    if (!canGoBack())
        return;
    --index_;
    startLoading();
}

void FakeWebView::forward()
{
    if (!canGoForward())
        return;
    ++index_;
    startLoading();
}

void FakeWebView::reload()
{
    if (index_ < 0)
        return;
    ++reloads_;
    setLoading(true);
}

void FakeWebView::stop()
{
    ++stops_;
    setLoading(false);
}

void FakeWebView::runScript(const QString& script)
{
    scripts_.append(script);
}

void FakeWebView::pageFinishLoad(const QString& title)
{
    if (title != title_) {
        title_ = title;
        emit titleChanged(title_);
    }
    setLoading(false);
}

void FakeWebView::pageRedirect(const QUrl& url)
{
    if (index_ < 0)
        return;
    history_[index_] = url;
    emit urlChanged(url);
}

void FakeWebView::pageSetFullScreen(bool fullScreen)
{
    if (fullScreen == fullScreen_)
        return;
    fullScreen_ = fullScreen;
    emit fullScreenChanged(fullScreen_);
}

bool FakeWebView::pageRequestPermission(const QString& feature)
{
    denied_.append(feature);
    return false;
}

void FakeWebView::startLoading()
{
    setLoading(true);
    emit urlChanged(url());
    reportHistory();
}

void FakeWebView::setLoading(bool loading)
{
    if (loading == loading_)
        return;
    loading_ = loading;
    emit loadingChanged(loading_);
}

void FakeWebView::reportHistory()
{
    if (canGoBack() == reportedBack_ && canGoForward() == reportedForward_)
        return;
    reportedBack_ = canGoBack();
    reportedForward_ = canGoForward();
    emit historyChanged(reportedBack_, reportedForward_);
}

std::unique_ptr<WebView> FakeWebViewFactory::create(QWidget* parent)
{
    if (version_.isEmpty())
        return nullptr;
    if (!failure_.isEmpty())
        throw PlainException(failure_);
    auto view = std::make_unique<FakeWebView>(parent);
    views_.append(view.get());
    return view;
}

QList<FakeWebView*> FakeWebViewFactory::views() const
{
    QList<FakeWebView*> out;
    for (const QPointer<FakeWebView>& v : views_)
        if (v)
            out.append(v.data());
    return out;
}

} // namespace tst
