/*
 * Builds the plans page and shows one of three faces, waiting, failure or list, chosen in
 * rebuild() from the controller's state. The changed() signal and a language change both lead to
 * rebuild(), which makes new list entries instead of updating old ones. Tapping a card pushes the
 * page that orderPage_ makes, and a result of true hands the plan to onCheckout_. The redeem row
 * opens a dialog whose callback reloads the list and then runs onRedeemed_.
 */
#include "ui/screens/plans/plans_screen.h"

#include "core/async.h"
#include "core/formatters.h"
#include "l10n/app_localizations.h"
#include "l10n/billing_period.h"
#include "panel/notice.h"
#include "panel/user_data_service.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/card_paint.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/page_stack.h"
#include "ui/kit/page_transition.h"
#include "ui/kit/picture_cache.h"
#include "ui/kit/soft_shadow.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/plans/plans_controller.h"
#include "ui/screens/plans/redeem_gift_dialog.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/animated_card.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/failure_face.h"
#include "ui/widgets/section_header.h"
#include "ui/widgets/staggered_list.h"
#include "ui/widgets/velor_loader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// A small rounded chip: traffic badge or the "订购" pill.
class Pill final : public QWidget {
public:
    Pill(QString text, QColor fill, QColor ink, std::optional<AppIcon> trailing = std::nullopt)
        : text_(std::move(text))
        , fill_(fill)
        , ink_(ink)
        , trailing_(trailing)
    {
        setFont(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Painted: the cards it sits on read its text from here.
        kit::setAccessibleName(this, text_);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override
    {
        // 12 px of padding on each side, plus a 4 px gap and a 16 px icon when there is one. Text
        // 50 px wide gives 74, or 94 with the icon. paintEvent() places text and icon by the same
        // numbers, so the two must change together.
        const int w = fontMetrics().horizontalAdvance(text_) + 24 + (trailing_ ? 20 : 0);
        return {w, 30};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A picture: the card it sits on repaints it as the card breathes, and drawing the glyph
        // looks its font up each time.
        if (kit::renewWidgetPicture(picture_, *this)) {
            // This painter ends with the block, before picture_ is drawn onto the widget below.
            QPainter p(&picture_);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            // The half-pixel inset keeps the smoothed edge inside the widget; a radius of half the
            // height makes the ends full half circles, 15 at a height of 30.
            path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
            p.fillPath(path, fill_);
            p.setPen(ink_);
            p.setFont(font());
            const int textW = fontMetrics().horizontalAdvance(text_);
            p.drawText(QRect(12, 0, textW, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
            if (trailing_)
                AppIcons::paint(p, QRectF(12 + textW + 4, (height() - 16) / 2.0, 16, 16), *trailing_, ink_);
        }
        QPainter(this).drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    QString text_;
    QColor fill_;
    QColor ink_;
    std::optional<AppIcon> trailing_;
};

// The plan card names no period for one-time and reset prices.
QString periodLabel(const AppLocalizations* loc, const QString& key)
{
    return billing::periodText(
        loc, key, {u"月", u"Quarterly", u"Half Yearly", u"年", u"2 Years", u"3 Years", nullptr, nullptr}, {});
}

} // namespace

PlansScreen::PlansScreen(std::function<void(const Plan&)> onCheckout, QWidget* parent)
    : QWidget(parent)
    , onCheckout_(std::move(onCheckout))
    , controller_(new PlansController(UserDataService::instance(), this))
{
    setObjectName(QStringLiteral("plans-screen"));
    auto* listPage = new QWidget;
    listHolder_ = new QVBoxLayout(listPage);
    listHolder_->setContentsMargins(0, 0, 0, 0);

    waiting_ = PageStack::centred(new VelorLoader(40, std::nullopt, true));
    failure_ = new FailureFace(QStringLiteral("plans"), [this] { reload(); }, {.textPx = 15, .gap = 16});
    stack_ = new PageStack(waiting_, failure_, listPage, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack_);

    // Connected before load() is called, because the coroutine runs at once up to its first
    // suspension and already emits changed() on the way.
    connect(controller_, &PlansController::changed, this, &PlansScreen::rebuild);
    // No load has run yet, so there are neither plans nor a failure and this shows the waiting
    // face.
    rebuild();
    async::fireAndForget(controller_->load(false), QStringLiteral("[Plans]"));
}

QString PlansScreen::priceText(const Plan& plan)
{
    return QStringLiteral("¥") + Formatters::formatCurrency(PlansController::cardPrice(plan).fen);
}

// A price without a period, such as a one-time price, gets an empty suffix and so no stray slash.
QString PlansScreen::suffixText(const Plan& plan) const
{
    const CardPrice price = PlansController::cardPrice(plan);
    if (!price.period)
        return {};
    return QStringLiteral("/") + periodLabel(AppLocalizations::of(this), *price.period);
}

// Used by the header's refresh, the failure face's retry and the redeem callback. The waiting face
// replaces the current one until the answer is in; calls that overlap are settled by the
// controller, where the latest load wins.
void PlansScreen::reload()
{
    async::fireAndForget(controller_->load(true), QStringLiteral("[Plans]"));
}

void PlansScreen::changeEvent(QEvent* event)
{
    // Texts are fixed when the entries are built, so a new language needs new entries. During a
    // load only the face is set here, and the rebuild after the answer picks up the language.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void PlansScreen::rebuild()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    // Set ahead of the early returns, so the failure face has its label in the current language
    // before it is ever shown.
    failure_->setRetryLabel(msg(loc, &AppLocalizations::plansRetry, QStringLiteral("Retry")));
    // Loading is tested before failure because failed() keeps its old value until the new answer
    // arrives; a retry would otherwise go on showing the old error. The second half covers the
    // time before the first load.
    if (controller_->loading() || (!controller_->plans() && !controller_->failed())) {
        stack_->setCurrentWidget(waiting_);
        return;
    }
    // A failed reload shows the failure face even when an earlier list is still held. Past this
    // block plans() has a value, since the test above returned when both it and a failure were
    // absent; the loop below relies on that.
    if (controller_->failed()) {
        failure_->setMessage(controller_->failureMessage().value_or(
            msg(loc, &AppLocalizations::plansNetworkError, QStringLiteral("Network error"))));
        stack_->setCurrentWidget(failure_);
        return;
    }
    // Deleted later, not at once, so that a handler inside the old list that led here can still
    // finish.
    if (list_)
        list_->deleteLater();
    QList<QWidget*> entries;
    auto* header = new SectionHeader(msg(loc, &AppLocalizations::plansChoosePlan, QStringLiteral("Choose Plan")),
        msg(loc, &AppLocalizations::plansRefresh, QStringLiteral("Refresh")), [this] { reload(); });
    header->setObjectName(QStringLiteral("plans-header"));
    // The cards' own edges sit inside their glow margins: the other rows line up with those edges.
    const auto besideCards = [](QWidget* row) {
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(AnimatedCard::glowMargin, 0, AnimatedCard::glowMargin, 0);
        l->addWidget(row);
        return box;
    };
    entries.append(besideCards(header));
    entries.append(besideCards(buildRedeemButton()));
    // Numbers the object names of each card's parts from 0 in list order, so they follow a plan's
    // position and not its identity.
    int index = 0;
    for (const Plan& plan : *controller_->plans())
        entries.append(buildCard(plan, index++));
    // The list's bottom margin is 0; this empty last entry leaves the room below the last card.
    auto* end = new QWidget;
    end->setFixedHeight(80);
    entries.append(end);
    // The glow margin inside each card is taken off here, so the visible card edges end up 24 px
    // from the sides of the list.
    const int side = 24 - AnimatedCard::glowMargin;
    auto* list = new StaggeredList(entries, 100ms, 600ms, QMargins(side, 24, side, 0), 12);
    list->setObjectName(QStringLiteral("plans-list"));
    list_ = list;
    listHolder_->addWidget(list);
    stack_->showFace(PageStack::contentFace);
}

QWidget* PlansScreen::buildRedeemButton()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 14, 16, 14);
    h->setSpacing(12);
    auto* icon = new QLabel;
    // Drawn once for the pixel ratio the screen has at build time; a later rebuild() draws it
    // anew.
    icon->setPixmap(AppIcons::pixmap(AppIcon::cardGiftcard, 22, Theme::gold, devicePixelRatioF()));
    h->addWidget(icon);
    h->addWidget(kit::textLabel(msg(loc, &AppLocalizations::plansRedeemGiftCard, QStringLiteral("Redeem Gift Card")),
        15, Theme::gold, QFont::DemiBold));
    h->addStretch();
    auto* chevron = new QLabel;
    chevron->setPixmap(AppIcons::pixmap(AppIcon::chevronRight, 20, Theme::muted, devicePixelRatioF()));
    h->addWidget(chevron);

    // The row's own fill and gold outline.
    class Frame final : public TvTap {
    public:
        using TvTap::TvTap;

    protected:
        void paintEvent(QPaintEvent* e) override
        {
            // A picture: the glow of the card below reaches over the row and repaints it with
            // every breath.
            if (kit::renewWidgetPicture(face_, *this)) {
                QPainter p(&face_);
                kit::paintCard(
                    p, rect(), 14, Theme::withOpacity(Theme::gold, 0.08), Theme::withOpacity(Theme::gold, 0.35));
            }
            {
                // Scoped so that this painter has ended before TvTap::paintEvent() runs, as a
                // widget can have only one active painter at a time. The base class then paints
                // over the card face.
                QPainter p(this);
                kit::paintByRect(p, e->region(), [&] { p.drawPixmap(0, 0, face_); });
            }
            TvTap::paintEvent(e);
        }

    private:
        QPixmap face_;
    };
    auto* tap = new Frame(row, nullptr);
    tap->setObjectName(QStringLiteral("plans-redeem"));
    // The same radius as the face painted in Frame, so the two must change together.
    tap->setBorderRadius(14);
    tap->setCursor(Qt::PointingHandCursor);
    tap->setOnTap([this] { showRedeemDialog(); });
    return tap;
}

QWidget* PlansScreen::buildCard(const Plan& plan, int index)
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    auto* body = new QWidget;
    auto* column = kit::flushColumn(body, 14);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* name = kit::textLabel(plan.name(), 18, Theme::text, QFont::Bold);
    name->setObjectName(QStringLiteral("plan-name-%1").arg(index));
    names->addWidget(name);
    // Markup is turned into text and runs of white space, line breaks included, shrink to single
    // spaces. Content that leaves nothing after this gets the general description below, just like
    // a plan without content.
    QString description = plan.content() ? noticeHtmlToText(*plan.content()).simplified() : QString();
    if (description.isEmpty())
        description = msg(loc, &AppLocalizations::plansGlobalNodes, QStringLiteral("Global premium nodes"));
    auto* desc = new ElidedLabel(description, 13, Theme::muted, 40);
    desc->setObjectName(QStringLiteral("plan-desc-%1").arg(index));
    // The label may cut the text short, so the full description is given to assistive tools here.
    desc->setAccessibleDescription(description);
    names->addWidget(desc);
    // The stretch gives the names all spare width, while the traffic pill keeps its fixed size at
    // the right.
    top->addLayout(names, 1);
    auto* traffic = new Pill(
        Formatters::formatBytes(plan.transferEnableBytes()), Theme::withOpacity(Theme::gold, 0.12), Theme::lightGold);
    traffic->setObjectName(QStringLiteral("plan-traffic-%1").arg(index));
    top->addWidget(traffic, 0, Qt::AlignTop);
    column->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    auto* price = kit::textLabel(priceText(plan), 26, Theme::gold, QFont::Bold);
    price->setObjectName(QStringLiteral("plan-price-%1").arg(index));
    bottom->addWidget(price, 0, Qt::AlignBottom);
    auto* suffix = kit::textLabel(suffixText(plan), 13, Theme::muted);
    suffix->setObjectName(QStringLiteral("plan-suffix-%1").arg(index));
    bottom->addWidget(suffix, 0, Qt::AlignBottom);
    bottom->addStretch();
    // The pill has no tap handler of its own; the tap belongs to the whole card.
    auto* subscribe = new Pill(msg(loc, &AppLocalizations::plansSubscribe, QStringLiteral("Subscribe")), Theme::gold,
        Theme::page, AppIcon::arrowForward);
    bottom->addWidget(subscribe, 0, Qt::AlignVCenter);
    column->addLayout(bottom);

    // The plan is captured by value, because the controller replaces its list on a later load and
    // a reference into it would dangle.
    auto* card = new AnimatedCard(body, [this, plan] { openOrder(plan); });
    card->setObjectName(QStringLiteral("plan-card-%1").arg(index));
    return card;
}

// Does nothing without a navigator, without an orderPage_ function or when that function returns
// no page.
void PlansScreen::openOrder(const Plan& plan)
{
    Navigator* nav = Navigator::of(this);
    if (!nav || !orderPage_)
        return;
    QWidget* page = orderPage_(plan);
    if (!page)
        return;
    QPointer<PlansScreen> self(this);
    // The coroutine takes its values as parameters and captures nothing: the lambda object is gone
    // once this statement ends, while parameters live in the coroutine until it finishes. The plan
    // is therefore a copy too.
    async::fireAndForget(
        [](QPointer<PlansScreen> self, Navigator* nav, QWidget* page, Plan plan) -> QCoro::Task<> {
            const std::optional<bool> paid
                = co_await nav->push<bool>(page, PageTransition::fadeSlide(QPointF(1, 0), 400ms));
            // The screen may have been destroyed while the order page was open, hence the check of
            // self. A page closed without a result counts as not paid.
            if (self && paid.value_or(false) && self->onCheckout_)
                self->onCheckout_(plan);
        }(self, nav, page, plan),
        QStringLiteral("[Plans]"));
}

void PlansScreen::showRedeemDialog()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return;
    QPointer<PlansScreen> self(this);
    // The callback holds a guarded pointer, so it does nothing if the dialog outlives this screen.
    auto* dialog = new RedeemGiftDialog([self] {
        if (!self)
            return;
        self->reload();
        if (self->onRedeemed_)
            self->onRedeemed_();
    });
    async::fireAndForget(host->open(dialog, dialog->options()), QStringLiteral("[Plans]"));
}
