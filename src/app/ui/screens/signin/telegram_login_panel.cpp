/*
 * Draws the state of a TgLoginController and turns two buttons into calls on it. The constructor
 * builds the widgets, connects the controller's changed signal to refresh() and starts the first
 * session. refresh() sets what is visible, which button stands out and what each one does, and
 * ends in retranslate(), which writes the texts. Opening the bot runs as its own task, open(),
 * which reports back through openError_ and another refresh().
 */
#include "ui/screens/signin/telegram_login_panel.h"

#include "core/async.h"
#include "l10n/tr.h"
#include "panel/v2board_api.h"
#include "platform/url_launcher.h"
#include "ui/screens/signin/auth_controller.h"
#include "ui/support/link_opening.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/styled_label.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Wraps the plain handler as a task, the form in which the controller is given it. The handler is
// taken by value, so the task has its own copy, and an empty one is skipped.
QCoro::Task<> runCallback(std::function<void()> callback)
{
    if (callback)
        callback();
    co_return;
}

// The states in which the panel offers a refresh as the main step. approved is not among them, so
// refresh() treats it as busy.
bool sessionEnded(TgLoginState state)
{
    return state == TgLoginState::expired || state == TgLoginState::rejected || state == TgLoginState::error;
}

QCoro::Task<bool> launch(QUrl url)
{
    const bool opened = co_await UrlLauncher::instance().open(url);
    co_return opened;
}

} // namespace

// Tries the app address first, if the session has one, and the bot's web address only when that
// did not open. The session is taken by value because it is read again after the first wait.
QCoro::Task<bool> defaultTgUrlOpener(TgLoginSession session)
{
    if (const std::optional<QUrl> app = session.appUri()) {
        const bool opened = co_await launch(*app);
        if (opened)
            co_return true;
    }
    const bool opened = co_await launch(QUrl(session.botUrl()));
    co_return opened;
}

TelegramLoginPanel::TelegramLoginPanel(TgLoginPlatform platform, std::function<void()> onSuccess, QWidget* parent)
    : TelegramLoginPanel(platform, std::move(onSuccess), {}, parent)
{
}

TelegramLoginPanel::TelegramLoginPanel(
    TgLoginPlatform platform, std::function<void()> onSuccess, TgLoginController::TimerFactory timers, QWidget* parent)
    : QWidget(parent)
    , platform_(platform)
{
    setObjectName(QStringLiteral("tg-login-panel"));
    // The sign-in goes to the owner's handler even when this panel is gone by then.
    auto approved = [onSuccess = std::move(onSuccess)] { return runCallback(onSuccess); };
    // An empty factory is not passed on; the controller is then made through its constructor that
    // takes none.
    if (timers)
        controller_ = new TgLoginController(V2BoardApi(ApiConfig()), approved, std::move(timers), this);
    else
        controller_ = new TgLoginController(V2BoardApi(ApiConfig()), approved, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, Spacing::sm, 0, 0);
    column->setSpacing(Spacing::md);

    qr_ = new QrCodeView(this);
    qr_->setObjectName(QStringLiteral("tg-login-qr"));
    column->addWidget(qr_, 0, Qt::AlignHCenter);

    hint_ = new StyledLabel(AppTheme::TextStyle::bodyMedium, {}, Theme::text, this);
    hint_->setObjectName(QStringLiteral("tg-login-hint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    column->addWidget(hint_);

    countdown_ = new StyledLabel(AppTheme::TextStyle::labelLarge, {}, Theme::gold, this);
    countdown_->setObjectName(QStringLiteral("tg-login-countdown"));
    countdown_->setAlignment(Qt::AlignCenter);
    column->addWidget(countdown_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Spacing::md);
    openButton_ = new ActionButton(ActionButton::Kind::primary, {}, {}, this);
    openButton_->setObjectName(QStringLiteral("tg-login-open"));
    openButton_->setIcon(AppIcon::send);
    openButton_->setBordered(true);
    openButton_->setBorderRadius(14);
    refreshButton_ = new ActionButton(ActionButton::Kind::secondary, {}, {}, this);
    refreshButton_->setObjectName(QStringLiteral("tg-login-refresh"));
    refreshButton_->setIcon(AppIcon::refresh);
    refreshButton_->setBordered(true);
    refreshButton_->setBorderRadius(14);
    buttons->addStretch(1);
    buttons->addWidget(openButton_);
    buttons->addWidget(refreshButton_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    openErrorLine_ = new StyledLabel(AppTheme::TextStyle::bodySmall, {}, Theme::darkGold, this);
    openErrorLine_->setObjectName(QStringLiteral("tg-login-open-error"));
    openErrorLine_->setAlignment(Qt::AlignCenter);
    openErrorLine_->setWordWrap(true);
    column->addWidget(openErrorLine_);
    networkLine_ = new StyledLabel(AppTheme::TextStyle::bodySmall, {}, Theme::muted, this);
    networkLine_->setObjectName(QStringLiteral("tg-login-network"));
    networkLine_->setAlignment(Qt::AlignCenter);
    column->addWidget(networkLine_);

    connect(controller_, &TgLoginController::changed, this, &TelegramLoginPanel::refresh);
    // The user may have left to confirm in Telegram, so the controller is resumed as soon as the
    // application is active again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            controller_->resume();
    });
    // Draws the starting state by hand, without waiting for a first changed signal. It comes after
    // the connection and before start(), so the changes that start() signals are drawn too.
    refresh();
    async::fireAndForget(controller_->start(), QStringLiteral("[TgLogin]"));
}

TelegramLoginPanel::~TelegramLoginPanel()
{
    // Disconnected first, so that a change signalled during dispose() cannot call refresh() on a
    // panel that is being destroyed.
    controller_->disconnect(this);
    controller_->dispose();
}

// Pads minutes and seconds to two digits: 125 gives 125 / 60 = 2 and 125 % 60 = 5, so 02:05. A
// negative count reads 00:00, and minutes do not roll over into hours, so 3600 reads 60:00.
QString TelegramLoginPanel::countdownText(int seconds)
{
    seconds = std::max(seconds, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

void TelegramLoginPanel::refresh()
{
    const TgLoginState state = controller_->state();
    const bool pending = state == TgLoginState::pending;
    const bool ended = sessionEnded(state);

    // The code while a session waits; a spinner while one is made or signs in; else a refresh symbol.
    if (pending && controller_->session()) {
        qr_->setText(controller_->session()->botUrl());
    } else {
        qr_->setText(QString());
        const bool busy = !ended;
        // placeholderFor_ remembers which placeholder was set last, with loading standing for the
        // busy states and expired for the ended ones. Repeated refreshes therefore keep the same
        // spinner instead of starting a new one, and going from expired to rejected keeps the
        // symbol.
        if (placeholderFor_ != (busy ? TgLoginState::loading : TgLoginState::expired)) {
            placeholderFor_ = busy ? TgLoginState::loading : TgLoginState::expired;
            if (busy) {
                qr_->setPlaceholder(new Spinner(36, Theme::darkGold));
            } else {
                auto* symbol = new QLabel;
                symbol->setPixmap(
                    AppIcons::pixmap(AppIcon::refresh, 72, QColor(0x9E, 0x9E, 0x9E), devicePixelRatioF()));
                qr_->setPlaceholder(symbol);
            }
        }
    }

    hint_->setColour(ended ? Theme::darkGold : Theme::text);
    countdown_->setVisible(pending);
    openErrorLine_->setVisible(pending && openError_.has_value());
    networkLine_->setVisible(pending && controller_->networkIssue());

    // The emphasis moves to the button that leads on: opening Telegram normally, refreshing once
    // the session has ended.
    openButton_->setKind(ended ? ActionButton::Kind::secondary : ActionButton::Kind::primary);
    openButton_->setLightRing(!ended);
    refreshButton_->setKind(ended ? ActionButton::Kind::primary : ActionButton::Kind::secondary);
    refreshButton_->setLightRing(ended);
    // Outside pending the button gets an empty action, since there is no waiting session to open.
    if (pending)
        openButton_->setAction([this] { async::fireAndForget(open(), QStringLiteral("[TgLogin]")); });
    else
        openButton_->setAction({});
    // Refreshing is held back only while a session is being fetched, so clicks cannot ask for a
    // second one on top of it. While pending it is offered, and calls start() again.
    if (state == TgLoginState::loading)
        refreshButton_->setAction({});
    else
        refreshButton_->setAction([this] { async::fireAndForget(controller_->start(), QStringLiteral("[TgLogin]")); });
    // Comes last because the texts depend on openError_ and the controller's state, just like the
    // settings above.
    retranslate();
}

QCoro::Task<> TelegramLoginPanel::open()
{
    if (!controller_->session())
        co_return;
    QPointer<TelegramLoginPanel> self(this);
    // Copied because the controller may replace or drop its session during the wait, and the
    // address is needed again afterwards if opening fails.
    const TgLoginSession session = *controller_->session();
    const bool opened = co_await defaultTgUrlOpener(session);
    // The panel can be deleted while the opener waits, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    if (opened) {
        openError_.reset();
    } else {
        openError_ = l10n::tr(u"无法打开 Telegram，请用手机 Telegram 扫描二维码");
        // The bot's web address also opens on another device.
        ui::offerUnopenedLink(this, session.botUrl());
    }
    refresh();
}

// Writes the texts from the present state and changes nothing else, so it serves a state change
// and a language change alike.
void TelegramLoginPanel::retranslate()
{
    QString hint;
    switch (controller_->state()) {
    case TgLoginState::idle:
    case TgLoginState::loading:
        hint = l10n::tr(u"正在获取 Telegram 登录链接…");
        break;
    case TgLoginState::pending:
        hint = l10n::tr(u"用手机 Telegram 扫描二维码，或点击「打开 Telegram 授权」，在机器人中点击确认登录");
        break;
    case TgLoginState::approved:
        // An approved sign-in may still not have been kept; the panel then shows AuthController's
        // wording for that case instead of announcing success.
        hint = controller_->signInKept() ? l10n::tr(u"授权成功，正在登录…") : AuthController::signInNotKeptText();
        break;
    case TgLoginState::rejected:
        hint = l10n::tr(u"已在 Telegram 中取消本次登录");
        break;
    case TgLoginState::expired:
        hint = l10n::tr(u"登录链接已过期，请刷新");
        break;
    case TgLoginState::error: {
        // The controller's message goes through the translation lookup as well; a missing or empty
        // one gives the general text.
        const std::optional<QString>& message = controller_->errorMessage();
        hint = message && !message->isEmpty() ? l10n::tr(*message)
                                              : l10n::tr(u"获取 Telegram 登录链接失败，请检查网络后刷新");
        break;
    }
    }
    hint_->setText(hint);
    // Written even while the line is hidden; refresh() decides whether it is seen.
    countdown_->setText(
        l10n::trf(u"{t} 后过期", {{QStringLiteral("t"), countdownText(controller_->remainingSeconds())}}));
    openButton_->setLabel(l10n::tr(u"打开 Telegram 授权"));
    refreshButton_->setLabel(l10n::tr(u"刷新"));
    openErrorLine_->setText(openError_.value_or(QString()));
    networkLine_->setText(l10n::tr(u"网络不稳定，正在重试…"));
}

void TelegramLoginPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}
