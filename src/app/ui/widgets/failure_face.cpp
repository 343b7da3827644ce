#include "ui/widgets/failure_face.h"

#include "ui/kit/accessible_text.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/action_button.h"

#include <QLabel>
#include <QVBoxLayout>

FailureFace::FailureFace(const QString& key, std::function<void()> onRetry, const Look& look, QWidget* parent)
    : QWidget(parent)
    , line_(new QLabel)
{
    line_->setObjectName(key + QStringLiteral("-error"));
    line_->setTextFormat(Qt::PlainText);
    line_->setFont(AppFonts::font(AppFonts::body, look.textPx));
    AppTheme::setTextColour(line_, Theme::muted);
    line_->setAlignment(Qt::AlignCenter);
    line_->setWordWrap(true);

    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(line_);
    if (onRetry) {
        retry_ = new ActionButton(ActionButton::Kind::primary, QString(), std::move(onRetry));
        retry_->setObjectName(key + QStringLiteral("-retry"));
        if (look.gap > 0)
            column->addSpacing(look.gap);
        column->addWidget(retry_, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
}

void FailureFace::setMessage(const QString& text)
{
    kit::setMessageLine(line_, text);
}

void FailureFace::setRetryLabel(const QString& label)
{
    if (retry_)
        retry_->setLabel(label);
}
