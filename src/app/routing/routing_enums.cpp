#include "routing/routing_enums.h"

#include <array>

namespace routing {

namespace {
constexpr std::array<const char16_t*, 3> directionNames = {u"outbound", u"inbound", u"global"};
constexpr std::array<const char16_t*, 2> actionNames = {u"direct", u"proxy"};
constexpr std::array<const char16_t*, 4> kindNames = {u"domainSuffix", u"domainFull", u"domainKeyword", u"ipCidr"};

template <typename E, std::size_t N>
std::optional<E> fromName(const std::array<const char16_t*, N>& names, QStringView name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (name == QStringView(names[i]))
            return E(i);
    return std::nullopt;
}
} // namespace

QString memberName(RoutingDirection value)
{
    return QString::fromUtf16(directionNames[std::size_t(value)]);
}
QString memberName(RuleAction value)
{
    return QString::fromUtf16(actionNames[std::size_t(value)]);
}
QString memberName(EntryKind value)
{
    return QString::fromUtf16(kindNames[std::size_t(value)]);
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
