#include "platform/web_view_factory.h"
#include "support/fake_web_view.h"

#include <QSignalSpy>
#include <QTest>

// The web view interface as screens use it, over the fake that screen tests get.
class TestWebView : public QObject {
    Q_OBJECT

private slots:
    void historyFollowsNavigation_data();
    void historyFollowsNavigation();
    void viewAndParentMayGoInEitherOrder();
    void withoutRuntimeNoViewIsMade();
};

void TestWebView::historyFollowsNavigation_data()
{
    // Steps: a bare name loads http://<name>/, "<" is back, ">" forward, "~name" a redirect.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("historySignals");
    QTest::newRow("one page") << QStringList {"a"} << "a" << false << false << 0;
    QTest::newRow("two pages") << QStringList {"a", "b"} << "b" << true << false << 1;
    QTest::newRow("back") << QStringList {"a", "b", "<"} << "a" << false << true << 2;
    QTest::newRow("back and forward") << QStringList {"a", "b", "<", ">"} << "b" << true << false << 3;
    QTest::newRow("a new page drops those ahead")
        << QStringList {"a", "b", "c", "<", "<", "d"} << "d" << true << false << 4;
    QTest::newRow("back at the first page") << QStringList {"a", "<", "<"} << "a" << false << false << 0;
    QTest::newRow("forward at the last page") << QStringList {"a", "b", ">"} << "b" << true << false << 1;
    QTest::newRow("a redirect replaces the entry") << QStringList {"a", "~r", "b", "<"} << "r" << false << true << 2;
}

void TestWebView::historyFollowsNavigation()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, url);
    QFETCH(bool, back);
    QFETCH(bool, forward);
    QFETCH(int, historySignals);
    QWidget parent;
    tst::FakeWebViewFactory factory;
    std::unique_ptr<WebView> view = factory.create(&parent);
    QVERIFY(view);
    auto* fake = factory.views().value(0);
    QSignalSpy history(view.get(), &WebView::historyChanged);
    QSignalSpy urls(view.get(), &WebView::urlChanged);
    for (const QString& step : steps) {
        if (step == u"<")
            view->back();
        else if (step == u">")
            view->forward();
        else if (step.startsWith(u'~'))
            fake->pageRedirect(QUrl(QStringLiteral("http://%1/").arg(step.mid(1))));
        else
            view->load(QUrl(QStringLiteral("http://%1/").arg(step)));
        fake->pageFinishLoad();
    }
    QCOMPARE(view->url(), QUrl(QStringLiteral("http://%1/").arg(url)));
    QCOMPARE(view->canGoBack(), back);
    QCOMPARE(view->canGoForward(), forward);
    QCOMPARE(history.size(), historySignals);
    if (!history.isEmpty())
        QCOMPARE(history.last(), (QVariantList {back, forward}));
    QCOMPARE(urls.last().at(0).toUrl(), view->url());
    QVERIFY(!view->isLoading());
}

void TestWebView::viewAndParentMayGoInEitherOrder()
{
    tst::FakeWebViewFactory factory;
    {
        QWidget parent;
        std::unique_ptr<WebView> view = factory.create(&parent);
        QPointer<QWidget> widget = view->widget();
        QCOMPARE(widget->parentWidget(), &parent);
        view.reset();
        QVERIFY(!widget);
        QVERIFY(parent.children().isEmpty());
    }
    std::unique_ptr<WebView> view;
    {
        QWidget parent;
        view = factory.create(&parent);
    }
    QVERIFY(!view->widget());
    view->load(QUrl(QStringLiteral("http://a/")));
    view->runScript(QStringLiteral("1"));
}

void TestWebView::withoutRuntimeNoViewIsMade()
{
    QWidget parent;
    tst::TempFolders folders;
    QVERIFY(WebViewFactory::instance().runtimeVersion().isEmpty());
    QVERIFY(!WebViewFactory::instance().create(&parent));

    tst::WebViewFactoryOverride installed;
    QCOMPARE(&WebViewFactory::instance(), static_cast<WebViewFactory*>(&installed.factory()));
    installed.factory().setRuntimeVersion(QString());
    QVERIFY(!WebViewFactory::instance().create(&parent));
    QVERIFY(parent.children().isEmpty());
}

QTEST_MAIN(TestWebView)
#include "tst_web_view.moc"
