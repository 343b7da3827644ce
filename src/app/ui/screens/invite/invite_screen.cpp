/*
 * Draws the invite page and keeps it in step with its InviteController. The constructor builds the
 * fixed widgets without texts and starts the load; from then on each changed() signal runs
 * refresh(), which picks the visible page, finds labels by object name to fill them, and rebuilds
 * the code and history rows. Presses go back to the controller as coroutines that nobody waits
 * for. One two-second loop drives the glow and borders of the cards and the shadow of the generate
 * button, whose faces are kept as pictures so that a tick repaints little more than their edges.
 */
#include "ui/screens/invite/invite_screen.h"

#include "core/async.h"
#include "core/formatters.h"
#include "core/sound_figures.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "panel/remote_config_service.h"
#include "platform/share_service.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/clear_layout.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/kit/overflow_layer.h"
#include "ui/kit/page_stack.h"
#include "ui/kit/picture_cache.h"
#include "ui/kit/pull_to_refresh.h"
#include "ui/kit/rounded_outline.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/soft_shadow.h"
#include "ui/kit/tv_tap.h"
#include "ui/motion/decorative_loops.h"
#include "ui/motion/loop_controller.h"
#include "ui/screens/invite/invite_controller.h"
#include "ui/support/single_press.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/top_bar.h"
#include "ui/widgets/velor_loader.h"

#include <QClipboard>
#include <QDateTime>
#include <QEasingCurve>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

using namespace std::chrono_literals;

namespace {

const QColor statusBlue = QColor::fromRgba(0xFF64B5F6);

// The breathing value b (0.2 … 0.8, eased) of the loop's raw value.
qreal breath(const LoopController* loop)
{
    // Raw 0 gives 0.2, 0.5 gives 0.5 and 1 gives 0.8; without a loop the value rests at 0.2. The
    // callers below size their layers for 0.8, so a wider range here needs a change there too.
    return 0.2 + 0.6 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(loop ? loop->value() : 0.0);
}

// The first card's glow at the breathing value b: a parameter set, so a cache can key on it.
kit::ShadowLook cardGlow(qreal b)
{
    // From b = 0.2 to 0.8 the first figure grows from 13 to 22 and the gold's opacity from 0.13 to
    // 0.22.
    return {10 + 15 * b, 0, {}, Theme::withOpacity(Theme::gold, 0.1 + 0.15 * b)};
}

// The middle of a rounded box, which its opaque face covers: a breath leaves it as it was.
QRegion faceInside(const QRect& face, int corner)
{
    // Two overlapping bars form a cross that leaves out the four corner squares and a 2-pixel
    // edge. A 300 × 100 face with corner 17 gives bars of 266 × 96 and 296 × 66. Callers pass one
    // more than the corner radius, so the smoothed pixels of the curve stay outside the cross and
    // are repainted.
    return QRegion(face.adjusted(corner, 2, -corner, -2)) + QRegion(face.adjusted(2, corner, -2, -corner));
}

// The generate button's shadow at b.
kit::ShadowLook buttonShadow(qreal b)
{
    // The white's alpha runs from 15 at b = 0.2 (255 × 0.3 × 0.2 = 15.3) to 61 at b = 0.8, while
    // the second figure moves from 0.4 to 1.6.
    return {15 + 10 * b, 2 * b, {}, QColor(255, 255, 255, qRound(255 * 0.3 * b))};
}

// A statistics card whose gold border (and, for the first card, glow) follows the breathing value.
// The glow reaches past the card's room, so it is painted on a layer under the card.
class BreathCard final : public QWidget {
public:
    BreathCard(const LoopController* loop, bool first, QWidget* parent = nullptr)
        : QWidget(parent)
        , loop_(loop)
        , first_(first)
    {
        // cardBox() is derived from these margins: the first card's face sits 12 pixels inside the
        // widget, the second card's fills it.
        setContentsMargins(first ? 12 : 0, first ? 12 : 0, first ? 12 : 0, first ? 12 : 0);
        // The layer's reach is measured at 0.8, the strongest glow, so one size serves the whole
        // breath. The painter reads the loop when it runs, so refreshing the layer is enough to
        // show the new value.
        if (first_)
            glow_ = new OverflowLayer(this, qCeil(kit::shadowReach(cardGlow(0.8))), [this](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                // Under the card's opaque face the glow never shows.
                kit::ShadowLook look = cardGlow(breath(loop_));
                look.covered = true;
                kit::paintShadow(p, cardBox(), 16, look);
            });
    }
    // Only the border and the glow breathe: the face's middle is left as it is.
    void breathe()
    {
        // 17 is the radius of 16 plus one pixel. Leaving the middle out also spares the labels
        // lying over it from being painted on each tick.
        const QRegion inside = faceInside(cardBox().toAlignedRect(), 17);
        update(QRegion(rect()) - inside);
        // While the layer is not active, paintEvent() draws the glow itself and the update above
        // is sufficient.
        if (glow_ && glow_->active())
            glow_->refresh(QRegion(glow_->ownerArea()) - inside);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal b = breath(loop_);
        // The first card's border opacity runs from 0.26 to 0.44; the second card's is half of
        // that, 0.13 to 0.22.
        const qreal border = first_ ? 0.2 + 0.3 * b : (0.2 + 0.3 * b) / 2;
        // Without an active layer the glow is drawn here, within the widget's own bounds. It has
        // to come before the face, which covers its middle.
        if (glow_ && !glow_->active())
            kit::paintShadow(p, cardBox(), 16, cardGlow(b));
        // The gradient does not depend on the breath, so it is drawn into the picture just when
        // that has to be renewed. The border changes with each tick and therefore stays out of the
        // picture.
        if (kit::renewWidgetPicture(face_, *this)) {
            QPainter f(&face_);
            f.setRenderHint(QPainter::Antialiasing);
            // Half a pixel inwards, so that the edge of the fill lies under the outline painted
            // over it.
            const QRectF card = cardBox().adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath path;
            path.addRoundedRect(card, 16, 16);
            QLinearGradient g(card.topLeft(), card.bottomRight());
            g.setColorAt(0, QColor::fromRgba(0xFF1C1810));
            g.setColorAt(1, Theme::surface);
            f.fillPath(path, g);
        }
        kit::paintByRect(p, event->region(), [&] {
            p.drawPixmap(0, 0, face_);
            kit::paintOutline(p, cardBox().toAlignedRect(), 16, Theme::withOpacity(Theme::gold, border));
        });
    }

private:
    // The face in widget coordinates. The glow, the face, the outline and the region left out by
    // breathe() all start from this box, so they stay aligned when the margins change.
    QRectF cardBox() const { return QRectF(rect()).marginsRemoved(QMarginsF(contentsMargins())); }

    QPixmap face_;

    // Not owned: the screen that builds the cards is the loop's parent.
    const LoopController* loop_;
    bool first_;
    OverflowLayer* glow_ = nullptr;
};

} // namespace

// The full-width gold button that makes a code; a dark spinner stands in while it runs.
class InviteScreen::GenerateButton final : public TvTap {
public:
    GenerateButton(const LoopController* loop, QWidget* parent = nullptr)
        : TvTap(parent)
        , loop_(loop)
        , spinner_(new Spinner(20, Theme::surface, this))
    {
        setBorderRadius(14);
        // The face keeps a height of 50; with 8 pixels above and below for the shadow the widget
        // is 66 high.
        setFixedHeight(50 + 2 * margin);
        setRingMargins(QMargins(margin, margin, margin, margin));
        setCursor(Qt::PointingHandCursor);
        spinner_->hide();
        shadow_ = new OverflowLayer(this, qCeil(kit::shadowReach(buttonShadow(0.8))), [this](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            // Under the button's opaque face the shadow never shows.
            kit::ShadowLook look = buttonShadow(breath(loop_));
            look.covered = true;
            kit::paintShadow(p, box(), 14, look);
        });
    }
    void breathe()
    {
        // Only the shadow breathes; on its layer it is all that needs painting, around the
        // button's opaque face.
        if (!shadow_->active()) {
            // Here paintEvent() draws the shadow, so the widget itself has to be painted again.
            update();
            return;
        }
        shadow_->refresh(QRegion(shadow_->ownerArea()) - faceInside(box().toAlignedRect(), 15));
    }
    void setLabel(const QString& label)
    {
        label_ = label;
        kit::setAccessibleName(this, label);
        // The label is part of the picture, so the old one is dropped and the next paint draws it
        // with the new text.
        face_ = QPixmap();
        update();
    }
    void setBusy(bool busy)
    {
        // The next paint reads the spinner's visibility to decide whether the label is drawn, so
        // the picture has to be dropped here as well. The press handler is not touched: refresh()
        // takes it away while a code is being made.
        spinner_->setVisible(busy);
        setAccessibleBusy(busy);
        face_ = QPixmap();
        update();
    }
    QString label() const { return label_; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        TvTap::resizeEvent(event);
        // The spinner is in no layout, so it is centred by hand at each new size.
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = this->box();
        // Stands in for the layer while that is not active, and is drawn before the face so that
        // the face lies on top.
        if (!shadow_->active())
            kit::paintShadow(p, box, 14, buttonShadow(breath(loop_)));
        // The face is a picture: the breathing shadow around it repaints its edge every frame.
        if (kit::renewWidgetPicture(face_, *this)) {
            QPainter f(&face_);
            f.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(box, 14, 14);
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, Theme::lightGold);
            g.setColorAt(1, Theme::darkGold);
            f.fillPath(path, g);
            // Spinner and label share the middle of the face, so the label is left out while the
            // spinner shows.
            if (!spinner_->isVisible()) {
                f.setFont(AppFonts::font(AppFonts::body, 16, QFont::Bold));
                f.setPen(Theme::surface);
                f.drawText(box, Qt::AlignCenter, label_);
            }
        }
        kit::paintByRect(p, event->region(), [&] { p.drawPixmap(0, 0, face_); });
    }

private:
    // The opaque face without the room for the shadow. Its corners are 14 in the picture and in
    // the shadow, and breathe() passes 15 for them.
    QRectF box() const { return QRectF(rect()).adjusted(margin, margin, -margin, -margin); }

    static constexpr int margin = 8;
    const LoopController* loop_;
    OverflowLayer* shadow_;
    Spinner* spinner_;
    QString label_;
    QPixmap face_;
};

namespace {

// The day is that of the local time zone: a moment at 20:00 UTC already shows the next day eight
// hours further east.
QString formatDate(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The order matters. The widgets come first, because refresh() uses the stack, the button and both
// row layouts without testing them; then the signals are connected; the requests start last, so
// that their first changed() finds a complete page.
InviteScreen::InviteScreen(QWidget* parent)
    : PageScaffold(QString(), parent)
    , controller_(new InviteController(RemoteConfigService::instance(), V2BoardApi(), this))
    , breathing_(new LoopController(2000ms, this))
{
    // The driver drops the loop when the controller goes with this widget: no destructor reaches
    // the driver, which is gone when the window is destroyed at the end of the program.
    DecorativeLoops::instance().registerLoop(breathing_, true);
    // The cards are found as direct children of cards_, which is why buildStats() gives both of
    // them that parent. BreathCard has no Q_OBJECT, so dynamic_cast tells it from the other
    // children. Both pointers are tested because they are filled later in this constructor.
    connect(breathing_, &LoopController::valueChanged, this, [this] {
        // The cards and the first card's glow layer, which lives beside them.
        if (cards_)
            for (QWidget* w : cards_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (auto* card = dynamic_cast<BreathCard*>(w))
                    card->breathe();
        if (generate_)
            generate_->breathe();
    });

    failure_ = kit::textLabel(QString(), 14, Theme::muted);
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    failure_->setObjectName(QStringLiteral("invite-failure"));
    auto* retry = new TextButton;
    retry->setObjectName(QStringLiteral("invite-retry"));
    // The failure stays on screen during the new attempt, since load() replaces it when the answer
    // is there and not before.
    retry->setAction([this] { async::fireAndForget(controller_->load(), QStringLiteral("[Invite]")); });
    // The data, under a pull to refresh.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* centre = new QHBoxLayout(inner);
    centre->setContentsMargins(16, 8, 16, 24);
    auto* column = new QWidget;
    // On a wide window the column stops growing at 720 pixels.
    column->setMaximumWidth(720);
    content_ = new QVBoxLayout(column);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(12);
    centre->addWidget(column);
    content_->addWidget(buildStats());
    // The rest lines up with the cards, which keep room around them for the glow.
    auto* rest = new QVBoxLayout;
    rest->setContentsMargins(12, 0, 12, 0);
    rest->setSpacing(12);
    content_->addLayout(rest);
    auto* codesHeader = kit::textLabel(QString(), 16, Theme::lightGold, QFont::Bold);
    codesHeader->setObjectName(QStringLiteral("invite-codes-header"));
    rest->addWidget(codesHeader);
    codes_ = new QVBoxLayout;
    codes_->setSpacing(8);
    rest->addLayout(codes_);
    // It shares the loop of the cards, so its shadow breathes in step with them.
    auto* generate = new GenerateButton(breathing_);
    generate->setObjectName(QStringLiteral("invite-generate"));
    generate->setOnTap([this] { async::fireAndForget(controller_->generateCode(), QStringLiteral("[Invite]")); });
    generate_ = generate;
    ui::takeDoubleClickAsOnePress(generate_);
    rest->addWidget(generate_);
    auto* historyHeader = kit::textLabel(QString(), 16, Theme::lightGold, QFont::Bold);
    historyHeader->setObjectName(QStringLiteral("invite-history-header"));
    rest->addWidget(historyHeader);
    details_ = new QVBoxLayout;
    details_->setSpacing(0);
    rest->addLayout(details_);
    // Takes up the height left over, so that a short page keeps its rows at the top.
    content_->addStretch(1);
    scroll->setWidget(inner);
    // Three pages: the loader, the failure with its retry button, and the data. refresh() chooses
    // between them through showState(), from the controller's waiting and failure values.
    stack_ = new PageStack(PageStack::centred(new VelorLoader(40, std::nullopt, true)),
        PageStack::failure(failure_, retry), new PullToRefresh(scroll, [this]() { return reload(); }));
    setBody(stack_);

    connect(controller_, &InviteController::changed, this, &InviteScreen::refresh);
    connect(controller_, &InviteController::generationFailed, this, [this](const QString& text) {
        SnackBarHost::of(this)->showMessage(
            msg(this, &AppLocalizations::inviteGenerateFailed, QStringLiteral("生成失败")) + QStringLiteral(": ")
                + text,
            4000ms, SnackBarHost::Kind::error);
    });
    // Gives the labels their texts and shows the loader before any answer is there. With no data
    // yet it ends before the figures and rows.
    refresh();
    async::fireAndForget(controller_->load(), QStringLiteral("[Invite]"));
    // Runs beside the load, as the figures do not depend on it. If it fails or is still running
    // when someone shares a code, shareText() resolves the base itself.
    async::fireAndForget(controller_->resolveInviteBase(), QStringLiteral("[Invite]"));
}

void InviteScreen::changeEvent(QEvent* event)
{
    // The rows hold translated texts as well, so the whole page is refreshed, not just the fixed
    // labels.
    if (event->type() == QEvent::LanguageChange)
        refresh();
    PageScaffold::changeEvent(event);
}

QCoro::Task<> InviteScreen::reload()
{
    // The task itself is handed on, so the pull to refresh can wait for the end of the load.
    return controller_->load();
}

// Builds both statistics cards with empty labels. Object names are the link to refresh(): a figure
// carries its key, such as "invite-pending", and its caption the same key with "-label". A name
// changed here must be changed there too, or the label stays empty.
QWidget* InviteScreen::buildStats()
{
    cards_ = new QWidget;
    auto* column = kit::flushColumn(cards_, 0);

    auto* first = new BreathCard(breathing_, true, cards_);
    auto* row = new QHBoxLayout(first);
    row->setContentsMargins(12 + 18, 12 + 16, 12 + 18, 12 + 16);
    row->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    labelRow->addWidget(kit::iconLabel(AppIcon::accountBalanceWallet, 18, Theme::gold, 2.0, kit::IconFit::scaled));
    auto* availableLabel = kit::textLabel(QString(), 13, Theme::muted);
    availableLabel->setObjectName(QStringLiteral("invite-available-label"));
    labelRow->addWidget(availableLabel, 1);
    left->addLayout(labelRow);
    auto* available = kit::textLabel(QString(), 30, Theme::lightGold, QFont::Bold);
    available->setFont(AppFonts::font(AppFonts::display, 30, QFont::Bold));
    available->setObjectName(QStringLiteral("invite-available"));
    left->addWidget(available);
    row->addLayout(left, 1);
    auto* divider = new QWidget;
    divider->setFixedWidth(1);
    // A plain QWidget paints no background of its own; with this set it fills itself with the
    // palette's Window colour, which makes the line visible.
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, Theme::outline);
    divider->setPalette(dp);
    row->addWidget(divider);
    auto* right = new QGridLayout;
    right->setHorizontalSpacing(12);
    right->setVerticalSpacing(8);
    const char* keys[] = {"invite-pending", "invite-total"};
    // Row 0 is the pending commission and row 1 the total, each with the caption on the left and
    // the figure at the right edge.
    for (int i = 0; i < 2; ++i) {
        auto* name = kit::textLabel(QString(), 12, Theme::muted);
        name->setObjectName(QString::fromLatin1(keys[i]) + QStringLiteral("-label"));
        auto* value = kit::textLabel(QString(), 15, Theme::text, QFont::DemiBold);
        value->setObjectName(QString::fromLatin1(keys[i]));
        right->addWidget(name, i, 0);
        right->addWidget(value, i, 1, Qt::AlignRight);
    }
    row->addLayout(right);
    column->addWidget(first);

    // Without the glow this card needs no room around its face and has no margins of its own.
    auto* second = new BreathCard(breathing_, false, cards_);
    auto* items = new QHBoxLayout(second);
    items->setContentsMargins(18, 14, 18, 14);
    const struct {
        AppIcon icon;
        const char* key;
    } parts[] = {{AppIcon::group, "invite-registered"}, {AppIcon::percent, "invite-rate"}};
    for (const auto& part : parts) {
        auto* item = new QHBoxLayout;
        item->setSpacing(10);
        item->addWidget(kit::iconLabel(part.icon, 22, Theme::gold, 2.0, kit::IconFit::scaled));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* value = kit::textLabel(QString(), 18, Theme::lightGold, QFont::Bold);
        value->setObjectName(QString::fromLatin1(part.key));
        auto* name = kit::textLabel(QString(), 12, Theme::muted);
        name->setObjectName(QString::fromLatin1(part.key) + QStringLiteral("-label"));
        texts->addWidget(value);
        texts->addWidget(name);
        item->addLayout(texts, 1);
        items->addLayout(item, 1);
    }
    // These 12 pixels bring the sides of the second card in line with the face of the first, which
    // is inset by its own margins.
    auto* secondRow = new QHBoxLayout;
    secondRow->setContentsMargins(12, 0, 12, 0);
    secondRow->addWidget(second);
    column->addLayout(secondRow);
    return cards_;
}

// Brings the page to the controller's present state and language. It may run at any time and any
// number of times: fixed labels are overwritten and rows are built anew. Titles, captions and the
// button come first because they are needed without data; the figures and rows follow once there
// is some.
void InviteScreen::refresh()
{
    const InviteController& c = *controller_;
    bar()->setTitle(msg(this, &AppLocalizations::inviteTitle, QStringLiteral("Invite Management")));
    stack_->showState(c.waiting(), c.failure().has_value());
    if (auto* retry = findChild<TextButton*>(QStringLiteral("invite-retry")))
        retry->setLabel(msg(this, &AppLocalizations::inviteRetry, QStringLiteral("Retry")));
    if (c.failure()) {
        const QString prefix = LocaleController::isZh() ? QStringLiteral("加载邀请数据失败")
                                                        : QStringLiteral("Failed to load invite data");
        failure_->setText(prefix + QStringLiteral(": ") + *c.failure());
    }
    // Looks the label up by its object name on each call; a name that is not found is passed over
    // silently.
    auto set = [this](const char* key, const QString& text) {
        if (auto* l = findChild<QLabel*>(QString::fromLatin1(key)))
            l->setText(text);
    };
    set("invite-available-label", msg(this, &AppLocalizations::inviteAvailableCommission, l10n::tr(u"可用佣金")));
    set("invite-pending-label", msg(this, &AppLocalizations::invitePendingCommission, QStringLiteral("Pending")));
    set("invite-total-label", msg(this, &AppLocalizations::inviteTotalCommission, QStringLiteral("Total")));
    set("invite-registered-label", msg(this, &AppLocalizations::inviteRegisteredUsers, QStringLiteral("Users")));
    set("invite-rate-label", msg(this, &AppLocalizations::inviteCommissionRate, QStringLiteral("Rate")));
    set("invite-codes-header", msg(this, &AppLocalizations::inviteMyCode, QStringLiteral("My Invite Code")));
    set("invite-history-header", msg(this, &AppLocalizations::inviteHistory, QStringLiteral("Invite History")));
    generate_->setLabel(msg(this, &AppLocalizations::inviteGenerate, QStringLiteral("Generate Code")));
    generate_->setBusy(c.generating());
    // An empty callback takes the press away while a code is being made. generateCode() emits
    // changed() when it starts and again when the request has ended, so this line runs both times
    // and the handler comes back after a failure too.
    generate_->setOnTap(c.generating() ? TvTap::Callback() : TvTap::Callback([this] {
        async::fireAndForget(controller_->generateCode(), QStringLiteral("[Invite]"));
    }));
    // A failed load drops the data, so the page ends here and the old rows stay behind the failure
    // page until a later load succeeds.
    if (!c.data())
        return;
    const InviteStat& s = c.data()->stat();
    // The panel sends these in fen. A figure no panel can mean shows "—" and is logged once.
    const auto unsound = [](const char* what, const QString& value) {
        soundfigures::logOnce(u"[Invite]",
            QStringLiteral("%1 out of range in the invite answer: %2").arg(QString::fromLatin1(what), value));
        return QStringLiteral("\u2014");
    };
    // Finiteness is tested before toInt(), because NaN and infinity have no integer value. An
    // amount of 150 shows as "¥1.50"; one out of range goes to the log as the panel sent it.
    const auto amount = [&](const char* what, const Number& n) {
        if (std::isfinite(n.toDouble()) && soundfigures::isAmount(n.toInt()))
            return QStringLiteral("¥") + fen(n.toInt());
        return unsound(what, n.toString());
    };
    set("invite-available", amount("Available commission", s.availableCommission()));
    set("invite-pending", amount("Pending commission", s.pendingCommission()));
    set("invite-total", amount("Total commission", s.totalCommission()));
    set("invite-registered",
        s.registeredCount() >= 0 && s.registeredCount() <= soundfigures::largest
            ? QString::number(s.registeredCount())
            : unsound("Registered users", QString::number(s.registeredCount())));
    set("invite-rate",
        soundfigures::isPercent(s.commissionRate().toDouble())
            ? s.commissionRate().toString() + u'%'
            : unsound("Commission rate", s.commissionRate().toString()));

    // Rows are not matched with the earlier ones: each refresh clears them and builds them again,
    // even when just the busy state changed. No pointer to a row or its buttons may be kept beyond
    // this call.
    kit::clearLayout(codes_);
    const QList<InviteCode>& codes = c.data()->codes();
    if (codes.isEmpty()) {
        QLabel* none = kit::textLabel(
            msg(this, &AppLocalizations::inviteNoData, QStringLiteral("No invite codes")), 13, Theme::muted);
        none->setAlignment(Qt::AlignCenter);
        none->setObjectName(QStringLiteral("invite-no-codes"));
        codes_->addWidget(none);
    }
    for (int i = 0; i < codes.size(); ++i) {
        // A copy, which both buttons' handlers capture: the list it comes from is replaced by the
        // next load.
        const QString code = codes[i].code();
        auto* box = new QWidget;
        box->setAutoFillBackground(true);
        QPalette bp = box->palette();
        bp.setColor(QPalette::Window, Theme::surface);
        box->setPalette(bp);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(16, 10, 8, 10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* codeLabel = kit::textLabel(code, 17, Theme::gold, QFont::Bold);
        // The label's font is read, changed and set again, so the size and weight given above are
        // kept.
        QFont f = codeLabel->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        codeLabel->setFont(f);
        // The number is the row's place in this answer, not a lasting mark of the code: after a
        // reload the same name may belong to another code.
        codeLabel->setObjectName(QStringLiteral("invite-code-%1").arg(i));
        texts->addWidget(codeLabel);
        texts->addWidget(kit::textLabel(msg(this, &AppLocalizations::inviteCreatedAt, QStringLiteral("创建于"))
                + QStringLiteral(": ") + formatDate(codes[i].created_at()),
            12, Theme::muted));
        row->addLayout(texts, 1);
        auto* shareButton = new IconButton(AppIcon::share, l10n::tr(u"分享"),
            [this, code] { async::fireAndForget(share(code), QStringLiteral("[Invite]")); });
        shareButton->setObjectName(QStringLiteral("invite-share-%1").arg(i));
        shareButton->setColour(Theme::gold);
        row->addWidget(shareButton);
        // Copies the bare code, which needs no base address and no waiting; sharing sends a text
        // with the whole link.
        auto* copy = new IconButton(AppIcon::contentCopy, l10n::tr(u"复制"), [this, code] {
            QGuiApplication::clipboard()->setText(code);
            SnackBarHost::of(this)->showMessage(
                msg(this, &AppLocalizations::inviteCopied, l10n::tr(u"已复制到剪贴板")), 4000ms);
        });
        copy->setObjectName(QStringLiteral("invite-copy-%1").arg(i));
        copy->setColour(Theme::gold);
        row->addWidget(copy);
        codes_->addWidget(box);
    }

    // The history is rebuilt in the same way, with its own line for an empty list.
    kit::clearLayout(details_);
    if (c.details().isEmpty()) {
        QLabel* none = kit::textLabel(
            msg(this, &AppLocalizations::inviteNoHistory, QStringLiteral("No records")), 13, Theme::muted);
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 16, 0, 16);
        none->setObjectName(QStringLiteral("invite-no-history"));
        details_->addWidget(none);
    }
    for (int i = 0; i < c.details().size(); ++i) {
        const InviteDetail& d = c.details()[i];
        // These rows are bare layouts, while the codes above are widgets, so clearing details_ has
        // to reach the labels inside nested layouts.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(4, 10, 4, 10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        {
            // A panel that sends no status (v2board's commission log) gets the neutral label.
            const qint64 st = d.hasCommissionStatus() ? d.commission_status() : -1;
            const QString label = st == 0 ? l10n::tr(u"待确认")
                : st == 1                 ? l10n::tr(u"发放中")
                : st == 2                 ? l10n::tr(u"有效")
                : st == 3                 ? l10n::tr(u"无效")
                                          : l10n::tr(u"未知");
            // The same cases as for the label, and the two must change together: status 1 reads
            // "发放中" in blue, status 3 "无效" in the error colour.
            const QColor colour = st == 0 ? Theme::warning
                : st == 1                 ? statusBlue
                : st == 2                 ? Theme::success
                : st == 3                 ? Theme::error
                                          : Theme::muted;
            QLabel* status = kit::textLabel(label, 14, colour, QFont::Bold);
            status->setObjectName(QStringLiteral("invite-status-%1").arg(i));
            texts->addWidget(status);
        }
        texts->addWidget(kit::textLabel(formatDate(d.created_at()), 12, Theme::muted));
        row->addLayout(texts, 1);
        // The sign comes with the figure: a commission taken back reads "-1.50元", never "+-1.50元".
        const qint64 commission = d.commission_balance().toInt();
        // 150 reads "+1.50元" and 0 also gets the plus; for -150 the minus comes from fen() itself.
        const QString figure = commission < 0 ? l10n::trf(u"{v}元", {{"v", fen(commission)}})
                                              : l10n::trf(u"+{v}元", {{"v", fen(commission)}});
        QLabel* amount = kit::textLabel(figure, 15, Theme::lightGold, QFont::DemiBold);
        amount->setObjectName(QStringLiteral("invite-amount-%1").arg(i));
        row->addWidget(amount);
        details_->addLayout(row);
    }
}

// The code comes by value because resolving the base may emit changed(), and the refresh that
// follows clears the row whose button started this.
QCoro::Task<> InviteScreen::share(QString code)
{
    const QPointer<InviteScreen> self(this);
    const std::optional<QString> text = co_await controller_->shareText(code);
    // There is no text when the base could not be resolved, and then nothing is shared.
    if (!self || !text)
        co_return;
    const bool shared = co_await ShareService::instance().shareText(*text);
    // The page may have been closed while the share was running, so it is tested again before it
    // is used to find the message host. The message appears after a successful share by way of the
    // clipboard; other outcomes show none here.
    if (self && shared && ShareService::instance().sharesByClipboard())
        SnackBarHost::of(this)->showMessage(l10n::tr(u"已复制"), 4000ms);
}
