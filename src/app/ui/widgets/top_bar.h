#pragma once

#include "ui/theme/app_icons.h"

#include <QColor>
#include <QWidget>

#include <functional>

class IconButton;
class QHBoxLayout;
class QLabel;

// A page's top bar: a back control, the title, and icon actions at the end. By default it sits on
// the surface colour with the title at the start (18 px semi-bold, text colour) and the icons in
// the text colour; pages can put it on black, tint the title and icons, or centre the title.
// The back control shows while the page can be closed: when a back action is set, or when the
// page that holds the bar is above the root of its Navigator, which then pops it unless the page
// refuses (Navigator::maybePop).
class TopBar : public QWidget {
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    explicit TopBar(QString title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setTitleColour(const QColor& colour);
    // Colour of the back control and the actions.
    void setIconColour(const QColor& colour);
    void setBackground(const QColor& colour);
    // The title centred across the bar (with room for the back control kept on both sides).
    void setCentredTitle(bool centred);
    // What back does; none: pop this page from its navigator.
    void setOnBack(Callback onBack);
    // Hide the back control whatever the page could do.
    void setBackHidden(bool hidden);
    // What the back control is called (its tool tip and accessible name) while the page gives it
    // another task ("退出多选"); empty: "后退".
    void setBackLabel(const QString& label);

    // An icon action at the end (a refresh with its tool tip); returns it for keys and enabling.
    IconButton* addAction(AppIcon icon, const QString& toolTip, Callback action);
    IconButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    // Whether the back control shows now.
    bool backShown() const;

    QSize sizeHint() const override;

    static constexpr int barHeight = 56;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void goBack();
    void updateBack();
    QWidget* page() const;

    IconButton* back_;
    QLabel* title_;
    QWidget* actions_;
    QHBoxLayout* actionRow_;
    QString fullTitle_;
    QString backLabel_;
    QColor background_;
    QColor iconColour_;
    Callback onBack_;
    bool centred_ = false;
    bool backHidden_ = false;
};
