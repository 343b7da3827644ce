#pragma once

#include "panel/comm_config.h"
#include "panel/notice.h"
#include "panel/plan.h"
#include "panel/subscribe_info.h"
#include "panel/user_info.h"
#include "panel/v2board_api.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

// The signed-in user's panel data, held for a while per kind so that repeated requests are served
// from memory: user information 60 s, subscription 30 s, plans 300 s, notices 120 s, common
// configuration 3600 s. A failed request keeps the previous value; an expired value is never served
// in its place. The caches are not keyed by user: signing out empties them.
class UserDataService final {
public:
    explicit UserDataService(V2BoardApi api = V2BoardApi());
    Q_DISABLE_COPY_MOVE(UserDataService)

    static UserDataService& instance();

    QCoro::Task<UserInfo> getUserInfo(bool forceRefresh = false);
    QCoro::Task<SubscribeInfo> getSubscribeInfo(bool forceRefresh = false);
    QCoro::Task<CommConfig> getCommConfig(bool forceRefresh = false);
    // In the panel's order.
    QCoro::Task<QList<Plan>> getPlans(bool forceRefresh = false);
    QCoro::Task<QList<Notice>> getNotices(bool forceRefresh = false);

    // Common configuration, user information and subscription, fetched side by side.
    struct AccountPageData {
        UserInfo user;
        SubscribeInfo subscribe;
        CommConfig config;
    };
    QCoro::Task<AccountPageData> getAccountPageData(bool forceRefresh = false);

    void clearCache();

private:
    template <typename T>
    struct Entry {
        std::optional<T> value;
        std::optional<qint64> fetchedAtMs;
        qint64 lifetimeSeconds;
        bool valid() const;
    };
    template <typename T, typename Request>
    QCoro::Task<T> cached(Entry<T>* entry, bool forceRefresh, Request request);

    V2BoardApi api_;
    Entry<UserInfo> userInfo_ {{}, {}, 60};
    Entry<CommConfig> commConfig_ {{}, {}, 3600};
    Entry<SubscribeInfo> subscribe_ {{}, {}, 30};
    Entry<QList<Plan>> plans_ {{}, {}, 300};
    Entry<QList<Notice>> notices_ {{}, {}, 120};
    // Tells a request that was running across clearCache() not to store its answer.
    quint64 generation_ = 0;
    // A request may end after the root that owns this service went.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};
