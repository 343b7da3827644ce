#include "engine/clash_yaml.h"
#include "support/node_fixtures.h"

#include <QTest>

namespace {
QString listOf(const QString& entries)
{
    return QStringLiteral("port: 7890\nproxies:\n") + entries;
}
} // namespace

class TestClashYaml : public QObject {
    Q_OBJECT

private slots:
    void proxies_data()
    {
        QTest::addColumn<QString>("yaml");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("extra");

        QTest::newRow("vmess with ws-opts, tls and servername")
            << listOf("  - {name: 香港 01, type: vmess, server: hk.example.com, port: 443, uuid: u1, alterId: 0,\n"
                      "     tls: true, servername: sni.example.com,\n"
                      "     ws-opts: {path: /ws, headers: {Host: cdn.example.com}}}\n")
            << "vmess|香港 01|hk.example.com|443|u1|0|ws|auto"
            << R"({"name":"香港 01","type":"vmess","server":"hk.example.com","port":443,"uuid":"u1","alterId":0,"tls":"tls","servername":"sni.example.com","ws-opts":{"path":"/ws","headers":{"Host":"cdn.example.com"}},"path":"/ws","host":"cdn.example.com","sni":"sni.example.com"})";
        QTest::newRow("vmess ws-opts without path or headers, cipher")
            << listOf("  - name: v\n    type: vmess\n    server: h\n    port: '8080'\n    uuid: u\n    cipher: "
                      "aes-128-gcm\n    ws-opts: {}\n")
            << "vmess|v|h|8080|u|0|ws|aes-128-gcm"
            << R"({"name":"v","type":"vmess","server":"h","port":"8080","uuid":"u","cipher":"aes-128-gcm","ws-opts":{},"path":"/","host":null})";
        QTest::newRow("vmess plain tcp, security fallback")
            << listOf("  - {name: t, type: vmess, server: h, port: 1, uuid: u, security: none, network: tcp}\n")
            << "vmess|t|h|1|u|0|tcp|none"
            << R"({"name":"t","type":"vmess","server":"h","port":1,"uuid":"u","security":"none","network":"tcp"})";
        QTest::newRow("trojan takes servername as sni")
            << listOf("  - {name: tr, type: trojan, server: h, port: 443, password: pw, servername: s.example.com, "
                      "skip-cert-verify: true}\n")
            << "trojan|tr|h|443|pw|<none>|tcp|<none>"
            << R"({"name":"tr","type":"trojan","server":"h","port":443,"password":"pw","servername":"s.example.com","skip-cert-verify":true,"sni":"s.example.com"})";
        QTest::newRow("trojan without any server name")
            << listOf("  - {name: tr, type: trojan, server: h, port: 443, password: pw, network: ws}\n")
            << "trojan|tr|h|443|pw|<none>|ws|<none>"
            << R"({"name":"tr","type":"trojan","server":"h","port":443,"password":"pw","network":"ws","sni":null})";
        QTest::newRow("vless keeps its map")
            << listOf("  - {name: vl, type: vless, server: h, port: 443, uuid: u, tls: true, flow: xtls-rprx-vision}\n")
            << "vless|vl|h|443|u|<none>|tcp|<none>"
            << R"({"name":"vl","type":"vless","server":"h","port":443,"uuid":"u","tls":true,"flow":"xtls-rprx-vision"})";
        QTest::newRow("ss keeps its type, password and method where a link puts them")
            << listOf(
                   "  - {name: s, type: ss, server: h, port: 8388, cipher: aes-256-gcm, password: 'pw', udp: true}\n")
            << "ss|s|h|8388|pw|<none>|<none>|aes-256-gcm"
            << R"({"name":"s","type":"ss","server":"h","port":8388,"cipher":"aes-256-gcm","password":"pw","udp":true})";
        QTest::newRow("JSON text entry") << listOf(
            "  - '{\"name\":\"j\",\"type\":\"ss\",\"server\":\"h\",\"port\":1}'\n")
                                         << "ss|j|h|1|<none>|<none>|<none>|<none>"
                                         << R"({"name":"j","type":"ss","server":"h","port":1})";
        QTest::newRow("no name, no type; core-schema scalars")
            << listOf("  - {server: h, port: 0x10, a: yes, b: 'true', c: ~, d: 1.5, e: 0o17, f: \"12\"}\n")
            << "|Unknown|h|16|<none>|<none>|<none>|<none>"
            << R"({"server":"h","port":16,"a":"yes","b":"true","c":null,"d":1.5,"e":15,"f":"12"})";
        QTest::newRow("quoted numeric name is a name")
            << listOf("  - {name: \"123\", type: ss, server: h, port: 1}\n") << "ss|123|h|1|<none>|<none>|<none>|<none>"
            << R"({"name":"123","type":"ss","server":"h","port":1})";
    }

    void proxies()
    {
        QFETCH(QString, yaml);
        QFETCH(QString, fields);
        QFETCH(QString, extra);
        const ServerNodeList nodes = ClashYaml::parse(yaml);
        QCOMPARE(nodes.size(), 1);
        QCOMPARE(tst::nodeSummary(*nodes[0]), fields);
        QCOMPARE(json::dump(nodes[0]->extra()), extra);
    }

    // Bad entries are skipped; the good ones around them still give nodes.
    void badEntriesSkipped()
    {
        const QString yaml = listOf("  - {name: 123, type: ss, server: h, port: 1}\n"
                                    "  - {name: a, type: ss, server: h, port: 1}\n"
                                    "  - 'not json'\n"
                                    "  - 'null'\n"
                                    "  - '[1, 2]'\n"
                                    "  - 42\n"
                                    "  - {name: b, type: vmess, server: h, port: 1, ws-opts: /path}\n"
                                    "  - {name: c, type: vmess, server: h, port: 1, uuid: [1]}\n"
                                    "  - {name: d, 5: x, type: ss}\n"
                                    "  - {name: e, type: trojan, server: 1.2.3.4, port: 443, password: p}\n");
        QStringList names;
        for (const auto& node : ClashYaml::parse(yaml))
            names << node->name();
        QCOMPARE(names, (QStringList {"a", "e"}));
    }

    // A server or user id with a quote, or a port that is no number, gives no node; passwords and
    // names may hold quotes.
    void unsafeFields_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("listed");
        QTest::newRow("port with an option after it")
            << "{name: x, type: ss, server: h, port: '1 -config /tmp/x.json', cipher: aes-256-gcm, password: p}"
            << false;
        QTest::newRow("port a word") << "{name: x, type: trojan, server: h, port: http, password: p}" << false;
        QTest::newRow("port beyond 65535") << "{name: x, type: trojan, server: h, port: 65536, password: p}" << false;
        QTest::newRow("port a list") << "{name: x, type: trojan, server: h, port: [1], password: p}" << false;
        QTest::newRow("server with a double quote")
            << "{name: x, type: trojan, server: 'h\"x', port: 443, password: p}" << false;
        QTest::newRow("server with a single quote")
            << "{name: x, type: ss, server: \"h'x\", port: 443, cipher: aes-256-gcm, password: p}" << false;
        QTest::newRow("vmess uuid with a quote")
            << "{name: x, type: vmess, server: h, port: 443, uuid: 'u\"'}" << false;
        QTest::newRow("vless uuid with a quote")
            << "{name: x, type: vless, server: h, port: 443, uuid: \"u'\"}" << false;
        QTest::newRow("no port") << "{name: x, type: trojan, server: h, password: p}" << true;
        QTest::newRow("trojan password with quotes")
            << "{name: x, type: trojan, server: h, port: 443, password: 'p\"''w'}" << true;
        QTest::newRow("name with quotes")
            << "{name: 'a\"b''c', type: trojan, server: h, port: 443, password: p}" << true;
    }

    void unsafeFields()
    {
        QFETCH(QString, entry);
        QFETCH(bool, listed);
        const QString yaml
            = listOf(QStringLiteral("  - {name: a, type: trojan, server: a.example.com, port: 1, password: p}\n  - ")
                + entry + QStringLiteral("\n"));
        QStringList names;
        for (const auto& node : ClashYaml::parse(yaml))
            names << node->name();
        QCOMPARE(names.size(), listed ? 2 : 1);
        QCOMPARE(names.first(), "a");
    }

    // Proxies written as JSON text are read as deep as the YAML reading goes: one deeper is left
    // out, the rest of the list stays.
    void jsonEntriesWithinLimits_data()
    {
        QTest::addColumn<QString>("yaml");
        QTest::addColumn<QStringList>("names");
        const auto nestedIn = [](int levels) {
            return QStringLiteral("  - '{\"name\":\"deep\",\"type\":\"vless\",\"server\":\"h\",\"port\":1,\"x\":")
                + QString(levels, u'[') + QString(levels, u']') + QStringLiteral("}'\n");
        };
        const QString after = QStringLiteral("  - {name: b, type: trojan, server: h, port: 443, password: p}\n");
        QTest::newRow("50 levels") << listOf(nestedIn(50) + after) << QStringList {"deep", "b"};
        QTest::newRow("70 levels") << listOf(nestedIn(70) + after) << QStringList {"b"};
        QTest::newRow("200,000 levels") << listOf(nestedIn(200'000) + after) << QStringList {"b"};
        QString wide = QStringLiteral("  - '{\"name\":\"wide\",\"type\":\"vless\",\"x\":[");
        for (int i = 0; i < 250'000; ++i)
            wide += QStringLiteral("0,");
        wide += QStringLiteral("0]}'\n");
        QTest::newRow("a quarter of a million values") << listOf(wide + after) << QStringList {"wide", "b"};
    }

    void jsonEntriesWithinLimits()
    {
        QFETCH(QString, yaml);
        QStringList names;
        for (const auto& node : ClashYaml::parse(yaml))
            names << node->name();
        QTEST(names, "names");
    }

    void unreadableDocuments_data()
    {
        QTest::addColumn<QString>("yaml");
        QTest::newRow("syntax error") << "proxies: [ {name: a, type: ss\n";
        QTest::newRow("top level a list") << "- proxies: []\n- {name: a}\n";
        QTest::newRow("proxies not a list") << "proxies: {name: a, type: ss}\n";
        QTest::newRow("no proxies") << "port: 7890\nrules: []\n";
        QTest::newRow("plain text") << "vless://u@h:1#A\n";
        QTest::newRow("empty") << "";
    }

    void unreadableDocuments()
    {
        QFETCH(QString, yaml);
        QCOMPARE(ClashYaml::parse(yaml).size(), 0);
    }

    // Documents past the reading limits are refused as a whole, and say so.
    void documentsPastTheLimits_data()
    {
        QTest::addColumn<QString>("yaml");
        // A billion-laughs document: each level multiplies the one before by nine.
        QString bomb
            = QStringLiteral("a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n");
        for (char c = 'b'; c <= 'j'; ++c) {
            const QString prev(QChar(c - 1));
            bomb += QStringLiteral("%1: &%1 [*%2,*%2,*%2,*%2,*%2,*%2,*%2,*%2,*%2]\n").arg(QChar(c)).arg(prev);
        }
        QTest::newRow("alias bomb") << bomb + "proxies:\n  - {name: x, type: ss, extra: *j}\n";
        // Growth by a constant factor only: 400 aliases of one list of 1,000 values, from 16 KB.
        QString values;
        for (int i = 0; i < 1000; ++i)
            values += QStringLiteral("1,");
        QString repeated = QStringLiteral("port: 7890\nlist: &l [%1]\nproxies:\n").arg(values);
        for (int i = 0; i < 400; ++i)
            repeated += QStringLiteral("  - {name: n%1, type: ss, x: *l}\n").arg(i);
        QTest::newRow("aliases repeated past the budget") << repeated;
        QTest::newRow("anchor that refers to itself") << "proxies: &p [ {name: x, type: ss, self: *p} ]\n";
        QTest::newRow("nested too deep") << "proxies:\n  - " + QString(200, u'[') + QString(200, u']') + "\n";
        QTest::newRow("nested past the YAML reader")
            << "proxies:\n  - " + QString(5000, u'[') + QString(5000, u']') + "\n";
    }

    void documentsPastTheLimits()
    {
        QFETCH(QString, yaml);
        QVERIFY_THROWS_EXCEPTION(ClashYaml::PastLimits, ClashYaml::parse(yaml));
    }

    // The node budget grows with the document: long lists are read whole (20,000 proxies of 13
    // nodes each are past the fixed part of the budget).
    void longListsAreReadWhole_data()
    {
        QTest::addColumn<int>("proxies");
        QTest::newRow("1,000 proxies") << 1000;
        QTest::newRow("20,000 proxies") << 20'000;
    }

    void longListsAreReadWhole()
    {
        QFETCH(int, proxies);
        QString yaml = QStringLiteral("port: 7890\nproxies:\n");
        for (int i = 0; i < proxies; ++i)
            yaml += QStringLiteral("  - {name: 节点 %1, type: ss, server: s%1.example.com, port: 8388, cipher: "
                                   "aes-128-gcm, password: p%1}\n")
                        .arg(i);
        const ServerNodeList nodes = ClashYaml::parse(yaml);
        QCOMPARE(nodes.size(), proxies);
        QCOMPARE(tst::nodeSummary(*nodes.back()),
            QStringLiteral("ss|节点 %1|s%1.example.com|8388|p%1|<none>|<none>|aes-128-gcm").arg(proxies - 1));
    }

    void limitsAreConfigurable()
    {
        const QString yaml = listOf("  - {name: a, type: ss, server: h, port: 1}\n");
        ClashYaml::Limits tight;
        tight.maxTextBytes = 10;
        QVERIFY_THROWS_EXCEPTION(ClashYaml::PastLimits, ClashYaml::parse(yaml, tight));
        tight = {};
        tight.maxDepth = 1;
        QVERIFY_THROWS_EXCEPTION(ClashYaml::PastLimits, ClashYaml::parse(yaml, tight));
        QCOMPARE(ClashYaml::parse(yaml).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestClashYaml)
#include "tst_clash_yaml.moc"
