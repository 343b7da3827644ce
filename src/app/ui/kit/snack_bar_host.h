#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QVariantAnimation;
class TvTap;

// The window's snack bars: short messages at the bottom centre, one at a time, each for its
// duration, the next one after it. They sit under dialogs (a message shown while a dialog closes
// appears on the page beneath). Texts are plain text.
//
// A message may carry an action ("撤销"): a click on it runs it once and dismisses the bar; a click
// elsewhere on such a bar dismisses it without running it. A persistent message stays until one of
// the two happens, or until a newer message takes its place; one tied to a context object goes
// with it (an undo for a page that has closed). Assistive technology reads a bar as an alert of its
// text, announced as it appears, and its action as a button.
class SnackBarHost final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { normal, error, success };

    struct Action {
        QString label;
        std::function<void()> run;
    };

    struct Message {
        QString text;
        std::chrono::milliseconds duration {4000};
        Kind kind = Kind::normal;
        std::optional<Action> action;
        // Stays until used or dismissed; the duration does not count.
        bool persistent = false;
        // Replaces the kind's background when valid.
        QColor background;
        // When set, the message goes (unrun) once this object is gone.
        QPointer<QObject> context;
        bool hasContext = false;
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
    // A message with an action that stays until it is used or dismissed.
    void showAction(const QString& text, Action action, QObject* context = nullptr, QColor background = {});
    // Removes the shown message and every waiting one at once.
    void clearAll();
    // Lets the shown message go as if its time were up (its action is not run).
    void dismissCurrent() { hideCurrent(); }
    // Runs the shown message's action, as a click on it does.
    bool triggerAction();

    bool isShowing() const { return current_.has_value(); }
    QString currentText() const { return current_ ? current_->text : QString(); }
    Kind currentKind() const { return current_ ? current_->kind : Kind::normal; }
    QString currentActionLabel() const { return current_ && current_->action ? current_->action->label : QString(); }
    QColor currentBackground() const;
    // Where the action's label sits, in the bar's coordinates; empty without an action.
    QRect actionRect() const;
    int waiting() const { return int(queue_.size()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showNext();
    bool gone(const Message& message) const { return message.hasContext && !message.context; }
    int actionWidth() const;
    void hideCurrent();
    void place();

    QPointer<QWidget> over_;
    std::optional<Message> current_;
    QList<Message> queue_;
    QTimer timer_;
    QVariantAnimation* fade_;
    TvTap* action_;
    bool leaving_ = false;
};
