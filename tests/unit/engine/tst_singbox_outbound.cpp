/*
 * Checks that server nodes read from share links and Clash YAML turn into the exact sing-box
 * outbound text. A row of outbounds goes through tst::firstNode to a node, then through
 * SingboxOutbound::build and json::dump, and the result is compared as a string. Key order and the
 * difference between a missing key, null and an empty string are therefore part of what is pinned.
 * transportTable skips the node and hands raw JSON fields to buildTransport, while one more test
 * covers a node that build refuses with an exception. The tests share no state.
 */
#include "engine/clash_yaml.h"
#include "engine/singbox_outbound.h"
#include "engine/unusable_node_error.h"
#include "support/node_fixtures.h"

#include <QTest>

class TestSingboxOutbound : public QObject {
    Q_OBJECT

private slots:
    // Adding an output key, or turning a null into a missing key, breaks the rows of that protocol
    // even if sing-box would read both alike. The protocols differ here on purpose of the rows:
    // vmess writes a null tls, vless leaves the tls key out, and plain trojan leaves transport
    // out.
    void outbounds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("outbound");

        // Port "443" and aid "0" arrive as strings and must leave as numbers. The empty host stays
        // empty in both server_name and the Host header; it is not replaced by the server address.
        // With no scy field the cipher becomes "auto".
        QTest::newRow("vmess v2board ws+tls: integer alter id, empty host kept")
            << tst::vmessLink(
                   R"({"v":"2","ps":"a","add":"hk.example.com","port":"443","id":"b831","aid":"0","net":"ws","type":"none","host":"","path":"\/ws","tls":"tls"})")
            << R"({"type":"vmess","tag":"proxy","server":"hk.example.com","server_port":443,"uuid":"b831","alter_id":0,"security":"auto","tls":{"enabled":true,"server_name":""},"transport":{"type":"ws","path":"/ws","headers":{"Host":""}}})";
        // For grpc the path field supplies service_name, so "svc" gets no leading slash. TLS is
        // switched on here by the security field, as the link has no tls field.
        QTest::newRow("vmess grpc, cipher, aid as a number")
            << tst::vmessLink(
                   R"({"add":"g.example.com","port":443,"id":"u","aid":4,"scy":"chacha20-poly1305","net":"grpc","path":"svc","security":"tls","sni":"s.example.com"})")
            << R"({"type":"vmess","tag":"proxy","server":"g.example.com","server_port":443,"uuid":"u","alter_id":4,"security":"chacha20-poly1305","tls":{"enabled":true,"server_name":"s.example.com"},"transport":{"type":"grpc","service_name":"svc"}})";
        // Both h2 and http map to the sing-box type "http". The single host is wrapped in a list,
        // and the missing path becomes "/".
        QTest::newRow("vmess h2 without tls: tls is null")
            << tst::vmessLink(R"({"add":"h","port":80,"id":"u","net":"h2","host":"a.example.com"})")
            << R"({"type":"vmess","tag":"proxy","server":"h","server_port":80,"uuid":"u","alter_id":0,"security":"auto","tls":null,"transport":{"type":"http","host":["a.example.com"],"path":"/"}})";
        // The presence of ws-opts alone has to select the ws transport.
        QTest::newRow("vmess YAML ws-opts without network")
            << "proxies:\n  - {name: v, type: vmess, server: h, port: 443, uuid: u, alterId: 1, tls: true, servername: "
               "s, ws-opts: {path: /p, headers: {Host: c}}}\n"
            << R"({"type":"vmess","tag":"proxy","server":"h","server_port":443,"uuid":"u","alter_id":1,"security":"auto","tls":{"enabled":true,"server_name":"s"},"transport":{"type":"ws","path":"/p","headers":{"Host":"c"}}})";

        // Reality forces utls on and falls back to the chrome fingerprint; without reality, a link
        // lacking fp gets utls with enabled false, as in the grpc row below.
        QTest::newRow("vless reality without fp: uTLS still on")
            << "vless://"
               "u@jp.example.com:443?security=reality&flow=xtls-rprx-vision&pbk=PBK&sid=ab&sni=www.microsoft.com"
            << R"({"type":"vless","tag":"proxy","server":"jp.example.com","server_port":443,"uuid":"u","flow":"xtls-rprx-vision","tls":{"enabled":true,"server_name":"www.microsoft.com","insecure":false,"utls":{"enabled":true,"fingerprint":"chrome"},"reality":{"enabled":true,"public_key":"PBK","short_id":"ab"}},"transport":null})";
        // With no sni the server name falls back to the server address, not to the ws host. The
        // empty flow parameter must drop the flow key instead of writing an empty string.
        QTest::newRow("vless tls ws with fp and insecure")
            << "vless://"
               "u@v.example.com:443?security=tls&type=ws&path=%2Fws&host=cdn.example.com&fp=firefox&allowInsecure=true&"
               "flow="
            << R"({"type":"vless","tag":"proxy","server":"v.example.com","server_port":443,"uuid":"u","tls":{"enabled":true,"server_name":"v.example.com","insecure":true,"utls":{"enabled":true,"fingerprint":"firefox"},"reality":null},"transport":{"type":"ws","path":"/ws","headers":{"Host":"cdn.example.com"}}})";
        QTest::newRow("vless grpc link keeps its transport")
            << "vless://u@g.example.com:443?security=tls&type=grpc&serviceName=grpc-svc&sni=g.example.com"
            << R"({"type":"vless","tag":"proxy","server":"g.example.com","server_port":443,"uuid":"u","tls":{"enabled":true,"server_name":"g.example.com","insecure":false,"utls":{"enabled":false,"fingerprint":"chrome"},"reality":null},"transport":{"type":"grpc","service_name":"grpc-svc"}})";
        // The two absent parts differ: tls is left out, yet transport is written as null.
        QTest::newRow("vless without tls has no tls key")
            << "vless://u@h:80"
            << R"({"type":"vless","tag":"proxy","server":"h","server_port":80,"uuid":"u","transport":null})";

        QTest::newRow("trojan")
            << "trojan://pw@tr.example.com:443?allowInsecure=1&sni=s.example.com"
            << R"({"type":"trojan","tag":"proxy","server":"tr.example.com","server_port":443,"password":"pw","tls":{"enabled":true,"server_name":"s.example.com","insecure":true}})";
        // Unlike vless, trojan without sni takes its server name from the ws host, so
        // cdn.example.com wins over tr.example.com.
        QTest::newRow("trojan ws")
            << "trojan://pw@tr.example.com:443?type=ws&path=%2Ftr&host=cdn.example.com"
            << R"({"type":"trojan","tag":"proxy","server":"tr.example.com","server_port":443,"password":"pw","tls":{"enabled":true,"server_name":"cdn.example.com","insecure":false},"transport":{"type":"ws","path":"/tr","headers":{"Host":"cdn.example.com"}}})";
        // The utls and reality blocks appear for trojan only in this reality row; the plain TLS
        // rows above have neither key.
        QTest::newRow("trojan reality grpc")
            << "trojan://"
               "pw@tr.example.com:443?security=reality&type=grpc&serviceName=gs&pbk=PBK&sid=ab&sni=www.apple.com"
            << R"({"type":"trojan","tag":"proxy","server":"tr.example.com","server_port":443,"password":"pw","tls":{"enabled":true,"server_name":"www.apple.com","insecure":false,"utls":{"enabled":true,"fingerprint":"chrome"},"reality":{"enabled":true,"public_key":"PBK","short_id":"ab"}},"transport":{"type":"grpc","service_name":"gs"}})";

        // The part before the @ carries no = padding and must still yield both method and
        // password.
        QTest::newRow("shadowsocks link")
            << "ss://YWVzLTI1Ni1nY206dGVzdA@ss.example.com:8388"
            << R"({"type":"shadowsocks","tag":"proxy","server":"ss.example.com","server_port":8388,"method":"aes-256-gcm","password":"test"})";
        QTest::newRow("YAML ss")
            << "proxies:\n  - {name: s, type: ss, server: h, port: 8388, cipher: chacha20-ietf-poly1305, password: "
               "pw}\n"
            << R"({"type":"shadowsocks","tag":"proxy","server":"h","server_port":8388,"method":"chacha20-ietf-poly1305","password":"pw"})";

        // Only the upload rate is given, so down_mbps shows the default of 100 beside the 30 from
        // the link.
        QTest::newRow("hysteria2 link with obfs and insecure")
            << "hy2://pw@hy.example.com:443?insecure=1&obfs=salamander&obfs-password=op&up_mbps=30"
            << R"({"type":"hysteria2","tag":"proxy","server":"hy.example.com","server_port":443,"password":"pw","up_mbps":30,"down_mbps":100,"obfs":{"type":"salamander","password":"op"},"tls":{"enabled":true,"server_name":"hy.example.com","insecure":true}})";
        // The type is matched whatever its case. Bandwidth texts are converted to Mbps: '30 Mbps'
        // gives 30 and 1 Gbps gives 1000. Missing obfs is written as null.
        QTest::newRow("YAML Hysteria2 in capitals, bandwidth texts")
            << "proxies:\n  - {name: h, type: Hysteria2, server: h, port: 443, password: pw, up: '30 Mbps', down: 1 "
               "Gbps, sni: s, skip-cert-verify: true}\n"
            << R"({"type":"hysteria2","tag":"proxy","server":"h","server_port":443,"password":"pw","up_mbps":30,"down_mbps":1000,"obfs":null,"tls":{"enabled":true,"server_name":"s","insecure":true}})";

        // The user part u:p is split into uuid and password. The link names no alpn, so the list
        // defaults to h3.
        QTest::newRow("tuic link")
            << "tuic://u:p@tu.example.com:443?congestion_control=cubic&sni=tu.example.com"
            << R"({"type":"tuic","tag":"proxy","server":"tu.example.com","server_port":443,"uuid":"u","password":"p","congestion_control":"cubic","udp_relay_mode":"native","zero_rtt_handshake":false,"tls":{"enabled":true,"server_name":"tu.example.com","insecure":false,"alpn":["h3"]}})";
        // A plain alpn text is wrapped into a list of one, and reduce-rtt becomes
        // zero_rtt_handshake.
        QTest::newRow("YAML tuic, alpn text")
            << "proxies:\n  - {name: t, type: tuic, server: h, port: 443, uuid: u, password: p, alpn: h3, "
               "congestion-controller: bbr, udp-relay-mode: quic, reduce-rtt: true}\n"
            << R"({"type":"tuic","tag":"proxy","server":"h","server_port":443,"uuid":"u","password":"p","congestion_control":"bbr","udp_relay_mode":"quic","zero_rtt_handshake":true,"tls":{"enabled":true,"server_name":"h","insecure":false,"alpn":["h3"]}})";
        // The missing password is written as an empty string, and the congestion control falls
        // back to bbr.
        QTest::newRow("YAML tuic, alpn list copied")
            << "proxies:\n  - {name: t, type: tuic, server: h, port: 443, uuid: u, alpn: [h3, spdy/3.1]}\n"
            << R"({"type":"tuic","tag":"proxy","server":"h","server_port":443,"uuid":"u","password":"","congestion_control":"bbr","udp_relay_mode":"native","zero_rtt_handshake":false,"tls":{"enabled":true,"server_name":"h","insecure":false,"alpn":["h3","spdy/3.1"]}})";

        // Percent escapes are decoded before use, so %3D%3D ends the key as == and %2F turns into
        // the slash of the address. The text 1,2,3 becomes a list of numbers, not a string.
        QTest::newRow("wireguard link: address, reserved bytes, mtu")
            << "wireguard://cHJpdg%3D%3D@wg.example.com:51820/"
               "?publickey=cHVi&address=10.7.0.2%2F32&reserved=1,2,3&mtu=1420"
            << R"({"type":"wireguard","tag":"proxy","server":"wg.example.com","server_port":51820,"local_address":"10.7.0.2/32","private_key":"cHJpdg==","peer_public_key":"cHVi","pre_shared_key":"","reserved":[1,2,3],"mtu":1420})";
        // With no mtu given the default is 1280.
        QTest::newRow("YAML wireguard")
            << "proxies:\n  - {name: w, type: wireguard, server: 1.2.3.4, port: 51820, private-key: a, public-key: b, "
               "ip: 10.9.0.2/32, reserved: [0, 0, 0]}\n"
            << R"({"type":"wireguard","tag":"proxy","server":"1.2.3.4","server_port":51820,"local_address":"10.9.0.2/32","private_key":"a","peer_public_key":"b","pre_shared_key":"","reserved":[0,0,0],"mtu":1280})";

        // A type without its own builder gives a vless outbound with just the common fields and an
        // empty uuid; no exception is thrown.
        QTest::newRow("unknown type: minimal vless")
            << "proxies:\n  - {name: s, type: socks5, server: h, port: 1080}\n"
            << R"({"type":"vless","tag":"proxy","server":"h","server_port":1080,"uuid":""})";
    }

    void outbounds()
    {
        QFETCH(QString, source);
        QFETCH(QString, outbound);
        const ServerNodePtr node = tst::firstNode(source);
        // QVERIFY leaves the test here on a null node, before the dereference below.
        QVERIFY(node);
        QCOMPARE(json::dump(SingboxOutbound::build(*node)), outbound);
    }

    // The link parses into a node, so the refusal has to come from build, which throws
    // UnusableNodeError when the peer's public key is missing.
    void wireguardWithoutPeerKeyRefused()
    {
        const auto node = tst::firstNode("wg://privatekey@wg.example.com:51820");
        QVERIFY(node);
        QVERIFY_THROWS_EXCEPTION(UnusableNodeError, SingboxOutbound::build(*node));
    }

    // Field names and fallbacks of buildTransport, tried without a protocol around them. A missing
    // host gives null headers for ws and a null host for http, and an unmatched network gives null
    // for the whole transport.
    void transportTable_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("transport");
        // The lookup takes net before type, so a link carrying both yields ws and ignores grpc.
        QTest::newRow("net wins over type") << R"({"net":"ws","type":"grpc"})"
                                            << R"({"type":"ws","path":"/","headers":null})";
        QTest::newRow("http") << R"({"network":"http","path":"/x"})"
                              << R"({"type":"http","host":null,"path":"/x"})";
        // With no service name field present, the path is used in its place.
        QTest::newRow("grpc path fallback") << R"({"type":"grpc","path":"p"})"
                                            << R"({"type":"grpc","service_name":"p"})";
        // Network names are compared exactly: "WS" is not taken as ws.
        QTest::newRow("case matters") << R"({"net":"WS"})"
                                      << "null";
        QTest::newRow("nothing") << "{}"
                                 << "null";
    }

    void transportTable()
    {
        QFETCH(QString, extra);
        QFETCH(QString, transport);
        // The parse result is dereferenced unchecked, so the extra column must hold valid JSON;
        // use {} for a row without fields.
        QCOMPARE(json::dump(SingboxOutbound::buildTransport(*json::parse(extra))), transport);
    }
};

// The guiless main creates a QCoreApplication, which needs no display. The moc include must follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSingboxOutbound)
#include "tst_singbox_outbound.moc"
