#include "core/errors.h"
#include "engine/link_text.h"
#include "engine/server_node.h"
#include "support/node_fixtures.h"

#include <QTest>

namespace {
QString b64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}
QString b64url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
QString extraText(const ServerNode& node)
{
    return json::dump(node.extra());
}
const QByteArray v2boardVmessJson
    = R"({"v":"2","ps":"\u9999\u6e2f 01","add":"hk.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"ws","type":"none","host":"","path":"\/ws","tls":"tls"})";
} // namespace

class TestShareLinks : public QObject {
    Q_OBJECT

private slots:
    // One row per link form: the node's fields and its parameter map, in order.
    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("fields"); // type|name|server|port|uuid|alterId|network|security
        QTest::addColumn<QString>("extra");

        QTest::newRow("vmess v2board ws+tls, escaped JSON")
            << tst::vmessLink(v2boardVmessJson)
            << "vmess|香港 01|hk.example.com|443|b831381d-6324-4d53-ad4f-8cda48b30811|0|ws|auto"
            << R"({"v":"2","ps":"香港 01","add":"hk.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"ws","type":"none","host":"","path":"/ws","tls":"tls"})";
        QTest::newRow("vmess v2rayN numbers, scy, grpc")
            << tst::vmessLink(
                   R"({"v":2,"ps":"jp","add":"1.2.3.4","port":443,"id":"u1","aid":0,"scy":"aes-128-gcm","net":"grpc","path":"svc","tls":"tls","sni":"jp.example.com","alpn":"h2"})")
            << "vmess|jp|1.2.3.4|443|u1|0|grpc|aes-128-gcm"
            << R"({"v":2,"ps":"jp","add":"1.2.3.4","port":443,"id":"u1","aid":0,"scy":"aes-128-gcm","net":"grpc","path":"svc","tls":"tls","sni":"jp.example.com","alpn":"h2"})";
        QTest::newRow("vmess minimal: defaults")
            << tst::vmessLink(R"({"add":"h","id":"u"})") << "vmess|Unknown|h|0|u|<none>|tcp|auto"
            << R"({"add":"h","id":"u"})";
        QTest::newRow("vmess null port is none")
            << tst::vmessLink(R"({"add":"h","port":null,"id":"u"})") << "vmess|Unknown|h|0|u|<none>|tcp|auto"
            << R"({"add":"h","port":null,"id":"u"})";
        QTest::newRow("vmess port and aid as integral reals")
            << tst::vmessLink(R"({"add":"h","port":443.0,"id":"u","aid":0.0})") << "vmess|Unknown|h|443|u|0|tcp|auto"
            << R"({"add":"h","port":443.0,"id":"u","aid":0.0})";
        QTest::newRow("vmess raw UTF-8 name, long values, a repeated key")
            << tst::vmessLink(
                   R"({"ps":"日本 東京 🗼 01","add":"a-long-host-name.example.com","port":"8443","id":"u","net":"ws","path":"/a/path/longer/than/sixteen","ps":"東京 02"})")
            << "vmess|東京 02|a-long-host-name.example.com|8443|u|<none>|ws|auto"
            << R"({"ps":"東京 02","add":"a-long-host-name.example.com","port":"8443","id":"u","net":"ws","path":"/a/path/longer/than/sixteen"})";
        QTest::newRow("vmess empty ps, null net")
            << tst::vmessLink(R"({"ps":"","add":"h","port":80,"net":null})") << "vmess||h|80|<none>|<none>|<none>|auto"
            << R"({"ps":"","add":"h","port":80,"net":null})";

        QTest::newRow("vless Xboard reality")
            << "vless://"
               "0f3a9c2e-1111-4d53-ad4f-8cda48b30811@jp.example.com:443?mode=multi&security=reality&encryption=none&"
               "type=tcp&flow=xtls-rprx-vision&fp=chrome&pbk=PBK-key_1&sid=6ba85179e30d4fc2&sni=www.microsoft.com&"
               "servername=www.microsoft.com&spx=%2F#%E6%97%A5%E6%9C%AC+01"
            << "vless|日本+01|jp.example.com|443|0f3a9c2e-1111-4d53-ad4f-8cda48b30811|<none>|tcp|<none>"
            << R"({"uuid":"0f3a9c2e-1111-4d53-ad4f-8cda48b30811","server":"jp.example.com","port":443,"encryption":"none","flow":"xtls-rprx-vision","security":"reality","sni":"www.microsoft.com","fp":"chrome","pbk":"PBK-key_1","sid":"6ba85179e30d4fc2","spx":"/","type":"tcp"})";
        QTest::newRow("vless ws tls, alpn, insecure, encoded name")
            << "vless://"
               "u2@V.Example.com:8443?security=tls&type=ws&path=%2Fws%3Fed%3D2048&host=cdn.example.com&sni=&alpn=h2%"
               "2Chttp%2F1.1&allowInsecure=1&flow=#%F0%9F%87%AD%F0%9F%87%B0%20HK"
            << "vless|🇭🇰 HK|v.example.com|8443|u2|<none>|ws|<none>"
            << R"({"uuid":"u2","server":"v.example.com","port":8443,"flow":"","security":"tls","sni":"","allowInsecure":true,"host":"cdn.example.com","path":"/ws?ed=2048","alpn":"h2,http/1.1","type":"ws"})";
        QTest::newRow("vless grpc keeps its service name")
            << "vless://u3@g.example.com:443?security=tls&type=grpc&serviceName=grpc-svc&headerType=&insecure=maybe"
            << "vless|VLESS|g.example.com|443|u3|<none>|grpc|<none>"
            << R"({"uuid":"u3","server":"g.example.com","port":443,"security":"tls","type":"grpc","serviceName":"grpc-svc"})";
        QTest::newRow("vless network alias, http header, no port, malformed name escape")
            << "vless://u4@h.example.com?network=tcp&header_type=http&host=a.com,b.com&public=a+b#100%"
            << "vless|100%|h.example.com|0|u4|<none>|tcp|<none>"
            << R"({"uuid":"u4","server":"h.example.com","port":0,"headerType":"http","host":"a.com,b.com","type":"tcp"})";
        QTest::newRow("vless IPv6 literal") << "vless://u5@[2001:DB8::1]:443?security=tls#v6"
                                            << "vless|v6|2001:db8::1|443|u5|<none>|tcp|<none>"
                                            << R"({"uuid":"u5","server":"2001:db8::1","port":443,"security":"tls"})";
        QTest::newRow("vless plus in a value stays, escaped plus too")
            << "vless://u6@h:1?pbk=ab+cd&sid=ab%2Bcd"
            << "vless|VLESS|h|1|u6|<none>|tcp|<none>"
            << R"({"uuid":"u6","server":"h","port":1,"pbk":"ab+cd","sid":"ab+cd"})";
        QTest::newRow("vless raw non-ASCII name with a stray percent")
            << "vless://u@v.example.com:443#🇭🇰 香港 100%"
            << "vless|🇭🇰 香港 100%|v.example.com|443|u|<none>|tcp|<none>"
            << R"({"uuid":"u","server":"v.example.com","port":443})";

        QTest::newRow("trojan Xboard, escaped password")
            << "trojan://"
               "pa%40ss%3Aw@tr.example.com:443?allowInsecure=0&peer=peer.example.com&sni=tr.example.com#%E7%BE%8E%E5%"
               "9B%BD"
            << "trojan|美国|tr.example.com|443|pa@ss:w|<none>|tcp|<none>"
            << R"({"password":"pa@ss:w","server":"tr.example.com","port":443,"sni":"tr.example.com"})";
        QTest::newRow("trojan v2board without server name")
            << "trojan://b831381d@tr.example.com:443?allowInsecure=1#T"
            << "trojan|T|tr.example.com|443|b831381d|<none>|tcp|<none>"
            << R"({"password":"b831381d","server":"tr.example.com","port":443,"allowInsecure":true})";
        QTest::newRow("trojan ws transport")
            << "trojan://pw@tr.example.com:443?type=ws&path=%2Ftr&host=cdn.example.com&sni=tr.example.com&headerType="
            << "trojan|Trojan|tr.example.com|443|pw|<none>|ws|<none>"
            << R"({"password":"pw","server":"tr.example.com","port":443,"sni":"tr.example.com","headerType":"","type":"ws","host":"cdn.example.com","path":"/tr"})";
        QTest::newRow("trojan grpc and reality")
            << "trojan://"
               "pw@tr.example.com:443?security=reality&type=grpc&serviceName=gs&pbk=PBK&sid=ab&fp=firefox&sni=www."
               "apple.com"
            << "trojan|Trojan|tr.example.com|443|pw|<none>|grpc|<none>"
            << R"({"password":"pw","server":"tr.example.com","port":443,"security":"reality","sni":"www.apple.com","type":"grpc","serviceName":"gs","fp":"firefox","pbk":"PBK","sid":"ab"})";

        QTest::newRow("ss SIP002 base64url userinfo (v2board)")
            << "ss://" + b64url("aes-256-gcm:test") + "@ss.example.com:8388#%E9%A6%99%E6%B8%AF%2001"
            << "shadowsocks|香港 01|ss.example.com|8388|test|<none>|<none>|aes-256-gcm"
            << R"({"method":"aes-256-gcm","password":"test"})";
        QTest::newRow("ss SIP002 plain AEAD-2022, percent-encoded key")
            << "ss://2022-blake3-aes-256-gcm:YctPZ6U7xPPcU%2Bgp3u%2BzvfQ%3D%3D@ss.example.com:8388/"
               "?plugin=obfs-local%3Bobfs%3Dhttp#n"
            << "shadowsocks|n|ss.example.com|8388|YctPZ6U7xPPcU+gp3u+zvfQ==|<none>|<none>|2022-blake3-aes-256-gcm"
            << R"({"method":"2022-blake3-aes-256-gcm","password":"YctPZ6U7xPPcU+gp3u+zvfQ=="})";
        QTest::newRow("ss v2board 2022: server and user key inside the base64")
            << "ss://" + b64url("2022-blake3-aes-128-gcm:c2VydmVy:dXNlcg==") + "@s.example.com:443#x"
            << "shadowsocks|x|s.example.com|443|c2VydmVy:dXNlcg==|<none>|<none>|2022-blake3-aes-128-gcm"
            << R"({"method":"2022-blake3-aes-128-gcm","password":"c2VydmVy:dXNlcg=="})";
        QTest::newRow("ss legacy whole-base64 form")
            << "ss://" + b64("chacha20-ietf-poly1305:p@ss@1.2.3.4:8388") + "#%E8%80%81"
            << "shadowsocks|老|1.2.3.4|8388|p@ss|<none>|<none>|chacha20-ietf-poly1305"
            << R"({"method":"chacha20-ietf-poly1305","password":"p@ss"})";
        QTest::newRow("ss legacy unpadded, two hashes") << "ss://" + b64url("aes-128-gcm:pw@h.example.com:1") + "#a#b"
                                                        << "shadowsocks|a|h.example.com|1|pw|<none>|<none>|aes-128-gcm"
                                                        << R"({"method":"aes-128-gcm","password":"pw"})";
        QTest::newRow("ss userinfo that is not base64") << "ss://***@h:2"
                                                        << "shadowsocks|Shadowsocks|h|2||<none>|<none>|aes-256-gcm"
                                                        << R"({"method":"aes-256-gcm","password":""})";

        QTest::newRow("hysteria2 Xboard with obfs")
            << "hysteria2://"
               "pw%2Fx@hy.example.com:8443?sni=hy.example.com&insecure=1&obfs=salamander&obfs-password=op&mport=20000-"
               "30000#H"
            << "hysteria2|H|hy.example.com|8443|pw/x|<none>|udp|<none>"
            << R"({"password":"pw/x","sni":"hy.example.com","allowInsecure":true,"obfs":"salamander","obfs-password":"op"})";
        QTest::newRow("hy2 userpass keeps user:pass, no port means 443")
            << "hy2://user:pass@hy.example.com/?peer=p.example.com&up_mbps=abc&down_mbps=50"
            << "hysteria2|Hysteria2|hy.example.com|443|user:pass|<none>|udp|<none>"
            << R"({"password":"user:pass","sni":"p.example.com","up_mbps":100,"down_mbps":50})";
        QTest::newRow("hy2 without sni takes the host")
            << "hy2://pw@Hy.Example.com:443?insecure=0#%zz"
            << "hysteria2|%zz|hy.example.com|443|pw|<none>|udp|<none>"
            << R"({"password":"pw","sni":"hy.example.com","allowInsecure":false})";

        QTest::newRow("tuic Xboard")
            << "tuic://"
               "0f3a9c2e-2222:p%40w@tu.example.com:443?sni=tu.example.com&alpn=h3&congestion_control=cubic&udp-relay-"
               "mode=native#T"
            << "tuic|T|tu.example.com|443|0f3a9c2e-2222|<none>|<none>|<none>"
            << R"({"uuid":"0f3a9c2e-2222","password":"p@w","congestion_control":"cubic","sni":"tu.example.com"})";
        QTest::newRow("tuic token only")
            << "tuic://token@tu.example.com:443"
            << "tuic|TUIC|tu.example.com|443|token|<none>|<none>|<none>"
            << R"({"uuid":"token","password":"token","congestion_control":null,"sni":null})";

        QTest::newRow("wireguard common form, lower-case parameters")
            << "wireguard://cHJpdmF0ZS9rZXk%3D@wg.example.com:51820/"
               "?publickey=cHVibGljK2tleQ%3D%3D&address=10.7.0.2%2F32&reserved=1,2,3&mtu=1280#wg"
            << "wireguard|wg|wg.example.com|51820|cHJpdmF0ZS9rZXk=|<none>|<none>|<none>"
            << R"({"privateKey":"cHJpdmF0ZS9rZXk=","publicKey":"cHVibGljK2tleQ==","localAddress":"10.7.0.2/32","mtu":1280,"reserved":"1,2,3"})";
        QTest::newRow("wireguard key with a bare slash before the at sign")
            << "wireguard://ab/cdEF=@162.159.192.1:2408/?publickey=PUB%3D#raw"
            << "wireguard|raw|162.159.192.1|2408|ab/cdEF=|<none>|<none>|<none>"
            << R"({"privateKey":"ab/cdEF=","publicKey":"PUB=","localAddress":null,"mtu":null,"reserved":null})";
        QTest::newRow("wireguard public key with a literal plus")
            << "wg://priv@w.example.com:51820?publicKey=ab+cd/ef=#w"
            << "wireguard|w|w.example.com|51820|priv|<none>|<none>|<none>"
            << R"({"privateKey":"priv","publicKey":"ab+cd/ef=","localAddress":null,"mtu":null,"reserved":null})";
        QTest::newRow("wg short form, publicKey and ip")
            << "wg://priv@1.2.3.4:51820?publicKey=pub&pubkey=other&ip=10.0.0.9/32&mtu=big"
            << "wireguard|WireGuard|1.2.3.4|51820|priv|<none>|<none>|<none>"
            << R"({"privateKey":"priv","publicKey":"pub","localAddress":"10.0.0.9/32","mtu":null,"reserved":null})";
    }

    void links()
    {
        QFETCH(QString, link);
        QFETCH(QString, fields);
        QFETCH(QString, extra);
        const ServerNodeList nodes = ServerNode::parseFromContent(link);
        QCOMPARE(nodes.size(), 1);
        QCOMPARE(tst::nodeSummary(*nodes[0]), fields);
        QCOMPARE(extraText(*nodes[0]), extra);
        QVERIFY(!nodes[0]->latency());
    }

    // Inputs that give no node, and never crash.
    void rejected_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("port not a number") << "vless://u@h.example.com:44a3?security=tls";
        QTest::newRow("port out of range") << "trojan://p@h.example.com:99999";
        QTest::newRow("upper-case scheme") << "VLESS://u@h.example.com:443";
        QTest::newRow("mixed-case vmess") << "Vmess://" + b64(v2boardVmessJson);
        QTest::newRow("unpadded vmess") << "vmess://" + b64url(R"({"add":"h","port":1,"id":"u"})");
        QTest::newRow("vmess not JSON") << "vmess://" + b64("not json at all");
        QTest::newRow("vmess JSON list") << tst::vmessLink(R"(["add","h"])");
        QTest::newRow("vmess name a number") << tst::vmessLink(R"({"ps":5,"add":"h"})");
        QTest::newRow("vmess invalid UTF-8") << "vmess://" + b64("{\"ps\":\"\xff\xfe\"}");
        QTest::newRow("ss body not base64") << "ss://!!!not-base64!!!";
        QTest::newRow("unknown schemes") << "anytls://p@h:443\nsocks://dTpw@h:1080\nhttp://h:80\nhysteria://h:443";
        QTest::newRow("junk lines") << "hello world\n# comment\nproxies:\n  - name: x\n\t\n";
        QTest::newRow("blank") << "  \r\n\t \n";
        QTest::newRow("bad IPv6 literal") << "vless://u@[2001:db8::1:443";
        QTest::newRow("blank inside host") << "trojan://p@bad host:443";
        QTest::newRow("bundle decoding to text with a tab") << b64("vless://u@h:1\tx");
        QTest::newRow("bundle of invalid UTF-8") << b64("vless://u@h:1\n\xff\xfe");
        QTest::newRow("short base64 line in a list") << QStringLiteral("#\n") + b64("trojan://p@h:1");
        QTest::newRow("no host: ss") << "ss://@:#";
        QTest::newRow("no host: vless") << "vless://";
        QTest::newRow("no host: hysteria2") << "hysteria2://";
        QTest::newRow("no host: trojan with a port") << "trojan://p@:443";
        QTest::newRow("no host: tuic and wireguard") << "tuic://u:p@:1\nwg://k@:2";
    }

    void rejected()
    {
        QFETCH(QString, text);
        QCOMPARE(ServerNode::parseFromContent(text).size(), 0);
    }

    // An address or a user id with a quote, or a port that is no number, ends the node when the
    // list is read: it would otherwise be listed and fail at the connect, or reach the core's
    // document and command line as written. Passwords and names may hold quotes.
    void unsafeFields_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("listed");
        const auto vmess
            = [](const char* fields) { return tst::vmessLink(QByteArray(R"({"ps":"n",)") + fields + "}"); };
        QTest::newRow("vmess port with an option after it")
            << vmess(R"("add":"h","port":"1 -config /tmp/x.json","id":"u")") << false;
        QTest::newRow("vmess port a word") << vmess(R"("add":"h","port":"x","id":"u")") << false;
        QTest::newRow("vmess port beyond 65535") << vmess(R"("add":"h","port":70000,"id":"u")") << false;
        QTest::newRow("vmess port negative") << vmess(R"("add":"h","port":"-1","id":"u")") << false;
        QTest::newRow("vmess port a truth value") << vmess(R"("add":"h","port":true,"id":"u")") << false;
        QTest::newRow("vmess port a fraction") << vmess(R"("add":"h","port":443.5,"id":"u")") << false;
        QTest::newRow("vmess address with a double quote")
            << vmess("\"add\":\"h\\\",\\\"x\",\"port\":443,\"id\":\"u\"") << false;
        QTest::newRow("vmess address with a single quote")
            << vmess("\"add\":\"h'; x\",\"port\":443,\"id\":\"u\"") << false;
        QTest::newRow("vmess id with a quote") << vmess("\"add\":\"h\",\"port\":443,\"id\":\"u\\\"}\"") << false;
        QTest::newRow("vless host with a single quote") << "vless://u@h'x.example.com:443#n" << false;
        QTest::newRow("vless id with an escaped quote") << "vless://u%22x@h.example.com:443#n" << false;
        QTest::newRow("tuic id with an escaped quote") << "tuic://u%27x:p@h.example.com:443#n" << false;
        QTest::newRow("trojan host with a single quote") << "trojan://p@h'x.example.com:443#n" << false;
        QTest::newRow("hysteria2 port a word") << "hy2://p@h_x:4a3#n" << false;
        QTest::newRow("ss host with a single quote") << "ss://" + b64("aes-256-gcm:pw@h'x:8388") + "#n" << false;

        QTest::newRow("vmess port as text") << vmess(R"("add":"h","port":" 443 ","id":"u")") << true;
        QTest::newRow("vmess name with quotes")
            << tst::vmessLink("{\"ps\":\"a\\\"b'c\",\"add\":\"h\",\"port\":1,\"id\":\"u\"}") << true;
        QTest::newRow("trojan password with quotes") << "trojan://p%22%27w@h.example.com:443#n" << true;
        QTest::newRow("ss password with quotes")
            << "ss://" + b64("aes-256-gcm:p\"'w") + "@h.example.com:8388#n" << true;
        QTest::newRow("hysteria2 auth with quotes") << "hy2://a%22b@h.example.com:443#n" << true;
        QTest::newRow("vless name with quotes") << "vless://u@h.example.com:443#a%22b%27c" << true;
    }

    void unsafeFields()
    {
        QFETCH(QString, link);
        QFETCH(bool, listed);
        QCOMPARE(ServerNode::parseFromContent(link).size(), listed ? 1 : 0);
        // The same line among good ones: only it is left out.
        const QString list
            = QStringLiteral("vless://u@a.example.com:1#A\n") + link + QStringLiteral("\ntrojan://p@c:3#C");
        QCOMPARE(ServerNode::parseFromContent(list).size(), listed ? 3 : 2);
    }

    // Whole subscription texts: bundles, nesting, line ends, BOM, information entries.
    void content_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");

        const QByteArray lines = "vless://u@a.example.com:443#A\r\n" + tst::vmessLink(v2boardVmessJson).toLatin1()
            + "\r\ntrojan://p@c.example.com:443#%E5%89%A9%E4%BD%99%E6%B5%81%E9%87%8F%EF%BC%9A10GB\r\n";
        QTest::newRow("v2board bundle, padded") << b64(lines) << QStringList {"A", "香港 01", "剩余流量：10GB"};
        QString unpadded = b64(lines + "ss://" + b64url("aes-256-gcm:x").toLatin1() + "@d:1#D");
        while (unpadded.endsWith(u'='))
            unpadded.chop(1);
        QTest::newRow("bundle, unpadded") << unpadded << QStringList {"A", "香港 01", "剩余流量：10GB", "D"};
        QTest::newRow("bundle with BOM and blanks around") << QStringLiteral("\uFEFF  ") + b64(lines)
                + QStringLiteral(" \n") << QStringList {"A", "香港 01", "剩余流量：10GB"};
        QTest::newRow("nested bundles") << b64("hy2://p@e:443#E\n" + b64(b64(lines).toLatin1()).toLatin1())
                                        << QStringList {"E", "A", "香港 01", "剩余流量：10GB"};
        QTest::newRow("plain list, mixed line ends, BOM")
            << QStringLiteral("\uFEFFvless://u@a:1#A\r\ntrojan://p@b:2#B\rtuic://t@c:3#C\n\nwg://k@d:4#D")
            << QStringList {"A", "B", "C", "D"};
        QTest::newRow("bundle line inside a plain list")
            << QStringLiteral("vless://u@a:1#A\n") + b64("trojan://p@h:123#X") + QStringLiteral("\n# note\nhello")
            << QStringList {"A", "X"};
        QTest::newRow("20-character line is not decoded, 22 is")
            << QStringLiteral("vless://u@a:1#A\ndHJvamFuOi8vcEBoOjE=\ndHJvamFuOi8vcEBoOjEyMw")
            << QStringList {"A", "Trojan"};
        // Servers wrap a body at 76 characters.
        const auto wrapped = [](const QString& body, const QString& lineEnd) {
            QStringList pieces;
            for (qsizetype i = 0; i < body.size(); i += 76)
                pieces << body.mid(i, 76);
            return pieces.join(lineEnd) + lineEnd;
        };
        QTest::newRow("bundle wrapped with CR LF")
            << wrapped(b64(lines), "\r\n") << QStringList {"A", "香港 01", "剩余流量：10GB"};
        QTest::newRow("bundle wrapped with LF, unpadded")
            << wrapped(unpadded, "\n") << QStringList {"A", "香港 01", "剩余流量：10GB", "D"};
        QString nested = QStringLiteral("vless://u@a:1#A");
        for (int i = 0; i < 4; ++i)
            nested = b64(nested.toLatin1());
        QTest::newRow("four levels of base64") << nested << QStringList {"A"};
        QTest::newRow("five levels are not unfolded") << b64(nested.toLatin1()) << QStringList();
        // Each level used to be decoded twice: 2^32 decodings.
        QString deep = QStringLiteral("just text, no link");
        for (int i = 0; i < 32; ++i)
            deep = b64(deep.toLatin1());
        QTest::newRow("32 levels around no link, after a link")
            << QStringLiteral("vless://u@a:1#A\n") + deep << QStringList {"A"};
        QTest::newRow("a bad link between good ones")
            << QStringLiteral("vless://u@a:1#A\nvless://u@b:x#B\ntrojan://p@c:3#C") << QStringList {"A", "C"};
        // Lists of thousands are read side by side: the nodes still come in the text's order.
        QByteArray many;
        QStringList manyNames;
        for (int i = 0; i < 3000; ++i) {
            const QByteArray n = QByteArray::number(i);
            switch (i % 5) {
            case 0:
                many += tst::vmessLink(R"({"ps":"V)" + n + R"(","add":"h","port":"1","id":"x"})").toLatin1();
                manyNames << "V" + n;
                break;
            case 1:
                many += "trojan://p@h:1#T" + n;
                manyNames << "T" + n;
                break;
            case 2:
                many += "vless://u@h:x#bad" + n;
                break;
            case 3:
                many += b64("ss://" + b64url("aes-256-gcm:x").toLatin1() + "@h:1#S" + n + "\nhy2://p@h:1#H" + n)
                            .toLatin1();
                manyNames << "S" + n << "H" + n;
                break;
            default:
                many += "vmess://not base64 " + n;
                break;
            }
            many += "\r\n";
        }
        QTest::newRow("thousands of mixed lines and bundle lines, in order") << b64(many) << manyNames;
    }

    void content()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QStringList got;
        for (const ServerNodePtr& node : ServerNode::parseFromContent(text))
            got << node->name();
        QCOMPARE(got, names);
    }

    void vmessFailureText()
    {
        try {
            ServerNode::fromVmess(u"vless://u@h:1");
            QFAIL("no failure");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("解析 VMess 链接失败：VMess 链接无效"));
        }
        QVERIFY_THROWS_EXCEPTION(Error, ServerNode::fromVmess(u"vmess://e30")); // unpadded "{}"
        QVERIFY(ServerNode::fromVmess(u"vmess://e30=")); // "{}" padded gives a node
        QVERIFY(!ServerNode::fromVless(u"trojan://p@h:1"));
        QVERIFY(!ServerNode::fromWireGuard(u"vless://p@h:1"));
    }

    // Strict base64: both alphabets, padded; anything else fails.
    void base64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes"); // null: refused
        QTest::newRow("empty") << "" << QByteArray("");
        QTest::newRow("whole groups") << "YWJj" << QByteArray("abc");
        QTest::newRow("one pad") << "YWI=" << QByteArray("ab");
        QTest::newRow("two pads") << "YQ==" << QByteArray("a");
        QTest::newRow("groups before the padded one") << "YWJjZGVmZw==" << QByteArray("abcdefg");
        QTest::newRow("standard alphabet") << "+/+/" << QByteArray("\xfb\xff\xbf");
        QTest::newRow("url-safe alphabet") << "-_-_" << QByteArray("\xfb\xff\xbf");
        QTest::newRow("mixed alphabets") << "+_-/" << QByteArray("\xfb\xff\xbf");
        QTest::newRow("unpadded") << "YQ" << QByteArray();
        QTest::newRow("three pads") << "Y===" << QByteArray();
        QTest::newRow("pad inside") << "YQ==YWJj" << QByteArray();
        QTest::newRow("blank") << "YW Jj" << QByteArray();
        QTest::newRow("line break") << "YWJj\nYWJj" << QByteArray();
        QTest::newRow("non-ASCII") << "YWJ\u00e9" << QByteArray();
        QTest::newRow("bad character beside two pads") << "YWJjY!==" << QByteArray();
        QTest::newRow("bad character beside one pad") << "YWJjZG$=" << QByteArray();
        QTest::newRow("non-ASCII beside padding") << "YWJj\u00e9Q==" << QByteArray();
    }

    void base64()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const auto decoded = linktext::decodeBase64(text);
        QCOMPARE(decoded.has_value(), !bytes.isNull());
        if (decoded)
            QCOMPARE(*decoded, bytes);
    }

    void nameDecoding_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("name");
        QTest::newRow("escapes") << "%E9%A6%99%E6%B8%AF"
                                 << "香港";
        QTest::newRow("plus stays") << "a+b"
                                    << "a+b";
        QTest::newRow("lone percent") << "100%"
                                      << "100%";
        QTest::newRow("percent and one digit") << "%4"
                                               << "%4";
        QTest::newRow("non-ASCII raw stays raw") << "香港%2001"
                                                 << "香港%2001";
        QTest::newRow("escapes that are not UTF-8") << "%FF%FE"
                                                    << "%FF%FE";
        QTest::newRow("empty gives the fallback") << ""
                                                  << "FB";
    }

    void nameDecoding()
    {
        QFETCH(QString, raw);
        QFETCH(QString, name);
        QCOMPARE(ServerNode::decodeNodeName(raw, QStringLiteral("FB")), name);
    }

    void helpers()
    {
        QVERIFY(ServerNode::isUrl(u"hy2://x"));
        QVERIFY(ServerNode::isUrl(u"wireguard://x"));
        QVERIFY(!ServerNode::isUrl(u"Trojan://x"));
        QVERIFY(!ServerNode::isUrl(u" vless://x"));
        QVERIFY(ServerNode::isPrintable(u"a\r\nb \u00ff"));
        QVERIFY(!ServerNode::isPrintable(u"a\tb"));
        QVERIFY(!ServerNode::isPrintable(QStringView(u"a\0b", 3)));
        QVERIFY(!ServerNode::isPrintable(u"abc\u001f"));

        const auto node = ServerNode::parseFromContent(u"trojan://secret@h:443#A").value(0);
        QVERIFY(node);
        QCOMPARE(node->toString(), QStringLiteral("A (h:443)"));
        node->setLatency(12);
        QCOMPARE(node->latency(), 12);
    }
};

QTEST_GUILESS_MAIN(TestShareLinks)
#include "tst_share_links.moc"
