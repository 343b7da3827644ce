// Idle cost of the UI kit's decorations. A window with the animated mesh background and six
// breathing cards idles for a while in three conditions: hidden (to the tray), shown with motion
// effects off, and shown, focused, with effects on. For each it prints the process CPU time used,
// the timer events delivered (by receiver) and the ticks of the 56 ms decorative driver. Then the
// home page, connected, with motion effects off: the connected-time counter alone changes, once a
// second (target: under 0.1 % of a core and 5 wake-ups a second).
//
// Then the signed-in shell as the program builds it (against a fake panel on the loopback
// address): the home page animating, disconnected and connected (target: 1.5 % of a core and 300
// wake-ups a second), and every page in the time after a pointer input, while its decorations run
// (target: 3 % of a core). Wake-ups are the voluntary context switches of all the process's
// threads; Qt's pooled threads (parallel raster fills) are counted apart.
//
// Last, the same shell in a real window on an Xvfb of the bench's own (xcb), with the display's
// pointer moved by XTest (xdotool) and left resting: away from the window, on the connect button,
// on a rail row, on a breathing card and on a row of the node picker. A resting pointer must cost
// what the page costs without it (home: 1.5 % of a core and 300 wake-ups a second; every page 3 %).
//
//   bench_ui_idle [seconds per condition, default 10]
//   UI_BENCH_RUNS=home,account,...  runs only the shell runs whose names start with one of these
//                                   ("window" for the real-window runs)
//   UI_BENCH_RUNS=none              skips the shell runs
//   UI_BENCH_TIMERS=1               prints each shell run's timer events and paints (by class, with
//                                   the rectangles and the area painted)

#include "core/async.h"
#include "main/root_shell.h"
#include "main/shell_controller.h"
#include "platform/cpu_time_sampler.h"
#include "platform/preferences.h"
#include "support/fake_routing_lists.h"
#include "support/panel_session.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/motion/cpu_watchdog.h"
#include "ui/motion/decorative_loops.h"
#include "ui/motion/motion_policy.h"
#include "ui/screens/account/account_controller.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/account/account_security_screen.h"
#include "ui/screens/finance/finance_center_screen.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/screens/home/shield_core_v15.h"
#include "ui/screens/legal/legal_page.h"
#include "ui/screens/nodes/node_picker_sheet.h"
#include "ui/screens/promo/promotion_center_screen.h"
#include "ui/screens/shell/desktop_nav.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/animated_card.h"
#include "ui/widgets/animated_mesh_background.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMap>
#include <QPaintEvent>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

// True while a stretch is measured (a debugger's breakpoints can be made to depend on it).
volatile bool benchMeasuring = false;

namespace {

class TimerCounter final : public QObject {
public:
    QMap<QString, int> byReceiver;
    struct Painted {
        int paints = 0;
        qint64 rects = 0;
        qint64 area = 0;
    };
    QMap<QString, Painted> paints;
    int total = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && benchMeasuring) {
            const QRegion& r = static_cast<QPaintEvent*>(event)->region();
            qint64 area = 0;
            for (const QRect& rect : r)
                area += qint64(rect.width()) * rect.height();
            auto& p = paints[QString::fromLatin1(watched->metaObject()->className())];
            p.paints += 1;
            p.rects += r.rectCount();
            p.area += area;
        }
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
    void reset()
    {
        byReceiver.clear();
        paints.clear();
        total = 0;
    }
    void print() const
    {
        for (auto it = byReceiver.cbegin(); it != byReceiver.cend(); ++it)
            std::printf("    %5d  %s\n", it.value(), qPrintable(it.key()));
        for (auto it = paints.cbegin(); it != paints.cend(); ++it)
            std::printf("    %5d paints, %6lld rectangles, %9lld px  %s\n", it.value().paints, it.value().rects,
                it.value().area, qPrintable(it.key()));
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

// Voluntary context switches: each is a thread going to sleep to be woken again.
qint64 processWakeUps()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// The same for each thread of Qt's pool alive now, by thread id.
QMap<QString, qint64> pooledWakeUps()
{
    QMap<QString, qint64> counts;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("Thread (pooled)"))
            continue;
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                counts[tid] = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return counts;
}

// The pool's wake-ups between two counts: a thread started since counts from nothing; one that
// ended in between (the pool lets idle threads go after 30 s) can no longer be read and is left out.
qint64 pooledWakeUpsSince(const QMap<QString, qint64>& before)
{
    qint64 sum = 0;
    const QMap<QString, qint64> now = pooledWakeUps();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        sum += it.value() - before.value(it.key(), 0);
    return sum;
}

// CPU and wake-ups over a stretch of the event loop.
class Stretch {
public:
    explicit Stretch(CpuTimeSampler& sampler)
        : sampler_(sampler)
        , cpu0_(sampler.processCpuTime().value_or(0))
        , wakeUps0_(processWakeUps())
        , pooled0_(pooledWakeUps())
    {
        wall_.start();
        benchMeasuring = true;
    }
    // Per second of wall time: CPU milliseconds, wake-ups, wake-ups in pooled threads.
    void finish()
    {
        benchMeasuring = false;
        const double seconds = double(wall_.elapsed()) / 1000.0;
        cpuMsPerSecond = double(sampler_.processCpuTime().value_or(0) - cpu0_) / 10000.0 / seconds;
        wakeUpsPerSecond = double(processWakeUps() - wakeUps0_) / seconds;
        pooledPerSecond = double(pooledWakeUpsSince(pooled0_)) / seconds;
    }
    double cpuPercent() const { return cpuMsPerSecond / 10.0; }

    double cpuMsPerSecond = 0;
    double wakeUpsPerSecond = 0;
    double pooledPerSecond = 0;

private:
    CpuTimeSampler& sampler_;
    qint64 cpu0_;
    qint64 wakeUps0_;
    QMap<QString, qint64> pooled0_;
    QElapsedTimer wall_;
};

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QStringLiteral("unknown");
}

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

// One line of figures against a CPU target and, when given, a wake-up target.
void report(const char* name, const Stretch& s, double cpuTarget, double wakeUpTarget = 0)
{
    std::printf("%-42s CPU %6.3f %% of a core (target <= %.1f %%: %s), wake-ups %6.1f/s", name, s.cpuPercent(),
        cpuTarget, verdict(s.cpuPercent() <= cpuTarget), s.wakeUpsPerSecond);
    if (wakeUpTarget > 0)
        std::printf(" (target <= %.0f/s: %s)", wakeUpTarget, verdict(s.wakeUpsPerSecond <= wakeUpTarget));
    std::printf(", %.1f/s in pooled threads\n", s.pooledPerSecond);
}

// The mesh background and six breathing cards in a plain window, then the home page connected
// with motion off.
void decorationRuns(int seconds, CpuTimeSampler& sampler, TimerCounter& counter)
{
    tst::TempFolders folders;
    folders.locations().data = QStringLiteral(QUORVI_BUILD_DATA_DIR);
    AppTheme::apply(*qApp);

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
        counter.reset();
        const quint64 ticks0 = loops.tickCount();
        Stretch stretch(sampler);
        // Pointer input every 5 s keeps the 30 s idle rule out of the picture.
        QTimer input;
        input.setObjectName(QStringLiteral("bench-pointer-input"));
        input.setInterval(5000);
        QObject::connect(&input, &QTimer::timeout, &policy, &MotionPolicy::noteInput);
        if (c.shown && c.effects)
            input.start();
        idle(seconds * 1000);
        input.stop();
        stretch.finish();
        std::printf("\n%-28s CPU %.1f ms per second, wake-ups %.1f/s, decorative ticks %llu, driver running %s\n",
            c.name, stretch.cpuMsPerSecond, stretch.wakeUpsPerSecond, qulonglong(loops.tickCount() - ticks0),
            loops.isRunning() ? "yes" : "no");
        std::printf("  timer events: %d\n", counter.total);
        counter.print();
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
    counter.reset();
    Stretch stretch(sampler);
    idle(seconds * 1000);
    stretch.finish();
    std::printf("\n");
    report("home connected, motion off", stretch, 0.1, 5);
    std::printf("  timer events %.1f per second\n", double(counter.total) / seconds);
    counter.print();
}

QString vmessLink(int i)
{
    const QString json = QStringLiteral(
        R"({"v":"2","ps":"Node %1","add":"127.0.0.1","port":"%2","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"tcp","type":"none","host":"","path":"","tls":""})")
                             .arg(i + 1)
                             .arg(tst::closedPort());
    return QStringLiteral("vmess://") + QString::fromLatin1(json.toUtf8().toBase64());
}

// A page of the shell: how to open it; it is closed by taking every overlay and pushed page
// away and going back to the home tab.
struct PageRun {
    const char* name;
    std::function<void(RootShell&, tst::ScreenRig&)> open;
    // The page is itself an overlay (a sheet or a dialog).
    bool overlay = false;
};

void clickFirstCard(QWidget* page)
{
    if (!page)
        return;
    if (auto* card = page->findChild<AnimatedCard*>())
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
}

bool selectedRun(const QStringList& wanted, const char* name)
{
    if (wanted.isEmpty())
        return true;
    for (const QString& w : wanted)
        if (QString::fromLatin1(name).startsWith(w))
            return true;
    return false;
}

// The signed-in shell as the program builds it, shown in the rig's window, its entrance over.
RootShell* showShell(tst::ScreenRig& rig)
{
    QStringList links;
    for (int i = 0; i < 24; ++i)
        links << vmessLink(i);
    rig.panel().subscriptionBody = links.join(u'\n').toUtf8().toBase64();
    // The panel's pop-up notice was seen already.
    Preferences::instance().setInt("last_read_notice_id", 2);
    MotionPolicy& policy = MotionPolicy::instance();
    policy.setWindowActive(true);
    policy.setFocused(true);
    policy.setEffectsEnabled(true);
    auto* shell = rig.show(new RootShell);
    tst::waitFor([shell] { return !shell->controller().initializing(); }, 20000);
    idle(2000); // the home page's entrance
    return shell;
}

void showConnected(RootShell& shell)
{
    HomeDashboard::Values connected;
    connected.isConnected = true;
    connected.statusText = QStringLiteral("connected");
    connected.nodeName = QStringLiteral("Node 1");
    ExitAddressProbe::Options probe;
    probe.urls = QStringList {QStringLiteral("http://127.0.0.1:%1/").arg(tst::closedPort())};
    shell.home()->setProbeOptions(probe);
    shell.home()->setValues(connected);
    idle(2000); // the cross-fade to the connected look
}

// The signed-in shell against a fake panel: the home page animating, then every page in the time
// after a pointer input.
void shellRuns(int seconds, CpuTimeSampler& sampler, TimerCounter& counter, const QStringList& wanted)
{
    auto selected = [&wanted](const char* name) { return selectedRun(wanted, name); };
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    RootShell* shell = showShell(rig);
    MotionPolicy& policy = MotionPolicy::instance();

    auto measure = [&](const char* name, double cpuTarget, double wakeUpTarget) {
        policy.noteInput();
        idle(200);
        counter.reset();
        Stretch stretch(sampler);
        idle(seconds * 1000);
        stretch.finish();
        report(name, stretch, cpuTarget, wakeUpTarget);
        if (qEnvironmentVariableIsSet("UI_BENCH_TIMERS"))
            counter.print();
    };

    std::printf("\nThe signed-in shell, %d s a run, motion effects on, after a pointer input; load average %s\n",
        seconds, qPrintable(loadAverage()));
    if (selected("home, disconnected"))
        measure("home, disconnected, animating", 1.5, 300);
    if (selected("home, connected")) {
        showConnected(*shell);
        measure("home, connected, animating", 1.0, 300);
        shell->home()->setValues({});
        idle(1000);
    }

    Navigator& nav = rig.navigator();
    auto push = [&nav](QWidget* page) { async::fireAndForget(nav.push(page), QStringLiteral("[Bench]")); };
    const PageRun pages[] = {
        {"plans", [](RootShell& s, tst::ScreenRig&) { s.switchTab(ShellTab::plans); }},
        {"order", [](RootShell& s, tst::ScreenRig&) { clickFirstCard(s.page(ShellTab::plans)); }},
        {"account", [](RootShell& s, tst::ScreenRig&) { s.switchTab(ShellTab::account); }},
        {"account security", [&push](RootShell&, tst::ScreenRig&) { push(new AccountSecurityScreen); }},
        {"finance centre", [&push](RootShell&, tst::ScreenRig&) { push(new FinanceCenterScreen(0)); }},
        {"promotion centre", [&push](RootShell&, tst::ScreenRig&) { push(new PromotionCenterScreen); }},
        {"terms", [&push](RootShell&, tst::ScreenRig&) { push(new TosScreen); }},
        {"node picker", [](RootShell& s, tst::ScreenRig&) { s.open("nav-nodes"); }, true},
        {"speed test", [](RootShell& s, tst::ScreenRig&) { s.open("nav-speedtest"); }, true},
        {"invite", [](RootShell& s, tst::ScreenRig&) { s.open("nav-invite"); }},
        {"proxy settings", [](RootShell& s, tst::ScreenRig&) { s.openProxySettings(); }},
        {"browser", [](RootShell& s, tst::ScreenRig&) { s.open("nav-browser"); }},
    };
    for (const PageRun& page : pages) {
        if (!selected(page.name))
            continue;
        // The order page is opened from the plans page.
        if (QLatin1String(page.name) == "order") {
            shell->switchTab(ShellTab::plans);
            idle(2500);
        }
        page.open(*shell, rig);
        idle(2500); // its data and entrance
        // A reminder the page raised by itself is answered, as a person would.
        while (rig.overlays().count() > (page.overlay ? 1 : 0))
            rig.overlays().close(rig.overlays().topContent());
        idle(500);
        // After input the account page's six breathing cards are the figure to watch.
        measure(page.name, QLatin1String(page.name) == "account" ? 2.5 : 3.0, 0);
        while (rig.overlays().count() > 0)
            rig.overlays().close(rig.overlays().topContent());
        while (nav.canPop())
            nav.pop();
        shell->switchTab(ShellTab::connection);
        idle(1500);
    }
    // An account load still on its way would come back to the panel services of this run.
    if (auto* account = shell->findChild<AccountScreen*>())
        tst::waitFor([account] { return !account->controller()->loading(); });
}

// The display's pointer, moved by XTest (xdotool) as a person's hand moves it.
bool movePointer(QPoint global)
{
    // --sync waits for a motion, which a move to where the pointer is never makes.
    if (QCursor::pos() == global)
        return true;
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
            QString::number(global.y())});
    const bool moved = xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
    idle(400); // the crossing and hover events, and what they start, are over
    return moved;
}

bool pointAt(QWidget* widget, QPoint local)
{
    return widget && movePointer(widget->mapToGlobal(local));
}

// The shell in a real window (xcb) with the display's pointer resting on one thing or another.
void windowRuns(int seconds, CpuTimeSampler& sampler, const QStringList& wanted)
{
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    RootShell* shell = showShell(rig);
    QWidget& window = rig.window();
    window.activateWindow();
    idle(500);
    MotionPolicy& policy = MotionPolicy::instance();
    DecorativeLoops& loops = DecorativeLoops::instance();
    // Outside the window, on the display.
    const QPoint away = window.screen()->geometry().bottomRight() - QPoint(2, 2);

    std::printf("\nA real window (xcb on Xvfb, %dx%d), %d s a run, the pointer resting; load average %s\n",
        window.width(), window.height(), seconds, qPrintable(loadAverage()));
    auto measure = [&](const char* name, double cpuTarget, double wakeUpTarget, const char* note) {
        if (!selectedRun(wanted, name))
            return;
        policy.noteInput();
        idle(200);
        const quint64 ticks0 = loops.tickCount();
        Stretch stretch(sampler);
        idle(seconds * 1000);
        stretch.finish();
        report(name, stretch, cpuTarget, wakeUpTarget);
        std::printf("    %.1f decorative ticks/s%s%s\n", double(loops.tickCount() - ticks0) / seconds,
            note[0] ? ", " : "", note);
    };
    auto wantedAny = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return selectedRun(wanted, n); });
    };

    ShieldCoreV15* button = shell->home()->button();
    auto onButton = [&] {
        pointAt(button, button->box().center().toPoint());
        return button->hovered() ? "the button hovered" : "the button NOT hovered";
    };
    if (wantedAny({"window home, disconnected"})) {
        movePointer(away);
        measure("window home, disconnected", 1.5, 300, "pointer away");
        const char* hover = onButton();
        measure("window home, disconnected, on the button", 1.5, 300, hover);
        NavEntry* row = shell->findChild<NavEntry*>(QStringLiteral("nav-plans"));
        pointAt(row, row ? row->rect().center() : QPoint());
        measure("window home, disconnected, on a rail row", 1.5, 300, "pointer on the plans row");
    }
    if (wantedAny({"window home, connected"})) {
        movePointer(away);
        showConnected(*shell);
        measure("window home, connected", 1.5, 300, "pointer away");
        const char* hover = onButton();
        measure("window home, connected, on the button", 1.5, 300, hover);
        movePointer(away);
        shell->home()->setValues({});
        idle(1000);
    }
    if (wantedAny({"window account"})) {
        movePointer(away);
        shell->switchTab(ShellTab::account);
        idle(2500);
        // The reminder the page raises by itself is answered, as in the runs above, and the page
        // settles: a closed dialog's pictures are let go a second later.
        while (rig.overlays().count() > 0)
            rig.overlays().close(rig.overlays().topContent());
        idle(2500);
        measure("window account", 3.0, 0, "pointer away");
        AnimatedCard* card = nullptr;
        for (AnimatedCard* c : shell->page(ShellTab::account)->findChildren<AnimatedCard*>())
            if (c->isVisible() && c->visibleRegion().boundingRect() == c->rect()) {
                card = c;
                break;
            }
        pointAt(card, card ? card->rect().center() : QPoint());
        measure("window account, on a breathing card", 3.0, 0, card ? "pointer on a card" : "no card in view");
        movePointer(away);
        shell->switchTab(ShellTab::connection);
        idle(1500);
    }
    if (wantedAny({"window node picker"})) {
        movePointer(away);
        shell->open("nav-nodes");
        idle(2500);
        auto* picker = window.findChild<NodePickerSheet*>();
        measure("window node picker", 3.0, 0, "pointer away");
        QWidget* row = picker && !picker->cards().isEmpty() ? picker->cards().first() : nullptr;
        pointAt(row, row ? row->rect().center() : QPoint());
        measure("window node picker, on a list row", 3.0, 0, row ? "pointer on the first row" : "no row");
        movePointer(away);
        while (rig.overlays().count() > 0)
            rig.overlays().close(rig.overlays().topContent());
        idle(1000);
    }
}

// Runs this bench again on an Xvfb of its own for the real-window runs; its lines go to ours.
bool runInRealWindow(const QStringList& arguments)
{
    QProcess xvfb;
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
        QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start();
    if (!xvfb.waitForReadyRead(10000)) {
        std::printf("\nno Xvfb: the real-window runs are left out\n");
        return false;
    }
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("UI_BENCH_WINDOW"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    const bool ran = child.waitForFinished(-1) && child.exitCode() == 0;
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return ran;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    const QString runs = qEnvironmentVariable("UI_BENCH_RUNS");
    auto sampler = CpuTimeSampler::createSystem();
    TimerCounter counter;
    app.installEventFilter(&counter);
    const QStringList wanted = runs.split(u',', Qt::SkipEmptyParts);
    if (qEnvironmentVariableIsSet("UI_BENCH_WINDOW")) {
        app.removeEventFilter(&counter);
        windowRuns(seconds, *sampler, wanted);
        return 0;
    }
    if (runs.isEmpty())
        decorationRuns(seconds, *sampler, counter);
    // The count of timers and paints is the bench's own work: the shell runs leave it out unless
    // it is asked for.
    if (!qEnvironmentVariableIsSet("UI_BENCH_TIMERS"))
        app.removeEventFilter(&counter);
    if (runs != u"none") {
        shellRuns(seconds, *sampler, counter, wanted);
        const bool windowWanted = wanted.isEmpty()
            || std::any_of(wanted.begin(), wanted.end(), [](const QString& w) { return w.startsWith(u"window"); });
        if (windowWanted)
            runInRealWindow(app.arguments().mid(1));
    }
    return 0;
}
