#pragma once

#include "core/json.h"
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
    // The "data" of the subscription answer as the panel sends it ("subscribe_url", "u", "d", …).
    QCoro::Task<Json> getSubscribeInfo(bool forceRefresh = false);
    QCoro::Task<Json> getCommConfig(bool forceRefresh = false);
    // One JSON object per plan, as the panel sends it.
    QCoro::Task<QList<Json>> getPlans(bool forceRefresh = false);
    QCoro::Task<QList<Json>> getNotices(bool forceRefresh = false);

    // Common configuration, user information and subscription, fetched side by side.
    struct AccountPageData {
        UserInfo user;
        Json subscribe;
        Json config;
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
    template <typename T, typename Request, typename Read>
    QCoro::Task<T> cached(Entry<T>* entry, bool forceRefresh, Request request, Read read);

    V2BoardApi api_;
    Entry<UserInfo> userInfo_ {{}, {}, 60};
    Entry<Json> commConfig_ {{}, {}, 3600};
    Entry<Json> subscribe_ {{}, {}, 30};
    Entry<QList<Json>> plans_ {{}, {}, 300};
    Entry<QList<Json>> notices_ {{}, {}, 120};
    // Tells a request that was running across clearCache() not to store its answer.
    quint64 generation_ = 0;
};
