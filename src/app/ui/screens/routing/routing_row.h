#pragma once

#include "ui/kit/tv_tap.h"
#include "ui/theme/app_icons.h"

#include <QList>
#include <QPointer>
#include <QString>

class QHBoxLayout;
class QLabel;
class StyledLabel;

// One row of the routing screens: a rounded surface card with something at its start (an icon or
// a control), a title, an optional subtitle, and controls at its end. A selected row (the mode in
// force, a picked entry) has a gold outline on a gold-tinted background. A tap runs the row's
// action; taps on the controls at the end stay theirs.
class RoutingRow : public TvTap {
    Q_OBJECT

public:
    explicit RoutingRow(QWidget* parent = nullptr);

    void setIcon(AppIcon icon, const QColor& colour);
    // A control in place of the icon (a check box); the row takes it.
    void setLeading(QWidget* widget);
    void setTitle(const QString& title);
    QString title() const;
    // Struck through and dimmed (a switched-off entry).
    void setTitleDimmed(bool dimmed);
    // Empty hides it.
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    void setSubtitleOpacity(qreal opacity);
    // Adds a control at the end, after those added before; the row takes it.
    void addTrailing(QWidget* widget);
    // The same for a control that has no words of its own (a switch): assistive technology reads
    // it by the row's title.
    void addTitledTrailing(TvTap* control);
    void setSelected(bool selected);
    bool selected() const { return selected_; }

    StyledLabel* titleLabel() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row_;
    QLabel* icon_;
    QWidget* leading_ = nullptr;
    StyledLabel* title_;
    StyledLabel* subtitle_;
    QHBoxLayout* trailing_;
    QList<QPointer<TvTap>> titled_;
    bool selected_ = false;
};

class QScrollArea;
class QVBoxLayout;

namespace routingscreens {

// A scroll area holding one column at most 640 px wide, centred; `column` receives its layout.
QScrollArea* centredColumn(QVBoxLayout*& column);

} // namespace routingscreens
