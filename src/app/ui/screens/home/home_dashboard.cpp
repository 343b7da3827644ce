/*
 * Builds the home page and redraws it from one set of values the shell hands in. setValues
 * compares the new values with the old ones, starts or ends the session clock and the exit-address
 * probe, then calls refresh, which rewrites the button, dot, texts and cards from the stored
 * state. Delayed and asynchronous answers carry a generation number, so a late answer from an
 * earlier connection or node is dropped. Taps go back out through the callbacks, or to
 * MotionPolicy for the effects switch. The corner pills sit outside the layout and are placed by
 * hand when the content resizes or the language changes.
 */
#include "ui/screens/home/home_dashboard.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/clock.h"
#include "core/formatters.h"
#include "core/log.h"
#include "engine/v2ray_service.h"
#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "panel/user_data_service.h"
#include "platform/preferences.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/card_paint.h"
#include "ui/kit/colour_fade.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/kit/tv_tap.h"
#include "ui/motion/motion_policy.h"
#include "ui/screens/home/log_notice_dialog.h"
#include "ui/support/bound_task.h"
#include "ui/support/failure_display.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/counter_label.h"
#include "ui/widgets/fade_in_widget.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/toggle_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTask>

// A card of the info row: a round badge (a code or an icon), a label over a value, and a trailing
// icon. Painted in one piece, so the value is cut with an ellipsis in the space it has.
class InfoCard final : public TvTap {
public:
    explicit InfoCard(QWidget* parent = nullptr)
        : TvTap(parent)
    {
        setBorderRadius(18);
        setMinimumHeight(76);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Replaces the whole content at once. The value goes through oneLineText before it is stored,
    // so value(), the accessible name and the painting share one string; value() returns it uncut
    // even when the card paints an ellipsis.
    void set(
        QString label, QString value, QColor valueColour, std::optional<QString> badge, std::optional<AppIcon> trailing)
    {
        label_ = std::move(label);
        value_ = oneLineText(value);
        valueColour_ = valueColour;
        badge_ = std::move(badge);
        trailing_ = trailing;
        // Read out as painted: the label, then the value.
        kit::setAccessibleName(this, label_ + u' ' + value_);
        update();
    }
    QString value() const { return value_; }
    QSize sizeHint() const override { return QSize(230, 76); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The gold is stronger, 0.28 against 0.16, while the card has a tap action, which tells a
        // live card from an inert one.
        kit::paintCard(p, rect(), 18, Theme::withOpacity(Theme::surface, 0.82),
            Theme::withOpacity(Theme::gold, hasAction() ? 0.28 : 0.16));
        // Half a pixel in on each side; the badge, the texts and the trailing icon are measured
        // from this rectangle.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

        const QRectF badge(r.left() + 14, r.center().y() - 18, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::gold, 0.16));
        p.drawEllipse(badge);
        if (badge_) {
            p.setPen(Theme::lightGold);
            p.setFont(AppTheme::dark().font(AppTheme::TextStyle::labelLarge));
            p.drawText(badge, Qt::AlignCenter, *badge_);
        } else {
            // Without a code the globe fills the badge: 8 px off each side of the 36 px circle
            // leaves a 20 px icon.
            AppIcons::paint(p, badge.adjusted(8, 8, -8, -8), AppIcon::publicGlobe, Theme::lightGold);
        }
        // The text takes what the badge and the trailing icon leave. At a width of 230 the badge
        // ends at 50.5, so text starts at 62.5; with a trailing icon it ends at 193.5 and has 131
        // px, without one it has 153 px.
        const qreal textLeft = badge.right() + 12;
        const qreal textRight = r.right() - (trailing_ ? 36 : 14);
        const qreal room = textRight - textLeft;
        const QFont labelFont = AppTheme::dark().font(AppTheme::TextStyle::labelMedium);
        // Shrunk one pixel at a time, down to 12, until the value fits on one line. This is a
        // local copy, so a later, shorter value starts again from the full size.
        QFont valueFont = AppTheme::dark().font(AppTheme::TextStyle::titleSmall);
        // A narrow card (the minimum window, English) takes a smaller type, then a second line,
        // before the value is cut.
        while (QFontMetricsF(valueFont).horizontalAdvance(value_) > room && valueFont.pixelSize() > 12)
            valueFont.setPixelSize(valueFont.pixelSize() - 1);
        const QFontMetricsF valueMetrics(valueFont);
        // The box allowed for a wrapped value. The extra pixel keeps rounding in the font metrics
        // from rejecting a text that does fit on two lines.
        const QRectF twoLines(textLeft, 0, room, 2 * valueMetrics.lineSpacing() + 1);
        const QRectF wrapped = valueMetrics.boundingRect(twoLines, Qt::TextWordWrap, value_);
        // Wrapping needs three things: the value is still too wide at the reduced size, it fits in
        // two lines, and no single word is wider than the room. A long name without a break fails
        // the last test and is cut with an ellipsis on one line instead.
        const bool wrap = valueMetrics.horizontalAdvance(value_) > room && wrapped.height() <= twoLines.height()
            && wrapped.width() <= room + 0.5;
        // A wrapped value moves the label up 6 px and starts 28 px below the top instead of 36, to
        // make room for the second line in a card of fixed height.
        const qreal labelTop = wrap ? r.top() + 8 : r.top() + 14;
        p.setFont(labelFont);
        p.setPen(Theme::muted);
        p.drawText(QRectF(textLeft, labelTop, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(labelFont).elidedText(label_, Qt::ElideRight, room));
        p.setFont(valueFont);
        p.setPen(valueColour_);
        if (wrap)
            p.drawText(twoLines.translated(0, labelTop + 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, value_);
        else
            p.drawText(QRectF(textLeft, r.top() + 36, room, 26), Qt::AlignLeft | Qt::AlignVCenter,
                valueMetrics.elidedText(value_, Qt::ElideRight, room));
        // The icon starts 30 px from the right edge and the text stops at 36, which leaves 6 px
        // between them.
        if (trailing_)
            AppIcons::paint(p, QRectF(r.right() - 30, r.center().y() - 9, 18, 18), *trailing_, Theme::muted);
    }

private:
    QString label_;
    QString value_;
    QColor valueColour_ = Theme::text;
    // Empty means the globe is painted in the badge.
    std::optional<QString> badge_;
    // Empty also gives the text 22 px more room, since the right inset drops from 36 to 14.
    std::optional<AppIcon> trailing_;
};

// The round state dot, glowing in its own colour; a new colour comes in over 450 ms.
class HomeDashboard::StateDot final : public QWidget {
public:
    explicit StateDot(QWidget* parent)
        : QWidget(parent)
        , fade_(new kit::ColourFade(this, std::chrono::milliseconds(450)))
    {
        setFixedSize(18, 18);
        // The fade is tied to the dot's visibility, so it does not run for a dot nobody sees.
        kit::pauseWhileHidden(this, fade_);
    }
    void setColour(QColor colour) { fade_->setTarget(colour); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // The colour at this moment of the fade, not its target; glow and core both use it, so
        // they change together.
        const QColor& colour = fade_->shown();
        // The glow's radius of 9 fills the 18 px widget exactly; a larger one would be clipped at
        // the edges.
        QRadialGradient glow(c, 9);
        glow.setColorAt(0, Theme::withOpacity(colour, 0.7));
        glow.setColorAt(1, Theme::withOpacity(colour, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 9, 9);
        p.setBrush(colour);
        p.drawEllipse(c, 4, 4);
    }

private:
    kit::ColourFade* fade_;
};

namespace {

// The line a failed pop-up notice check leaves in the log, whether the fetch or the showing failed.
QString noticeFailureLeadIn()
{
    return QStringLiteral("Fetching notice failed: ");
}

// Looked up again on each call instead of being kept, because the result depends on where the
// widget sits. The callers pass it to msg together with a fallback text.
const AppLocalizations* messagesFor(const QWidget* w)
{
    return AppLocalizations::of(w);
}

// A pill holding its content, for the corner controls.
class Pill final : public QWidget {
public:
    explicit Pill(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, so that the 1 px outline lies within the widget. The corner radius is
        // half of this height, which makes the ends half circles.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Theme::withOpacity(Theme::gold, 0.3), 1));
        p.setBrush(Theme::withOpacity(Theme::surface, 0.8));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

} // namespace

// content_ must stay declared before button_ and dot_ in the class: members are initialised in
// declaration order and both take it as their parent. The widgets made without a parent get one
// when they are added to a layout.
HomeDashboard::HomeDashboard(QWidget* parent)
    : QWidget(parent)
    , sessionTicker_(new QTimer(this))
    , content_(new QWidget)
    , button_(new ShieldCoreV15(220, content_))
    , dot_(new StateDot(content_))
    , state_(new StyledLabel(AppTheme::TextStyle::titleMedium))
    , session_(new CounterLabel(AppTheme::TextStyle::titleLarge))
    , status_(new StyledLabel(AppTheme::TextStyle::bodyMedium))
    , nodeCard_(new InfoCard)
    , ipCard_(new InfoCard)
{
    setObjectName(QStringLiteral("home-dashboard"));
    // The page comes in once, sliding up from below as it fades in.
    entrance_ = new FadeInWidget(content_, std::chrono::milliseconds(200), std::chrono::milliseconds(800),
        QEasingCurve::OutCubic, QPointF(0, 30));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(entrance_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    // This stretch and the one at the end of the column share the spare height, which centres the
    // group vertically.
    column->addStretch(1);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    auto* stateRow = new QHBoxLayout;
    stateRow->setSpacing(6);
    stateRow->addStretch(1);
    stateRow->addWidget(dot_);
    stateRow->addWidget(state_);
    stateRow->addStretch(1);
    column->addLayout(stateRow);
    session_->setAlignment(Qt::AlignHCenter);
    // Its line is kept while disconnected, so that nothing moves when the counter appears.
    QSizePolicy keep = session_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    session_->setSizePolicy(keep);
    session_->setText(sessionDurationText(0));
    column->addWidget(session_, 0, Qt::AlignHCenter);
    status_->setObjectName(QStringLiteral("home-status-slot"));
    // A fixed height, so that a status line coming or going does not move the cards below it.
    status_->setFixedHeight(26);
    status_->setAlignment(Qt::AlignCenter);
    // The text's own width is ignored, so a long error cannot widen the page; refresh cuts it to
    // the page's width.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(status_);
    auto* infoHolder = new QWidget;
    infoHolder->setMaximumWidth(480);
    auto* info = kit::flushRow(infoHolder, 12);
    info->addWidget(nodeCard_, 1);
    info->addWidget(ipCard_, 1);
    column->addWidget(infoHolder, 0, Qt::AlignHCenter);
    // Together with the maximum above this fixes the pair of cards at 480 px, whatever their
    // contents; the equal stretches divide it.
    infoHolder->setMinimumWidth(480);
    column->addStretch(1);
    nodeCard_->setObjectName(QStringLiteral("home-node-card"));
    ipCard_->setObjectName(QStringLiteral("home-ip-card"));

    // The corners: proxy settings at the top, motion effects at the bottom.
    auto* settingsPill = new Pill(content_);
    auto* settingsRow = new QHBoxLayout(settingsPill);
    settingsRow->setContentsMargins(14, 6, 16, 6);
    settingsRow->setSpacing(6);
    auto* tune = new QLabel;
    tune->setPixmap(AppIcons::pixmap(AppIcon::tune, 18, Theme::lightGold, devicePixelRatioF()));
    settingsLabel_ = new StyledLabel(AppTheme::TextStyle::labelLarge);
    settingsRow->addWidget(tune);
    settingsRow->addWidget(settingsLabel_);
    // A child of content_ but not in its layout: placeCorners gives it its size and position.
    settings_ = new TvTap(settingsPill, content_);
    settings_->setObjectName(QStringLiteral("home-proxy-settings"));
    settings_->setBorderRadius(18);
    // The callback is looked up at the tap, so the shell may set or replace it after construction.
    settings_->setOnTap([this] {
        if (onProxySettings_)
            onProxySettings_();
    });

    effects_ = new Pill(content_);
    auto* effectsRow = new QHBoxLayout(effects_);
    effectsRow->setContentsMargins(14, 4, 8, 4);
    effectsRow->setSpacing(4);
    effectsLabel_ = new StyledLabel(AppTheme::TextStyle::labelLarge);
    effectsLabelTap_ = new TvTap(effectsLabel_, effects_);
    effectsSwitch_ = new ToggleSwitch(MotionPolicy::instance().effectsEnabled(), effects_);
    effectsSwitch_->setScale(0.85);
    effectsSwitch_->setObjectName(QStringLiteral("home-effects-switch"));
    effectsRow->addWidget(effectsLabelTap_);
    effectsRow->addWidget(effectsSwitch_);
    // The label and the switch both write to MotionPolicy and leave the display to its signal
    // below, so a change made elsewhere shows here too.
    effectsLabelTap_->setOnTap(
        [] { MotionPolicy::instance().setEffectsEnabled(!MotionPolicy::instance().effectsEnabled()); });
    connect(
        effectsSwitch_, &ToggleSwitch::clicked, this, [](bool on) { MotionPolicy::instance().setEffectsEnabled(on); });
    connect(&MotionPolicy::instance(), &MotionPolicy::effectsEnabledChanged, this, [this](bool on) {
        effectsSwitch_->setChecked(on);
        effectsLabel_->setColour(on ? Theme::lightGold : Theme::withOpacity(Qt::white, 0.6));
    });
    // The signal reports changes, so the colour for the current setting has to be set once by
    // hand.
    effectsLabel_->setColour(
        MotionPolicy::instance().effectsEnabled() ? Theme::lightGold : Theme::withOpacity(Qt::white, 0.6));

    sessionTicker_->setInterval(1000);
    // A tick changes the counter alone: nothing else on the page follows the clock.
    connect(sessionTicker_, &QTimer::timeout, this, [this] {
        if (sessionLive())
            session_->setText(sessionDurationText(sessionSeconds()));
    });

    // The corners follow the content's size; only once they exist.
    content_->installEventFilter(this);
    // Must come last: it fills in the texts, then runs refresh and placeCorners, which use the
    // cards and both corner pills.
    retranslate();
}

HomeDashboard::~HomeDashboard() = default;

// With pop-ups 6 and 7, a plain notice 9 and lastSeen 5 the result is 7. Once lastSeen is 7
// nothing is returned, and 6 no longer qualifies even if it was never shown.
std::optional<Notice> HomeDashboard::popupToShow(const QList<Notice>& notices, qint64 lastSeen)
{
    std::optional<Notice> chosen;
    for (const Notice& n : notices)
        if (n.isPopup() && (!chosen || n.id() > chosen->id()))
            chosen = n;
    if (!chosen || chosen->id() <= lastSeen)
        return std::nullopt;
    return chosen;
}

void HomeDashboard::scheduleNoticeCheck(QList<Notice> notices)
{
    // The flag is shared with scheduleNoticeFetch and is not reset, so the first call to either
    // wins and a later list is ignored.
    if (noticeScheduled_)
        return;
    noticeScheduled_ = true;
    // The page is the timer's context object: if it is destroyed within the second, the check does
    // not run.
    QTimer::singleShot(1000, this, [this, notices = std::move(notices)] { checkNotice(notices); });
}

void HomeDashboard::scheduleNoticeFetch()
{
    if (noticeScheduled_)
        return;
    // Set before the fetch starts, so a failed fetch still counts as this page's one check.
    noticeScheduled_ = true;
    // A failed fetch ends the check with the check's own line in the log.
    ui::runBound(
        this, settleAs(QString(), noticeFailureLeadIn(), UserDataService::instance().getNotices()),
        [this](CallResult<QList<Notice>> fetched) {
            if (!fetched)
                return;
            // The second counts from the arrival of the notices, not from the call.
            QTimer::singleShot(1000, this, [this, notices = *fetched] { checkNotice(notices); });
        },
        FailureDisplay::nothing());
}

void HomeDashboard::checkNotice(const QList<Notice>& list)
{
    QPointer<HomeDashboard> self(this);
    // The lambda captures nothing and takes its data as parameters by value, because those are
    // copied into the coroutine's frame. Captures would live in `run`, which is gone when this
    // function returns while the dialog may still be open.
    auto run = [](QPointer<HomeDashboard> self, QList<Notice> notices) -> QCoro::Task<> {
        // Read when the check runs, not when it was scheduled; with nothing stored it is 0, so a
        // pop-up with any positive id counts as new.
        const qint64 seen
            = Preferences::instance().getInt(QString::fromLatin1(LogNoticeDialog::seenPreferenceKey)).value_or(0);
        const std::optional<Notice> notice = popupToShow(notices, seen);
        if (!notice || !self)
            co_return;
        OverlayHost* host = OverlayHost::of(self);
        if (!host)
            co_return;
        OverlayOptions options;
        options.barrier = QColor(0, 0, 0, 128);
        options.dismissible = false;
        options.barrierLabel = l10n::tr(u"关闭");
        options.transition = PageTransition::fadeScale(0.8, std::chrono::milliseconds(500), QEasingCurve::OutBack);
        co_await host->open(new LogNoticeDialog(*notice), options);
    };
    (void)settleAs(QString(), noticeFailureLeadIn(), run(self, list));
}

void HomeDashboard::setValues(Values values)
{
    // The old state has to be read before values_ is replaced, as the branches below work on the
    // difference. A disconnect in progress has isConnected false but holdsSession true, so the
    // session stays live and neither counter nor address is touched; they are dropped when both
    // are false. A new connection that also brings a new node takes the first branch alone and
    // probes once.
    const bool wasLive = sessionLive();
    const std::optional<QString> oldNode = values_.nodeName;
    values_ = std::move(values);
    const bool live = sessionLive();
    if (!wasLive && live) {
        // Set before refresh below, which reads it to show the counter from zero.
        sessionStartMs_ = Clock::msSinceEpoch();
        startSessionTicker();
        scheduleIpFetch();
    } else if (wasLive && !live) {
        sessionStartMs_.reset();
        stopSessionTicker();
        // Makes a waiting or running probe stale, so its answer cannot put an address on a
        // disconnected page.
        ++ipGeneration_;
        exitIp_.reset();
        ipLoading_ = false;
    } else if (values_.isConnected && oldNode != values_.nodeName) {
        scheduleIpFetch();
    }
    refresh();
}

void HomeDashboard::startSessionTicker()
{
    // Starting a running QTimer again would restart its interval and delay the next tick.
    if (!sessionTicker_->isActive())
        sessionTicker_->start();
}

void HomeDashboard::stopSessionTicker()
{
    sessionTicker_->stop();
}

// Whole seconds, rounded down: 59,999 ms gives 59. Without a session it is 0.
qint64 HomeDashboard::sessionSeconds() const
{
    return sessionStartMs_ ? (Clock::msSinceEpoch() - *sessionStartMs_) / 1000 : 0;
}

QString HomeDashboard::sessionDurationText(qint64 seconds)
{
    // A clock set back during a session gives a negative count, which is shown as zero.
    seconds = std::max<qint64>(0, seconds);
    auto two = [](qint64 v) { return QString::number(v).rightJustified(2, u'0'); };
    // 3725 gives 01:02:05. Hours are not wrapped into days, and from 100 on they take a third
    // digit: 360000 gives 100:00:00.
    return two(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60);
}

std::optional<QString> HomeDashboard::nodeCode(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    // Skips everything up to the first ASCII letter, then wants exactly two letters in a row. "01
    // sg-2" gives SG; "Tokyo" gives nothing, because a third letter follows and the skipped part
    // cannot contain letters. The card then shows the globe.
    static const QRegularExpression code(QStringLiteral("^[^A-Za-z]*([A-Za-z]{2})(?![A-Za-z])"));
    const QRegularExpressionMatch m = code.match(*name);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toUpper();
}

// Waits 900 ms before probing. Each call takes a new generation, so of several node changes within
// that time the last one alone leads to a probe. It does not redraw; setValues does so afterwards.
void HomeDashboard::scheduleIpFetch()
{
    const int g = ++ipGeneration_;
    ipLoading_ = true;
    exitIp_.reset();
    QPointer<HomeDashboard> self(this);
    QTimer::singleShot(900, this, [self, g] {
        if (self && self->ipGeneration_ == g && self->sessionLive())
            self->fetchIp(g);
    });
}

void HomeDashboard::fetchIp(std::optional<int> generation)
{
    // The delayed call passes the generation it was scheduled with; a tap on the card passes none
    // and takes a new one, which makes earlier probes stale.
    const int g = generation ? *generation : ++ipGeneration_;
    ipLoading_ = true;
    // Shows the loading text at once and, as ipLoading_ is set, removes the card's tap, so a
    // second tap cannot start another probe.
    refresh();
    const V2rayService& engine = V2rayService::instance();
    QPointer<HomeDashboard> self(this);
    QCoro::connect(ExitAddressProbe::probe(engine.httpPort(), engine.tunEnabled(), probeOptions_), this,
        [self, g](const std::optional<QString>& found) {
            // If probe 4 is still out when a node change raises the generation to 5, the answer to
            // 4 is ignored and the loading state is left to probe 5.
            if (!self || self->ipGeneration_ != g)
                return;
            self->ipLoading_ = false;
            // An empty answer is stored as it is; with loading over, refresh shows it as a
            // failure.
            self->exitIp_ = found;
            self->refresh();
        });
}

QString HomeDashboard::stateLabel() const
{
    return state_->text();
}
// The text as cut to the page's width, so a long status may end in an ellipsis.
QString HomeDashboard::statusSlotText() const
{
    return status_->text();
}
// isVisible also needs the parents to be shown, so a page not on screen gives an empty text even
// during a session.
QString HomeDashboard::sessionText() const
{
    return session_->isVisible() ? session_->text() : QString();
}
// The card's value, which may be a waiting, loading or failure text instead of an address.
QString HomeDashboard::exitAddressText() const
{
    return ipCard_->value();
}

// Redraws from the stored state and can be called at any time. Connected wins over busy for the
// look, but busy still takes away the taps on the button and the node card.
void HomeDashboard::refresh()
{
    const AppLocalizations* m = messagesFor(this);
    const bool connected = values_.isConnected;
    const bool busy = values_.isBusy;
    button_->setState(connected ? ShieldCoreState::connected
            : busy              ? ShieldCoreState::connecting
                                : ShieldCoreState::disconnected);
    if (busy)
        button_->setTapHandler({});
    else
        button_->setTapHandler([this] {
            if (onToggle_)
                onToggle_();
        });

    QString label;
    QColor dotColour;
    QColor labelColour;
    if (connected) {
        label = msg(m, &AppLocalizations::connected, l10n::tr(u"已连接"));
        dotColour = QColor::fromRgba(0xFFFFD66B);
        labelColour = QColor::fromRgba(0xFFFFE9A8);
    } else if (busy) {
        label = l10n::tr(u"连接中…");
        dotColour = QColor::fromRgba(0xFFF6C858);
        labelColour = QColor::fromRgba(0xFFF6D277);
    } else {
        label = msg(m, &AppLocalizations::disconnected, l10n::tr(u"未连接"));
        dotColour = QColor::fromRgba(0xFF7B8596);
        labelColour = QColor::fromRgba(0xFFE2E7F0);
    }
    state_->setText(label);
    state_->setColour(labelColour);
    dot_->setColour(dotColour);
    kit::setAccessibleName(button_, label);
    button_->setAccessibleBusy(busy);
    // The button stays enabled while busy; the empty tap handler above is what stops a second
    // toggle.
    button_->setEnabled(true);

    const bool live = sessionLive();
    session_->setVisible(live);
    if (live) {
        session_->setText(sessionDurationText(sessionSeconds()));
        session_->setColour(Theme::lightGold);
    }

    // Progress and error lines only: idle and connected leave the slot empty.
    const QString idle = msg(m, &AppLocalizations::disconnected, l10n::tr(u"已断开"));
    // The plain "disconnected" word is filtered out in the current language and in the default
    // text, since the state label already says it.
    const QString& text = values_.statusText;
    const bool showStatus
        = (!connected || values_.disconnectFailed) && !text.isEmpty() && text != idle && text != l10n::tr(u"已断开");
    status_->setText(showStatus ? oneLineText(text) : QString());
    status_->setColour(busy ? Theme::gold : Theme::muted);
    // The 48 px are the side margins of 24 each: a page 800 wide gives 752. The floor of 80 covers
    // a page that has no real width yet.
    if (showStatus)
        status_->setText(
            QFontMetrics(status_->font()).elidedText(oneLineText(text), Qt::ElideRight, std::max(80, width() - 48)));

    const std::optional<QString>& node = values_.nodeName;
    nodeCard_->set(l10n::tr(u"当前节点"), node ? *node : l10n::tr(u"点击选择节点"), node ? Theme::text : Theme::muted,
        nodeCode(node), AppIcon::chevronRight);
    if (busy)
        nodeCard_->setOnTap({});
    else
        nodeCard_->setOnTap([this] {
            if (onPickNode_)
                onPickNode_();
        });

    QString ip;
    QColor ipColour = Theme::muted;
    // The order matters: a running probe hides an older address or failure, and an empty exitIp_
    // means failure once nothing is loading.
    if (!live)
        ip = l10n::tr(u"连接后显示");
    else if (ipLoading_)
        ip = l10n::tr(u"获取中…");
    else if (!exitIp_) {
        ip = l10n::tr(u"获取失败 · 点击重试");
        ipColour = QColor::fromRgba(0xFFFF9F43);
    } else {
        ip = *exitIp_;
        ipColour = Theme::text;
    }
    // Offered after a success as well as after a failure, so a tap can refresh a known address. A
    // session held during a disconnect keeps its address but has no retry.
    const bool retry = connected && !ipLoading_;
    ipCard_->set(l10n::tr(u"当前IP"), ip, ipColour, std::nullopt,
        retry ? std::optional<AppIcon>(AppIcon::refresh) : std::nullopt);
    if (retry)
        ipCard_->setOnTap([this] { fetchIp(); });
    else
        ipCard_->setOnTap({});
}

void HomeDashboard::retranslate()
{
    const AppLocalizations* m = messagesFor(this);
    const QString settings = msg(m, &AppLocalizations::proxySettings, l10n::tr(u"代理设置"));
    settingsLabel_->setText(settings);
    settings_->setToolTip(settings);
    kit::setAccessibleName(settings_, settings);
    effectsLabel_->setText(l10n::tr(u"动态效果"));
    kit::setAccessibleName(effectsSwitch_, effectsLabel_->text());
    refresh();
    // After the texts, because the pills' sizes depend on them.
    placeCorners();
}

void HomeDashboard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

bool HomeDashboard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::Resize)
        placeCorners();
    return QWidget::eventFilter(watched, event);
}

// Sizes each pill to its text and pins it 20 px from the right edge and 16 px from the top or
// bottom.
void HomeDashboard::placeCorners()
{
    settings_->adjustSize();
    settings_->move(content_->width() - settings_->width() - 20, 16);
    effects_->adjustSize();
    effects_->move(content_->width() - effects_->width() - 20, content_->height() - effects_->height() - 16);
    // The column ends above the bottom corner's pill, so that the cards never run under it.
    if (auto* column = qobject_cast<QVBoxLayout*>(content_->layout())) {
        // A pill 40 px high gives 64: its height, the 16 px below it and a gap of 8.
        const int bottom = effects_->height() + 16 + 8;
        // Set when it differs, so an ordinary resize does not invalidate the layout again.
        if (column->contentsMargins().bottom() != bottom)
            column->setContentsMargins(24, 24, 24, bottom);
    }
    // The pills share their parent with the column's widgets, so they are lifted above them to
    // stay visible and tappable.
    settings_->raise();
    effects_->raise();
}

void HomeDashboard::showEvent(QShowEvent* event)
{
    // The message set is there once the widget is inside the window.
    retranslate();
    QWidget::showEvent(event);
}
