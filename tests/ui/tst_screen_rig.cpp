// The screen rig: a page shown on it reaches the fake panel through the program's services as a
// signed-in (or signed-out) user, and its navigator, overlays and snack bars are the window's.
#include "panel/user_data_service.h"
#include "support/screen_rig.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/support/bound_task.h"
#include "ui/support/failure_display.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// What a screen does: asks a service, shows the answer or the failure in a snack bar.
class AccountEmailPage final : public QWidget {
public:
    AccountEmailPage()
    {
        email = new QLabel(this);
        // Plain text keeps Qt from guessing a format, so an address containing markup characters
        // is shown literally.
        email->setTextFormat(Qt::PlainText);
        (new QVBoxLayout(this))->addWidget(email);
        // Runs last because the success callback writes to the label, which must exist by then.
        load();
    }

    QLabel* email = nullptr;

private:
    void load()
    {
        ui::runBound(
            this, UserDataService::instance().getUserInfo(),
            [this](const UserInfo& info) { email->setText(info.email()); }, FailureDisplay::snackBar(this));
    }
};

} // namespace

class TestScreenRig : public QObject {
    Q_OBJECT

private slots:
    void pageAsksThePanel_data();
    void pageAsksThePanel();
    void hostsAreTheWindows();
};

void TestScreenRig::pageAsksThePanel_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("snackBar");
    QTest::newRow("signed in") << true << "user@example.com"
                               << "";
    // Only the success callback fills the label, so a failed request leaves it empty and the
    // message goes to the snack bar.
    QTest::newRow("signed out") << false << ""
                                << "未登录或登陆已过期";
}

void TestScreenRig::pageAsksThePanel()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, email);
    QFETCH(QString, snackBar);
    tst::ScreenRig rig({.signedIn = signedIn});
    auto* page = rig.show(new AccountEmailPage);
    // The request count alone would pass before the answer is handled, so the wait also needs a
    // visible outcome: label text on success, a snack bar on failure.
    QTRY_VERIFY(
        rig.panel().count("GET", "/user/info") == 1 && (!page->email->text().isEmpty() || rig.snackBars().isShowing()));
    QCOMPARE(page->email->text(), email);
    QCOMPARE(rig.snackBars().currentText(), snackBar);
    QCOMPARE(rig.panel().last().hasHeader("Authorization"), signedIn);
    const QImage shot = rig.shot(signedIn ? "rig-signed-in" : "rig-signed-out");
    // The image is measured in device pixels and the window in logical ones: at a ratio of 2, a
    // 400x800 window must give 800x1600.
    QCOMPARE(shot.size(), rig.window().size() * rig.window().devicePixelRatio());
}

void TestScreenRig::hostsAreTheWindows()
{
    tst::ScreenRig rig;
    auto* page = rig.show(new QWidget);
    // These compare addresses, so an equivalent but separate host would fail.
    QCOMPARE(Navigator::of(page), &rig.navigator());
    QCOMPARE(OverlayHost::of(page), &rig.overlays());
    QCOMPARE(SnackBarHost::of(page), &rig.snackBars());
    QCOMPARE(rig.navigator().currentPage(), page);

    // Stays empty until the callback runs; a page closed without a value would leave it empty too,
    // and the wait below would time out.
    std::optional<QString> result;
    auto* next = new QWidget;
    ui::runBound(
        page, rig.navigator().push<QString>(next), [&result](std::optional<QString> r) { result = r; },
        [](std::exception_ptr) {});
    // Popping must wait until the pushed page is current, since pop names no page.
    QTRY_COMPARE(rig.navigator().currentPage(), next);
    QVERIFY(rig.navigator().pop(QStringLiteral("done")));
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, QStringLiteral("done"));
}

QTEST_MAIN(TestScreenRig)
#include "tst_screen_rig.moc"
