#include "ui/screens/finance/fin_page_stack.h"

#include "l10n/tr.h"
#include "ui/screens/finance/fin_text.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/text_button.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

FinPageStack::FinPageStack(const QString& key, QWidget* content, std::function<void()> onRetry, QWidget* parent)
    : QStackedWidget(parent)
{
    auto* loading = new QWidget;
    (new QVBoxLayout(loading))->addWidget(new Spinner(32, Theme::gold), 0, Qt::AlignCenter);
    addWidget(loading);

    auto* error = new QWidget;
    auto* ec = new QVBoxLayout(error);
    ec->addStretch(1);
    errorText_ = finance::label(QString(), 14, Theme::darkGold);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    errorText_->setObjectName(key + QStringLiteral("-error"));
    ec->addWidget(errorText_);
    ec->addSpacing(12);
    retry_ = new TextButton(l10n::tr(u"重试"));
    retry_->setObjectName(key + QStringLiteral("-retry"));
    retry_->setAction(std::move(onRetry));
    ec->addWidget(retry_, 0, Qt::AlignCenter);
    ec->addStretch(1);
    addWidget(error);

    addWidget(content);
}

void FinPageStack::showState(bool loading, const std::optional<QString>& error)
{
    setCurrentIndex(loading ? 0 : (error ? 1 : 2));
    if (error)
        errorText_->setText(*error);
}

void FinPageStack::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retry_->setLabel(l10n::tr(u"重试"));
    QStackedWidget::changeEvent(event);
}
