// Compiling 2,000 custom entries into both cores' sections, and decoding plus encoding that settings
// value. Target on the development machine: at most 5 ms each (median).
#include "routing/custom_list_parser.h"
#include "routing/rule_compiler.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QList<CustomEntry> entries(int count)
{
    QList<CustomEntry> out;
    for (int i = 0; out.size() < count; ++i) {
        const RuleAction action = i % 3 == 0 ? RuleAction::proxy : RuleAction::direct;
        QString line;
        switch (i % 7) {
        case 0:
        case 1:
            line = QStringLiteral("site%1.example%2.com").arg(i).arg(i % 13);
            break;
        case 2:
            line = QStringLiteral("a%1.b.cdn%2.net").arg(i).arg(i % 5);
            break;
        case 3:
            line = QStringLiteral("full:www%1.example.org").arg(i);
            break;
        case 4:
            line = QStringLiteral("keyword:word%1").arg(i);
            break;
        case 5:
            line = QStringLiteral("%1.%2.%3.0/24").arg(1 + i % 200).arg(i % 251).arg(i % 256);
            break;
        default:
            line = QStringLiteral("2001:db8:%1::/48").arg(i, 0, 16);
            break;
        }
        CustomEntry e = CustomListParser::parseLine(line, action, 1'700'000'000'000 + i)->front();
        out << e.copyWith({.id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')),
            .deviceId = QStringLiteral("0123456789abcdef0123456789abcdef")});
    }
    return out;
}

struct Figures {
    double median;
    double best;
};

// Wall time of each run; the machine is shared, so the best run is printed beside the median.
Figures measure(int runs, const std::function<void()>& work)
{
    if (runs > 1)
        work(); // warm-up
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QMap<QString, bool> presets;
    presets.insert(QStringLiteral("cn_video"), true);
    const RoutingSettings settings = RoutingSettings().copyWith({.entries = entries(2000), .presets = presets});
    const QStringList ruleSets
        = {QStringLiteral("geosite-cn"), QStringLiteral("geosite-gfw"), QStringLiteral("geosite-geolocation-!cn"),
            QStringLiteral("geosite-apple-cn"), QStringLiteral("geosite-google-cn"), QStringLiteral("geosite-private"),
            QStringLiteral("geoip-cn"), QStringLiteral("geoip-private"), QStringLiteral("geosite-win-update"),
            QStringLiteral("geosite-steam-cn"), QStringLiteral("geosite-category-games-cn")};
    const QString text = settings.encode();
    std::size_t sink = 0;

    // "--quick": one run of each step and no warm-up, for profilers.
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int runs = quick ? 1 : 50;
    const Figures xray
        = measure(runs, [&] { sink += RuleCompiler(settings, QStringLiteral("node.example.net")).xray().size(); });
    const Figures singbox = measure(runs, [&] {
        sink += RuleCompiler(settings, QStringLiteral("node.example.net"))
                    .singbox(ruleSets, QStringLiteral("C:/rules"))
                    .size();
    });
    const Figures both = measure(runs, [&] {
        const RuleCompiler compiler(settings, QStringLiteral("node.example.net"));
        sink += compiler.xray().size() + compiler.singbox(ruleSets, QStringLiteral("C:/rules")).size();
    });
    const Figures decode = measure(runs, [&] { sink += size_t(RoutingSettings::decode(text).entries().size()); });
    const Figures encode = measure(runs, [&] { sink += size_t(settings.encode().size()); });
    const Figures codec = measure(runs, [&] { sink += size_t(RoutingSettings::decode(text).encode().size()); });

    std::printf("entries: %d live, settings text %lld bytes\n", int(settings.liveEntries().size()),
        static_cast<long long>(text.toUtf8().size()));
    std::printf("%d runs each       median      best\n", runs);
    std::printf("xray sections    %7.3f ms %7.3f ms\n", xray.median, xray.best);
    std::printf("sing-box sections%7.3f ms %7.3f ms\n", singbox.median, singbox.best);
    std::printf("both cores       %7.3f ms %7.3f ms\n", both.median, both.best);
    std::printf("decode + encode  %7.3f ms %7.3f ms\n", codec.median, codec.best);
    std::printf("  decode alone   %7.3f ms %7.3f ms\n", decode.median, decode.best);
    std::printf("  encode alone   %7.3f ms %7.3f ms\n", encode.median, encode.best);
    return sink == 0 ? 1 : 0;
}
