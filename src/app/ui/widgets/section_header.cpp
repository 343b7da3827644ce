#include "ui/widgets/section_header.h"

#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"

#include <QHBoxLayout>

SectionHeader::SectionHeader(
    QString title, std::optional<QString> actionLabel, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent)
    , title_(new StyledLabel(AppTheme::TextStyle::titleMedium, title))
    , onAction_(std::move(onAction))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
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
