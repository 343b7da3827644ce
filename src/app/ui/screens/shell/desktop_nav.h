#pragma once

#include "ui/kit/tv_tap.h"
#include "ui/theme/app_icons.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;
class StyledLabel;

// One entry of the navigation rail: an icon and a label. A tab entry is highlighted (gold fill and
// glow, gold icon, white bold label) while selected; an action entry never is.
class NavEntry final : public TvTap {
    Q_OBJECT
public:
    NavEntry(AppIcon icon, bool tab, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QSize sizeHint() const override { return QSize(196, 48); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon icon_;
    bool tab_;
    bool selected_ = false;
    qreal highlight_ = 0;
    QString label_;
    QVariantAnimation* fade_;
};

// The main shell's tabs, in the order of its page stack.
enum class ShellTab { connection, plans, account };

// The main shell's navigation rail: the logo, three tab entries and five actions, and the version.
// Its rows (name, icon, label, target) come from one table that building and retranslating share.
class DesktopNav final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(ShellTab)> onTab;
        std::function<void()> onBrowser;
        std::function<void()> onVideo;
        std::function<void()> onNodes;
        std::function<void()> onSpeedTest;
        std::function<void()> onInvite;
    };

    explicit DesktopNav(Callbacks callbacks, QWidget* parent = nullptr);
    void setSelectedTab(ShellTab tab);
    // Entries in rail order.
    const QList<NavEntry*>& entries() const { return entries_; }

    static constexpr int railWidth = 220;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    Callbacks callbacks_;
    ShellTab selected_ = ShellTab::connection;
    QLabel* logo_;
    StyledLabel* footer_;
    QList<NavEntry*> entries_;
};
