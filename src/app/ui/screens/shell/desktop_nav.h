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

class AppLocalizations;

// The main shell's navigation rail: the logo, its entries and the version. The shell gives the
// entries (key, icon, label, tab or action, what a press does) in rail order; building and
// retranslating read the same list.
class DesktopNav final : public QWidget {
    Q_OBJECT
public:
    struct Row {
        const char* key;
        AppIcon icon;
        QString (*label)(const AppLocalizations*);
        // A tab entry is highlighted while selected; an action entry never is.
        bool tab;
        std::function<void()> onTap;
    };

    explicit DesktopNav(QList<Row> rows, QWidget* parent = nullptr);
    // Highlights the `tab`-th tab entry, counted in rail order.
    void setSelectedTab(int tab);
    // Entries in rail order.
    const QList<NavEntry*>& entries() const { return entries_; }

    static constexpr int railWidth = 220;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    QList<Row> rows_;
    QLabel* logo_;
    StyledLabel* footer_;
    QList<NavEntry*> entries_;
};
