/*
 * Checks the Xray and sing-box documents that RuleCompiler builds from routing settings, a node
 * host and a build configuration. The helpers in the unnamed namespace supply fixed inputs, and
 * goldenCase() turns a row name into settings plus host. The golden tests hand the finished
 * document to compareGolden(), which compares it byte by byte with a stored file. The remaining
 * tests look at single rules, at the sort order or at log lines, so that a failure points to one
 * behaviour. Most pass testConfig() explicitly; the last one instead changes the shared current
 * configuration and puts it back.
 */
#include "core/errors.h"
#include "routing/custom_list_parser.h"
#include "routing/rule_compiler.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QTest>

namespace {

// The macro must expand to a string literal, because it is joined with "/routing" at compile time.
const QString goldenDir = QStringLiteral(QUORVI_TEST_DATA_DIR "/routing");

RoutingBuildConfig testConfig()
{
    return {u"svc.test"_qs, u"127.0.0.30"_qs, {u"127.0.0.11"_qs, u"127.0.0.12"_qs, u"127.0.0.13"_qs, u"127.0.0.14"_qs},
        {u"127.0.0.21"_qs, u"127.0.0.22"_qs, u"127.0.0.23"_qs, u"127.0.0.24"_qs}};
}

// The parser's result is dereferenced at once, so pass only lines that it accepts. Values it would
// refuse have to be built with the CustomEntry constructor instead.
QList<CustomEntry> parsed(const QStringList& lines, RuleAction action)
{
    QList<CustomEntry> out;
    for (const QString& line : lines)
        out << *CustomListParser::parseLine(line, action, 1);
    return out;
}

// Both lists interleave once sorted; a disabled, a deleted and a foreign value are never compiled.
QList<CustomEntry> mixedEntries()
{
    // The two lists overlap on purpose: video.example.com (proxy) lies below example.com (direct).
    // With subdomains sorted before their parents, the proxy entry has to come out ahead of the
    // direct one.
    QList<CustomEntry> out
        = parsed({u"example.com"_qs, u"a.b.example.org"_qs, u"full:login.example.com"_qs, u"keyword:tracker"_qs,
                     u"10.0.0.0/8"_qs, u"203.0.113.5"_qs, u"2001:db8::/32"_qs},
            RuleAction::direct);
    out << parsed({u"video.example.com"_qs, u"full:api.example.org"_qs, u"keyword:goog"_qs, u"198.51.100.0/24"_qs,
                      u"198.51.101.0/24"_qs},
        RuleAction::proxy);
    out << parsed({u"off.example.net"_qs}, RuleAction::proxy).front().copyWith({.enabled = false});
    out << parsed({u"gone.example.net"_qs}, RuleAction::direct).front().copyWith({.deleted = true});
    // Constructed directly, so the text does not go through the parser and reaches the compiler
    // unchanged, although it is no CIDR block.
    out << CustomEntry(u"ext:../../x.dat:cn"_qs, EntryKind::ipCidr, RuleAction::proxy);
    return out;
}

// Ids that are not passed stay absent from the map, which is different from being stored as false.
// If an id is repeated, the last value wins.
QMap<QString, bool> presets(std::initializer_list<std::pair<const char*, bool>> values)
{
    QMap<QString, bool> out;
    for (const auto& [id, on] : values)
        out.insert(QString::fromLatin1(id), on);
    return out;
}

// One input for the compiler. The node may be a domain, an IPv4 or IPv6 address, or empty, and
// goldenCase() covers each of these forms.
struct Case {
    RoutingSettings settings;
    QString node;
};

// The names here are also the row names of the golden tests and part of the golden file names, so
// a new case needs a branch here, a row in both _data slots and new files.
Case goldenCase(const QString& name)
{
    const RoutingSettings plain;
    const RoutingSettings mixed
        = plain.copyWith({.entries = mixedEntries(), .presets = presets({{"google_cn", true}, {"apple_cn", false}})});
    if (name == u"default")
        return {plain, u"node.example.net"_qs};
    if (name == u"outbound-mixed")
        return {mixed, u"203.0.113.77"_qs};
    if (name == u"global-direct-list")
        return {mixed.copyWith({.direction = RoutingDirection::global}), u"node.example.net"_qs};
    if (name == u"global-no-list")
        return {mixed.copyWith({.direction = RoutingDirection::global, .blacklistInGlobal = false}), QString()};
    if (name == u"inbound")
        return {mixed.copyWith({.direction = RoutingDirection::inbound}), u"node.example.net"_qs};
    if (name == u"lists-off")
        return {mixed.copyWith({.blacklistEnabled = false}), u"2001:db8::9"_qs};
    // qFatal() ends the program, so a misspelt row name cannot run on with some other settings.
    qFatal("unknown case");
}

// The golden files and the count of 8 in ruleSetsFollowTheFiles() depend on this list, so changing
// it means checking both.
const QStringList allRuleSets = {u"geosite-cn"_qs, u"geosite-gfw"_qs, u"geosite-geolocation-!cn"_qs,
    u"geosite-apple-cn"_qs, u"geosite-google-cn"_qs, u"geosite-private"_qs, u"geoip-cn"_qs, u"geoip-private"_qs,
    u"geosite-win-update"_qs, u"geosite-steam-cn"_qs, u"geosite-category-games-cn"_qs};

// Compares with the golden file; QUORVI_UPDATE_GOLDEN=1 writes the file instead (review the diff).
void compareGolden(const Json& actual, const QString& file)
{
    // QVERIFY and QFAIL return from this function alone, not from the calling test. Callers
    // therefore make this call their last statement.
    const QString path = goldenDir + u'/' + file;
    const QByteArray text = json::dumpPretty(actual) + '\n';
    // An unset or non-numeric variable reads as 0, so a normal run takes the comparison below.
    if (qEnvironmentVariableIntValue("QUORVI_UPDATE_GOLDEN") == 1) {
        QVERIFY(tst::writeFile(path, text));
        return;
    }
    const QByteArray expected = tst::readFile(path);
    // An empty file is reported as missing too, rather than as a difference.
    QVERIFY2(!expected.isEmpty(), qPrintable(u"missing golden file "_qs + path));
    if (text != expected) {
        // The actual text goes to the working directory under the same file name, ready to be
        // compared with the golden file by a diff tool.
        const QString out = QDir::current().filePath(file);
        tst::writeFile(out, text);
        QFAIL(qPrintable(u"differs from "_qs + path + u"; actual written to "_qs + out));
    }
}

// text() includes the kind prefix, "keyword:b" where value() gives "b", so comparing these lists
// checks the kinds as well as the order.
QStringList values(const QList<CustomEntry>& entries)
{
    QStringList out;
    for (const CustomEntry& e : entries)
        out << e.text();
    return out;
}

} // namespace

// Qt Test calls the private slots in the order of declaration. A slot with the suffix _data fills
// the table for the slot of the same name, which then runs once per row, so the two must be
// renamed together.
class TestRuleCompiler : public QObject {
    Q_OBJECT

private slots:
    void xrayGolden_data();
    void xrayGolden();
    void singboxGolden_data();
    void singboxGolden();
    void presetSuffixes_data();
    void presetSuffixes();
    void sorting();
    void nodeHost_data();
    void nodeHost();
    void foreignValuesAreSkippedAndLogged();
    void sortIpsNeedsAPrefix();
    void ruleSetsFollowTheFiles();
    void sameInputSameDocument();
    void usesTheCurrentConfig();
};

void TestRuleCompiler::xrayGolden_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name :
        {"default", "outbound-mixed", "global-direct-list", "global-no-list", "inbound", "lists-off"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestRuleCompiler::xrayGolden()
{
    QFETCH(QString, name);
    const Case c = goldenCase(name);
    compareGolden(RuleCompiler(c.settings, c.node, testConfig()).xray(), u"xray-"_qs + name + u".json"_qs);
}

void TestRuleCompiler::singboxGolden_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("ruleSets");
    for (const char* name :
        {"default", "outbound-mixed", "global-direct-list", "global-no-list", "inbound", "lists-off"})
        QTest::newRow(name) << QString::fromLatin1(name) << allRuleSets;
    // This row and the next reuse the "default" settings and vary just the available rule-set
    // files, which is why the row tag differs from the name column.
    QTest::newRow("default-no-files") << u"default"_qs << QStringList {};
    QTest::newRow("default-some-files") << u"default"_qs
                                        << QStringList {u"geosite-geolocation-!cn"_qs, u"geosite-steam-cn"_qs,
                                               u"geoip-cn"_qs, u"geoip-private"_qs};
}

void TestRuleCompiler::singboxGolden()
{
    QFETCH(QString, name);
    QFETCH(QStringList, ruleSets);
    const Case c = goldenCase(name);
    // The file is named after the row tag, not the case name: three rows share the case "default"
    // and would otherwise be compared with one and the same file.
    const QString file = QString::fromUtf8(QTest::currentDataTag());
    compareGolden(RuleCompiler(c.settings, c.node, testConfig()).singbox(ruleSets, u"C:/Users/me/AppData/rules"_qs),
        u"singbox-"_qs + file + u".json"_qs);
}

void TestRuleCompiler::presetSuffixes_data()
{
    // The direction travels through the table as an int and is cast back in the test. For inbound
    // the expected targets flip: the same suffixes go to "proxy" and "fakeip" instead of "direct"
    // and "local".
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("outbound");
    QTest::addColumn<QString>("server");
    QTest::newRow("outbound") << int(RoutingDirection::outbound) << u"direct"_qs << u"local"_qs;
    QTest::newRow("global") << int(RoutingDirection::global) << u"direct"_qs << u"local"_qs;
    QTest::newRow("inbound") << int(RoutingDirection::inbound) << u"proxy"_qs << u"fakeip"_qs;
}

void TestRuleCompiler::presetSuffixes()
{
    // The cn_video suffixes (a build setting) apply in every mode, in both cores, right after the
    // private rules.
    QFETCH(int, mode);
    QFETCH(QString, outbound);
    QFETCH(QString, server);
    const QStringList suffixes = RoutingPreset::find(u"cn_video"_qs)->domainSuffixes;
    // The number is used again in the DNS comparison below, so both places change when the preset
    // gains or loses a suffix.
    QCOMPARE(suffixes.size(), 45);
    for (const QString& s : suffixes)
        QVERIFY2(CustomListParser::isCanonical(EntryKind::domainSuffix, s), qPrintable(s));
    // Xray expects the prefix "domain:" on each suffix, while the sing-box checks further down use
    // the bare suffixes under "domain_suffix".
    QStringList xrayDomains;
    for (const QString& s : suffixes)
        xrayDomains << u"domain:"_qs + s;

    // The single direct entry is there to show the order in the DNS list, where it has to come
    // before the preset.
    const RoutingSettings settings = RoutingSettings().copyWith({.direction = RoutingDirection(mode),
        .entries = parsed({u"direct.example"_qs}, RuleAction::direct),
        .presets = presets({{"cn_video", true}})});
    const RuleCompiler compiler(settings, u"n.example"_qs, testConfig());

    const Json xray = compiler.xray();
    const Json& rules = xray["routing"]["rules"];
    // The loop does not stop at the first hit, so this ends as the index of the last rule that
    // mentions geosite:private. It stays -1 without a match, and index 0 is refused as well
    // because the node rules come first.
    qsizetype privateAt = -1;
    for (qsizetype i = 0; i < qsizetype(rules.size()); ++i)
        if (json::dump(rules[i]).contains(u"geosite:private"))
            privateAt = i;
    QVERIFY(privateAt > 0);
    // Keys are dumped in insertion order, so this pins type, domain, outboundTag in that sequence
    // as well as the values.
    QCOMPARE(json::dump(rules[privateAt + 1]),
        json::dump(Json {
            {"type", "field"}, {"domain", json::fromStringList(xrayDomains)}, {"outboundTag", json::toStd(outbound)}}));
    // DNS: after the node patterns and the direct list, in the server for Chinese names.
    const Json& servers = xray["dns"]["servers"];
    // The server for Chinese names is second in inbound mode and first in the other two.
    const Json& chinese = RoutingDirection(mode) == RoutingDirection::inbound ? servers[1] : servers[0];
    const QStringList before = RoutingDirection(mode) == RoutingDirection::inbound
        ? QStringList {}
        : QStringList {u"full:n.example"_qs, u"domain:svc.test"_qs, u"domain:direct.example"_qs};
    QStringList domains;
    for (const Json& d : chinese["domains"])
        domains << json::fromStd(d.get<std::string>());
    // Only the start of the list is compared, 3 + 45 = 48 patterns for outbound and global and 45
    // for inbound. More may follow, but a shorter list fails because mid() stops at its end.
    QCOMPARE(domains.mid(0, before.size() + 45), before + xrayDomains);

    // The private rule is located by its rule-set name, so geosite-private has to be among the
    // files passed.
    const Json sb = compiler.singbox(QStringList {u"geosite-private"_qs}, u"r"_qs);
    const Json& route = sb["route"]["rules"];
    qsizetype sbPrivateAt = -1;
    for (qsizetype i = 0; i < qsizetype(route.size()); ++i)
        if (json::dump(route[i]).contains(u"geosite-private"))
            sbPrivateAt = i;
    QCOMPARE(json::dump(route[sbPrivateAt + 1]),
        json::dump(Json {{"domain_suffix", json::fromStringList(suffixes)}, {"outbound", json::toStd(outbound)}}));
    // For DNS it is enough that the rule exists somewhere; its position is not checked here,
    // unlike in the route rules above.
    bool dnsRule = false;
    for (const Json& r : sb["dns"]["rules"])
        if (json::dump(r)
            == json::dump(Json {{"domain_suffix", json::fromStringList(suffixes)}, {"server", json::toStd(server)}}))
            dnsRule = true;
    QVERIFY(dnsRule);
}

void TestRuleCompiler::sorting()
{
    const QList<CustomEntry> entries
        = parsed({u"keyword:b"_qs, u"x.y.example.com"_qs, u"full:b.com"_qs, u"example.com"_qs, u"keyword:a"_qs,
                     u"Z.example.com"_qs, u"a.example.com"_qs, u"full:a.com"_qs, u"10.0.0.0/8"_qs, u"10.1.0.0/16"_qs,
                     u"10.1.1.1"_qs, u"10.2.0.0/16"_qs},
            RuleAction::direct);
    QCOMPARE(values(RuleCompiler::sortDomains(entries)),
        (QStringList {u"full:a.com"_qs, u"full:b.com"_qs, u"x.y.example.com"_qs, u"a.example.com"_qs,
            u"z.example.com"_qs, u"example.com"_qs, u"keyword:a"_qs, u"keyword:b"_qs}));
    // The /32 is added while parsing, since sortIps() itself throws for an address without a
    // prefix.
    QCOMPARE(values(RuleCompiler::sortIps(entries)),
        (QStringList {u"10.1.1.1/32"_qs, u"10.1.0.0/16"_qs, u"10.2.0.0/16"_qs, u"10.0.0.0/8"_qs}));
    // The input list is not reordered.
    QCOMPARE(entries.front().value(), u"b"_qs);
}

void TestRuleCompiler::nodeHost_data()
{
    // The column comments count rules from 1, while the test indexes them from 0: sing-box route
    // rule 4 is rules[3].
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("domainRule"); // Xray rule 1
    QTest::addColumn<QString>("ipRule"); // Xray rule 2
    QTest::addColumn<QString>("sbRoute4"); // sing-box route rule 4
    // A domain keeps its spelling, capitals included, and is matched in full, ahead of the service
    // domain.
    QTest::newRow("domain")
        << u"Node.Example.net"_qs << u"[\"full:Node.Example.net\",\"domain:svc.test\"]"_qs << u"[\"127.0.0.30/32\"]"_qs
        << u"{\"domain\":[\"Node.Example.net\"],\"domain_suffix\":[\"svc.test\"],\"outbound\":\"direct\"}"_qs;
    // An address moves to the IP rule without a prefix length, ahead of the service address, and
    // leaves just the service domain in the domain rule.
    QTest::newRow("ipv4") << u"198.51.100.9"_qs << u"[\"domain:svc.test\"]"_qs
                          << u"[\"198.51.100.9\",\"127.0.0.30/32\"]"_qs
                          << u"{\"domain_suffix\":[\"svc.test\"],\"outbound\":\"direct\"}"_qs;
    QTest::newRow("ipv6") << u"2001:db8::9"_qs << u"[\"domain:svc.test\"]"_qs
                          << u"[\"2001:db8::9\",\"127.0.0.30/32\"]"_qs
                          << u"{\"domain_suffix\":[\"svc.test\"],\"outbound\":\"direct\"}"_qs;
    // An empty host adds no pattern at all, so the service domain and address remain alone.
    QTest::newRow("empty") << QString() << u"[\"domain:svc.test\"]"_qs << u"[\"127.0.0.30/32\"]"_qs
                           << u"{\"domain_suffix\":[\"svc.test\"],\"outbound\":\"direct\"}"_qs;
}

// For DNS the dumped domain list loses its closing bracket through chopped(1), so
// ["domain:svc.test"] becomes a prefix that also fits a longer list starting with the same
// patterns.
void TestRuleCompiler::nodeHost()
{
    QFETCH(QString, node);
    const RuleCompiler compiler(RoutingSettings(), node, testConfig());
    const Json xray = compiler.xray();
    const Json& rules = xray["routing"]["rules"];
    QTEST(json::dump(rules[0]["domain"]), "domainRule");
    QTEST(json::dump(rules[1]["ip"]), "ipRule");
    // The DNS servers use the same patterns.
    QCOMPARE(
        json::dump(xray["dns"]["servers"][4]["domains"]).startsWith(json::dump(rules[0]["domain"]).chopped(1)), true);
    const Json sb = compiler.singbox(QStringList {}, u"rules"_qs);
    QTEST(json::dump(sb["route"]["rules"][3]), "sbRoute4");
    // The expected DNS rule is derived from a copy of the route rule. Erasing "outbound" and then
    // adding "server" puts the new key last, which the dump comparison relies on.
    Json dns1 = sb["route"]["rules"][3];
    dns1.erase("outbound");
    dns1["server"] = "local";
    QCOMPARE(json::dump(sb["dns"]["rules"][0]), json::dump(dns1));
}

void TestRuleCompiler::foreignValuesAreSkippedAndLogged()
{
    // Created before the compiler runs, so that the capture is in place when the skipped entries
    // are logged.
    tst::LogCapture log;
    const QList<CustomEntry> foreign = {
        CustomEntry(u"ext:../../secret.dat:cn"_qs, EntryKind::ipCidr, RuleAction::proxy),
        CustomEntry(u"geoip:cn"_qs, EntryKind::ipCidr, RuleAction::direct),
        CustomEntry(u"10.0.0.1"_qs, EntryKind::ipCidr, RuleAction::direct), // no prefix
        CustomEntry(u"geosite:cn"_qs, EntryKind::domainSuffix, RuleAction::direct),
        CustomEntry(u"regexp:.*"_qs, EntryKind::domainFull, RuleAction::proxy),
        CustomEntry(u"a\nb"_qs, EntryKind::domainKeyword, RuleAction::proxy),
        CustomEntry(u"ok.example.com"_qs, EntryKind::domainSuffix, RuleAction::proxy),
    };
    // The list holds six unusable values and one good one. Finding ok.example.com in both
    // documents shows that entries are skipped one by one and the rest of the list survives.
    const RuleCompiler compiler(RoutingSettings().copyWith({.entries = foreign}), u"n.example"_qs, testConfig());
    const QString xray = json::dump(compiler.xray());
    const QString sb = json::dump(compiler.singbox(QSet<QString>(allRuleSets.cbegin(), allRuleSets.cend()), u"r"_qs));
    for (const QString& text : {xray, sb}) {
        QVERIFY(!text.contains(u"secret"));
        QVERIFY(!text.contains(u"geoip:cn"));
        QVERIFY(!text.contains(u"10.0.0.1"));
        QVERIFY(!text.contains(u"regexp"));
        // JSON writes a line break as a backslash and an n, so the search has to use that escaped
        // form.
        QVERIFY(!text.contains(u"a\\nb"));
        QVERIFY(text.contains(u"ok.example.com"));
    }
    // Looks for the value in the form a custom suffix would take in Xray, with "domain:" in front.
    // The sing-box document does not use that prefix.
    QVERIFY(!xray.contains(u"domain:geosite:cn"));
    QVERIFY(log.contains(u"[RuleCompiler] skipping an entry that is no valid ipCidr: \"ext:../../secret.dat:cn\""_qs));
    QVERIFY(log.contains(u"domainKeyword: \"a\\nb\""_qs)); // escaped, so the log line stays one line
}

void TestRuleCompiler::sortIpsNeedsAPrefix()
{
    const QList<CustomEntry> bad = {CustomEntry(u"10.0.0.1"_qs, EntryKind::ipCidr, RuleAction::direct)};
    QVERIFY_THROWS_EXCEPTION(FormatError, RuleCompiler::sortIps(bad));
    const QList<CustomEntry> odd = {CustomEntry(u"10.0.0.0/x"_qs, EntryKind::ipCidr, RuleAction::direct)};
    QVERIFY_THROWS_EXCEPTION(FormatError, RuleCompiler::sortIps(odd));
}

void TestRuleCompiler::ruleSetsFollowTheFiles()
{
    // Without geosite-gfw the foreign rule keeps the other list, and DNS follows it.
    QSet<QString> some(allRuleSets.cbegin(), allRuleSets.cend());
    some.remove(u"geosite-gfw"_qs);
    const Json sb = RuleCompiler(RoutingSettings(), u"n.example"_qs, testConfig()).singbox(some, u"r"_qs);
    QString route = json::dump(sb["route"]);
    QVERIFY(route.contains(u"{\"rule_set\":[\"geosite-geolocation-!cn\"],\"outbound\":\"proxy\"}"));
    QVERIFY(!route.contains(u"geosite-gfw"));
    // The foreign rule is expected last in the DNS rules, so a rule appended after it would break
    // this check.
    QCOMPARE(json::dump(sb["dns"]["rules"].back()),
        u"{\"rule_set\":[\"geosite-geolocation-!cn\"],\"server\":\"fakeip\"}"_qs);
    // Ten names are passed but 8 sets are declared, so an available file alone does not put a set
    // into the document.
    QCOMPARE(sb["route"]["rule_set"].size(), 8u);
}

void TestRuleCompiler::sameInputSameDocument()
{
    const Case c = goldenCase(u"outbound-mixed"_qs);
    const QSet<QString> sets(allRuleSets.cbegin(), allRuleSets.cend());
    const RuleCompiler a(c.settings, c.node, testConfig());
    // The second compiler gets settings that went through encode() and decode(), so the test also
    // fails if that round trip loses something the documents depend on.
    const RuleCompiler b(RoutingSettings::decode(c.settings.encode()), c.node, testConfig());
    QCOMPARE(json::dump(a.xray()), json::dump(b.xray()));
    QCOMPARE(json::dump(a.singbox(sets, u"r"_qs)), json::dump(b.singbox(sets, u"r"_qs)));
}

void TestRuleCompiler::usesTheCurrentConfig()
{
    RoutingBuildConfig local = testConfig();
    local.serviceDomain = u"other.test"_qs;
    tst::TempFolders folders;
    // The constructor without a configuration argument uses this shared one, so it has to be set
    // before the compiler is created.
    folders.routingBuild() = local;
    const QString text = json::dump(RuleCompiler(RoutingSettings(), QString()).xray());
    // Put back before the checks, because a failing QVERIFY returns at once. The second document
    // below also needs the built-in values.
    folders.routingBuild() = RoutingBuildConfig::builtIn();
    QVERIFY(text.contains(u"domain:other.test"));
    QVERIFY(json::dump(RuleCompiler(RoutingSettings(), QString()).xray())
                .contains(RoutingBuildConfig::builtIn().serviceDomain));
}

// Runs the tests with a QCoreApplication, without a GUI. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRuleCompiler)
#include "tst_rule_compiler.moc"
