/*
 * Shows a notice card: a round badge beside a title and a message, wrapped in a plain FinPanel.
 * The constructor builds it from the inside out, and setTexts() later changes the two labels in
 * place, so the card is not built again.
 */
#include "ui/widgets/ledger/fin_unavailable.h"

#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/ledger/fin_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
class Badge final : public QWidget {
public:
    explicit Badge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::warning, 0.12));
        p.drawEllipse(rect());
        // 10 + 22 + 10 = 42, so the icon sits in the middle of the badge.
        AppIcons::paint(p, QRectF(10, 10, 22, 22), AppIcon::lockClock, Theme::warning);
    }
};
} // namespace

FinUnavailable::FinUnavailable(QString title, QString message, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , message_(std::move(message))
{
    auto* inner = new QWidget;
    auto* row = kit::flushRow(inner, 12);
    // Kept at the top, so the badge stays beside the title when the message wraps to more lines.
    row->addWidget(new Badge(inner), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Both wrap: an English title is wider than the narrow column beside the badge.
    titleLabel_ = kit::textLabel(title_, 15, Theme::text, QFont::Bold);
    titleLabel_->setWordWrap(true);
    titleLabel_->setObjectName(QStringLiteral("fin-unavailable-title"));
    texts->addWidget(titleLabel_);
    messageLabel_ = kit::textLabel(message_, 12, Theme::muted);
    messageLabel_->setWordWrap(true);
    messageLabel_->setObjectName(QStringLiteral("fin-unavailable-message"));
    texts->addWidget(messageLabel_);
    // The stretch gives the texts all the width the badge leaves. The labels were made without a
    // parent; joining this row makes them children of `inner`, which then owns them.
    row->addLayout(texts, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The panel's own layout takes `inner` as its child, so deleting this widget deletes the whole
    // card.
    column->addWidget(new FinPanel(inner, false, this));
}

void FinUnavailable::setTexts(const QString& title, const QString& message)
{
    title_ = title;
    message_ = message;
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
}
