#include "panel/user_data_service.h"

#include "core/clock.h"
#include "core/errors.h"

namespace {

UserDataService* installed = nullptr;

std::unique_ptr<UserDataService>& builtIn()
{
    static std::unique_ptr<UserDataService> s;
    return s;
}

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
    if (installed)
        return *installed;
    auto& s = builtIn();
    if (!s)
        s = std::make_unique<UserDataService>();
    return *s;
}

void UserDataService::setInstance(UserDataService* service)
{
    installed = service;
    if (!service)
        builtIn().reset();
}

QCoro::Task<UserInfo> UserDataService::getUserInfo(bool forceRefresh)
{
    if (!forceRefresh && userInfo_.valid())
        co_return UserInfo(*userInfo_.value);
    const quint64 generation = generation_;
    auto request = api_.getUserInfo();
    const Json answer = co_await std::move(request);
    UserInfo info = UserInfo::fromJson(objectData(answer, "user"));
    if (generation == generation_) {
        userInfo_.value = info;
        userInfo_.fetchedAtMs = Clock::msSinceEpoch();
    }
    co_return info;
}

QCoro::Task<Json> UserDataService::getSubscribeInfo(bool forceRefresh)
{
    if (!forceRefresh && subscribe_.valid())
        co_return Json(*subscribe_.value);
    const quint64 generation = generation_;
    auto request = api_.getUserSubscribe();
    const Json answer = co_await std::move(request);
    Json data = objectData(answer, "subscription");
    if (generation == generation_) {
        subscribe_.value = data;
        subscribe_.fetchedAtMs = Clock::msSinceEpoch();
    }
    co_return data;
}

QCoro::Task<Json> UserDataService::getCommConfig(bool forceRefresh)
{
    if (!forceRefresh && commConfig_.valid())
        co_return Json(*commConfig_.value);
    const quint64 generation = generation_;
    auto request = api_.getUserCommonConfig();
    const Json answer = co_await std::move(request);
    Json data = objectData(answer, "common configuration");
    if (generation == generation_) {
        commConfig_.value = data;
        commConfig_.fetchedAtMs = Clock::msSinceEpoch();
    }
    co_return data;
}

QCoro::Task<QList<Json>> UserDataService::getPlans(bool forceRefresh)
{
    if (!forceRefresh && plans_.valid())
        co_return QList<Json>(*plans_.value);
    const quint64 generation = generation_;
    auto request = api_.getPlans();
    const Json answer = co_await std::move(request);
    QList<Json> list = listData(answer, "plan");
    if (generation == generation_) {
        plans_.value = list;
        plans_.fetchedAtMs = Clock::msSinceEpoch();
    }
    co_return list;
}

QCoro::Task<QList<Json>> UserDataService::getNotices(bool forceRefresh)
{
    if (!forceRefresh && notices_.valid())
        co_return QList<Json>(*notices_.value);
    const quint64 generation = generation_;
    auto request = api_.fetchNotice();
    const Json answer = co_await std::move(request);
    QList<Json> list = listData(answer, "notice");
    if (generation == generation_) {
        notices_.value = list;
        notices_.fetchedAtMs = Clock::msSinceEpoch();
    }
    co_return list;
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
