#include "routing/routing_enums.h"

#include <QLatin1StringView>

#include <array>

namespace routing {

namespace {
constexpr std::array<const char*, 3> directionNames = {"outbound", "inbound", "global"};
constexpr std::array<const char*, 2> actionNames = {"direct", "proxy"};
constexpr std::array<const char*, 4> kindNames = {"domainSuffix", "domainFull", "domainKeyword", "ipCidr"};

template <typename E, std::size_t N>
std::optional<E> fromName(const std::array<const char*, N>& names, QStringView name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1StringView(names[i]))
            return E(i);
    return std::nullopt;
}
} // namespace

const char* memberNameAscii(RoutingDirection value)
{
    return directionNames[std::size_t(value)];
}
const char* memberNameAscii(RuleAction value)
{
    return actionNames[std::size_t(value)];
}
const char* memberNameAscii(EntryKind value)
{
    return kindNames[std::size_t(value)];
}

QString memberName(RoutingDirection value)
{
    return QString::fromLatin1(memberNameAscii(value));
}
QString memberName(RuleAction value)
{
    return QString::fromLatin1(memberNameAscii(value));
}
QString memberName(EntryKind value)
{
    return QString::fromLatin1(memberNameAscii(value));
}

QString enumText(RoutingDirection value)
{
    return QStringLiteral("RoutingDirection.") + memberName(value);
}
QString enumText(RuleAction value)
{
    return QStringLiteral("RuleAction.") + memberName(value);
}
QString enumText(EntryKind value)
{
    return QStringLiteral("EntryKind.") + memberName(value);
}

std::optional<RoutingDirection> directionFromName(QStringView name)
{
    return fromName<RoutingDirection>(directionNames, name);
}
std::optional<RuleAction> actionFromName(QStringView name)
{
    return fromName<RuleAction>(actionNames, name);
}
std::optional<EntryKind> kindFromName(QStringView name)
{
    return fromName<EntryKind>(kindNames, name);
}

} // namespace routing
