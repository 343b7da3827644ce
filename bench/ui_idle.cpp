// Idle cost of the UI kit's decorations. A window with the animated mesh background and six
// breathing cards idles for a while in three conditions: hidden (to the tray), shown with motion
// effects off, and shown, focused, with effects on. For each it prints the process CPU time used,
// the timer events delivered (by receiver) and the ticks of the 56 ms decorative driver. Then the
// home page, connected, with motion effects off: the connected-time counter alone changes, once a
// second (target: under 0.1 % of a core and a few timer events a second).
//
//   bench_ui_idle [seconds per condition, default 10]

#include "platform/cpu_time_sampler.h"
#include "support/panel_session.h"
#include "support/test_helpers.h"
#include "ui/motion/cpu_watchdog.h"
#include "ui/motion/decorative_loops.h"
#include "ui/motion/motion_policy.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/animated_card.h"
#include "ui/widgets/animated_mesh_background.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QMap>
#include <QTimer>

#include <cstdio>

namespace {

class TimerCounter final : public QObject {
public:
    QMap<QString, int> byReceiver;
    int total = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer && watched->objectName() != u"bench-end") {
            ++total;
            QString name = QString::fromLatin1(watched->metaObject()->className());
            if (!watched->objectName().isEmpty())
                name += u' ' + watched->objectName();
            if (watched->parent())
                name += QStringLiteral(" in ") + QString::fromLatin1(watched->parent()->metaObject()->className());
            ++byReceiver[name];
        }
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop for `ms`; the one timer that ends it is not counted.
void idle(int ms)
{
    QEventLoop loop;
    QTimer end;
    end.setObjectName(QStringLiteral("bench-end"));
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.start(ms);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    tst::TempFolders folders;
    folders.locations().data = QStringLiteral(QUORVI_BUILD_DATA_DIR);
    AppTheme::apply(app);

    MotionPolicy& policy = MotionPolicy::instance();
    policy.load();
    DecorativeLoops& loops = DecorativeLoops::instance();
    CpuWatchdog::instance().start();

    QWidget window;
    window.resize(1000, 720);
    // UI_BENCH_PARTS=mesh or cards measures one kind alone.
    const QString parts = qEnvironmentVariable("UI_BENCH_PARTS");
    if (parts.isEmpty() || parts == u"mesh") {
        auto* mesh = new AnimatedMeshBackground(nullptr, &window);
        mesh->resize(window.size());
    }
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(60, 60, 60, 60);
    for (int i = 0; i < 6 && parts != u"mesh"; ++i)
        grid->addWidget(new AnimatedCard(new QLabel(QStringLiteral("card %1").arg(i + 1)), [] {}), i / 3, i % 3);
    window.show();

    auto sampler = CpuTimeSampler::createSystem();
    TimerCounter counter;
    app.installEventFilter(&counter);

    struct Condition {
        const char* name;
        bool shown, effects, focused;
    };
    const Condition conditions[] = {
        {"window hidden to the tray", false, true, true},
        {"shown, motion effects off", true, false, true},
        {"shown, focused, effects on", true, true, true},
    };
    std::printf("UI idle benchmark: %d s per condition, mesh background + 6 animated cards\n", seconds);
    for (const Condition& c : conditions) {
        window.setVisible(c.shown);
        policy.setWindowActive(c.shown);
        policy.setFocused(c.focused);
        policy.setEffectsEnabled(c.effects);
        policy.noteInput();
        idle(300); // let the change settle before measuring
        counter.byReceiver.clear();
        counter.total = 0;
        const quint64 ticks0 = loops.tickCount();
        const qint64 cpu0 = sampler->processCpuTime().value_or(0);
        QElapsedTimer wall;
        wall.start();
        // Pointer input every 5 s keeps the 30 s idle rule out of the picture.
        QTimer input;
        input.setObjectName(QStringLiteral("bench-pointer-input"));
        input.setInterval(5000);
        QObject::connect(&input, &QTimer::timeout, &policy, &MotionPolicy::noteInput);
        if (c.shown && c.effects)
            input.start();
        idle(seconds * 1000);
        input.stop();
        const qint64 cpu = sampler->processCpuTime().value_or(0) - cpu0;
        std::printf("\n%-28s wall %lld ms, CPU %.1f ms, decorative ticks %llu, driver running %s\n", c.name,
            qint64(wall.elapsed()), cpu / 10000.0, qulonglong(loops.tickCount() - ticks0),
            loops.isRunning() ? "yes" : "no");
        std::printf("  timer events: %d\n", counter.total);
        for (auto it = counter.byReceiver.cbegin(); it != counter.byReceiver.cend(); ++it)
            std::printf("    %5d  %s\n", it.value(), qPrintable(it.key()));
    }

    // The home page, connected, motion effects off.
    window.hide();
    HomeDashboard home;
    // The exit address is asked of a closed local port: no traffic leaves the machine.
    ExitAddressProbe::Options probe;
    probe.urls = QStringList {QStringLiteral("http://127.0.0.1:%1/").arg(tst::closedPort())};
    home.setProbeOptions(probe);
    home.resize(1000, 720);
    home.show();
    policy.setWindowActive(true);
    policy.setFocused(true);
    policy.setEffectsEnabled(false);
    HomeDashboard::Values connected;
    connected.isConnected = true;
    connected.statusText = QStringLiteral("connected");
    connected.nodeName = QStringLiteral("HK 01");
    home.setValues(connected);
    idle(2000); // the probe's answer and the entrance are over
    counter.byReceiver.clear();
    counter.total = 0;
    const qint64 cpu0 = sampler->processCpuTime().value_or(0);
    idle(seconds * 1000);
    const qint64 cpu = sampler->processCpuTime().value_or(0) - cpu0;
    std::printf("\n%-28s CPU %.2f ms per second (%.3f %% of a core; target <= 0.1 %%), timer events %.1f per second\n",
        "home connected, motion off", cpu / 10000.0 / seconds, cpu / 10000.0 / seconds / 10.0,
        double(counter.total) / seconds);
    for (auto it = counter.byReceiver.cbegin(); it != counter.byReceiver.cend(); ++it)
        std::printf("    %5d  %s\n", it.value(), qPrintable(it.key()));
    return 0;
}
