#include "core/formatters.h"
#include "core/json.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/tv_tap.h"
#include "ui/motion/loop_controller.h"
#include "ui/motion/motion_policy.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/screens/home/log_notice_dialog.h"
#include "ui/screens/home/shield_core_v15.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/brand_background.h"
#include "ui/widgets/fade_in_widget.h"
#include "ui/widgets/styled_label.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

Q_DECLARE_METATYPE(Notice)

namespace {

// No fade or scaling of the button is under way: they run on real time, so a frame taken while
// one runs differs from the next whatever the repaint.
bool stillButton(const ShieldCoreV15* button)
{
    const auto fades = button->findChildren<QVariantAnimation*>();
    return std::none_of(fades.begin(), fades.end(),
        [](const QVariantAnimation* a) { return a->state() == QAbstractAnimation::Running; });
}

// A connect button in the middle of the rig's window.
ShieldCoreV15* showButton(tst::ScreenRig& rig)
{
    auto* page = rig.show(new QWidget);
    auto* button = new ShieldCoreV15(220);
    (new QVBoxLayout(page))->addWidget(button, 0, Qt::AlignCenter);
    return button;
}

} // namespace

class TestHomeDashboard : public QObject {
    Q_OBJECT

private slots:
    void sessionDuration_data();
    void sessionDuration();
    void nodeCode_data();
    void nodeCode();
    void outsideTextStaysOnOneLine();
    void decorativeTimeAdvancesAtMostSixTenthsPerTick_data();
    void decorativeTimeAdvancesAtMostSixTenthsPerTick();
    void sparksFollowFromTheirSpawnAlone();
    void pageEntersOnceItIsShown();
    void busyPageIgnoresTapsAndShowsProgressInGold();
    void failedConnectLineShowsTheReason_data();
    void failedConnectLineShowsTheReason();
    void connectButtonAtRestPressedAndConnected_data();
    void connectButtonAtRestPressedAndConnected();
    void connectButtonHoverBelongsToItsBox();
    void rimCrossFadesInAndOut();
    void restingRingRepaintsLeaveTheScreenAsAFullPaint();
    void keptSpotsLookAsDrawnShapes_data();
    void keptSpotsLookAsDrawnShapes();
    void keptPicturesFollowWhatTheyShow_data();
    void keptPicturesFollowWhatTheyShow();
    void buttonOnTheBackdropLooksAsOverIt_data();
    void buttonOnTheBackdropLooksAsOverIt();
    void popupNotice_data();
    void popupNotice();
    void longNoticeTitleTakesThreeLines();
};

void TestHomeDashboard::sessionDuration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << "00:00:00";
    QTest::newRow("five seconds") << qint64(5) << "00:00:05";
    QTest::newRow("an hour less a second") << qint64(3599) << "00:59:59";
    QTest::newRow("25 hours, not wrapped") << qint64(25 * 3600) << "25:00:00";
    QTest::newRow("a clock that stepped back") << qint64(-3) << "00:00:00";
}

void TestHomeDashboard::sessionDuration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(HomeDashboard::sessionDurationText(seconds), text);
}

void TestHomeDashboard::nodeCode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("flag, blank, us-1") << QString::fromUtf8("\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 us-1") << "US";
    QTest::newRow("digits first") << "01 HK Premium"
                                  << "HK";
    QTest::newRow("a word") << "Tokyo 1"
                            << "";
    QTest::newRow("Chinese then letters") << QString::fromUtf8("香港 HK") << "HK";
    QTest::newRow("three letters") << "USA 2"
                                   << "";
    QTest::newRow("no letters") << "123"
                                << "";
}

void TestHomeDashboard::nodeCode()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QCOMPARE(HomeDashboard::nodeCode(name).value_or(QString()), code);
    QVERIFY(!HomeDashboard::nodeCode(std::nullopt));
}

void TestHomeDashboard::outsideTextStaysOnOneLine()
{
    const QString name = QStringLiteral("HK\n01\r\u202Egnp.exe\u2028\t!");
    const QString shown = oneLineText(name);
    QCOMPARE(shown, QStringLiteral("HK 01  gnp.exe  !"));
}

void TestHomeDashboard::decorativeTimeAdvancesAtMostSixTenthsPerTick_data()
{
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("now");
    QTest::addColumn<double>("added");
    QTest::newRow("one driver tick") << 0.1 << 0.1 + 0.056 / 60 << 0.056;
    QTest::newRow("wrapped") << 0.999 << 0.001 << 0.12;
    QTest::newRow("after a long pause") << 0.2 << 0.7 << 0.6;
    QTest::newRow("standing") << 0.5 << 0.5 << 0.0;
}

void TestHomeDashboard::decorativeTimeAdvancesAtMostSixTenthsPerTick()
{
    QFETCH(double, last);
    QFETCH(double, now);
    QFETCH(double, added);
    QVERIFY(qAbs(ShieldCoreV15::advance(10.0, last, now) - (10.0 + added)) < 1e-9);
}

void TestHomeDashboard::sparksFollowFromTheirSpawnAlone()
{
    const QPointF c(150, 150);
    const auto a = ShieldCoreV15::spark(37, 1, 37 / 12.0 + 0.1, c, 220);
    const auto b = ShieldCoreV15::spark(37, 1, 37 / 12.0 + 0.1, c, 220);
    QVERIFY(a && b);
    QCOMPARE(a->position, b->position);
    QCOMPARE(a->radius, b->radius);
    // Before its spawn and after its life there is none; the other comet's differs.
    QVERIFY(!ShieldCoreV15::spark(37, 1, 37 / 12.0 - 0.01, c, 220));
    QVERIFY(!ShieldCoreV15::spark(37, 1, 37 / 12.0 + 0.7, c, 220));
    QVERIFY(ShieldCoreV15::spark(37, 0, 37 / 12.0 + 0.1, c, 220)->position != a->position);
    // Born at the comet's head, on the circle of 0.45 × size.
    const auto born = ShieldCoreV15::spark(0, 0, 0.0, c, 220);
    QVERIFY(born);
    QVERIFY(qAbs(QLineF(c, born->position).length() - 99.0) < 2.0);
    QVERIFY(qAbs(born->opacity - 1.0) < 1e-9);
}

void TestHomeDashboard::pageEntersOnceItIsShown()
{
    tst::ScreenRig rig;
    // Built before it shows, as behind the shell's loader: the entrance waits for the showing.
    auto* home = new HomeDashboard;
    tst::spin(400);
    QCOMPARE(home->entrance()->phase(), FadeInWidget::Phase::waiting);
    rig.show(home);
    QCOMPARE(home->entrance()->phase(), FadeInWidget::Phase::waiting);
    QVERIFY(!home->button()->isVisible());
    QTRY_COMPARE(home->entrance()->phase(), FadeInWidget::Phase::entering);
    QTRY_COMPARE(home->entrance()->phase(), FadeInWidget::Phase::shown);
    QVERIFY(home->button()->isVisible());
    // Once: showing the page again does not repeat it.
    rig.window().hide();
    rig.window().show();
    QCOMPARE(home->entrance()->phase(), FadeInWidget::Phase::shown);
    QVERIFY(home->button()->isVisible());
}

void TestHomeDashboard::busyPageIgnoresTapsAndShowsProgressInGold()
{
    tst::ScreenRig rig;
    auto* home = rig.show(new HomeDashboard);
    int toggles = 0;
    home->setOnToggle([&] { ++toggles; });
    home->setValues({.isConnected = false,
        .isBusy = true,
        .statusText = QStringLiteral("Connecting... HK 01..."),
        .nodeName = std::nullopt});
    int picks = 0;
    home->setOnPickNode([&] { ++picks; });
    QVERIFY(!home->button()->tappable());
    QTest::mouseClick(home->button(), Qt::LeftButton, {}, home->button()->rect().center());
    QCOMPARE(toggles, 0);
    QCOMPARE(home->statusSlotText(), QStringLiteral("Connecting... HK 01..."));
    // Announced as a button named by the state, unavailable while busy.
    QAccessibleInterface* block = QAccessible::queryAccessibleInterface(home->button());
    QVERIFY(block);
    QVERIFY(block->state().disabled);
    QCOMPARE(block->text(QAccessible::Name), home->stateLabel());
    // The node card is inert while busy, and the progress line is gold.
    auto* nodeCard = home->findChild<TvTap*>("home-node-card");
    QTest::mouseClick(nodeCard, Qt::LeftButton);
    QCOMPARE(picks, 0);
    auto* slot = home->findChild<StyledLabel*>("home-status-slot");
    QVERIFY(slot);
    QCOMPARE(slot->colour(), Theme::gold);

    home->setValues({.isConnected = false, .isBusy = false, .statusText = QString(), .nodeName = std::nullopt});
    QVERIFY(home->button()->tappable());
    QTest::mouseClick(home->button(), Qt::LeftButton, {}, home->button()->rect().center());
    QCOMPARE(toggles, 1);
    QVERIFY(home->statusSlotText().isEmpty());
    QVERIFY(!block->state().disabled);
    QCOMPARE(block->text(QAccessible::Name), home->stateLabel());
    QTest::mouseClick(nodeCard, Qt::LeftButton);
    QCOMPARE(picks, 1);
    // An error line, not busy, in the muted colour.
    home->setValues({.isConnected = false,
        .isBusy = false,
        .statusText = QStringLiteral("Connection Failed"),
        .nodeName = std::nullopt});
    QCOMPARE(home->statusSlotText(), QStringLiteral("Connection Failed"));
    QCOMPARE(slot->colour(), Theme::muted);
}

void TestHomeDashboard::failedConnectLineShowsTheReason_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("line");
    QTest::newRow("zh") << "zh"
                        << "连接失败 · 未找到 TUN 模式所需的 sing-box 程序";
    QTest::newRow("en") << "en"
                        << "Connection Failed · sing-box, which TUN mode needs, was not found";
}

// The longest reasons still fit the line of a window of the usual size.
void TestHomeDashboard::failedConnectLineShowsTheReason()
{
    QFETCH(QString, language);
    QFETCH(QString, line);
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(language));
    auto* home = rig.show(new HomeDashboard);
    home->setValues({.isConnected = false, .isBusy = false, .statusText = line, .nodeName = QStringLiteral("HK 01")});
    QTRY_COMPARE(home->entrance()->phase(), FadeInWidget::Phase::shown);
    rig.settle();
    QCOMPARE(home->statusSlotText(), line);
    rig.shot("home-connect-failed-" + language);
}

void TestHomeDashboard::connectButtonAtRestPressedAndConnected_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestHomeDashboard::connectButtonAtRestPressedAndConnected()
{
    QFETCH(QString, language);
    tst::ScreenRig rig({.size = QSize(340, 340)});
    tst::await(LocaleController::setCode(language));
    AppLocalizations::installScope(&rig.window());
    auto* button = showButton(rig);
    int taps = 0;
    button->setTapHandler([&] { ++taps; });
    rig.settle();
    button->setTimeForTesting(1.2);
    rig.shot("connect-button-rest-" + language);

    // Held down: the box shrinks a little and nothing happens until the release.
    const QPoint centre = button->box().center().toPoint();
    QTest::mousePress(button, Qt::LeftButton, {}, centre);
    QVERIFY(button->pressed());
    QTRY_VERIFY(button->boxScale() < 0.98);
    button->setTimeForTesting(1.2);
    rig.shot("connect-button-pressed-" + language);
    QCOMPARE(taps, 0);
    QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
    QCOMPARE(taps, 1);
    QVERIFY(!button->pressed());

    button->setState(ShieldCoreState::connected);
    button->setTimeForTesting(0.6);
    rig.shot("connect-button-connected-" + language);
}

void TestHomeDashboard::connectButtonHoverBelongsToItsBox()
{
    tst::ScreenRig rig({.size = QSize(400, 400)});
    auto* button = showButton(rig);
    button->setTapHandler([] {});
    rig.settle();
    // The glow's corner is outside the box: no hover, no press.
    const QPoint corner(3, 3);
    QVERIFY(!button->box().contains(corner));
    QTest::mouseMove(button, corner);
    rig.settle();
    QVERIFY(!button->hovered());
    QTest::mousePress(button, Qt::LeftButton, {}, corner);
    QVERIFY(!button->pressed());
    QTest::mouseRelease(button, Qt::LeftButton, {}, corner);
    QTest::mouseMove(button, button->box().center().toPoint());
    QTRY_VERIFY(button->hovered());
    QTRY_VERIFY(button->boxScale() > 1.01);
    QTest::mouseMove(button, corner);
    QTRY_VERIFY(!button->hovered());
    QTRY_VERIFY(button->boxScale() < 1.001);
}

void TestHomeDashboard::rimCrossFadesInAndOut()
{
    tst::ScreenRig rig({.size = QSize(340, 340)});
    MotionPolicy::instance().setEffectsEnabled(false);
    auto* button = showButton(rig);
    rig.settle();
    QCOMPARE(button->rimOpacity(), 0.0);
    // Connecting: the rim comes in over the layers' cross-fade, not at once.
    button->setState(ShieldCoreState::connecting);
    QVERIFY(button->rimOpacity() < 0.1);
    button->setTimeForTesting(0);
    QVERIFY(qAbs(button->rimOpacity() - 0.85) < 1e-6);
    // Connected: it goes out the same way.
    button->setState(ShieldCoreState::connected);
    QVERIFY(button->rimOpacity() > 0.8);
    button->setTimeForTesting(0);
    QCOMPARE(button->rimOpacity(), 0.0);
    MotionPolicy::instance().setEffectsEnabled(true);
}

void TestHomeDashboard::restingRingRepaintsLeaveTheScreenAsAFullPaint()
{
    // Disconnected and at rest, a tick repaints the ring's square or nothing; the window must
    // then show what a full paint shows, also while the box is scaled by the hover.
    tst::ScreenRig rig({.size = QSize(340, 340)});
    MotionPolicy::instance().setEffectsEnabled(true);
    // The driver stands still: the test moves the button's clock itself.
    MotionPolicy::instance().setFocused(false);
    auto* button = showButton(rig);
    button->setTapHandler([] {});
    rig.settle();
    auto* clock = button->findChild<LoopController*>();
    QVERIFY(clock);
    // Each step waits for the fades of the first show and the hover's scaling to end.
    double value = clock->value();
    for (int step = 0; step < 40; ++step) {
        if (step == 20) {
            QTest::mouseMove(button, button->box().center().toPoint());
            QTRY_VERIFY(button->boxScale() > 1.017);
        }
        QTRY_VERIFY(stillButton(button));
        // 0.18 s of decorative time a step: the ring's opacity moves a level or two, or not at all.
        value = std::fmod(value + 0.003, 1.0);
        clock->setValue(value);
        rig.settle();
        const QImage partial = rig.onScreen();
        rig.window().repaint();
        // A clipped paint may round a blend one level apart; a ring step left out is more.
        const int apart = tst::largestChannelDifference(partial, rig.onScreen());
        QVERIFY2(apart <= 1, qPrintable(QStringLiteral("step %1: %2 levels apart").arg(step).arg(apart)));
    }
    MotionPolicy::instance().setFocused(true);
}

void TestHomeDashboard::keptSpotsLookAsDrawnShapes_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<bool>("hovered");
    QTest::newRow("0.6 s") << 0.6 << false;
    QTest::newRow("the beat's top, 1.8 s") << 1.8 << false;
    QTest::newRow("4.3 s") << 4.3 << false;
    QTest::newRow("hovered, 2.5 s") << 2.5 << true;
}

void TestHomeDashboard::keptSpotsLookAsDrawnShapes()
{
    // The connected look copies its nodes and motes from pictures kept at quarter-pixel steps
    // and copies only the painted part of the shield: it must show what drawing them shows. An
    // eighth of a pixel moves a small spot's antialiased edge by up to about 50 levels; a spot a
    // whole pixel off, or a row of the shield left out, by well over 100.
    QFETCH(double, time);
    QFETCH(bool, hovered);
    tst::ScreenRig rig({.size = QSize(340, 340)});
    MotionPolicy::instance().setEffectsEnabled(true);
    MotionPolicy::instance().setFocused(false);
    auto* button = showButton(rig);
    button->setTapHandler([] {});
    button->setState(ShieldCoreState::connected);
    QTest::mouseMove(button, QPoint(3, 3));
    if (hovered)
        QTest::mouseMove(button, button->box().center().toPoint());
    rig.settle();
    QTRY_VERIFY(stillButton(button));
    QTRY_COMPARE(button->boxScale() > 1.01, hovered);
    button->setTimeForTesting(time);
    button->setDrawnDirectlyForTesting(true);
    const QImage drawn = button->grab().toImage();
    button->setDrawnDirectlyForTesting(false);
    const QImage kept = button->grab().toImage();
    MotionPolicy::instance().setFocused(true);
    const int apart = tst::largestChannelDifference(drawn, kept);
    QVERIFY2(apart <= 72, qPrintable(QStringLiteral("%1 levels apart").arg(apart)));
}

void TestHomeDashboard::keptPicturesFollowWhatTheyShow_data()
{
    // What the button went through before it shows the connected look at 0.6 s.
    QTest::addColumn<QString>("before");
    QTest::newRow("the beat's widest step") << "beat";
    QTest::newRow("a press") << "press";
    QTest::newRow("connecting, then connected") << "connecting";
    QTest::newRow("effects off and on") << "effects";
}

void TestHomeDashboard::keptPicturesFollowWhatTheyShow()
{
    // The button keeps its layers as pictures between frames: one that has shown other frames
    // must paint what a new button paints.
    QFETCH(QString, before);
    tst::ScreenRig rig({.size = QSize(340, 340)});
    MotionPolicy::instance().setEffectsEnabled(true);
    // The driver stands still: only the test moves the buttons' time.
    MotionPolicy::instance().setFocused(false);
    auto* page = rig.show(new QWidget);
    auto* column = new QVBoxLayout(page);
    auto* seen = new ShieldCoreV15(220);
    column->addWidget(seen, 0, Qt::AlignCenter);
    seen->setTapHandler([] {});
    // The pointer rests outside both buttons: a hover would scale them.
    QTest::mouseMove(&rig.window(), QPoint(1, 1));
    rig.settle();
    // Each history first shows something else, so that a picture kept from it would show.
    if (before == u"connecting") {
        seen->setState(ShieldCoreState::connecting);
        seen->setTimeForTesting(0.3);
        seen->grab();
        // The pulse counts from the state's change: both buttons' come at 0.
        seen->setTimeForTesting(0);
    }
    if (before == u"effects") {
        MotionPolicy::instance().setEffectsEnabled(false);
        seen->setState(ShieldCoreState::connected);
        seen->setTimeForTesting(0.6);
        seen->grab();
        MotionPolicy::instance().setEffectsEnabled(true);
    }
    seen->setState(ShieldCoreState::connected);
    if (before == u"beat") {
        // 1.8 s is the top of the beat, 0.6 s a quarter of the way up.
        seen->setTimeForTesting(1.8);
        seen->grab();
    }
    seen->setTimeForTesting(0.6);
    // A press after a hover: the box at two scales, held at the second.
    auto press = [](ShieldCoreV15* button, bool hoverFirst) {
        const QPoint centre = button->box().center().toPoint();
        if (hoverFirst) {
            QTest::mouseMove(button, centre);
            QTRY_VERIFY(button->boxScale() > 1.017);
            button->grab();
        }
        QTest::mousePress(button, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(stillButton(button));
        QTRY_VERIFY(button->boxScale() < 0.979);
    };
    if (before == u"press")
        press(seen, true);

    auto* fresh = new ShieldCoreV15(220);
    column->addWidget(fresh, 0, Qt::AlignCenter);
    fresh->setTapHandler([] {});
    fresh->setState(ShieldCoreState::connected);
    rig.settle();
    fresh->setTimeForTesting(0.6);
    if (before == u"press") {
        press(fresh, false);
        QCOMPARE(fresh->boxScale(), seen->boxScale());
    }
    QCOMPARE(fresh->size(), seen->size());
    const int apart = tst::largestChannelDifference(seen->grab().toImage(), fresh->grab().toImage());
    if (before == u"press") {
        for (ShieldCoreV15* button : {seen, fresh})
            QTest::mouseRelease(button, Qt::LeftButton, {}, button->box().center().toPoint());
        QTest::mouseMove(&rig.window(), QPoint(1, 1));
    }
    QVERIFY2(apart == 0, qPrintable(QStringLiteral("%1 levels apart").arg(apart)));
    MotionPolicy::instance().setFocused(true);
}

void TestHomeDashboard::buttonOnTheBackdropLooksAsOverIt_data()
{
    QTest::addColumn<ShieldCoreState>("state");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("underEffect");
    QTest::addColumn<bool>("overWidget");
    QTest::addColumn<bool>("taken");
    QTest::newRow("disconnected") << ShieldCoreState::disconnected << false << false << false << true;
    QTest::newRow("connected") << ShieldCoreState::connected << false << false << false << true;
    QTest::newRow("connected, hovered") << ShieldCoreState::connected << true << false << false << true;
    QTest::newRow("under an effect") << ShieldCoreState::connected << false << true << false << false;
    QTest::newRow("over a widget") << ShieldCoreState::connected << false << false << true << false;
}

void TestHomeDashboard::buttonOnTheBackdropLooksAsOverIt()
{
    // The button may draw the page's picture under itself with its steady layers as one copy,
    // where the background then paints nothing. The window must show what it shows when the
    // background paints under it; under an effect or over another widget the background does.
    QFETCH(ShieldCoreState, state);
    QFETCH(bool, hovered);
    QFETCH(bool, underEffect);
    QFETCH(bool, overWidget);
    QFETCH(bool, taken);
    tst::ScreenRig rig({.size = QSize(400, 400)});
    MotionPolicy::instance().setEffectsEnabled(true);
    MotionPolicy::instance().setFocused(false);
    auto* backdrop = rig.show(new BrandBackground(QStringLiteral("bg_main"), 0.3));
    QVERIFY(!backdrop->showsMesh());
    auto* middle = new QWidget;
    (new QVBoxLayout(backdrop))->addWidget(middle);
    if (overWidget) {
        auto* under = new QWidget(middle);
        under->setAutoFillBackground(true);
        under->setPalette(QPalette(Qt::red));
        under->setGeometry(150, 150, 100, 100);
    }
    auto* button = new ShieldCoreV15(220);
    (new QVBoxLayout(middle))->addWidget(button, 0, Qt::AlignCenter);
    if (underEffect)
        middle->setGraphicsEffect(new QGraphicsOpacityEffect);
    button->setTapHandler([] {});
    button->setState(state);
    QTest::mouseMove(button, QPoint(3, 3));
    if (hovered)
        QTest::mouseMove(button, button->box().center().toPoint());
    rig.settle();
    QTRY_VERIFY(stillButton(button));
    auto* clock = button->findChild<LoopController*>();
    QVERIFY(clock);
    for (int step = 0; step < 3; ++step) {
        clock->setValue(std::fmod(clock->value() + 0.01, 1.0));
        rig.settle();
    }
    const QImage afterTicks = rig.onScreen();
    backdrop->repaint();
    const QImage whole = rig.onScreen();
    QCOMPARE(backdrop->leftToTakers() > 0, taken);
    BrandBackground::setTakersHonouredForTesting(false);
    backdrop->repaint();
    const QImage beneath = rig.onScreen();
    BrandBackground::setTakersHonouredForTesting(true);
    QCOMPARE(backdrop->leftToTakers(), 0);
    // A clipped paint may round a blend one level apart; a backdrop left out or misplaced is more.
    for (const QImage& shown : {whole, afterTicks}) {
        const int apart = tst::largestChannelDifference(shown, beneath);
        QVERIFY2(apart <= 1, qPrintable(QStringLiteral("%1 levels apart").arg(apart)));
    }
    MotionPolicy::instance().setFocused(true);
}

void TestHomeDashboard::popupNotice_data()
{
    auto notice = [](qint64 id, const char* tag) {
        Json tags = tag ? Json::array({tag}) : Json(nullptr);
        return Notice::fromJson(
            Json {{"id", id}, {"title", "t" + std::to_string(id)}, {"content", ""}, {"tags", tags}});
    };
    QTest::addColumn<QList<Notice>>("notices");
    QTest::addColumn<qint64>("seen");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none tagged") << QList<Notice> {notice(5, nullptr), notice(6, "news")} << qint64(0) << "";
    QTest::newRow("greatest pop-up id") << QList<Notice> {notice(3, "弹窗"), notice(9, nullptr), notice(7, "Popup")}
                                        << qint64(0) << "t7";
    QTest::newRow("not above the one seen") << QList<Notice> {notice(3, "popup")} << qint64(3) << "";
    QTest::newRow("above the one seen") << QList<Notice> {notice(4, "popup")} << qint64(3) << "t4";
}

void TestHomeDashboard::popupNotice()
{
    QFETCH(QList<Notice>, notices);
    QFETCH(qint64, seen);
    QFETCH(QString, shown);
    const std::optional<Notice> n = HomeDashboard::popupToShow(notices, seen);
    QCOMPARE(n ? n->title() : QString(), shown);
}

void TestHomeDashboard::longNoticeTitleTakesThreeLines()
{
    QFont font;
    font.setPixelSize(16);
    const QString title = QString(QStringLiteral("维护通知 ")).repeated(40);
    const QString clamped = LogNoticeDialog::clampLines(title, font, 200, 3);
    QCOMPARE(clamped.count(u'\n'), 2);
    QVERIFY(clamped.endsWith(QStringLiteral("…")));
    QCOMPARE(LogNoticeDialog::clampLines(QStringLiteral("短标题"), font, 200, 3), QStringLiteral("短标题"));
}

QTEST_MAIN(TestHomeDashboard)
#include "tst_home_dashboard.moc"
