/*
 * Checks how routing settings are read from JSON text, written back, filtered and copied, with no
 * store or disk involved. Text goes through decode or tryDecode into a value, and encode turns
 * that value back into one canonical text, so many expectations are plain string comparisons.
 * Reading has two levels of strictness: damaged text or a wrongly typed container, switch or time
 * rejects the whole document, while an odd direction, preset value or entry object is replaced or
 * skipped. The tests share no state and can run in any order.
 */
#include "routing/routing_settings.h"

#include <QTest>

#include <limits>

namespace {
// The fixed time 1000 shows up as "t":1000 in toJsonKeys, so changing it breaks that expectation.
// The note is empty and id, deleted mark and device stay at their defaults, which keeps those keys
// out of the JSON.
CustomEntry entry(const char* value, EntryKind kind = EntryKind::domainSuffix, RuleAction action = RuleAction::direct)
{
    return CustomEntry(QString::fromUtf8(value), kind, action, true, {}, 1000);
}
} // namespace

class TestRoutingSettings : public QObject {
    Q_OBJECT

private slots:
    void decodeGivesDefault_data();
    void decodeGivesDefault();
    void decodeFields_data();
    void decodeFields();
    void unreadableIsReported();
    void entryFromJson_data();
    void entryFromJson();
    void toJsonKeys();
    void roundTripIsCanonical();
    void views();
    void presetDefaults();
    void entryTextAndKey_data();
    void entryTextAndKey();
    void copyWithKeepsNote();
};

// Many rows hold a valid "direction":"global" beside the one faulty part. A decoder that kept the
// good fields would return global, and the comparison with the default outbound would expose it.
void TestRoutingSettings::decodeGivesDefault_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QString();
    QTest::newRow("empty") << QString(u""_qs);
    QTest::newRow("not json") << u"{schema:1"_qs;
    QTest::newRow("array") << u"[1,2]"_qs;
    QTest::newRow("string") << u"\"outbound\""_qs;
    // Text, a number and an explicit null are all refused for a switch, whereas a missing switch
    // is simply on, as the rows of decodeFields show.
    QTest::newRow("switch as text") << u"{\"direction\":\"global\",\"blacklistEnabled\":\"true\"}"_qs;
    QTest::newRow("switch as number") << u"{\"direction\":\"global\",\"whitelistEnabled\":1}"_qs;
    QTest::newRow("switch null") << u"{\"direction\":\"global\",\"blacklistInGlobal\":null}"_qs;
    // The first element is a good entry, so the bare 3 alone makes the document unreadable. An
    // object with bad fields is treated more gently: it is skipped and its neighbours stay.
    QTest::newRow("number in entries")
        << u"{\"direction\":\"global\",\"entries\":[{\"v\":\"a.com\",\"k\":\"domainSuffix\",\"a\":\"direct\"},3]}"_qs;
    QTest::newRow("entries not array") << u"{\"direction\":\"global\",\"entries\":{}}"_qs;
    QTest::newRow("presets not object") << u"{\"direction\":\"global\",\"presets\":[]}"_qs;
    QTest::newRow("time as text") << u"{\"direction\":\"global\",\"blacklistSwitchUpdatedAt\":\"5\"}"_qs;
    QTest::newRow("time as object") << u"{\"direction\":\"global\",\"whitelistSwitchUpdatedAt\":{}}"_qs;
    QTest::newRow("entries null") << u"{\"direction\":\"global\",\"entries\":null}"_qs;
    QTest::newRow("array in entries") << u"{\"direction\":\"global\",\"entries\":[[]]}"_qs;
    QTest::newRow("presets null") << u"{\"direction\":\"global\",\"presets\":null}"_qs;
    QTest::newRow("cut short") << u"{\"direction\":\"global\",\"entries\":["_qs;
    QTest::newRow("trailing text") << u"{\"direction\":\"global\"} x"_qs;
    QTest::newRow("two documents") << u"{\"direction\":\"global\"}{}"_qs;
}

void TestRoutingSettings::decodeGivesDefault()
{
    QFETCH(QString, text);
    const RoutingSettings s = RoutingSettings::decode(text);
    QCOMPARE(s, RoutingSettings());
    QCOMPARE(s.direction(), RoutingDirection::outbound);
    QVERIFY(s.entries().isEmpty());
    QVERIFY(s.presets().isEmpty());
    QVERIFY(s.blacklistInGlobal() && s.blacklistEnabled() && s.whitelistEnabled());
    QCOMPARE(s.blacklistSwitchUpdatedAt(), 0);
    QCOMPARE(s.whitelistSwitchUpdatedAt(), 0);
}

void TestRoutingSettings::decodeFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // encode() of the decoded value

    // Closing part of the expected text, from presets to the final brace. Rows that change only
    // the direction or the entries put their own beginning in front; rows that touch presets,
    // switches or times spell the whole text out.
    const QString defaults
        = u"\"presets\":{},\"blacklistInGlobal\":true,\"blacklistEnabled\":true,\"whitelistEnabled\":true,"
          "\"blacklistSwitchUpdatedAt\":0,\"whitelistSwitchUpdatedAt\":0}"_qs;
    QTest::newRow("no direction") << u"{}"_qs
                                  << u"{\"schema\":1,\"direction\":\"outbound\",\"entries\":[],"_qs + defaults;
    QTest::newRow("inbound") << u"{\"direction\":\"inbound\"}"_qs
                             << u"{\"schema\":1,\"direction\":\"inbound\",\"entries\":[],"_qs + defaults;
    // A direction that is unknown, or not even text, falls back to outbound without rejecting the
    // document, unlike a switch of the wrong type.
    QTest::newRow("unknown direction") << u"{\"direction\":\"sideways\"}"_qs
                                       << u"{\"schema\":1,\"direction\":\"outbound\",\"entries\":[],"_qs + defaults;
    QTest::newRow("direction not text") << u"{\"direction\":2}"_qs
                                        << u"{\"schema\":1,\"direction\":\"outbound\",\"entries\":[],"_qs + defaults;
    // The first object lacks "v" and is dropped. The second has no "e", so it comes out enabled,
    // and its time 1.9 loses the fraction and becomes 1.
    QTest::newRow("bad entry skipped")
        << u"{\"direction\":\"global\",\"entries\":[{\"k\":\"domainSuffix\",\"a\":\"direct\"},"
           "{\"v\":\"a.com\",\"k\":\"domainSuffix\",\"a\":\"proxy\",\"t\":1.9}]}"_qs
        << u"{\"schema\":1,\"direction\":\"global\",\"entries\":[{\"v\":\"a.com\",\"k\":\"domainSuffix\",\"a\":"
           u"\"proxy\","
           "\"e\":true,\"t\":1}],"_qs
            + defaults;
    // A preset value that is not a boolean reads as false but its key is kept: "yes" and 1 both
    // become explicit offs. For apple_cn that matters, because a missing key would leave it on by
    // default.
    QTest::newRow("preset values")
        << u"{\"presets\":{\"apple_cn\":\"yes\",\"cn_video\":true,\"google_cn\":1}}"_qs
        << u"{\"schema\":1,\"direction\":\"outbound\",\"entries\":[],\"presets\":{\"apple_cn\":false,\"cn_video\":true,"
           "\"google_cn\":false},\"blacklistInGlobal\":true,\"blacklistEnabled\":true,\"whitelistEnabled\":true,"
           "\"blacklistSwitchUpdatedAt\":0,\"whitelistSwitchUpdatedAt\":0}"_qs;
    // Times are cut towards zero: -7.9 gives -7, where rounding down would give -8. The
    // thirteen-digit time shows that values beyond 32 bits pass through whole.
    QTest::newRow("switches and times")
        << u"{\"blacklistInGlobal\":false,\"whitelistEnabled\":false,\"blacklistSwitchUpdatedAt\":-7.9,"
           "\"whitelistSwitchUpdatedAt\":1700000000123}"_qs
        << u"{\"schema\":1,\"direction\":\"outbound\",\"entries\":[],\"presets\":{},\"blacklistInGlobal\":false,"
           "\"blacklistEnabled\":true,\"whitelistEnabled\":false,\"blacklistSwitchUpdatedAt\":-7,"
           "\"whitelistSwitchUpdatedAt\":1700000000123}"_qs;
    // The "entries" inside "x" must not be mistaken for the top-level one. a.com survives because
    // its extra member is ignored and an object under "d" does not count as deleted; b.com has an
    // object as value and c.com an array as kind, so both are skipped. The presets come out sorted
    // by key, with cn_video ahead of steam_cn.
    QTest::newRow("unknown and nested values passed over")
        << u"{\"x\":{\"entries\":5,\"y\":[1,{\"z\":[]}]},\"direction\":{\"a\":\"global\"},\"entries\":[{\"v\":\"a."
           u"com\","
           "\"k\":\"domainSuffix\",\"a\":\"direct\",\"extra\":{\"v\":1,\"e\":[false]},\"d\":{\"x\":true}},"
           "{\"v\":{\"v\":\"b.com\"},\"k\":\"domainSuffix\",\"a\":\"direct\"},{\"v\":\"c.com\",\"k\":[],"
           "\"a\":\"direct\"}],\"presets\":{\"apple_cn\":{\"on\":true},\"steam_cn\":[true],\"cn_video\":true},"
           "\"whitelistEnabled\":false}"_qs
        << u"{\"schema\":1,\"direction\":\"outbound\",\"entries\":[{\"v\":\"a.com\",\"k\":\"domainSuffix\","
           "\"a\":\"direct\",\"e\":true,\"t\":0}],\"presets\":{\"apple_cn\":false,\"cn_video\":true,"
           "\"steam_cn\":false},\"blacklistInGlobal\":true,\"blacklistEnabled\":true,\"whitelistEnabled\":false,"
           "\"blacklistSwitchUpdatedAt\":0,\"whitelistSwitchUpdatedAt\":0}"_qs;
    // 18446744073709551615 is 2^64 - 1, above the signed 64-bit range, and is clamped to
    // 9223372036854775807 instead of wrapping to -1.
    QTest::newRow("unsigned and negative times")
        << u"{\"blacklistSwitchUpdatedAt\":18446744073709551615,\"whitelistSwitchUpdatedAt\":-5}"_qs
        << u"{\"schema\":1,\"direction\":\"outbound\",\"entries\":[],\"presets\":{},\"blacklistInGlobal\":true,"
           "\"blacklistEnabled\":true,\"whitelistEnabled\":true,\"blacklistSwitchUpdatedAt\":9223372036854775807,"
           "\"whitelistSwitchUpdatedAt\":-5}"_qs;
    QTest::newRow("byte order mark, blanks, repeated member: the last value")
        << QChar(0xFEFF) + u" \r\n{ \"direction\" :\t\"inbound\" , \"direction\":\"global\" }\n"_qs
        << u"{\"schema\":1,\"direction\":\"global\",\"entries\":[],"_qs + defaults;
    // 1e300 lies far outside the signed range, and converting such a double directly to an integer
    // is undefined in C++, so the value has to be limited first.
    QTest::newRow("huge time clamped")
        << u"{\"blacklistSwitchUpdatedAt\":1e300}"_qs
        << u"{\"schema\":1,\"direction\":\"outbound\",\"entries\":[],\"presets\":{},\"blacklistInGlobal\":true,"
           "\"blacklistEnabled\":true,\"whitelistEnabled\":true,\"blacklistSwitchUpdatedAt\":9223372036854775807,"
           "\"whitelistSwitchUpdatedAt\":0}"_qs;
}

void TestRoutingSettings::decodeFields()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(RoutingSettings::decode(text).encode(), expected);
}

// decode hides the difference between absent and damaged text, since both give defaults. tryDecode
// keeps it: a null string or "{}" has a value, damaged text has none, so a caller can set the
// damaged text aside before overwriting it.
void TestRoutingSettings::unreadableIsReported()
{
    QVERIFY(RoutingSettings::tryDecode(QString()).has_value());
    QVERIFY(RoutingSettings::tryDecode(u"{}"_qs).has_value());
    QVERIFY(!RoutingSettings::tryDecode(u"{\"blacklistEnabled\":\"true\"}"_qs).has_value());
    QVERIFY(!RoutingSettings::tryDecode(u"nonsense"_qs).has_value());
}

void TestRoutingSettings::entryFromJson_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("minimal") << u"{\"v\":\"a.com\",\"k\":\"domainFull\",\"a\":\"direct\"}"_qs << true << true << false;
    QTest::newRow("disabled deleted")
        << u"{\"v\":\"a.com\",\"k\":\"domainFull\",\"a\":\"direct\",\"e\":false,\"d\":true}"_qs << true << false
        << true;
    // "d" is lenient, so text under it reads as not deleted, while the other optional members are
    // strict: a wrong type, even null for "id", makes the entry invalid.
    QTest::newRow("d not true") << u"{\"v\":\"a.com\",\"k\":\"domainFull\",\"a\":\"direct\",\"d\":\"yes\"}"_qs << true
                                << true << false;
    QTest::newRow("no v") << u"{\"k\":\"domainFull\",\"a\":\"direct\"}"_qs << false << true << false;
    QTest::newRow("v number") << u"{\"v\":1,\"k\":\"domainFull\",\"a\":\"direct\"}"_qs << false << true << false;
    QTest::newRow("unknown kind") << u"{\"v\":\"a\",\"k\":\"regex\",\"a\":\"direct\"}"_qs << false << true << false;
    QTest::newRow("unknown action") << u"{\"v\":\"a\",\"k\":\"ipCidr\",\"a\":\"block\"}"_qs << false << true << false;
    QTest::newRow("e text") << u"{\"v\":\"a\",\"k\":\"ipCidr\",\"a\":\"proxy\",\"e\":\"false\"}"_qs << false << true
                            << false;
    QTest::newRow("note number") << u"{\"v\":\"a\",\"k\":\"ipCidr\",\"a\":\"proxy\",\"n\":3}"_qs << false << true
                                 << false;
    QTest::newRow("id null") << u"{\"v\":\"a\",\"k\":\"ipCidr\",\"a\":\"proxy\",\"id\":null}"_qs << false << true
                             << false;
    QTest::newRow("dev bool") << u"{\"v\":\"a\",\"k\":\"ipCidr\",\"a\":\"proxy\",\"dev\":true}"_qs << false << true
                              << false;
    QTest::newRow("repeated member: the last value")
        << u"{\"v\":1,\"v\":\"a.com\",\"k\":\"domainFull\",\"a\":\"direct\"}"_qs << true << true << false;
    QTest::newRow("t text") << u"{\"v\":\"a\",\"k\":\"ipCidr\",\"a\":\"proxy\",\"t\":\"1\"}"_qs << false << true
                            << false;
}

void TestRoutingSettings::entryFromJson()
{
    QFETCH(QString, object);
    QFETCH(bool, valid);
    const auto e = CustomEntry::fromJson(*json::parse(object));
    QCOMPARE(e.has_value(), valid);
    if (valid) {
        QTEST(e->enabled(), "enabled");
        QTEST(e->deleted(), "deleted");
    }
    // Inside a settings text the same entries are taken and the others skipped.
    const RoutingSettings s = RoutingSettings::decode(u"{\"entries\":["_qs + object + u"]}"_qs);
    QCOMPARE(s.entries().size(), valid ? 1 : 0);
    if (valid)
        QCOMPARE(s.entries().front(), *e);
}

void TestRoutingSettings::toJsonKeys()
{
    QCOMPARE(json::dump(entry("a.com").toJson()),
        u"{\"v\":\"a.com\",\"k\":\"domainSuffix\",\"a\":\"direct\",\"e\":true,\"t\":1000}"_qs);
    // The optional parts are all filled, so all nine keys appear, in the order of the
    // constructor's arguments.
    const CustomEntry full(
        u"b.com"_qs, EntryKind::domainFull, RuleAction::proxy, false, u"备注"_qs, 5, u"id1"_qs, true, u"dev1"_qs);
    QCOMPARE(json::dump(full.toJson()),
        u"{\"v\":\"b.com\",\"k\":\"domainFull\",\"a\":\"proxy\",\"e\":false,\"n\":\"备注\",\"t\":5,\"id\":\"id1\","
        "\"d\":true,\"dev\":\"dev1\"}"_qs);
    QVERIFY(RoutingSettings().encode().startsWith(u"{\"schema\":1,"));
}

void TestRoutingSettings::roundTripIsCanonical()
{
    // QMap sorts by key, so inserting in reverse still encodes cn_video before steam_cn; the text
    // replacement further down relies on that order.
    QMap<QString, bool> presetsA;
    presetsA.insert(u"steam_cn"_qs, false);
    presetsA.insert(u"cn_video"_qs, true);
    // The entries carry what escaping and number code can easily damage: non-ASCII text, control
    // characters, quotes, a backslash, an emoji outside the 16-bit range and the smallest 64-bit
    // time. The largest time below adds a value that a double cannot hold exactly, 2^63 - 1.
    const QList<CustomEntry> list = {
        CustomEntry(u"10.0.0.0/8"_qs, EntryKind::ipCidr, RuleAction::direct, false, u"office"_qs, 42, u"0a"_qs, false,
            u"dev"_qs),
        CustomEntry(u"x.com"_qs, EntryKind::domainKeyword, RuleAction::proxy, true, {}, 43, u"0b"_qs, true, u"dev2"_qs),
        CustomEntry(u"键词\u0001\u007f"_qs, EntryKind::domainFull, RuleAction::proxy, true,
            u"备注 \"quoted\" \\ tab\t \U0001F600"_qs, std::numeric_limits<qint64>::min(), u"id\n2"_qs),
    };
    const RoutingSettings s = RoutingSettings().copyWith({.direction = RoutingDirection::global,
        .entries = list,
        .presets = presetsA,
        .blacklistInGlobal = false,
        .whitelistEnabled = false,
        .blacklistSwitchUpdatedAt = std::numeric_limits<qint64>::max(),
        .whitelistSwitchUpdatedAt = 12});
    const RoutingSettings back = RoutingSettings::decode(s.encode());
    QCOMPARE(back, s);
    QCOMPARE(back.encode(), s.encode());

    // Presets written in another order still give the same text.
    const QString reordered = s.encode().replace(u"\"presets\":{\"cn_video\":true,\"steam_cn\":false}"_qs,
        u"\"presets\":{\"steam_cn\":false,\"cn_video\":true}"_qs);
    // Guards the test itself: if encode ever changed its spacing, replace would find nothing and
    // the last comparison would prove nothing.
    QVERIFY(reordered != s.encode());
    QCOMPARE(RoutingSettings::decode(reordered).encode(), s.encode());
}

// Live means not deleted; active means live, enabled and on a list whose switch is on.
// blacklistEnabled governs the direct entries and whitelistEnabled the proxy ones.
void TestRoutingSettings::views()
{
    const QList<CustomEntry> list = {
        entry("on-direct.com"),
        entry("off-direct.com").copyWith({.enabled = false}),
        entry("gone.com").copyWith({.deleted = true}),
        entry("on-proxy.com", EntryKind::domainSuffix, RuleAction::proxy),
    };
    const RoutingSettings s = RoutingSettings().copyWith({.entries = list});
    QCOMPARE(s.liveEntries().size(), 3);
    QCOMPARE(s.activeEntries().size(), 2);
    QCOMPARE(s.activeEntries()[0].value(), u"on-direct.com"_qs);

    const RoutingSettings noDirect = s.copyWith({.blacklistEnabled = false});
    QCOMPARE(noDirect.activeEntries().size(), 1);
    QCOMPARE(noDirect.activeEntries()[0].action(), RuleAction::proxy);
    QCOMPARE(noDirect.liveEntries().size(), 3);
    const RoutingSettings noProxy = s.copyWith({.whitelistEnabled = false});
    QCOMPARE(noProxy.activeEntries().size(), 1);
    QCOMPARE(noProxy.activeEntries()[0].value(), u"on-direct.com"_qs);
    // The source value is untouched by copies.
    QCOMPARE(s.entries().size(), 4);
}

// presetOn uses the value in the presets map if the id is there and otherwise the preset's own
// default. The map therefore holds explicit choices, and a changed default reaches settings that
// have none for that preset.
void TestRoutingSettings::presetDefaults()
{
    const auto& all = RoutingPreset::all();
    QCOMPARE(all.size(), 6);
    QStringList on;
    for (const RoutingPreset& p : all)
        if (RoutingSettings().presetOn(p))
            on << p.id;
    // The list is compared in order, so it fixes the sequence of all() as well as which four of
    // the six are on by default.
    QCOMPARE(on, (QStringList {u"apple_cn"_qs, u"win_update"_qs, u"steam_cn"_qs, u"games_cn"_qs}));
    QCOMPARE(RoutingPreset::find(u"cn_video"_qs)->domainSuffixes.size(), 45);
    QMap<QString, bool> presets;
    presets.insert(u"apple_cn"_qs, false);
    presets.insert(u"cn_video"_qs, true);
    const RoutingSettings s = RoutingSettings().copyWith({.presets = presets});
    QVERIFY(!s.presetOn(*RoutingPreset::find(u"apple_cn"_qs)));
    QVERIFY(s.presetOn(*RoutingPreset::find(u"cn_video"_qs)));
    QVERIFY(s.presetOn(*RoutingPreset::find(u"steam_cn"_qs)));
}

// Suffix and CIDR entries have no prefix in their text, so the two look alike there; the key names
// the kind in all four rows, which keeps entries with the same value but different kinds apart.
void TestRoutingSettings::entryTextAndKey_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("suffix") << int(EntryKind::domainSuffix) << u"v.example"_qs << u"domainSuffix:v.example"_qs;
    QTest::newRow("full") << int(EntryKind::domainFull) << u"full:v.example"_qs << u"domainFull:v.example"_qs;
    QTest::newRow("keyword") << int(EntryKind::domainKeyword) << u"keyword:v.example"_qs
                             << u"domainKeyword:v.example"_qs;
    QTest::newRow("cidr") << int(EntryKind::ipCidr) << u"v.example"_qs << u"ipCidr:v.example"_qs;
}

void TestRoutingSettings::entryTextAndKey()
{
    QFETCH(int, kind);
    const CustomEntry e(u"v.example"_qs, EntryKind(kind), RuleAction::proxy);
    QTEST(e.text(), "text");
    QTEST(e.key(), "key");
    QCOMPARE(routing::enumText(EntryKind(kind)), u"EntryKind."_qs + routing::memberName(EntryKind(kind)));
}

// Three fields are named in the call and replaced; note and id are not named and must carry over
// from the source.
void TestRoutingSettings::copyWithKeepsNote()
{
    const CustomEntry e(u"a.com"_qs, EntryKind::domainSuffix, RuleAction::direct, true, u"keep me"_qs, 1, u"id"_qs);
    const CustomEntry c = e.copyWith({.value = u"b.com"_qs, .action = RuleAction::proxy, .deleted = true});
    QCOMPARE(c.note(), u"keep me"_qs);
    QCOMPARE(c.id(), u"id"_qs);
    QCOMPARE(c.value(), u"b.com"_qs);
    QCOMPARE(c.action(), RuleAction::proxy);
    QVERIFY(c.deleted());
    QCOMPARE(e.value(), u"a.com"_qs);
}

QTEST_GUILESS_MAIN(TestRoutingSettings)
#include "tst_routing_settings.moc"
