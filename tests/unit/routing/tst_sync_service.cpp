/*
 * Drives the routing sync service end to end against a fake panel that answers on one route, with
 * a real rule store and real preferences behind it. A test builds one or two `Device` objects,
 * changes rules through the store, lets the service do its GET, merge and POST, and then compares
 * the reported statuses, the stored revision, the pending changes and the requests the panel
 * recorded. The test clock moves only when a test moves it, so time stamps are compared exactly.
 * Panel, lists, session and clock are rebuilt around every test, and they must exist before a
 * `Device` syncs.
 */
#include "l10n/tr.h"
#include "panel/user_agent_utils.h"
#include "platform/preferences.h"
#include "routing/custom_list_parser.h"
#include "routing/routing_account.h"
#include "routing/routing_store.h"
#include "routing/routing_sync_service.h"
#include "routing/routing_sync_state.h"
#include "support/fake_routing_lists.h"
#include "support/panel_session.h"
#include "sync_entries.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using synctest::describe;
using tst::FakePanel;
using tst::PanelReply;
using tst::PanelRequest;

namespace {
// Milliseconds at which the test clock stands after `init()`. Record stamps are written as offsets
// from it, so `start + 10` beats a local change made without moving the clock.
constexpr qint64 start = 1'700'000'000'000;
const QString route = QString::fromLatin1(RoutingSyncService::route);

QString synced()
{
    return l10n::tr(u"已同步");
}
QString signedOut()
{
    return l10n::tr(u"未登录，仅本地保存");
}
QString offline()
{
    return l10n::tr(u"离线，修改已保存在本地");
}
// The number replaces `{code}` in the text, so each HTTP status gives a status string of its own
// and `failed(403)` cannot match a 500.
QString failed(int code)
{
    return l10n::trf(u"同步失败（HTTP {code}）", {{QStringLiteral("code"), QString::number(code)}});
}

// One entry per line of text. The action picks the list: `direct` entries appear on the panel
// under "black", and `proxy` belongs to the switch that is sent as "whitelist".
QList<CustomEntry> parse(const QString& text, RuleAction action = RuleAction::direct)
{
    return CustomListParser::parseText(text, action, {}, 0).entries;
}

// A record as the panel holds it, for changes made by another device. The kind is fixed to a
// domain suffix, so the value must be a plain domain; `t` is the stamp that decides which version
// wins a merge.
Json wire(const QString& value, qint64 t, const QString& device, const QString& id, bool deleted = false,
    const char* list = "black")
{
    return Json {{"id", id.toStdString()}, {"value", value.toStdString()}, {"kind", "domainSuffix"}, {"list", list},
        {"enabled", true}, {"updatedAt", t}, {"deleted", deleted}, {"deviceId", device.toStdString()}};
}

// Takes the panel's success envelope and changes only the status, so a 409 can carry an account, a
// revision and records just as a 200 does.
PanelReply answer(FakePanel& panel, int status, const Json& data)
{
    PanelReply r = panel.ok(data);
    r.status = status;
    return r;
}

// One installation of the program: its own preferences folder, rule store and sync service.
struct Device {
    // The store is loaded before the service gets it. The status connection is made before any
    // run, so `statuses` holds every report from the first one on.
    explicit Device(RoutingSyncService::Options options = {})
    {
        // Each device has its own temporary folder, so two devices in one test share nothing but
        // the panel.
        prefs = std::make_unique<Preferences>(dir.path());
        store = std::make_unique<RoutingStore>(prefs.get());
        tst::await(store->load());
        sync = std::make_unique<RoutingSyncService>(store.get(), prefs.get(), options);
        // Counts how often a sync asks for the new rules to be applied. Local edits through the
        // store are not expected to add to it.
        sync->setRoutingChangeHook([this] { ++reconnects; });
        QObject::connect(
            sync.get(), &RoutingSyncService::statusChanged, sync.get(), [this](const QString& s) { statuses << s; });
    }
    // The service holds plain pointers to the store and the preferences, so it goes first.
    // `statuses` is declared after `sync` and would otherwise be destroyed before it, leaving the
    // status lambda with a dead list if the service still emitted.
    ~Device()
    {
        sync.reset();
        store.reset();
    }
    // The reason has no effect on what is sent in these tests, but it appears in the log line of a
    // failed run.
    void run(const QString& reason = QStringLiteral("login")) { tst::await(sync->sync(reason)); }
    // With no status yet the index is -1, and `value()` then returns an empty string instead of
    // failing.
    QString lastStatus() const { return statuses.value(statuses.size() - 1); }
    // Gives -1 when no revision was ever stored, which keeps that case apart from a stored 0.
    qint64 revision() const { return prefs->getInt(RoutingSyncState::revisionKey).value_or(-1); }
    // Built anew on each call over the same preferences and store, so tests read what was saved
    // and not what the service remembers.
    RoutingSyncState state() { return RoutingSyncState(*prefs, *store, {}); }

    // Declared first and therefore destroyed last: the folder is deleted only after the objects
    // that use it are gone.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<RoutingStore> store;
    std::unique_ptr<RoutingSyncService> sync;
    QStringList statuses;
    int reconnects = 0;
};

// Waits (on the event loop) until the service has ended `count` more runs.
bool waitForRuns(RoutingSyncService& service, int count)
{
    // The spy counts from this call on, so a run that ended earlier is not included. The ten
    // seconds apply to each wait, not to the whole loop.
    QSignalSpy spy(&service, &RoutingSyncService::runFinished);
    while (spy.count() < count)
        if (!spy.wait(10000))
            return false;
    return true;
}
} // namespace

// Qt Test calls the private slots in turn, with `init()` and `cleanup()` around each test and
// around each data row. A `Device` is local to its test function, so it is gone before `cleanup()`
// takes the panel down.
class TestSyncService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestsCarryTheSignIn_data();
    void requestsCarryTheSignIn();
    void nothingIsSentSignedOut();
    void firstSyncAdoptsPushesAndSettles();
    void failures_data();
    void failures();
    void timeOutCountsAsOffline();
    void refusedPushesAreNoSuccess();
    void conflictIsMergedAndPushedAgain();
    void entriesRefusedAtTheCapComeOnceThereIsRoom();
    void onlyASwitchChanged();
    void accountsSwitchAndComeBack();

    void defaultIntervals();
    void startSyncsAtOnceAndPeriodically();
    void savesAreDebounced();
    void signedOutChangesAreOnlySaved();
    void resumeTriggersARun();
    void overlappingRequestsShareOneRun();
    void stopLetsTheRunFinish();

    void twoDevicesConverge();

private:
    std::unique_ptr<FakePanel> panel_;
    std::unique_ptr<tst::FakeRoutingLists> lists_;
    std::unique_ptr<tst::PanelSession> session_;
    std::unique_ptr<tst::ClockOverride> clock_;
    // The fake lists are kept per account, with the e-mail as the key.
    QString account() const { return panel_->account.email; }
    // Both stored credentials have to go, since the auth data alone is still enough to sync, as
    // the "no token" row shows.
    void signOut()
    {
        tst::await(session_->secureStore().remove(QString::fromLatin1(ApiConfig::tokenKey)));
        tst::await(session_->secureStore().remove(QString::fromLatin1(ApiConfig::authDataKey)));
        // Values already read are cached, so without this the removed credentials could still be
        // used.
        ApiConfig::forgetCaches();
    }
};

// The lists and the session are built on the panel, so it comes first. The session starts signed
// in, which is why most tests sync without storing credentials themselves.
void TestSyncService::init()
{
    panel_ = std::make_unique<FakePanel>();
    lists_ = std::make_unique<tst::FakeRoutingLists>(*panel_);
    session_ = std::make_unique<tst::PanelSession>(*panel_);
    clock_ = std::make_unique<tst::ClockOverride>(start);
}

void TestSyncService::cleanup()
{
    // Turns a request the panel did not expect into a failure even when the test's own checks
    // passed. It has to read the panel before the resets below.
    QVERIFY2(panel_->unexpected().isEmpty(), qPrintable(panel_->unexpected().join(", ")));
    // Taken down in the reverse order of `init()`, so nothing outlives the panel it refers to.
    clock_.reset();
    session_.reset();
    lists_.reset();
    panel_.reset();
}

void TestSyncService::requestsCarryTheSignIn_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("apiKey");
    QTest::newRow("token") << "tok-1"
                           << "tok-1";
    // An empty token makes the auth data serve as the `api_key` as well.
    QTest::newRow("no token: the auth data") << ""
                                             << "auth-1";
}

void TestSyncService::requestsCarryTheSignIn()
{
    QFETCH(QString, token);
    QFETCH(QString, apiKey);
    // Drops the sign-in that the session came with, so that only the credentials of this row can
    // appear in the requests.
    signOut();
    session_->storeSignIn(token, "auth-1");
    lists_->addCredential("auth-1", account());
    Device d;
    // One local entry gives the run something to push; otherwise there would be a GET and no POST
    // to look at.
    tst::await(d.store->addEntries(parse("a.com")));
    d.run();
    QCOMPARE(d.lastStatus(), synced());

    const QList<PanelRequest> sent = panel_->requestsTo(route);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].method, "GET");
    // A device without a stored revision asks from 0.
    QCOMPARE(sent[0].query, "since=0");
    QCOMPARE(sent[1].method, "POST");
    QCOMPARE(sent[1].query, "");
    for (const PanelRequest& r : sent) {
        QList<std::pair<QByteArray, QByteArray>> ours;
        // Qt adds headers of its own, so only these four are kept. Names are compared in lower
        // case, but their order and any duplicates still count.
        for (const auto& h : r.headers)
            if (QList<QByteArray> {"accept", "content-type", "authorization", "api_key"}.contains(h.first.toLower()))
                ours << std::pair(h.first.toLower(), h.second);
        // The authorization is the auth data in both rows; only `api_key` changes with the token.
        const QList<std::pair<QByteArray, QByteArray>> expected {{"accept", "application/json"},
            {"content-type", "application/json"}, {"authorization", "auth-1"}, {"api_key", apiKey.toUtf8()}};
        QCOMPARE(ours, expected);
        QVERIFY(r.header("User-Agent") != UserAgentUtils::userAgent().toUtf8());
    }
}

// Being signed out is a status of its own and not an error: it is reported once, with no request
// and no log line.
void TestSyncService::nothingIsSentSignedOut()
{
    signOut();
    Device d;
    tst::LogCapture log;
    d.run();
    QCOMPARE(d.statuses, QStringList {signedOut()});
    QVERIFY(panel_->requests().isEmpty());
    QVERIFY(log.lines().isEmpty());
}

void TestSyncService::firstSyncAdoptsPushesAndSettles()
{
    // Another device of the account has pushed one entry; this one has two of its own, made before
    // the first sync.
    lists_->push(account(), {wire("remote.example", start - 50, "other", "r1")});
    // The panel's clock runs two minutes ahead, and the run is expected to learn that offset, use
    // it in the store and save it.
    lists_->clockSkewMs = 120'000;
    Device d;
    tst::await(d.store->addEntries(parse("a.com\nb.com")));
    d.run();

    QCOMPARE(d.statuses, QStringList {synced()});
    QCOMPARE(d.prefs->getString(RoutingAccount::accountKey), account());
    // The other device's push made revision 1 and this device's push made revision 2.
    QCOMPARE(d.revision(), 2);
    // Taking in the remote entry changes the rules once. Pushing the device's own entries changes
    // nothing locally and must not cause another reconnect.
    QCOMPARE(d.reconnects, 1);
    QCOMPARE(d.store->clockOffsetMs(), 120'000);
    QCOMPARE(d.prefs->getInt(RoutingSyncState::clockOffsetKey), 120'000);
    QStringList local;
    // Adds the list and kind, so that the values have the form of the panel's keys and can be
    // compared directly.
    for (const CustomEntry& e : d.store->settings().liveEntries())
        local << QStringLiteral("black:domainSuffix:") + e.value();
    local.sort();
    QCOMPARE(local, lists_->liveKeys(account()));
    QCOMPARE(local.size(), 3);
    QVERIFY(d.state().pendingChanges().isEmpty());

    const Json body = *panel_->requestsTo(route).last().json();
    // The push is based on revision 1, which the GET had just returned, and it holds only this
    // device's two entries, not the one it received.
    QCOMPARE(body["baseRevision"].get<int>(), 1);
    QCOMPARE(body["records"].size(), 2u);
    // No switch was touched, so the key is left out altogether.
    QVERIFY(!body.contains("switches"));

    // Settled: the next run asks from the stored revision and has nothing to push.
    panel_->clearRequests();
    d.run("periodic");
    QCOMPARE(panel_->requestsTo(route).size(), 1);
    QCOMPARE(panel_->requestsTo(route)[0].query, "since=2");
    QCOMPARE(d.revision(), 2);
    QCOMPARE(d.reconnects, 1);
    QCOMPARE(d.lastStatus(), synced());

    // Local stamps now carry the panel's clock.
    tst::await(d.store->toggleEntry(d.store->settings().entries().first(), false));
    // The store adds the offset to the test clock: 1'700'000'000'000 + 120'000 =
    // 1'700'000'120'000.
    QCOMPARE(d.store->settings().entries().first().updatedAt(), start + 120'000);
}

// Each row replaces the GET's answer, the POST's answer or neither; an empty optional leaves that
// request to the fake lists. HTTP error statuses are expected without a log line, while unusable
// answers and lost connections count as offline and are logged.
void TestSyncService::failures_data()
{
    QTest::addColumn<std::optional<PanelReply>>("get");
    QTest::addColumn<std::optional<PanelReply>>("post");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logLine"); // empty: no line
    QTest::addColumn<bool>("merged"); // the GET's answer reached the store and the snapshot

    using R = std::optional<PanelReply>;
    FakePanel p; // for the flavour's answer shapes only
    QTest::newRow("GET 401") << R(PanelReply::json(401, Json {{"message", "Unauthenticated."}})) << R() << signedOut()
                             << "" << false;
    // On the GET a 403 means signed out. The same answer to a POST, further down, is only a failed
    // sync.
    QTest::newRow("GET 403") << R(p.unauthenticated()) << R() << signedOut() << "" << false;
    QTest::newRow("GET 404, a panel without the route") << R(p.notFound()) << R() << failed(404) << "" << false;
    QTest::newRow("GET 500") << R(PanelReply::json(500, Json {{"message", "x"}})) << R() << failed(500) << "" << false;
    QTest::newRow("GET 200 with an empty body")
        << R(PanelReply::empty(200)) << R() << offline() << "[RoutingSync] login failed: FormatException" << false;
    QTest::newRow("GET 200 with a text revision")
        << R(p.ok(Json {{"revision", "4"}, {"records", Json::array()}})) << R() << offline()
        << "[RoutingSync] login failed: FormatException" << false;
    QTest::newRow("GET 200 with records as an object")
        << R(p.ok(Json {{"revision", 4}, {"records", Json::object()}})) << R() << offline()
        << "[RoutingSync] login failed: TypeError" << false;
    // Only the start of the log line is matched here, so the row does not depend on how the error
    // is worded.
    QTest::newRow("connection closed") << R(PanelReply::close()) << R() << offline()
                                       << "[RoutingSync] login failed: " << false;
    // From here on the GET succeeds and only the push fails, so the remote entry has already been
    // merged.
    QTest::newRow("POST 500") << R() << R(PanelReply::json(500, Json {{"message", "x"}})) << failed(500) << "" << true;
    QTest::newRow("POST 403 is a failed sync") << R() << R(p.unauthenticated()) << failed(403) << "" << true;
    QTest::newRow("POST 200 without a revision") << R() << R(p.ok(Json {{"records", Json::array()}})) << offline()
                                                 << "[RoutingSync] login failed: FormatException" << true;
}

// Runs once into the scripted failure, checks what was kept, then restores the panel and expects
// the next run to repair everything.
void TestSyncService::failures()
{
    QFETCH(std::optional<PanelReply>, get);
    QFETCH(std::optional<PanelReply>, post);
    QFETCH(QString, status);
    QFETCH(QString, logLine);
    QFETCH(bool, merged);
    lists_->push(account(), {wire("remote.example", 5, "other", "r1")});
    // Qt sends a GET once more when the connection closes before the answer.
    if (get)
        panel_->script("GET", route, {*get, *get, *get});
    if (post)
        panel_->script("POST", route, {*post});

    Device d;
    // Stores 0 explicitly, so the later check shows that the failed run left the value alone; an
    // absent key would read as -1.
    d.prefs->setInt(RoutingSyncState::revisionKey, 0);
    tst::await(d.store->addEntries(parse("local.example")));
    tst::LogCapture log;
    d.run();

    QCOMPARE(d.statuses, QStringList {status});
    // Scripted answers may be left over, because three GETs were prepared and fewer may have been
    // used. They are removed and the fake lists put back so that the second run gets real answers.
    panel_->remove("GET", route);
    panel_->remove("POST", route);
    lists_->install();
    // The revision is stored only by a completed run.
    QCOMPARE(d.revision(), 0);
    if (logLine.isEmpty())
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
    else
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
    // The local entry is always there. The remote one joins it only when the GET's answer was
    // merged.
    QCOMPARE(d.store->settings().entries().size(), merged ? 2 : 1);
    // The snapshot holds what the panel is known to have, so after a failed push it contains the
    // remote record but not the local one.
    QCOMPARE(d.state().loadSnapshot().records.size(), merged ? 1 : 0);
    // Local changes are never lost: they are pending for the next run, which succeeds.
    QCOMPARE(describe(d.state().pendingChanges().records).filter("local.example").size(), 1);
    d.run("periodic");
    QCOMPARE(d.lastStatus(), synced());
    QVERIFY(d.state().pendingChanges().isEmpty());
    QCOMPARE(lists_->liveKeys(account()).size(), 2);
}

void TestSyncService::timeOutCountsAsOffline()
{
    panel_->script("GET", route, {PanelReply::hang()});
    RoutingSyncService::Options options;
    // Keeps the test short: the panel never answers, and the default limit is 20 seconds.
    options.requestLimit = std::chrono::milliseconds(300);
    Device d(options);
    tst::LogCapture log;
    d.run("changed");
    QCOMPARE(d.statuses, QStringList {offline()});
    QVERIFY(log.contains("[RoutingSync] changed failed: TimeoutException"));
}

void TestSyncService::entriesRefusedAtTheCapComeOnceThereIsRoom()
{
    Device d;
    QStringList lines;
    // Fills the lists exactly to the cap, so a single further entry is already too many.
    for (int i = 0; i < RoutingStore::maxLiveEntries; ++i)
        lines << QStringLiteral("h%1.example").arg(i);
    tst::await(d.store->addEntries(parse(lines.join(u'\n'))));
    d.run();
    QCOMPARE(d.lastStatus(), synced());
    const qint64 settled = d.revision();

    // Another device adds an entry while this one's lists are full: not taken in, not seen.
    lists_->push(account(), {wire("new.example", start + 10, "other", "n1")});
    d.run("periodic");
    QCOMPARE(d.lastStatus(), synced());
    QCOMPARE(d.store->settings().liveEntries().size(), RoutingStore::maxLiveEntries);
    // The revision must stay where it was. Had it moved past the new entry, the next GET would
    // start after it and the entry would never arrive.
    QCOMPARE(d.revision(), settled);
    // The entry left out must not look like something deleted here, or the next push would remove
    // it for the other device too.
    QCOMPARE(describe(d.state().pendingChanges().records), QStringList());

    // Room made here: the next run brings it.
    clock_->advance(1000);
    // A removal lowers the live count to one below the cap, which is just enough for the waiting
    // entry.
    tst::await(d.store->removeEntry(d.store->settings().entries().first()));
    d.run("periodic");
    QCOMPARE(d.lastStatus(), synced());
    const QList<CustomEntry> live = d.store->settings().liveEntries();
    QCOMPARE(live.size(), RoutingStore::maxLiveEntries);
    QVERIFY(std::any_of(live.cbegin(), live.cend(), [](const CustomEntry& e) { return e.value() == u"new.example"; }));
    QCOMPARE(describe(d.state().pendingChanges().records), QStringList());
    // With nothing left out any more, the device catches up with the panel's revision.
    QCOMPARE(d.revision(), lists_->lists(account()).revision);
}

void TestSyncService::refusedPushesAreNoSuccess()
{
    QList<PanelReply> conflicts;
    // Five refusals in a row, each naming a newer revision, from 11 to 15, and bringing no
    // records.
    for (int r = 11; r <= 15; ++r)
        conflicts << answer(
            *panel_, 409, Json {{"account", account().toStdString()}, {"revision", r}, {"records", Json::array()}});
    panel_->script("POST", route, conflicts);
    Device d;
    tst::await(d.store->addEntries(parse("a.com")));
    d.run();

    const QList<PanelRequest> posts = [&] {
        QList<PanelRequest> out;
        for (const PanelRequest& r : panel_->requestsTo(route))
            if (r.method == u"POST")
                out << r;
        return out;
    }();
    // The service stops after five refused pushes in one run instead of trying for ever.
    QCOMPARE(posts.size(), 5);
    QList<int> bases;
    for (const PanelRequest& r : posts)
        bases << (*r.json())["baseRevision"].get<int>();
    // Each attempt is based on the revision named by the refusal before it: 0 from the GET, then
    // 11, 12, 13 and 14. The last one, 15, finds no further attempt but is stored.
    QCOMPARE(bases, (QList<int> {0, 11, 12, 13, 14}));
    QCOMPARE(d.statuses, QStringList {failed(409)});
    QCOMPARE(d.revision(), 15);
    // The refused entry is still pending, so it is not mistaken for one the panel has.
    QCOMPARE(d.state().pendingChanges().records.size(), 1);

    // The next run sends the change again.
    d.run("periodic");
    QCOMPARE(d.lastStatus(), synced());
    QCOMPARE(lists_->liveKeys(account()), QStringList {"black:domainSuffix:a.com"});
}

void TestSyncService::conflictIsMergedAndPushedAgain()
{
    // Between this device's GET and its POST another device pushes.
    bool once = true;
    lists_->afterGet = [&](const PanelRequest&) {
        // `std::exchange` returns the old value and clears the flag, so the other device pushes
        // after the first GET only. A push after each GET would keep causing conflicts.
        if (std::exchange(once, false))
            lists_->push(
                account(), {wire("a.com", start + 10, "other", "x1"), wire("c.com", start + 10, "other", "x2")});
    };
    Device d;
    tst::await(d.store->addEntries(parse("a.com\nb.com")));
    d.run();

    // The first POST is refused because its base is out of date; the second goes out after the
    // merge.
    QCOMPARE(panel_->count("POST", route), 2);
    QCOMPARE(d.statuses, QStringList {synced()});
    // a.com was made on both devices: the later version (the other device's) wins everywhere.
    const QStringList live = [&] {
        QStringList out;
        for (const CustomEntry& e : d.store->settings().liveEntries())
            out << e.value() + u' ' + e.deviceId();
        return out;
    }();
    // The other device's a.com is stamped `start + 10` and the local one `start`, so the other's
    // is kept. It takes the place of the local entry, and c.com is added at the end.
    QCOMPARE(live, (QStringList {"a.com other", "b.com " + d.store->deviceId(), "c.com other"}));
    QCOMPARE(lists_->liveKeys(account()),
        (QStringList {"black:domainSuffix:a.com", "black:domainSuffix:b.com", "black:domainSuffix:c.com"}));
    QVERIFY(d.state().pendingChanges().isEmpty());
}

void TestSyncService::onlyASwitchChanged()
{
    Device d;
    // Settles the first sync, so that the next body holds nothing but the switch.
    d.run();
    tst::await(d.store->setListEnabled(RuleAction::proxy, false));
    d.run("changed");
    const Json body = *panel_->requestsTo(route).last().json();
    // Unlike the switches, the records are sent as an empty array when there are none.
    QCOMPARE(json::dump(body["records"]), "[]");
    // Only the switch that was touched is sent, with its own stamp and device, so it can be merged
    // apart from the other one.
    QCOMPARE(json::dump(body["switches"]),
        QStringLiteral(R"({"whitelist":{"enabled":false,"updatedAt":%1,"deviceId":"%2"}})")
            .arg(start)
            .arg(d.store->deviceId()));
    QCOMPARE(d.lastStatus(), synced());
    QCOMPARE(json::dump(lists_->lists(account()).switches.value("whitelist").wire),
        json::dump(body["switches"]["whitelist"]));
}

void TestSyncService::accountsSwitchAndComeBack()
{
    const QString b = QStringLiteral("b@example.com");
    lists_->addCredential("auth-B", b);
    // Two pushes, one with an entry and one with a switch, bring B's lists to revision 2.
    lists_->push(b, {wire("b-list.example", 5, "bdev", "b1")});
    lists_->push(b, {}, Json {{"blacklist", {{"enabled", false}, {"updatedAt", 6}, {"deviceId", "bdev"}}}});

    Device d;
    tst::await(d.store->addEntries(parse("a-list.example")));
    d.run();
    const qint64 aRevision = d.revision();
    QCOMPARE(aRevision, 1);

    // Signed out, a change is made; then account B signs in on this device.
    tst::await(d.store->addEntries(parse("made-while-out.example")));
    session_->storeSignIn("tok-B", "auth-B");
    panel_->clearRequests();
    // Cleared so that the count below covers only the change of account.
    d.reconnects = 0;
    d.run();

    QList<QString> since;
    for (const PanelRequest& r : panel_->requestsTo(route))
        since << r.method + u' ' + r.query;
    // The first GET still asks from A's revision 1. Once the device has changed to B, that number
    // means nothing, so it asks again from 0.
    QCOMPARE(since, (QList<QString> {"GET since=1", "GET since=0"}));
    QCOMPARE(d.prefs->getString(RoutingAccount::accountKey), b);
    // Each described entry shows value, stamp, device and id. Neither of A's entries may remain
    // here.
    QCOMPARE(describe(d.store->settings().entries()), QStringList {"b-list.example t5 dbdev ib1"});
    QCOMPARE(d.store->settings().blacklistEnabled(), false);
    QCOMPARE(d.revision(), 2);
    QCOMPARE(d.reconnects, 2); // the switch, then the merge of B's lists
    QCOMPARE(d.lastStatus(), synced());
    // Nothing of A went to B.
    QCOMPARE(lists_->liveKeys(b), QStringList {"black:domainSuffix:b-list.example"});
    // A's lists are set aside under a key made from the account, to be restored at its next
    // sign-in.
    QVERIFY(d.prefs->contains(RoutingAccount::stashKey(account())));

    // A signs in again: its lists come back, with the change made while signed out still pending.
    session_->storeSignIn(panel_->account.token, panel_->account.authData);
    panel_->clearRequests();
    d.run();
    since.clear();
    for (const PanelRequest& r : panel_->requestsTo(route))
        since << r.method + u' ' + r.query;
    // The same steps the other way round: B's revision 2 first, then A's restored revision 1, then
    // a push of the entry made while signed out. The POST has no query, hence the trailing space.
    QCOMPARE(since, (QList<QString> {"GET since=2", "GET since=1", "POST "}));
    QCOMPARE(d.prefs->getString(RoutingAccount::accountKey), account());
    // A's stash is used up by restoring it, while B's lists are now the ones set aside.
    QVERIFY(!d.prefs->contains(RoutingAccount::stashKey(account())));
    QVERIFY(d.prefs->contains(RoutingAccount::stashKey(b)));
    QCOMPARE(d.store->settings().blacklistEnabled(), true);
    QCOMPARE(lists_->liveKeys(account()),
        (QStringList {"black:domainSuffix:a-list.example", "black:domainSuffix:made-while-out.example"}));
    QCOMPARE(d.lastStatus(), synced());
}

// Pins the defaults in milliseconds: 3 seconds of debounce, 15 minutes between periodic runs and
// 20 seconds per request. The other tests shorten them.
void TestSyncService::defaultIntervals()
{
    const RoutingSyncService::Options o;
    QCOMPARE(o.debounce.count(), 3000);
    QCOMPARE(o.periodic.count(), 900'000);
    QCOMPARE(o.requestLimit.count(), 20'000);
}

void TestSyncService::startSyncsAtOnceAndPeriodically()
{
    RoutingSyncService::Options options;
    options.periodic = std::chrono::milliseconds(40);
    Device d(options);
    d.sync->start();
    QVERIFY(d.sync->isStarted());
    // The first run begins inside `start()` itself, before the event loop turns.
    QVERIFY(d.sync->isRunning());
    QVERIFY(d.store->hasSyncHook());
    d.sync->start(); // a second start changes nothing
    // One run comes from `start()`; the other two can only come from the 40 ms timer.
    QVERIFY(waitForRuns(*d.sync, 3));
    // Not an exact count, since a further run may have sent its GET by now.
    QVERIFY(panel_->count("GET", route) >= 3);

    d.sync->stop();
    QVERIFY(!d.sync->isStarted());
    QVERIFY(!d.store->hasSyncHook());
    QCOMPARE(d.lastStatus(), signedOut());
    // `stop()` does not break off a run under way. It has to end first, or its GET could still
    // change the count taken below.
    if (d.sync->isRunning())
        QVERIFY(waitForRuns(*d.sync, 1));
    const int gets = panel_->count("GET", route);
    // Stopped: no timer is left that could start a run.
    tst::await(d.store->addEntries(parse("late.example")));
    QVERIFY(!d.sync->debouncePending());
    QCOMPARE(panel_->count("GET", route), gets);
}

// Several saves close together must end in one run that carries them all.
void TestSyncService::savesAreDebounced()
{
    RoutingSyncService::Options options;
    options.debounce = std::chrono::milliseconds(30);
    Device d(options);
    d.sync->start();
    QVERIFY(waitForRuns(*d.sync, 1));
    // The run from `start()` has nothing to push. Its GET is the first of the two counted below.
    QCOMPARE(panel_->count("GET", route), 1);

    tst::await(d.store->addEntries(parse("one.example")));
    QVERIFY(d.sync->debouncePending());
    tst::await(d.store->addEntries(parse("two.example")));
    tst::await(d.store->setListEnabled(RuleAction::direct, false));
    // Saves from the sync itself schedule nothing.
    tst::await(d.store->saveFromSync(d.store->settings()));
    QVERIFY(waitForRuns(*d.sync, 1));
    QVERIFY(!d.sync->debouncePending());
    QVERIFY(!d.sync->isRunning());

    QCOMPARE(panel_->count("GET", route), 2);
    // Two entries and a switch, saved in three steps, travel in a single POST.
    QCOMPARE(panel_->count("POST", route), 1);
    const Json body = *panel_->requestsTo(route).last().json();
    QCOMPARE(body["records"].size(), 2u);
    QVERIFY(body["switches"].contains("blacklist"));
    d.sync->stop();
}

// `start()` is never called here, so the store has no sync hook, and even direct calls to the
// service's triggers leave it idle.
void TestSyncService::signedOutChangesAreOnlySaved()
{
    Device d;
    d.sync->scheduleDebounced();
    QVERIFY(!d.sync->debouncePending());
    tst::await(d.store->addEntries(parse("a.com")));
    QVERIFY(!d.store->hasSyncHook());
    QVERIFY(!d.sync->debouncePending());
    d.sync->didChangeAppLifecycleState(Qt::ApplicationActive);
    QVERIFY(!d.sync->isRunning());
    QVERIFY(panel_->requests().isEmpty());
    QCOMPARE(d.store->settings().entries().size(), 1);
}

void TestSyncService::resumeTriggersARun()
{
    Device d;
    d.sync->start();
    QVERIFY(waitForRuns(*d.sync, 1));

    // Only becoming active starts a run; losing the focus does nothing.
    d.sync->didChangeAppLifecycleState(Qt::ApplicationInactive);
    QVERIFY(!d.sync->isRunning());
    d.sync->didChangeAppLifecycleState(Qt::ApplicationActive);
    QVERIFY(d.sync->isRunning());
    QVERIFY(waitForRuns(*d.sync, 1));
    // One GET from `start()` and one from the resume.
    QCOMPARE(panel_->count("GET", route), 2);

    d.sync->stop();
    // After `stop()` the same event has no effect.
    d.sync->didChangeAppLifecycleState(Qt::ApplicationActive);
    QVERIFY(!d.sync->isRunning());
}

void TestSyncService::overlappingRequestsShareOneRun()
{
    Device d;
    lists_->push(account(), {wire("r.example", 5, "other", "r1")});
    tst::await(d.store->addEntries(parse("a.com")));
    // The first call begins the run and the other two join it. Each returned task must still
    // complete, or one of the waits below would hang.
    auto first = d.sync->sync("login");
    auto second = d.sync->sync("changed");
    auto third = d.sync->sync("resumed");
    tst::await(std::move(first));
    tst::await(std::move(second));
    tst::await(std::move(third));
    QCOMPARE(panel_->count("GET", route), 1);
    QCOMPARE(panel_->count("POST", route), 1);
    QCOMPARE(d.reconnects, 1);
    // Callers that joined add no reports of their own: one run gives one status.
    QCOMPARE(d.statuses, QStringList {synced()});
    QVERIFY(!d.sync->isRunning());
}

void TestSyncService::stopLetsTheRunFinish()
{
    // The GET is held a little, so that stop and start come while it is under way.
    panel_->script(
        "GET", route, {answer(*panel_, 200, Json {{"account", account().toStdString()}, {"revision", 0}}).after(150)});
    Device d;
    d.sync->start();
    QVERIFY(d.sync->isRunning());
    d.sync->stop();
    d.sync->start(); // a new sign-in joins the old run
    QVERIFY(waitForRuns(*d.sync, 1));
    // `stop()` reports signed out at once. The old run then ends after the second `start()`, so
    // its success is reported as usual.
    QCOMPARE(d.statuses, (QStringList {signedOut(), synced()}));
    QCOMPARE(panel_->count("GET", route), 1);
    d.sync->stop();
}

void TestSyncService::twoDevicesConverge()
{
    Device a, b;
    // Sets the clock to an absolute offset from `start`, the same for both devices, so `at(200)`
    // is later than `at(100)` whichever device acts.
    const auto at = [&](qint64 ms) { clock_->clock().set(start + ms); };

    at(0);
    tst::await(a.store->addEntries(parse("shared.example\nfrom-a.example")));
    tst::await(a.store->addEntries(parse("8.8.8.0/24", RuleAction::proxy)));
    at(5);
    // Both devices make shared.example on their own. B's version is stamped 5 ms later and wins
    // the first merge.
    tst::await(b.store->addEntries(parse("shared.example\nfrom-b.example")));
    a.run();
    b.run();
    // The second run of A is needed to fetch what B pushed after A's first one, from-b.example
    // included, which A removes below.
    a.run();

    // Edits on both sides, the same entry included: the later one wins everywhere.
    at(100);
    tst::await(a.store->toggleEntry(a.store->settings().liveEntries().first(), false)); // shared.example off
    tst::await(a.store->removeEntry(parse("from-b.example").first()));
    at(200);
    // Returns a copy of B's own version of the entry, or an empty entry if B does not have it.
    const auto sharedOnB = [&] {
        for (const CustomEntry& e : b.store->settings().liveEntries())
            if (e.value() == u"shared.example")
                return e;
        return CustomEntry();
    }();
    // The entry is already on at B. Setting it again renews its stamp to 200, which beats A
    // switching it off at 100.
    tst::await(b.store->toggleEntry(sharedOnB, true));
    tst::await(b.store->setListEnabled(RuleAction::proxy, false));
    tst::await(b.store->addEntries(parse("late-b.example")));
    at(300);
    // A changes the other switch than B did, so both changes must survive the merge.
    tst::await(a.store->setListEnabled(RuleAction::direct, false));
    tst::await(a.store->setDirection(RoutingDirection::global));

    a.run();
    b.run();
    // B pushed its edits after merging A's, so A needs another run to see them.
    a.run();

    QCOMPARE(a.lastStatus(), synced());
    QCOMPARE(b.lastStatus(), synced());
    // The same entries and versions; each device keeps its own order.
    QStringList entriesA = describe(a.store->settings().entries()), entriesB = describe(b.store->settings().entries());
    entriesA.sort();
    entriesB.sort();
    QCOMPARE(entriesA, entriesB);
    const RoutingSettings& sa = a.store->settings();
    const RoutingSettings& sb = b.store->settings();
    QCOMPARE(sa.blacklistEnabled(), false);
    QCOMPARE(sb.blacklistEnabled(), false);
    QCOMPARE(sa.whitelistEnabled(), false);
    QCOMPARE(sb.whitelistEnabled(), false);
    // The stamps must agree as well as the values; otherwise a later merge could decide
    // differently on each device.
    QCOMPARE(sa.blacklistSwitchUpdatedAt(), sb.blacklistSwitchUpdatedAt());
    QCOMPARE(sa.whitelistSwitchUpdatedAt(), sb.whitelistSwitchUpdatedAt());

    QStringList live;
    for (const CustomEntry& e : sa.liveEntries())
        live << e.value() + (e.enabled() ? "" : " off");
    live.sort();
    // from-b.example is gone, as A removed it and B did not touch it again. shared.example has no
    // " off", because B's later edit won.
    QCOMPARE(live, (QStringList {"8.8.8.0/24", "from-a.example", "late-b.example", "shared.example"}));
    QCOMPARE(lists_->liveKeys(account()).size(), 4);
    QVERIFY(a.state().pendingChanges().isEmpty());
    QVERIFY(b.state().pendingChanges().isEmpty());
    // The mode stays with each device.
    QCOMPARE(sa.direction(), RoutingDirection::global);
    QCOMPARE(sb.direction(), RoutingDirection::outbound);
}

// The class is declared in a .cpp, so its generated moc code has to be included at the end;
// without it the test slots would not link or be found.
QTEST_MAIN(TestSyncService)
#include "tst_sync_service.moc"
