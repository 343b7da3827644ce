#pragma once

#include <QPointer>
#include <QWidget>

class CpuWatchdog;
class MotionPolicy;
class QLabel;
class TextButton;

// Wraps a page (it fills the area) and, while the CPU watchdog reports high use, shows a card
// near the bottom edge offering to switch motion effects off: "关闭" (gold, bold) turns them off
// and stores that, "保持" (gold) keeps them; either answer hides the card for the rest of the
// process.
class CpuWatchdogBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxCardWidth = 560;
    static constexpr int bottomGap = 24;

    // The root view hands in the root's watchdog and motion policy.
    CpuWatchdogBanner(QWidget* page, CpuWatchdog& watchdog, MotionPolicy& policy, QWidget* parent = nullptr);

    QWidget* page() const { return page_; }
    QWidget* card() const { return card_; }
    QString text() const;
    TextButton* closeButton() const { return close_; }
    TextButton* keepButton() const { return keep_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void follow();
    void place();

    QPointer<QWidget> page_;
    QWidget* card_;
    QLabel* text_;
    TextButton* close_;
    TextButton* keep_;
    CpuWatchdog& watchdog_;
    MotionPolicy& policy_;
};
