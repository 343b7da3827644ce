#include "panel/api_config.h"

#include "core/errors.h"
#include "core/log.h"
#include "panel/remote_config_service.h"
#include "panel/sign_out_events.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

namespace {

// One stored value with its process-wide cache. `generation` grows with every set and `pendingWrites`
// counts sets whose store write has not finished: a reload that overlaps either keeps the cache,
// so a value just set is never replaced by the older stored one.
struct Slot {
    const char* key;
    std::optional<QString> cache;
    quint64 generation = 0;
    int pendingWrites = 0;
};

Slot& tokenSlot()
{
    static Slot s {ApiConfig::tokenKey, std::nullopt};
    return s;
}

Slot& authSlot()
{
    static Slot s {ApiConfig::authDataKey, std::nullopt};
    return s;
}

// The sign-in of this run lives in the caches only: the secure store failed to take it, so the
// store is not read over it (nor asked at all) until the next sign-in or sign-out.
bool& heldInMemory()
{
    static bool held = false;
    return held;
}

// A value that an earlier build kept in the preferences file goes to the secure store, then leaves
// the file. A failing secure store leaves it in the file.
QCoro::Task<> moveFromPreferences(QString key)
{
    Preferences& prefs = Preferences::instance();
    if (!prefs.contains(key))
        co_return;
    const std::optional<QString> legacy = prefs.getString(key);
    if (legacy && !legacy->isEmpty()) {
        co_await SecureStore::instance().write(key, *legacy);
    }
    prefs.remove(key);
}

QCoro::Task<std::optional<QString>> readStored(const char* key)
{
    const QString k = QString::fromLatin1(key);
    co_await moveFromPreferences(k);
    std::optional<QString> value = co_await SecureStore::instance().read(k);
    co_return value;
}

QCoro::Task<> reload(Slot& slot)
{
    if (heldInMemory())
        co_return;
    const quint64 generation = slot.generation;
    const bool writing = slot.pendingWrites > 0;
    std::optional<QString> stored = co_await readStored(slot.key);
    if (!writing && slot.generation == generation)
        slot.cache = std::move(stored);
}

QCoro::Task<std::optional<QString>> get(Slot& slot)
{
    if (!slot.cache) {
        co_await reload(slot);
    }
    co_return std::optional<QString>(slot.cache);
}

QCoro::Task<> set(Slot& slot, QString value)
{
    slot.cache = value;
    ++slot.generation;
    ++slot.pendingWrites;
    const QString key = QString::fromLatin1(slot.key);
    try {
        // A value from an earlier build must not come back over this one.
        Preferences::instance().remove(key);
        auto storing
            = value.isEmpty() ? SecureStore::instance().remove(key) : SecureStore::instance().write(key, value);
        co_await std::move(storing);
    } catch (...) {
        --slot.pendingWrites;
        throw;
    }
    --slot.pendingWrites;
}

QCoro::Task<> removeStored(const char* key)
{
    const QString k = QString::fromLatin1(key);
    co_await SecureStore::instance().remove(k);
    Preferences::instance().remove(k);
}

} // namespace

QCoro::Task<std::optional<QString>> ApiConfig::getToken() const
{
    return get(tokenSlot());
}

QCoro::Task<std::optional<QString>> ApiConfig::getAuthData() const
{
    return get(authSlot());
}

QCoro::Task<> ApiConfig::setToken(QString value) const
{
    return set(tokenSlot(), std::move(value));
}

QCoro::Task<> ApiConfig::setAuthData(QString value) const
{
    return set(authSlot(), std::move(value));
}

QCoro::Task<bool> ApiConfig::keepSignIn(QString token, QString authData) const
{
    try {
        if (!token.isEmpty()) {
            co_await set(tokenSlot(), token);
        }
        if (!authData.isEmpty()) {
            co_await set(authSlot(), authData);
        }
        heldInMemory() = false;
        co_await refreshAuthCache();
        co_return true;
    } catch (...) {
        applog::line(u"[ApiConfig]",
            QStringLiteral("The sign-in is kept for this run only: ") + failureLogText(std::current_exception()));
    }
    if (!token.isEmpty())
        tokenSlot().cache = token;
    if (!authData.isEmpty())
        authSlot().cache = authData;
    heldInMemory() = true;
    co_return false;
}

bool ApiConfig::signInHeldInMemory()
{
    return heldInMemory();
}

QCoro::Task<> ApiConfig::refreshAuthCache() const
{
    co_await reload(tokenSlot());
    co_await reload(authSlot());
}

QCoro::Task<QString> ApiConfig::getBaseUrl() const
{
    QString origin = co_await RemoteConfigService::instance().getActiveDomain();
    if (origin.endsWith(u'/'))
        origin.chop(1);
    co_return origin + QStringLiteral("/api/v1");
}

QCoro::Task<> ApiConfig::clearAuth() const
{
    forgetCaches();
    // The node list holds every node's credentials; it goes first, whatever fails below. The store
    // is asked even after a sign-in it did not take: it may still hold an older one.
    emit SignOutEvents::instance().signingOut();
    ++tokenSlot().generation;
    ++authSlot().generation;
    co_await removeStored(tokenKey);
    co_await removeStored(authDataKey);
    emit SignOutEvents::instance().signedOut();
}

void ApiConfig::forgetCaches()
{
    tokenSlot().cache.reset();
    authSlot().cache.reset();
    heldInMemory() = false;
}
