#pragma once

#include "ui/kit/snack_bar_host.h"
#include "ui/theme/theme_colors.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class IconButton;
class QVBoxLayout;
class TopBar;

// The frame of a page: the page colour under a flat top bar, and one body that fills the rest.
// A page either derives from it and sets its body, or holds one around a body of its own.
// Its messages have one place each: a load that failed shows a FailureFace
// (ui/widgets/failure_face.h) in the body's PageStack; anything else the page has to say (a
// failure that leaves the content, a done, a copied) is a notice on the window's snack bar.
class PageScaffold : public QWidget {
    Q_OBJECT

public:
    // The bar sits on the page colour; a colour or font left out stays the bar's own.
    struct Look {
        QColor page = Theme::page;
        std::optional<QColor> title;
        std::optional<QColor> icons;
        std::optional<QFont> titleFont;
    };

    explicit PageScaffold(QString title = {}, QWidget* parent = nullptr);
    PageScaffold(QString title, const Look& look, QWidget* parent = nullptr);

    TopBar* bar() const { return bar_; }
    QWidget* body() const { return body_; }
    // Takes `body` below the bar, in place of one set before.
    void setBody(QWidget* body);
    void setTitle(const QString& title);
    // A refresh action at the bar's end named `key`, its tool tip kept in the current language.
    IconButton* addRefresh(const QString& key, std::function<void()> onRefresh);
    // A notice on the snack bar of the window that holds the page; nothing when there is none.
    void showNotice(const QString& text, SnackBarHost::Kind kind = SnackBarHost::Kind::normal,
        std::chrono::milliseconds shown = std::chrono::milliseconds(4000));

protected:
    void changeEvent(QEvent* event) override;

private:
    TopBar* bar_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    IconButton* refresh_ = nullptr;
};
