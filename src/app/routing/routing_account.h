#pragma once

#include "routing/routing_settings.h"

#include <QString>

#include <optional>

// What the sync does when the panel names the account that owns the lists.
enum class AccountAction { adopt, merge, switchAccount };

// The lists belong to an account: a device that meets a new account keeps the lists of the one it
// leaves in a stash, and gets them back when that account signs in again.
class RoutingAccount final {
public:
    RoutingAccount() = delete;

    static constexpr const char* accountKey = "routing.v1.sync.account";
    static constexpr const char* stashPrefix = "routing.v1.sync.stash.";

    // adopt when nothing is stored yet, merge for the same account, switchAccount otherwise.
    static AccountAction decide(const std::optional<QString>& stored, const QString& server);

    // The current settings with the account's part (both lists and their switches) taken from the
    // restored settings; with none, empty lists and both switches on at time 0. Mode, presets and
    // blacklistInGlobal stay with the device.
    static RoutingSettings swapIn(const RoutingSettings& current, const std::optional<RoutingSettings>& restored);

    // What is kept of an account while another one is signed in.
    struct Stash {
        std::optional<RoutingSettings> settings;
        qint64 revision = 0;
        std::optional<QString> snapshot;

        // {"settings": settings text, "revision": n, "snapshot": text or null}
        QString encode() const;
        // Anything unreadable gives no settings, revision 0 and no snapshot.
        static Stash decode(const QString& text);
    };
    static QString stashKey(const QString& account) { return QString::fromLatin1(stashPrefix) + account; }
};
