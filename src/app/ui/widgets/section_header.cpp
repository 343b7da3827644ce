#include "ui/widgets/section_header.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/text_button.h"

#include <QHBoxLayout>
#include <QLabel>

SectionHeader::SectionHeader(
    QString title, std::optional<QString> actionLabel, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent)
    , title_(new QLabel)
    , onAction_(std::move(onAction))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    AppTheme::applyTextStyle(title_, AppTheme::TextStyle::titleMedium);
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    row->addWidget(title_, 1);
    setActionLabel(std::move(actionLabel));
}

void SectionHeader::setTitle(const QString& title)
{
    title_->setText(title);
}

void SectionHeader::setActionLabel(std::optional<QString> label)
{
    if (!label) {
        delete action_;
        action_ = nullptr;
        return;
    }
    if (!action_) {
        action_ = new TextButton(*label);
        action_->setAction(onAction_);
        layout()->addWidget(action_);
    }
    action_->setLabel(*label);
}
