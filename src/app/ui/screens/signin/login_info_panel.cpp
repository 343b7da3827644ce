/*
 * Builds the column from one value, data_, and paints its frame. The constructor lays out a scroll
 * area above a fixed tagline, fills it from the built-in data so that something shows at once, and
 * then starts two chained loads. New data, whether from a load or from a language change, is
 * stored in data_ and followed by rebuild(), which deletes the content widgets and makes them
 * again; nothing is patched in place. The tagline lies outside that content and has its own update
 * in retranslate().
 */
#include "ui/screens/signin/login_info_panel.h"

#include "l10n/tr.h"
#include "panel/login_panel_service.h"
#include "ui/kit/card_paint.h"
#include "ui/kit/flush_layout.h"
#include "ui/support/bound_task.h"
#include "ui/support/failure_display.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/styled_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr qreal radius = 20;
// promo() picks from this table by index modulo 3, so the table's length and that divisor must
// change together.
const AppIcon promoBadges[] = {AppIcon::cardGiftcard, AppIcon::localOffer, AppIcon::groupAdd};

// One promotion's card: a dark rounded box with a faint gold edge.
class PromoCard final : public QWidget {
public:
    explicit PromoCard(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        kit::paintCard(p, rect(), 14, Theme::withOpacity(Theme::deep, 0.65), Theme::withOpacity(Theme::gold, 0.18));
    }
};

// The pixmap is rendered for the pixel ratio the parent has at this moment, so the parent has to
// be the widget the glyph will be shown in.
QLabel* glyph(AppIcon icon, int size, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(AppIcons::pixmap(icon, size, colour, parent->devicePixelRatioF()));
    return label;
}

} // namespace

LoginInfoPanel::LoginInfoPanel(QWidget* parent)
    : QWidget(parent)
    , data_(LoginPanelService::builtIn())
{
    setObjectName(QStringLiteral("login-info-panel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xl);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what makes the wrapped labels break into
    // lines and leaves no need for a horizontal bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(0);
    // content_ already has its layout here, and the scroll area becomes its owner, which is why it
    // was made without a parent.
    scroll->setWidget(content_);
    outer->addWidget(scroll, 1);
    outer->addSpacing(14);

    tagline_ = new StyledLabel(AppTheme::TextStyle::labelSmall, {}, Theme::muted, this);
    tagline_->setObjectName(QStringLiteral("login-info-tagline"));
    tagline_->setAlignment(Qt::AlignCenter);
    // The font is changed on a copy and set back, so the wide letter spacing stays with this
    // label.
    QFont f = tagline_->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    tagline_->setFont(f);
    outer->addWidget(tagline_);

    // The tagline was made empty and gets its text here. The built-in data is drawn before load(),
    // so the column is not blank while the stored copy is being read.
    retranslate();
    rebuild();
    load();
}

// Replaces the content as a whole: pass complete data, not just the parts that changed.
void LoginInfoPanel::setData(LoginPanelData data)
{
    data_ = std::move(data);
    rebuild();
}

// The refresh starts inside the handler of the stored copy, not beside it. Run side by side, a
// slow read of the stored copy could end last and cover the newer content.
void LoginInfoPanel::load()
{
    // The stored copy first, then the panel's; a refresh that gives nothing keeps what shows.
    ui::runBound(
        this, LoginPanelService::cached(),
        [this](LoginPanelData cached) {
            setData(std::move(cached));
            ui::runBound(
                this, LoginPanelService::refresh(),
                [this](std::optional<LoginPanelData> fresh) {
                    if (fresh)
                        setData(std::move(*fresh));
                },
                FailureDisplay::nothing());
        },
        FailureDisplay::nothing());
}

// The icon travels as an int and is cast back to AppIcon, so callers must pass a value of that
// enum. The row comes back not yet in a layout; rebuild() renames it and places it.
QWidget* LoginInfoPanel::sectionTitle(int icon, const QString& title, QWidget* parent) const
{
    auto* row = new QWidget(parent);
    auto* layout = kit::flushRow(row, Spacing::sm);
    auto* bar = new QWidget(row);
    bar->setFixedSize(3, 16);
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, Theme::gold);
    bar->setPalette(p);
    layout->addWidget(bar);
    layout->addWidget(glyph(AppIcon(icon), 18, Theme::gold, row));
    // One line, cut with an ellipsis at the width the panel has.
    auto* label = new ElidedLabel(title, 14, Theme::gold, 20, row);
    QFont f = AppTheme::dark().font(AppTheme::TextStyle::titleSmall);
    f.setBold(true);
    label->setFont(f);
    // Keeps the whole title readable when the label cuts it short.
    label->setToolTip(title);
    label->setObjectName(QStringLiteral("login-info-section-title"));
    layout->addWidget(label, 1);
    return row;
}

// The index names the card and chooses its badge, so it must not be negative. Badges repeat after
// three: index 4 gives 4 % 3 = 1, the localOffer icon.
QWidget* LoginInfoPanel::promo(int index, const LoginPanelItem& item, QWidget* parent) const
{
    auto* card = new PromoCard(parent);
    card->setObjectName(QStringLiteral("login-info-promo-%1").arg(index));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    layout->setSpacing(Spacing::md);
    auto* badge = new QLabel(card);
    badge->setObjectName(QStringLiteral("login-info-badge"));
    const AppIcon icon = promoBadges[index % 3];
    // The label holds only a picture, so the chosen icon is also kept as a property that can be
    // read back.
    badge->setProperty("badge", int(icon));
    badge->setFixedSize(36, 36);
    {
        const qreal dpr = card->devicePixelRatioF();
        // The pixmap is sized in device pixels and then told its ratio, so the drawing below can
        // keep to 36 by 36 units. At a ratio of 2 it holds 72 by 72 pixels.
        QPixmap disc(QSize(36, 36) * dpr);
        disc.setDevicePixelRatio(dpr);
        disc.fill(Qt::transparent);
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::withOpacity(Theme::gold, 0.5), 1));
        painter.setBrush(Theme::withOpacity(Theme::gold, 0.14));
        // The circle runs from 0.5 to 35.5, and half of the 1-wide pen on each side brings it to
        // exactly 0 and 36, so the edge is not clipped.
        painter.drawEllipse(QRectF(0.5, 0.5, 35, 35));
        AppIcons::paint(painter, QRectF(9, 9, 18, 18), icon, Theme::gold);
        // The painter would stay active until the end of the block, so it is ended by hand before
        // the label takes the pixmap.
        painter.end();
        badge->setPixmap(disc);
    }
    layout->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xs);
    // Title and text are each left out when empty, so no blank label takes up room in the card.
    if (!item.title.isEmpty()) {
        auto* title = new StyledLabel(AppTheme::TextStyle::titleSmall, item.title, Theme::gold, card);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        title->setWordWrap(true);
        texts->addWidget(title);
    }
    if (!item.text.isEmpty()) {
        auto* text = new StyledLabel(AppTheme::TextStyle::bodySmall, item.text, Theme::text, card);
        text->setWordWrap(true);
        texts->addWidget(text);
    }
    layout->addLayout(texts, 1);
    return card;
}

void LoginInfoPanel::rebuild()
{
    // takeAt() gives up the layout item but does not delete its widget, so both are deleted here.
    // Spacings and the final stretch have a null widget, for which the first delete does nothing.
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (data_.hasNotice()) {
        // A missing title and an empty one are treated alike: both give the general heading.
        const QString title = data_.noticeTitle.value_or(QString());
        auto* heading = sectionTitle(int(AppIcon::campaign), title.isEmpty() ? l10n::tr(u"公告") : title, content_);
        heading->setObjectName(QStringLiteral("login-info-notice-title"));
        contentLayout_->addWidget(heading);
        // A notice without text is just its heading, with the divider still below it.
        if (data_.noticeText && !data_.noticeText->isEmpty()) {
            contentLayout_->addSpacing(Spacing::md);
            auto* text = new StyledLabel(AppTheme::TextStyle::bodyMedium, *data_.noticeText, Theme::text, content_);
            text->setObjectName(QStringLiteral("login-info-notice-text"));
            text->setWordWrap(true);
            contentLayout_->addWidget(text);
        }
        contentLayout_->addSpacing(Spacing::lg);
        auto* divider = new QWidget(content_);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette p = divider->palette();
        p.setColor(QPalette::Window, Theme::withOpacity(Theme::gold, 0.25));
        divider->setPalette(p);
        contentLayout_->addWidget(divider);
        contentLayout_->addSpacing(Spacing::lg);
    }
    if (!data_.promos.isEmpty()) {
        auto* heading = sectionTitle(int(AppIcon::localFireDepartment), l10n::tr(u"活动专区"), content_);
        heading->setObjectName(QStringLiteral("login-info-promos-title"));
        contentLayout_->addWidget(heading);
        for (int i = 0; i < data_.promos.size(); ++i) {
            contentLayout_->addSpacing(i == 0 ? Spacing::md : 10);
            contentLayout_->addWidget(promo(i, data_.promos[i], content_));
        }
    }
    // Takes up the spare height, so that short content stays at the top instead of spreading out.
    contentLayout_->addStretch(1);
}

// Covers only the tagline. The section headings get their language when rebuild() makes them, so a
// language change needs both calls.
void LoginInfoPanel::retranslate()
{
    tagline_->setText(l10n::tr(u"极速 · 安全 · 稳定"));
}

void LoginInfoPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The headings are ours; the program's own content is made again in the new language.
        if (data_.builtIn)
            data_ = LoginPanelService::builtIn();
        rebuild();
    }
}

void LoginInfoPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a unit so that the 1-wide edge stays inside the widget: at a width of 300
    // the box runs from 0.5 to 299.5 and the edge covers 0 to 300.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, Theme::withOpacity(Theme::surface, 0.72));
    // A faint gold light from the top-left corner.
    QLinearGradient glow(box.topLeft(), box.bottomRight());
    glow.setColorAt(0, Theme::withOpacity(Theme::gold, 0.12));
    // The light is gone at 55% of the diagonal, and the gradient keeps this last colour from there
    // on, so the far corner shows the plain surface.
    glow.setColorAt(0.55, Theme::withOpacity(Theme::gold, 0.0));
    painter.fillPath(path, glow);
    painter.setPen(QPen(Theme::withOpacity(Theme::gold, 0.35), 1));
    // Drawn last so that the fills do not cover the edge; no brush is set, so only the outline is
    // drawn.
    painter.drawPath(path);
}
