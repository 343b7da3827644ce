/*
 * Floods each kind of download with a body far larger than it may accept, and checks that the
 * client hangs up, reports the right reason and leaves its kept copy untouched. Every case fills
 * in one Outcome, and the checks after the switch apply to all of them: intact cache, closed
 * connections, and a bound on what the server managed to send. Where a limit is an option, the
 * test first checks the default and then lowers it to keep the run short. A second test pins the
 * exact boundary with a body that just fits.
 */
#include "engine/subscription_service.h"
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "panel/http_attempt.h"
#include "panel/remote_config_service.h"
#include "panel/v2board_api.h"
#include "platform/preferences.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_store.h"
#include "routing/routing_sync_service.h"
#include "routing/routing_sync_state.h"
#include "support/fake_mirror.h"
#include "support/flood_server.h"
#include "support/panel_session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// What may sit in socket buffers and Qt's read buffer between the server and the client's count:
// the client holds the limit at most, the rest never reaches it.
constexpr qint64 bufferSlack = 8 * 1024 * 1024;

// Each value is one download path with its own limit and its own way of reporting failure; the
// last three share the rule refresh and differ in which answer is too long.
enum class Kind {
    panelAnswer,
    remoteConfig,
    syncAnswer,
    subscription,
    manifest,
    ruleFileLongerThanListed,
    ruleFileOverCap
};

struct Outcome {
    // What the operation reports: its error text, or the value it fell back to.
    QString reported;
    // Whether the kept copy is what it was before.
    bool cacheIntact = false;
    // The most bytes one request may take in; the bound on the server's sent bytes is computed
    // from it.
    qint64 limit = 0;
};

// Builds the manifest text without signing it; the caller signs the returned bytes. The signature
// belongs to exactly these bytes, so the indentation and the closing newline must be served
// unchanged.
QByteArray signedManifest(const QString& name, qint64 size)
{
    const Json files {{name.toStdString(), {{"sha256", std::string(64, 'a')}, {"size", size}, {"version", "2"}}}};
    return QByteArray::fromStdString(Json {{"version", "2"}, {"files", files}}.dump(2)) + '\n';
}

// Gives an empty text when the record does not parse, has no such member or holds something other
// than a string, so a missing error shows up as a failed comparison.
QString lastError(const QString& rules)
{
    const auto state = json::parse(QByteArrayView(tst::readFile(rules + QStringLiteral("/state.json"))));
    const Json* error = state ? json::member(*state, "lastError") : nullptr;
    return error && error->is_string() ? json::fromStd(error->get<std::string>()) : QString();
}

// Every rule file but the state record, which records the failure.
QMap<QString, QByteArray> ruleFiles(const QString& rules)
{
    QMap<QString, QByteArray> out;
    // Lists the top level of the folder alone; files in subfolders would not be compared.
    for (const QString& name : QDir(rules).entryList(QDir::Files))
        if (name != QStringLiteral("state.json"))
            out[name] = tst::readFile(rules + u'/' + name);
    return out;
}

// An operation that unexpectedly succeeds gives a readable marker, so the comparison that follows
// fails with a clear message.
QString failureOf(std::exception_ptr failure)
{
    return failure ? errorText(failure) : QStringLiteral("<no failure>");
}

} // namespace

class TestDownloadLimits : public QObject {
    Q_OBJECT

private slots:
    void answerPastItsLimitIsCutOff_data();
    void answerPastItsLimitIsCutOff();
    void answerWithinTheLimitArrivesWhole();
};

void TestDownloadLimits::answerPastItsLimitIsCutOff_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("announceLength");
    // With an announced length the size is known from the header; a streamed answer shows it only
    // as the bytes arrive. Both have to end in the same failure.
    for (const bool announce : {false, true}) {
        const char* how = announce ? "announced" : "streamed";
        QTest::addRow("panel answer, %s", how) << Kind::panelAnswer << announce;
        QTest::addRow("remote configuration, %s", how) << Kind::remoteConfig << announce;
        QTest::addRow("routing sync answer, %s", how) << Kind::syncAnswer << announce;
        QTest::addRow("subscription, %s", how) << Kind::subscription << announce;
        QTest::addRow("rule manifest, %s", how) << Kind::manifest << announce;
        QTest::addRow("rule file longer than listed, %s", how) << Kind::ruleFileLongerThanListed << announce;
    }
    QTest::addRow("rule file listed past the cap") << Kind::ruleFileOverCap << false;
}

void TestDownloadLimits::answerPastItsLimitIsCutOff()
{
    QFETCH(Kind, kind);
    QFETCH(bool, announceLength);

    tst::FloodServer::Options flood;
    flood.announceLength = announceLength;
    // Far above what may get out before the client hangs up: with a 2 MiB limit and the 8 MiB
    // slack, that is 10 MiB a request against 256 MiB on offer.
    flood.total = 256ll * 1024 * 1024;
    const QString geosite = QStringLiteral("geosite.dat");
    // These two kinds need a well-formed, signed manifest, or the refresh would stop before it
    // came to the rule file. For the manifest kind nothing is fixed, so the manifest request
    // itself is flooded.
    if (kind == Kind::ruleFileLongerThanListed || kind == Kind::ruleFileOverCap) {
        // Past the cap the test sets (2 MiB) and the built-in one.
        const qint64 listed = kind == Kind::ruleFileOverCap ? 100ll * 1024 * 1024 : 1000;
        const QByteArray manifest = signedManifest(geosite, listed);
        flood.fixed["/rules/manifest.json"] = manifest;
        flood.fixed["/rules/manifest.json.sig"] = tst::FakeMirror::sign(manifest).toLatin1();
    }
    tst::FloodServer server(flood);
    tst::PanelSession session(server.origin());

    Outcome out;
    switch (kind) {
    case Kind::panelAnswer: {
        out.limit = HttpAttemptOptions::defaultMaxBodyBytes;
        std::exception_ptr failure;
        try {
            tst::await(session.api().getUserSubscribe());
        } catch (...) {
            failure = std::current_exception();
        }
        out.reported = failureOf(failure);
        // No kept copy is compared in this case, so the shared check after the switch has nothing
        // to find here.
        out.cacheIntact = true;
        // Said as it is, not as a network failure.
        QCOMPARE(out.reported,
            l10n::trf(u"服务器返回的数据过大（超过 {n} MB）", {{QStringLiteral("n"), QStringLiteral("8")}}));
        // Not asked again: the same answer would come.
        QCOMPARE(server.requests(), 1);
        break;
    }
    case Kind::remoteConfig: {
        out.limit = HttpAttemptOptions::defaultMaxBodyBytes;
        const QString cache = QString::fromLatin1(R"({"config_version":3,"domains":["https://cached.example"]})");
        Preferences::instance().setString(RemoteConfigService::cacheKey, cache);
        RemoteConfigService service({server.url(QStringLiteral("/config.json"))});
        // A refused download is not an error to this caller: the cached document is returned
        // instead, so the cached domain is what proves the fallback.
        const std::optional<RemoteConfig> config = tst::await(service.fetchConfig());
        QVERIFY(config);
        out.reported = config->domains().join(u',');
        QCOMPARE(out.reported, QStringLiteral("https://cached.example"));
        out.cacheIntact = Preferences::instance().getString(RemoteConfigService::cacheKey) == cache;
        break;
    }
    case Kind::syncAnswer: {
        out.limit = HttpAttemptOptions::defaultMaxBodyBytes;
        session.storeSignIn(QStringLiteral("token-of-the-test"), QStringLiteral("Bearer auth-of-the-test"));
        Preferences& prefs = Preferences::instance();
        RoutingStore store(&prefs);
        tst::await(store.load());
        const auto added = tst::await(store.addEntries(
            {CustomEntry(QStringLiteral("kept.example"), EntryKind::domainSuffix, RuleAction::direct)}));
        QCOMPARE(added.added, 1);
        // An arbitrary revision that a failed sync has to leave as it is.
        prefs.setInt(RoutingSyncState::revisionKey, 7);
        // Taken after the entry was added, so the comparison would notice if the failed sync
        // dropped or replaced it.
        const RoutingSettings before = store.settings();
        RoutingSyncService sync(&store, &prefs);
        QStringList statuses;
        // Connected before the sync starts, so that no status is missed.
        QObject::connect(&sync, &RoutingSyncService::statusChanged, &sync, [&](const QString& s) { statuses << s; });
        tst::await(sync.sync(QStringLiteral("login")));
        // With no status at all the index is -1, for which value() returns an empty text where
        // at() would be out of range.
        out.reported = statuses.value(statuses.size() - 1);
        QCOMPARE(out.reported, l10n::tr(u"离线，修改已保存在本地"));
        out.cacheIntact = store.settings() == before && prefs.getInt(RoutingSyncState::revisionKey) == 7;
        break;
    }
    case Kind::subscription: {
        SubscriptionService::Options options;
        // Replaces the pause between attempts with a task that finishes at once, so the retries
        // cost no waiting time.
        options.wait = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        // Three attempts of the full 16 MiB stream a lot through a loaded machine for nothing.
        QCOMPARE(options.maxBytes, qint64(16 * 1024 * 1024));
        // Must be lowered before the service is built from these options.
        options.maxBytes = 2 * 1024 * 1024;
        out.limit = options.maxBytes;
        const QByteArray cached = "vless://u@old.example.com:1#Old\n";
        QVERIFY(tst::writeFile(SubscriptionService::cachePath(), cached));
        SubscriptionService service(session.api(), options);
        std::exception_ptr failure;
        try {
            tst::await(service.downloadSubscription(server.url(QStringLiteral("/sub"))));
        } catch (...) {
            failure = std::current_exception();
        }
        // The size error is wrapped in the retry message: unlike the panel answer above, a
        // subscription is asked for three times before it gives up.
        out.reported = failureOf(failure);
        QCOMPARE(out.reported,
            l10n::trf(u"订阅下载失败（已重试 {n} 次）：{e}",
                {{"n", "3"}, {"e", AnswerTooLargeError(options.maxBytes).text()}}));
        out.cacheIntact = tst::readFile(SubscriptionService::cachePath()) == cached;
        break;
    }
    case Kind::manifest:
    case Kind::ruleFileLongerThanListed:
    case Kind::ruleFileOverCap: {
        QTemporaryDir assets;
        for (const QString& name : GeoDataManager::allFiles())
            QVERIFY(tst::writeFile(assets.filePath(name), "shipped " + name.toUtf8()));
        GeoDataManager::Options options;
        options.publicKey = tst::FakeMirror::publicKey();
        options.mirrorOrigin = QUrl(server.origin());
        // The bundled files come from this folder, which is why it is filled with small
        // recognisable texts first.
        options.assetFolder = assets.path();
        QCOMPARE(options.maxRuleFileBytes, qint64(64 * 1024 * 1024));
        options.maxRuleFileBytes = 2 * 1024 * 1024;
        GeoDataManager manager(options);
        tst::await(manager.ensureBundled());
        const QString rules = session.folders().appSupport() + QStringLiteral("/rules");
        const QMap<QString, QByteArray> before = ruleFiles(rules);
        // Two empty maps would compare equal, so the rules folder must hold something before the
        // refresh is tried.
        QVERIFY(!before.isEmpty());
        // The refresh reports failure through its result and not by throwing; the reason is read
        // from the state record afterwards.
        QVERIFY(!tst::await(manager.refresh(true)));
        out.reported = lastError(rules);
        out.cacheIntact = ruleFiles(rules) == before;
        if (kind == Kind::manifest) {
            out.limit = GeoDataManager::maxManifestBytes;
            QCOMPARE(out.reported, AnswerTooLargeError(out.limit).text());
        } else if (kind == Kind::ruleFileOverCap) {
            out.limit = options.maxRuleFileBytes;
            QCOMPARE(out.reported, AnswerTooLargeError(out.limit).text());
        } else {
            // The bound here is the 1000 bytes the manifest lists, not the 2 MiB cap, and the
            // failure is worded as a mismatch that names the file.
            out.limit = 1000;
            QVERIFY2(out.reported.contains(l10n::trf(u"{name} sha256/大小不符", {{"name", geosite}})),
                qPrintable(out.reported));
        }
        break;
    }
    }

    QVERIFY(out.cacheIntact);
    // The client closed every connection long before the server had sent its whole body.
    QTRY_VERIFY(server.allClosed());
    // Without this a run that never reached the server would pass the next check as 0 <= 0.
    QVERIFY(server.requests() >= 1);
    // The allowance is per request, because retries and the manifest's own requests add to the
    // total: three subscription attempts may take 3 * (2 + 8) = 30 MiB.
    QVERIFY2(server.sent() <= server.requests() * (out.limit + bufferSlack),
        qPrintable(QStringLiteral("%1 bytes sent in %2 requests").arg(server.sent()).arg(server.requests())));
}

// The limit takes nothing from an answer that fits: a body of exactly the limit arrives whole.
void TestDownloadLimits::answerWithinTheLimitArrivesWhole()
{
    // Runs both ways of sending, since a length check and a running count could each be off by one
    // on their own.
    for (const bool announce : {false, true}) {
        tst::FloodServer::Options flood;
        flood.announceLength = announce;
        flood.total = 300 * 1024;
        tst::FloodServer server(flood);
        HttpAttemptOptions options;
        options.url = QUrl(server.url(QStringLiteral("/")));
        options.maxBodyBytes = flood.total;
        const HttpResponse response = tst::await(httpAttempt(options));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body.size(), flood.total);

        // One byte less than the body has to fail: 307200 bytes pass a limit of 307200 and are
        // refused at 307199.
        options.maxBodyBytes = flood.total - 1;
        QVERIFY_THROWS_EXCEPTION(AnswerTooLargeError, tst::await(httpAttempt(options)));
    }
}

QTEST_GUILESS_MAIN(TestDownloadLimits)
#include "tst_download_limits.moc"
