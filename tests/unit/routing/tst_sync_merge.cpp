#include "core/errors.h"
#include "routing/list_switch_state.h"
#include "routing/routing_account.h"
#include "routing/routing_sync_merge.h"
#include "sync_entries.h"

#include <QTest>

using synctest::describe;
using synctest::entries;
using synctest::entry;

Q_DECLARE_METATYPE(AccountAction)

class TestSyncMerge : public QObject {
    Q_OBJECT

private slots:
    void compareOrdersVersions_data();
    void compareOrdersVersions();
    void mergeRecords_data();
    void mergeRecords();
    void mergeSwitch_data();
    void mergeSwitch();
    void wireRecordKeepsKeyOrder();
    void recordFromWire_data();
    void recordFromWire();
    void wireRoundTrip();
    void switchFromJson_data();
    void switchFromJson();
    void decide_data();
    void decide();
    void swapInTakesOnlyTheAccountsPart();
    void stashRoundTrip();
    void unreadableStash_data();
    void unreadableStash();
};

void TestSyncMerge::compareOrdersVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("later time wins") << "x t6 dA iA"
                                     << "x t5 dZ iZ" << 1;
    QTest::newRow("time as a number, not text") << "x t10"
                                                << "x t9" << 1;
    QTest::newRow("then the greater device") << "x t5 dA iZ"
                                             << "x t5 dB iA" << -1;
    QTest::newRow("device by character codes") << "x t5 dB"
                                               << "x t5 da" << -1;
    QTest::newRow("then the greater id") << "x t5 dA iB"
                                         << "x t5 dA iA" << 1;
    QTest::newRow("all three equal") << "x t5 dA iA"
                                     << "y t5 dA iA off" << 0;
}

void TestSyncMerge::compareOrdersVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const CustomEntry ea = entry(a), eb = entry(b);
    const int c
        = RoutingSyncMerge::compare(ea.updatedAt(), ea.deviceId(), ea.id(), eb.updatedAt(), eb.deviceId(), eb.id());
    QCOMPARE((c > 0) - (c < 0), sign);
    const int r
        = RoutingSyncMerge::compare(eb.updatedAt(), eb.deviceId(), eb.id(), ea.updatedAt(), ea.deviceId(), ea.id());
    QCOMPARE((r > 0) - (r < 0), -sign);
}

void TestSyncMerge::mergeRecords_data()
{
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("incoming");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("edited on another device later")
        << QStringList {"a.com t1 dA i1"} << QStringList {"a.com t2 dB i1 off"} << QStringList {"a.com t2 dB i1 off"};
    QTest::newRow("an older edit from the panel is ignored")
        << QStringList {"a.com t5 dA i1"} << QStringList {"a.com t2 dB i1 off"} << QStringList {"a.com t5 dA i1"};
    QTest::newRow("same time: greater device wins (local)")
        << QStringList {"a.com t5 dB i1"} << QStringList {"a.com t5 dA i1 off"} << QStringList {"a.com t5 dB i1"};
    QTest::newRow("same time: greater device wins (incoming)")
        << QStringList {"a.com t5 dA i1"} << QStringList {"a.com t5 dB i1 off"} << QStringList {"a.com t5 dB i1 off"};
    QTest::newRow("same time and device: greater id wins")
        << QStringList {"a.com t5 dA i2"} << QStringList {"a.com t5 dA i1 off"} << QStringList {"a.com t5 dA i2"};
    QTest::newRow("full tie: the one merged in wins")
        << QStringList {"a.com t5 dA i1 n:old"} << QStringList {"a.com t5 dA i1 off"}
        << QStringList {"a.com t5 dA i1 off"};
    QTest::newRow("same key, other ids: the newer one's fields and id") << QStringList {
        "a.com t1 dA iA"} << QStringList {"a.com t2 dB iB proxy"} << QStringList {"a.com t2 dB iB proxy"};
    QTest::newRow("newer one without id inherits the first id")
        << QStringList {"a.com t1 dA iA"} << QStringList {"a.com t2 dB"} << QStringList {"a.com t2 dB iA"};
    QTest::newRow("no id anywhere stays without id")
        << QStringList {"a.com t1 dA"} << QStringList {"a.com t2 dB"} << QStringList {"a.com t2 dB"};
    QTest::newRow("newer deletion marker wins over a live entry")
        << QStringList {"a.com t1 dA i1"} << QStringList {"a.com t2 dB i1 del"} << QStringList {"a.com t2 dB i1 del"};
    QTest::newRow("older deletion marker is ignored")
        << QStringList {"a.com t3 dA i1"} << QStringList {"a.com t2 dB i1 del"} << QStringList {"a.com t3 dA i1"};
    QTest::newRow("newer revival beats a deletion marker")
        << QStringList {"a.com t2 dA i1 del"} << QStringList {"a.com t3 dB i1"} << QStringList {"a.com t3 dB i1"};
    QTest::newRow("edited value arrives under the same id") << QStringList {"a.com t1 dA i1",
        "z.com t1 dA i9"} << QStringList {"b.com t2 dB i1"} << QStringList {"b.com t2 dB i1", "z.com t1 dA i9"};
    QTest::newRow("one entry absorbs a match by id and one by key, at the first position")
        << QStringList {"a.com t1 dA i1", "m.com t1 dA i5", "b.com t1 dA i2"} << QStringList {"b.com t3 dB i1"}
        << QStringList {"b.com t3 dB i1", "m.com t1 dA i5"};
    QTest::newRow("absorbing keeps a newer match's fields") << QStringList {"a.com t4 dA i1",
        "b.com t1 dA i2"} << QStringList {"b.com t3 dB i1"} << QStringList {"a.com t4 dA i1"};
    QTest::newRow("repeated keys in the base collapse") << QStringList {"a.com t1 dA i1", "b.com t1 dA i3",
        "a.com t2 dA i2"} << QStringList {} << QStringList {"a.com t2 dA i2", "b.com t1 dA i3"};
    QTest::newRow("moved to the other list") << QStringList {"a.com t1 dA i1"} << QStringList {"a.com t2 dB i1 proxy"}
                                             << QStringList {"a.com t2 dB i1 proxy"};
    QTest::newRow("other kinds are other keys") << QStringList {"a.com t1 dA i1"} << QStringList {"a.com t2 dB i2 full"}
                                                << QStringList {"a.com t1 dA i1", "a.com t2 dB i2 full"};
    QTest::newRow("stable order: known entries stay, new ones follow in order")
        << QStringList {"a.com t1 i1", "b.com t1 i2", "c.com t1 i3"}
        << QStringList {"d.com t1 i4", "b.com t2 i2 off", "e.com t1 i5"}
        << QStringList {"a.com t1 i1", "b.com t2 i2 off", "c.com t1 i3", "d.com t1 i4", "e.com t1 i5"};
    QTest::newRow("empty base takes the incoming list")
        << QStringList {} << QStringList {"a.com t1 i1", "b.com t1 i2 del"}
        << QStringList {"a.com t1 i1", "b.com t1 i2 del"};
}

void TestSyncMerge::mergeRecords()
{
    QFETCH(QStringList, base);
    QFETCH(QStringList, incoming);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(RoutingSyncMerge::mergeRecords(entries(base), entries(incoming))), expected);
}

void TestSyncMerge::mergeSwitch_data()
{
    QTest::addColumn<ListSwitchState>("local");
    QTest::addColumn<ListSwitchState>("server");
    QTest::addColumn<bool>("serverWins");
    QTest::newRow("server changed it later") << ListSwitchState(true, 5, {}) << ListSwitchState(false, 6, "b") << true;
    QTest::newRow("local change is newer") << ListSwitchState(false, 7, {}) << ListSwitchState(true, 6, "b") << false;
    QTest::newRow("same time, server has a device")
        << ListSwitchState(true, 5, {}) << ListSwitchState(false, 5, "b") << true;
    QTest::newRow("untouched on both sides") << ListSwitchState(false, 0, {}) << ListSwitchState() << false;
}

void TestSyncMerge::mergeSwitch()
{
    QFETCH(ListSwitchState, local);
    QFETCH(ListSwitchState, server);
    QFETCH(bool, serverWins);
    QCOMPARE(RoutingSyncMerge::mergeSwitch(local, server), serverWins ? server : local);
}

void TestSyncMerge::wireRecordKeepsKeyOrder()
{
    const CustomEntry noted(
        "a.com", EntryKind::domainKeyword, RuleAction::proxy, false, "工作", 17, "0123", true, "dev1");
    QCOMPARE(json::dump(RoutingSyncMerge::recordToWire(noted)),
        QString::fromUtf8(R"({"id":"0123","value":"a.com","kind":"domainKeyword","list":"white","enabled":false,)"
                          R"("note":"工作","updatedAt":17,"deleted":true,"deviceId":"dev1"})"));
    const CustomEntry plain("10.0.0.0/8", EntryKind::ipCidr, RuleAction::direct);
    QCOMPARE(json::dump(RoutingSyncMerge::recordToWire(plain)),
        QStringLiteral(R"({"id":"","value":"10.0.0.0/8","kind":"ipCidr","list":"black","enabled":true,)"
                       R"("updatedAt":0,"deleted":false,"deviceId":""})"));
}

void TestSyncMerge::recordFromWire_data()
{
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("expected"); // empty: none

    QTest::newRow("all members")
        << R"({"id":"i1","value":"a.com","kind":"domainFull","list":"white","enabled":false,"note":"n","updatedAt":5,"deleted":true,"deviceId":"d1"})"
        << "a.com t5 dd1 ii1 del off proxy full n:n";
    QTest::newRow("defaults") << R"({"value":"a.com","kind":"domainSuffix","list":"black"})"
                              << "a.com t0";
    QTest::newRow("real time truncated") << R"({"value":"a.com","kind":"domainSuffix","list":"black","updatedAt":5.9})"
                                         << "a.com t5";
    QTest::newRow("deleted as text counts as false")
        << R"({"value":"a.com","kind":"domainSuffix","list":"black","deleted":"yes"})"
        << "a.com t0";
    QTest::newRow("deleted as 1 counts as false")
        << R"({"value":"a.com","kind":"domainSuffix","list":"black","deleted":1})"
        << "a.com t0";
    QTest::newRow("unknown list") << R"({"value":"a.com","kind":"domainSuffix","list":"grey"})"
                                  << "";
    QTest::newRow("list missing") << R"({"value":"a.com","kind":"domainSuffix"})"
                                  << "";
    QTest::newRow("unknown kind") << R"({"value":"a.com","kind":"regexp","list":"black"})"
                                  << "";
    QTest::newRow("value is a number") << R"({"value":7,"kind":"domainSuffix","list":"black"})"
                                       << "";
    QTest::newRow("id is a number") << R"({"id":1,"value":"a.com","kind":"domainSuffix","list":"black"})"
                                    << "";
    QTest::newRow("note is null") << R"({"note":null,"value":"a.com","kind":"domainSuffix","list":"black"})"
                                  << "";
    QTest::newRow("device is a list") << R"({"deviceId":[],"value":"a.com","kind":"domainSuffix","list":"black"})"
                                      << "";
    QTest::newRow("enabled as text") << R"({"enabled":"true","value":"a.com","kind":"domainSuffix","list":"black"})"
                                     << "";
    QTest::newRow("time as text") << R"({"updatedAt":"5","value":"a.com","kind":"domainSuffix","list":"black"})"
                                  << "";
    QTest::newRow("not an object") << R"(["a.com"])"
                                   << "";
}

void TestSyncMerge::recordFromWire()
{
    QFETCH(QString, wire);
    QFETCH(QString, expected);
    const auto e = RoutingSyncMerge::recordFromWire(*json::parse(wire));
    QCOMPARE(e.has_value(), !expected.isEmpty());
    if (e)
        QCOMPARE(describe(*e), expected);
}

void TestSyncMerge::wireRoundTrip()
{
    for (const QString& shorthand :
        {QStringLiteral("a.com t9 dX iY del off proxy n:备注"), QStringLiteral("b.com t0 full")}) {
        const CustomEntry e = entry(shorthand);
        QCOMPARE(RoutingSyncMerge::recordFromWire(RoutingSyncMerge::recordToWire(e)), e);
    }
}

void TestSyncMerge::switchFromJson_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<ListSwitchState>("expected");
    QTest::newRow("complete") << R"({"enabled":false,"updatedAt":12,"deviceId":"d"})" << false
                              << ListSwitchState(false, 12, "d");
    QTest::newRow("empty object") << "{}" << false << ListSwitchState();
    QTest::newRow("nulls") << R"({"enabled":null,"updatedAt":null,"deviceId":null})" << false << ListSwitchState();
    QTest::newRow("not an object") << "true" << false << ListSwitchState();
    QTest::newRow("real time") << R"({"updatedAt":12.7})" << false << ListSwitchState(true, 12, {});
    QTest::newRow("enabled as 0") << R"({"enabled":0})" << true << ListSwitchState();
    QTest::newRow("time as text") << R"({"updatedAt":"12"})" << true << ListSwitchState();
    QTest::newRow("device as number") << R"({"deviceId":3})" << true << ListSwitchState();
}

void TestSyncMerge::switchFromJson()
{
    QFETCH(QString, text);
    QFETCH(bool, fails);
    QFETCH(ListSwitchState, expected);
    const Json value = *json::parse(text);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(TypeError, ListSwitchState::fromJson(value));
        return;
    }
    const ListSwitchState s = ListSwitchState::fromJson(value);
    QCOMPARE(s, expected);
    QCOMPARE(ListSwitchState::fromJson(s.toJson()), s);
}

void TestSyncMerge::decide_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("server");
    QTest::addColumn<AccountAction>("action");
    QTest::newRow("first sync") << std::optional<QString>() << "a@x" << AccountAction::adopt;
    QTest::newRow("stored empty") << std::optional<QString>(QString()) << "a@x" << AccountAction::adopt;
    QTest::newRow("same account") << std::optional<QString>("a@x") << "a@x" << AccountAction::merge;
    QTest::newRow("another account") << std::optional<QString>("a@x") << "b@x" << AccountAction::switchAccount;
    QTest::newRow("compared exactly") << std::optional<QString>("a@x") << "A@x" << AccountAction::switchAccount;
}

void TestSyncMerge::decide()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, server);
    QFETCH(AccountAction, action);
    QCOMPARE(RoutingAccount::decide(stored, server), action);
}

void TestSyncMerge::swapInTakesOnlyTheAccountsPart()
{
    const RoutingSettings current = RoutingSettings().copyWith({.direction = RoutingDirection::global,
        .entries = entries({"mine.com t1 i1"}),
        .presets = QMap<QString, bool> {{"cn_video", false}},
        .blacklistInGlobal = false,
        .blacklistEnabled = false,
        .whitelistEnabled = false,
        .blacklistSwitchUpdatedAt = 9,
        .whitelistSwitchUpdatedAt = 9});
    const RoutingSettings restored = RoutingSettings().copyWith({.entries = entries({"theirs.com t2 i2"}),
        .blacklistInGlobal = true,
        .whitelistEnabled = false,
        .whitelistSwitchUpdatedAt = 4});

    const RoutingSettings in = RoutingAccount::swapIn(current, restored);
    QCOMPARE(describe(in.entries()), QStringList {"theirs.com t2 i2"});
    QCOMPARE(in.blacklistEnabled(), true);
    QCOMPARE(in.whitelistEnabled(), false);
    QCOMPARE(in.blacklistSwitchUpdatedAt(), 0);
    QCOMPARE(in.whitelistSwitchUpdatedAt(), 4);
    QCOMPARE(in.direction(), RoutingDirection::global);
    QCOMPARE(in.presets(), current.presets());
    QCOMPARE(in.blacklistInGlobal(), false);

    const RoutingSettings fresh = RoutingAccount::swapIn(current, std::nullopt);
    QVERIFY(fresh.entries().isEmpty());
    QVERIFY(fresh.blacklistEnabled() && fresh.whitelistEnabled());
    QCOMPARE(fresh.blacklistSwitchUpdatedAt() + fresh.whitelistSwitchUpdatedAt(), 0);
    QCOMPARE(fresh.direction(), RoutingDirection::global);
    QCOMPARE(fresh.blacklistInGlobal(), false);
}

void TestSyncMerge::stashRoundTrip()
{
    RoutingAccount::Stash s;
    s.settings = RoutingSettings().copyWith({.entries = entries({"a.com t3 i1 off"}), .whitelistEnabled = false});
    s.revision = 42;
    s.snapshot = QStringLiteral(R"({"records":[],"switches":{}})");
    const RoutingAccount::Stash back = RoutingAccount::Stash::decode(s.encode());
    QCOMPARE(back.settings, s.settings);
    QCOMPARE(back.revision, 42);
    QCOMPARE(back.snapshot, s.snapshot);

    const RoutingAccount::Stash noSnapshot
        = RoutingAccount::Stash::decode(R"({"settings":"","revision":3,"snapshot":null})");
    QCOMPARE(noSnapshot.settings, RoutingSettings());
    QCOMPARE(noSnapshot.revision, 3);
    QVERIFY(!noSnapshot.snapshot);
}

void TestSyncMerge::unreadableStash_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no JSON") << "{settings";
    QTest::newRow("a list") << "[]";
    QTest::newRow("settings as object") << R"({"settings":{},"revision":3})";
    QTest::newRow("revision as text") << R"({"settings":"","revision":"3"})";
    QTest::newRow("snapshot as object") << R"({"settings":"","revision":3,"snapshot":{}})";
}

void TestSyncMerge::unreadableStash()
{
    QFETCH(QString, text);
    const RoutingAccount::Stash s = RoutingAccount::Stash::decode(text);
    QVERIFY(!s.settings);
    QCOMPARE(s.revision, 0);
    QVERIFY(!s.snapshot);
}

QTEST_GUILESS_MAIN(TestSyncMerge)
#include "tst_sync_merge.moc"
