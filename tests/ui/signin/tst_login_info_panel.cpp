// The sign-in page's side panel across a change of language: its headings and its own texts
// (shown while the panel has sent none) are built again in the new language; what the panel sent
// stays as sent.
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "panel/login_panel_service.h"
#include "support/screen_rig.h"
#include "ui/screens/signin/login_info_panel.h"

#include <QLabel>
#include <QTest>

namespace {
const QString route = QStringLiteral("/guest/clientLinks/loginPanel");

QString heading(QWidget* panel, const char* key)
{
    auto* row = panel->findChild<QWidget*>(QLatin1String(key));
    auto* label = row ? row->findChild<QLabel*>(QStringLiteral("login-info-section-title")) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}
} // namespace

class TestLoginInfoPanel : public QObject {
    Q_OBJECT

private slots:
    void languageChange_data();
    void languageChange();
    void whatThePanelSends_data();
    void whatThePanelSends();
    void unreachablePanelLeavesTheStoredCopy();
};

void TestLoginInfoPanel::languageChange_data()
{
    QTest::addColumn<bool>("panelSends");
    QTest::newRow("own texts") << false;
    QTest::newRow("the panel's texts") << true;
}

void TestLoginInfoPanel::languageChange()
{
    QFETCH(bool, panelSends);
    tst::ScreenRig rig({.signedIn = false, .size = QSize(420, 640)});
    if (!panelSends)
        rig.panel().reply(QStringLiteral("GET"), route, tst::PanelReply::empty(500));
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* info = rig.show(new LoginInfoPanel);
    QTRY_COMPARE(rig.panel().count(QStringLiteral("GET"), route), 1);
    if (panelSends)
        QTRY_VERIFY(!info->data().builtIn);
    rig.settle();
    const LoginPanelData before = info->data();
    QCOMPARE(before.builtIn, !panelSends);
    QCOMPARE(heading(info, "login-info-promos-title"), QStringLiteral("活动专区"));

    tst::await(LocaleController::setCode(QStringLiteral("en")));
    rig.settle();
    QCOMPARE(heading(info, "login-info-promos-title"), l10n::tr(u"活动专区"));
    QVERIFY(l10n::tr(u"活动专区") != QStringLiteral("活动专区"));
    if (panelSends) {
        QCOMPARE(info->data(), before);
    } else {
        QCOMPARE(info->data(), LoginPanelService::builtIn());
        QCOMPARE(heading(info, "login-info-notice-title"), l10n::tr(u"公告"));
    }
    // Nothing is asked again.
    QCOMPARE(rig.panel().count(QStringLiteral("GET"), route), 1);
}

void TestLoginInfoPanel::whatThePanelSends_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("noticeHeading");
    QTest::addColumn<QString>("promosHeading");
    QTest::addColumn<int>("promos");
    QTest::newRow("zh text without a title")
        << "zh" << QByteArray(R"({"data":{"notice":{"title":"","text":"维护通知"},"promos":[]}})") << "公告"
        << "<none>" << 0;
    QTest::newRow("en text without a title")
        << "en"
        << QByteArray(
               R"({"data":{"notice":{"title":"","text":"Maintenance"},"promos":[{"title":"","text":"Half price"}]}})")
        << "Notices"
        << "Promotions" << 1;
    QTest::newRow("nothing to show") << "en" << QByteArray(R"({"data":{"notice":{"title":"","text":""},"promos":[]}})")
                                     << "<none>"
                                     << "<none>" << 0;
}

void TestLoginInfoPanel::whatThePanelSends()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, body);
    QFETCH(QString, noticeHeading);
    QFETCH(QString, promosHeading);
    QFETCH(int, promos);
    tst::ScreenRig rig({.signedIn = false, .size = QSize(420, 640)});
    tst::await(LocaleController::setCode(language));
    rig.panel().reply(QStringLiteral("GET"), route, tst::PanelReply::raw(200, body, "application/json"));
    auto* info = rig.show(new LoginInfoPanel);
    QTRY_VERIFY(!info->data().builtIn);
    rig.settle();
    QCOMPARE(heading(info, "login-info-notice-title"), noticeHeading);
    QCOMPARE(heading(info, "login-info-promos-title"), promosHeading);
    int cards = 0;
    for (int i = 0; i < 3; ++i)
        cards += info->findChild<QWidget*>(QStringLiteral("login-info-promo-%1").arg(i)) != nullptr;
    QCOMPARE(cards, promos);
    // The tagline stays in every case.
    QVERIFY(!info->findChildren<QLabel*>().isEmpty());
    bool tagline = false;
    for (QLabel* label : info->findChildren<QLabel*>())
        tagline = tagline || (label->text() == l10n::tr(u"极速 · 安全 · 稳定") && label->isVisible());
    QVERIFY(tagline);
}

void TestLoginInfoPanel::unreachablePanelLeavesTheStoredCopy()
{
    tst::ScreenRig rig({.signedIn = false, .size = QSize(420, 640)});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // A first sign-in screen stores what the panel sent.
    {
        auto* first = rig.show(new LoginInfoPanel);
        QTRY_VERIFY(!first->data().builtIn);
    }
    const std::optional<LoginPanelData> fresh = tst::await(LoginPanelService::refresh());
    QVERIFY(fresh);
    rig.panel().reply(QStringLiteral("GET"), route, tst::PanelReply::close());
    const int before = rig.panel().count(QStringLiteral("GET"), route);
    auto* info = rig.show(new LoginInfoPanel);
    QTRY_VERIFY_WITH_TIMEOUT(rig.panel().count(QStringLiteral("GET"), route) > before, 10000);
    // A refresh of our own ends as the panel's does, after its tries.
    QVERIFY(!tst::await(LoginPanelService::refresh()));
    QTest::qWait(300);
    QCOMPARE(info->data(), *fresh);
    QCOMPARE(heading(info, "login-info-notice-title"), fresh->noticeTitle.value_or(QString()));
}

QTEST_MAIN(TestLoginInfoPanel)
#include "tst_login_info_panel.moc"
