#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class IconButton;
class ProgressBar;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QStackedWidget;
class StyledLabel;
class WebView;

// A small browser page: close, back, forward, stop or reload, an address field and go over an
// embedded web view. Typed text becomes an address or a web search; the address field follows the
// page unless the user is typing; a page's full screen takes the whole window, and Escape leaves it.
class BrowserScreen final : public QWidget {
    Q_OBJECT

public:
    explicit BrowserScreen(std::optional<QString> initialUrl = std::nullopt, QWidget* parent = nullptr);
    ~BrowserScreen() override;

    // Typed text to the address to load.
    static QString normalize(const QString& input);
    // Addresses the field shows as empty.
    static bool isBlank(const QString& address);

    void go(std::optional<QString> text = std::nullopt);
    // Escape while the page shows an element in full screen leaves it; true when taken.
    bool handleKey(QKeyEvent* event);

    bool ready() const { return ready_; }
    bool loading() const { return loading_; }
    bool fullScreen() const { return fullScreen_; }
    QString errorText() const { return error_; }
    QString addressText() const;
    WebView* view() const { return view_.get(); }
    bool toolbarShown() const;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void init();
    void retranslate();
    void refresh();
    void onUrl(const QUrl& url);
    void onFullScreen(bool on);

    std::optional<QString> initialUrl_;
    std::unique_ptr<WebView> view_;
    bool ready_ = false;
    bool loading_ = false;
    bool canBack_ = false;
    bool canForward_ = false;
    bool fullScreen_ = false;
    QString error_;

    QWidget* toolbar_;
    IconButton* close_;
    IconButton* back_;
    IconButton* forward_;
    IconButton* reload_;
    QLineEdit* address_;
    QAction* addressIcon_;
    IconButton* go_;
    ProgressBar* progress_;
    QStackedWidget* content_;
    StyledLabel* errorLabel_;
    QWidget* viewHolder_;
};
