// The node picker and the speed test over the fake panel's subscription.
#include "core/async.h"
#include "engine/server_node.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "support/screen_rig.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/overlay_host.h"
#include "ui/motion/loop_controller.h"
#include "ui/motion/motion_policy.h"
#include "ui/screens/nodes/node_picker_sheet.h"
#include "ui/screens/nodes/speed_test_dialog.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/text_button.h"

#include <QApplication>
#include <QCoroSignal>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>

namespace {

QString vmessLink(const QString& name, int port)
{
    const QString json = QStringLiteral(
        R"({"v":"2","ps":"%1","add":"127.0.0.1","port":"%2","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"tcp","type":"none","host":"","path":"","tls":""})")
                             .arg(QString(name).replace(u'\n', QStringLiteral("\\n")))
                             .arg(port);
    return QStringLiteral("vmess://") + QString::fromLatin1(json.toUtf8().toBase64());
}

QByteArray subscription(const QList<std::pair<QString, int>>& nodes)
{
    QStringList links;
    for (const auto& [name, port] : nodes)
        links << vmessLink(name, port);
    return links.join(u'\n').toUtf8().toBase64();
}

// A probe that answers when told: counts the probes open at once.
class HeldProbe final : public QObject {
    Q_OBJECT
public:
    QHash<QString, std::optional<int>> answers;
    int open = 0;
    int mostOpen = 0;
    QStringList asked;

    QCoro::Task<std::optional<int>> probe(ServerNodePtr node)
    {
        asked << node->name();
        ++open;
        mostOpen = std::max(mostOpen, open);
        co_await qCoro(this, &HeldProbe::release);
        --open;
        co_return answers.value(node->name());
    }
signals:
    void release();
};

// A bright page that counts its paints: through the picker's 97 % its light still shows by a few
// levels, so a picture of the page that left it out would show.
class BrightPage final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(255, 220, 120));
        p.fillRect(rect(), g);
    }
};

} // namespace

class TestNodeScreens : public QObject {
    Q_OBJECT

private slots:
    void pickerLatencyColours_data();
    void pickerLatencyColours();
    void pickerListsTheSubscriptionAndHandsOverATappedNode_data();
    void pickerListsTheSubscriptionAndHandsOverATappedNode();
    void pickerFailures();
    void pickerSaysWhyTheFirstLoadFailed_data();
    void pickerSaysWhyTheFirstLoadFailed();
    void pickerListDragsTheSheet();
    void pickerOverALongListRecyclesItsCards();
    void pickerBreathingRepaintsLeaveTheScreenAsAFullPaint();
    void pickerShowsThePageBeneathAsASheetPaintingItLive_data();
    void pickerShowsThePageBeneathAsASheetPaintingItLive();
    void speedLabels_data();
    void speedLabels();
    void speedTestRunsSixAtATimeAndSortsTimeoutsLast();
    void speedTestClosedMidRunLeavesNothingBehind();
    void speedTestWithoutNodes_data();
    void speedTestWithoutNodes();
    void speedTestOverRealPorts_data();
    void speedTestOverRealPorts();
    void speedTestShowsLoopbackAsLoopback();
    void speedTestOverALongListRecyclesItsRows();

private:
    std::unique_ptr<tst::ScreenRig> makeRig(const QString& language);
};

std::unique_ptr<tst::ScreenRig> TestNodeScreens::makeRig(const QString& language)
{
    auto rig = std::make_unique<tst::ScreenRig>();
    tst::await(LocaleController::setCode(language));
    AppLocalizations::installScope(&rig->window());
    return rig;
}

void TestNodeScreens::pickerLatencyColours_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("99") << 99 << QColor::fromRgba(0xFF6CFFB8);
    QTest::newRow("100") << 100 << QColor::fromRgba(0xFFFFE18D);
    QTest::newRow("299") << 299 << QColor::fromRgba(0xFFFFE18D);
    QTest::newRow("300") << 300 << QColor::fromRgba(0xFFFF8D8D);
}

void TestNodeScreens::pickerLatencyColours()
{
    QFETCH(int, ms);
    QFETCH(QColor, colour);
    QCOMPARE(pickerLatencyColour(ms), colour);
}

void TestNodeScreens::pickerListsTheSubscriptionAndHandsOverATappedNode_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestNodeScreens::pickerListsTheSubscriptionAndHandsOverATappedNode()
{
    QFETCH(QString, language);
    auto rig = makeRig(language);
    rig->panel().subscriptionBody = subscription({{QStringLiteral("🇭🇰 HK 01 香港高速"), 20001},
        {QStringLiteral("JP 02 Tokyo"), 20002}, {QStringLiteral("US 03 Los Angeles\nline two"), 20003},
        {QStringLiteral("SG 04 Singapore, a name long enough to be cut at the end of its card"), 20004}});
    auto* page = rig->show(new QWidget);
    ServerNodePtr chosen;
    int calls = 0;
    auto opened = NodePickerSheet::open(page, [&](ServerNodePtr node) {
        chosen = node;
        ++calls;
    });
    NodePickerSheet* picker = nullptr;
    QTRY_VERIFY((picker = rig->window().findChild<NodePickerSheet*>()));
    QTRY_VERIFY(!picker->loading());
    QCOMPARE(picker->nodes().size(), 4);
    QCOMPARE(picker->cards().size(), 4);
    // Fresh nodes carry no latency; these stand for the ones a speed test measured.
    const int latencies[] = {42, 180, 350};
    for (int i = 0; i < 3; ++i)
        picker->nodes()[i]->setLatency(latencies[i]);
    for (QWidget* card : picker->cards())
        card->update();
    BottomSheet* sheet = rig->window().findChild<BottomSheet*>();
    QVERIFY(sheet);
    sheet->setExtent(0.9);
    QTest::qWait(400);
    rig->shot("node-picker-" + language);
    // A measured node shows its latency in its colour; one without a latency shows neither dot nor
    // text.
    auto paintsIn = [](QWidget* card, QColor colour) {
        const QImage image = card->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == colour)
                    return true;
        return false;
    };
    QVERIFY(paintsIn(picker->cards().at(0), pickerLatencyColour(42)));
    for (int ms : {42, 180, 350})
        QVERIFY2(!paintsIn(picker->cards().at(3), pickerLatencyColour(ms)), qPrintable(QString::number(ms)));

    // A refresh that is still running does not stop a tap.
    rig->panel().on("GET", "/client/subscribe", [](const tst::PanelRequest&) { return tst::PanelReply::hang(); });
    picker->loadNodes(true);
    QVERIFY(picker->loading());
    picker->loadNodes(false);
    QTRY_VERIFY(!picker->loading());
    QTest::mouseClick(picker->cards().at(1), Qt::LeftButton);
    tst::await(std::move(opened));
    QCOMPARE(calls, 1);
    QVERIFY(chosen);
    QCOMPARE(chosen->name(), QStringLiteral("JP 02 Tokyo"));
    QCOMPARE(rig->overlays().count(), 0);
}

void TestNodeScreens::pickerListDragsTheSheet()
{
    auto rig = makeRig(QStringLiteral("zh"));
    QList<std::pair<QString, int>> nodes;
    for (int i = 0; i < 12; ++i)
        nodes << std::pair {QStringLiteral("Node %1").arg(i), 21000 + i};
    rig->panel().subscriptionBody = subscription(nodes);
    auto* page = rig->show(new QWidget);
    int calls = 0;
    auto opened = NodePickerSheet::open(page, [&](ServerNodePtr) { ++calls; });
    NodePickerSheet* picker = nullptr;
    QTRY_VERIFY((picker = rig->window().findChild<NodePickerSheet*>()));
    QTRY_VERIFY(!picker->loading());
    BottomSheet* sheet = rig->window().findChild<BottomSheet*>();
    QTest::qWait(400);
    const qreal before = sheet->extent();

    // A drag that starts on a card moves the sheet up, and picks nothing.
    QWidget* card = picker->cards().at(0);
    auto send = [](QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
            Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    const QPoint start = card->rect().center();
    send(card, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= 30; ++i)
        send(card, QEvent::MouseMove, start - QPoint(0, 10 * i), Qt::LeftButton);
    send(card, QEvent::MouseButtonRelease, start - QPoint(0, 300), Qt::NoButton);
    rig->settle();
    QVERIFY2(sheet->extent() > before, qPrintable(QString::number(sheet->extent())));
    QCOMPARE(calls, 0);
    QCOMPARE(rig->overlays().count(), 1);

    // A press on a card still picks it.
    QTest::qWait(400);
    QTest::mouseClick(picker->cards().at(2), Qt::LeftButton);
    tst::await(std::move(opened));
    QCOMPARE(calls, 1);
}

void TestNodeScreens::pickerOverALongListRecyclesItsCards()
{
    auto rig = makeRig(QStringLiteral("en"));
    QList<std::pair<QString, int>> nodes;
    for (int i = 0; i < 300; ++i)
        nodes << std::pair {QStringLiteral("Node %1").arg(i), 22000 + i};
    rig->panel().subscriptionBody = subscription(nodes);
    auto* page = rig->show(new QWidget);
    QString chosen;
    auto opened = NodePickerSheet::open(page, [&](ServerNodePtr node) { chosen = node->name(); });
    NodePickerSheet* picker = nullptr;
    QTRY_VERIFY((picker = rig->window().findChild<NodePickerSheet*>()));
    QTRY_VERIFY(!picker->loading());
    QTest::qWait(400);
    rig->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig->window()));

    // Cards only for what is in view, each one naming (to the eye and to assistive technology)
    // the node its place in the list stands for.
    const auto cardsShowTheirNodes = [&] {
        const QList<QWidget*> cards = picker->cards();
        if (cards.isEmpty() || cards.size() > 20)
            return QStringLiteral("%1 cards").arg(cards.size());
        for (QWidget* card : cards) {
            const QString index = card->objectName().section(u'-', -1);
            if (card->accessibleName() != QStringLiteral("Node ") + index || !card->isVisible())
                return card->objectName() + QStringLiteral(" shows ") + card->accessibleName();
        }
        return QString();
    };
    QCOMPARE(cardsShowTheirNodes(), QString());

    // Tab walks the nodes in order past the first screen, each one scrolled into view, and back.
    picker->cards().first()->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Node 0"));
    const auto inView = [](QWidget* w) { return !w->visibleRegion().isEmpty(); };
    for (int i = 1; i <= 25; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Node %1").arg(i));
        QVERIFY2(inView(QApplication::focusWidget()), qPrintable(QString::number(i)));
    }
    for (int i = 24; i >= 20; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Node %1").arg(i));
    }
    QCOMPARE(cardsShowTheirNodes(), QString());

    // Far down the list the cards are the same few, showing the nodes there; a tap picks the one
    // shown.
    QWidget* last = picker->showCard(299);
    QVERIFY(last);
    rig->settle();
    QCOMPARE(last->accessibleName(), QStringLiteral("Node 299"));
    QVERIFY(inView(last));
    QCOMPARE(cardsShowTheirNodes(), QString());
    QTest::mouseClick(last, Qt::LeftButton);
    tst::await(std::move(opened));
    QCOMPARE(chosen, QStringLiteral("Node 299"));
}

void TestNodeScreens::pickerBreathingRepaintsLeaveTheScreenAsAFullPaint()
{
    // A breathing tick repaints the cards' border strips alone, over the sheet, the barrier and the
    // page beneath; the window must then show what a full paint shows, also with a card hovered.
    auto rig = makeRig(QStringLiteral("en"));
    rig->panel().subscriptionBody = subscription({{QStringLiteral("HK 01"), 20001}, {QStringLiteral("JP 02"), 20002},
        {QStringLiteral("US 03, a name long enough to be cut at the end of its card"), 20003}});
    MotionPolicy::instance().setEffectsEnabled(true);
    // The driver stands still: the test moves the breathing itself.
    MotionPolicy::instance().setFocused(false);
    auto* page = rig->show(new QWidget);
    auto opened = NodePickerSheet::open(page, [](ServerNodePtr) {});
    NodePickerSheet* picker = nullptr;
    QTRY_VERIFY((picker = rig->window().findChild<NodePickerSheet*>()));
    QTRY_VERIFY(!picker->loading());
    picker->nodes()[0]->setLatency(42);
    for (QWidget* card : picker->cards())
        card->update();
    auto* breathing = picker->findChild<LoopController*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(breathing);
    QTest::qWait(400);
    double value = 0.0;
    for (int step = 0; step < 24; ++step) {
        if (step == 12) {
            QTest::mouseMove(picker->cards().at(1), picker->cards().at(1)->rect().center());
            rig->settle();
        }
        // Steps of 0.17 s: the border moves a few levels, or not at all near the turns.
        value = std::fmod(value + 0.043, 1.0);
        breathing->setValue(value);
        rig->settle();
        const QImage partial = rig->onScreen();
        rig->window().repaint();
        // A clipped paint may round a blend one level apart; a border step left out is more.
        const int apart = tst::largestChannelDifference(partial, rig->onScreen());
        QVERIFY2(apart <= 1, qPrintable(QStringLiteral("step %1: %2 levels apart").arg(step).arg(apart)));
    }
    MotionPolicy::instance().setFocused(true);
    rig->overlays().close(rig->overlays().topContent());
    tst::await(std::move(opened));
}

void TestNodeScreens::pickerShowsThePageBeneathAsASheetPaintingItLive_data()
{
    QTest::addColumn<int>("drag");
    QTest::newRow("as it opens") << 0;
    // A move takes a new picture of what lies beneath.
    QTest::newRow("dragged up") << -90;
}

void TestNodeScreens::pickerShowsThePageBeneathAsASheetPaintingItLive()
{
    // The picker keeps the page beneath still, painted from one picture; the screen must show what
    // the same sheet shows over the page painted live, and breathing steps paint the page no more.
    QFETCH(int, drag);
    auto rig = makeRig(QStringLiteral("en"));
    rig->panel().subscriptionBody = subscription({{QStringLiteral("HK 01"), 20001}, {QStringLiteral("JP 02"), 20002}});
    MotionPolicy::instance().setEffectsEnabled(true);
    MotionPolicy::instance().setFocused(false);
    auto* page = new BrightPage;
    rig->show(page);
    auto shown = [&](QCoro::Task<> opened, bool still) {
        NodePickerSheet* picker = nullptr;
        BottomSheet* sheet = nullptr;
        BottomSheet::Options options;
        [&] {
            QTRY_VERIFY((picker = rig->window().findChild<NodePickerSheet*>()));
            QTRY_VERIFY(!picker->loading());
            sheet = rig->window().findChild<BottomSheet*>();
            QVERIFY(sheet);
            QCOMPARE(sheet->options().stillBeneath, still);
            // In place, its entrance over.
            QTRY_VERIFY(sheet->isVisible());
            options = sheet->options();
            picker->findChild<LoopController*>(QString(), Qt::FindDirectChildrenOnly)->setValue(0.3);
            sheet->dragBy(drag);
            // The picture is taken once the move is over, and then shown.
            rig->settle();
            rig->settle();
        }();
        const QImage screen = rig->onScreen();
        if (still) {
            // A picture of the window shows it too.
            const QImage grabbed = rig->window().grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int apart = tst::largestChannelDifference(screen, grabbed);
            [&] { QVERIFY2(apart <= 1, qPrintable(QStringLiteral("grabbed: %1 levels apart").arg(apart))); }();
            // Breathing steps repaint the sheet alone.
            page->paints = 0;
            auto* breathing = picker->findChild<LoopController*>(QString(), Qt::FindDirectChildrenOnly);
            for (double v : {0.35, 0.4, 0.45}) {
                breathing->setValue(v);
                rig->settle();
            }
            [&] { QCOMPARE(page->paints, 0); }();
        }
        rig->overlays().close(rig->overlays().topContent());
        tst::await(std::move(opened));
        // Gone, with the closing slide.
        [&] { QTRY_VERIFY(!rig->window().findChild<BottomSheet*>()); }();
        return std::pair {screen, options};
    };
    const auto [still, options] = shown(NodePickerSheet::open(page, [](ServerNodePtr) {}), true);
    QVERIFY(!QTest::currentTestFailed());
    BottomSheet::Options live = options;
    live.stillBeneath = false;
    const auto [painted, unused]
        = shown(BottomSheet::open(page, new NodePickerSheet([](ServerNodePtr) {}), live), false);
    QVERIFY(!QTest::currentTestFailed());
    const int apart = tst::largestChannelDifference(still, painted);
    QVERIFY2(apart <= 1, qPrintable(QStringLiteral("%1 levels apart").arg(apart)));
    MotionPolicy::instance().setFocused(true);
}

void TestNodeScreens::pickerFailures()
{
    auto rig = makeRig(QStringLiteral("zh"));
    auto* page = rig->show(new QWidget);
    // A subscription without nodes is no failure.
    rig->panel().subscriptionBody = QByteArray();
    auto* empty = new NodePickerSheet({});
    rig->overlays().open(empty);
    QTRY_VERIFY(!empty->loading());
    QCOMPARE(empty->emptyText(), QStringLiteral("暂无节点"));
    OverlayHost::closeOverlayOf(empty);

    // A first load that fails says so.
    rig->panel().on(
        "GET", "/client/subscribe", [](const tst::PanelRequest&) { return tst::PanelReply::text(500, "down"); });
    auto* failing = new NodePickerSheet({});
    rig->overlays().open(failing);
    QTRY_VERIFY_WITH_TIMEOUT(!failing->loading(), 20000);
    QCOMPARE(failing->emptyText(), l10n::tr(u"获取节点失败"));
    QVERIFY(failing->cards().isEmpty());

    // A refresh that fails keeps the list.
    rig->panel().resetRoutes();
    rig->panel().subscriptionBody = subscription({{QStringLiteral("HK 01"), 20001}});
    failing->loadNodes(true);
    QTRY_VERIFY(!failing->loading());
    QCOMPARE(failing->cards().size(), 1);
    rig->panel().on(
        "GET", "/client/subscribe", [](const tst::PanelRequest&) { return tst::PanelReply::text(500, "down"); });
    failing->loadNodes(true);
    QTRY_VERIFY_WITH_TIMEOUT(!failing->loading(), 20000);
    QCOMPARE(failing->cards().size(), 1);
    Q_UNUSED(page);
}

void TestNodeScreens::pickerSaysWhyTheFirstLoadFailed_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("answer"); // empty: the subscription is past its limit
    QTest::addColumn<QString>("reason"); // empty: none beside the headline

    QTest::newRow("subscription past 16 MiB")
        << "/client/subscribe" << QByteArray() << QStringLiteral("服务器返回的数据过大（超过 16 MB）");
    QTest::newRow("subscription information a list")
        << "/user/getSubscribe" << QByteArray(R"({"data":[1,2]})") << QStringLiteral("服务器返回的数据无法识别");
    QTest::newRow("subscription information a text")
        << "/user/getSubscribe" << QByteArray(R"({"data":"oops"})") << QStringLiteral("服务器返回的数据无法识别");
    QTest::newRow("a server error says no more") << "/client/subscribe" << QByteArray("down") << QString();
}

void TestNodeScreens::pickerSaysWhyTheFirstLoadFailed()
{
    QFETCH(QString, route);
    QFETCH(QByteArray, answer);
    QFETCH(QString, reason);
    auto rig = makeRig(QStringLiteral("zh"));
    auto* page = rig->show(new QWidget);
    if (answer.isEmpty())
        rig->panel().subscriptionBody = QByteArray(16 * 1024 * 1024 + 1, 'A');
    else if (route == u"/client/subscribe")
        rig->panel().on(
            "GET", route, [answer](const tst::PanelRequest&) { return tst::PanelReply::text(500, answer); });
    else
        rig->panel().reply("GET", route, tst::PanelReply::raw(200, answer, "application/json"));
    // As the home page opens it: a sheet from the bottom of the window.
    auto opened = NodePickerSheet::open(page, [](ServerNodePtr) {});
    NodePickerSheet* picker = nullptr;
    QTRY_VERIFY((picker = rig->window().findChild<NodePickerSheet*>()));
    QTRY_VERIFY_WITH_TIMEOUT(!picker->loading(), 30000);
    QCOMPARE(picker->emptyText(),
        reason.isEmpty() ? QStringLiteral("获取节点失败") : QStringLiteral("获取节点失败：") + reason);
    if (BottomSheet* sheet = rig->window().findChild<BottomSheet*>())
        sheet->setExtent(0.9);
    QTest::qWait(400);
    rig->shot(QStringLiteral("node-picker-failed-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
}

void TestNodeScreens::speedLabels_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("pending") << false << 50 << "…" << QColor::fromRgba(0xFFB5AA90);
    QTest::newRow("timeout") << true << -1 << "超时" << QColor::fromRgba(0xFFFF6B6B);
    QTest::newRow("99") << true << 99 << "99ms" << QColor::fromRgba(0xFF6CFFB8);
    QTest::newRow("100") << true << 100 << "100ms" << QColor::fromRgba(0xFFFFE18D);
    QTest::newRow("299") << true << 299 << "299ms" << QColor::fromRgba(0xFFFFE18D);
    QTest::newRow("300") << true << 300 << "300ms" << QColor::fromRgba(0xFFFF9F43);
}

void TestNodeScreens::speedLabels()
{
    QFETCH(bool, finished);
    QFETCH(int, ms);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    tst::TempFolders folders;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    const SpeedLabel label = speedTestLabel(finished, ms < 0 ? std::nullopt : std::optional<int>(ms));
    QCOMPARE(label.text, text);
    QCOMPARE(label.colour, colour);
}

void TestNodeScreens::speedTestRunsSixAtATimeAndSortsTimeoutsLast()
{
    auto rig = makeRig(QStringLiteral("en"));
    QList<std::pair<QString, int>> nodes;
    for (int i = 0; i < 10; ++i)
        nodes << std::pair {QStringLiteral("Node %1").arg(i), 21000 + i};
    rig->panel().subscriptionBody = subscription(nodes);
    HeldProbe held;
    for (int i = 0; i < 10; ++i)
        held.answers.insert(QStringLiteral("Node %1").arg(i), i == 2 ? std::nullopt : std::optional<int>(400 - 30 * i));
    rig->show(new QWidget);
    ServerNodePtr connected;
    auto* dialog = new SpeedTestDialog(
        [&](ServerNodePtr node) { connected = node; }, [&](ServerNodePtr node) { return held.probe(std::move(node)); });
    auto opened = rig->overlays().open(dialog, DialogFrame::options());
    // Past the entrance, so that the pictures show the dialog itself.
    QTest::qWait(400);
    QTRY_VERIFY(dialog->running());
    QCOMPARE(held.open, 6);
    QCOMPARE(dialog->labels(), QStringList(10, QStringLiteral("…")));
    QVERIFY(!dialog->findChild<QWidget*>("speed-test-retest")->isEnabled());
    QPointer<QWidget> firstRow = dialog->findChild<QWidget*>("speed-test-row-0");
    emit held.release();
    QTRY_VERIFY(dialog->finishedCount() >= 6);
    // A result changes its own row; the rows themselves stay.
    QVERIFY(firstRow);
    QCOMPARE(dialog->findChild<QWidget*>("speed-test-row-0"), firstRow.data());
    QCOMPARE(dialog->labels().first(), QStringLiteral("400ms"));
    QCOMPARE(dialog->labels().last(), QStringLiteral("…"));
    rig->shot("speed-test-running-en");
    while (dialog->running()) {
        emit held.release();
        QCoreApplication::processEvents();
    }
    QCOMPARE(held.mostOpen, 6);
    QCOMPARE(held.asked.size(), 10);
    QCOMPARE(QSet<QString>(held.asked.begin(), held.asked.end()).size(), 10);
    // Sorted: fastest first, the time-out last.
    QCOMPARE(dialog->nodes().first()->name(), QStringLiteral("Node 9"));
    QCOMPARE(dialog->nodes().last()->name(), QStringLiteral("Node 2"));
    QCOMPARE(dialog->labels().last(), QStringLiteral("Timeout"));
    QCOMPARE(dialog->labels().first(), QStringLiteral("130ms"));
    QVERIFY(dialog->findChild<QWidget*>("speed-test-retest")->isEnabled());
    rig->shot("speed-test-done-en");

    // Re-test: every label pending again, in the order of the sort.
    held.asked.clear();
    dialog->run();
    QCOMPARE(dialog->labels(), QStringList(10, QStringLiteral("…")));
    QTRY_COMPARE(held.asked.size(), 6);
    QCOMPARE(held.asked.first(), QStringLiteral("Node 9"));
    QCOMPARE(dialog->finishedCount(), 0);

    // A tapped row closes the dialog, then hands the node over.
    QTest::mouseClick(dialog->findChild<QWidget*>("speed-test-row-1"), Qt::LeftButton);
    tst::await(std::move(opened));
    QVERIFY(connected);
    QCOMPARE(connected->name(), QStringLiteral("Node 8"));
    // The probes still open end without a dialog to tell.
    for (int i = 0; i < 8; ++i) {
        emit held.release();
        QCoreApplication::processEvents();
    }
    QCOMPARE(held.open, 0);
}

void TestNodeScreens::speedTestClosedMidRunLeavesNothingBehind()
{
    auto rig = makeRig(QStringLiteral("en"));
    QList<std::pair<QString, int>> nodes;
    for (int i = 0; i < 8; ++i)
        nodes << std::pair {QStringLiteral("Node %1").arg(i), 22000 + i};
    rig->panel().subscriptionBody = subscription(nodes);
    HeldProbe held;
    rig->show(new QWidget);
    auto* dialog = new SpeedTestDialog({}, [&](ServerNodePtr node) { return held.probe(std::move(node)); });
    rig->overlays().open(dialog, DialogFrame::options());
    QTRY_COMPARE(held.open, 6);
    QPointer<SpeedTestDialog> gone(dialog);
    OverlayHost::closeOverlayOf(dialog);
    QTRY_VERIFY(!gone);
    for (int i = 0; i < 3; ++i) {
        emit held.release();
        QCoreApplication::processEvents();
    }
    // The workers took no further node.
    QCOMPARE(held.asked.size(), 6);
    QCOMPARE(held.open, 0);
}

void TestNodeScreens::speedTestWithoutNodes_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("zh");
    QTest::addColumn<QString>("en");
    QTest::newRow("fetch fails") << true << "获取节点失败"
                                 << "Failed to get nodes";
    QTest::newRow("empty list") << false << "暂无可用节点"
                                << "No nodes available";
}

void TestNodeScreens::speedTestWithoutNodes()
{
    QFETCH(bool, fails);
    QFETCH(QString, zh);
    QFETCH(QString, en);
    auto rig = makeRig(QStringLiteral("zh"));
    rig->show(new QWidget);
    if (fails)
        rig->panel().on(
            "GET", "/client/subscribe", [](const tst::PanelRequest&) { return tst::PanelReply::text(500, "down"); });
    else
        rig->panel().subscriptionBody = QByteArray();
    HeldProbe held;
    tst::LogCapture log;
    auto* dialog = new SpeedTestDialog({}, [&](ServerNodePtr node) { return held.probe(std::move(node)); });
    rig->overlays().open(dialog, DialogFrame::options());
    auto* retest = dialog->findChild<TextButton*>("speed-test-retest");
    QVERIFY(retest);
    // While the list loads there is nothing to test again.
    QVERIFY(dialog->loading());
    QVERIFY(!retest->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), 30000);
    QTRY_COMPARE(dialog->bodyText(), zh);
    // A failed fetch leaves its reason in the log, once.
    QCOMPARE(log.lines().filter(QStringLiteral("[SpeedTest]")).size(), fails ? 1 : 0);
    // The text follows the language, like the rest of the dialog.
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    QTRY_COMPARE(dialog->bodyText(), en);
    rig->shot(QStringLiteral("speed-test-") + (fails ? "failed" : "empty") + "-en");
    // Re-test is there but has nothing to measure.
    QVERIFY(retest->isEnabled());
    retest->activate();
    QVERIFY(!dialog->running());
    QVERIFY(held.asked.isEmpty());
    QCOMPARE(dialog->bodyText(), en);
}

void TestNodeScreens::speedTestOverRealPorts_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestNodeScreens::speedTestOverRealPorts()
{
    QFETCH(QString, language);
    auto rig = makeRig(language);
    QTcpServer live;
    QVERIFY(live.listen(QHostAddress::LocalHost, 0));
    rig->panel().subscriptionBody = subscription(
        {{QStringLiteral("Closed port"), tst::closedPort()}, {QStringLiteral("HK 01 Live"), live.serverPort()}});
    rig->show(new QWidget);
    auto* dialog = new SpeedTestDialog({});
    rig->overlays().open(dialog, DialogFrame::options());
    QTest::qWait(400);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading() && !dialog->running() && dialog->finishedCount() == 2, 15000);
    QCOMPARE(dialog->nodes().last()->name(), QStringLiteral("Closed port"));
    QCOMPARE(dialog->labels().last(), l10n::tr(u"超时"));
    QVERIFY(dialog->labels().first().endsWith(QStringLiteral("ms")));
    rig->shot("speed-test-done-" + language);
}

void TestNodeScreens::speedTestShowsLoopbackAsLoopback()
{
    // A connect on loopback takes a few hundredths of a millisecond: whatever the dialog does while
    // 200 of them run, it must not show up in the times.
    auto rig = makeRig(QStringLiteral("en"));
    QTcpServer live;
    // Room for every connect at once: on a busy machine a full queue drops a connect, whose
    // retry a second later would show as its time.
    live.setListenBacklogSize(256);
    QVERIFY(live.listen(QHostAddress::LocalHost, 0));
    // Taken and dropped at once, so the backlog never fills.
    connect(&live, &QTcpServer::newConnection, &live, [&live] {
        while (QTcpSocket* peer = live.nextPendingConnection())
            peer->deleteLater();
    });
    QList<std::pair<QString, int>> nodes;
    for (int i = 0; i < 200; ++i)
        nodes << std::pair {QStringLiteral("Loopback %1").arg(i), int(live.serverPort())};
    rig->panel().subscriptionBody = subscription(nodes);
    rig->show(new QWidget);
    auto* dialog = new SpeedTestDialog({});
    rig->overlays().open(dialog, DialogFrame::options());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading() && !dialog->running() && dialog->finishedCount() == 200, 60000);
    const QStringList labels = dialog->labels();
    QCOMPARE(labels.size(), 200);
    for (const QString& label : labels) {
        QVERIFY2(label.endsWith(QStringLiteral("ms")), qPrintable(label));
        // The bench compares the times with a plain connect loop; what this catches is a connect
        // dropped and retried, or a clock left running while rows are built, which reads as half
        // a second or more however loaded the machine is.
        QVERIFY2(label.chopped(2).toInt() < 500, qPrintable(label));
    }
    // The order of the sort is the order of the times.
    for (int i = 1; i < dialog->nodes().size(); ++i)
        QVERIFY(*dialog->nodes()[i - 1]->latency() <= *dialog->nodes()[i]->latency());
}

void TestNodeScreens::speedTestOverALongListRecyclesItsRows()
{
    auto rig = makeRig(QStringLiteral("en"));
    QList<std::pair<QString, int>> nodes;
    HeldProbe held;
    for (int i = 0; i < 300; ++i) {
        nodes << std::pair {QStringLiteral("Node %1").arg(i), 23000 + i};
        held.answers.insert(QStringLiteral("Node %1").arg(i), i % 7 == 3 ? std::nullopt : std::optional<int>(i + 1));
    }
    rig->panel().subscriptionBody = subscription(nodes);
    rig->show(new QWidget);
    auto* dialog = new SpeedTestDialog({}, [&](ServerNodePtr node) { return held.probe(std::move(node)); });
    rig->overlays().open(dialog, DialogFrame::options());
    QTRY_COMPARE(held.open, 6);
    QTest::qWait(400);

    // Rows only for what is in view, each one showing (to the eye and to assistive technology) the
    // entry its place in the list stands for, with that entry's result of the moment.
    const auto rows = [&] {
        QList<QWidget*> out;
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (w->objectName().startsWith(QStringLiteral("speed-test-row-")) && w->isVisible())
                out << w;
        return out;
    };
    const auto rowsShowTheirEntries = [&] {
        const QList<QWidget*> shown = rows();
        if (shown.isEmpty() || shown.size() > 20)
            return QStringLiteral("%1 rows").arg(shown.size());
        const QStringList labels = dialog->labels();
        for (QWidget* row : shown) {
            const int index = row->objectName().section(u'-', -1).toInt();
            const QString expected = dialog->nodes()[index]->name() + u' ' + labels[index];
            if (row->accessibleName() != expected)
                return row->objectName() + QStringLiteral(" shows ") + row->accessibleName();
        }
        return QString();
    };
    QCOMPARE(rowsShowTheirEntries(), QString());
    // The first results reach their rows as they come.
    emit held.release();
    QTRY_COMPARE(dialog->finishedCount(), 6);
    QCOMPARE(rowsShowTheirEntries(), QString());
    QVERIFY(rows().first()->accessibleName().endsWith(QStringLiteral(" 1ms")));

    while (dialog->running()) {
        emit held.release();
        QCoreApplication::processEvents();
    }
    // Sorted, and the rows in view show the new order; far down the list the rows are the same
    // few, with the results of the entries there.
    QCOMPARE(dialog->nodes().first()->name(), QStringLiteral("Node 0"));
    QCOMPARE(rowsShowTheirEntries(), QString());
    auto* area = qobject_cast<QScrollArea*>(rows().first()->parentWidget()->parentWidget()->parentWidget());
    QVERIFY(area);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QCOMPARE(rowsShowTheirEntries(), QString());
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("speed-test-row-299")));
    QCOMPARE(dialog->labels().last(), QStringLiteral("Timeout"));
}

QTEST_MAIN(TestNodeScreens)
#include "tst_node_screens.moc"
