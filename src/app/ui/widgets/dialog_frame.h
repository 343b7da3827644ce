#pragma once

#include "ui/kit/overlay_host.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/theme_colors.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ActionButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class StyledLabel;
class TextButton;
class TvTap;

// The one frame of the program's dialogs: a title row (an optional icon, the title, an optional
// control at its end), the content, a message line, and a row of actions at the end. It sits on
// the dark surface with corners of 20 and a faint gold outline, at most maxWidth wide (440 by
// default). While busy, every action that was not marked to stay live is dimmed and ignores taps
// and keys, and the primary one shows a spinner in place of its label; closing by the barrier
// still works. Open it on the window's OverlayHost with options().
class DialogFrame : public QWidget {
    Q_OBJECT

public:
    enum class ActionKind {
        text, // a gold text button ("取消")
        danger, // a red text button ("取消订单")
        primary, // a filled gold button ("提交")
    };
    using Callback = std::function<void()>;

    explicit DialogFrame(QString title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setTitleIcon(std::optional<AppIcon> icon, const QColor& colour = Theme::gold);
    // A control at the end of the title row (a re-test button); the frame takes it.
    void setTitleTrailing(QWidget* widget);
    // The content between the title and the actions; the frame takes it.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // A line under the content (an error in red by default); empty hides it.
    void setMessage(const QString& text, const QColor& colour = Theme::error);
    QString message() const;
    // Keeps one line's room for the message while it is empty, so that a message appearing does
    // not grow the dialog and move its actions (a form's "确定" under the pointer).
    void reserveMessageLine();
    // The same for a line of a dialog's own.
    static void reserveLine(QLabel* line);

    // Adds an action at the end of the row, after those added before. `staysLive`: the action
    // keeps working while busy (a cancel that is always enabled).
    TvTap* addAction(const QString& label, ActionKind kind, Callback onTrigger, bool staysLive = false);
    // The same, typed: a primary action is an ActionButton, a text or danger one a TextButton.
    ActionButton* addPrimaryAction(const QString& label, Callback onTrigger, bool staysLive = false);
    TextButton* addTextAction(const QString& label, ActionKind kind, Callback onTrigger, bool staysLive = false);
    QList<TvTap*> actions() const;

    void setBusy(bool busy);
    bool busy() const { return busy_; }

    void setMaxWidth(int width);
    int maxWidth() const { return maxWidth_; }

    // Closes the overlay that holds the frame, without a result or with `result` (open<T>() gets
    // it); false when it is not open.
    bool close();
    template <typename T>
    bool close(T result)
    {
        return OverlayHost::closeOverlayOf(this, std::move(result));
    }
    // How a dialog opens: over a half-black barrier (labelled "关闭"), fading and growing in.
    static OverlayOptions options(bool dismissible = true);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void busyChanged(bool busy);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The card inside the room the dialog keeps around it (its contents margins).
    QRectF cardRect() const;

private:
    struct Action {
        QPointer<TvTap> button;
        Callback run;
        ActionKind kind;
        bool staysLive;
    };

    void placeAction(TvTap* button, ActionKind kind, Callback onTrigger, bool staysLive);
    void applyBusy(const Action& action);
    void trigger(int index);

    QVBoxLayout* column_;
    QWidget* titleRow_;
    QHBoxLayout* titleLayout_;
    QLabel* titleIcon_;
    StyledLabel* title_;
    QWidget* titleTrailing_ = nullptr;
    QWidget* content_ = nullptr;
    StyledLabel* message_;
    QWidget* actionRow_;
    QHBoxLayout* actionLayout_;
    QList<Action> actions_;
    int maxWidth_ = 440;
    bool busy_ = false;
};
