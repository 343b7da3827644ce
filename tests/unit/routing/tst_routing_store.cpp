/*
 * Drives the routing store through the shared preferences with a controlled clock, and checks what
 * it keeps in memory, writes, announces and returns. The tests follow one path: load first, then a
 * change that updates the settings, writes the encoded text, emits changes and calls the sync
 * hook, in that order. Entries are matched by key, a removed one stays behind as a tombstone, and
 * stamps come from the clock plus an offset. saveFromSync doubles as the way to plant prepared
 * entries, since it stores them with the ids, stamps and tombstones given.
 */
#include "platform/preferences.h"
#include "routing/custom_list_parser.h"
#include "routing/routing_store.h"
#include "support/test_helpers.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
constexpr qint64 start = 1'700'000'000'000;

CustomEntry item(const QString& line, RuleAction action = RuleAction::direct)
{
    auto entries = CustomListParser::parseLine(line, action, 1);
    return entries->front();
}

// An absent key reads as empty here, so a test for absence has to ask contains instead.
QString prefString(const char* key)
{
    return Preferences::instance().getString(QString::fromLatin1(key)).value_or(QString());
}

bool isId(const QString& id)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(id).hasMatch();
}
} // namespace

class TestRoutingStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadCreatesDeviceIdOnce();
    void loadLegacyAndStoredModes_data();
    void loadLegacyAndStoredModes();
    void loadFillsMissingIdsSilently();
    void unreadableTextIsKept();
    void persistsAcrossRestart();
    void saveAnnouncesThenCallsHook();
    void failedWriteAnnouncesNothing();
    void stampsUseDeviceAndOffset();
    void settersOfDeviceState();
    void addEntries_data();
    void addEntries();
    void capReportsRefusedAndStillMovesAndRevives();
    void removalsLeaveTombstones();
    void toggleTouchesTombstonesToo();
    void editEntry_data();
    void editEntry();
    void exportReadsBack();

private:
    std::unique_ptr<tst::TempFolders> folders_;
    std::unique_ptr<tst::ClockOverride> clock_;
    std::unique_ptr<RoutingStore> store_;

    // Loading is left to the test that calls this, after it has planted preferences or attached a
    // spy. Until load has finished, the device id is empty and the settings are the defaults.
    RoutingStore& loaded()
    {
        tst::await(store_->load());
        return *store_;
    }
};

// Qt Test calls this before each test and each data row, so every row meets a new store. cleanup
// takes the three down in reverse, so the store goes while the clock and the folders still stand.
void TestRoutingStore::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
    clock_ = std::make_unique<tst::ClockOverride>(start);
    store_ = std::make_unique<RoutingStore>();
}

void TestRoutingStore::cleanup()
{
    store_.reset();
    clock_.reset();
    folders_.reset();
}

// The first load makes a device id and writes it at once; later loads must return the same one,
// since changed entries are stamped with it.
void TestRoutingStore::loadCreatesDeviceIdOnce()
{
    QVERIFY(store_->deviceId().isEmpty());
    QCOMPARE(store_->settings(), RoutingSettings());
    loaded();
    const QString id = store_->deviceId();
    QVERIFY(isId(id));
    QCOMPARE(prefString(RoutingStore::deviceIdKey), id);
    // Nothing to save yet: the settings key stays absent.
    QVERIFY(!Preferences::instance().contains(QString::fromLatin1(RoutingStore::settingsKey)));

    RoutingStore again;
    tst::await(again.load());
    QCOMPARE(again.deviceId(), id);
    QVERIFY(RoutingStore::newId() != RoutingStore::newId());
}

// A readable stored text beats the legacy mode, which counts when nothing is stored. The legacy
// match is exact, so "Global" gives outbound. Damaged stored text also shuts the legacy value out:
// the last row has legacy "global" yet ends at outbound.
void TestRoutingStore::loadLegacyAndStoredModes_data()
{
    QTest::addColumn<QString>("legacy"); // empty: absent
    QTest::addColumn<QString>("stored"); // empty: absent
    QTest::addColumn<int>("mode");
    const int outbound = int(RoutingDirection::outbound);
    const int global = int(RoutingDirection::global);
    QTest::newRow("nothing") << ""
                             << "" << outbound;
    QTest::newRow("legacy global") << "global"
                                   << "" << global;
    QTest::newRow("legacy other") << "Global"
                                  << "" << outbound;
    QTest::newRow("stored wins") << "global"
                                 << R"({"direction":"outbound"})" << outbound;
    QTest::newRow("stored global") << ""
                                   << R"({"direction":"global"})" << global;
    QTest::newRow("inbound becomes outbound") << ""
                                              << R"({"direction":"inbound"})" << outbound;
    QTest::newRow("unreadable ignores legacy") << "global"
                                               << "not json" << outbound;
}

void TestRoutingStore::loadLegacyAndStoredModes()
{
    QFETCH(QString, legacy);
    QFETCH(QString, stored);
    if (!legacy.isEmpty())
        Preferences::instance().setString(QString::fromLatin1(RoutingStore::legacyModeKey), legacy);
    if (!stored.isEmpty())
        Preferences::instance().setString(QString::fromLatin1(RoutingStore::settingsKey), stored);
    QTEST(int(loaded().settings().direction()), "mode");
    // Loading alone never rewrites the stored text (inbound stays until the next save).
    if (!stored.isEmpty())
        QCOMPARE(prefString(RoutingStore::settingsKey), stored);
}

// An entry without an id is a case where loading does write: the new id has to be kept, or the
// next start would generate a different one for the same entry. No event or hook follows.
void TestRoutingStore::loadFillsMissingIdsSilently()
{
    const QString stored = QStringLiteral(
        R"({"entries":[{"v":"a.com","k":"domainSuffix","a":"direct","t":5},)"
        R"({"v":"b.com","k":"domainSuffix","a":"proxy","t":6,"id":"0123456789abcdef0123456789abcdef"}]})");
    Preferences::instance().setString(QString::fromLatin1(RoutingStore::settingsKey), stored);
    QSignalSpy spy(store_.get(), &RoutingStore::changes);
    int hookCalls = 0;
    store_->setSyncHook([&] { ++hookCalls; });
    loaded();
    const auto& entries = store_->settings().entries();
    QCOMPARE(entries.size(), 2);
    QVERIFY(isId(entries[0].id()));
    // Filling in the id leaves the stamp at 5; a fresh stamp would pass the entry off as newly
    // edited.
    QCOMPARE(entries[0].updatedAt(), 5);
    QCOMPARE(entries[1].id(), u"0123456789abcdef0123456789abcdef"_qs);
    QCOMPARE(prefString(RoutingStore::settingsKey), store_->settings().encode());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(hookCalls, 0);
}

// One switch stored as text makes the whole document unreadable although its entry is fine. Load
// then continues with defaults and copies the raw text to a separate key, so the next save can
// overwrite the settings key without destroying the user's entries.
void TestRoutingStore::unreadableTextIsKept()
{
    tst::LogCapture log;
    const QString bad
        = QStringLiteral(R"({"entries":[{"v":"a.com","k":"domainSuffix","a":"direct"}],"blacklistEnabled":"true"})");
    Preferences::instance().setString(QString::fromLatin1(RoutingStore::settingsKey), bad);
    QCOMPARE(loaded().settings(), RoutingSettings());
    QCOMPARE(prefString(RoutingStore::unreadableKey), bad);
    QVERIFY(log.contains(QStringLiteral("unreadable")));
    tst::await(store_->setDirection(RoutingDirection::global));
    QCOMPARE(prefString(RoutingStore::unreadableKey), bad);
    QCOMPARE(RoutingSettings::decode(prefString(RoutingStore::settingsKey)).direction(), RoutingDirection::global);
}

void TestRoutingStore::persistsAcrossRestart()
{
    RoutingStore& s = loaded();
    tst::await(s.addEntries({item(u"a.com"_qs), item(u"full:b.com"_qs, RuleAction::proxy)}));
    tst::await(s.removeEntry(item(u"a.com"_qs)));
    tst::await(s.setPreset(u"cn_video"_qs, true));
    tst::await(s.setListEnabled(RuleAction::proxy, false));
    const RoutingSettings before = s.settings();
    const QString device = s.deviceId();

    Preferences::instance().reload(); // read the file again, as a new process would
    RoutingStore restarted;
    // The whole value is compared, so generated ids, stamps and the tombstone of a.com must
    // survive as well as the switches. The tombstone stays at index 0, where a.com was added.
    QCOMPARE(tst::await(restarted.load()), before);
    QCOMPARE(restarted.deviceId(), device);
    QVERIFY(restarted.settings().entries()[0].deleted());
}

void TestRoutingStore::saveAnnouncesThenCallsHook()
{
    RoutingStore& s = loaded();
    QStringList order;
    // The slot runs inside the emit on the same thread, so it sees the state at that exact moment:
    // memory and preferences must already agree.
    connect(&s, &RoutingStore::changes, this, [&](const RoutingSettings& v) {
        QCOMPARE(v, s.settings());
        QCOMPARE(prefString(RoutingStore::settingsKey), v.encode()); // written before the event
        order << QStringLiteral("event");
    });
    s.setSyncHook([&] { order << QStringLiteral("hook"); });

    // Ten changes follow, giving twenty items. Two of them have nothing to change, removing a.com
    // after the edit already turned it into a tombstone and clearing a proxy list with no entries,
    // and both still save and announce.
    tst::await(s.setDirection(RoutingDirection::global));
    tst::await(s.setBlacklistInGlobal(false));
    tst::await(s.setPreset(u"apple_cn"_qs, false));
    tst::await(s.setListEnabled(RuleAction::direct, false));
    tst::await(s.addEntries({item(u"a.com"_qs)}));
    tst::await(s.toggleEntry(item(u"a.com"_qs), false));
    tst::await(s.editEntry(item(u"a.com"_qs), item(u"b.com"_qs)));
    tst::await(s.removeEntry(item(u"b.com"_qs)));
    tst::await(s.removeEntries({item(u"a.com"_qs)}));
    tst::await(s.clear(RuleAction::proxy));
    QCOMPARE(order.size(), 20);
    for (int i = 0; i < order.size(); i += 2)
        QCOMPARE(order.mid(i, 2), (QStringList {u"event"_qs, u"hook"_qs}));

    order.clear();
    // A save coming from sync is announced but does not call the hook, otherwise its result would
    // set off another sync.
    tst::await(s.saveFromSync(s.settings().copyWith({.direction = RoutingDirection::outbound})));
    QCOMPARE(order, QStringList {u"event"_qs});
    s.setSyncHook(nullptr);
    tst::await(s.setDirection(RoutingDirection::global));
    QCOMPARE(order, (QStringList {u"event"_qs, u"event"_qs}));
}

// A change goes into memory first, then to the preferences, and only a finished write leads to the
// event and the hook. When the write throws, memory is ahead of the stored text and listeners have
// heard nothing.
void TestRoutingStore::failedWriteAnnouncesNothing()
{
    RoutingStore& s = loaded();
    QSignalSpy spy(&s, &RoutingStore::changes);
    int hookCalls = 0;
    s.setSyncHook([&] { ++hookCalls; });
    Preferences::instance().failWritesForTesting(true);
    QVERIFY_THROWS_EXCEPTION(PlainException, tst::await(s.setDirection(RoutingDirection::global)));
    QCOMPARE(s.settings().direction(), RoutingDirection::global); // memory already changed
    QCOMPARE(spy.count(), 0);
    QCOMPARE(hookCalls, 0);
    // The preferences object is shared across tests, so a flag left on would make later saves
    // throw.
    Preferences::instance().failWritesForTesting(false);
}

// now is the clock plus the offset: start - 500 at first, then the advances of 1000 give start +
// 500, start + 1500 and start + 2500. All stamps below follow from that sum.
void TestRoutingStore::stampsUseDeviceAndOffset()
{
    RoutingStore& s = loaded();
    s.setClockOffsetMs(-500);
    QCOMPARE(s.now(), start - 500);
    tst::await(s.addEntries({item(u"a.com"_qs)}));
    CustomEntry e = s.settings().entries()[0];
    QCOMPARE(e.updatedAt(), start - 500);
    QCOMPARE(e.deviceId(), s.deviceId());

    clock_->advance(1000);
    tst::await(s.toggleEntry(e, false));
    QCOMPARE(s.settings().entries()[0].updatedAt(), start + 500);

    // The switch time moves even when the value does not change.
    clock_->advance(1000);
    tst::await(s.setListEnabled(RuleAction::direct, true));
    QVERIFY(s.settings().blacklistEnabled());
    QCOMPARE(s.settings().blacklistSwitchUpdatedAt(), start + 1500);
    QCOMPARE(s.settings().whitelistSwitchUpdatedAt(), 0);
    tst::await(s.setListEnabled(RuleAction::proxy, false));
    QCOMPARE(s.settings().whitelistSwitchUpdatedAt(), start + 1500);

    clock_->advance(1000);
    // e is a copy taken before the toggle and still says enabled. It serves to find the stored
    // entry, whose own fields are kept, which is why the tombstone comes out disabled.
    tst::await(s.removeEntry(e));
    e = s.settings().entries()[0];
    QVERIFY(e.deleted());
    QCOMPARE(e.updatedAt(), start + 2500);
    QCOMPARE(e.deviceId(), s.deviceId());
    QVERIFY(!e.enabled()); // a tombstone keeps its other fields
}

// Presets and the global-mode switch change without moving a time, unlike list switches and
// entries. The map gains just the ids that were set, so two calls give size 2.
void TestRoutingStore::settersOfDeviceState()
{
    RoutingStore& s = loaded();
    tst::await(s.setPreset(u"google_cn"_qs, true));
    tst::await(s.setPreset(u"apple_cn"_qs, false));
    QCOMPARE(s.settings().presets().size(), 2);
    QVERIFY(s.settings().presets().value(u"google_cn"_qs));
    tst::await(s.setBlacklistInGlobal(false));
    QVERIFY(!s.settings().blacklistInGlobal());
    // Device state carries no stamp.
    QCOMPARE(s.settings().blacklistSwitchUpdatedAt(), 0);
}

void TestRoutingStore::addEntries_data()
{
    // Entries already stored (line, list, then "-" for a tombstone, "off" for disabled), the items
    // added to `list`, and the outcome.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("list");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("counts"); // added, moved, skipped, refused
    QTest::addColumn<QStringList>("after"); // key, list, state of every entry in order

    const int direct = int(RuleAction::direct);
    const int proxy = int(RuleAction::proxy);
    QTest::newRow("new") << QStringList {} << direct << QStringList {u"a.com"_qs, u"10.0.0.0/8"_qs}
                         << QList<int> {2, 0, 0, 0}
                         << QStringList {u"domainSuffix:a.com direct on"_qs, u"ipCidr:10.0.0.0/8 direct on"_qs};
    // A duplicate already on the right list lands in none of the four counts, so they need not add
    // up to the number of items.
    QTest::newRow("duplicate") << QStringList {u"a.com direct"_qs} << direct << QStringList {u"a.com"_qs}
                               << QList<int> {0, 0, 0, 0} << QStringList {u"domainSuffix:a.com direct on"_qs};
    QTest::newRow("move from other list") << QStringList {u"a.com direct off"_qs} << proxy << QStringList {u"a.com"_qs}
                                          << QList<int> {0, 1, 0, 0} << QStringList {u"domainSuffix:a.com proxy on"_qs};
    // A revived tombstone counts as added, even if it lands on the other list as in the next row,
    // and comes back enabled.
    QTest::newRow("revive tombstone") << QStringList {u"a.com direct - off"_qs} << direct << QStringList {u"a.com"_qs}
                                      << QList<int> {1, 0, 0, 0} << QStringList {u"domainSuffix:a.com direct on"_qs};
    QTest::newRow("revive into other list")
        << QStringList {u"a.com direct -"_qs} << proxy << QStringList {u"a.com"_qs} << QList<int> {1, 0, 0, 0}
        << QStringList {u"domainSuffix:a.com proxy on"_qs};
    // Private targets may not go on the proxy list. Three of the four are skipped: a private
    // range, localhost and a .lan name. The public address is added, normalised to a /32 range.
    QTest::newRow("private on proxy") << QStringList {} << proxy
                                      << QStringList {u"192.168.1.0/24"_qs, u"=localhost"_qs, u"nas.lan"_qs,
                                             u"8.8.8.8"_qs}
                                      << QList<int> {1, 0, 3, 0} << QStringList {u"ipCidr:8.8.8.8/32 proxy on"_qs};
    QTest::newRow("private on direct") << QStringList {} << direct << QStringList {u"192.168.1.0/24"_qs, u"nas.lan"_qs}
                                       << QList<int> {2, 0, 0, 0}
                                       << QStringList {u"ipCidr:192.168.1.0/24 direct on"_qs,
                                              u"domainSuffix:nas.lan direct on"_qs};
    // The private rule wins over the move, so the stored direct entry stays as it was and the item
    // counts as skipped, not moved.
    QTest::newRow("private never moves to proxy")
        << QStringList {u"192.168.1.0/24 direct"_qs} << proxy << QStringList {u"192.168.1.0/24"_qs}
        << QList<int> {0, 0, 1, 0} << QStringList {u"ipCidr:192.168.1.0/24 direct on"_qs};
}

void TestRoutingStore::addEntries()
{
    QFETCH(QStringList, stored);
    QFETCH(int, list);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, after);

    QList<CustomEntry> initial;
    for (const QString& row : stored) {
        const QStringList parts = row.split(u' ');
        const RuleAction action = parts[1] == u"proxy" ? RuleAction::proxy : RuleAction::direct;
        initial << item(parts[0], action)
                       .copyWith({.enabled = !parts.contains(u"off"_qs),
                           .id = u"id-"_qs + parts[0],
                           .deleted = parts.contains(u"-"_qs)});
    }
    // A note survives moves and revivals.
    QList<CustomEntry> withNotes;
    for (const CustomEntry& e : initial)
        withNotes << CustomEntry(
            e.value(), e.kind(), e.action(), e.enabled(), u"note"_qs, e.updatedAt(), e.id(), e.deleted());
    RoutingStore& s = loaded();
    tst::await(s.saveFromSync(s.settings().copyWith({.entries = withNotes})));

    QSignalSpy spy(&s, &RoutingStore::changes);
    QList<CustomEntry> toAdd;
    for (const QString& line : items) {
        if (line.startsWith(u'=')) // a value the parser never makes (undo, sync)
            toAdd << CustomEntry(line.mid(1), EntryKind::domainSuffix, RuleAction(list));
        else
            toAdd << *CustomListParser::parseLine(line, RuleAction(list));
    }
    const RoutingStore::AddResult r = tst::await(s.addEntries(toAdd));
    QCOMPARE((QList<int> {r.added, r.moved, r.skipped, r.refused}), counts);
    QCOMPARE(spy.count(), 1); // always one save

    QStringList got;
    for (const CustomEntry& e : s.settings().entries()) {
        got << e.key() + u' ' + routing::memberName(e.action()) + (e.deleted() ? u" -"_qs : QString())
                + (e.enabled() ? u" on"_qs : u" off"_qs);
        if (e.updatedAt() != 1) { // touched by this call
            QCOMPARE(e.updatedAt(), start);
            QCOMPARE(e.deviceId(), s.deviceId());
        }
        // A new key gets a generated id, while a moved or revived entry keeps the planted one and
        // with it the note.
        QVERIFY(isId(e.id()) || e.id().startsWith(u"id-"));
        if (e.id().startsWith(u"id-"))
            QCOMPARE(e.note(), u"note"_qs);
    }
    QCOMPARE(got, after);
}

// The limit applies to new keys only. With the live count at the maximum, moving h1 leaves the
// count alone and reviving gone.example.com raises it to the maximum plus one; the three unknown
// keys are refused. A refusal does not stop the call, as the items after new2.com are still
// handled.
void TestRoutingStore::capReportsRefusedAndStillMovesAndRevives()
{
    RoutingStore& s = loaded();
    QList<CustomEntry> full;
    for (int i = 0; i < RoutingStore::maxLiveEntries; ++i)
        full << CustomEntry(QStringLiteral("h%1.example.com").arg(i), EntryKind::domainSuffix,
            i % 2 ? RuleAction::proxy : RuleAction::direct, true, {}, 1, RoutingStore::newId());
    full << CustomEntry(
        u"gone.example.com"_qs, EntryKind::domainSuffix, RuleAction::direct, true, {}, 1, u"ghost"_qs, true);
    tst::await(s.saveFromSync(s.settings().copyWith({.entries = full})));

    QSignalSpy spy(&s, &RoutingStore::changes);
    const QList<CustomEntry> items = {
        item(u"new1.com"_qs),
        item(u"new2.com"_qs),
        item(u"h1.example.com"_qs), // lives on the proxy list: moved
        item(u"gone.example.com"_qs), // a tombstone: revived
        item(u"new3.com"_qs),
    };
    const RoutingStore::AddResult r = tst::await(s.addEntries(items));
    QCOMPARE(r.added, 1);
    QCOMPARE(r.moved, 1);
    QCOMPARE(r.skipped, 0);
    QCOMPARE(r.refused, 3);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(s.settings().liveEntries().size(), RoutingStore::maxLiveEntries + 1);
    QCOMPARE(s.settings().entries().back().id(), u"ghost"_qs);
    QVERIFY(!s.settings().entries().back().deleted());
    QCOMPARE(s.settings().entries()[1].action(), RuleAction::direct);

    // Only new keys: nothing added, still saved and announced.
    const RoutingStore::AddResult none = tst::await(s.addEntries({item(u"new4.com"_qs)}));
    QCOMPARE(none.added + none.moved + none.skipped, 0);
    QCOMPARE(none.refused, 1);
    QCOMPARE(spy.count(), 2);
}

// Indexes follow the order of adding: a.com 0, b.com 1, c.com 2, p.com 3, q.com 4. Each removal
// happens ten later than the last, so the stamp tells which call made a tombstone.
void TestRoutingStore::removalsLeaveTombstones()
{
    RoutingStore& s = loaded();
    tst::await(s.addEntries({item(u"a.com"_qs), item(u"b.com"_qs), item(u"c.com"_qs)}));
    tst::await(s.addEntries({item(u"p.com"_qs, RuleAction::proxy), item(u"q.com"_qs, RuleAction::proxy)}));
    const QString idA = s.settings().entries()[0].id();

    clock_->advance(10);
    tst::await(s.removeEntry(item(u"a.com"_qs)));
    clock_->advance(10);
    // a.com is already a tombstone and zzz.com is unknown; both are passed over, and b.com alone
    // receives start + 20.
    tst::await(s.removeEntries({item(u"a.com"_qs), item(u"b.com"_qs), item(u"zzz.com"_qs)}));
    clock_->advance(10);
    tst::await(s.clear(RuleAction::proxy));

    const auto& e = s.settings().entries();
    QCOMPARE(e.size(), 5);
    QCOMPARE(s.settings().liveEntries().size(), 1);
    QCOMPARE(s.settings().liveEntries()[0].value(), u"c.com"_qs);
    // An existing tombstone keeps its first stamp.
    QCOMPARE(e[0].updatedAt(), start + 10);
    QCOMPARE(e[1].updatedAt(), start + 20);
    QCOMPARE(e[3].updatedAt(), start + 30);

    // Given back, the old id returns.
    const RoutingStore::AddResult r = tst::await(s.addEntries({item(u"a.com"_qs)}));
    QCOMPARE(r.added, 1);
    QCOMPARE(s.settings().entries()[0].id(), idA);
    QVERIFY(!s.settings().entries()[0].deleted());
}

// Toggling finds an entry by key even if it is deleted, and does not revive it: deleted stays set
// while enabled and the stamp change. b.com keeps the stamp from when it was added.
void TestRoutingStore::toggleTouchesTombstonesToo()
{
    RoutingStore& s = loaded();
    tst::await(s.addEntries({item(u"a.com"_qs), item(u"b.com"_qs)}));
    tst::await(s.removeEntry(item(u"a.com"_qs)));
    clock_->advance(5);
    tst::await(s.toggleEntry(item(u"a.com"_qs), false));
    const CustomEntry a = s.settings().entries()[0];
    QVERIFY(a.deleted());
    QVERIFY(!a.enabled());
    QCOMPARE(a.updatedAt(), start + 5);
    QVERIFY(s.settings().entries()[1].enabled());
    QCOMPARE(s.settings().entries()[1].updatedAt(), start);
}

void TestRoutingStore::editEntry_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("after"); // key, list, state, id

    const int edited = int(RoutingStore::EditResult::edited);
    // Starting state shared by the rows, and also the expected result where the list must not
    // change. The states show deletion only; t.com is planted as disabled too, but that does not
    // appear here.
    const QStringList untouched = {u"domainSuffix:a.com direct on id-a"_qs, u"domainSuffix:b.com direct on id-b"_qs,
        u"domainSuffix:t.com direct - id-t"_qs, u"domainSuffix:p.com proxy on id-p"_qs};
    QTest::newRow("same key") << u"a.com"_qs << u"a.com"_qs << edited << untouched;
    // A key change is not done in place: the old entry becomes a tombstone and the new key is
    // appended with a new id, so the removal of the old key stays on record.
    QTest::newRow("new key") << u"a.com"_qs << u"full:a.com"_qs << edited
                             << QStringList {u"domainSuffix:a.com direct - id-a"_qs, untouched[1], untouched[2],
                                    untouched[3], u"domainFull:a.com direct on new"_qs};
    QTest::newRow("onto a tombstone") << u"a.com"_qs << u"t.com"_qs << edited
                                      << QStringList {u"domainSuffix:a.com direct - id-a"_qs, untouched[1],
                                             u"domainSuffix:t.com direct on id-t"_qs, untouched[3]};
    // Keys do not include the list, so a live target on either list is a conflict.
    QTest::newRow("conflict") << u"a.com"_qs << u"b.com"_qs << int(RoutingStore::EditResult::conflict) << untouched;
    QTest::newRow("conflict across lists")
        << u"a.com"_qs << u"p.com"_qs << int(RoutingStore::EditResult::conflict) << untouched;
    // A tombstone cannot be edited: t.com is stored, yet the answer is the same as for a key that
    // was never there.
    QTest::newRow("gone") << u"t.com"_qs << u"z.com"_qs << int(RoutingStore::EditResult::notFound) << untouched;
    QTest::newRow("missing") << u"zz.com"_qs << u"z.com"_qs << int(RoutingStore::EditResult::notFound) << untouched;
    QTest::newRow("private into proxy list")
        << u"p.com"_qs << u"192.168.0.1"_qs << int(RoutingStore::EditResult::privateTarget) << untouched;
    QTest::newRow("private into direct list")
        << u"a.com"_qs << u"localhost.lan"_qs << edited
        << QStringList {u"domainSuffix:a.com direct - id-a"_qs, untouched[1], untouched[2], untouched[3],
               u"domainSuffix:localhost.lan direct on new"_qs};
}

void TestRoutingStore::editEntry()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, after);
    RoutingStore& s = loaded();
    const QList<CustomEntry> initial = {
        item(u"a.com"_qs).copyWith({.id = u"id-a"_qs}),
        item(u"b.com"_qs).copyWith({.id = u"id-b"_qs}),
        item(u"t.com"_qs).copyWith({.enabled = false, .id = u"id-t"_qs, .deleted = true}),
        item(u"p.com"_qs, RuleAction::proxy).copyWith({.id = u"id-p"_qs}),
    };
    tst::await(s.saveFromSync(s.settings().copyWith({.entries = initial})));
    QSignalSpy spy(&s, &RoutingStore::changes);
    clock_->advance(100);

    const auto result = tst::await(s.editEntry(item(from), item(to)));
    QTEST(int(result), "result");
    QCOMPARE(spy.count(), result == RoutingStore::EditResult::edited ? 1 : 0);

    QStringList got;
    for (const CustomEntry& e : s.settings().entries()) {
        // A planted id is shown as it is, a generated one as "new"; an id of another form becomes
        // "?" and fails the comparison.
        got << e.key() + u' ' + routing::memberName(e.action()) + (e.deleted() ? u" -"_qs : u" on"_qs) + u' '
                + (e.id().startsWith(u"id-") ? e.id() : (isId(e.id()) ? u"new"_qs : u"?"_qs));
        const bool changed = e.updatedAt() == start + 100;
        if (changed)
            QCOMPARE(e.deviceId(), s.deviceId());
    }
    QCOMPARE(got, after);
}

// The heading line is written even for an empty list. Entries follow in stored order, the note
// after two spaces and "#", while a disabled one is commented out as a whole and tombstones and
// the other list are left out.
void TestRoutingStore::exportReadsBack()
{
    RoutingStore& s = loaded();
    QCOMPARE(s.exportText(RuleAction::direct), u"# 曜禾云加速 例外规则 - 不走代理(黑名单)\n"_qs);
    const QList<CustomEntry> entries = {
        CustomEntry(u"a.com"_qs, EntryKind::domainSuffix, RuleAction::direct, true, u"home"_qs, 1, u"1"_qs),
        CustomEntry(u"b.com"_qs, EntryKind::domainFull, RuleAction::direct, false, {}, 1, u"2"_qs),
        CustomEntry(u"goo"_qs, EntryKind::domainKeyword, RuleAction::direct, true, {}, 1, u"3"_qs),
        CustomEntry(u"10.0.0.0/8"_qs, EntryKind::ipCidr, RuleAction::direct, true, {}, 1, u"4"_qs),
        CustomEntry(u"gone.com"_qs, EntryKind::domainSuffix, RuleAction::direct, true, {}, 1, u"5"_qs, true),
        CustomEntry(u"p.com"_qs, EntryKind::domainSuffix, RuleAction::proxy, true, {}, 1, u"6"_qs),
    };
    tst::await(s.saveFromSync(s.settings().copyWith({.entries = entries})));
    const QString text = s.exportText(RuleAction::direct);
    QCOMPARE(
        text, u"# 曜禾云加速 例外规则 - 不走代理(黑名单)\na.com  # home\n# full:b.com\nkeyword:goo\n10.0.0.0/8\n"_qs);
    QCOMPARE(s.exportText(RuleAction::proxy), u"# 曜禾云加速 例外规则 - 强制走代理(白名单)\np.com\n"_qs);

    const ParseResult back = CustomListParser::parseText(text, RuleAction::direct, {}, 0);
    QStringList keys;
    for (const CustomEntry& e : back.entries)
        keys << e.key();
    // The disabled line comes back as a comment; the note is dropped.
    QCOMPARE(keys, (QStringList {u"domainSuffix:a.com"_qs, u"domainKeyword:goo"_qs, u"ipCidr:10.0.0.0/8"_qs}));
    // The heading and the commented-out line must be skipped quietly, not reported as bad lines.
    QVERIFY(back.errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestRoutingStore)
#include "tst_routing_store.moc"
