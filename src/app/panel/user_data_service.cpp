#include "panel/user_data_service.h"

#include "core/service_slot.h"

#include "core/clock.h"
#include "core/errors.h"

#include <functional>

namespace {

const Json* dataOf(const Json& answer)
{
    return json::member(answer, "data");
}

// "data" absent or null gives an empty object; any other kind than an object fails.
Json objectData(const Json& answer, const char* what)
{
    const Json* data = dataOf(answer);
    if (!data || data->is_null())
        return Json::object();
    if (!data->is_object())
        throw TypeError(QStringLiteral("the %1 answer's data is not an object").arg(QLatin1String(what)));
    return *data;
}

// A list must hold objects only; any other "data" gives an empty list.
QList<Json> listData(const Json& answer, const char* what)
{
    QList<Json> out;
    const Json* data = dataOf(answer);
    if (!data || !data->is_array())
        return out;
    for (const Json& element : *data) {
        if (!element.is_object())
            throw TypeError(QStringLiteral("an element of the %1 list is not an object").arg(QLatin1String(what)));
        out.append(element);
    }
    return out;
}

} // namespace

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
template <typename T, typename Request, typename Read>
QCoro::Task<T> UserDataService::cached(Entry<T>* entry, bool forceRefresh, Request request, Read read)
{
    if (!forceRefresh && entry->valid())
        co_return T(*entry->value);
    const quint64 generation = generation_;
    auto asking = request(api_);
    const Json answer = co_await std::move(asking);
    T value = read(answer);
    if (generation == generation_) {
        entry->value = value;
        entry->fetchedAtMs = Clock::msSinceEpoch();
    }
    co_return value;
}

QCoro::Task<UserInfo> UserDataService::getUserInfo(bool forceRefresh)
{
    return cached(&userInfo_, forceRefresh, std::mem_fn(&V2BoardApi::getUserInfo),
        [](const Json& answer) { return UserInfo::fromJson(objectData(answer, "user")); });
}

QCoro::Task<Json> UserDataService::getSubscribeInfo(bool forceRefresh)
{
    return cached(&subscribe_, forceRefresh, std::mem_fn(&V2BoardApi::getUserSubscribe),
        [](const Json& answer) { return objectData(answer, "subscription"); });
}

QCoro::Task<Json> UserDataService::getCommConfig(bool forceRefresh)
{
    return cached(&commConfig_, forceRefresh, std::mem_fn(&V2BoardApi::getUserCommonConfig),
        [](const Json& answer) { return objectData(answer, "common configuration"); });
}

QCoro::Task<QList<Json>> UserDataService::getPlans(bool forceRefresh)
{
    return cached(&plans_, forceRefresh, std::mem_fn(&V2BoardApi::getPlans),
        [](const Json& answer) { return listData(answer, "plan"); });
}

QCoro::Task<QList<Json>> UserDataService::getNotices(bool forceRefresh)
{
    return cached(&notices_, forceRefresh, std::mem_fn(&V2BoardApi::fetchNotice),
        [](const Json& answer) { return listData(answer, "notice"); });
}

QCoro::Task<UserDataService::AccountPageData> UserDataService::getAccountPageData(bool forceRefresh)
{
    // Started in this order without waiting between them; awaited together.
    QCoro::Task<Json> config = getCommConfig(forceRefresh);
    QCoro::Task<UserInfo> user = getUserInfo(forceRefresh);
    QCoro::Task<Json> subscribe = getSubscribeInfo(forceRefresh);
    Json configValue = co_await std::move(config);
    UserInfo userValue = co_await std::move(user);
    Json subscribeValue = co_await std::move(subscribe);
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
