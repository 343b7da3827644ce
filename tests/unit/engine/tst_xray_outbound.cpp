#include "engine/clash_yaml.h"
#include "engine/server_node.h"
#include "engine/unusable_node_error.h"
#include "l10n/tr.h"
#include "support/node_fixtures.h"

#include <QTest>

class TestXrayOutbound : public QObject {
    Q_OBJECT

private slots:
    // Golden outbounds, keys in the order they are written.
    void outbounds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("outbound");

        QTest::newRow("vmess v2board ws+tls, empty host: no server name")
            << tst::vmessLink(
                   R"({"v":"2","ps":"a","add":"hk.example.com","port":"443","id":"b831","aid":"0","net":"ws","type":"none","host":"","path":"\/ws","tls":"tls"})")
            << R"({"protocol":"vmess","settings":{"vnext":[{"address":"hk.example.com","port":443,"users":[{"id":"b831","alterId":0,"security":"auto"}]}]},"mux":{"enabled":false},"streamSettings":{"network":"ws","wsSettings":{"path":"/ws"},"security":"tls","tlsSettings":{"allowInsecure":false}}})";
        QTest::newRow("vmess tls, empty sni, no host: trimmed server as name")
            << tst::vmessLink(
                   R"({"add":" h.example.com ","port":443,"id":"u","aid":2,"net":"ws","host":"cdn.example.com","tls":"tls","sni":""})")
            << R"({"protocol":"vmess","settings":{"vnext":[{"address":" h.example.com ","port":443,"users":[{"id":"u","alterId":2,"security":"auto"}]}]},"mux":{"enabled":false},"streamSettings":{"network":"ws","wsSettings":{"path":"/","headers":{"Host":"cdn.example.com"}},"security":"tls","tlsSettings":{"serverName":"cdn.example.com","allowInsecure":false}}})";
        QTest::newRow("vmess security tls also in the user")
            << tst::vmessLink(R"({"add":"h","port":1,"id":"u","security":"tls","sni":"s.example.com"})")
            << R"({"protocol":"vmess","settings":{"vnext":[{"address":"h","port":1,"users":[{"id":"u","alterId":0,"security":"tls"}]}]},"mux":{"enabled":false},"streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":"s.example.com","allowInsecure":false}}})";
        QTest::newRow("vmess grpc, alpn with trailing comma, insecure")
            << tst::vmessLink(
                   R"({"add":"g.example.com","port":443,"id":"u","net":"grpc","path":"svc","tls":"tls","alpn":"h2, http/1.1, ","allowInsecure":true})")
            << R"({"protocol":"vmess","settings":{"vnext":[{"address":"g.example.com","port":443,"users":[{"id":"u","alterId":0,"security":"auto"}]}]},"mux":{"enabled":false},"streamSettings":{"network":"grpc","grpcSettings":{"serviceName":"svc","multiMode":false},"security":"tls","tlsSettings":{"serverName":"g.example.com","allowInsecure":true,"alpn":["h2","http/1.1"]}}})";
        QTest::newRow("vmess plain tcp")
            << tst::vmessLink(R"({"add":"h","port":80,"id":"u","aid":"x","net":"tcp","tls":""})")
            << R"({"protocol":"vmess","settings":{"vnext":[{"address":"h","port":80,"users":[{"id":"u","alterId":0,"security":"auto"}]}]},"mux":{"enabled":false},"streamSettings":{"network":"tcp"}})";

        QTest::newRow("vless reality vision")
            << "vless://"
               "u@jp.example.com:443?security=reality&encryption=none&type=tcp&fp=chrome&pbk=PBK&sid=6ba85179e30d4fc2&"
               "sni=www.microsoft.com&spx=%2F"
            << R"({"protocol":"vless","settings":{"vnext":[{"address":"jp.example.com","port":443,"users":[{"id":"u","encryption":"none","flow":"xtls-rprx-vision"}]}]},"streamSettings":{"network":"tcp","tcpSettings":{"header":{"type":"none"}},"security":"reality","realitySettings":{"serverName":"www.microsoft.com","fingerprint":"chrome","publicKey":"PBK","shortId":"6ba85179e30d4fc2","spiderX":"/","show":false}}})";
        QTest::newRow("vless reality, empty flow stays empty, alpn")
            << "vless://u@jp.example.com:443?security=reality&flow=&pbk=P&alpn=h2"
            << R"({"protocol":"vless","settings":{"vnext":[{"address":"jp.example.com","port":443,"users":[{"id":"u","encryption":"none","flow":""}]}]},"streamSettings":{"network":"tcp","tcpSettings":{"header":{"type":"none"}},"security":"reality","realitySettings":{"serverName":"jp.example.com","fingerprint":"chrome","publicKey":"P","show":false,"alpn":["h2"]}}})";
        QTest::newRow("vless ws tls with fingerprint")
            << "vless://u@v.example.com:443?security=tls&type=ws&path=%2Fws&host=cdn.example.com&fp=safari&insecure=1"
            << R"({"protocol":"vless","settings":{"vnext":[{"address":"v.example.com","port":443,"users":[{"id":"u","encryption":"none","flow":""}]}]},"streamSettings":{"network":"ws","wsSettings":{"path":"/ws","headers":{"Host":"cdn.example.com"}},"security":"tls","tlsSettings":{"serverName":"cdn.example.com","allowInsecure":true,"fingerprint":"safari"}}})";
        QTest::newRow("vless tcp http header, two hosts, no path")
            << "vless://u@h:80?headerType=http&host=a.com%2C%20b.com"
            << R"({"protocol":"vless","settings":{"vnext":[{"address":"h","port":80,"users":[{"id":"u","encryption":"none","flow":""}]}]},"streamSettings":{"network":"tcp","tcpSettings":{"header":{"type":"http","request":{"headers":{"Host":["a.com","b.com"]}}}}}})";
        QTest::newRow("vless grpc service name")
            << "vless://u@g.example.com:443?security=tls&type=grpc&serviceName=grpc-svc&sni=g.example.com"
            << R"({"protocol":"vless","settings":{"vnext":[{"address":"g.example.com","port":443,"users":[{"id":"u","encryption":"none","flow":""}]}]},"streamSettings":{"network":"grpc","grpcSettings":{"serviceName":"grpc-svc","multiMode":false},"security":"tls","tlsSettings":{"serverName":"g.example.com","allowInsecure":false,"fingerprint":"chrome"}}})";

        QTest::newRow("trojan without name or flag: no tlsSettings")
            << "trojan://pw@tr.example.com:443"
            << R"({"protocol":"trojan","settings":{"servers":[{"address":"tr.example.com","port":443,"password":"pw"}]},"streamSettings":{"network":"tcp","security":"tls"}})";
        QTest::newRow("trojan v2board: sni, insecure, header type")
            << "trojan://pw@tr.example.com:443?allowInsecure=1&sni=s.example.com&headerType=none"
            << R"({"protocol":"trojan","settings":{"servers":[{"address":"tr.example.com","port":443,"password":"pw"}]},"streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":"s.example.com","allowInsecure":true},"tcpSettings":{"header":{"type":"none"}}}})";
        QTest::newRow("trojan ws")
            << "trojan://pw@tr.example.com:443?type=ws&path=%2Ftr&host=cdn.example.com&sni=tr.example.com"
            << R"({"protocol":"trojan","settings":{"servers":[{"address":"tr.example.com","port":443,"password":"pw"}]},"streamSettings":{"network":"ws","wsSettings":{"path":"/tr","headers":{"Host":"cdn.example.com"}},"security":"tls","tlsSettings":{"serverName":"tr.example.com"}}})";
        QTest::newRow("trojan grpc reality")
            << "trojan://"
               "pw@tr.example.com:443?security=reality&type=grpc&serviceName=gs&pbk=PBK&sid=ab&sni=www.apple.com"
            << R"({"protocol":"trojan","settings":{"servers":[{"address":"tr.example.com","port":443,"password":"pw"}]},"streamSettings":{"network":"grpc","grpcSettings":{"serviceName":"gs","multiMode":false},"security":"reality","realitySettings":{"serverName":"www.apple.com","fingerprint":"chrome","publicKey":"PBK","shortId":"ab","show":false}}})";

        QTest::newRow("shadowsocks")
            << "ss://YWVzLTI1Ni1nY206dGVzdA@ss.example.com:8388#s"
            << R"({"protocol":"shadowsocks","settings":{"servers":[{"address":"ss.example.com","port":8388,"method":"aes-256-gcm","password":"test"}]},"streamSettings":{"network":"tcp","security":"none"}})";
        QTest::newRow("YAML ss, as the link gives it")
            << "proxies: [{name: ssn, type: ss, server: 192.0.2.1, port: 8388, cipher: aes-256-gcm, password: test}]\n"
            << R"({"protocol":"shadowsocks","settings":{"servers":[{"address":"192.0.2.1","port":8388,"method":"aes-256-gcm","password":"test"}]},"streamSettings":{"network":"tcp","security":"none"}})";
        QTest::newRow("hysteria2: fixed bandwidth and h3")
            << "hy2://pw@hy.example.com:8443?sni=s.example.com&insecure=1&up_mbps=10"
            << R"({"protocol":"hysteria","settings":{"version":2,"address":"hy.example.com","port":8443},"streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,"auth":"pw","up":"100mbps","down":"100mbps"},"security":"tls","tlsSettings":{"serverName":"s.example.com","allowInsecure":true,"alpn":["h3"]}}})";
        QTest::newRow("hysteria2 from YAML takes the map's password")
            << "proxies:\n  - {name: h, type: hysteria2, server: hy.example.com, port: 443, password: pw}\n"
            << R"({"protocol":"hysteria","settings":{"version":2,"address":"hy.example.com","port":443},"streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,"auth":"pw","up":"100mbps","down":"100mbps"},"security":"tls","tlsSettings":{"serverName":"hy.example.com","allowInsecure":false,"alpn":["h3"]}}})";
        QTest::newRow("wireguard without ip")
            << "wireguard://cHJpdg%3D%3D@wg.example.com:51820?publickey=cHVi&reserved=1,2,3"
            << R"({"protocol":"wireguard","settings":{"secretKey":"cHJpdg==","address":["10.0.0.1/32"],"peers":[{"publicKey":"cHVi","endpoint":"wg.example.com:51820","keepAlive":25}]}})";
        QTest::newRow("wireguard from YAML")
            << "proxies:\n  - {name: w, type: wireguard, server: 1.2.3.4, port: 51820, private-key: a, public-key: b, "
               "ip: 10.9.0.2/32}\n"
            << R"({"protocol":"wireguard","settings":{"secretKey":"a","address":["10.9.0.2/32"],"peers":[{"publicKey":"b","endpoint":"1.2.3.4:51820","keepAlive":25}]}})";
        QTest::newRow("YAML vmess ws with tls and servername")
            << "proxies:\n  - {name: v, type: vmess, server: h.example.com, port: 443, uuid: u, alterId: 0, cipher: "
               "auto, tls: true, servername: s.example.com, ws-opts: {path: /p, headers: {Host: c.example.com}}}\n"
            << R"({"protocol":"vmess","settings":{"vnext":[{"address":"h.example.com","port":443,"users":[{"id":"u","alterId":0,"security":"auto"}]}]},"mux":{"enabled":false},"streamSettings":{"network":"ws","wsSettings":{"path":"/p","headers":{"Host":"c.example.com"}},"security":"tls","tlsSettings":{"serverName":"s.example.com","allowInsecure":false}}})";
        QTest::newRow("YAML trojan skip-cert-verify")
            << "proxies:\n  - {name: t, type: trojan, server: t.example.com, port: 443, password: pw, "
               "skip-cert-verify: true}\n"
            << R"({"protocol":"trojan","settings":{"servers":[{"address":"t.example.com","port":443,"password":"pw"}]},"streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"allowInsecure":true}}})";
    }

    void outbounds()
    {
        QFETCH(QString, source);
        QFETCH(QString, outbound);
        const ServerNodePtr node = tst::firstNode(source);
        QVERIFY(node);
        QCOMPARE(json::dump(node->toV2rayConfig()), outbound);
    }

    // Nodes the Xray core cannot carry fail before any core starts, with a user text.
    void refused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        QTest::newRow("tuic") << "tuic://u:p@t.example.com:443"
                              << l10n::trf(u"该节点协议（{type}）需要开启 TUN 模式后连接", {{"type", "tuic"}});
        QTest::newRow("YAML socks5") << "proxies:\n  - {name: s, type: socks5, server: h, port: 1}\n"
                                     << l10n::trf(u"不支持该节点协议：{type}", {{"type", "socks5"}});
        QTest::newRow("wireguard without a peer key") << "wg://privatekey@wg.example.com:51820?ip=10.0.0.2/32"
                                                      << l10n::tr(u"WireGuard 节点缺少对端公钥，无法连接");
    }

    void refused()
    {
        QFETCH(QString, source);
        QFETCH(QString, message);
        const ServerNodePtr node = tst::firstNode(source);
        QVERIFY(node);
        try {
            node->toV2rayConfig();
            QFAIL("no failure");
        } catch (const UnusableNodeError& e) {
            QCOMPARE(e.message(), message);
            QVERIFY(!e.message().contains(u"privatekey"));
        }
    }

    // A YAML list where the builder reads text fails the build (the connect then fails).
    void wronglyTypedYamlValue()
    {
        const auto node = tst::firstNode(
            "proxies:\n  - {name: v, type: vless, server: h, port: 443, uuid: u, tls: true, alpn: [h2, http/1.1]}\n");
        QVERIFY(node);
        QVERIFY_THROWS_EXCEPTION(TypeError, node->toV2rayConfig());
    }
};

QTEST_GUILESS_MAIN(TestXrayOutbound)
#include "tst_xray_outbound.moc"
