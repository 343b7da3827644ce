// The demo behind scripts/run: the account the README names signs in through the program's
// first page and reaches the shell, also through Telegram; and where the program shows what the
// demo did (a paid plan, a new top-up, the commission, the support chat), it did it as a panel does.
#include "core/service_endpoints.h"
#include "demo/demo_service.h"
#include "l10n/locale_controller.h"
#include "main/signed_in_shell.h"
#include "panel/finance_api.h"
#include "panel/remote_config_service.h"
#include "platform/url_launcher.h"
#include "support/panel_session.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/finance/deposit_controller.h"
#include "ui/screens/signin/auth_gate.h"
#include "ui/screens/signin/telegram_login_panel.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/qr_code_view.h"

#include <QDateTime>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {
// The demo on loopback, in throwaway folders.
struct Demo {
    QTemporaryDir folder;
    QTemporaryDir rules;
    DemoService demo {folder.path(), rules.path()};
};

// The demo, and the program's panel client aimed at it and signed in as the demo account.
struct SignedInDemo : Demo {
    SignedInDemo()
    {
        const SignInResult signedIn
            = tst::await(session.api().loginByAccount(DemoService::email, DemoService::password));
        session.storeSignIn(signedIn.token(), signedIn.authData());
    }
    tst::PanelSession session {demo.origin()};
};

// The program's sign-in gate in English, in a shown window, aimed at the demo as scripts/launch
// aims it.
struct DemoGate : Demo {
    DemoGate()
    {
        local.origin = demo.origin();
        session.folders().provide([this](AppRoot::Provided& p) { p.localOrigin = &local; });
        tst::await(LocaleController::setCode(QStringLiteral("en")));
        gate = new AuthGate({.shell = createSignedInShell});
        (new QVBoxLayout(&window))->addWidget(gate);
        window.resize(1000, 720);
        window.show();
    }
    LocalOrigin local;
    tst::PanelSession session {demo.origin()};
    QWidget window;
    AuthGate* gate = nullptr;
};
} // namespace

class TestDemoSignIn : public QObject {
    Q_OBJECT

private slots:
    void demoAccountSignsIn();
    void telegramSignInCompletesByItself();
    void aPaidOrderAppliesItsPlan();
    void aNewTopUpCanStillBePaid();
    void commissionFiguresAgree();
    void supportChatHasAnId();
};

void TestDemoSignIn::demoAccountSignsIn()
{
    DemoGate d;
    AuthGate* gate = d.gate;
    tst::PanelSession& session = d.session;
    QTRY_VERIFY_WITH_TIMEOUT(gate->page() == AuthGate::Page::signIn, 10000);
    QWidget* screen = gate->currentPage();
    QTest::keyClicks(screen->findChild<TvField*>("login-identifier-field")->input(), DemoService::email);
    QTest::keyClicks(screen->findChild<TvField*>("login-password-field")->input(), DemoService::password);
    screen->findChild<ActionButton*>("login-submit")->activate();
    QTRY_COMPARE(gate->page(), AuthGate::Page::shell);
    QCOMPARE(session.secureStore().entries().isEmpty(), false);
}

void TestDemoSignIn::telegramSignInCompletesByItself()
{
    DemoGate d;
    AuthGate* gate = d.gate;
    tst::PanelSession& session = d.session;
    QTRY_VERIFY_WITH_TIMEOUT(gate->page() == AuthGate::Page::signIn, 10000);
    gate->currentPage()->findChild<TvTap*>("login-tab-telegram")->activate();
    auto* panel = gate->currentPage()->findChild<TelegramLoginPanel*>("tg-login-windows");
    QVERIFY(panel);
    QTRY_COMPARE_WITH_TIMEOUT(panel->controller()->state(), TgLoginState::pending, 10000);
    // A link the client takes, to a page of the demo, and no messenger link beside it.
    const QUrl link(panel->findChild<QrCodeView*>("tg-login-qr")->text());
    QVERIFY2(link.toString().startsWith(d.demo.origin() + QStringLiteral("/?start=")), qPrintable(link.toString()));
    QVERIFY(!panel->controller()->session()->appUri());
    // Nobody confirms anything: the demo approves the session, the polls see it, the shell opens.
    QTRY_VERIFY_WITH_TIMEOUT(gate->page() == AuthGate::Page::shell, 30000);
    QVERIFY(!session.secureStore().entries().isEmpty());
}

void TestDemoSignIn::aPaidOrderAppliesItsPlan()
{
    SignedInDemo d;
    const V2BoardApi api = d.session.api();
    const SubscribeInfo before = tst::await(api.getUserSubscribe());
    QCOMPARE(before.planName(), std::optional<QString>(QStringLiteral("基础套餐")));

    // Another plan, paid on the demo's payment page.
    const QString tradeNo = tst::await(api.saveOrder(2, QStringLiteral("month_price")));
    const CheckoutResult checkout = tst::await(api.checkoutOrder(tradeNo, 2));
    QVERIFY(checkout.paymentUrl());
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> page(network.get(QNetworkRequest(QUrl(*checkout.paymentUrl()))));
    QTRY_VERIFY_WITH_TIMEOUT(page->isFinished(), 10000);
    QCOMPARE(page->error(), QNetworkReply::NoError);
    QVERIFY(tst::await(api.checkOrder(tradeNo)).paid());

    // What the account tab shows: the new plan, its traffic, unused, and a month from now.
    const SubscribeInfo after = tst::await(api.getUserSubscribe());
    QCOMPARE(after.planName(), std::optional<QString>(QStringLiteral("高级套餐")));
    QCOMPARE(after.transferEnable(), std::optional<qint64>(300LL * 1024 * 1024 * 1024));
    QCOMPARE(after.uploaded() + after.downloaded(), 0);
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(after.expiredAt().value_or(0), Qt::UTC);
    const QDate inAMonth = QDateTime::currentDateTimeUtc().addMonths(1).date();
    QVERIFY2(qAbs(expiry.date().daysTo(inAMonth)) <= 1, qPrintable(expiry.toString(Qt::ISODate)));
}

void TestDemoSignIn::aNewTopUpCanStillBePaid()
{
    SignedInDemo d;
    const FinanceApi finance;
    const DepositOrder made = tst::await(finance.createDeposit(QStringLiteral("50")));
    QVERIFY(made.expire_at() > QDateTime::currentSecsSinceEpoch());
    // The payment dialog's order: counting down, not expired; the panel's check says the same.
    DepositController dialog(UrlLauncher::instance(), made, finance);
    QVERIFY(!dialog.expired());
    QVERIFY(dialog.secondsLeft() > 60);
    tst::await(dialog.check());
    QVERIFY(!dialog.expired());
    QCOMPARE(dialog.order().trade_no(), made.trade_no());
    // It is listed among the top-ups, newest first.
    const auto listed = tst::await(finance.deposits()).items();
    QVERIFY(!listed.isEmpty());
    QCOMPARE(listed.first().trade_no(), made.trade_no());
}

void TestDemoSignIn::commissionFiguresAgree()
{
    SignedInDemo d;
    const V2BoardApi api = d.session.api();
    const FinanceApi finance;
    // The invite page reads the invite statistics, the promotion centre its overview.
    auto compare = [&](qint64 expectedAvailable) {
        const InviteStat invite = tst::await(api.fetchInviteData()).stat();
        const PromoOverview promo = tst::await(finance.promoOverview());
        QCOMPARE(invite.availableCommission().toInt(), promo.commission_balance());
        QCOMPARE(promo.commission_balance(), expectedAvailable);
        QCOMPARE(invite.totalCommission().toInt(), promo.totalEarned());
        QCOMPARE(invite.pendingCommission().toInt(), promo.pending_commission());
    };
    const qint64 available = tst::await(finance.promoOverview()).commission_balance();
    compare(available);
    // Also after some of it went to the balance.
    tst::await(finance.transferCommission(1000));
    compare(available - 1000);
}

void TestDemoSignIn::supportChatHasAnId()
{
    Demo d;
    DemoService& demo = d.demo;
    tst::TempFolders folders;
    RemoteConfigService config(QStringList {demo.origin() + QStringLiteral("/config.json")});
    QCOMPARE(tst::await(config.getCrispWebsiteId()), std::optional<QString>(DemoService::supportChatId));
}

QTEST_MAIN(TestDemoSignIn)
#include "tst_demo_sign_in.moc"
