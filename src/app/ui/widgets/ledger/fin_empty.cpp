#include "ui/widgets/ledger/fin_empty.h"

#include "ui/kit/labels.h"
#include "ui/theme/theme_colors.h"

#include <QLabel>
#include <QVBoxLayout>

FinEmpty::FinEmpty(QString text, AppIcon icon, QWidget* parent)
    : QWidget(parent)
    , text_(kit::textLabel(text, 13, Theme::muted))
    , icon_(icon)
{
    auto* glyph = new QLabel(this);
    glyph->setPixmap(AppIcons::pixmap(icon, 36, Theme::withOpacity(Theme::muted, 0.6), devicePixelRatioF()));
    glyph->setAlignment(Qt::AlignCenter);
    text_->setParent(this);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(8);
    column->addWidget(glyph);
    column->addWidget(text_);
}

QString FinEmpty::text() const
{
    return text_->text();
}
