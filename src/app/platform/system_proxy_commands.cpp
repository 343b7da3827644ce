#include "platform/system_proxy_commands.h"

#include <QRegularExpression>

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

QString internetSettingsQuery(const QString& valueName)
{
    return QStringLiteral("reg query \"") + internetSettingsKey() + QStringLiteral("\" /v ") + valueName;
}

std::optional<QString> regQueryData(const QString& output, const QString& name)
{
    for (const QString& raw : output.split(u'\n')) {
        const QString line = raw.trimmed();
        // name, type and data, separated by runs of spaces (four in reg's own output); the data
        // may hold spaces of its own.
        static const QRegularExpression pattern(QStringLiteral("^(\\S+)\\s+(REG_[A-Z_]+)\\s*(.*)$"));
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch() && match.captured(1).compare(name, Qt::CaseInsensitive) == 0)
            return match.captured(3);
    }
    return std::nullopt;
}

std::optional<quint32> regDwordValue(const QString& data)
{
    const QString text = data.trimmed();
    if (!text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        return std::nullopt;
    bool ok = false;
    const quint32 value = text.mid(2).toUInt(&ok, 16);
    return ok ? std::optional<quint32>(value) : std::nullopt;
}

} // namespace wincmd
