/*
 * Tests the in-app browser without a real web engine: a fake web view records what the screen
 * loads and runs, and plays the page's part by finishing loads, following links, redirecting and
 * asking for full screen. The first two tests cover plain functions, one turning typed text into
 * an address and one deciding where a page may navigate. The others push the screen on a navigator
 * and drive both sides in turn, the user through keys and the page through the fake. They pop the
 * screen first and then await the task that push() returned. The last test covers clearing the
 * browsing data on sign-out.
 */
#include "core/build_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "panel/sign_out_events.h"
#include "platform/web_view.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/screens/browser/browser_screen.h"
#include "ui/widgets/icon_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

class TestBrowserScreen : public QObject {
    Q_OBJECT

private slots:
    void normalize_data();
    void normalize();
    void pageMayOpenOnlyWebAddresses_data();
    void pageMayOpenOnlyWebAddresses();
    void followsThePageAndKeepsWhatIsTyped_data();
    void followsThePageAndKeepsWhatIsTyped();
    void fullScreenTakesTheWindowAndEscapeLeavesIt();
    void withoutAnEngineTheToolbarStaysWithClose_data();
    void withoutAnEngineTheToolbarStaysWithClose();
    void signOutClearsTheBrowsingData();
};

void TestBrowserScreen::normalize_data()
{
    // Built from the same setting as the screen uses, so the expected addresses follow a change of
    // search service.
    const QString search = QString(buildsettings::webSearchBase) + QStringLiteral("/search?q=");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("address");
    QTest::newRow("blanks only") << "   "
                                 << "about:blank";
    // The outer blanks are trimmed, and a dot with no blank inside makes the text a host, which
    // gets https in front.
    QTest::newRow("host with a dot") << " example.com/path "
                                     << "https://example.com/path";
    // The blank decides before the dot does: "b.c" alone would be a host, but "a b.c" becomes a
    // search.
    QTest::newRow("text with a blank") << "a b.c" << search + "a+b.c";
    QTest::newRow("a single word") << "intranet" << search + "intranet";
    // Only a real blank leads to a search. With a tab inside, the dot still makes this an address,
    // and the tab stays in it.
    QTest::newRow("a tab is no blank") << "a\tb.c"
                                       << "https://a\tb.c";
    QTest::newRow("any scheme") << "ftp://files.example"
                                << "ftp://files.example";
    // A user may type this address, although a page may not navigate to it, as the rows for
    // pageMayOpen() show.
    QTest::newRow("about page") << "about:config"
                                << "about:config";
    // In the query a blank becomes a plus and the ampersand %26, which would otherwise start a new
    // parameter. The Chinese character is written as its three UTF-8 bytes.
    QTest::newRow("search is encoded") << "a b&c 中" << search + "a+b%26c+%E4%B8%AD";
}

void TestBrowserScreen::normalize()
{
    QFETCH(QString, input);
    QFETCH(QString, address);
    QCOMPARE(BrowserScreen::normalize(input), address);
}

void TestBrowserScreen::pageMayOpenOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://example.com/" << true;
    QTest::newRow("http") << "http://example.com/" << true;
    // The blank page is let through as one exact address, not by its scheme: about:config in the
    // next row is refused.
    QTest::newRow("about:blank") << "about:blank" << true;
    QTest::newRow("about:config") << "about:config" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("search-ms") << "search-ms:query=x" << false;
    QTest::newRow("ms-msdt") << "ms-msdt:/id PCWDiagnostic" << false;
    QTest::newRow("tg") << "tg://resolve?domain=x" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
}

void TestBrowserScreen::pageMayOpenOnlyWebAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(WebView::pageMayOpen(QUrl(url)), allowed);
}

void TestBrowserScreen::followsThePageAndKeepsWhatIsTyped_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestBrowserScreen::followsThePageAndKeepsWhatIsTyped()
{
    QFETCH(QString, language);
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(language));
    AppLocalizations::installScope(&rig.window());
    // A plain page lies underneath, so the browser is pushed on top of something and pop() has a
    // page to return to.
    rig.show(new QWidget);
    auto* browser = new BrowserScreen(QStringLiteral("https://notice.example/a"));
    // The task is kept and awaited at the very end, after pop(), not here where the screen has
    // only just opened.
    auto pushed = rig.navigator().push(browser);
    QTRY_VERIFY(browser->ready());
    // The fake lists the views it has created; the newest one belongs to the screen just pushed.
    tst::FakeWebView* view = rig.webViews().views().last();
    QCOMPARE(view->loads().first(), QUrl("https://notice.example/a"));
    // All bits are set: an opaque white ground, whatever the theme.
    QCOMPARE(view->backgroundColor(), 0xFFFFFFFFu);
    // The pointer rests on the page, not on a button of the toolbar.
    QTest::mouseMove(view->widget(), view->widget()->rect().center());
    view->pageFinishLoad(QStringLiteral("A"));

    // Back and forward follow the history.
    QVERIFY(view->pageFollowLink(QUrl("https://notice.example/b")));
    view->pageFinishLoad(QStringLiteral("B"));
    QCOMPARE(browser->addressText(), QStringLiteral("https://notice.example/b"));
    QVERIFY(view->canGoBack());
    // A link to another scheme goes nowhere.
    QVERIFY(!view->pageFollowLink(QUrl("ms-msdt:/id PCWDiagnostic")));
    // The refused link leaves the view on the page it had.
    QCOMPARE(view->url(), QUrl("https://notice.example/b"));
    // Every permission is denied.
    QVERIFY(!view->pageRequestPermission(QStringLiteral("camera")));

    // While the user types, a redirect leaves the text alone.
    auto* address = browser->findChild<QLineEdit*>("browser-address");
    address->setFocus();
    // Lets pending focus events be handled before the first key arrives.
    QCoreApplication::processEvents();
    // The field still shows the page's address and is not cleared here, yet the result below is
    // the typed text alone. Focusing the field therefore has to select its contents.
    QTest::keyClicks(address, "example.org");
    view->pageRedirect(QUrl("https://notice.example/c"));
    QCOMPARE(browser->addressText(), QStringLiteral("example.org"));
    QTest::keyClick(address, Qt::Key_Return);
    // Return sends the text through the same rules as normalize(): a dot and no blank, so https is
    // added.
    QCOMPARE(view->loads().last(), QUrl("https://example.org"));
    // The focus has to leave the field after Return, because while the user is typing there the
    // address does not follow the page.
    QVERIFY(!address->hasFocus());
    QTRY_VERIFY(!rig.navigator().isAnimating());
    rig.shot("browser-" + language);

    // Blank pages show an empty field.
    browser->go(QStringLiteral("   "));
    QCOMPARE(view->loads().last(), QUrl("about:blank"));
    // The view is on about:blank, but that name is not shown to the user.
    QCOMPARE(browser->addressText(), QString());
    view->pageFinishLoad(QString());
    rig.shot("browser-blank-" + language);
    rig.navigator().pop();
    tst::await(std::move(pushed));
}

void TestBrowserScreen::fullScreenTakesTheWindowAndEscapeLeavesIt()
{
    tst::ScreenRig rig;
    rig.show(new QWidget);
    auto* browser = new BrowserScreen();
    auto pushed = rig.navigator().push(browser);
    QTRY_VERIFY(browser->ready());
    tst::FakeWebView* view = rig.webViews().views().last();
    // No address: about:blank with the field focused.
    QCOMPARE(view->loads().first(), QUrl("about:blank"));

    // Escape outside full screen is not the page's.
    QKeyEvent before(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The event is handed over directly, and false means that the screen leaves it to others, such
    // as the handling that goes back.
    QVERIFY(!browser->handleKey(&before));

    // The page starts this, not the user. The screen's own state and its toolbar change at once,
    // while the window follows later and is polled for.
    view->pageSetFullScreen(true);
    QVERIFY(browser->fullScreen());
    QVERIFY(!browser->toolbarShown());
    QTRY_VERIFY(rig.windowManager().isFullScreen());
    // Escape where the focus is, through the application's key handling, reaches the page.
    const int scriptsBefore = int(view->scripts().size());
    // A key press needs a receiving widget, so the window stands in when nothing has the focus.
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : &rig.window();
    QTest::keyClick(focused, Qt::Key_Escape);
    // Escape does not end full screen by itself: it makes the screen run one script that asks the
    // page to leave, and the state changes when the page reports back.
    QCOMPARE(view->scripts().size(), scriptsBefore + 1);
    QCOMPARE(view->scripts().last(), QStringLiteral("document.fullscreenElement && document.exitFullscreen()"));
    // The page reports leaving full screen; then Escape is left to others again.
    view->pageSetFullScreen(false);
    QVERIFY(!browser->fullScreen());
    QTRY_VERIFY(!rig.windowManager().isFullScreen());
    QTest::keyClick(focused, Qt::Key_Escape);
    // The count has not moved since the first Escape, so no further script was run for a page that
    // is no longer in full screen.
    QCOMPARE(view->scripts().size(), scriptsBefore + 1);
    view->pageSetFullScreen(true);

    // Leaving the page in full screen gives the window back.
    rig.navigator().pop();
    tst::await(std::move(pushed));
    // The page never reported leaving full screen this time; closing the screen alone has to
    // restore the window.
    QTRY_VERIFY(!rig.windowManager().isFullScreen());
}

// An empty failure text stands for a runtime that is not installed; any other text is the error
// with which creating the view fails.
void TestBrowserScreen::withoutAnEngineTheToolbarStaysWithClose_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text");
    QTest::newRow("zh runtime missing") << "zh"
                                        << ""
                                        << "未检测到 WebView2 运行时，请安装 Microsoft Edge WebView2 Runtime。";
    QTest::newRow("en runtime missing")
        << "en"
        << ""
        << "WebView2 runtime not detected. Please install Microsoft Edge WebView2 Runtime.";
    QTest::newRow("zh engine fails") << "zh"
                                     << "engine broke"
                                     << "浏览器初始化失败：Exception: engine broke";
    QTest::newRow("en engine fails") << "en"
                                     << "engine broke"
                                     << "Browser initialization failed: Exception: engine broke";
}

void TestBrowserScreen::withoutAnEngineTheToolbarStaysWithClose()
{
    QFETCH(QString, language);
    QFETCH(QString, failure);
    QFETCH(QString, text);
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(language));
    // The fault has to be arranged before the screen is pushed, since the screen asks for its view
    // on its own.
    if (failure.isEmpty())
        rig.webViews().setRuntimeVersion(QString());
    else
        rig.webViews().failCreate(failure);
    rig.show(new QWidget);
    auto* browser = new BrowserScreen(QStringLiteral("https://notice.example/"));
    auto pushed = rig.navigator().push(browser);
    QTRY_COMPARE(browser->errorText(), text);
    QVERIFY(!browser->ready());
    QVERIFY(browser->toolbarShown());
    // In both cases no view was left behind, so the toolbar has nothing to act on.
    QVERIFY(rig.webViews().views().isEmpty());
    // Only close works.
    QHash<QString, bool> enabled;
    // Buttons are told apart by their tooltips, which are translated. The lookups below therefore
    // go through l10n::tr() in the language of the row.
    for (auto* button : browser->findChildren<IconButton*>())
        enabled.insert(button->toolTip(), button->isEnabled());
    QCOMPARE(enabled.value(l10n::tr(u"关闭浏览器")), true);
    for (const QString& off : {l10n::tr(u"后退"), l10n::tr(u"前进"), l10n::tr(u"刷新"), l10n::tr(u"前往")}) {
        // Checked first because value() gives false for an unknown key as well, and a button that
        // does not exist would pass as disabled.
        QVERIFY2(enabled.contains(off), qPrintable(off));
        QVERIFY2(!enabled.value(off), qPrintable(off));
    }
    rig.shot(QStringLiteral("browser-") + (failure.isEmpty() ? "no-runtime-" : "failed-") + language);
    rig.navigator().pop();
    tst::await(std::move(pushed));
}

void TestBrowserScreen::signOutClearsTheBrowsingData()
{
    // No browser screen is opened: clearing must not depend on one being there at sign-out.
    tst::ScreenRig rig;
    emit SignOutEvents::instance().signingOut();
    // Compared without waiting, so the clearing has to be requested while the signal is being
    // delivered, and once only.
    QCOMPARE(rig.webViews().clears(), 1);
}

QTEST_MAIN(TestBrowserScreen)
#include "tst_browser_screen.moc"
