#include "support/test_helpers.h"

#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace tst {

Json parsedJson(const QString& text)
{
    auto value = json::parse(text);
    if (!value)
        qFatal("bad test JSON: %s", qPrintable(text));
    return *value;
}

Json parsedJson(const char* utf8)
{
    return parsedJson(QString::fromUtf8(utf8));
}

void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

bool waitFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        spin(20);
    }
    return true;
}

namespace {
TempFolders* liveFolders = nullptr;
} // namespace

TempFolders::TempFolders(AppRoot::Provided provided)
{
    if (liveFolders)
        qFatal("two tst::TempFolders at once: the program has one composition root");
    liveFolders = this;
    QDir(dir_.path()).mkpath(QStringLiteral("support"));
    QDir(dir_.path()).mkpath(QStringLiteral("documents"));
    locations_.appSupport = appSupport();
    locations_.documents = documents();
    provided_ = completed(std::move(provided));
    root_ = std::make_unique<AppRoot>(provided_);
}

TempFolders::~TempFolders()
{
    // The chosen language lives in a process-wide notifier: the next test starts from the system's.
    tst::await(LocaleController::setCode(QString()));
    root_.reset();
    liveFolders = nullptr;
}

TempFolders& TempFolders::current()
{
    if (!liveFolders)
        qFatal("no tst::TempFolders lives: build one first");
    return *liveFolders;
}

AppRoot::Provided TempFolders::completed(AppRoot::Provided provided)
{
    // Never the real per-user folders: a test changes these in place.
    if (provided.folders && provided.folders != &locations_)
        qFatal("tst::TempFolders gives the root its own folders: change locations() instead");
    provided.folders = &locations_;
    if (!provided.secureStore)
        provided.secureStore = &store_;
    if (!provided.clock)
        provided.clock = &clock_;
    if (!provided.systemLocale)
        provided.systemLocale = &systemLocale_;
    if (!provided.routingBuild)
        provided.routingBuild = &routingBuild_;
    if (!provided.dohServers)
        provided.dohServers = &dohServers_;
    return provided;
}

void TempFolders::restartRoot()
{
    root_.reset();
    root_ = std::make_unique<AppRoot>(provided_);
}

void TempFolders::provide(const std::function<void(AppRoot::Provided&)>& change)
{
    change(provided_);
    restartRoot(provided_);
}

void TempFolders::restartRoot(AppRoot::Provided provided)
{
    provided_ = completed(std::move(provided));
    restartRoot();
}

QString TempFolders::appSupport() const
{
    return dir_.filePath(QStringLiteral("support"));
}
QString TempFolders::documents() const
{
    return dir_.filePath(QStringLiteral("documents"));
}

LogCapture::LogCapture()
{
    applog::setSink([this](const QString& line) { lines_ << line; });
}

LogCapture::~LogCapture()
{
    applog::setSink(nullptr);
}

bool LogCapture::contains(const QString& part) const
{
    for (const QString& l : lines_)
        if (l.contains(part))
            return true;
    return false;
}

ClockOverride::ClockOverride(qint64 startMs)
    : clock_(TempFolders::current().clock())
{
    clock_.pin(startMs);
}

ClockOverride::~ClockOverride()
{
    clock_.unpin();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace tst
