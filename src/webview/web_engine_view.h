#pragma once

#include "platform/web_view.h"

#include <QPointer>

class QWebEnginePage;
class QWebEngineView;

// The embedded browser's view over Qt WebEngine.
class WebEngineView final : public WebView {
    Q_OBJECT
public:
    explicit WebEngineView(QWidget* parent);
    ~WebEngineView() override;

    QWidget* widget() const override;
    void load(const QUrl& url) override;
    void back() override;
    void forward() override;
    void reload() override;
    void stop() override;
    void runScript(const QString& script) override;
    void setBackgroundColor(quint32 argb) override;

    QUrl url() const override;
    QString title() const override;
    bool isLoading() const override { return loading_; }
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool isFullScreen() const override { return fullScreen_; }

private:
    QWebEnginePage* page() const;
    void setLoading(bool loading);
    void reportHistory();

    QPointer<QWebEngineView> view_;
    bool loading_ = false;
    bool fullScreen_ = false;
    bool reportedBack_ = false;
    bool reportedForward_ = false;
};
