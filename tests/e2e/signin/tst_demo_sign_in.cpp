// The demo behind scripts/run: the account the README names signs in through the program's
// first page and reaches the shell.
#include "demo/demo_service.h"
#include "l10n/locale_controller.h"
#include "support/panel_session.h"
#include "ui/kit/tv_field.h"
#include "ui/screens/signin/auth_gate.h"
#include "ui/widgets/action_button.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

class TestDemoSignIn : public QObject {
    Q_OBJECT

private slots:
    void demoAccountSignsIn();
};

void TestDemoSignIn::demoAccountSignsIn()
{
    QTemporaryDir folder;
    QTemporaryDir rules;
    DemoService demo(folder.path(), rules.path());
    // The program aimed at the demo, as scripts/launch aims it.
    tst::PanelSession session(demo.origin());
    tst::await(LocaleController::setCode(QStringLiteral("en")));

    auto* gate = new AuthGate;
    QWidget window;
    (new QVBoxLayout(&window))->addWidget(gate);
    window.resize(1000, 720);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(gate->page() == AuthGate::Page::signIn, 10000);
    QWidget* screen = gate->currentPage();
    QTest::keyClicks(screen->findChild<TvField*>("login-identifier-field")->input(), DemoService::email);
    QTest::keyClicks(screen->findChild<TvField*>("login-password-field")->input(), DemoService::password);
    screen->findChild<ActionButton*>("login-submit")->activate();
    QTRY_COMPARE(gate->page(), AuthGate::Page::shell);
    QCOMPARE(session.secureStore().entries().isEmpty(), false);
}

QTEST_MAIN(TestDemoSignIn)
#include "tst_demo_sign_in.moc"
