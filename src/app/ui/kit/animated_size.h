#pragma once

#include <QWidget>

#include <chrono>

class QVariantAnimation;

// Holds one child and follows its height over `duration` when the child's content changes (a
// form that gains or loses rows). The child is laid out at its new height at once, top-aligned,
// and shows through this widget while it grows or shrinks to it. A change during a resize goes on
// from the height on screen to the new one. Width changes, a widget not on screen and a holder
// with animation switched off follow at once.
//
//   auto* sizer = new AnimatedSize(form, 300ms);
//   layout->addWidget(sizer);
class AnimatedSize final : public QWidget {
    Q_OBJECT

public:
    explicit AnimatedSize(
        QWidget* child, std::chrono::milliseconds duration = std::chrono::milliseconds(300), QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The height the child asks for at the current width: where a running resize ends.
    int targetHeight() const;
    bool running() const;
    // Off: every change, and a resize under way, jumps to its end.
    void setAnimated(bool animated);
    bool animated() const { return animated_; }
    void finish();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void finished();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int childHeight(int width) const;
    void follow();
    void settle();
    void placeChild();

    QWidget* child_;
    QVariantAnimation* animation_;
    bool animated_ = true;
    // The height committed to the layout at laidOutWidth_, while no resize runs.
    int shownHeight_ = -1;
    int laidOutWidth_ = -1;
};
