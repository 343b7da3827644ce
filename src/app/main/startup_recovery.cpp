/*
 * Puts the machine back in order after a run that ended without clearing its run record.
 * recoverEarlierRun first tightens access to the data folder, then reads the record and works
 * through it: cores, then the system proxy, then the supervisor. The record is cleared only after
 * these steps, so a start cut short before that point finds the same entries again. The sweep for
 * temporary files runs whether or not the record held anything.
 */
#include "main/startup_recovery.h"

#include "core/call_result.h"
#include "core/errors.h"
#include "core/log.h"
#include "engine/subscription_service.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "platform/process_marks.h"
#include "platform/run_record.h"
#include "platform/state_file_system_proxy.h"
#include "platform/supervisor_scripts.h"
#include "platform/system_proxy.h"
#include "routing/geo_data_manager.h"

#include <QDir>

namespace startuprecovery {

namespace {

constexpr QStringView tag = u"[Recovery]";

void print(const QString& message)
{
    applog::line(tag, message);
}

QString supportFile(const char* name)
{
    return QDir(Folders::appSupport()).filePath(QString::fromLatin1(name));
}

void endCores(const QList<runrecord::Core>& cores)
{
    for (const runrecord::Core& core : cores) {
        const QString which = QStringLiteral("pid ") + QString::number(core.pid);
        // The process id alone proves nothing, since the system hands ids out again, so the
        // recorded start mark has to match too. When nothing was ended, the second lookup only
        // picks the log text: a mark means some process holds that id now.
        if (processmarks::endIfStartedAt(core.pid, core.mark))
            print(QStringLiteral("ended a core left running (") + which + QStringLiteral(")"));
        else if (processmarks::startMark(core.pid))
            print(QStringLiteral("left alone: ") + which + QStringLiteral(" is another process now"));
        else
            print(QStringLiteral("the recorded core has already ended (") + which + QStringLiteral(")"));
    }
}

// False when the proxy still points at the dead core and could not be switched off.
QCoro::Task<bool> releaseProxy(SystemProxy& proxy, QString recorded)
{
    const CallResult<std::optional<SystemProxy::Values>> read = co_await settle(tag.toString(), proxy.currentValues());
    // A failed read and a read without values both become nullopt here; either way the answer is
    // false and the proxy stays on record.
    const std::optional<SystemProxy::Values> values = read ? *read : std::nullopt;
    if (!values) {
        print(QStringLiteral("cannot read the system proxy; left as it is"));
        co_return false;
    }
    // A proxy that is off or names another server is no longer ours to change. This counts as
    // released, so the caller lets the record go.
    if (!values->enabled || values->server != recorded) {
        print(QStringLiteral("the system proxy no longer points at the earlier run's core; left as it is"));
        co_return true;
    }
    const CallResult<void> switchedOff = co_await settleAs(
        tag.toString(), QStringLiteral("cannot switch the system proxy off: "), proxy.setProxy(false, 0));
    if (!switchedOff)
        co_return false;
    print(QStringLiteral("switched the system proxy off (it pointed at ") + recorded
        + QStringLiteral(", where no core of ours runs)"));
    co_return true;
}

void stopSupervisor()
{
    // Saved without content, so the presence of the file is the whole message.
    if (AtomicFile::save(supportFile(supervisor::stopFlagName), {}, AtomicFile::ownerOnly))
        print(QStringLiteral("told a TUN supervisor left running to stop"));
    else
        print(QStringLiteral("cannot write the TUN supervisor's stop flag"));
    // A reload order meant for the earlier run must not reach a later supervisor.
    QFile::remove(supportFile(supervisor::reloadFlagName));
}

} // namespace

void removeInterruptedSaves(bool ruleFiles)
{
    // These are the finished files; the leftovers are looked for beside them.
    QStringList files {supportFile(Preferences::fileName), SubscriptionService::cachePath(),
        supportFile(StateFileSystemProxy::fileName), runrecord::path()};
    if (ruleFiles) {
        const QDir rules(QDir(Folders::appSupport()).filePath(QStringLiteral("rules")));
        files << rules.filePath(QStringLiteral("state.json"));
        for (const QString& name : GeoDataManager::allFiles())
            files << rules.filePath(name);
    }
    const int removed = Folders::removeInterruptedSaves(files);
    if (removed > 0)
        print(QStringLiteral("removed %1 temporary file(s) of saves cut short").arg(removed));
}

QCoro::Task<> recoverEarlierRun(SystemProxy& proxy)
{
    // Earlier versions left the data (the e-mail, the device id, the configuration) readable to
    // every local user.
    if (const int restricted = Folders::restrictToOwner(Folders::appSupport()); restricted > 0)
        applog::line(u"[Files]",
            QStringLiteral("made %1 data file(s) and folder(s) readable to their owner only").arg(restricted));
    const runrecord::Contents left = runrecord::read();
    if (!left.empty()) {
        print(QStringLiteral("the earlier run did not end in order"));
        endCores(left.cores);
        // Stays true when no proxy was recorded, so nothing is written back below.
        bool released = true;
        if (!left.systemProxy.isEmpty())
            released = co_await releaseProxy(proxy, left.systemProxy);
        if (left.supervisor)
            stopSupervisor();
        // This drops the proxy entry as well; `left` is a copy read earlier and still holds it for
        // the write-back.
        runrecord::clear();
        // Tried again at the next start.
        if (!released)
            runrecord::setSystemProxy(left.systemProxy);
    }
    // Passing true includes the rule store, so this must finish before any step that writes rule
    // files.
    removeInterruptedSaves(true);
}

} // namespace startuprecovery
