/*
 * Coroutines fetch the invite page's data, find the base address of invite links and request new
 * codes; each leaves its result in members and announces it with changed(). Calls that may fail
 * pass through settle(), which hands back a result to test. After a wait, a QPointer tells whether
 * the controller still exists before a member is touched. Code generation ends in load(), and
 * sharing resolves the base first if none is kept.
 */
#include "ui/screens/invite/invite_controller.h"

#include "core/build_settings.h"
#include "core/call_result.h"
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "panel/invite_link.h"
#include "panel/remote_config_service.h"

#include <QPointer>
#include <QUrl>

namespace {

QString logTag()
{
    return QStringLiteral("[Invite]");
}

// Both answers travel as one value, so load() has a single result to test and never shows data
// beside details from another load.
struct InvitePage {
    InviteFetchData data;
    QList<InviteDetail> details;
};

// The api comes by value, so the coroutine's frame owns it across both waits. The requests run in
// turn: if the first throws, the second is not sent.
QCoro::Task<InvitePage> fetchPage(V2BoardApi api)
{
    InviteFetchData data = co_await api.fetchInviteData();
    QList<InviteDetail> details = co_await api.fetchInviteDetails();
    InvitePage page {std::move(data), std::move(details)};
    co_return page;
}

// The first usable domain of the remote configuration, else the active panel origin.
QCoro::Task<QString> baseFromRemoteConfig(RemoteConfigService* remoteConfig)
{
    const std::optional<RemoteConfig> config = co_await remoteConfig->fetchConfig();
    if (config) {
        for (const QString& domain : config->domains()) {
            const QString d = domain.trimmed();
            if (d.isEmpty())
                continue;
            // A bare host name parses with an empty scheme and is passed over.
            const QUrl url(d);
            if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
                co_return withoutTrailingSlash(d);
        }
    }
    const QString origin = co_await remoteConfig->getActiveDomain();
    co_return withoutTrailingSlash(origin);
}

} // namespace

InviteController::InviteController(RemoteConfigService& remoteConfig, V2BoardApi api, QObject* parent)
    : QObject(parent)
    , remoteConfig_(remoteConfig)
    , api_(std::move(api))
{
}

QCoro::Task<> InviteController::load()
{
    const QPointer<InviteController> self(this);
    // With two loads running, the first holds 1 and the second 2; the first one's answer then
    // finds generation_ at 2 and is dropped.
    const quint64 generation = ++generation_;
    CallResult<InvitePage> page = co_await settle(logTag(), fetchPage(api_));
    if (!self || generation != generation_)
        co_return;
    if (const std::optional<CallFailure> failed = page.failed()) {
        // An answer not understood says so in words; anything else keeps its detail.
        failure_ = reasonText(failed->error()).value_or(detailedErrorText(failed->error()));
        // After a load exactly one of failure_ and data_ is set, which waiting() relies on.
        data_.reset();
        details_.clear();
    } else {
        failure_.reset();
        data_ = std::move(page->data);
        details_ = std::move(page->details);
    }
    emit changed();
}

QCoro::Task<std::optional<QString>> InviteController::resolveInviteBaseUrl() const
{
    // Copied before the first wait: nothing after it reads a member, so the controller may go
    // meanwhile.
    const V2BoardApi api = api_;
    RemoteConfigService* remoteConfig = &remoteConfig_;
    const CallResult<std::optional<QString>> panelUrl = co_await settle(logTag(), api.fetchPanelAppUrl());
    const std::optional<QString> appUrl = panelUrl ? *panelUrl : std::nullopt;
    if (appUrl && !appUrl->isEmpty())
        co_return withoutTrailingSlash(*appUrl);
    CallResult<QString> fallback = co_await settle(logTag(), baseFromRemoteConfig(remoteConfig));
    co_return fallback.take();
}

QCoro::Task<> InviteController::resolveInviteBase()
{
    const QPointer<InviteController> self(this);
    const std::optional<QString> base = co_await resolveInviteBaseUrl();
    if (!self)
        co_return;
    // A failure keeps base_ as it was, so shareText() can try again.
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
    // Set before the first wait, so a second call already finds it.
    generating_ = true;
    emit changed();
    const CallResult<void> generated = co_await settle(logTag(), api_.generateInviteCode());
    if (!self)
        co_return;
    // Cleared before the outcome is looked at, so a failure frees the button too.
    generating_ = false;
    emit changed();
    if (const std::optional<CallFailure>& failed = generated.failed()) {
        emit generationFailed(errorText(failed->error()));
        co_return;
    }
    co_await load();
}
