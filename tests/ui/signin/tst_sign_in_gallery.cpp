// Pictures of the sign-in path in Chinese and English for a person to look at: the splash, the
// sign-in screen in each mode and tab and in a tall window, the information panel, the Telegram
// panel with its code, each step of the TV pairing page and the signed-in stand-in. Saved under
// build/screens.
#include "l10n/locale_controller.h"
#include "support/gallery.h"
#include "support/screen_rig.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/signin/auth_screen.h"
#include "ui/screens/signin/login_info_panel.h"
#include "ui/screens/signin/telegram_login_panel.h"
#include "ui/screens/splash/splash_v15.h"
#include "ui/screens/tv/tv_login_scan_screen.h"
#include "ui/widgets/action_button.h"

#include <QLineEdit>
#include <QTest>

class TestSignInGallery : public QObject {
    Q_OBJECT

private slots:
    void gallery_data();
    void gallery();

private:
    static QString name(const char* base) { return QString::fromLatin1(base) + u'-' + tst::Gallery::language(); }
};

void TestSignInGallery::gallery_data()
{
    tst::Gallery::addLanguageRows();
}

void TestSignInGallery::gallery()
{
    QFETCH(QString, code);

    {
        tst::ScreenRig rig({.signedIn = false, .size = QSize(1280, 720)});
        tst::await(LocaleController::setCode(code));
        auto* splash = rig.show(new SplashV15);
        splash->setProgressForTesting(0.9);
        rig.shot(name("signin-splash"));
    }
    {
        tst::ScreenRig rig({.signedIn = false, .size = QSize(1280, 720)});
        tst::await(LocaleController::setCode(code));
        auto* screen = rig.show(new AuthScreen([] {}));
        QTRY_VERIFY(!screen->entering());
        QTRY_COMPARE(rig.panel().count("GET", "/guest/clientLinks/loginPanel"), 1);
        QTRY_VERIFY(!screen->animating());
        rig.shot(name("signin-password"));

        screen->controller().setIdentifier(QStringLiteral("user@example.com"));
        screen->controller().setPassword(QStringLiteral("password123"));
        {
            auto sending = screen->controller().submit();
            rig.shot(name("signin-sending"));
            tst::await(std::move(sending));
        }

        screen->findChild<TvField*>("login-identifier-field")->input()->setText(QStringLiteral("user@example.com"));
        screen->controller().setIdentifier(QStringLiteral("user@example.com"));
        screen->findChild<TvTap*>("login-tab-code")->activate();
        tst::await(screen->controller().sendVerify());
        QTRY_VERIFY(!screen->animating());
        rig.shot(name("signin-code"));

        screen->findChild<TvTap*>("login-tab-telegram")->activate();
        auto* panel = screen->findChild<TelegramLoginPanel*>("tg-login-windows");
        QTRY_COMPARE(panel->controller()->state(), TgLoginState::pending);
        QTRY_VERIFY(!screen->animating());
        rig.shot(name("signin-telegram"));

        screen->findChild<TvTap*>("login-tab-password")->activate();
        screen->findChild<TvTap*>("login-switch-mode")->activate();
        tst::await(screen->controller().submit());
        QTRY_VERIFY(!screen->animating());
        rig.shot(name("signin-register"));

        screen->findChild<TvTap*>("login-switch-mode")->activate();
        screen->findChild<TvTap*>("login-forgot-password")->activate();
        QTRY_VERIFY(!screen->animating());
        rig.shot(name("signin-reset"));
    }
    {
        // A window tall enough for the full-size logo.
        tst::ScreenRig rig({.signedIn = false, .size = QSize(1280, 900)});
        tst::await(LocaleController::setCode(code));
        auto* screen = rig.show(new AuthScreen([] {}));
        QTRY_VERIFY(!screen->entering());
        QTRY_COMPARE(rig.panel().count("GET", "/guest/clientLinks/loginPanel"), 1);
        QTRY_VERIFY(!screen->animating());
        rig.shot(name("signin-password-tall"));
    }
    {
        // The side panel with a long notice, an untitled notice and no promotions.
        tst::ScreenRig rig({.signedIn = false, .size = QSize(420, 640)});
        tst::await(LocaleController::setCode(code));
        auto* info = rig.show(new LoginInfoPanel);
        QTRY_COMPARE(info->data().noticeText, std::optional<QString>(QStringLiteral("春节期间客服时间调整。")));
        LoginPanelData data;
        data.noticeText = QStringLiteral(
            "春节期间（2月9日至2月17日）客服在线时间调整为每日 10:00–18:00，工单照常受理。<b>不是标签</b>");
        data.promos = {{QStringLiteral("A very long promotion title that cannot fit on one line of the panel"),
                           QStringLiteral("Text")},
            {QString(), QStringLiteral("Only a text, no title")}, {QStringLiteral("Only a title"), QString()}};
        info->setData(data);
        rig.shot(name("signin-info-panel"));
        info->setData(LoginPanelData {});
        rig.shot(name("signin-info-panel-empty"));
    }
    {
        tst::ScreenRig rig({.size = QSize(900, 700)});
        tst::await(LocaleController::setCode(code));
        auto* tv = rig.show(new TvLoginScanScreen);
        rig.shot(name("tv-input"));
        QTest::keyClicks(tv->findChild<TvField*>("tvscan-input")->input(), "123");
        tv->findChild<ActionButton*>("tvscan-next")->activate();
        rig.shot(name("tv-input-error"));
        rig.panel().reply("POST", "/user/tv-login/scan",
            rig.panel().ok(Json {{"device_name", "Living Room\n\u202eVT Android TV Box Pro Max 2025 Edition"}}));
        tv->findChild<TvField*>("tvscan-input")->input()->setText(QStringLiteral("1234 5678"));
        tv->controller().setInput(QStringLiteral("1234 5678"));
        tv->findChild<ActionButton*>("tvscan-next")->activate();
        QTRY_COMPARE(tv->controller().step(), TvLoginScanController::Step::confirm);
        rig.shot(name("tv-confirm"));
        tv->findChild<ActionButton*>("tvscan-confirm")->activate();
        QTRY_COMPARE(tv->controller().step(), TvLoginScanController::Step::done);
        rig.shot(name("tv-done"));
    }
}

QTEST_MAIN(TestSignInGallery)
#include "tst_sign_in_gallery.moc"
