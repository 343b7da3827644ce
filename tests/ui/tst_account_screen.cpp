// Pictures of the account tab in the main shell, in both languages: loaded, the error view of an
// expired sign-in, a reminder over the page and the about dialog; and what the reminder check shows
// over the page it was made for.
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "main/root_shell.h"
#include "main/shell_controller.h"
#include "platform/preferences.h"
#include "support/fake_routing_lists.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/overlay_host.h"
#include "ui/screens/account/account_controller.h"
#include "ui/screens/account/account_screen.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/reminder_dialog.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

struct Shell {
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    RootShell* shell = nullptr;

    Shell(const QString& language, QSize size)
        : rig({.size = size})
    {
        tst::await(LocaleController::setCode(language));
        rig.folders().clock().pin(1'700'000'000'000);
        AppLocalizations::installScope(&rig.window());
        Preferences::instance().setInt("last_read_notice_id", 2);
    }

    // None when a wait ran out: the failed check inside the lambda returns from the lambda only,
    // and the page it waited for may not be there.
    AccountScreen* open()
    {
        shell = rig.show(new RootShell);
        AccountScreen* page = nullptr;
        // A loaded machine may take a while to sign in and lay out the shell.
        constexpr int wait = 30000;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!shell->controller().initializing(), wait);
            shell->switchTab(ShellTab::account);
            QTRY_VERIFY_WITH_TIMEOUT((page = shell->findChild<AccountScreen*>()), wait);
            QTRY_VERIFY_WITH_TIMEOUT(!page->controller()->loading() && page->controller()->resultSerial() > 0, wait);
        }();
        if (QTest::currentTestFailed())
            return nullptr;
        // Past the entrance of the list.
        QTest::qWait(3200);
        return page;
    }
};

} // namespace

class TestAccountScreen : public QObject {
    Q_OBJECT

private slots:
    void gallery_data();
    void gallery();
    void reminderOverThePage();
    void languageKeepsTheScrollPosition();
    void centreSubtitlesAreWhole_data();
    void centreSubtitlesAreWhole();
};

void TestAccountScreen::gallery_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestAccountScreen::gallery()
{
    QFETCH(QString, language);
    {
        Shell s(language, QSize(1280, 1640));
        AccountScreen* page = s.open();
        QVERIFY(page);
        QVERIFY(page->findChild<QLabel*>("account-reset-day"));
        s.rig.shot("account-loaded-" + language);
        QTest::mouseClick(page->findChild<QWidget*>("account-about"), Qt::LeftButton);
        QTRY_VERIFY(s.rig.overlays().count() == 1);
        QTest::qWait(400);
        s.rig.shot("account-about-" + language);
    }
    {
        Shell s(language, QSize(1280, 800));
        s.rig.panel().reply(
            "GET", "/user/getSubscribe", tst::PanelReply::json(403, Json {{"message", "鉴权失败，请重新登入"}}));
        AccountScreen* page = s.open();
        QVERIFY(page);
        QVERIFY(page->findChild<ActionButton*>("account-relogin"));
        s.rig.shot("account-error-" + language);
    }
    {
        Shell s(language, QSize(1280, 800));
        s.rig.panel().account.u = 80LL * 1073741824;
        s.rig.panel().account.d = 5LL * 1073741824;
        QVERIFY(s.open());
        QTRY_VERIFY(qobject_cast<ReminderDialog*>(s.rig.overlays().topContent()));
        QTest::qWait(400);
        s.rig.shot("account-reminder-" + language);
    }
}

void TestAccountScreen::reminderOverThePage()
{
    Shell s(QStringLiteral("zh"), QSize(1280, 800));
    // 85 % used and two days left: the traffic reminder first, the expiry reminder at a later check.
    s.rig.panel().account.u = 85;
    s.rig.panel().account.d = 0;
    s.rig.panel().account.transferEnable = 100;
    s.rig.panel().account.expiredAt = 1'700'000'000 + 2 * 86400 + 3600;
    AccountScreen* page = s.open();
    QVERIFY(page);
    ReminderDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = qobject_cast<ReminderDialog*>(s.rig.overlays().topContent())));
    QCOMPARE(dialog->message(), u"您的流量已使用 85%，请注意用量。"_qs);
    QCOMPARE(s.rig.overlays().count(), 1);
    dialog->closeButton()->activate();
    QTRY_COMPARE(s.rig.overlays().count(), 0);
    // The next result shown runs the check again: now the expiry is due.
    tst::await(page->controller()->load(true));
    QTRY_VERIFY((dialog = qobject_cast<ReminderDialog*>(s.rig.overlays().topContent())));
    QCOMPARE(dialog->message(), u"您的套餐将在 2 天后到期，请及时续费。"_qs);
}

// A new language builds the list again; the person stays where they were in it.
void TestAccountScreen::languageKeepsTheScrollPosition()
{
    Shell s(QStringLiteral("zh"), QSize(1000, 620));
    AccountScreen* page = s.open();
    auto lists = [page] { return page->findChildren<QScrollArea*>(QStringLiteral("account-list")); };
    QCOMPARE(lists().size(), 1);
    QScrollBar* bar = lists().first()->verticalScrollBar();
    QVERIFY(bar->maximum() > 300);
    bar->setValue(300);
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    auto englishList = [&lists]() -> QScrollArea* {
        const QList<QScrollArea*> now = lists();
        if (now.size() != 1)
            return nullptr;
        auto* title = now.first()->findChild<QLabel*>(QStringLiteral("account-finance-title"));
        return title && title->text() == u"Finance center" ? now.first() : nullptr;
    };
    QTRY_VERIFY(englishList());
    QTRY_COMPARE(englishList()->verticalScrollBar()->value(), 300);
}

void TestAccountScreen::centreSubtitlesAreWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("width");
    QTest::newRow("en at 860") << "en" << 860;
    QTest::newRow("en at 800") << "en" << 800;
    QTest::newRow("zh at 800") << "zh" << 800;
}

// The two centre cards halve a narrow window; their subtitles wrap rather than lose their ends.
void TestAccountScreen::centreSubtitlesAreWhole()
{
    QFETCH(QString, language);
    QFETCH(int, width);
    Shell s(language, QSize(width, 720));
    AccountScreen* page = s.open();
    QVERIFY(page);
    for (const char* key : {"account-finance-subtitle", "account-promotion-subtitle"}) {
        auto* label = page->findChild<QLabel*>(QString::fromLatin1(key));
        QVERIFY(label);
        const QRect needed
            = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, label->text());
        QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(), key);
        QVERIFY(label->text().endsWith(language == u"zh" ? QStringLiteral("记录") : QStringLiteral("History"))
            || label->text().endsWith(language == u"zh" ? QStringLiteral("提现") : QStringLiteral("Withdrawals")));
    }
    s.rig.shot(QStringLiteral("account-narrow-%1-%2").arg(width).arg(language));
}

QTEST_MAIN(TestAccountScreen)
#include "tst_account_screen.moc"
