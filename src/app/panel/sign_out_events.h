#pragma once

#include <QObject>

// Tells the caches that hold the user's data of a sign-out (ApiConfig::clearAuth). The
// composition root connects them, so the panel client needs to know none of them.
class SignOutEvents final : public QObject {
    Q_OBJECT
public:
    // Made by the composition root (main/app_root.h).
    static SignOutEvents& instance();

signals:
    // Before the stored sign-in is removed: what holds credentials (the node list) goes now,
    // whatever fails after.
    void signingOut();
    // The stored sign-in is gone: the user-data caches empty themselves.
    void signedOut();

private:
    friend class AppRoot;
    SignOutEvents() = default;
};
