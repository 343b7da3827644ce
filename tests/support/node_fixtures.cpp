#include "support/node_fixtures.h"

#include "engine/clash_yaml.h"

namespace tst {

QString vmessLink(const QByteArray& json)
{
    return QStringLiteral("vmess://") + QString::fromLatin1(json.toBase64());
}

ServerNodePtr firstNode(const QString& source)
{
    if (source.startsWith(u"proxies:"))
        return ClashYaml::parse(source).value(0);
    return ServerNode::parseFromContent(source).value(0);
}

QString orNone(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("<none>");
}

QString nodeSummary(const ServerNode& n)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(n.type(), n.name(), n.server(), QString::number(n.port()), orNone(n.uuid()), orNone(n.alterId()),
            orNone(n.network()), orNone(n.security()));
}

} // namespace tst
