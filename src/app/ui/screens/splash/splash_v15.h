#pragma once

#include <QImage>
#include <QWidget>

class QVariantAnimation;

// The full-window page shown while the sign-in is checked: the shield logo with a passing sheen, the
// product name, slogan and web address fading in, a status line and a bar growing from the middle,
// over a dark gold background with a glow, two rings, an orbiting dot and traces in two corners.
// One 2.5 s run, then it rests on its last frame; it knows nothing of the check itself.
class SplashV15 : public QWidget {
    Q_OBJECT

public:
    static constexpr int durationMs = 2500;

    explicit SplashV15(QWidget* parent = nullptr);

    // The run's progress, 0..1.
    qreal progress() const;
    // Tests and the gallery: shows the page at progress v and stops the run.
    void setProgressForTesting(qreal v);
    bool isAnimating() const;

    // easeOutCubic of (v − a) / (b − a), clamped to 0..1.
    static qreal ease(qreal v, qreal a, qreal b);
    // 0 "正在初始化…" while v < 0.4, 1 "正在检查登录状态…" while v < 0.85, else 2 "准备就绪".
    static int statusIndex(qreal v);
    static QString statusText(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintBackground(QPainter& p, qreal v) const;
    void paintLogo(QPainter& p, const QRectF& box, qreal v, qreal e1, qreal pulse) const;

    QVariantAnimation* run_;
    QImage logo_;
};
