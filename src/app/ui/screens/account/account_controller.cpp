#include "ui/screens/account/account_controller.h"

#include "core/async.h"
#include "core/formatters.h"
#include "core/sound_figures.h"
#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "panel/account_profile.h"
#include "panel/api_config.h"
#include "panel/error_text.h"
#include "panel/v2board_api_exception.h"

#include <QPointer>
#include <QtNumeric>

#include <limits>

AccountController::AccountController(UserDataService& userData, int refreshKey, QObject* parent)
    : QObject(parent)
    , userData_(userData)
    , refreshKey_(refreshKey)
{
}

namespace {

QCoro::Task<AccountController::PageData> fetch(UserDataService* userData, bool forceRefresh)
{
    // The token and auth data are read again: another screen may have changed them.
    const ApiConfig config;
    co_await config.refreshAuthCache();
    co_return co_await userData->getAccountPageData(forceRefresh);
}

} // namespace

QCoro::Task<> AccountController::load(bool forceRefresh)
{
    const quint64 mine = ++generation_;
    ++loads_;
    emit changed();
    QPointer<AccountController> self(this);
    CallResult<PageData> answer = co_await settle(QStringLiteral("[Account]"), fetch(&userData_, forceRefresh));
    if (!self)
        co_return;
    --loads_;
    if (mine == generation_) {
        data_ = answer.take();
        failure_ = answer ? std::nullopt : std::optional(failureOf(answer.failure()));
        ++resultSerial_;
    }
    emit changed();
}

QCoro::Task<> AccountController::retry()
{
    reloading_ = true;
    QPointer<AccountController> self(this);
    co_await load(true);
    if (!self)
        co_return;
    reloading_ = false;
    emit changed();
}

void AccountController::setRefreshKey(int key)
{
    if (key == refreshKey_)
        return;
    refreshKey_ = key;
    // Raised after a payment: cached figures from before it would be wrong.
    async::fireAndForget(load(true), QStringLiteral("[Account]"));
}

QCoro::Task<> AccountController::signOut()
{
    const ApiConfig config;
    co_await config.clearAuth();
}

QString AccountController::connectionLabel(const QString& statusText, ShellStatus status, const AppLocalizations* loc)
{
    if (!statusText.trimmed().isEmpty())
        return statusText;
    switch (status) {
    case ShellStatus::connected:
        return msg(loc, &AppLocalizations::connected, l10n::tr(u"已连接"));
    case ShellStatus::connecting:
        return l10n::tr(u"连接中…");
    case ShellStatus::error:
        return msg(loc, &AppLocalizations::error, l10n::tr(u"错误"));
    case ShellStatus::disconnected:
        break;
    }
    return msg(loc, &AppLocalizations::disconnected, l10n::tr(u"未连接"));
}

AccountController::Usage AccountController::usage(const SubscribeInfo& subscribe)
{
    Usage u;
    // Far past any real figure; a sum that overflows is a broken answer, shown as full.
    if (qAddOverflow(subscribe.uploaded(), subscribe.downloaded(), &u.used))
        u.used = std::numeric_limits<qint64>::max();
    u.total = subscribe.transferEnable().value_or(1);
    u.share = u.total > 0 ? qBound(0.0, double(u.used) / double(u.total), 1.0) : 1.0;
    // Figures no panel can mean fill no bar.
    if (!soundfigures::isBytes(subscribe.uploaded()) || !soundfigures::isBytes(subscribe.downloaded())
        || !soundfigures::isBytes(u.used) || !soundfigures::isBytes(u.total))
        u.share = 0;
    return u;
}

QString AccountController::planTitle(const SubscribeInfo& subscribe, const AppLocalizations* loc)
{
    if (!subscribe.hasPlan())
        return msg(loc, &AppLocalizations::accountNoSubscription, QStringLiteral("No Subscription"));
    if (!subscribe.planName())
        return msg(loc, &AppLocalizations::accountUnknownPlan, QStringLiteral("Unknown Plan"));
    return *subscribe.planName();
}

std::optional<QString> AccountController::expiryLine(const SubscribeInfo& subscribe, const AppLocalizations* loc)
{
    if (!subscribe.expiredAt())
        return std::nullopt;
    if (!soundfigures::isMoment(*subscribe.expiredAt()))
        soundfigures::logOnce(u"[Account]",
            QStringLiteral("Expiry out of range in the subscription answer: %1").arg(*subscribe.expiredAt()));
    return msg(loc, &AppLocalizations::accountExpireDate, QStringLiteral("Expires")) + QStringLiteral(": ")
        + Formatters::formatEpoch(*subscribe.expiredAt());
}

std::optional<QString> AccountController::resetDayText(const SubscribeInfo& subscribe)
{
    if (!subscribe.resetDay())
        return std::nullopt;
    const std::optional<qint64> days = soundfigures::count(*subscribe.resetDay());
    if (!days) {
        soundfigures::logOnce(u"[Account]",
            QStringLiteral("Reset day is no count in the subscription answer: ") + oneLineText(*subscribe.resetDay()));
        return std::nullopt;
    }
    return l10n::trf(u"流量将在 {d} 天后重置", {{QStringLiteral("d"), QString::number(*days)}});
}

QString AccountController::balanceText(qint64 fen)
{
    if (soundfigures::isAmount(fen))
        return Formatters::formatCurrency(fen);
    soundfigures::logOnce(u"[Account]", QStringLiteral("Balance out of range in the user answer: %1").arg(fen));
    return QStringLiteral("\u2014");
}

QString AccountController::trafficText(qint64 bytes)
{
    if (soundfigures::isBytes(bytes))
        return Formatters::formatBytes(bytes);
    soundfigures::logOnce(
        u"[Account]", QStringLiteral("Traffic out of range in the subscription answer: %1").arg(bytes));
    return QStringLiteral("\u2014");
}

QString AccountController::emailShown(const QString& email)
{
    return AccountProfile::isPlaceholderAddress(email) ? l10n::tr(u"未绑定") : email;
}

AccountController::ChatParameters AccountController::chatParameters(const PageData& data)
{
    const SubscribeInfo& s = data.subscribe;
    const Usage u = usage(s);
    ChatParameters p;
    p.balance = balanceText(data.user.balance());
    p.expires = s.expiredAt() ? Formatters::formatEpoch(*s.expiredAt()) : QStringLiteral("N/A");
    p.plan = !s.hasPlan() ? QStringLiteral("No Subscription") : s.planName().value_or(QStringLiteral("Unknown"));
    p.traffic = trafficText(u.used) + QStringLiteral(" / ") + trafficText(u.total);
    p.email = data.user.email();
    const qsizetype at = p.email.indexOf(u'@');
    p.nickname = at < 0 ? p.email : p.email.left(at);
    return p;
}

std::optional<AccountController::AlertArguments> AccountController::alertArguments(const SubscribeInfo& subscribe)
{
    const Usage u = usage(subscribe);
    const qint64 transfer = subscribe.transferEnable().value_or(0);
    const qint64 expiredAt = subscribe.expiredAt().value_or(0);
    if (transfer <= 0 || expiredAt <= 0)
        return std::nullopt;
    // No reminder from figures no panel can mean.
    if (!soundfigures::isBytes(transfer) || !soundfigures::isBytes(u.used) || !soundfigures::isMoment(expiredAt))
        return std::nullopt;
    return AlertArguments {expiredAt, transfer, u.used};
}

bool AccountController::Failure::lostToken() const
{
    if (!panelMessage)
        return false;
    const QString lower = panelMessage->toLower();
    return lower.contains(u"token") && lower.contains(u"null");
}

AccountController::Failure AccountController::failureOf(const CallFailure& failure)
{
    const auto* refused = failure.as<V2BoardApiException>();
    return Failure {panelRefusalText(failure.error()), refused ? std::optional(refused->statusCode()) : std::nullopt,
        reasonText(failure.error())};
}

QString AccountController::failureMessage(const Failure& failure, const AppLocalizations* loc)
{
    if (failure.lostToken())
        return msg(loc, &AppLocalizations::accountRelogin, QStringLiteral("Please re-login"));
    if (failure.panelMessage)
        return *failure.panelMessage;
    return failure.reason.value_or(msg(loc, &AppLocalizations::accountNetworkError, QStringLiteral("Network error")));
}
