#include "engine/xray_core_files.h"

#include "core/errors.h"
#include "core/log.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/os_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr QStringView tag = u"[V2rayService]";

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}
QString join(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

QString installedFolder()
{
    return join(Folders::program(), QStringLiteral("bin"));
}
QString bundledFolder()
{
    return join(Folders::data(), QStringLiteral("xray-bin"));
}
QString supportFolder()
{
    return join(Folders::appSupport(), QStringLiteral("bin"));
}

QStringList copySourceFolders()
{
    const QString osFolder = QStringLiteral("assets/bin/") + QString::fromLatin1(platform::osName());
    return {bundledFolder(), join(Folders::data(), osFolder), join(Folders::program(), osFolder)};
}

// The old file stays until the copy is whole.
void copyReplacing(const QString& source, const QString& target)
{
    try {
        AtomicFile::copyOrThrow(source, target);
    } catch (const Error& e) {
        throw PlainException(QStringLiteral("Failed to copy ") + native(source) + QStringLiteral(" to ")
            + native(target) + QStringLiteral(": ") + e.message());
    }
}
} // namespace

// The asset bundle's cores for this system; the last source is resolved against the program's
// folder, never the process's current folder, which whoever starts the program chooses.
QStringList XrayCoreFiles::copySources()
{
    return copySourceFolders();
}

QString XrayCoreFiles::coreFileName()
{
    return QStringLiteral("xray") + QString::fromLatin1(platform::executableSuffix());
}

XrayCoreFiles::Location XrayCoreFiles::getDesktopXrayPath()
{
    const std::pair<QString, QString> candidates[] = {
        {QStringLiteral("Checking installed Xray at: "), installedFolder()},
        {QStringLiteral("Checking bundled Xray at: "), bundledFolder()},
        {QStringLiteral("Checking AppSupport Xray at: "), supportFolder()},
    };
    for (const auto& [line, folder] : candidates) {
        const QString path = join(folder, coreFileName());
        applog::line(tag, line + native(path));
        if (QFileInfo(path).isFile())
            return {path, folder};
    }
    return {};
}

void XrayCoreFiles::ensureDesktopAssets()
{
    const QString core = coreFileName();
    if (QFileInfo(join(installedFolder(), core)).isFile()) {
        applog::line(tag, QStringLiteral("Using installed binaries from: ") + native(installedFolder()));
        return;
    }
    if (QFileInfo(join(bundledFolder(), core)).isFile()) {
        applog::line(tag, QStringLiteral("Using bundled binaries from: ") + native(bundledFolder()));
        return;
    }
    const QString target = supportFolder();
    if (!Folders::ensure(target))
        throw PlainException(QStringLiteral("Cannot create folder ") + native(target));

    QString source;
    for (const QString& folder : copySourceFolders()) {
        if (QFileInfo(join(folder, core)).isFile()) {
            source = folder;
            break;
        }
    }
    if (source.isEmpty()) {
        applog::line(tag, QStringLiteral("No Windows xray.exe source found; skipping copy"));
        return;
    }

    for (const QString& name : {core, QStringLiteral("wintun.dll")}) {
        if (QFileInfo(join(source, name)).isFile())
            copyReplacing(join(source, name), join(target, name));
    }
    const bool sourceHasGeoip = QFileInfo(join(source, QStringLiteral("geoip.dat"))).isFile();
    for (const QString& name : {QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat")}) {
        if (QFileInfo::exists(join(target, name)))
            continue;
        if (QFileInfo(join(source, name)).isFile())
            copyReplacing(join(source, name), join(target, name));
        else if (!sourceHasGeoip && QFileInfo(join(bundledFolder(), name)).isFile())
            copyReplacing(join(bundledFolder(), name), join(target, name));
    }
}
