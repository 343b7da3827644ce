#include "ui/widgets/page_scaffold.h"

#include "l10n/tr.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/top_bar.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

PageScaffold::PageScaffold(QString title, QWidget* parent)
    : PageScaffold(std::move(title), Look(), parent)
{
}

PageScaffold::PageScaffold(QString title, const Look& look, QWidget* parent)
    : QWidget(parent)
    , bar_(new TopBar(std::move(title), this))
    , column_(new QVBoxLayout(this))
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, look.page);
    setPalette(p);

    bar_->setBackground(look.page);
    if (look.title)
        bar_->setTitleColour(*look.title);
    if (look.icons)
        bar_->setIconColour(*look.icons);
    if (look.titleFont)
        bar_->titleLabel()->setFont(*look.titleFont);

    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(bar_);
}

void PageScaffold::setBody(QWidget* body)
{
    if (body_ == body)
        return;
    if (body_) {
        column_->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = body;
    body_->setParent(this);
    column_->addWidget(body_, 1);
}

void PageScaffold::setTitle(const QString& title)
{
    bar_->setTitle(title);
}

IconButton* PageScaffold::addRefresh(const QString& key, std::function<void()> onRefresh)
{
    refresh_ = bar_->addAction(AppIcon::refresh, l10n::tr(u"刷新"), std::move(onRefresh));
    refresh_->setObjectName(key);
    return refresh_;
}

void PageScaffold::showNotice(const QString& text, SnackBarHost::Kind kind, std::chrono::milliseconds shown)
{
    if (SnackBarHost* bars = SnackBarHost::of(this))
        bars->showMessage(text, shown, kind);
}

void PageScaffold::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && refresh_)
        refresh_->setToolTipText(l10n::tr(u"刷新"));
    QWidget::changeEvent(event);
}
