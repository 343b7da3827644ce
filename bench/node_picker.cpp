// The node picker over a 10,000-node subscription: the time from opening the sheet until its list
// is made and painted, and the resident memory before it opens, while it is open and after it has
// closed. The nodes come parsed from the service's shared list, as they do after the first fetch.
// Targets: opens in <= 300 ms and adds <= 30 MB.
#include "engine/subscription_service.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/overlay_host.h"
#include "ui/screens/nodes/node_picker_sheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include <malloc.h>

#include <cstdio>

namespace {
constexpr int nodeCount = 10000;

QByteArray vmessLink(int i)
{
    const QByteArray n = QByteArray::number(i);
    const QByteArray json = R"({"v":"2","ps":"\u9999\u6e2f )" + n + R"(","add":"node)" + n
        + R"(.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"ws","type":"none","host":"","path":"\/ws","tls":"tls"})";
    return "vmess://" + json.toBase64();
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tst::ScreenRig rig;
    {
        QByteArray lines;
        for (int i = 0; i < nodeCount; ++i)
            lines += vmessLink(i) + "\r\n";
        QFile cache(SubscriptionService::cachePath());
        if (!cache.open(QIODevice::WriteOnly) || cache.write(lines.toBase64()) < 0)
            return 1;
    }
    SubscriptionService warm;
    if (tst::await(warm.fetchNodes()).size() != nodeCount)
        return 1;
    auto* page = rig.show(new QWidget);

    // A first open and close, so that what any sheet loads once (fonts, icons) is not counted.
    const auto openOnce = [&](bool report) -> bool {
        malloc_trim(0);
        const double before = residentMb();
        QElapsedTimer timer;
        timer.start();
        auto opened = NodePickerSheet::open(page, {});
        NodePickerSheet* picker = rig.window().findChild<NodePickerSheet*>();
        while (!picker || picker->loading()) {
            QCoreApplication::processEvents();
            picker = rig.window().findChild<NodePickerSheet*>();
        }
        rig.settle();
        rig.window().repaint();
        const double openMs = timer.nsecsElapsed() / 1e6;
        const double open = residentMb();
        const qsizetype cards = picker->cards().size();
        QPointer<NodePickerSheet> gone(picker);
        OverlayHost::closeOverlayOf(picker);
        tst::await(std::move(opened));
        while (gone) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        rig.settle();
        const double closed = residentMb();
        malloc_trim(0);
        const double trimmed = residentMb();
        if (!report)
            return true;
        const bool fast = openMs <= 300;
        const bool small = open - before <= 30;
        std::printf("node picker, %d nodes: opens in %.0f ms (target <= 300 ms: %s), %lld cards made\n", nodeCount,
            openMs, verdict(fast), (long long)cards);
        std::printf("  resident memory: %.1f MB before, %.1f MB open (+%.1f MB, target <= 30 MB: %s), %.1f MB after "
                    "closing, %.1f MB once the allocator has trimmed (+%.1f MB kept)\n",
            before, open, open - before, verdict(small), closed, trimmed, trimmed - before);
        return fast && small;
    };
    openOnce(false);
    return openOnce(true) ? 0 : 1;
}
