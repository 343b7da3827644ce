#include "core/errors.h"
#include "l10n/locale_controller.h"
#include "routing/custom_list_parser.h"
#include "support/test_helpers.h"

#include <QTest>

#include <memory>

namespace {
// "kind:value" of every entry, joined by blanks; or "!" and the error's message.
QString outcome(const QString& line, RuleAction action = RuleAction::direct)
{
    try {
        const auto entries = CustomListParser::parseLine(line, action, 77);
        if (!entries)
            return QStringLiteral("skip");
        QStringList keys;
        for (const CustomEntry& e : *entries)
            keys << e.key();
        return keys.join(u' ');
    } catch (const FormatError& e) {
        return u'!' + e.message();
    }
}
} // namespace

class TestCustomListParser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void normalize_data();
    void normalize();
    void parseLine_data();
    void parseLine();
    void entryFields();
    void ranges_data();
    void ranges();
    void invalidNamesShowTheRawLine_data();
    void invalidNamesShowTheRawLine();
    void parseText();
    void privateTargets_data();
    void privateTargets();
    void canonical_data();
    void canonical();
    void canonicalAgreesWithParseLine();
    void labelCheckMatchesThePattern();
    void englishMessages();

private:
    std::unique_ptr<tst::TempFolders> folders_;
};

void TestCustomListParser::initTestCase()
{
    folders_ = std::make_unique<tst::TempFolders>();
    tst::await(LocaleController::setCode(u"zh"_qs));
}

void TestCustomListParser::cleanupTestCase()
{
    tst::await(LocaleController::setCode(QString()));
    folders_.reset();
}

void TestCustomListParser::normalize_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("full-width") << u"ｆｕｌｌ：ｅｘａｍｐｌｅ．ｃｏｍ"_qs << u"full:example.com"_qs;
    QTest::newRow("edges") << u"\uFF01\uFF5E"_qs << u"!~"_qs;
    QTest::newRow("ideographic") << u"\u3000a\u3002b\uFF61c\u3000"_qs << u"a.b.c"_qs;
    QTest::newRow("other passes") << u" 例子.com "_qs << u"例子.com"_qs;
}

void TestCustomListParser::normalize()
{
    QFETCH(QString, input);
    QTEST(CustomListParser::normalizeInput(input), "output");
}

void TestCustomListParser::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("result");

    const QString keywordError = u"!关键词不能为空或含空格"_qs;
    const QString urlError = u"!网址无法识别"_qs;

    QTest::newRow("suffix") << u"Example.COM"_qs << u"domainSuffix:example.com"_qs;
    QTest::newRow("full-width line") << u"ｆｕｌｌ：ｗｗｗ．ｅｘａｍｐｌｅ。ｃｏｍ"_qs
                                     << u"domainFull:www.example.com"_qs;
    QTest::newRow("full-width comment") << u"\uFF03 note"_qs << u"skip"_qs;
    QTest::newRow("comment") << u"# example.com"_qs << u"skip"_qs;
    QTest::newRow("remark") << u"example.com # mine"_qs << u"domainSuffix:example.com"_qs;
    QTest::newRow("empty") << u""_qs << u"skip"_qs;
    QTest::newRow("blank") << u"  \t "_qs << u"skip"_qs;
    QTest::newRow("only a remark after blanks") << u"   # x"_qs << u"skip"_qs;
    QTest::newRow("FULL") << u"FULL:a.example.com"_qs << u"domainFull:a.example.com"_qs;
    QTest::newRow("Keyword") << u"Keyword: GooGle "_qs << u"domainKeyword:google"_qs;
    QTest::newRow("domain:") << u"domain:*.example.com"_qs << u"domainSuffix:example.com"_qs;
    QTest::newRow("keyword empty") << u"keyword:"_qs << keywordError;
    QTest::newRow("keyword space") << u"keyword:a b"_qs << keywordError;
    QTest::newRow("keyword slash") << u"keyword:a/b"_qs << keywordError;
    QTest::newRow("keyword tab") << u"keyword:a\tb"_qs << keywordError;
    QTest::newRow("keyword control") << u"keyword:a\u0001b"_qs << keywordError;
    QTest::newRow("url") << u"https://WWW.Example.com:8443/path?q=1"_qs << u"domainSuffix:www.example.com"_qs;
    QTest::newRow("url with full") << u"full:http://a.example.com/x"_qs << u"domainFull:a.example.com"_qs;
    QTest::newRow("url no host") << u"http://"_qs << urlError;
    QTest::newRow("url broken") << u"ht tp://a.com"_qs << urlError;
    QTest::newRow("url ipv6") << u"http://[2001:db8::1]:8080/"_qs << u"ipCidr:2001:db8::1/128"_qs;
    QTest::newRow("url ipv4") << u"http://10.1.2.3:80/"_qs << u"ipCidr:10.1.2.3/32"_qs;
    QTest::newRow("url punycode") << u"http://xn--fsqu00a.xn--fiqs8s/"_qs << u"domainSuffix:xn--fsqu00a.xn--fiqs8s"_qs;
    QTest::newRow("url unicode host") << u"http://例子.中国/"_qs << u"!不是有效的域名或 IP：http://例子.中国/"_qs;
    QTest::newRow("host and port") << u"example.com:443"_qs << u"domainSuffix:example.com"_qs;
    QTest::newRow("path") << u"example.com/a/b"_qs << u"domainSuffix:example.com"_qs;
    QTest::newRow("wildcard") << u"*.example.com"_qs << u"domainSuffix:example.com"_qs;
    QTest::newRow("leading dot") << u".example.com"_qs << u"domainSuffix:example.com"_qs;
    QTest::newRow("trailing dot") << u"example.com."_qs << u"domainSuffix:example.com"_qs;
    QTest::newRow("underscore") << u"_dmarc.example.com"_qs << u"domainSuffix:_dmarc.example.com"_qs;
    QTest::newRow("ipv4") << u"8.8.8.8"_qs << u"ipCidr:8.8.8.8/32"_qs;
    QTest::newRow("ipv6") << u"2001:DB8:0:0:1:0:0:1"_qs << u"ipCidr:2001:db8::1:0:0:1/128"_qs;
    QTest::newRow("ipv6 network") << u"2001:db8::ff/32"_qs << u"ipCidr:2001:db8::/32"_qs;
    QTest::newRow("host bits cleared") << u"10.1.2.3/8"_qs << u"ipCidr:10.0.0.0/8"_qs;
    QTest::newRow("odd prefix") << u"192.168.77.1/20"_qs << u"ipCidr:192.168.64.0/20"_qs;
    QTest::newRow("prefix 0") << u"1.2.3.4/0"_qs << u"ipCidr:0.0.0.0/0"_qs;
    QTest::newRow("prefix 33") << u"10.1.2.3/33"_qs << u"ipCidr:10.1.2.3/32"_qs;
    QTest::newRow("prefix not a number") << u"10.1.2.3/x"_qs << u"ipCidr:10.1.2.3/32"_qs;
    QTest::newRow("ipv4 and port") << u"10.1.2.3:80"_qs << u"ipCidr:10.1.2.3/32"_qs;
    QTest::newRow("domain: and ipv4") << u"domain:1.2.3.4"_qs << u"ipCidr:1.2.3.4/32"_qs;
    QTest::newRow("full: and ipv4") << u"full:1.2.3.4"_qs << u"ipCidr:1.2.3.4/32"_qs;
    QTest::newRow("leading zeros") << u"010.001.000.009"_qs << u"ipCidr:10.1.0.9/32"_qs;
    // Shortened IPv4 forms are no addresses here; this one is a two-label name.
    QTest::newRow("short ipv4 is a name") << u"127.1"_qs << u"domainSuffix:127.1"_qs;
    QTest::newRow("ipv6 zone") << u"fe80::1%eth0"_qs << u"!不是有效的域名或 IP：fe80::1%eth0"_qs;
}

void TestCustomListParser::parseLine()
{
    QFETCH(QString, line);
    QTEST(outcome(line), "result");
}

void TestCustomListParser::entryFields()
{
    const auto entries = CustomListParser::parseLine(u"full:a.example.com"_qs, RuleAction::proxy, 1234);
    QVERIFY(entries);
    QCOMPARE(entries->size(), 1);
    QCOMPARE(
        entries->front(), CustomEntry(u"a.example.com"_qs, EntryKind::domainFull, RuleAction::proxy, true, {}, 1234));
}

void TestCustomListParser::ranges_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("result");
    QTest::newRow("/24") << u"10.0.0.0-10.0.0.255"_qs << u"ipCidr:10.0.0.0/24"_qs;
    QTest::newRow("four blocks") << u"10.0.0.1 - 10.0.0.6"_qs
                                 << u"ipCidr:10.0.0.1/32 ipCidr:10.0.0.2/31 ipCidr:10.0.0.4/31 ipCidr:10.0.0.6/32"_qs;
    QTest::newRow("single") << u"10.0.0.7-10.0.0.7"_qs << u"ipCidr:10.0.0.7/32"_qs;
    QTest::newRow("/8, the largest span") << u"10.0.0.0-10.255.255.255"_qs << u"ipCidr:10.0.0.0/8"_qs;
    QTest::newRow("too large") << u"10.0.0.0-11.0.0.0"_qs << u"!IP 范围过大"_qs;
    QTest::newRow("reversed") << u"10.0.0.9-10.0.0.1"_qs << u"!IP 范围起点大于终点"_qs;
    // Ends at the last address: the cover must stop there.
    QTest::newRow("to the top") << u"255.255.255.0-255.255.255.255"_qs << u"ipCidr:255.255.255.0/24"_qs;
    QTest::newRow("top, unaligned") << u"255.255.255.253-255.255.255.255"_qs
                                    << u"ipCidr:255.255.255.253/32 ipCidr:255.255.255.254/31"_qs;
    QTest::newRow("top /8") << u"255.0.0.0-255.255.255.255"_qs << u"ipCidr:255.0.0.0/8"_qs;
    QTest::newRow("hyphenated name") << u"my-host.example.com"_qs << u"domainSuffix:my-host.example.com"_qs;
    // Written the ways a host is: still the range, or its error.
    const QString pair = u"ipCidr:1.2.3.4/31"_qs;
    QTest::newRow("with a path") << u"1.2.3.4-1.2.3.5/"_qs << pair;
    QTest::newRow("as a URL") << u"http://1.2.3.4-1.2.3.5/"_qs << pair;
    QTest::newRow("domain: prefix") << u"domain:1.2.3.4-1.2.3.5"_qs << pair;
    QTest::newRow("full: prefix") << u"full:1.2.3.4-1.2.3.5"_qs << pair;
    QTest::newRow("with a port") << u"1.2.3.4-1.2.3.5:443"_qs << pair;
    QTest::newRow("wildcard") << u"*.1.2.3.4-1.2.3.5"_qs << pair;
    QTest::newRow("URL, reversed") << u"http://10.0.0.9-10.0.0.1/x"_qs << u"!IP 范围起点大于终点"_qs;
    QTest::newRow("path, too large") << u"10.0.0.0-11.0.0.0/8"_qs << u"!IP 范围过大"_qs;
}

void TestCustomListParser::ranges()
{
    QFETCH(QString, line);
    QTEST(outcome(line), "result");
}

void TestCustomListParser::invalidNamesShowTheRawLine_data()
{
    QTest::addColumn<QString>("line");
    const QString label63(63, u'a');
    QTest::newRow("single label") << u"localhost"_qs;
    QTest::newRow("254 characters") << (label63 + u'.' + label63 + u'.' + label63 + u'.' + QString(60, u'b')
        + u".c"_qs);
    QTest::newRow("64-character label") << (QString(64, u'a') + u".com"_qs);
    QTest::newRow("leading hyphen") << u"-a.com"_qs;
    QTest::newRow("trailing hyphen") << u"a-.com"_qs;
    QTest::newRow("non-ascii") << u"例子.中国"_qs;
    QTest::newRow("full-width raw kept") << u"ｆｕｌｌ：ａ"_qs;
    QTest::newRow("empty label") << u"a..com"_qs;
}

void TestCustomListParser::invalidNamesShowTheRawLine()
{
    QFETCH(QString, line);
    QCOMPARE(outcome(line), u"!不是有效的域名或 IP："_qs + line);
    // 253 characters is still a name.
    const QString label63(63, u'a');
    QCOMPARE(outcome(label63 + u'.' + label63 + u'.' + label63 + u'.' + QString(59, u'b') + u".c"_qs).left(13),
        u"domainSuffix:"_qs);
}

void TestCustomListParser::parseText()
{
    const QList<CustomEntry> existing = {CustomEntry(u"old.com"_qs, EntryKind::domainSuffix, RuleAction::direct)};
    const ParseResult r = CustomListParser::parseText(
        u"a.com\r\nA.com\n\nbad name\nold.com\n10.0.0.1-10.0.0.2\n10.0.0.2\n# note\nkeyword:\n"_qs, RuleAction::direct,
        existing, 5);
    QStringList keys;
    for (const CustomEntry& e : r.entries) {
        keys << e.key();
        QCOMPARE(e.updatedAt(), 5);
        QCOMPARE(e.action(), RuleAction::direct);
    }
    QCOMPARE(keys, (QStringList {u"domainSuffix:a.com"_qs, u"ipCidr:10.0.0.1/32"_qs, u"ipCidr:10.0.0.2/32"_qs}));
    QCOMPARE(r.duplicates, 3); // A.com, old.com, 10.0.0.2
    QCOMPARE(
        r.errors, (QStringList {u"第 4 行：不是有效的域名或 IP：bad name"_qs, u"第 9 行：关键词不能为空或含空格"_qs}));
}

void TestCustomListParser::privateTargets_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isPrivate");
    const int cidr = int(EntryKind::ipCidr);
    QTest::newRow("192.168/24") << cidr << u"192.168.1.0/24"_qs << true;
    QTest::newRow("shared") << cidr << u"100.64.0.0/10"_qs << true;
    QTest::newRow("shared top") << cidr << u"100.127.255.0/24"_qs << true;
    QTest::newRow("after shared") << cidr << u"100.128.0.0/16"_qs << false;
    QTest::newRow("loopback") << cidr << u"127.0.0.1/32"_qs << true;
    QTest::newRow("10/8") << cidr << u"10.2.0.0/16"_qs << true;
    QTest::newRow("172.16") << cidr << u"172.16.0.0/12"_qs << true;
    QTest::newRow("172.32") << cidr << u"172.32.0.0/16"_qs << false;
    QTest::newRow("link-local") << cidr << u"169.254.3.0/24"_qs << true;
    QTest::newRow("public") << cidr << u"8.8.8.8/32"_qs << false;
    QTest::newRow("::1") << cidr << u"::1/128"_qs << true;
    QTest::newRow("fe80") << cidr << u"fe80::/10"_qs << true;
    QTest::newRow("febf") << cidr << u"febf::/16"_qs << true;
    QTest::newRow("fec0") << cidr << u"fec0::/16"_qs << false;
    QTest::newRow("global v6") << cidr << u"2001:db8::/32"_qs << false;
    QTest::newRow("not an address") << cidr << u"nonsense/8"_qs << false;
    QTest::newRow("localhost") << int(EntryKind::domainSuffix) << u"localhost"_qs << true;
    QTest::newRow(".lan") << int(EntryKind::domainSuffix) << u"nas.lan"_qs << true;
    QTest::newRow(".local") << int(EntryKind::domainFull) << u"printer.local"_qs << true;
    QTest::newRow("keyword lan") << int(EntryKind::domainKeyword) << u"lan"_qs << false;
    QTest::newRow("plain name") << int(EntryKind::domainSuffix) << u"example.com"_qs << false;
}

void TestCustomListParser::privateTargets()
{
    QFETCH(int, kind);
    QFETCH(QString, value);
    QTEST(CustomListParser::isPrivateTarget(CustomEntry(value, EntryKind(kind), RuleAction::proxy)), "isPrivate");
}

void TestCustomListParser::canonical_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("canonical");
    const int suffix = int(EntryKind::domainSuffix);
    const int full = int(EntryKind::domainFull);
    const int keyword = int(EntryKind::domainKeyword);
    const int cidr = int(EntryKind::ipCidr);
    QTest::newRow("suffix") << suffix << u"example.com"_qs << true;
    QTest::newRow("full") << full << u"a.example.com"_qs << true;
    QTest::newRow("keyword") << keyword << u"goog"_qs << true;
    QTest::newRow("network") << cidr << u"10.0.0.0/8"_qs << true;
    QTest::newRow("ipv6 network") << cidr << u"2001:db8::/32"_qs << true;
    QTest::newRow("geosite pattern") << suffix << u"geosite:cn"_qs << false;
    QTest::newRow("ext file") << cidr << u"ext:../../secret.dat:cn"_qs << false;
    QTest::newRow("geoip") << cidr << u"geoip:cn"_qs << false;
    QTest::newRow("no prefix") << cidr << u"10.0.0.1"_qs << false;
    QTest::newRow("host bits") << cidr << u"10.0.0.1/8"_qs << false;
    QTest::newRow("upper-case v6") << cidr << u"2001:DB8::/32"_qs << false;
    QTest::newRow("path") << suffix << u"a.com/x"_qs << false;
    QTest::newRow("upper case") << suffix << u"A.com"_qs << false;
    QTest::newRow("control") << full << u"a.com\n"_qs << false;
    QTest::newRow("keyword control") << keyword << u"a\u0007"_qs << false;
    QTest::newRow("keyword upper") << keyword << u"Goog"_qs << false;
    QTest::newRow("keyword hash") << keyword << u"a#b"_qs << false;
    QTest::newRow("suffix that is an address") << suffix << u"1.2.3.4"_qs << false;
    QTest::newRow("range") << suffix << u"10.0.0.1-10.0.0.6"_qs << false;
    QTest::newRow("empty") << suffix << u""_qs << false;
}

void TestCustomListParser::canonical()
{
    QFETCH(int, kind);
    QFETCH(QString, value);
    QTEST(CustomListParser::isCanonical(EntryKind(kind), value), "canonical");
}

void TestCustomListParser::canonicalAgreesWithParseLine()
{
    // isCanonical answers what reading the entry's text back gives, by a faster route.
    const QStringList values
        = {u"example.com"_qs, u"a-b.example.com"_qs, u"1.2.3.4-1.2.3.5"_qs, u"1.2.3.4 - 1.2.3.5"_qs, u"1.2.3.4-x"_qs,
            u"1.2.3.4"_qs, u"1.2.3.04"_qs, u"127.1"_qs, u"xn--fsqu00a.xn--fiqs8s"_qs, u"A.com"_qs, u".a.com"_qs,
            u"a.com."_qs, u"*.a.com"_qs, u"a.com:80"_qs, u"a.com/x"_qs, u"a#b.com"_qs, u"ａ.com"_qs, u"a.com "_qs,
            u"http://a.com"_qs, u"full:a.com"_qs, u"localhost"_qs, u"_x.y"_qs, u"-a.com"_qs, u"goog"_qs, u"Goog"_qs,
            u"a b"_qs, u"a\tb"_qs, u"a/b"_qs, u"a#b"_qs, u"ｇｏｏｇ"_qs, u"a\u3002b"_qs, u"é"_qs, u"É"_qs,
            u"a\u0000b"_qs, u""_qs, u" "_qs, u"10.0.0.0/8"_qs, u"10.0.0.1/8"_qs, u"10.0.0.1"_qs, u"10.0.0.1/32"_qs,
            u"10.0.0.1/032"_qs, u"0.0.0.0/0"_qs, u"::/0"_qs, u"::1/128"_qs, u"2001:db8::/32"_qs, u"2001:DB8::/32"_qs,
            u"2001:db8:0::/32"_qs, u"::ffff:1.2.3.4/128"_qs, u"fe80::1%eth0/128"_qs, u"10.0.0.0/33"_qs,
            u"10.0.0.0/-1"_qs, u"10.0.0.0/8/8"_qs, u"geoip:cn"_qs, u"ext:a.dat:cn"_qs};
    for (const QString& value : values) {
        for (EntryKind kind :
            {EntryKind::domainSuffix, EntryKind::domainFull, EntryKind::domainKeyword, EntryKind::ipCidr}) {
            bool byParser = false;
            try {
                const auto parsed = CustomListParser::parseLine(
                    CustomEntry(value, kind, RuleAction::direct).text(), RuleAction::direct);
                byParser = parsed && parsed->size() == 1 && parsed->front().kind() == kind
                    && parsed->front().value() == value;
            } catch (const FormatError&) {
            }
            QVERIFY2(CustomListParser::isCanonical(kind, value) == byParser,
                qPrintable(routing::memberName(kind) + u' ' + value));
        }
    }
}

void TestCustomListParser::labelCheckMatchesThePattern()
{
    // Names are checked label by label; a check by hand must agree with the documented pattern.
    const QStringList labels = {u"a"_qs, u"_"_qs, u"-"_qs, u"a-"_qs, u"-a"_qs, u"a-b"_qs, u"A"_qs, u"0"_qs, u"a_b"_qs,
        u"é"_qs, QString(63, u'x'), QString(64, u'x'), u"a--b"_qs, u"a.b"_qs};
    for (const QString& label : labels) {
        const bool byPattern = CustomListParser::labelPattern().match(label).hasMatch();
        const bool byParser = outcome(label + u".example"_qs).startsWith(u"domainSuffix:");
        QVERIFY2(byPattern == byParser || label == u"a.b" || label == u"A", qPrintable(label));
    }
}

void TestCustomListParser::englishMessages()
{
    tst::await(LocaleController::setCode(u"en"_qs));
    const ParseResult r = CustomListParser::parseText(
        u"keyword: a b\nhttp://\nbad name\n10.0.0.9-10.0.0.1\n10.0.0.0-11.0.0.0\nok.com"_qs, RuleAction::proxy, {}, 0);
    tst::await(LocaleController::setCode(u"zh"_qs));
    QCOMPARE(r.entries.size(), 1);
    QCOMPARE(r.errors.size(), 5);
    QVERIFY2(r.errors[0].startsWith(u"Line 1: "), qPrintable(r.errors[0]));
    QVERIFY2(r.errors[2].startsWith(u"Line 3: ") && r.errors[2].endsWith(u": bad name"), qPrintable(r.errors[2]));
    for (const QString& e : r.errors) {
        QVERIFY2(!e.contains(QRegularExpression(u"[\\x{4e00}-\\x{9fff}]"_qs)), qPrintable(e));
        QVERIFY2(e.size() > 10, qPrintable(e));
    }
}

QTEST_GUILESS_MAIN(TestCustomListParser)
#include "tst_custom_list_parser.moc"
