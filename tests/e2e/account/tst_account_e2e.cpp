// The account tab as a person reaches it: signed in through the gate into the main shell, on the
// screen rig against the fake panel. The subscription card, the pages the tab opens, the reloads
// after money changed elsewhere, and signing out.
#include "core/async.h"
#include "l10n/locale_controller.h"
#include "main/root_shell.h"
#include "main/shell_controller.h"
#include "main/signed_in_shell.h"
#include "panel/api_config.h"
#include "panel/credential_store.h"
#include "panel/remote_config_service.h"
#include "platform/preferences.h"
#include "routing/routing_sync_service.h"
#include "support/fake_routing_lists.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/screens/account/account_controller.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/account/account_security_controller.h"
#include "ui/screens/account/account_security_screen.h"
#include "ui/screens/finance/finance_center_controller.h"
#include "ui/screens/finance/finance_center_screen.h"
#include "ui/screens/promo/promotion_center_screen.h"
#include "ui/screens/signin/auth_gate.h"
#include "ui/screens/tv/tv_login_scan_screen.h"
#include "ui/widgets/action_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>

using Page = AuthGate::Page;

namespace {

template <class T = QWidget>
T* child(QWidget* root, const QString& key)
{
    auto* found = root->findChild<T*>(key);
    if (!found)
        qWarning("no %s", qPrintable(key));
    return found;
}

// The rig, the gate over the program's own shell, and the account tab once it has loaded.
struct SignedIn {
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    AuthGate* gate = nullptr;

    SignedIn()
        : rig({.size = QSize(1280, 800)})
    {
        tst::await(LocaleController::setCode(QStringLiteral("zh")));
        // Two years before the plan expires, so no reminder stands in the way.
        rig.folders().clock().pin(1'700'000'000'000);
        // The panel's pop-up notice was seen already; the tab is about the account.
        Preferences::instance().setInt("last_read_notice_id", 2);
        gate = rig.show(
            new AuthGate({.wait = [](std::chrono::milliseconds) { return async::delay(std::chrono::milliseconds(0)); },
                .shell = createSignedInShell}));
        QTRY_COMPARE(gate->page(), Page::shell);
        QTRY_VERIFY(!shell()->controller().initializing());
    }

    ~SignedIn()
    {
        // An account load still on its way would come back to the panel services of this run.
        if (AccountScreen* account = gate->findChild<AccountScreen*>())
            tst::waitFor([account] { return !account->controller()->loading(); });
    }

    RootShell* shell() const { return qobject_cast<RootShell*>(gate->currentPage()); }

    AccountScreen* openAccount()
    {
        shell()->switchTab(ShellTab::account);
        AccountScreen* page = nullptr;
        // A failed wait returns from the lambda only: no page then, rather than one not there.
        [&] {
            QTRY_VERIFY((page = shell()->findChild<AccountScreen*>()));
            QTRY_VERIFY(page->controller()->data() && !page->controller()->loading());
        }();
        if (QTest::currentTestFailed())
            return nullptr;
        rig.settle();
        return page;
    }
};

} // namespace

class TestAccountE2e : public QObject {
    Q_OBJECT

private slots:
    void resetDayShowsTheDaysOrNothing_data();
    void resetDayShowsTheDaysOrNothing();
    void signOutLeavesNothingSignedIn();
    void linkRowsOpenTheirPages_data();
    void linkRowsOpenTheirPages();
    void paymentReloadsPastTheCaches();
    void closingAMoneyPageReloadsPastTheCaches_data();
    void closingAMoneyPageReloadsPastTheCaches();
    void expiredSignInOffersSigningInAgain();
    void changedSignInIsRemembered_data();
    void changedSignInIsRemembered();
    void financeEntryOpensWithTheBalance();
    void supportChat_data();
    void supportChat();
};

void TestAccountE2e::resetDayShowsTheDaysOrNothing_data()
{
    QTest::addColumn<Json>("resetDay");
    QTest::addColumn<QString>("shown"); // "" when the box is not there
    QTest::newRow("12 days") << Json(12) << "流量将在 12 天后重置";
    QTest::newRow("null") << Json(nullptr) << "";
}

void TestAccountE2e::resetDayShowsTheDaysOrNothing()
{
    QFETCH(Json, resetDay);
    QFETCH(QString, shown);
    SignedIn s;
    auto& panel = s.rig.panel();
    panel.on("GET", "/user/getSubscribe", panel.withAuth([&panel, resetDay](const tst::PanelRequest&) {
        return panel.ok(Json {{"u", panel.account.u}, {"d", panel.account.d},
            {"transfer_enable", panel.account.transferEnable}, {"expired_at", panel.account.expiredAt},
            {"plan", {{"id", 1}, {"name", "尊享月付"}}}, {"reset_day", resetDay}});
    }));
    AccountScreen* page = s.openAccount();
    QVERIFY(page);
    QCOMPARE(child<QLabel>(page, "account-plan")->text(), u"尊享月付"_qs);
    auto* reset = page->findChild<QLabel*>("account-reset-day");
    QCOMPARE(reset ? reset->text() : QString(), shown);
    // Nothing anywhere reads "null".
    for (QLabel* label : page->findChildren<QLabel*>())
        QVERIFY2(!label->text().contains(u"null"), qPrintable(label->text()));
}

void TestAccountE2e::signOutLeavesNothingSignedIn()
{
    SignedIn s;
    QVERIFY(!s.rig.session().secureStore().entries().isEmpty());
    QVERIFY(RoutingSyncService::instance().isStarted());
    AccountScreen* page = s.openAccount();
    QVERIFY(page);
    QCOMPARE(child<QLabel>(page, "account-email")->text(), s.rig.panel().account.email);

    tst::tap(child(page, "account-logout"));
    QTRY_COMPARE(s.gate->page(), Page::signIn);
    QVERIFY(s.rig.session().secureStore().entries().isEmpty());
    QVERIFY(!RoutingSyncService::instance().isStarted());
    QVERIFY(child<TvField>(s.gate->currentPage(), "login-identifier-field"));
}

void TestAccountE2e::linkRowsOpenTheirPages_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("page");
    QTest::newRow("TV pairing") << "account-tv"
                                << "TvLoginScanScreen";
    QTest::newRow("account security") << "account-security"
                                      << "AccountSecurityScreen";
    QTest::newRow("terms") << "account-terms"
                           << "TosScreen";
    QTest::newRow("privacy") << "account-privacy"
                             << "PrivacyScreen";
}

void TestAccountE2e::linkRowsOpenTheirPages()
{
    QFETCH(QString, row);
    QFETCH(QString, page);
    SignedIn s;
    AccountScreen* account = s.openAccount();
    QVERIFY(account);
    const int before = s.rig.panel().count("GET", "/user/getSubscribe");
    tst::tap(child(account, row));
    QTRY_VERIFY(s.rig.navigator().currentPage()
        && QString::fromLatin1(s.rig.navigator().currentPage()->metaObject()->className()) == page);
    s.rig.navigator().pop();
    QTRY_COMPARE(s.rig.navigator().depth(), 1);
    // Nothing of the account changes there.
    QTest::qWait(50);
    QCOMPARE(s.rig.panel().count("GET", "/user/getSubscribe"), before);
}

void TestAccountE2e::paymentReloadsPastTheCaches()
{
    SignedIn s;
    AccountScreen* page = s.openAccount();
    QVERIFY(page);
    const int before = s.rig.panel().count("GET", "/user/getSubscribe");
    s.rig.panel().account.balance = 50000;
    // Well inside the caches' lifetimes: only a forced reload asks the panel.
    s.shell()->handlePaid();
    QTRY_COMPARE(s.rig.panel().count("GET", "/user/getSubscribe"), before + 1);
    QTRY_COMPARE(child<QLabel>(page, "account-balance")->text(), u"500"_qs);
}

void TestAccountE2e::closingAMoneyPageReloadsPastTheCaches_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("finance centre") << "account-finance";
    QTest::newRow("promotion centre") << "account-promotion";
}

void TestAccountE2e::closingAMoneyPageReloadsPastTheCaches()
{
    QFETCH(QString, entry);
    SignedIn s;
    AccountScreen* page = s.openAccount();
    QVERIFY(page);
    tst::tap(child(page, entry));
    QWidget* opened = nullptr;
    QTRY_VERIFY((opened = s.rig.navigator().currentPage())
        && (qobject_cast<FinanceCenterScreen*>(opened) || qobject_cast<PromotionCenterScreen*>(opened)));
    QCOMPARE(qobject_cast<FinanceCenterScreen*>(opened) != nullptr, entry == u"account-finance");
    const int before = s.rig.panel().count("GET", "/user/getSubscribe");
    // Commission moved to the balance while the page was open.
    s.rig.panel().account.balance = 4250;
    s.rig.navigator().pop();
    QTRY_COMPARE(s.rig.panel().count("GET", "/user/getSubscribe"), before + 1);
    QTRY_COMPARE(child<QLabel>(page, "account-balance")->text(), u"42.50"_qs);
}

void TestAccountE2e::expiredSignInOffersSigningInAgain()
{
    SignedIn s;
    s.rig.panel().reply(
        "GET", "/user/getSubscribe", tst::PanelReply::json(403, Json {{"message", "鉴权失败，请重新登入"}}));
    AccountScreen* page = nullptr;
    s.shell()->switchTab(ShellTab::account);
    QTRY_VERIFY((page = s.shell()->findChild<AccountScreen*>()));
    QTRY_VERIFY(page->controller()->failure());
    QTRY_COMPARE(child<QLabel>(page, "account-error-message")->text(), u"鉴权失败，请重新登入"_qs);
    tst::tap(child(page, "account-relogin"));
    QTRY_COMPARE(s.gate->page(), Page::signIn);
    QVERIFY(s.rig.session().secureStore().entries().isEmpty());
}

void TestAccountE2e::changedSignInIsRemembered_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::newRow("new e-mail") << "email"
                                << "new@example.com"
                                << "password123";
    QTest::newRow("new password") << "password"
                                  << "user@example.com"
                                  << "n3w-password";
}

// The remembered pair follows a change made in the program: after signing out, the form holds the
// new pair and signs in with it.
void TestAccountE2e::changedSignInIsRemembered()
{
    QFETCH(QString, change);
    QFETCH(QString, email);
    QFETCH(QString, password);
    SignedIn s;
    tst::await(
        CredentialStore().onLoginSucceeded(QStringLiteral("user@example.com"), QStringLiteral("password123"), true));
    AccountScreen* account = s.openAccount();
    tst::tap(child(account, "account-security"));
    AccountSecurityScreen* security = nullptr;
    QTRY_VERIFY((security = qobject_cast<AccountSecurityScreen*>(s.rig.navigator().currentPage()))
        && security->controller().profile());
    const int before = s.rig.panel().count("GET", "/user/info");
    std::optional<QString> refused;
    if (change == u"email")
        refused = tst::await(security->controller().bindEmail(email, QStringLiteral("123456")));
    else
        refused = tst::await(
            security->controller().changePassword(true, QStringLiteral("password123"), password, password));
    QCOMPARE(refused, std::nullopt);
    // The tab under the page reads the account again at once, past its caches.
    if (change == u"email") {
        QTRY_VERIFY(s.rig.panel().count("GET", "/user/info") > before);
        QTRY_COMPARE(child<QLabel>(account, "account-email")->text(), email);
    }
    s.rig.navigator().pop();
    QTRY_COMPARE(s.rig.navigator().depth(), 1);
    tst::waitFor([account] { return !account->controller()->loading(); });

    tst::tap(child(account, "account-logout"));
    QTRY_COMPARE(s.gate->page(), Page::signIn);
    QWidget* form = s.gate->currentPage();
    QTRY_COMPARE(child<TvField>(form, "login-identifier-field")->input()->text(), email);
    QCOMPARE(child<TvField>(form, "login-password-field")->input()->text(), password);
    child<ActionButton>(form, "login-submit")->activate();
    QTRY_COMPARE(s.gate->page(), Page::shell);
}

void TestAccountE2e::financeEntryOpensWithTheBalance()
{
    SignedIn s;
    AccountScreen* page = s.openAccount();
    // The centre's own overview never answers: the balance shown is the one it was opened with.
    s.rig.panel().on(
        "GET", "/user/finance/overview", [](const tst::PanelRequest&) { return tst::PanelReply::close(); });
    QCOMPARE(child<QLabel>(page, "account-finance-subtitle")->text(), u"余额 ¥12.50 · 充值 / 记录"_qs);
    tst::tap(child(page, "account-finance"));
    FinanceCenterScreen* centre = nullptr;
    QTRY_VERIFY((centre = qobject_cast<FinanceCenterScreen*>(s.rig.navigator().currentPage())));
    QCOMPARE(centre->controller()->balance(), 1250);
    QTRY_VERIFY(!centre->controller()->loading());
    s.rig.navigator().pop();
    QTRY_COMPARE(s.rig.navigator().depth(), 1);
}

void TestAccountE2e::supportChat_data()
{
    QTest::addColumn<QString>("document"); // the remote configuration; "" for none
    QTest::addColumn<QString>("fault"); // "no browser": no program for https; "refused": the launch fails
    QTest::newRow("chat configured") << R"({"contact":{"crisp_website_id":"c-42"}})"
                                     << "";
    QTest::newRow("no chat id") << R"({"contact":{"crisp_website_id":""}})"
                                << "";
    QTest::newRow("no configuration") << ""
                                      << "";
    QTest::newRow("no browser") << R"({"contact":{"crisp_website_id":"c-42"}})"
                                << "no browser";
    QTest::newRow("launch refused") << R"({"contact":{"crisp_website_id":"c-42"}})"
                                    << "refused";
}

// The row opens the chat with the account's six texts; without a chat id it says the chat is not
// available instead of opening a page with no chat on it.
void TestAccountE2e::supportChat()
{
    QFETCH(QString, document);
    QFETCH(QString, fault);
    SignedIn s;
    if (!document.isEmpty())
        Preferences::instance().setString(QString::fromLatin1(RemoteConfigService::cacheKey), document);
    if (fault == u"no browser")
        s.rig.urlLauncher().refuseScheme(QStringLiteral("https"));
    if (fault == u"refused")
        s.rig.urlLauncher().failLaunches(true);
    AccountScreen* page = s.openAccount();
    tst::tap(child(page, "account-support"));
    if (!fault.isEmpty()) {
        // The person is told, and the chat's address is there to copy.
        QTRY_COMPARE(s.rig.snackBars().currentText(), u"无法打开链接，可复制后在浏览器中打开"_qs);
        QCOMPARE(s.rig.snackBars().currentActionLabel(), u"复制链接"_qs);
        QVERIFY(s.rig.urlLauncher().launched().isEmpty());
        QCOMPARE(s.rig.urlLauncher().asked().size(), 1);
        QGuiApplication::clipboard()->clear();
        QVERIFY(s.rig.snackBars().triggerAction());
        QCOMPARE(
            QGuiApplication::clipboard()->text(), s.rig.urlLauncher().asked().first().toString(QUrl::FullyEncoded));
        QVERIFY(QGuiApplication::clipboard()->text().contains(u"website_id=c-42"));
        QTRY_COMPARE(s.rig.snackBars().currentText(), u"已复制"_qs);
        return;
    }
    if (document.contains(u"c-42")) {
        QTRY_COMPARE(s.rig.urlLauncher().launched().size(), 1);
        QMap<QString, QString> sent;
        for (const auto& [key, value] :
            QUrlQuery(s.rig.urlLauncher().launched().first()).queryItems(QUrl::FullyDecoded))
            sent.insert(key, QString(value).replace(u'+', u' '));
        QCOMPARE(sent.value("website_id"), u"c-42"_qs);
        QCOMPARE(sent.value("user_email"), u"user@example.com"_qs);
        QCOMPARE(sent.value("user_nickname"), u"user"_qs);
        QCOMPARE(sent.value("data[balance]"), u"12.50"_qs);
        QVERIFY(!sent.value("data[plan]").isEmpty());
        QVERIFY(!sent.value("data[expires]").isEmpty());
        QVERIFY(sent.value("data[traffic]").contains(u" / "));
        return;
    }
    QTRY_COMPARE(s.rig.snackBars().currentText(), u"在线客服暂不可用，请稍后再试"_qs);
    QVERIFY(s.rig.urlLauncher().asked().isEmpty());
}

QTEST_MAIN(TestAccountE2e)
#include "tst_account_e2e.moc"
