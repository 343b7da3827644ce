#include "core/service_endpoints.h"

#include "core/build_settings.h"
#include "core/log.h"
#include "core/service_slot.h"

#include <QHostAddress>

namespace {

std::optional<QString> current()
{
    const LocalOrigin* local = ServiceSlot<const LocalOrigin>::find();
    return local ? local->origin : std::nullopt;
}

QStringList listSetting(const QString& value)
{
    QStringList out;
    for (const QString& item : value.split(u',', Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

} // namespace

std::optional<QString> ServiceEndpoints::localOrigin()
{
    return current();
}

QString ServiceEndpoints::panelOrigin()
{
    return current().value_or(buildsettings::panelOrigin);
}

QStringList ServiceEndpoints::remoteConfigUrls()
{
    if (current())
        return {*current() + QStringLiteral("/config.json")};
    return listSetting(buildsettings::panelConfigUrls);
}

QUrl ServiceEndpoints::rulesMirror()
{
    if (current())
        return QUrl(*current());
    return QUrl(QStringLiteral("https://") + buildsettings::rulesHost);
}

QStringList ServiceEndpoints::exitEchoUrls()
{
    if (current())
        return {*current() + QStringLiteral("/ip")};
    return listSetting(buildsettings::exitEchoUrls);
}

QString ServiceEndpoints::supportChatPage()
{
    if (current())
        return *current() + QStringLiteral("/chat/embed/");
    return QStringLiteral("https://") + buildsettings::supportChatHost + QStringLiteral("/chat/embed/");
}

QString ServiceEndpoints::defaultVideoPage()
{
    if (current())
        return *current() + QStringLiteral("/video/");
    return buildsettings::defaultVideoPage;
}

std::optional<QString> ServiceEndpoints::loopbackOrigin(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (url.port() <= 0 || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || !(url.path().isEmpty() || url.path() == u"/"))
        return std::nullopt;
    // An address, not a name: a name would be looked up, and could lead anywhere.
    const QHostAddress address(url.host());
    if (address.isNull() || !address.isLoopback())
        return std::nullopt;
    return url.adjusted(QUrl::RemovePath).toString();
}

LocalOrigin ServiceEndpoints::overrideFrom(const QStringList& arguments, const QString& environmentValue)
{
    const QString name = QString::fromLatin1(argumentName);
    std::optional<QString> given;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.startsWith(name + u'='))
            given = a.mid(name.size() + 1);
        else if (a == name)
            given = i + 1 < arguments.size() ? arguments[++i] : QString();
    }
    if (!given && !environmentValue.isEmpty())
        given = environmentValue;
    if (!given)
        return {};
    const std::optional<QString> origin = loopbackOrigin(*given);
    if (origin) {
        applog::line(u"[Main]", QStringLiteral("using the local service at ") + *origin);
    } else {
        applog::line(u"[Main]",
            QStringLiteral("local origin refused (only http or https on a loopback address with a port): ")
                + applog::safeUrl(*given));
    }
    return {origin};
}
