#pragma once

#include "panel/remote_config_service.h"
#include "panel/user_data_service.h"
#include "panel/v2board_api.h"
#include "support/fake_panel.h"
#include "support/test_helpers.h"

#include <chrono>
#include <memory>

namespace tst {

// Aims the program's panel client at a fake panel for the life of the object: temporary folders
// and an in-memory secure store (TempFolders), the panel's origin stored as the active one under a
// fresh RemoteConfigService, empty sign-in caches and a fresh UserDataService. With `signedIn`
// the panel's token and auth data are in the secure store, as after a sign-in.
class PanelSession {
public:
    explicit PanelSession(FakePanel& panel, bool signedIn = true);
    // The same for an origin that is no fake panel (a closed port, say).
    explicit PanelSession(const QString& origin);
    ~PanelSession();

    TempFolders& folders() { return folders_; }
    MemorySecureStore& secureStore() { return folders_.secureStore(); }
    void storeSignIn(const QString& token, const QString& authData);

    // A client whose repeat waits are recorded instead of waited for.
    V2BoardApi api(std::chrono::milliseconds attemptLimit = std::chrono::milliseconds(20000));
    const QList<std::chrono::milliseconds>& waits() const { return *waits_; }

private:
    void aimAt(const QString& origin);

    // Declared first, so that they outlive the root that hands them out.
    std::unique_ptr<RemoteConfigService> remoteConfig_;
    std::unique_ptr<UserDataService> userData_;
    TempFolders folders_;
    std::shared_ptr<QList<std::chrono::milliseconds>> waits_ = std::make_shared<QList<std::chrono::milliseconds>>();
};

// A loopback port on which nothing listens.
quint16 closedPort();

} // namespace tst
