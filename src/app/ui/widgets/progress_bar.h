#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A thin progress bar in gold over an outline-coloured track: determinate (a share of 0..1), or
// indeterminate (a gold segment sweeping across, for a page that is loading), or idle (nothing
// drawn, the height kept so the layout does not jump). Its height is its thickness: 4 px by
// default, 2 px for the line under a toolbar. The sweep runs only while indeterminate and shown.
class ProgressBar : public QWidget {
    Q_OBJECT

public:
    enum class Mode { idle, determinate, indeterminate };

    explicit ProgressBar(int thickness = 4, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    // Determinate at `value`, clamped to 0..1 (not a number counts as 0).
    void setValue(qreal value);
    qreal value() const { return value_; }
    void setIndeterminate();
    void setIdle();
    // Whether the track shows behind the bar (off for the line under a toolbar while idle anyway).
    void setTrackVisible(bool visible);

    int thickness() const { return thickness_; }
    bool isAnimating() const;
    // The sweep's value, 0..1.
    qreal phase() const;

    // Tests and the gallery: hold the sweep at phase t.
    void setPhaseForTesting(qreal t);

    QSize sizeHint() const override { return {120, thickness_}; }
    QSize minimumSizeHint() const override { return {8, thickness_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setMode(Mode mode);

    int thickness_;
    Mode mode_ = Mode::idle;
    qreal value_ = 0.0;
    bool trackVisible_ = true;
    QVariantAnimation* sweep_;
};
