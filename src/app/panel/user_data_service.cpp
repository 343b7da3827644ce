#include "panel/user_data_service.h"

#include "core/service_slot.h"

#include "core/clock.h"
#include "core/errors.h"

#include <functional>

template <typename T>
bool UserDataService::Entry<T>::valid() const
{
    if (!value || !fetchedAtMs)
        return false;
    const qint64 ageSeconds = (Clock::msSinceEpoch() - *fetchedAtMs) / 1000;
    return ageSeconds < lifetimeSeconds;
}

UserDataService::UserDataService(V2BoardApi api)
    : api_(std::move(api))
{
}

UserDataService& UserDataService::instance()
{
    return ServiceSlot<UserDataService>::get("UserDataService");
}

// Serves the entry while it is fresh; otherwise asks, and keeps the answer unless clearCache()
// ran while the request was out.
template <typename T, typename Request>
QCoro::Task<T> UserDataService::cached(Entry<T>* entry, bool forceRefresh, Request request)
{
    if (!forceRefresh && entry->valid())
        co_return T(*entry->value);
    const quint64 generation = generation_;
    const std::weak_ptr<const bool> alive = alive_;
    const V2BoardApi api = api_;
    T value = co_await request(api);
    if (!alive.expired() && generation == generation_) {
        entry->value = value;
        entry->fetchedAtMs = Clock::msSinceEpoch();
    }
    co_return value;
}

QCoro::Task<UserInfo> UserDataService::getUserInfo(bool forceRefresh)
{
    return cached(&userInfo_, forceRefresh, std::mem_fn(&V2BoardApi::getUserInfo));
}

QCoro::Task<SubscribeInfo> UserDataService::getSubscribeInfo(bool forceRefresh)
{
    return cached(&subscribe_, forceRefresh, std::mem_fn(&V2BoardApi::getUserSubscribe));
}

QCoro::Task<CommConfig> UserDataService::getCommConfig(bool forceRefresh)
{
    return cached(&commConfig_, forceRefresh, std::mem_fn(&V2BoardApi::getUserCommonConfig));
}

QCoro::Task<QList<Plan>> UserDataService::getPlans(bool forceRefresh)
{
    return cached(&plans_, forceRefresh, std::mem_fn(&V2BoardApi::getPlans));
}

QCoro::Task<QList<Notice>> UserDataService::getNotices(bool forceRefresh)
{
    return cached(&notices_, forceRefresh, std::mem_fn(&V2BoardApi::fetchNotice));
}

QCoro::Task<UserDataService::AccountPageData> UserDataService::getAccountPageData(bool forceRefresh)
{
    // Started in this order without waiting between them; awaited together.
    QCoro::Task<CommConfig> config = getCommConfig(forceRefresh);
    QCoro::Task<UserInfo> user = getUserInfo(forceRefresh);
    QCoro::Task<SubscribeInfo> subscribe = getSubscribeInfo(forceRefresh);
    CommConfig configValue = co_await std::move(config);
    UserInfo userValue = co_await std::move(user);
    SubscribeInfo subscribeValue = co_await std::move(subscribe);
    co_return AccountPageData {std::move(userValue), std::move(subscribeValue), std::move(configValue)};
}

void UserDataService::clearCache()
{
    ++generation_;
    userInfo_ = {{}, {}, userInfo_.lifetimeSeconds};
    commConfig_ = {{}, {}, commConfig_.lifetimeSeconds};
    subscribe_ = {{}, {}, subscribe_.lifetimeSeconds};
    plans_ = {{}, {}, plans_.lifetimeSeconds};
    notices_ = {{}, {}, notices_.lifetimeSeconds};
}
