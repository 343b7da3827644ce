// Documents nested far deeper than any real one, with one more member after the deep value (the
// order-keeping object then grows, and copies what it holds). Every reader of outside or stored
// JSON refuses them as it refuses any malformed document, without running out of stack.

#include "core/build_settings.h"
#include "core/errors.h"
#include "core/json.h"
#include "engine/clash_yaml.h"
#include "engine/server_node.h"
#include "l10n/tr.h"
#include "panel/config_encryption.h"
#include "panel/login_panel_service.h"
#include "panel/remote_config_service.h"
#include "panel/v2board_api.h"
#include "platform/preferences.h"
#include "routing/routing_account.h"
#include "routing/routing_settings.h"
#include "routing/routing_sync_state.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QTest>

using tst::FakePanel;
using tst::PanelReply;

namespace {

// Both shapes use this depth. Code that recursed once per level would need 200,000 stack frames,
// so a reader has to stop at a limit of its own.
constexpr int kDeep = 200'000;

// {"a":<value nested `depth` levels>,"b":1}, the nesting made of lists or of objects.
QByteArray deepDocument(const QString& shape, int depth)
{
    // For depth 2, lists give {"a":[[]],"b":1} and objects give {"a":{"a":{"a":1}},"b":1}. The
    // brackets always balance, so depth is the only ground for refusing the document.
    QByteArray inner;
    if (shape == u"lists") {
        inner = QByteArray(depth, '[') + QByteArray(depth, ']');
    } else {
        // Each level takes five bytes to open and one to close, and the innermost digit adds one:
        // 1,200,001 bytes at kDeep. The cast widens the depth before the multiplication.
        inner.reserve(qsizetype(depth) * 6 + 1);
        for (int i = 0; i < depth; ++i)
            inner += R"({"a":)";
        inner += '1';
        inner += QByteArray(depth, '}');
    }
    return R"({"a":)" + inner + R"(,"b":1})";
}

QString scrambled(const QByteArray& plain)
{
    // XOR with the repeating key is its own inverse, so a reader that applies the same key after
    // decoding Base64 gets the plain bytes back. The index wraps at the key's length, so the key
    // must not be empty.
    const QByteArray key = buildsettings::remoteConfigScramblerKey.toUtf8();
    QByteArray bytes = plain;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ key[i % key.size()]);
    return QString::fromLatin1(bytes.toBase64());
}

// What the reader named `entry` makes of `document`, in words the rows compare.
QString outcome(const QString& entry, const QByteArray& document)
{
    const QString text = QString::fromUtf8(document);
    if (entry == u"json reader")
        return json::parse(QByteArrayView(document)) ? QStringLiteral("read") : QStringLiteral("refused");

    if (entry == u"panel answer" || entry == u"panel error answer") {
        // The panel is declared before the session that refers to it, so it is destroyed after it.
        // The other branches that use a fake host keep the same order.
        FakePanel panel;
        tst::PanelSession session(panel);
        const int status = entry == u"panel answer" ? 200 : 500;
        panel.reply("GET", "/user/info", PanelReply::text(status, document, "application/json"));
        try {
            // An answer that is no JSON document is handed on as text, like any unparsable one.
            const Json answer = tst::await(session.api().get(QStringLiteral("/user/info")));
            const Json* data = json::member(answer, "data");
            // A parsed document would have the two members "a" and "b". Text handed on has exactly
            // one, a string under "data", so the two cases cannot be confused. The 500 answer is
            // expected to leave through the catch instead.
            return answer.size() == 1 && data && data->is_string() ? QStringLiteral("text") : QStringLiteral("read");
        } catch (const Error& e) {
            return e.message();
        }
    }
    if (entry == u"sign-in page panel data" || entry == u"order check") {
        FakePanel panel;
        tst::PanelSession session(panel, entry == u"order check");
        panel.reply("GET", entry == u"order check" ? "/user/order/check" : "/guest/clientLinks/loginPanel",
            PanelReply::text(200, document, "application/json"));
        if (entry == u"order check") {
            const OrderCheck check = tst::await(session.api().checkOrder(QStringLiteral("T1")));
            // An unreadable answer must settle the order neither way: taking it as paid or as
            // cancelled would end the order on no evidence.
            return check.paid() || check.cancelled() ? QStringLiteral("settled") : QStringLiteral("open");
        }
        const bool read = tst::await(LoginPanelService::refresh()).has_value();
        // Refusal has two halves: nothing is returned, and nothing is left in the cache. Checking
        // the result alone would miss a bad document stored for a later read.
        const bool stored = Preferences::instance().contains(QString::fromLatin1(LoginPanelService::cacheKey));
        return read || stored ? QStringLiteral("read") : QStringLiteral("refused");
    }
    if (entry == u"remote configuration" || entry == u"scrambled remote configuration") {
        tst::TempFolders folders;
        FakePanel host;
        // Base64 output is plain ASCII, so the trip through QString and back to bytes loses
        // nothing.
        const QByteArray body = entry == u"remote configuration" ? document : scrambled(document).toLatin1();
        host.onPath("GET", "/config.json", [body](const tst::PanelRequest&) { return PanelReply::text(200, body); });
        RemoteConfigService service({host.origin() + "/config.json"});
        const bool read = tst::await(service.fetchConfig()).has_value();
        const bool stored = Preferences::instance().contains(RemoteConfigService::cacheKey);
        return read || stored ? QStringLiteral("read") : QStringLiteral("refused");
    }
    if (entry == u"cached remote configuration") {
        // The document cannot be fetched; the cached one is the fallback, and is refused too.
        tst::TempFolders folders;
        FakePanel host;
        host.onPath("GET", "/config.json", [](const tst::PanelRequest&) { return PanelReply::empty(500); });
        // The cache is filled before the fetch, since the service turns to it once the host has
        // answered 500.
        Preferences::instance().setString(RemoteConfigService::cacheKey, text);
        RemoteConfigService service({host.origin() + "/config.json"});
        return tst::await(service.fetchConfig()) ? QStringLiteral("read") : QStringLiteral("refused");
    }
    if (entry == u"preferences file") {
        tst::TempFolders folders;
        const QString path = QDir(folders.appSupport()).filePath(QString::fromLatin1(Preferences::fileName));
        // A failed setup gets a word of its own, which no row expects, so it shows up as a failure
        // and is not taken for a refusal.
        if (!tst::writeFile(path, document))
            return QStringLiteral("not written");
        Preferences prefs(folders.appSupport());
        // The file must survive byte for byte under the .corrupt name. An empty set of keys alone
        // would also fit a file that was simply deleted.
        const bool kept = tst::readFile(path + QStringLiteral(".corrupt")) == document;
        return prefs.keys().isEmpty() && kept ? QStringLiteral("moved aside") : QStringLiteral("read");
    }
    if (entry == u"routing settings")
        return RoutingSettings::tryDecode(text) ? QStringLiteral("read") : QStringLiteral("refused");
    if (entry == u"routing account stash")
        return RoutingAccount::Stash::decode(text).settings ? QStringLiteral("read") : QStringLiteral("refused");
    // This decoder returns a plain snapshot with no separate sign of failure, so empty switches
    // stand for refusal. The sync answer below is judged the same way, by an empty object.
    if (entry == u"sync snapshot")
        return SyncSnapshot::decode(text).switches.isEmpty() ? QStringLiteral("refused") : QStringLiteral("read");
    if (entry == u"sync answer")
        return SyncAnswer::answerObject(document).empty() ? QStringLiteral("refused") : QStringLiteral("read");
    if (entry == u"vmess link") {
        try {
            ServerNode::fromVmess(QString::fromLatin1("vmess://" + document.toBase64()));
            return QStringLiteral("read");
        } catch (const Error& e) {
            return e.message();
        }
    }
    // The JSON sits in a single-quoted YAML string and contains no single quote, so it needs no
    // escaping. To the YAML reader it is one flat scalar, and its depth matters only when that
    // string is read as JSON.
    if (entry == u"clash json entry") {
        // The deep entry gives no node; the one after it still does.
        const QString yaml = QStringLiteral("proxies:\n  - '%1'\n  - {name: b, type: ss, server: h, port: 1, "
                                            "cipher: aes-128-gcm, password: p}\n")
                                 .arg(text);
        const ServerNodeList nodes = ClashYaml::parse(yaml);
        return nodes.size() == 1 && nodes.front()->name() == u"b" ? QStringLiteral("skipped") : QStringLiteral("read");
    }
    // A misspelt entry name ends here and matches no expected word, so its row fails instead of
    // passing unnoticed.
    return QStringLiteral("unknown entry");
}

} // namespace

class TestDeepDocuments : public QObject {
    Q_OBJECT

private slots:
    void deepDocumentIsRefused_data();
    void deepDocumentIsRefused();
    void ordinaryNestingIsRead_data();
    void ordinaryNestingIsRead();
    void deepYamlIsRefused_data();
    void deepYamlIsRefused();
};

void TestDeepDocuments::deepDocumentIsRefused_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("expected");

    const QString vmessError = QStringLiteral("解析 VMess 链接失败：Invalid JSON");
    // The names must match the ones outcome() compares with. Each expected text is what that
    // reader gives for a malformed document, so the words differ from row to row.
    const struct {
        const char* entry;
        QString expected;
    } entries[] = {
        {"json reader", "refused"},
        {"panel answer", "text"},
        {"panel error answer", l10n::tr(u"服务器繁忙，请稍后重试")},
        {"sign-in page panel data", "refused"},
        {"order check", "open"},
        {"remote configuration", "refused"},
        {"scrambled remote configuration", "refused"},
        {"cached remote configuration", "refused"},
        {"preferences file", "moved aside"},
        {"routing settings", "refused"},
        {"routing account stash", "refused"},
        {"sync snapshot", "refused"},
        {"sync answer", "refused"},
        {"vmess link", vmessError},
        {"clash json entry", "skipped"},
    };
    // Fifteen entries in two shapes make thirty rows, since a reader might guard lists and objects
    // in different places.
    for (const auto& e : entries)
        for (const char* shape : {"lists", "objects"})
            QTest::addRow("%s, %s", e.entry, shape)
                << QString::fromLatin1(e.entry) << QString::fromLatin1(shape) << e.expected;
}

void TestDeepDocuments::deepDocumentIsRefused()
{
    QFETCH(QString, entry);
    QFETCH(QString, shape);
    QFETCH(QString, expected);
    // The document is built here from its shape, so the table holds short names and not thirty
    // large texts.
    QCOMPARE(outcome(entry, deepDocument(shape, kDeep)), expected);
}

void TestDeepDocuments::ordinaryNestingIsRead_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("read");
    // The whole document is one level deeper than its "a" member.
    QTest::newRow("a few levels") << 8 << true;
    // With the outer braces this makes exactly json::maxDepth nested containers, the deepest
    // document still read. The next row adds one level and must fail, which pins the limit from
    // both sides.
    QTest::newRow("at the limit") << json::maxDepth - 1 << true;
    QTest::newRow("one past the limit") << json::maxDepth << false;
}

void TestDeepDocuments::ordinaryNestingIsRead()
{
    QFETCH(int, depth);
    QFETCH(bool, read);
    for (const QString& shape : {QStringLiteral("lists"), QStringLiteral("objects")}) {
        // Dumping must give back the same bytes. That works because deepDocument() writes no
        // blanks and puts "a" before "b", and it shows that no level is lost near the limit.
        const QByteArray document = deepDocument(shape, depth);
        const auto value = json::parse(QByteArrayView(document));
        QCOMPARE(value.has_value(), read);
        if (read)
            QCOMPARE(json::dumpBytes(*value), document);
    }
}

void TestDeepDocuments::deepYamlIsRefused_data()
{
    QTest::addColumn<QString>("yaml");
    // The brackets are balanced, so the list is well formed and only its depth can be refused.
    const QString flow = QString(kDeep, u'[') + QString(kDeep, u']');
    // Each "- " on the same line opens another list inside the one before, so this single line
    // holds 5,000 nested block lists without any brackets.
    QString block;
    for (int i = 0; i < 5000; ++i)
        block += QStringLiteral("- ");
    QTest::newRow("flow lists") << QStringLiteral("proxies:\n  - {name: a, x: %1}\n").arg(flow);
    QString maps;
    for (int i = 0; i < kDeep; ++i)
        maps += QStringLiteral("{a: ");
    // Each "{a: " opens one map, and the same number of braces closes them around the value 1.
    QTest::newRow("flow maps") << QStringLiteral("proxies:\n  - %1\n").arg(maps + u'1' + QString(kDeep, u'}'));
    QTest::newRow("block lists") << QStringLiteral("proxies:\n  - name: a\n    x:\n      %1x\n").arg(block);
}

void TestDeepDocuments::deepYamlIsRefused()
{
    QFETCH(QString, yaml);
    // Deep YAML fails the whole parse with an exception, unlike a deep JSON entry, which is
    // skipped while its neighbours are kept.
    QVERIFY_THROWS_EXCEPTION(ClashYaml::PastLimits, ClashYaml::parse(yaml));
}

QTEST_GUILESS_MAIN(TestDeepDocuments)
#include "tst_deep_documents.moc"
