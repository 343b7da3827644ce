#pragma once

#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class ServerNode;
// Nodes are shared by reference between the list that produced them, the screens and the engine.
using ServerNodePtr = std::shared_ptr<ServerNode>;
using ServerNodeList = QList<ServerNodePtr>;

// One proxy server as the user's subscription describes it. Every field except the latency is set
// when the node is made. Nodes have no equality of their own and no stored form.
class ServerNode final {
public:
    struct Fields {
        QString name;
        QString server;
        int port = 0;
        QString type;
        std::optional<QString> uuid;
        std::optional<QString> alterId;
        std::optional<QString> network;
        std::optional<QString> security;
        // An object once the node is made: null here, so that a parser's own object replaces
        // nothing that was allocated for it.
        Json extra;
    };

    explicit ServerNode(Fields fields);
    static ServerNodePtr make(Fields fields) { return std::make_shared<ServerNode>(std::move(fields)); }

    const QString& name() const { return f_.name; }
    // Host name or IP address as the link gives it; empty when it has none.
    const QString& server() const { return f_.server; }
    int port() const { return f_.port; }
    // "vmess", "vless", "trojan", "shadowsocks", "hysteria2", "tuic", "wireguard" for share links;
    // the proxy's "type" as written for YAML nodes.
    const QString& type() const { return f_.type; }
    // The credential: user id, password, auth text or WireGuard private key.
    const std::optional<QString>& uuid() const { return f_.uuid; }
    const std::optional<QString>& alterId() const { return f_.alterId; }
    const std::optional<QString>& network() const { return f_.network; }
    const std::optional<QString>& security() const { return f_.security; }
    // The link's further parameters (a JSON object, keys in insertion order).
    const Json& extra() const { return f_.extra; }

    // Last TCP connect time in milliseconds; only the speed test writes it.
    std::optional<int> latency() const { return latency_; }
    void setLatency(std::optional<int> ms) { latency_ = ms; }

    // "name (server:port)". Carries no credential.
    QString toString() const;

    // Subscription text (share links, base64 bundles of them, nested) to nodes, in text order.
    // Never fails: unreadable parts are skipped.
    static ServerNodeList parseFromContent(QStringView text);

    // Fails with "解析 VMess 链接失败：" and the cause.
    static ServerNodePtr fromVmess(QStringView link);
    // None when the link is not of the parser's scheme or cannot be read. Each parser refuses a
    // link whose port is given but is no whole number from 0 to 65535.
    static ServerNodePtr fromVless(QStringView link);
    static ServerNodePtr fromTrojan(QStringView link);
    static ServerNodePtr fromShadowsocks(QStringView link);
    static ServerNodePtr fromHysteria2(QStringView link);
    static ServerNodePtr fromTuic(QStringView link);
    static ServerNodePtr fromWireGuard(QStringView link);

    // One proxy map of a Clash YAML "proxies" list (values typed as JSON). Throws TypeError when a
    // value read as text has another kind; none for a port that is no number or a refused node.
    static ServerNodePtr fromClashConfig(const Json& map);

    // The Xray outbound of the node. Throws TypeError for a wrongly typed YAML value and
    // UnusableNodeError for a node the Xray core cannot carry.
    Json toV2rayConfig() const;

    // Percent-decoding of a link name; the raw text when it is not cleanly encoded.
    static QString decodeNodeName(QStringView raw, const QString& fallback);
    static bool isUrl(QStringView text);
    static bool isPrintable(QStringView text);

private:
    // A node is refused when its address, or the user id of a protocol that has one, holds a
    // quote: core documents and command lines are built from them, and no real host or id holds one.
    static bool acceptable(const Fields& fields);

    Fields f_;
    std::optional<int> latency_;
};
