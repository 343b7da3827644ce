// The demo behind scripts/run keeps to the machine and answers as a panel does: every link it gives
// (or that the program builds from what it gives) is one of its own pages on 127.0.0.1; a coupon it
// does not know is refused; a top-up costs what its amount is worth and is credited once paid; the
// ledger and the purchase history tell the session's story, dated today; a new address signs in as
// itself.
#include "core/service_endpoints.h"
#include "demo/demo_service.h"
#include "panel/client_links_service.h"
#include "panel/crisp_service.h"
#include "panel/finance_api.h"
#include "panel/remote_config_service.h"
#include "panel/v2board_api_exception.h"
#include "support/panel_session.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The demo and the program's panel client aimed at it as scripts/launch aims it (the local origin),
// signed in as the demo account.
struct Demo {
    Demo()
    {
        local.origin = demo.origin();
        session.folders().provide([this](AppRoot::Provided& p) { p.localOrigin = &local; });
        ApiConfig::forgetCaches();
        const SignInResult signedIn
            = tst::await(session.api().loginByAccount(DemoService::email, DemoService::password));
        session.storeSignIn(signedIn.token(), signedIn.authData());
    }
    QTemporaryDir folder;
    QTemporaryDir rules;
    DemoService demo {folder.path(), rules.path()};
    LocalOrigin local;
    tst::PanelSession session {demo.origin()};
};

// The page at `url` answers 200 with the demo's HTML.
void servedByTheDemo(const QString& url)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> page(network.get(QNetworkRequest(QUrl(url))));
    QTRY_VERIFY_WITH_TIMEOUT(page->isFinished(), 10000);
    QVERIFY2(page->error() == QNetworkReply::NoError, qPrintable(url));
    QVERIFY2(page->readAll().contains("<h1>"), qPrintable(url));
}

bool today(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).date() == QDate::currentDate();
}

} // namespace

class TestDemoPanel : public QObject {
    Q_OBJECT

private slots:
    void everyLinkIsADemoPage();
    void anUnknownCouponIsRefused_data();
    void anUnknownCouponIsRefused();
    void aTopUpCostsItsAmountAndIsCreditedOncePaid_data();
    void aTopUpCostsItsAmountAndIsCreditedOncePaid();
    void theRecordsTellTheSession();
    void aNewAddressSignsInAsItself();
};

void TestDemoPanel::everyLinkIsADemoPage()
{
    Demo d;
    const QString origin = d.demo.origin();
    const V2BoardApi api = d.session.api();
    QStringList links;

    // The edition's video page and the announcement, as the program reads them.
    ClientLinksService& clientLinks = ClientLinksService::instance();
    QVERIFY(tst::await(clientLinks.refresh()));
    const ClientLinks known = tst::await(clientLinks.cached());
    QVERIFY(known.videoUrl && known.announcementUrl);
    links << *known.videoUrl << *known.announcementUrl;
    // The video page the program falls back on with a local origin.
    links << ClientLinksService::defaultVideoUrl();
    // The support chat, which the program builds from the remote configuration's id.
    RemoteConfigService config(QStringList {origin + QStringLiteral("/config.json")});
    const QString chatId = tst::await(config.getCrispWebsiteId()).value_or(QString());
    QCOMPARE(chatId, QString::fromLatin1(DemoService::supportChatId));
    links
        << CrispService::chatUrl(chatId, "88", "2027-01-01", "基础套餐", "0 B", DemoService::email, "demo").toString();
    // The Telegram sign-in's link.
    links << tst::await(api.createTelegramLoginSession(QStringLiteral("windows"))).botUrl();
    // The payment pages of an order and of a top-up.
    const QString tradeNo = tst::await(api.saveOrder(2, QStringLiteral("month_price")));
    links << tst::await(api.checkoutOrder(tradeNo, 2)).paymentUrl().value_or(QString());
    const FinanceApi finance;
    links << tst::await(finance.createDeposit(QStringLiteral("50"))).payment_url().value_or(QString());

    for (const QString& link : links) {
        const QUrl url(link);
        QVERIFY2(url.host() == u"127.0.0.1", qPrintable(link));
        QVERIFY2(link.startsWith(origin + u'/'), qPrintable(link));
        servedByTheDemo(link);
    }
    // What the panel names besides: the subscription and the remote configuration's domains.
    QVERIFY(tst::await(api.getUserSubscribe()).subscribeUrl()->startsWith(origin + u'/'));
    const std::optional<RemoteConfig> document = tst::await(config.fetchConfig());
    QVERIFY(document);
    QVERIFY(!document->domains().isEmpty());
    for (const QString& domain : document->domains())
        QCOMPARE(domain, origin);
}

void TestDemoPanel::anUnknownCouponIsRefused_data()
{
    QTest::addColumn<QString>("coupon");
    QTest::addColumn<qint64>("due"); // -1: refused
    QTest::newRow("none") << QString() << qint64(1500);
    QTest::newRow("unknown") << QStringLiteral("NOSUCHCODE") << qint64(-1);
    QTest::newRow("a fifth off") << QStringLiteral("SPRING20") << qint64(1200);
    QTest::newRow("free") << QStringLiteral("FREE") << qint64(0);
}

void TestDemoPanel::anUnknownCouponIsRefused()
{
    QFETCH(QString, coupon);
    QFETCH(qint64, due);
    Demo d;
    const V2BoardApi api = d.session.api();
    const qsizetype before = tst::await(api.fetchOrders()).size();
    try {
        const QString tradeNo = tst::await(api.saveOrder(1, QStringLiteral("month_price"), coupon));
        QVERIFY(due >= 0);
        const auto orders = tst::await(api.fetchOrders());
        QCOMPARE(orders.first().trade_no(), tradeNo);
        QCOMPARE(orders.first().totalAmount(), due);
    } catch (const V2BoardApiException& e) {
        QCOMPARE(due, qint64(-1));
        QCOMPARE(e.message(), QStringLiteral("优惠券无效"));
        // No order was made at the full price.
        QCOMPARE(tst::await(api.fetchOrders()).size(), before);
    }
}

void TestDemoPanel::aTopUpCostsItsAmountAndIsCreditedOncePaid_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("usdt");
    QTest::newRow("50") << "50" << qint64(5000) << "7.05";
    QTest::newRow("12.5") << "12.5" << qint64(1250) << "1.76";
    QTest::newRow("1000") << "1000" << qint64(100000) << "141.00";
}

void TestDemoPanel::aTopUpCostsItsAmountAndIsCreditedOncePaid()
{
    QFETCH(QString, amount);
    QFETCH(qint64, fen);
    QFETCH(QString, usdt);
    Demo d;
    const V2BoardApi api = d.session.api();
    const FinanceApi finance;
    const qint64 before = tst::await(api.getUserInfo()).balance();
    const DepositOrder made = tst::await(finance.createDeposit(amount));
    QCOMPARE(made.amount(), fen);
    QCOMPARE(made.usdt_amount(), std::optional<QString>(usdt));
    // As long as the finance page's footnote says: about ten minutes.
    QCOMPARE(made.expire_at() - made.created_at(), qint64(600));

    // Opening its payment page pays it, once.
    servedByTheDemo(*made.payment_url());
    QCOMPARE(tst::await(finance.checkDeposit(made.trade_no())).status(), qint64(1));
    servedByTheDemo(*made.payment_url());
    QCOMPARE(tst::await(api.getUserInfo()).balance(), before + fen);
    const auto ledger = tst::await(finance.ledger()).items();
    QCOMPARE(ledger.first().type(), QStringLiteral("deposit"));
    QCOMPARE(ledger.first().amount(), fen);
    QVERIFY(today(ledger.first().created_at()));
    QCOMPARE(std::count_if(ledger.begin(), ledger.end(), [&](const LedgerRecord& r) { return r.amount() == fen; }), 1);
}

void TestDemoPanel::theRecordsTellTheSession()
{
    Demo d;
    const V2BoardApi api = d.session.api();
    const FinanceApi finance;
    // At the start: the year of the basic plan bought today, which the expiry agrees with.
    auto purchases = tst::await(finance.consumes()).items();
    QCOMPARE(purchases.size(), 1);
    QVERIFY(today(purchases.first().created_at()));
    const QDate expiry = QDateTime::fromSecsSinceEpoch(*tst::await(api.getUserSubscribe()).expiredAt()).date();
    QCOMPARE(expiry, QDate::currentDate().addYears(1));
    const auto startLedger = tst::await(finance.ledger()).items();
    QVERIFY(!startLedger.isEmpty());
    for (const LedgerRecord& r : startLedger)
        QVERIFY(today(r.created_at()));

    // A plan paid on the demo's payment page joins the purchase history; commission moved to the
    // balance joins the ledger.
    const QString tradeNo = tst::await(api.saveOrder(2, QStringLiteral("month_price")));
    servedByTheDemo(*tst::await(api.checkoutOrder(tradeNo, 2)).paymentUrl());
    purchases = tst::await(finance.consumes()).items();
    QCOMPARE(purchases.size(), 2);
    QCOMPARE(purchases.first().planName(), QStringLiteral("高级套餐"));
    QCOMPARE(purchases.first().paidAmount(), qint64(3000));
    QVERIFY(today(purchases.first().created_at()));
    tst::await(finance.transferCommission(1000));
    const auto ledger = tst::await(finance.ledger()).items();
    QCOMPARE(ledger.first().type(), QStringLiteral("commission_transfer"));
    QCOMPARE(ledger.first().amount(), qint64(-1000));
    QVERIFY(today(ledger.first().created_at()));
}

void TestDemoPanel::aNewAddressSignsInAsItself()
{
    Demo d;
    const QString address = QStringLiteral("someone.new@quorvi.test");
    const SignInResult registered
        = tst::await(d.session.api().registerAccount(address, QStringLiteral("new-pass-123"), "123456", QString()));
    QVERIFY(registered.signsIn());
    d.session.storeSignIn(registered.token(), registered.authData());
    const V2BoardApi api = d.session.api();
    QCOMPARE(tst::await(api.getUserInfo()).email(), address);
    QCOMPARE(tst::await(api.getUserInfo()).balance(), qint64(0));
    QVERIFY(tst::await(FinanceApi().ledger()).items().isEmpty());
    // The address it registered signs in again with its own password.
    const SignInResult again = tst::await(api.loginByAccount(address, QStringLiteral("new-pass-123")));
    QVERIFY(again.signsIn());
}

QTEST_MAIN(TestDemoPanel)
#include "tst_demo_panel.moc"
