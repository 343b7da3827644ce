#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class ActionButton;
class QLabel;

// The face a page that loads shows when its load failed: why, centred, over a retry button. The
// one way a page says that what it shows could not be had; a failure that leaves the content in
// place goes to the window's snack bar (PageScaffold::showNotice) instead.
class FailureFace final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        int textPx = 16;
        // Between the text and the retry.
        int gap = 16;
    };

    // The text is named "<key>-error", the retry "<key>-retry"; no onRetry, no retry button.
    FailureFace(const QString& key, std::function<void()> onRetry, const Look& look, QWidget* parent = nullptr);

    QLabel* line() const { return line_; }
    ActionButton* retry() const { return retry_; }

    // Shows `text` (plain text) and tells a screen reader of it once the face shows.
    void setMessage(const QString& text);
    void setRetryLabel(const QString& label);

private:
    QLabel* line_;
    ActionButton* retry_ = nullptr;
};
