#include "platform/system_proxy_commands.h"

namespace wincmd {

namespace {
QString regAdd(const QString& name, const QString& type, const QString& data)
{
    return QStringLiteral("reg add \"") + internetSettingsKey() + QStringLiteral("\" /v ") + name
        + QStringLiteral(" /t ") + type + QStringLiteral(" /d ") + data + QStringLiteral(" /f");
}
} // namespace

QString internetSettingsKey()
{
    return QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
}

QStringList systemProxyOn(int httpPort)
{
    return {regAdd(QStringLiteral("ProxyServer"), QStringLiteral("REG_SZ"),
                QStringLiteral("\"127.0.0.1:") + QString::number(httpPort) + u'"'),
        regAdd(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("1"))};
}

QStringList systemProxyOff()
{
    return {regAdd(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("0"))};
}

} // namespace wincmd
