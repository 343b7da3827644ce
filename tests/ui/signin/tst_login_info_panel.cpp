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

QTEST_MAIN(TestLoginInfoPanel)
#include "tst_login_info_panel.moc"
