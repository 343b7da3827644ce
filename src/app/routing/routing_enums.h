#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The routing mode. Stored by member name only.
enum class RoutingDirection { outbound, inbound, global };

// The list an entry belongs to: direct is the direct list ("blacklist" in the stored keys), proxy the
// proxy list ("whitelist").
enum class RuleAction { direct, proxy };

// What an entry matches. The order is relied on (entry text, list export).
enum class EntryKind { domainSuffix, domainFull, domainKeyword, ipCidr };

namespace routing {

// The member name, which is also the stored form.
QString memberName(RoutingDirection value);
QString memberName(RuleAction value);
QString memberName(EntryKind value);

// The member name as ASCII, for writing stored forms without a conversion.
const char* memberNameAscii(RoutingDirection value);
const char* memberNameAscii(RuleAction value);
const char* memberNameAscii(EntryKind value);

// The text form: type name, a dot and the member name ("RuleAction.proxy").
QString enumText(RoutingDirection value);
QString enumText(RuleAction value);
QString enumText(EntryKind value);

// The member of that name; none for any other text.
std::optional<RoutingDirection> directionFromName(QStringView name);
std::optional<RuleAction> actionFromName(QStringView name);
std::optional<EntryKind> kindFromName(QStringView name);

} // namespace routing
