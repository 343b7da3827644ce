#pragma once

#include "engine/server_node.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tst {

// A vmess:// link carrying the JSON object.
QString vmessLink(const QByteArray& json);

// The first node of a source: a Clash YAML list when it starts with "proxies:", else share links.
ServerNodePtr firstNode(const QString& source);

// The value, or "<none>".
QString orNone(const std::optional<QString>& value);

// type|name|server|port|uuid|alterId|network|security, for comparing parsed nodes in tables.
QString nodeSummary(const ServerNode& node);

} // namespace tst
