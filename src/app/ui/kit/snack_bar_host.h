#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

class QVariantAnimation;

// The window's snack bars: short messages at the bottom centre, one at a time, each for its
// duration, the next one after it. They sit under dialogs (a message shown while a dialog closes
// appears on the page beneath). Texts are plain text.
class SnackBarHost final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { normal, error, success };

    struct Message {
        QString text;
        std::chrono::milliseconds duration {4000};
        Kind kind = Kind::normal;
    };

    explicit SnackBarHost(QWidget* over);

    // The host of the window that holds `widget`; made on the window's top widget when it has none.
    static SnackBarHost* of(QWidget* widget);

    void showMessage(Message message);
    void showMessage(const QString& text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000),
        Kind kind = Kind::normal)
    {
        showMessage(Message {text, duration, kind});
    }
    // Removes the shown message and every waiting one at once.
    void clearAll();

    bool isShowing() const { return current_.has_value(); }
    QString currentText() const { return current_ ? current_->text : QString(); }
    Kind currentKind() const { return current_ ? current_->kind : Kind::normal; }
    int waiting() const { return int(queue_.size()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showNext();
    void hideCurrent();
    void place();

    QPointer<QWidget> over_;
    std::optional<Message> current_;
    QList<Message> queue_;
    QTimer timer_;
    QVariantAnimation* fade_;
    bool leaving_ = false;
};
