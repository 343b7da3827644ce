#include "ui/screens/finance/fin_scaffold.h"

#include "l10n/tr.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/top_bar.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

FinScaffold::FinScaffold(QString title, QWidget* body, std::function<void()> onRefresh, QWidget* parent)
    : QWidget(parent)
    , bar_(new TopBar(std::move(title), this))
    , body_(body)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::page);
    setPalette(p);

    bar_->setBackground(Theme::page);
    bar_->setTitleColour(Theme::lightGold);
    bar_->setIconColour(Theme::gold);
    bar_->titleLabel()->setFont(AppFonts::font(AppFonts::body, 18, QFont::Bold));
    IconButton* refresh = bar_->addAction(AppIcon::refresh, l10n::tr(u"刷新"), std::move(onRefresh));
    refresh->setObjectName(QStringLiteral("fin-refresh"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    body_->setParent(this);
    column->addWidget(body_, 1);
}

void FinScaffold::setTitle(const QString& title)
{
    bar_->setTitle(title);
}

void FinScaffold::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        if (auto* refresh = findChild<IconButton*>(QStringLiteral("fin-refresh")))
            refresh->setToolTipText(l10n::tr(u"刷新"));
    }
    QWidget::changeEvent(event);
}
