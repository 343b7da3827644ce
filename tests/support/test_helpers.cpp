#include "support/test_helpers.h"

#include "platform/folders.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>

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

TempFolders::TempFolders()
{
    QDir(dir_.path()).mkpath(QStringLiteral("support"));
    QDir(dir_.path()).mkpath(QStringLiteral("documents"));
    Folders::overrideAppSupport(appSupport());
    Folders::overrideDocuments(documents());
    Preferences::resetInstance();
    SecureStore::setInstance(&store_);
}

TempFolders::~TempFolders()
{
    SecureStore::setInstance(nullptr);
    Preferences::resetInstance();
    Folders::overrideAppSupport({});
    Folders::overrideDocuments({});
}

QString TempFolders::appSupport() const { return dir_.filePath(QStringLiteral("support")); }
QString TempFolders::documents() const { return dir_.filePath(QStringLiteral("documents")); }

LogCapture::LogCapture()
{
    applog::setSink([this](const QString& line) { lines_ << line; });
}

LogCapture::~LogCapture() { applog::setSink(nullptr); }

bool LogCapture::contains(const QString& part) const
{
    for (const QString& l : lines_)
        if (l.contains(part))
            return true;
    return false;
}

ClockOverride::ClockOverride(qint64 startMs) : clock_(startMs) { Clock::setCurrent(&clock_); }
ClockOverride::~ClockOverride() { Clock::setCurrent(nullptr); }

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
