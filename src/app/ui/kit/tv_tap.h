#pragma once

#include <QMargins>
#include <QPointF>
#include <QTransform>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// Makes a control usable with the keyboard or a remote as well as the pointer. While it has an
// action (onTap or onActivate) it is a Tab stop and Space, Return, Enter or Select run the action
// (onActivate when set, else onTap); a pointer tap always runs onTap. Without an action it takes
// no focus. A 3 px ring (gold, or white with lightRing) is drawn over the content while it has
// focus and the keyboard highlight shows (FocusHighlight), never after pointer use.
//
// Use it as a container (setChild, or the constructor taking the content) or derive from it and
// paint the content in paintEvent; the ring stays on top either way. Arbitrary child widgets are
// not scaled while highlighted. A control that paints itself calls setScalesWithFocus(true),
// paints in paintBox() through focusTransform(), and then grows by focusScale about its centre
// while highlighted, ring included.
// The object name is the control's element key ("nav-nodes", "language-option-en").
//
// Assistive technology sees it as a button (or a check box or page tab, setAccessibleRole) whose
// press action runs activate(); it is unavailable while it has no action or is busy. Its name is
// accessibleName, else the text of the labels inside it.
class TvTap : public QWidget {
    Q_OBJECT

public:
    using Callback = std::function<void()>;
    using PointCallback = std::function<void(QPointF)>;

    explicit TvTap(QWidget* parent = nullptr);
    explicit TvTap(QWidget* child, QWidget* parent);
    ~TvTap() override;

    // The content, laid out to fill the control; the control takes ownership.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    void setOnTap(Callback onTap);
    void setOnActivate(Callback onActivate);
    void setOnTapDown(PointCallback onTapDown) { onTapDown_ = std::move(onTapDown); }
    void setOnTapUp(PointCallback onTapUp) { onTapUp_ = std::move(onTapUp); }
    void setOnTapCancel(Callback onTapCancel) { onTapCancel_ = std::move(onTapCancel); }

    // Shape of the ring, matching the control's corners.
    void setBorderRadius(qreal radius);
    qreal borderRadius() const { return borderRadius_; }
    void setLightRing(bool light);
    bool lightRing() const { return lightRing_; }
    // Room between the control's edge and the ring, for controls that keep a margin for a glow.
    void setRingMargins(QMargins margins);
    // Take the focus when first shown.
    void setAutofocus(bool autofocus) { autofocus_ = autofocus; }

    // For controls that paint themselves: grow by focusScale while highlighted.
    void setScalesWithFocus(bool scales);
    bool scalesWithFocus() const { return scalesWithFocus_; }
    // Where the control paints itself at rest: inside the ring margins, less the room the focus
    // scale needs to stay inside the widget.
    QRectF paintBox() const;
    // Scales by focusScale about paintBox()'s centre while highlighted and scaling; else identity.
    QTransform focusTransform() const;
    qreal currentScale() const { return scalesWithFocus_ && highlighted_ ? focusScale : 1.0; }

    bool hasAction() const { return bool(onTap_) || bool(onActivate_); }
    // The focus highlight shows for this control.
    bool highlighted() const { return highlighted_; }

    // The keyboard action, as if Space had been pressed.
    void activate();

    // radioButton: one choice of several (a payment method, an amount, a language); group: a
    // holder of content that is never pressed (a card without an action).
    enum class AccessibleRole { button, checkBox, radioButton, pageTab, group };
    void setAccessibleRole(AccessibleRole role);
    AccessibleRole accessibleRole() const { return accessibleRole_; }
    // Checked (a check box or choice) or selected (a page tab); each change is announced.
    void setAccessibleChecked(bool checked);
    bool accessibleChecked() const { return accessibleChecked_; }
    // Busy controls are announced as busy and unavailable.
    void setAccessibleBusy(bool busy);
    bool accessibleBusy() const { return accessibleBusy_; }
    // What assistive technology is told: an action to run, and neither disabled nor busy.
    bool accessibleAvailable() const { return hasAction() && isEnabled() && !accessibleBusy_; }

    static constexpr int ringWidth = 3;
    static constexpr qreal focusScale = 1.03;

signals:
    void highlightChanged(bool highlighted);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Ring;

    void updateFocusPolicy();
    void announceState(bool checked, bool availability);
    void updateHighlight();
    QRect ringGeometry() const;

    QVBoxLayout* layout_ = nullptr;
    QWidget* child_ = nullptr;
    Ring* ring_ = nullptr;
    Callback onTap_;
    Callback onActivate_;
    PointCallback onTapDown_;
    PointCallback onTapUp_;
    Callback onTapCancel_;
    qreal borderRadius_ = 14;
    QMargins ringMargins_;
    bool lightRing_ = false;
    bool autofocus_ = false;
    bool autofocused_ = false;
    bool pressed_ = false;
    bool highlighted_ = false;
    bool scalesWithFocus_ = false;
    AccessibleRole accessibleRole_ = AccessibleRole::button;
    bool accessibleChecked_ = false;
    bool accessibleBusy_ = false;
    bool announcedAction_ = false;
};
