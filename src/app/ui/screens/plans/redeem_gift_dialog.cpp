/*
 * Draws a glowing card that takes a gift code and hands it to a RedeemGiftController. One
 * LoopController drives the motion: its value passes through breath() into both the card's glow
 * and the disc. submit() clears the old message, starts the redemption and, once the outcome
 * arrives, either closes with a success message or writes the reason into the dialog. Until then
 * the controller's loading() blocks a second send, the cancel button and dismissal. Labels are
 * created empty and filled by retranslate(), which runs again on show and on a change of language.
 */
#include "ui/screens/plans/redeem_gift_dialog.h"

#include "l10n/app_localizations.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/soft_shadow.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/motion/decorative_loops.h"
#include "ui/motion/loop_controller.h"
#include "ui/screens/plans/redeem_gift_controller.h"
#include "ui/support/bound_task.h"
#include "ui/support/failure_display.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/text_button.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtMath>

using namespace std::chrono_literals;

namespace {

// The breathing value v (0.2 … 0.6, eased) of the loop's raw value.
qreal breath(const LoopController* loop)
{
    // Progress 0 gives 0.2, progress 0.5 gives 0.2 + 0.4 * 0.5 = 0.4, and progress 1 gives 0.6.
    return 0.2 + 0.4 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(loop->value());
}

// The card's gold glow at the breathing value v: a parameter set, so a cache can key on it.
kit::ShadowLook cardGlow(qreal v)
{
    // As v goes from 0.2 to 0.6 the first value grows from 22 to 26, the second from -4 to -2 and
    // the gold's opacity from 0.06 to 0.18, so the glow is at its largest at 0.6.
    return {20 + 10 * v, 5 * v - 5, {}, Theme::withOpacity(Theme::gold, 0.3 * v)};
}

constexpr int cardWidth = 340;
constexpr qreal cardRadius = 20;

// The gift icon in a gold disc whose fill and glow breathe with the dialog's loop.
class GiftDisc final : public QWidget {
public:
    explicit GiftDisc(const LoopController* loop, QWidget* parent = nullptr)
        : QWidget(parent)
        , loop_(loop)
    {
        setFixedSize(96, 96);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal v = breath(loop_);
        const QPointF c = QRectF(rect()).center();
        const qreal r = 32;
        // Four stacked circles make the soft edge, the largest first: their radii are 48, 44.5, 41
        // and 37.5. The largest just fills the 96-pixel widget, so a wider glow needs a larger
        // fixed size. Where circles overlap their faint gold adds up, which makes the glow
        // stronger towards the disc.
        for (int i = 4; i >= 1; --i) {
            const qreal grow = 2 + 14.0 * i / 4.0;
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::withOpacity(Theme::gold, 0.2 * v / 4.0));
            p.drawEllipse(c, r + grow, r + grow);
        }
        // The opaque dark disc covers the middle of the glow circles, so the thin gold tint drawn
        // next has an even ground.
        p.setBrush(QColor::fromRgba(0xFF0E0C08));
        p.drawEllipse(c, r, r);
        p.setBrush(Theme::withOpacity(Theme::gold, 0.1 + 0.05 * v));
        p.drawEllipse(c, r, r);
        AppIcons::paint(p, QRectF(c.x() - 16, c.y() - 16, 32, 32), AppIcon::cardGiftcard, Theme::gold);
    }

private:
    // Not owned: the loop is a child of the dialog, which hands it in.
    const LoopController* loop_;
};

} // namespace

RedeemGiftDialog::RedeemGiftDialog(std::function<void()> onSuccess, QWidget* parent)
    : DialogFrame(QString(), parent)
    , onSuccess_(std::move(onSuccess))
    , controller_(new RedeemGiftController(this))
    , breathing_(new LoopController(2000ms, this))
{
    setObjectName(QStringLiteral("gift-dialog"));
    setMaxWidth(cardWidth);
    reserveMessageLine();
    // Room around the card for its glow at its widest.
    const int room = qCeil(kit::shadowReach(cardGlow(0.6)));
    setContentsMargins(room, room, room, room);
    // The driver drops the loop when the controller goes with this widget: no destructor reaches
    // the driver, which is gone when the window is destroyed at the end of the program.
    DecorativeLoops::instance().registerLoop(breathing_, true);
    // paintEvent() reads the loop's value anew, so a repaint is all a tick has to ask for.
    connect(breathing_, &LoopController::valueChanged, this, qOverload<>(&QWidget::update));

    auto* content = new QWidget;
    content->setMinimumWidth(cardWidth - 2 * Spacing::xxl);
    auto* column = kit::flushColumn(content, 8);
    auto* disc = new GiftDisc(breathing_);
    connect(breathing_, &LoopController::valueChanged, disc, qOverload<>(&QWidget::update));
    column->addWidget(disc, 0, Qt::AlignHCenter);
    title_ = new QLabel;
    title_->setFont(AppFonts::font(AppFonts::body, 20, QFont::Bold));
    title_->setAlignment(Qt::AlignCenter);
    subtitle_ = new QLabel;
    subtitle_->setFont(AppFonts::font(AppFonts::body, 13));
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    QPalette muted = subtitle_->palette();
    muted.setColor(QPalette::WindowText, Theme::muted);
    subtitle_->setPalette(muted);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addSpacing(12);
    field_ = new TvField;
    field_->setObjectName(QStringLiteral("gift-code"));
    field_->setLabel(QStringLiteral("ABCD-1234-EFGH-5678"));
    column->addWidget(field_);
    setContent(content);

    // Enter does not submit: a code is sent only by the button.
    cancel_ = addTextAction(QString(), ActionKind::text, [this] {
        // The same rule as mayDismiss in options(): the dialog stays open while a code is being
        // sent, so that its outcome can still be shown.
        if (!controller_->loading())
            close();
    });
    cancel_->setObjectName(QStringLiteral("gift-cancel"));
    redeem_ = addPrimaryAction(QString(), [this] { submit(); });
    redeem_->setObjectName(QStringLiteral("gift-redeem"));

    // The busy state follows the controller and is not set in submit(), so it ends on success and
    // failure alike.
    connect(controller_, &RedeemGiftController::changed, this, [this] { setBusy(controller_->loading()); });
    // Comes last because it writes to the title, the subtitle and both buttons, which must exist
    // by then.
    retranslate();
}

OverlayOptions RedeemGiftDialog::options() const
{
    OverlayOptions o = DialogFrame::options();
    o.barrier = QColor(0, 0, 0, 153);
    o.transition = PageTransition::fadeScale(0.8, 400ms, QEasingCurve::OutBack);
    // The options are a value that may be kept longer than the dialog, so the callback holds a
    // guarded pointer; with the controller gone, nothing stands against closing.
    QPointer<RedeemGiftController> controller(controller_);
    o.mayDismiss = [controller] { return !controller || !controller->loading(); };
    return o;
}

void RedeemGiftDialog::retranslate()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    title_->setText(msg(loc, &AppLocalizations::giftCardTitle, QStringLiteral("Redeem Gift Card")));
    subtitle_->setText(msg(loc, &AppLocalizations::giftCardSubtitle, QStringLiteral("Enter your code")));
    cancel_->setLabel(msg(loc, &AppLocalizations::giftCardCancel, QStringLiteral("Cancel")));
    redeem_->setLabel(msg(loc, &AppLocalizations::giftCardRedeemNow, QStringLiteral("Redeem Now")));
}

void RedeemGiftDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // The glow goes down before the card, which is slightly see-through and lets a little of it
    // show.
    kit::paintShadow(p, card, cardRadius, cardGlow(breath(breathing_)));
    // Dark and a little see-through, with a thin gold edge.
    p.setPen(QPen(Theme::withOpacity(Theme::gold, 0.35), 1));
    p.setBrush(Theme::withOpacity(Theme::surface, 0.92));
    // A pen one pixel wide is centred on its path; the inset of half a pixel keeps the whole edge
    // line inside the card and on full pixels.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
}

void RedeemGiftDialog::showEvent(QShowEvent* event)
{
    // The message set is known once the dialog sits in the window.
    retranslate();
    DialogFrame::showEvent(event);
}

void RedeemGiftDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    DialogFrame::changeEvent(event);
}

void RedeemGiftDialog::submit()
{
    // The controller refuses these cases too, but stopping here keeps the message now shown from
    // being cleared by a press that sends nothing.
    if (field_->input()->text().trimmed().isEmpty() || controller_->loading())
        return;
    setMessage(QString());
    ui::runBound(
        this, controller_->redeem(field_->input()->text()),
        [this](RedeemGiftController::Outcome outcome) {
            // The answer can come after the dialog has left its overlay; then no message is set
            // and onSuccess_ does not run.
            if (!OverlayHost::of(this) || !OverlayHost::of(this)->isOpen(this))
                return;
            const AppLocalizations* loc = AppLocalizations::of(this);
            switch (outcome) {
            case RedeemGiftController::Outcome::redeemed: {
                if (onSuccess_)
                    onSuccess_();
                // The snack bar host and the text are both looked up from this dialog, so that
                // happens before close() takes it out of the overlay.
                SnackBarHost* bars = SnackBarHost::of(this);
                const QString text = msg(loc, &AppLocalizations::giftCardSuccess, QStringLiteral("Redeem success"));
                close();
                if (bars)
                    bars->showMessage(text, 4000ms, SnackBarHost::Kind::success);
                break;
            }
            case RedeemGiftController::Outcome::invalid:
                setMessage(msg(loc, &AppLocalizations::giftCardInvalid, QStringLiteral("Invalid code")));
                break;
            case RedeemGiftController::Outcome::failed:
                // The controller has stored its failure text before the outcome gets here, so the
                // two parts join into one line: the translated prefix, a colon and the reason.
                setMessage(msg(loc, &AppLocalizations::giftCardFailed, QStringLiteral("兑换失败"))
                    + QStringLiteral(": ") + controller_->failureText());
                break;
            // Nothing was sent, so there is nothing to report.
            case RedeemGiftController::Outcome::none:
                break;
            }
        },
        FailureDisplay::nothing());
}
