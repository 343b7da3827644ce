#include "platform/preferences.h"
#include "support/test_helpers.h"
#include "ui/motion/cpu_watchdog.h"
#include "ui/motion/decorative_loops.h"
#include "ui/motion/motion_policy.h"
#include "ui/motion/pointer_activity_filter.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <deque>

namespace {

class FakeSampler final : public CpuTimeSampler {
public:
    explicit FakeSampler(std::shared_ptr<std::deque<std::optional<qint64>>> readings)
        : readings_(std::move(readings))
    {
    }
    std::optional<qint64> processCpuTime() override
    {
        if (readings_->empty())
            return std::nullopt;
        auto v = readings_->front();
        readings_->pop_front();
        return v;
    }

private:
    std::shared_ptr<std::deque<std::optional<qint64>>> readings_;
};

} // namespace

class TestMotion : public QObject {
    Q_OBJECT

private slots:
    void policyTable_data();
    void policyTable();
    void idleStopsAndInputRestarts();
    void effectsSwitchIsStored();
    void unreadableSwitchLeavesEffectsOn();

    void tickTable_data();
    void tickTable();
    void driverRunsOnlyWhileAllowedAndRegistered();
    void registrationIsOnceAndDestroyedControllersGo();
    void stoppedDriverResumesWithoutJump();
    void registrationDuringTickTakesEffectNextTick();

    void watchdog_data();
    void watchdog();
    void watchdogDismissIsForGood();
    void watchdogUnavailable();
};

void TestMotion::policyTable_data()
{
    QTest::addColumn<bool>("effects");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("all on") << true << true << true << false << true;
    QTest::newRow("effects off") << false << true << true << false << false;
    QTest::newRow("minimised or hidden to the tray") << true << false << true << false << false;
    QTest::newRow("unfocused") << true << true << false << false << false;
    QTest::newRow("idle 30 s") << true << true << true << true << false;
    QTest::newRow("everything off") << false << false << false << true << false;
}

void TestMotion::policyTable()
{
    QFETCH(bool, effects);
    QFETCH(bool, active);
    QFETCH(bool, focused);
    QFETCH(bool, idle);
    QFETCH(bool, allowed);

    tst::TempFolders folders;
    MotionPolicy policy;
    policy.load();
    QVERIFY(policy.loopsAllowed());
    policy.setEffectsEnabled(effects);
    policy.setWindowActive(active);
    policy.setFocused(focused);
    if (idle)
        policy.expireIdleTimerForTesting();
    QCOMPARE(policy.loopsAllowed(), allowed);

    // The driver follows the policy.
    DecorativeLoops loops(policy);
    LoopController c(std::chrono::milliseconds(1000));
    loops.registerLoop(&c);
    QCOMPARE(loops.isRunning(), allowed);
}

void TestMotion::idleStopsAndInputRestarts()
{
    tst::TempFolders folders;
    MotionPolicy policy;
    policy.load();
    QVERIFY(policy.idleTimerArmed());
    QSignalSpy changes(&policy, &MotionPolicy::loopsAllowedChanged);
    qint64 now = 0;
    DecorativeLoops loops(policy, [&now] { return now; });
    LoopController c(std::chrono::milliseconds(1000));
    loops.registerLoop(&c);
    QVERIFY(loops.isRunning());

    policy.expireIdleTimerForTesting();
    QVERIFY(policy.idle());
    QVERIFY(!loops.isRunning());
    QCOMPARE(changes.size(), 1);

    // Minutes later one mouse move restarts it; the first tick advances by one step only.
    now += 180'000;
    QWidget w;
    PointerActivityFilter filter(policy);
    QMouseEvent move(
        QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    filter.eventFilter(&w, &move);
    QVERIFY(!policy.idle());
    QVERIFY(loops.isRunning());
    QCOMPARE(changes.size(), 2);
    now += 56;
    loops.tick();
    QCOMPARE(c.value(), 0.056);

    // Regaining focus counts as input too.
    policy.expireIdleTimerForTesting();
    policy.setFocused(false);
    policy.setFocused(true);
    QVERIFY(!policy.idle());
    QVERIFY(policy.loopsAllowed());
    // Keyboard input does not.
    policy.expireIdleTimerForTesting();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    filter.eventFilter(&w, &key);
    QVERIFY(policy.idle());
}

void TestMotion::effectsSwitchIsStored()
{
    tst::TempFolders folders;
    MotionPolicy policy;
    policy.load();
    QVERIFY(policy.effectsEnabled());
    QSignalSpy spy(&policy, &MotionPolicy::effectsEnabledChanged);
    policy.setEffectsEnabled(false);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(Preferences::instance().getBool(QStringLiteral("motion_effects_enabled")), std::optional<bool>(false));

    MotionPolicy again;
    again.load();
    QVERIFY(!again.effectsEnabled());
    QVERIFY(!again.loopsAllowed());

    // A store that cannot be written keeps the switch for this run.
    Preferences::instance().failWritesForTesting(true);
    again.setEffectsEnabled(true);
    QVERIFY(again.effectsEnabled());
    QVERIFY(again.loopsAllowed());
    Preferences::instance().failWritesForTesting(false);
}

void TestMotion::unreadableSwitchLeavesEffectsOn()
{
    tst::TempFolders folders;
    Preferences::instance().setString(QStringLiteral("motion_effects_enabled"), QStringLiteral("no"));
    MotionPolicy policy;
    policy.load();
    QVERIFY(policy.effectsEnabled());
}

void TestMotion::tickTable_data()
{
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<int>("durationMs"); // -1: none
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("startDirection");
    QTest::addColumn<int>("dtMs");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("expectedDirection");

    QTest::newRow("bounce at the top") << true << 1000 << 0.98 << 1.0 << 56 << 0.964 << -1.0;
    QTest::newRow("wrap at the top") << false << 1000 << 0.98 << 1.0 << 56 << 0.036 << 1.0;
    QTest::newRow("bounce at the bottom") << true << 1000 << 0.02 << -1.0 << 56 << 0.036 << 1.0;
    QTest::newRow("no duration: 2 s a pass") << false << -1 << 0.0 << 1.0 << 500 << 0.25 << 1.0;
    QTest::newRow("duration 0 never moves") << false << 0 << 0.3 << 1.0 << 56 << 0.3 << 1.0;
    QTest::newRow("a 3 s stall counts 500 ms") << false << 10000 << 0.0 << 1.0 << 3000 << 0.05 << 1.0;
    QTest::newRow("clock going back counts 0") << false << 1000 << 0.5 << 1.0 << -200 << 0.5 << 1.0;
}

void TestMotion::tickTable()
{
    QFETCH(bool, reverse);
    QFETCH(int, durationMs);
    QFETCH(double, start);
    QFETCH(double, startDirection);
    QFETCH(int, dtMs);
    QFETCH(double, expected);
    QFETCH(double, expectedDirection);

    MotionPolicy policy;
    qint64 now = 1000;
    DecorativeLoops loops(policy, [&now] { return now; });
    LoopController c(durationMs < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(durationMs)));
    c.setValue(startDirection < 0 ? 1.0 - 1e-9 : start);
    loops.registerLoop(&c, reverse);
    if (startDirection < 0) {
        // Bounce off the top first, so the loop runs downwards.
        now += 1;
        loops.tick();
        c.setValue(start);
    }
    now += dtMs;
    loops.tick();
    QVERIFY2(qAbs(c.value() - expected) < 1e-9, qPrintable(QString::number(c.value(), 'f', 6)));
    // The direction shows in the next step.
    if (durationMs > 0) {
        const double before = c.value();
        now += 10;
        loops.tick();
        QVERIFY((c.value() - before) * expectedDirection > 0);
    }
}

void TestMotion::driverRunsOnlyWhileAllowedAndRegistered()
{
    tst::TempFolders folders;
    MotionPolicy policy;
    DecorativeLoops loops(policy);
    QSignalSpy running(&loops, &DecorativeLoops::runningChanged);
    QVERIFY(!loops.isRunning());
    LoopController a(std::chrono::milliseconds(1000));
    loops.registerLoop(&a);
    QVERIFY(loops.isRunning());
    auto* timer = loops.findChild<QTimer*>();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 56);
    policy.setEffectsEnabled(false);
    QVERIFY(!loops.isRunning());
    policy.setEffectsEnabled(true);
    QVERIFY(loops.isRunning());
    loops.unregisterLoop(&a);
    QVERIFY(!loops.isRunning());
    QCOMPARE(running.size(), 4);
}

void TestMotion::registrationIsOnceAndDestroyedControllersGo()
{
    MotionPolicy policy;
    qint64 now = 0;
    DecorativeLoops loops(policy, [&now] { return now; });
    LoopController a(std::chrono::milliseconds(1000));
    loops.registerLoop(&a);
    loops.registerLoop(&a, true);
    QCOMPARE(loops.count(), 1);
    now += 100;
    loops.tick();
    QCOMPARE(a.value(), 0.1);
    loops.unregisterLoop(&a);
    QCOMPARE(loops.count(), 0);

    auto* b = new LoopController(std::chrono::milliseconds(1000));
    loops.registerLoop(b);
    QVERIFY(loops.isRunning());
    delete b;
    QCOMPARE(loops.count(), 0);
    QVERIFY(!loops.isRunning());
    loops.tick();
}

void TestMotion::stoppedDriverResumesWithoutJump()
{
    tst::TempFolders folders;
    MotionPolicy policy;
    qint64 now = 0;
    DecorativeLoops loops(policy, [&now] { return now; });
    LoopController a(std::chrono::milliseconds(1000));
    loops.registerLoop(&a);
    now += 200;
    loops.tick();
    policy.setWindowActive(false);
    now += 60'000;
    policy.setWindowActive(true);
    now += 56;
    loops.tick();
    QCOMPARE(a.value(), 0.256);
}

void TestMotion::registrationDuringTickTakesEffectNextTick()
{
    MotionPolicy policy;
    qint64 now = 0;
    DecorativeLoops loops(policy, [&now] { return now; });
    LoopController a(std::chrono::milliseconds(1000));
    LoopController b(std::chrono::milliseconds(1000));
    bool added = false;
    connect(&a, &LoopController::valueChanged, this, [&] {
        if (!added) {
            added = true;
            loops.registerLoop(&b);
            loops.unregisterLoop(&a);
        }
    });
    loops.registerLoop(&a);
    now += 100;
    loops.tick();
    QCOMPARE(a.value(), 0.1);
    QCOMPARE(b.value(), 0.0);
    now += 100;
    loops.tick();
    QCOMPARE(a.value(), 0.1);
    QCOMPARE(b.value(), 0.1);
}

void TestMotion::watchdog_data()
{
    // Each sample 10 s apart on 4 processors: 100 ns units of CPU per sample.
    // 40 s of machine time per 10 s = 100 %; 12 s = 30 %; 8 s = 20 %.
    QTest::addColumn<QList<qint64>>("cpuSteps");
    QTest::addColumn<bool>("effects");
    QTest::addColumn<bool>("high");

    const qint64 s = 10'000'000; // one second in 100 ns
    QTest::newRow("three high samples raise it") << QList<qint64> {0, 12 * s, 12 * s, 12 * s} << true << true;
    QTest::newRow("two high samples do not") << QList<qint64> {0, 12 * s, 12 * s} << true << false;
    QTest::newRow("the first sample is only a baseline") << QList<qint64> {400 * s, 12 * s, 12 * s} << true << false;
    QTest::newRow("exactly 25 % is not high") << QList<qint64> {0, 10 * s, 10 * s, 10 * s} << true << false;
    QTest::newRow("a low sample between does not reset")
        << QList<qint64> {0, 12 * s, 8 * s, 12 * s, 12 * s} << true << true;
    QTest::newRow("effects off: never") << QList<qint64> {0, 40 * s, 40 * s, 40 * s, 40 * s} << false << false;
}

void TestMotion::watchdog()
{
    QFETCH(QList<qint64>, cpuSteps);
    QFETCH(bool, effects);
    QFETCH(bool, high);

    tst::TempFolders folders;
    MotionPolicy policy;
    policy.setEffectsEnabled(effects);
    auto readings = std::make_shared<std::deque<std::optional<qint64>>>();
    qint64 cpu = 0;
    for (qint64 step : cpuSteps)
        readings->push_back(cpu += step);
    qint64 now = 0;
    CpuWatchdog dog(
        policy, [readings] { return std::make_unique<FakeSampler>(readings); }, 4, [&now] { return now; });
    dog.start();
    QVERIFY(dog.isAvailable());
    QSignalSpy spy(&dog, &CpuWatchdog::highCpuChanged);
    for (int i = 0; i < cpuSteps.size(); ++i) {
        dog.sample();
        now += 10'000;
    }
    QCOMPARE(dog.highCpu(), high);
    QCOMPARE(spy.size(), high ? 1 : 0);
}

void TestMotion::watchdogDismissIsForGood()
{
    tst::TempFolders folders;
    MotionPolicy policy;
    const qint64 s = 10'000'000;
    auto readings = std::make_shared<std::deque<std::optional<qint64>>>();
    qint64 cpu = 0;
    for (int i = 0; i < 20; ++i)
        readings->push_back(cpu += 200 * s);
    qint64 now = 0;
    CpuWatchdog dog(
        policy, [readings] { return std::make_unique<FakeSampler>(readings); }, 4, [&now] { return now; });
    dog.start();
    // High samples spread wider than 60 s do not count together.
    for (int i = 0; i < 3; ++i) {
        dog.sample();
        now += 70'000;
    }
    QVERIFY(!dog.highCpu());
    for (int i = 0; i < 3; ++i) {
        dog.sample();
        now += 10'000;
    }
    QVERIFY(dog.highCpu());
    const auto left = readings->size();
    dog.sample(); // while high, samples change nothing
    QCOMPARE(readings->size(), left);
    dog.dismiss();
    QVERIFY(!dog.highCpu());
    QVERIFY(dog.isDismissed());
    for (int i = 0; i < 5; ++i) {
        now += 10'000;
        dog.sample();
    }
    QVERIFY(!dog.highCpu());
    QCOMPARE(readings->size(), left);
}

void TestMotion::watchdogUnavailable()
{
    tst::LogCapture log;
    MotionPolicy policy;
    CpuWatchdog dog(
        policy, []() -> std::unique_ptr<CpuTimeSampler> { throw PlainException(QStringLiteral("no counters")); });
    dog.start();
    dog.start();
    QVERIFY(!dog.isAvailable());
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(QStringLiteral("[CpuWatchdog] unavailable: ")));
    dog.sample();
    QVERIFY(!dog.highCpu());

    // The real sampler of this system reads a growing counter.
    auto real = CpuTimeSampler::createSystem();
    const auto a = real->processCpuTime();
    double x = 0;
    for (int i = 0; i < 5'000'000; ++i)
        x = x + i * 0.5;
    const auto b = real->processCpuTime();
    QVERIFY(x > 0);
    QVERIFY(a && b && *b >= *a);
}

QTEST_MAIN(TestMotion)
#include "tst_motion.moc"
