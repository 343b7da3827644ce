/*
 * These cases run the desktop services against the real GUI session: the link check, the clipboard
 * and the primary screen. The calls that return later are awaited, so each result is there before
 * it is compared. The last case also checks which screen object the application root hands out.
 */
#include "platform/desktop/clipboard_share_service.h"
#include "platform/desktop/desktop_url_launcher.h"
#include "platform/desktop/qt_screen_info.h"
#include "support/test_helpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

class TestDesktopFacilities : public QObject {
    Q_OBJECT

private slots:
    void canLaunch_data();
    void canLaunch();
    void shareGoesToTheClipboard();
    void screenIsThePrimaryOne();
};

void TestDesktopFacilities::canLaunch_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("expected");
    QTest::newRow("https") << "https://example.com/page?x=1" << true;
    QTest::newRow("http") << "http://127.0.0.1:8080/" << true;
    QTest::newRow("mail") << "mailto:help@example.com" << true;
    // Without a scheme there is nothing to choose a handler by, so the answer is false, as for an
    // empty address.
    QTest::newRow("relative") << "docs/index.html" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("unknown scheme") << "qv-no-such-scheme-handler://x" << false;
}

void TestDesktopFacilities::canLaunch()
{
    QFETCH(QString, url);
    QFETCH(bool, expected);
    DesktopUrlLauncher launcher;
    QCOMPARE(tst::await(launcher.canLaunch(QUrl(url))), expected);
}

void TestDesktopFacilities::shareGoesToTheClipboard()
{
    ClipboardShareService share;
    QVERIFY(tst::await(share.shareText(QStringLiteral("https://example.com/invite?code=AB12"))));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.com/invite?code=AB12"));
    // Null text is reported as a failure, not as an empty share.
    QVERIFY(!tst::await(share.shareText(QString())));
}

void TestDesktopFacilities::screenIsThePrimaryOne()
{
    QtScreenInfo screen;
    QCOMPARE(screen.availableGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
    QVERIFY(screen.scaleFactor() >= 1.0);
    // The root hands out what it is given, else the desktop's own.
    QtScreenInfo other;
    // The root is given a bare pointer, so other is declared first and outlives folders.
    tst::TempFolders folders(AppRoot::Provided {.screen = &other});
    QCOMPARE(&ScreenInfo::instance(), static_cast<ScreenInfo*>(&other));
    folders.restartRoot(AppRoot::Provided {});
    // The type alone would also fit other, so the next check compares the addresses.
    QVERIFY(dynamic_cast<QtScreenInfo*>(&ScreenInfo::instance()));
    QVERIFY(&ScreenInfo::instance() != static_cast<ScreenInfo*>(&other));
}

// The clipboard and the screens need a GUI application, so the guiless main wouldn't do here.
QTEST_MAIN(TestDesktopFacilities)
#include "tst_desktop_facilities.moc"
