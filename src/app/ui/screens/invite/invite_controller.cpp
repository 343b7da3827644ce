#include "ui/screens/invite/invite_controller.h"

#include "core/build_settings.h"
#include "core/errors.h"
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "panel/invite_link.h"
#include "panel/remote_config_service.h"

#include <QPointer>
#include <QUrl>

InviteController::InviteController(RemoteConfigService& remoteConfig, V2BoardApi api, QObject* parent)
    : QObject(parent)
    , remoteConfig_(remoteConfig)
    , api_(std::move(api))
{
}

QCoro::Task<> InviteController::load()
{
    const QPointer<InviteController> self(this);
    const quint64 generation = ++generation_;
    const V2BoardApi api = api_;
    std::optional<InviteFetchData> data;
    QList<InviteDetail> details;
    std::optional<QString> failure;
    try {
        data = co_await api.fetchInviteData();
        details = co_await api.fetchInviteDetails();
    } catch (...) {
        // An answer not understood says so in words; anything else keeps its detail.
        failure = reasonText(std::current_exception()).value_or(detailedErrorText(std::current_exception()));
    }
    if (!self || generation != generation_)
        co_return;
    if (failure) {
        failure_ = failure;
        data_.reset();
        details_.clear();
    } else {
        failure_.reset();
        data_ = std::move(data);
        details_ = std::move(details);
    }
    emit changed();
}

QCoro::Task<std::optional<QString>> InviteController::resolveInviteBaseUrl() const
{
    const V2BoardApi api = api_;
    RemoteConfigService* remoteConfig = &remoteConfig_;
    std::optional<QString> appUrl;
    try {
        appUrl = co_await api.fetchPanelAppUrl();
    } catch (...) {
    }
    if (appUrl && !appUrl->isEmpty())
        co_return withoutTrailingSlash(*appUrl);
    try {
        const std::optional<RemoteConfig> config = co_await remoteConfig->fetchConfig();
        if (config) {
            for (const QString& domain : config->domains()) {
                const QString d = domain.trimmed();
                if (d.isEmpty())
                    continue;
                const QUrl url(d);
                if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
                    co_return withoutTrailingSlash(d);
            }
        }
        const QString origin = co_await remoteConfig->getActiveDomain();
        co_return withoutTrailingSlash(origin);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> InviteController::resolveInviteBase()
{
    const QPointer<InviteController> self(this);
    const std::optional<QString> base = co_await resolveInviteBaseUrl();
    if (!self)
        co_return;
    if (base) {
        base_ = base;
        emit changed();
    }
}

QString InviteController::inviteShareUrl(const QString& code) const
{
    // The resolved base has lost its trailing "/" already; it is not trimmed again.
    const QString base = base_ ? *base_ : withoutTrailingSlash(buildsettings::inviteFallbackBase);
    return inviteLinkOn(base, code);
}

QCoro::Task<std::optional<QString>> InviteController::shareText(QString code)
{
    const QPointer<InviteController> self(this);
    if (!base_) {
        co_await resolveInviteBase();
        if (!self || !base_)
            co_return std::nullopt;
    }
    co_return l10n::trf(u"曜禾云加速 {u}", {{"u", inviteShareUrl(code)}});
}

QCoro::Task<> InviteController::generateCode()
{
    if (generating_)
        co_return;
    const QPointer<InviteController> self(this);
    generating_ = true;
    emit changed();
    const V2BoardApi api = api_;
    std::exception_ptr error;
    try {
        co_await api.generateInviteCode();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    generating_ = false;
    emit changed();
    if (error) {
        emit generationFailed(errorText(error));
        co_return;
    }
    co_await load();
}
