#pragma once

#include "engine/singbox_service.h"
#include "engine/v2ray_service.h"
#include "platform/elevated_supervisor.h"
#include "platform/linux/proc_process_table.h"
#include "platform/process_runner.h"
#include "platform/state_file_system_proxy.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_store.h"

#include <QStringList>

namespace tst {

// The connection engine's real parts on Linux: process runner, /proc table, supervisor run by the
// shell directly (no elevation is asked for here), the system proxy kept in its state file, the
// built rule files and a routing store on the current preferences. Make it after the temporary
// folders it works in.
class EngineRig {
public:
    // Only processes whose executable lies under one of the folders are the rig's to see and end.
    explicit EngineRig(QStringList ownFolders);
    ~EngineRig();
    Q_DISABLE_COPY_MOVE(EngineRig)

    // Every member set, with a fresh local port to look from; `runner` stands in for the real one.
    V2rayService::Dependencies engineDependencies(ProcessRunner* runner = nullptr);

    QProcessRunner& runner() { return runner_; }
    SingboxService& singbox() { return singbox_; }
    StateFileSystemProxy& proxy() { return proxy_; }
    ProcProcessTable& processTable() { return table_; }
    GeoDataManager& geoData() { return geo_; }
    RoutingStore& routingStore() { return store_; }

private:
    QProcessRunner runner_;
    ProcProcessTable table_;
    PosixSupervisor supervisor_;
    StateFileSystemProxy proxy_;
    GeoDataManager geo_;
    RoutingStore store_;
    SingboxService singbox_;
};

} // namespace tst
