#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The stored sign-in: the panel's token and its auth data, kept in the secure store under
// "api_token" and "api_auth_data", behind two caches shared by every instance. An empty value is
// never stored. Values left in the preferences file by an earlier build are moved into the secure
// store on first read. Failures of the stores reach the caller.
class ApiConfig final {
public:
    static constexpr const char* tokenKey = "api_token";
    static constexpr const char* authDataKey = "api_auth_data";

    // The cache when loaded, else the stored value (none when missing).
    QCoro::Task<std::optional<QString>> getToken() const;
    QCoro::Task<std::optional<QString>> getAuthData() const;
    // The cache takes the value at once; then a non-empty value is stored and an empty one removed.
    QCoro::Task<> setToken(QString value) const;
    QCoro::Task<> setAuthData(QString value) const;
    // Both caches from the stored values (none where a value is missing); nothing while the
    // sign-in is held in memory.
    QCoro::Task<> refreshAuthCache() const;
    // A new sign-in: the token and the auth data, each when not empty, into the caches and the
    // store, then both caches from the store. True when it was stored. When the store fails or
    // does not answer in time, the sign-in is held in memory for this run (the caches keep it and
    // the store is not read again until the next sign-in or sign-out) and the failure goes to the
    // log; false. Never fails.
    QCoro::Task<bool> keepSignIn(QString token, QString authData) const;
    // The sign-in of this run could not be stored and lives in memory only.
    static bool signInHeldInMemory();
    // The active panel origin without one trailing "/", then "/api/v1".
    QCoro::Task<QString> getBaseUrl() const;
    // Signs out: both caches to none, SignOutEvents::signingOut (the node list goes), the stored
    // token and auth data removed, then SignOutEvents::signedOut (the user-data caches empty). A
    // store failure stops the steps after it.
    QCoro::Task<> clearAuth() const;

    // Tests: drops both caches (and a sign-in held in memory) without touching the stores.
    static void forgetCaches();
};
