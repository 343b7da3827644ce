/*
 * Lays a card over a page and lets the watchdog's highCpu() decide whether the card shows. The
 * constructor builds the card once, then runs retranslate() and follow() so that texts, place and
 * visibility are right before any signal arrives. Later the watchdog's signal leads to follow(),
 * while resizes and language changes end in place(), where the card's geometry is worked out.
 */
#include "ui/widgets/cpu_watchdog_banner.h"

#include "l10n/tr.h"
#include "ui/motion/cpu_watchdog.h"
#include "ui/motion/motion_policy.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/text_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

class BannerCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::gold, 1));
        p.setBrush(Theme::withOpacity(Theme::surface, 0.96));
        // The half-pixel inset puts the 1 px pen on pixel centres, so the outline stays sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

} // namespace

CpuWatchdogBanner::CpuWatchdogBanner(QWidget* page, CpuWatchdog& watchdog, MotionPolicy& policy, QWidget* parent)
    : QWidget(parent)
    , page_(page)
    , card_(new BannerCard(this))
    , text_(new QLabel)
    , close_(new TextButton)
    , keep_(new TextButton)
    , watchdog_(watchdog)
    , policy_(policy)
{
    // The page joins after the card and so stacks above it, which is why follow() raises the card
    // when it shows. A null page leaves only the card.
    if (page_) {
        page_->setParent(this);
        page_->setGeometry(rect());
    }
    card_->setObjectName(QStringLiteral("cpu-banner"));
    auto* row = new QHBoxLayout(card_);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcons::pixmap(AppIcon::speed, 22, Theme::gold, devicePixelRatioF()));
    row->addWidget(icon);
    text_->setObjectName(QStringLiteral("cpu-banner-text"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setFont(AppFonts::font(AppFonts::body, 14));
    AppTheme::setTextColour(text_, Theme::text);
    row->addWidget(text_, 1);
    close_->setObjectName(QStringLiteral("cpu-banner-close"));
    close_->setBold(true);
    keep_->setObjectName(QStringLiteral("cpu-banner-keep"));
    row->addWidget(close_);
    row->addWidget(keep_);
    // Neither button hides the card itself; it goes once the watchdog signals a change and
    // follow() finds highCpu() false.
    close_->setAction([this] {
        policy_.setEffectsEnabled(false);
        watchdog_.dismiss();
    });
    keep_->setAction([this] { watchdog_.dismiss(); });
    connect(&watchdog_, &CpuWatchdog::highCpuChanged, this, &CpuWatchdogBanner::follow);
    retranslate();
    follow();
}

void CpuWatchdogBanner::retranslate()
{
    text_->setText(l10n::tr(u"检测到动画占用较高，是否关闭动态效果？"));
    close_->setLabel(l10n::tr(u"关闭"));
    keep_->setLabel(l10n::tr(u"保持"));
    // New texts may wrap to another number of lines, so the card's height is worked out again.
    place();
}

QString CpuWatchdogBanner::text() const
{
    return text_->text();
}

void CpuWatchdogBanner::follow()
{
    card_->setVisible(watchdog_.highCpu());
    if (watchdog_.highCpu()) {
        place();
        card_->raise();
    }
}

void CpuWatchdogBanner::place()
{
    // Keeps 16 px free at each side: a width of 1000 gives a card of 560 at x 220, a width of 400
    // gives 368 at x 16.
    const int w = qMin(maxCardWidth, qMax(0, width() - 32));
    // The wrapped text makes the height depend on the width; the size hint serves when the layout
    // gives no height for it.
    const int h
        = card_->layout()->heightForWidth(w) > 0 ? card_->layout()->heightForWidth(w) : card_->sizeHint().height();
    card_->setGeometry((width() - w) / 2, height() - bottomGap - h, w, h);
}

void CpuWatchdogBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (page_)
        page_->setGeometry(rect());
    place();
}

void CpuWatchdogBanner::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
