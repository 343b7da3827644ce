#include "engine/singbox_service.h"

#include "core/service_slot.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "engine/connection_log.h"
#include "engine/singbox_document.h"
#include "engine/xray_core_files.h"
#include "platform/atomic_file.h"
#include "platform/elevated_supervisor.h"
#include "platform/folders.h"
#include "platform/os_name.h"
#include "platform/process_table.h"
#include "platform/run_record.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_store.h"
#include "routing/rule_compiler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>

using namespace std::chrono_literals;

namespace {
constexpr QStringView tag = u"[SingboxService]";
constexpr const char* wintun = "wintun.dll";

void print(const QString& message)
{
    applog::line(tag, message);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}
QString join(const QString& folder, const QString& name)
{
    return native(QDir(folder).filePath(name));
}
QString support()
{
    return Folders::appSupport();
}
QString supportFile(const char* name)
{
    return join(support(), QString::fromLatin1(name));
}
bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// The core locations, in the order they are tried.
QStringList coreFolders()
{
    return {join(Folders::program(), QStringLiteral("bin")), join(Folders::data(), QStringLiteral("xray-bin")),
        join(support(), QStringLiteral("bin"))};
}

// An empty file through a temporary file and a rename; false when it cannot be made.
bool createFlag(const QString& path)
{
    return AtomicFile::save(path, {}, AtomicFile::ownerOnly);
}

void writeOwnerOnly(const QString& path, const QByteArray& bytes)
{
    AtomicFile::saveOrThrow(path, bytes, AtomicFile::ownerOnly);
}

// A task of the service that resumes after the service was destroyed (the program or a test
// closing while a stop sleeps) ends here instead of touching it.
void checkAlive(const QPointer<SingboxService>& self)
{
    if (!self)
        throw PlainException(QStringLiteral("sing-box service closed"));
}

// Removes the file when it exists; false when it exists and cannot be removed.
bool removeIfPresent(const QString& path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}
} // namespace

SingboxService::SingboxService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies))
{
    Q_ASSERT(deps_.processTable && deps_.supervisor && deps_.geoData && deps_.routingStore);
}

SingboxService::~SingboxService() = default;

SingboxService& SingboxService::instance()
{
    return ServiceSlot<SingboxService>::get("SingboxService");
}

QString SingboxService::coreFileName()
{
    return QStringLiteral("sing-box") + QString::fromLatin1(platform::executableSuffix());
}
QString SingboxService::configPath()
{
    return supportFile(configFileName);
}
QString SingboxService::logPath()
{
    return supportFile(logFileName);
}
QString SingboxService::stopFlagPath()
{
    return supportFile(supervisor::stopFlagName);
}

ProcessTable& SingboxService::processTable() const
{
    return *deps_.processTable;
}
ElevatedSupervisor& SingboxService::supervisor() const
{
    return *deps_.supervisor;
}
GeoDataManager& SingboxService::geoData() const
{
    return *deps_.geoData;
}
RoutingStore& SingboxService::routingStore() const
{
    return *deps_.routingStore;
}

QCoro::Task<> SingboxService::sleep(std::chrono::milliseconds duration)
{
    return async::wait(deps_.sleep, duration);
}

QCoro::Task<> SingboxService::logError(QString text)
{
    if (deps_.logConnectError)
        deps_.logConnectError(text);
    else
        co_await ::logConnectError(std::move(text));
}

QCoro::Task<bool> SingboxService::isSingboxRunning()
{
    try {
        co_return co_await processTable().isImageRunning(QString::fromLatin1(imageName));
    } catch (...) {
        co_return false;
    }
}

std::optional<QString> SingboxService::getSingboxPath() const
{
    for (const QString& folder : coreFolders()) {
        const QString path = join(folder, coreFileName());
        if (isFile(path))
            return path;
    }
    return std::nullopt;
}

void SingboxService::copyWintunIfAvailable(const QString& folder)
{
    const QString name = QString::fromLatin1(wintun);
    const QString target = join(folder, name);
    if (isFile(target))
        return;
    for (const QString& source : XrayCoreFiles::copySources()) {
        const QString from = join(source, name);
        if (!isFile(from))
            continue;
        print(QStringLiteral("Copying wintun.dll to ") + target);
        if (!AtomicFile::copy(from, target))
            print(QStringLiteral("Copy wintun.dll failed: ") + QStringLiteral("cannot copy ") + from);
        return;
    }
}

QCoro::Task<> SingboxService::ensureAssets()
{
    const QString core = coreFileName();
    const QStringList folders = coreFolders();
    for (int i = 0; i < 2; ++i) {
        if (isFile(join(folders[i], core))) {
            copyWintunIfAvailable(folders[i]);
            co_return;
        }
    }
    const QString target = folders[2];
    if (!Folders::ensure(target))
        throw PlainException(QStringLiteral("Cannot create folder ") + target);
    const QString targetCore = join(target, core);
    if (isFile(targetCore)) {
        print(QStringLiteral("sing-box.exe already exists, skipping copy"));
        co_return;
    }
    QString source;
    for (const QString& folder : XrayCoreFiles::copySources()) {
        if (isFile(join(folder, core))) {
            source = join(folder, core);
            break;
        }
    }
    if (source.isEmpty()) {
        print(QStringLiteral("sing-box.exe source not found; skipping copy"));
        co_return;
    }
    print(QStringLiteral("Copying sing-box.exe to ") + targetCore);
    if (!AtomicFile::copy(source, targetCore))
        print(QStringLiteral("Copy failed: ") + QStringLiteral("cannot copy ") + source);
    copyWintunIfAvailable(target);
}

QCoro::Task<ConnectOutcome> SingboxService::connectWithTun(ServerNodePtr node, int httpPort, int socksPort)
{
    const QPointer<SingboxService> self(this);
    using Failure = ConnectOutcome::Failure;
    QString error;
    std::exception_ptr failure;
    Failure kind = Failure::failed;
    try {
        if (!node)
            throw PlainException(QStringLiteral("No node"));
        const bool reload = co_await isSingboxRunning();
        checkAlive(self);
        if (reload) {
            print(QStringLiteral("Detected running instance, will create reload signal"));
        } else {
            co_await disconnect();
            checkAlive(self);
        }

        co_await geoData().ensureBundled();
        checkAlive(self);
        const QString rulesPath = QString(geoData().rulesDir()).replace(u'\\', u'/');
        const QStringList available = geoData().availableRuleSets();

        const RuleCompiler compiler(routingStore().settings(), node->server());
        const Json compiled = compiler.singbox(QSet<QString>(available.begin(), available.end()), rulesPath);
        print(QStringLiteral("routing-v1 rule-sets: ") + QString::number(available.size()));

        const int random
            = deps_.randomBelow9000 ? deps_.randomBelow9000() : int(QRandomGenerator::global()->bounded(9000));
        const QString interfaceName = SingboxDocument::interfaceName(random);
        print(QStringLiteral("Using interface name: ") + interfaceName);

        const QString config = configPath();
        const QString log = logPath();
        const Json document = SingboxDocument::build(*node, compiled, socksPort, httpPort, log, interfaceName);
        kind = Failure::configNotWritten;
        SingboxDocument::write(document, config);
        kind = Failure::failed;
        print(QStringLiteral("Config written to: ") + config);

        const std::optional<QString> core = getSingboxPath();
        if (!core) {
            print(QStringLiteral("sing-box executable not found"));
            co_await logError(QStringLiteral("sing-box.exe not found in bin, data\\xray-bin, or app support"));
            co_return ConnectOutcome::failure(Failure::tunCoreMissing);
        }

        if (reload) {
            createFlag(supportFile(supervisor::reloadFlagName));
        } else {
            const bool elevated = co_await startWithUAC(*core, config, log);
            checkAlive(self);
            if (!elevated) {
                print(QStringLiteral("UAC elevation failed or was denied"));
                co_await logError(QStringLiteral("sing-box UAC start was denied or failed"));
                co_return ConnectOutcome::failure(Failure::elevationRefused);
            }
        }

        const bool up = co_await waitForWindowsSingboxStartup(log);
        checkAlive(self);
        if (up) {
            running_ = true;
            co_return ConnectOutcome::success();
        }
        print(QStringLiteral("sing-box process not found after start/reload"));
        co_await logError(QStringLiteral("sing-box did not stay running after start"));
        co_return ConnectOutcome::failure(Failure::tunNotStarted);
    } catch (...) {
        failure = std::current_exception();
        error = failureLogText(failure);
    }
    const ConnectOutcome outcome = ConnectOutcome::failure(kind, failure);
    print(QStringLiteral("Connect error: ") + error);
    if (!self)
        co_return outcome;
    co_await logError(QStringLiteral("sing-box connect failed: ") + error);
    if (!self)
        co_return outcome;
    co_await disconnect();
    co_return outcome;
}

QCoro::Task<bool> SingboxService::startWithUAC(QString corePath, QString configPath, QString logPath)
{
    try {
        // A flag or log left from an earlier run must not steer or confirm this one.
        if (removeIfPresent(logPath) && removeIfPresent(supportFile(supervisor::stopFlagName)))
            removeIfPresent(supportFile(supervisor::reloadFlagName));

        ElevatedSupervisor& elevated = supervisor();
        const QString script = join(support(), elevated.scriptFileName());
        writeOwnerOnly(script, elevated.script({corePath, configPath, logPath, native(support())}));

        print(QStringLiteral("Requesting UAC elevation for Runner..."));
        // Recorded first: should this program end before the answer, its next start stops the
        // supervisor.
        runrecord::setSupervisor(true);
        const QPointer<SingboxService> self(this);
        const ProcessResult result = co_await elevated.startElevated(script);
        checkAlive(self);
        if (!result.succeeded() && !supervisorMayRun_)
            runrecord::setSupervisor(false);
        if (result.succeeded()) {
            supervisorMayRun_ = true;
            print(QStringLiteral("Runner started successfully"));
            co_return true;
        }
        const QString detail = result.started ? result.standardError : result.errorText;
        print(QStringLiteral("PowerShell runner error: ") + detail);
        co_return false;
    } catch (...) {
        print(QStringLiteral("UAC start error: ") + failureLogText(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<bool> SingboxService::waitForWindowsSingboxStartup(QString logPath)
{
    const QPointer<SingboxService> self(this);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const bool running = co_await isSingboxRunning();
        checkAlive(self);
        if (running)
            co_return true;
        QFile file(logPath);
        if (file.exists() && file.open(QIODevice::ReadOnly)
            && QString::fromUtf8(file.readAll()).contains(QStringLiteral("sing-box started")))
            co_return true;
        co_await sleep(300ms);
        checkAlive(self);
    }
    QFile file(logPath);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        print(QStringLiteral("sing-box log tail:"));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - 40); i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty())
                applog::plain(lines[i]);
    }
    co_return false;
}

QCoro::Task<> SingboxService::cleanupWindowsTun()
{
    print(QStringLiteral("Cleaning up sing-box process..."));
    const QPointer<SingboxService> self(this);
    const bool runningAtFirst = co_await isSingboxRunning();
    checkAlive(self);
    if (!runningAtFirst && !supervisorMayRun_) {
        print(QStringLiteral("Process not running, skipping cleanup"));
        co_return;
    }
    // The supervisor removes the flag when it sees it; one left behind is deleted by the next start.
    if (createFlag(supportFile(supervisor::stopFlagName)))
        print(QStringLiteral("Created stop flag"));
    supervisorMayRun_ = false;
    runrecord::setSupervisor(false);

    for (int i = 0; i < 10; ++i) {
        co_await sleep(200ms);
        checkAlive(self);
        const bool running = co_await isSingboxRunning();
        checkAlive(self);
        if (!running) {
            print(QStringLiteral("Stopped via Runner signal"));
            co_return;
        }
    }

    co_await processTable().killImage(QString::fromLatin1(imageName), false);
    checkAlive(self);
    const bool still = co_await isSingboxRunning();
    checkAlive(self);
    if (still) {
        print(QStringLiteral("Runner failed to stop, trying Admin Kill..."));
        const ProcessResult result = co_await supervisor().killElevated(QString::fromLatin1(imageName));
        if (!result.started)
            print(QStringLiteral("Admin kill failed: ") + result.errorText);
    }
    co_await sleep(1000ms);
    print(QStringLiteral("Cleanup done"));
}

QCoro::Task<bool> SingboxService::disconnect()
{
    try {
        const QPointer<SingboxService> self(this);
        co_await cleanupWindowsTun();
        checkAlive(self);
        running_ = false;
        co_return true;
    } catch (...) {
        print(QStringLiteral("Disconnect error: ") + failureLogText(std::current_exception()));
        co_return false;
    }
}
