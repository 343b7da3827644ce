#pragma once

#include <QCoroTask>

class SystemProxy;

// Undoes at start-up what an earlier run left behind when it was killed or crashed while
// connected, before any page shows: the cores it recorded that still run are ended (only the very
// processes it started, told apart by their start marks), the system proxy is switched off when it
// still points where that run pointed it, a TUN supervisor it may have left is told to stop, and
// the temporary files of saves cut short are removed. Each step logs what it did under
// "[Recovery]"; nothing here throws.
namespace startuprecovery {

QCoro::Task<> recoverEarlierRun(SystemProxy& proxy);

// The temporary files of saves cut short beside the preferences, the subscription cache, the
// system-proxy state and the run record; with `ruleFiles`, also those of the rule store (only
// while nothing writes there).
void removeInterruptedSaves(bool ruleFiles);

} // namespace startuprecovery
