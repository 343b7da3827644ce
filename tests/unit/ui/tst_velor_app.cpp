/*
 * Checks the app's root view inside a plain window, the way the program mounts it. Before each
 * test, init builds temporary folders, a window and a VelorApp around a ProbePage, then lets
 * pending events run; cleanup takes them down in the reverse order. The tests reach the view
 * through its accessors, through the global keys and through the of() lookups, which must agree.
 * Language tests switch LocaleController, call settle, and then read what arrived: the page's
 * event count, the window title or a toolkit menu.
 */
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "support/test_helpers.h"
#include "ui/kit/global_key.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/motion/motion_policy.h"
#include "ui/root/velor_app.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/cpu_watchdog_banner.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A page that counts the language changes that reach it.
class ProbePage final : public QWidget {
public:
    // Counts from the page's creation on, so a test compares it with a value read just before its
    // own change.
    int languageChanges = 0;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++languageChanges;
        // The base class still has to see the event, since QWidget does its own handling of font,
        // palette and style changes here.
        QWidget::changeEvent(event);
    }
};

// A handled event may post another, so one pass could stop halfway through a rebuild; several
// passes let such chains run out without a fixed wait.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The root view as the program builds it: put into a window as the window manager does.
class TestVelorApp : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void framesThePageInTheWindow();
    void keysNameNothingOnceTheViewIsGone();
    void dialogsAndSnackBarsAreInsideTheScope();
    void pointerInputAnywhereWakesTheMotionPolicy();
    void systemLocaleChange_data();
    void systemLocaleChange();
    void languageChangeRetitlesTheWindow();
    void toolkitTextsFollowTheLanguage_data();
    void toolkitTextsFollowTheLanguage();

private:
    std::unique_ptr<tst::TempFolders> folders_;
    // Owns the whole view through Qt's parent links; resetting it deletes the app.
    std::unique_ptr<QWidget> window_;
    QPointer<ProbePage> page_;
    // A guarded pointer, which turns null when the window deletes the view.
    QPointer<VelorApp> app_;
};

void TestVelorApp::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
    window_ = std::make_unique<QWidget>();
    window_->resize(1000, 720);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new ProbePage;
    app_ = new VelorApp(page_);
    // The layout gives the app the window as parent, which is why no test deletes it.
    layout->addWidget(app_);
    window_->show();
    settle();
}

void TestVelorApp::cleanup()
{
    // The view goes first, so the language reset below does not reach a page, and the folders stay
    // until that reset is done.
    window_.reset();
    // An empty code means following the system, so a language chosen by one test does not carry
    // over to the next.
    tst::await(LocaleController::setCode(QString()));
    settle();
    folders_.reset();
}

void TestVelorApp::framesThePageInTheWindow()
{
    // The page is the navigator's first page, and the banner lies around the navigator.
    QCOMPARE(app_->navigator().rootPage(), page_.data());
    QCOMPARE(app_->banner().page(), &app_->navigator());
    QCOMPARE(app_->banner().geometry(), app_->rect());
    // The page must be embedded: a page left without a parent would be its own window.
    QCOMPARE(page_->window(), window_.get());

    // The keys name the app's navigator and the window's snack-bar host, which Navigator::of and
    // SnackBarHost::of find as well.
    QCOMPARE(velorNavigatorKey().currentState(), &app_->navigator());
    QCOMPARE(Navigator::of(page_), &app_->navigator());
    QVERIFY(app_->snackBars());
    QCOMPARE(velorScaffoldMessengerKey().currentState(), app_->snackBars());
    QCOMPARE(SnackBarHost::of(page_), app_->snackBars());
    QCOMPARE(OverlayHost::of(page_), app_->overlays());

    // The application wears the theme.
    QCOMPARE(qApp->styleSheet(), AppTheme::dark().styleSheet());
    QCOMPARE(QApplication::palette(), AppTheme::dark().palette());
}

void TestVelorApp::keysNameNothingOnceTheViewIsGone()
{
    // cleanup resets the pointer again, which does nothing on an empty one.
    window_.reset();
    QVERIFY(!app_);
    QCOMPARE(velorNavigatorKey().currentState(), nullptr);
    QCOMPARE(velorScaffoldMessengerKey().currentState(), nullptr);
}

void TestVelorApp::dialogsAndSnackBarsAreInsideTheScope()
{
    QVERIFY(AppLocalizations::of(page_));
    auto* dialog = new QWidget;
    // An empty widget has no extent of its own, so it gets one here.
    dialog->setMinimumSize(200, 100);
    (void)OverlayHost::of(page_)->open(dialog);
    settle();
    QVERIFY(OverlayHost::of(page_)->isOpen(dialog));
    QVERIFY(AppLocalizations::of(dialog));
    QVERIFY(AppLocalizations::of(app_->snackBars()));
    // Outside the window there is no message set.
    QWidget stray;
    QVERIFY(!AppLocalizations::of(&stray));
    // Dialogs lie over the snack bars, which lie over the pages.
    const QObjectList children = window_->children();
    // Qt paints siblings in child-list order, so a higher index lies further up.
    QVERIFY(children.indexOf(app_->overlays()) > children.indexOf(app_->snackBars()));
    QVERIFY(children.indexOf(app_->snackBars()) > children.indexOf(app_.data()));
    OverlayHost::of(page_)->close(dialog);
}

void TestVelorApp::pointerInputAnywhereWakesTheMotionPolicy()
{
    MotionPolicy& policy = MotionPolicy::instance();
    policy.noteInput();
    // Ends the idle wait at once, so the test need not sit through the real delay.
    policy.expireIdleTimerForTesting();
    QVERIFY(policy.idle());
    // Any widget of the application, not only the pages of the view.
    QWidget elsewhere;
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the policy can be checked without settling.
    QCoreApplication::sendEvent(&elsewhere, &move);
    QVERIFY(!policy.idle());
    // The timer must run again after waking, or the policy would never fall idle a second time.
    QVERIFY(policy.idleTimerArmed());
}

void TestVelorApp::systemLocaleChange_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("rebuilt");
    // Only the empty code depends on the system's locale, so only this row expects the page to
    // hear of a change.
    QTest::newRow("following the system") << QString() << true;
    QTest::newRow("zh chosen") << QStringLiteral("zh") << false;
    QTest::newRow("en chosen") << QStringLiteral("en") << false;
}

void TestVelorApp::systemLocaleChange()
{
    QFETCH(QString, chosen);
    QFETCH(bool, rebuilt);
    tst::await(LocaleController::setCode(chosen));
    settle();
    // Read after the switch above has settled, because setCode may itself have reached the page.
    const int before = page_->languageChanges;

    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    settle();
    // Exactly one event is expected when following the system; a second would mean the page is
    // rebuilt twice for one change.
    QCOMPARE(page_->languageChanges - before, rebuilt ? 1 : 0);
}

void TestVelorApp::languageChangeRetitlesTheWindow()
{
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    settle();
    const QString chinese = window_->windowTitle();
    QCOMPARE(chinese, l10n::tr(u"曜禾云加速"));
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    settle();
    // Checks the English words themselves, since the comparison with tr below would also pass if
    // both sides had stayed Chinese.
    QVERIFY(window_->windowTitle().startsWith(QStringLiteral("Quorvi Cloud")));
    QCOMPARE(window_->windowTitle(), l10n::tr(u"曜禾云加速"));
}

void TestVelorApp::toolkitTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("copy");
    // A chosen language wins over the system's: here the system is English and the menu must still
    // be Chinese.
    QTest::newRow("zh chosen") << QStringLiteral("zh") << QLocale(QLocale::English) << QStringLiteral("复制(&C)");
    QTest::newRow("en chosen") << QStringLiteral("en") << QLocale(QLocale::Chinese, QLocale::China)
                               << QStringLiteral("&Copy");
    // Any Chinese system locale gets the Chinese texts, Taiwan included, while French, which has
    // no texts here, ends up in English.
    QTest::newRow("system zh-TW") << QString() << QLocale(QLocale::Chinese, QLocale::Taiwan)
                                  << QStringLiteral("复制(&C)");
    QTest::newRow("system fr") << QString() << QLocale(QLocale::French) << QStringLiteral("&Copy");
}

void TestVelorApp::toolkitTextsFollowTheLanguage()
{
    QFETCH(QString, chosen);
    QFETCH(QLocale, system);
    QFETCH(QString, copy);
    // From the other language, so that the toolkit's texts are put in or taken out.
    tst::await(LocaleController::setCode(copy == u"&Copy" ? QStringLiteral("zh") : QStringLiteral("en")));
    // Set before setCode, because an empty code is resolved from this locale. In the French row
    // the test starts in Chinese and must arrive at English.
    folders_->systemLocale() = system;
    tst::await(LocaleController::setCode(chosen));
    settle();

    // The menu a text field shows on a right click.
    QLineEdit field;
    // The caller owns the menu that createStandardContextMenu returns.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text().section(u'\t', 0, 0); // without the shortcut
    QVERIFY2(texts.contains(copy), qPrintable(texts.join(u'|')));
}

// The test class is declared in this source file, so the moc output has to be included below it.
QTEST_MAIN(TestVelorApp)
#include "tst_velor_app.moc"
