/*
 * Runs the subscription service against a local panel and checks which nodes come back, what
 * reaches the cache file and how often the network is asked. A Fixture starts the panel, opens a
 * session on it and hands out services that share one record of pauses, so retry tests do not sit
 * through the delays. A fetch takes either the cache or the panel's subscription address, then
 * passes through redirects, retries and charset decoding to the node parser. Decoding, redirect
 * resolution and parsing are also tested directly, from tables and without a server. Tests that
 * need an existing cache write the file before the first fetch.
 */
#include "engine/subscription_service.h"
#include "l10n/tr.h"
#include "panel/api_config.h"
#include "platform/preferences.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"

#include <QDateTime>
#include <QDir>
#include <QTest>

using namespace std::chrono_literals;
using tst::FakePanel;
using tst::PanelReply;
using tst::PanelRequest;

namespace {
// Encodes the link list as one base64 text. Other tests serve or cache the same kind of list as
// plain text, so between them they cover both forms the parser accepts.
QByteArray bundle(const QByteArray& lines)
{
    return lines.toBase64();
}

// Four links with CRLF line ends and percent-encoded names. The first two are real nodes; the last
// two carry account information in the name, so a correct parse of this list gives two nodes, not
// four.
const QByteArray v2boardLines
    = "vless://u1@a.example.com:443?security=tls#%E9%A6%99%E6%B8%AF%2001\r\n"
      "trojan://p2@b.example.com:443#%E6%97%A5%E6%9C%AC%2002\r\n"
      "trojan://p3@c.example.com:443#%E5%89%A9%E4%BD%99%E6%B5%81%E9%87%8F%EF%BC%9A10GB\r\n" // 剩余流量：10GB
      "trojan://p4@d.example.com:443#Expire%3A%202025-01-01\r\n";

// Reduces a node list to its names in list order, so one comparison checks which nodes survived,
// how many there are and how they are ordered.
QStringList names(const ServerNodeList& nodes)
{
    QStringList list;
    for (const auto& node : nodes)
        list << node->name();
    return list;
}

// A subscription service against the fake panel whose pauses are recorded, not waited for.
struct Fixture {
    // The panel is declared before the session because members are constructed in declaration
    // order and the session is given a reference to it. Swapping the two would hand over a panel
    // that does not exist yet.
    FakePanel panel;
    tst::PanelSession session {panel};
    // The pauses asked for, in order, by the services made from this fixture. An empty list after
    // a download means that no retry was needed.
    QList<std::chrono::milliseconds> waits;

    explicit Fixture(FakePanel::Flavour flavour = FakePanel::Flavour::V2Board)
        : panel(flavour)
    {
        panel.subscriptionBody = bundle(v2boardLines);
    }

    // Builds a service on the session's API. The wait callback captures this fixture, so the
    // fixture must outlive every service taken from it. Two services from one fixture share the
    // panel, the cache file and the list of waits.
    SubscriptionService service(std::chrono::milliseconds attemptLimit = 30s)
    {
        SubscriptionService::Options options;
        // The pause is noted and the coroutine finishes at once, so a retry test can compare the
        // exact delays without spending the three seconds they add up to.
        options.wait = [this](std::chrono::milliseconds ms) -> QCoro::Task<> {
            waits << ms;
            co_return;
        };
        // This limit still runs in real time, unlike the pauses. The test of a silent server
        // shortens it for that reason.
        options.attemptLimit = attemptLimit;
        return SubscriptionService(session.api(), options);
    }

    QString url(const QString& path) const { return panel.origin() + path; }
    // Answers GET requests for one path of the panel with the given handler. The handler runs
    // during later requests, so anything it captures by reference must live until the last of
    // them.
    void serve(const QString& path, FakePanel::Handler handler)
    {
        panel.onPath(QStringLiteral("GET"), path, std::move(handler));
    }
};

// Runs the task to its end and gives the text of the Error it throws. A task that succeeds gives a
// marker text instead, which makes the comparison in the test fail with a readable difference. An
// exception of another type is not caught here and passes on to the test.
QString failureOf(QCoro::Task<QString> task)
{
    try {
        tst::await(std::move(task));
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

// The same for tasks that yield nodes. Overload resolution picks by task type, so callers write
// failureOf for fetches and downloads alike.
QString failureOf(QCoro::Task<ServerNodeList> task)
{
    try {
        tst::await(std::move(task));
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

// The expected text goes through the same translation call as a user text, so the comparison does
// not depend on the language in use. For 404 the code is filled in as the digits "404".
QString httpText(int code)
{
    return l10n::trf(u"订阅下载失败：HTTP {code}", {{"code", QString::number(code)}});
}
// Wraps the reason of the last attempt as the service does once it gives up. The count is 3
// because a download is tried three times; a change to the number of attempts must be made here
// too.
QString retriedText(const QString& inner)
{
    return l10n::trf(u"订阅下载失败（已重试 {n} 次）：{e}", {{"n", "3"}, {"e", inner}});
}
} // namespace

// Qt Test runs the private slots one after another, and a slot named with _data fills the table
// for the slot it is named after. Tests that need the panel build their own Fixture, so waits and
// request counts start from nothing.
class TestSubscriptionService : public QObject {
    Q_OBJECT

private slots:
    // A download parses the bundle, drops the information entries and keeps the text as the cache.
    void downloadFillsTheCache()
    {
        Fixture f;
        // Holds the clock at a known millisecond value, so that the stored update time can be
        // compared exactly at the end of this test.
        tst::ClockOverride clock(1'700'000'123'000);
        const ServerNodeList nodes = tst::await(f.service().fetchNodes());
        QCOMPARE(names(nodes), (QStringList {"香港 01", "日本 02"}));
        QCOMPARE(f.panel.count("GET", "/client/subscribe"), 1);
        // This is the most recent request, which is the subscription download itself because the
        // address was asked for before it. The two headers below are therefore those of the
        // download, not of the API call.
        const tst::PanelRequest& download = f.panel.last();
        QCOMPARE(download.header("User-Agent"), QByteArray("Velor/1.0"));
        QCOMPARE(download.header("Accept"), QByteArray("*/*"));

        QCOMPARE(
            SubscriptionService::cachePath(), f.session.folders().appSupport() + QStringLiteral("/subscription.txt"));
        // The cache holds the base64 text just as it was served, with the information entries
        // still inside. They are dropped again whenever the file is parsed.
        QCOMPARE(tst::readFile(SubscriptionService::cachePath()), bundle(v2boardLines));
        QVERIFY(!QFile::exists(f.session.folders().documents() + QStringLiteral("/subscription.txt")));
        // In Qt's permission flags the low byte holds the group and other bits. Zero there means
        // that nobody but the owner can read the file, which matters because it contains the
        // nodes' credentials.
        QCOMPARE(int(QFile::permissions(SubscriptionService::cachePath()) & 0x00FF), 0);
        QCOMPARE(Preferences::instance().getInt(QStringLiteral("nodes_last_update")), 1'700'000'123'000);
    }

    // The cache is used however old it is; a forced refresh downloads.
    void cacheBeforeDownload()
    {
        Fixture f;
        // The cache is written as plain links. Its second entry is an information entry, which
        // shows that the filter also applies to what is read from the cache, not just to
        // downloads.
        QVERIFY(tst::writeFile(SubscriptionService::cachePath(),
            "vless://u@old.example.com:1#Old\ntrojan://p@x:1#%E5%A5%97%E9%A4%90%E5%88%B0%E6%9C%9F"));
        tst::ClockOverride clock(4'000'000'000'000);
        SubscriptionService service = f.service();
        QCOMPARE(names(tst::await(service.fetchNodes())), QStringList {"Old"});
        // With a usable cache the panel is not even asked for the subscription address.
        QCOMPARE(f.panel.count("GET", "/user/getSubscribe"), 0);

        QCOMPARE(names(tst::await(service.fetchNodes(true))), (QStringList {"香港 01", "日本 02"}));
        QCOMPARE(f.panel.count("GET", "/client/subscribe"), 1);
        // The forced download has replaced the file, so this ordinary fetch gives the new nodes
        // while the download count stays at one.
        QCOMPARE(names(tst::await(service.fetchNodes())), (QStringList {"香港 01", "日本 02"}));
        QCOMPARE(f.panel.count("GET", "/client/subscribe"), 1);
    }

    void xboardPathFormSubscription()
    {
        Fixture f(FakePanel::Flavour::Xboard);
        // In this flavour the token is part of the path instead of a query value, so hiding query
        // strings alone would not keep it out of the log. The answer is a Clash list whose second
        // proxy is an information entry and must be dropped.
        f.serve(QStringLiteral("/s/") + f.panel.account.token, [&](const PanelRequest&) {
            return PanelReply::text(200,
                "proxies:\n  - {name: Y1, type: trojan, server: y.example.com, port: 443, password: p}\n"
                "  - {name: 官网 www.example.com, type: ss, server: z, port: 1}\n",
                "text/yaml; charset=utf-8");
        });
        // The capture starts before the fetch so that it sees every line the fetch writes.
        tst::LogCapture log;
        QCOMPARE(names(tst::await(f.service().fetchNodes())), QStringList {"Y1"});
        QVERIFY(!log.contains(f.panel.account.token));
    }

    // Only information entries: an empty list, and the earlier cache stays.
    void infoOnlyKeepsTheOldCache()
    {
        Fixture f;
        QVERIFY(tst::writeFile(SubscriptionService::cachePath(), "vless://u@old.example.com:1#Old"));
        f.panel.subscriptionBody
            = "trojan://p@c:1#%E5%89%A9%E4%BD%99%E6%B5%81%E9%87%8F\ntrojan://p@c:1#Reset%20in%203%20days";
        // The empty list is a valid answer and is returned as such. Falling back to the cached
        // nodes is for downloads that fail, and this one did not.
        QVERIFY(tst::await(f.service().fetchNodes(true)).isEmpty());
        QCOMPARE(tst::readFile(SubscriptionService::cachePath()), QByteArray("vless://u@old.example.com:1#Old"));
    }

    // A Clash list past the reading limits fails as an unreadable answer, not as an empty list; a
    // forced refresh then shows the cache, which stays as it was.
    void clashListPastTheLimitsIsUnreadable()
    {
        Fixture f;
        // The brackets are balanced, so what stops the reader is the nesting depth of 5000 and not
        // a syntax error. Without a depth limit such input could exhaust the stack of a recursive
        // reader.
        f.panel.subscriptionBody = "proxies:\n  - " + QByteArray(5000, '[') + QByteArray(5000, ']') + "\n";
        tst::LogCapture log;
        QCOMPARE(failureOf(f.service().fetchNodes()),
            l10n::trf(u"获取节点失败：{e}",
                {{"e", QStringLiteral("FormatException: ") + l10n::tr(u"服务器返回的数据无法识别")}}));
        QVERIFY(log.contains(QStringLiteral("[Subscription] the Clash list goes past the reading limits")));
        // The unreadable text must not be saved, or the next ordinary fetch would pick it up as
        // the cache.
        QVERIFY(!QFile::exists(SubscriptionService::cachePath()));

        QVERIFY(tst::writeFile(SubscriptionService::cachePath(), "vless://u@old.example.com:1#Old"));
        QCOMPARE(names(tst::await(f.service().fetchNodes(true))), QStringList {"Old"});
        QCOMPARE(tst::readFile(SubscriptionService::cachePath()), QByteArray("vless://u@old.example.com:1#Old"));
    }

    void failedForcedRefreshShowsTheCache()
    {
        Fixture f;
        QVERIFY(tst::writeFile(SubscriptionService::cachePath(), "vless://u@old.example.com:1#Old"));
        // Here the failure comes one step earlier than a bad download: the panel refuses to give
        // the address. The forced refresh still falls back to the cached node.
        f.panel.reply("GET", "/user/getSubscribe", f.panel.fail(QStringLiteral("服务器错误")));
        QCOMPARE(names(tst::await(f.service().fetchNodes(true))), QStringList {"Old"});
    }

    // A subscribe_url of null is downloaded as the text "null": three failures, 1 s and 2 s apart.
    void nullSubscriptionUrl()
    {
        Fixture f;
        f.panel.reply("GET", "/user/getSubscribe", f.panel.ok(Json {{"subscribe_url", nullptr}}));
        tst::LogCapture log;
        const QString message = failureOf(f.service().fetchNodes());
        QVERIFY2(message.startsWith(l10n::trf(u"获取节点失败：{e}", {{"e", QStringLiteral("Exception: ")}})),
            qPrintable(message));
        // The reason at the end comes from the network layer, so only the first ten characters of
        // the retry text are compared.
        QVERIFY2(message.contains(retriedText(QString()).left(10)), qPrintable(message));
        // Three attempts have two gaps. There is no pause after the last failure, since nothing
        // follows it.
        QCOMPARE(f.waits, (QList<std::chrono::milliseconds> {1000ms, 2000ms}));
        QVERIFY(log.contains(QStringLiteral("[SubscriptionService] Download attempt 3 failed: ")));
    }

    void noSubscriptionUrl()
    {
        Fixture f;
        // The field is absent here, not null. That case has its own user text and is reported at
        // once, without the download attempts that a null address goes through.
        f.panel.reply("GET", "/user/getSubscribe", f.panel.ok(Json {{"token", "x"}}));
        tst::LogCapture log;
        const QString message = failureOf(f.service().fetchNodes());
        QCOMPARE(message,
            l10n::trf(
                u"获取节点失败：{e}", {{"e", QStringLiteral("Exception: ") + l10n::tr(u"接口返回中没有订阅链接")}}));
        QVERIFY(log.contains(QStringLiteral("[SubscriptionService] Invalid data format")));
        QVERIFY(log.contains(QStringLiteral("[SubscriptionService] Error fetching subscription URL: Exception: ")));
    }

    void panelFailureIsWrapped()
    {
        Fixture f;
        f.panel.account.signedIn = false;
        const QString message = failureOf(f.service().fetchNodes());
        // An empty reason leaves just the fixed beginning of the text, so the test accepts
        // whatever the panel layer says after it.
        QVERIFY2(message.startsWith(l10n::trf(u"获取节点失败：{e}", {{"e", QString()}})), qPrintable(message));
        // Without an address there is nothing to download, so the retry loop is not entered.
        QCOMPARE(f.panel.count("GET", "/client/subscribe"), 0);
    }

    void shareLinkUrlIsTheContent()
    {
        Fixture f;
        const QString link = QStringLiteral("vless://u@direct.example.com:443#Direct");
        // The address is itself a node link. It is parsed as the list, and no request goes out for
        // it.
        f.panel.reply("GET", "/user/getSubscribe", f.panel.ok(Json {{"subscribe_url", link.toStdString()}}));
        QCOMPARE(names(tst::await(f.service().fetchNodes())), QStringList {"Direct"});
        QCOMPARE(f.panel.count("GET", "/client/subscribe"), 0);
    }

    void relativeRedirectIsFollowed()
    {
        Fixture f;
        // Resolved against /a, the surplus ".." stops at the root, so the next request goes to
        // /b/c with x=1. The handler there echoes the value, which proves that the query survived
        // the redirect.
        f.serve(QStringLiteral("/a"),
            [](const PanelRequest&) { return PanelReply::empty(302).withHeader("Location", "../b/c?x=1"); });
        f.serve(QStringLiteral("/b/c"), [](const PanelRequest& r) {
            return PanelReply::text(200, "body " + r.queryValue(QStringLiteral("x")).toUtf8());
        });
        QCOMPARE(tst::await(f.service().downloadSubscription(f.url(QStringLiteral("/a")))), QStringLiteral("body 1"));
        // Following a redirect is part of the same attempt and causes no pause.
        QVERIFY(f.waits.isEmpty());
    }

    // Five redirects in a row: the fifth answer stands, three times over.
    void fiveRedirectsAtMost()
    {
        Fixture f;
        f.serve(QStringLiteral("/loop"),
            [](const PanelRequest&) { return PanelReply::empty(301).withHeader("Location", "/loop"); });
        QCOMPARE(failureOf(f.service().downloadSubscription(f.url(QStringLiteral("/loop")))),
            retriedText(QStringLiteral("Exception: ") + httpText(301)));
        // Each attempt makes five requests and takes the fifth 301 as its final answer. Three
        // attempts of five requests give 15.
        QCOMPARE(f.panel.requestsTo(QStringLiteral("/loop")).size(), 15);
    }

    void badAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("inner");
        // A null byte array means that the header is not sent at all, while the single space in
        // the next row sends a header with nothing useful in it. Both must end in the same
        // redirect error.
        QTest::newRow("302 without Location") << 302 << QByteArray() << l10n::tr(u"订阅链接重定向异常");
        QTest::newRow("302 with empty Location") << 302 << QByteArray(" ") << l10n::tr(u"订阅链接重定向异常");
        QTest::newRow("302 to another scheme")
            << 302 << QByteArray("file:///etc/passwd") << l10n::tr(u"订阅链接重定向异常");
        QTest::newRow("204") << 204 << QByteArray() << httpText(204);
        // A partial answer is refused although it carries a body and has a 2xx status. Otherwise a
        // cut-off list could be taken for the complete one.
        QTest::newRow("206") << 206 << QByteArray() << httpText(206);
        QTest::newRow("404") << 404 << QByteArray() << httpText(404);
    }

    void badAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(QString, inner);
        Fixture f;
        // The handler captures the row's values by reference. They are declared before the
        // fixture, so they are still alive when it and its handlers go.
        f.serve(QStringLiteral("/sub"), [&](const PanelRequest&) {
            PanelReply reply = PanelReply::raw(status, status == 206 ? "part" : "", "text/plain");
            return location.isNull() ? reply : reply.withHeader("Location", location);
        });
        tst::LogCapture log;
        QCOMPARE(failureOf(f.service().downloadSubscription(f.url(QStringLiteral("/sub")))),
            retriedText(QStringLiteral("Exception: ") + inner));
        // A broken redirect is retried like any other failure, which makes three requests to the
        // same path.
        QCOMPARE(f.panel.requestsTo(QStringLiteral("/sub")).size(), 3);
        QVERIFY(log.contains(QStringLiteral("[SubscriptionService] Download attempt 1 failed: Exception: ") + inner));
    }

    void retryThenSuccess()
    {
        Fixture f;
        // The two scripted errors are used up by the first two attempts. The third gets the
        // panel's normal bundle, so the fetch succeeds after pauses of one and two seconds.
        f.panel.script("GET", "/client/subscribe", {PanelReply::empty(500), PanelReply::empty(503)});
        QCOMPARE(names(tst::await(f.service().fetchNodes())), (QStringList {"香港 01", "日本 02"}));
        QCOMPARE(f.waits, (QList<std::chrono::milliseconds> {1000ms, 2000ms}));
    }

    // A silent server ends each attempt at its limit instead of hanging the refresh for ever.
    void silentServerTimesOut()
    {
        Fixture f;
        f.serve(QStringLiteral("/silent"), [](const PanelRequest&) { return PanelReply::hang(); });
        // The limit applies to each attempt, so the three attempts take roughly 450 ms of real
        // time together.
        const QString message = failureOf(f.service(150ms).downloadSubscription(f.url(QStringLiteral("/silent"))));
        QCOMPARE(message, retriedText(QStringLiteral("TimeoutException: Future not completed")));
    }

    void charsets_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text"); // empty: the attempt fails
        // Six bytes: three for the first character, one for the space and two for the accented
        // letter. Read as Latin-1 they become six characters, so a wrong choice of charset shows
        // in the comparison.
        const QByteArray utf8 = QStringLiteral("名 é").toUtf8();
        QTest::newRow("no Content-Type: Latin-1") << QByteArray() << utf8 << QString::fromLatin1(utf8);
        QTest::newRow("no charset: Latin-1") << QByteArray("text/plain") << utf8 << QString::fromLatin1(utf8);
        QTest::newRow("utf-8") << QByteArray("text/plain; charset=utf-8") << utf8 << QStringLiteral("名 é");
        QTest::newRow("UTF-8 quoted") << QByteArray("text/plain;charset=\"UTF-8\"") << utf8 << QStringLiteral("名 é");
        // The byte 0xFF cannot occur in UTF-8. A declared charset is applied strictly, so the body
        // is refused and no replacement character is put in.
        QTest::newRow("utf-8 with a bad byte")
            << QByteArray("text/plain; charset=utf-8") << QByteArray("a\xff") << QString();
        QTest::newRow("us-ascii") << QByteArray("text/plain; charset=US-ASCII") << QByteArray("abc")
                                  << QStringLiteral("abc");
        QTest::newRow("us-ascii with é") << QByteArray("text/plain; charset=us-ascii") << QByteArray("caf\xe9")
                                         << QString();
        // An unknown charset is treated like a missing one, and the byte 0xE9 becomes the accented
        // letter. Latin-1 maps every byte to a character, so this fallback cannot fail.
        QTest::newRow("unknown charset: Latin-1")
            << QByteArray("text/plain; charset=gbk") << QByteArray("\xe9") << QStringLiteral("é");
    }

    void charsets()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // An empty expected text marks a row that must fail, which is why no row can use it to
        // expect an empty body.
        if (!text.isEmpty()) {
            QCOMPARE(SubscriptionService::decodeBody(body, contentType), text);
            return;
        }
        // The screens get a user text; the detail is only in the log.
        tst::LogCapture log;
        try {
            (void)SubscriptionService::decodeBody(body, contentType);
            QFAIL("decoded");
        } catch (const FormatError& e) {
            QCOMPARE(e.message(), l10n::tr(u"服务器返回的数据无法识别"));
        }
        // Exactly one line is logged per refused body, so the detail is neither lost nor repeated.
        QCOMPARE(log.lines().filter("[Subscription] Invalid").size(), 1);
    }

    void charsetOverTheWire()
    {
        Fixture f;
        // Both paths send the same three bytes and differ in the Content-Type header alone. The
        // different results show that the header of the real answer reaches the decoder.
        f.serve(QStringLiteral("/plain"),
            [](const PanelRequest&) { return PanelReply::raw(200, QStringLiteral("名").toUtf8(), {}); });
        f.serve(QStringLiteral("/utf8"), [](const PanelRequest&) {
            return PanelReply::raw(200, QStringLiteral("名").toUtf8(), "text/plain; charset=utf-8");
        });
        SubscriptionService service = f.service();
        QCOMPARE(tst::await(service.downloadSubscription(f.url(QStringLiteral("/plain")))),
            QString::fromLatin1(QStringLiteral("名").toUtf8()));
        QCOMPARE(tst::await(service.downloadSubscription(f.url(QStringLiteral("/utf8")))), QStringLiteral("名"));
    }

    void redirectTargets_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("next"); // empty: refused
        // The reference replaces the last path segment and the query, so /a/b?t=1 becomes
        // /a/c?t=2.
        QTest::newRow("relative") << "https://s.example.com/a/b?t=1" << QByteArray("c?t=2")
                                  << "https://s.example.com/a/c?t=2";
        QTest::newRow("absolute path") << "http://s.example.com/a/b" << QByteArray("/x") << "http://s.example.com/x";
        QTest::newRow("https to https") << "https://a.example.com/" << QByteArray("https://b.example.com/s")
                                        << "https://b.example.com/s";
        QTest::newRow("http to https") << "http://a.example.com/" << QByteArray("https://b.example.com/")
                                       << "https://b.example.com/";
        // A step from https down to http is refused because the rest of the download would travel
        // unencrypted. The opposite step is allowed.
        QTest::newRow("https to http refused") << "https://a.example.com/" << QByteArray("http://b.example.com/") << "";
        QTest::newRow("scheme-relative downgrade keeps https")
            << "https://a.example.com/" << QByteArray("//b.example.com/s") << "https://b.example.com/s";
        QTest::newRow("ftp refused") << "http://a.example.com/" << QByteArray("ftp://b.example.com/") << "";
        QTest::newRow("missing refused") << "http://a.example.com/" << QByteArray() << "";
    }

    void redirectTargets()
    {
        QFETCH(QString, current);
        QFETCH(QByteArray, location);
        QFETCH(QString, next);
        // A refused target is reported by an exception and not by an empty URL, so a caller cannot
        // go on with it by mistake.
        if (next.isEmpty())
            QVERIFY_THROWS_EXCEPTION(PlainException, SubscriptionService::redirectTarget(QUrl(current), location));
        else
            QCOMPARE(SubscriptionService::redirectTarget(QUrl(current), location).toString(), next);
    }

    void parseNodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("YAML list") << "port: 7890\nproxies:\n  - {name: Y, type: ss, server: h, port: 1}\n"
                                   << QStringList {"Y"};
        // A line that starts with # is a comment in YAML, so the start of the text alone does not
        // tell the two formats apart. The link after it must still be found.
        QTest::newRow("# text that is not YAML") << "# nodes\nvless://u@h:1#A\n" << QStringList {"A"};
        // The text "port:" stands inside a link name here. It must not make the parser take the
        // links for a Clash list.
        QTest::newRow("links that mention port:")
            << "vless://u@h:1#port:%201\ntrojan://p@h:2#B" << QStringList {"port: 1", "B"};
        // The information words are matched without regard to case, so upper-case and capitalised
        // names are dropped too, and one real node is left.
        QTest::newRow("info nodes in any case") << "vless://u@h:1#A\nvless://u@h:1#EXPIRE%202030\nvless://"
                                                   "u@h:1#%E5%AE%98%E7%BD%91\nvless://u@h:1#Traffic%20left"
                                                << QStringList {"A"};
        QTest::newRow("blank") << " \n " << QStringList {};
    }

    void parseNodes()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        // The fetched column is called names as well and hides the helper, so the call needs the
        // leading colons.
        QCOMPARE(::names(SubscriptionService::parseNodes(text)), names);
    }

    void signOutClearsTheCache()
    {
        Fixture f;
        tst::await(f.service().fetchNodes());
        QVERIFY(QFile::exists(SubscriptionService::cachePath()));
        // The sign-out goes through a separate ApiConfig object that has no link to the service.
        // The cache goes all the same, so the next account cannot see these nodes.
        tst::await(ApiConfig().clearAuth());
        QVERIFY(!QFile::exists(SubscriptionService::cachePath()));
    }

    // The cache file is parsed once per change: every service gets the same nodes until the file
    // is saved anew, changed by anything else, or removed at sign-out.
    void cacheIsParsedOncePerChange()
    {
        Fixture f;
        const QString path = SubscriptionService::cachePath();
        QVERIFY(tst::writeFile(path, "vless://u@old.example.com:1#Old"));
        const ServerNodeList first = tst::await(f.service().fetchNodes());
        const ServerNodeList again = tst::await(f.service().fetchNodes());
        QCOMPARE(names(again), QStringList {"Old"});
        // Equal addresses prove that the second service got the same node object and did not parse
        // the file again. The first list is still held, so its address cannot have been reused.
        QCOMPARE(again.first().get(), first.first().get());

        // Same size, other text, a later time stamp.
        QVERIFY(tst::writeFile(path, "vless://u@old.example.com:1#New"));
        QFile touched(path);
        // Setting a file time needs an open file, and ReadWrite opens it without emptying it. The
        // five seconds make the new time differ even where time stamps are coarse.
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        touched.close();
        const ServerNodeList changed = tst::await(f.service().fetchNodes());
        QCOMPARE(names(changed), QStringList {"New"});
        QVERIFY(changed.first().get() != first.first().get());

        // A download's own list is the one kept.
        const ServerNodeList downloaded = tst::await(f.service().fetchNodes(true));
        QCOMPARE(names(downloaded), (QStringList {"香港 01", "日本 02"}));
        const ServerNodeList afterDownload = tst::await(f.service().fetchNodes());
        QCOMPARE(afterDownload.first().get(), downloaded.first().get());

        // Signed out: nothing of the list is left, even for a file that looks like the old one.
        const QFileInfo kept(path);
        // The time is taken before the sign-out deletes the file, so that it can be given to the
        // lookalike below.
        const QDateTime keptTime = kept.lastModified();
        tst::await(ApiConfig().clearAuth());
        QVERIFY(!QFile::exists(path));
        QByteArray lookalike = "vless://u@other.example.com:1#Other";
        // Spaces bring the text to the size of the earlier cache, which is longer than this one
        // link. Size and time then both match, and only a list that was dropped at sign-out
        // explains why the new name appears.
        lookalike += QByteArray(kept.size() - lookalike.size(), ' ');
        QVERIFY(tst::writeFile(path, lookalike));
        QFile same(path);
        QVERIFY(same.open(QIODevice::ReadWrite));
        QVERIFY(same.setFileTime(keptTime, QFileDevice::FileModificationTime));
        same.close();
        QCOMPARE(names(tst::await(f.service().fetchNodes())), QStringList {"Other"});
    }

    // Neither the subscription address (its token) nor a credential reaches a console line or a
    // user text.
    void tokenStaysOutOfTexts()
    {
        Fixture f;
        const QString token = f.panel.account.token;
        // The failing answer is the download, whose address contains the token, so an error text
        // that quoted the address would be caught here.
        f.panel.reply("GET", "/client/subscribe", PanelReply::empty(503));
        tst::LogCapture log;
        const QString message = failureOf(f.service().fetchNodes());
        QVERIFY(!message.contains(token));
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(token), qPrintable(line));
        // Shows that the failure really was logged. Without it, the search for the token would
        // also pass on an empty log.
        QVERIFY(log.contains(QStringLiteral("Download attempt 1 failed: Exception: ") + httpText(503)));
    }
};

// The tests need an event loop for the network but no display, so the main function creates a core
// application. The moc file is included below because the test class is declared in a source file,
// not in a header.
QTEST_GUILESS_MAIN(TestSubscriptionService)
#include "tst_subscription_service.moc"
