/*
 * Wires the engine's parts together for tests and hands them out as one set of dependencies. The
 * parts refer to each other by address, so they are built in declaration order, and what is handed
 * out is valid only while the rig lives.
 */
#include "support/engine_rig.h"

#include "platform/preferences.h"
#include "support/local_ports.h"

namespace tst {

namespace {
GeoDataManager::Options builtRuleFiles()
{
    GeoDataManager::Options options;
    options.assetFolder = QStringLiteral(QUORVI_BUILD_DATA_DIR "/assets/rules");
    return options;
}
} // namespace

EngineRig::EngineRig(QStringList ownFolders)
    : table_([folders = std::move(ownFolders)](const ProcProcessTable::Entry& e) {
        // With no folders given, no process matches.
        for (const QString& folder : folders)
            if (e.executable.startsWith(folder))
                return true;
        return false;
    })
    , supervisor_(runner_, true)
    , geo_(builtRuleFiles())
    , store_(&Preferences::instance())
    , singbox_({&table_, &supervisor_, &geo_, &store_, {}, {}, {}})
{
}

EngineRig::~EngineRig() = default;

V2rayService::Dependencies EngineRig::engineDependencies(ProcessRunner* runner)
{
    V2rayService::Dependencies deps;
    // A runner passed in reaches only these dependencies; the supervisor keeps using the rig's
    // own.
    deps.runner = runner ? runner : &runner_;
    deps.processTable = &table_;
    deps.systemProxy = &proxy_;
    deps.singbox = &singbox_;
    deps.geoData = &geo_;
    deps.routingStore = &store_;
    deps.preferences = &Preferences::instance();
    deps.basePort = localPort();
    return deps;
}

} // namespace tst
