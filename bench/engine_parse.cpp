// Parses a 10,000-node subscription (a base64 bundle of mixed schemes) and builds every node's Xray
// outbound. Prints the time of each step (best and median of several runs) and the peak memory.
// Then the program's own path: SubscriptionService::parseNodes (information entries dropped) over
// an all-vmess base64 body like a real cache file, each run paired with a plain parse of the same
// body written here with the same libraries (Qt's base64, the JSON library): the body and each
// link decoded, each link's JSON parsed and kept, the two in turns first. Target: the median of the
// pairs' ratios <= 0.9x.
// And fetchNodes from the cache file, the first time (read and parse) and again (the parsed list
// kept).
#include "core/json.h"
#include "engine/server_node.h"
#include "engine/subscription_service.h"
#include "engine/unusable_node_error.h"
#include "support/test_helpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
QByteArray link(int i)
{
    const QByteArray n = QByteArray::number(i);
    const QByteArray host = "node" + n + ".example.com";
    const QByteArray name = "%E9%A6%99%E6%B8%AF%20" + n;
    switch (i % 7) {
    case 0: {
        const QByteArray json = R"({"v":"2","ps":"\u9999\u6e2f )" + n + R"(","add":")" + host
            + R"(","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"ws","type":"none","host":"","path":"\/ws","tls":"tls"})";
        return "vmess://" + json.toBase64();
    }
    case 1:
        return "vless://0f3a9c2e-1111-4d53-ad4f-8cda48b30811@" + host
            + ":443?mode=multi&security=reality&encryption=none&type=tcp&flow=xtls-rprx-vision&fp=chrome&pbk=PBKkey&"
              "sid=6ba85179e30d4fc2&sni=www.microsoft.com&spx=%2F#"
            + name;
    case 2:
        return "trojan://b831381d-6324-4d53-ad4f-8cda48b30811@" + host + ":443?allowInsecure=0&peer=" + host
            + "&sni=" + host + "#" + name;
    case 3:
        return "ss://"
            + QByteArray("aes-256-gcm:b831381d-6324-4d53")
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            + "@" + host + ":8388#" + name;
    case 4:
        return "hysteria2://b831381d@" + host + ":443?sni=" + host + "&insecure=0&obfs=salamander&obfs-password=op#"
            + name;
    case 5:
        return "tuic://b831381d:b831381d@" + host + ":443?sni=" + host + "&alpn=h3&congestion_control=cubic#" + name;
    default:
        return "wireguard://cHJpdmF0ZS9rZXk%3D@" + host
            + ":51820/?publickey=cHVibGljK2tleQ%3D%3D&address=10.7.0.2%2F32&mtu=1280#" + name;
    }
}

// The least a parse of the body does: every vmess link's JSON, decoded and parsed.
std::vector<Json> plainParse(const QString& body)
{
    const QByteArray lines = QByteArray::fromBase64(body.toLatin1());
    std::vector<Json> out;
    for (qsizetype from = 0; from < lines.size();) {
        qsizetype end = lines.indexOf('\n', from);
        if (end < 0)
            end = lines.size();
        const QByteArrayView line = QByteArrayView(lines).sliced(from, end - from).trimmed();
        from = end + 1;
        if (!line.startsWith("vmess://"))
            continue;
        const QByteArray json = QByteArray::fromBase64(line.sliced(8).toByteArray());
        out.push_back(Json::parse(json.begin(), json.end(), nullptr, false));
    }
    return out;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QStringLiteral("unknown");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString subscription;
    {
        QByteArray lines;
        for (int i = 0; i < 10000; ++i)
            lines += link(i) + "\r\n";
        subscription = QString::fromLatin1(lines.toBase64());
    }

    // "--quick": one run and no breakdown, for profilers.
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int runs = quick ? 1 : 7;
    std::vector<double> parseMs, buildMs;
    qsizetype nodes = 0, outbounds = 0, refused = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const ServerNodeList list = ServerNode::parseFromContent(subscription);
        parseMs.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        qsizetype built = 0, notCarried = 0;
        for (const ServerNodePtr& node : list) {
            try {
                const Json outbound = node->toV2rayConfig();
                built += outbound.is_object();
            } catch (const UnusableNodeError&) {
                ++notCarried; // tuic: Xray has no outbound for it
            }
        }
        buildMs.push_back(timer.nsecsElapsed() / 1e6);
        nodes = list.size();
        outbounds = built;
        refused = notCarried;
    }

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = usage.ru_maxrss / 1024.0;

    // Where the time goes: 10,000 plain lines of one scheme each (no bundle to unfold).
    static const char* schemes[] = {"vmess", "vless", "trojan", "ss", "hysteria2", "tuic", "wireguard"};
    for (int k = 0; k < (quick ? 0 : 7); ++k) {
        QByteArray plain;
        for (int i = 0; i < 10000; ++i)
            plain += link(i * 7 + k) + "\n";
        const QString text = QString::fromLatin1(plain);
        std::vector<double> ms;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            const ServerNodeList list = ServerNode::parseFromContent(text);
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("  %-10s %6.1f ms per 10,000 plain lines\n", schemes[k], *std::min_element(ms.begin(), ms.end()));
    }

    std::printf("subscription: %lld bytes of base64, %lld nodes\n", (long long)subscription.size(), (long long)nodes);
    std::printf(
        "parse:    best %.1f ms, median %.1f ms\n", *std::min_element(parseMs.begin(), parseMs.end()), median(parseMs));
    std::printf("outbound: best %.1f ms, median %.1f ms (%lld built, %lld refused as not carried by Xray)\n",
        *std::min_element(buildMs.begin(), buildMs.end()), median(buildMs), (long long)outbounds, (long long)refused);
    std::printf("peak memory (parse and outbounds): %.1f MB\n", peakMb);

    // The program's path and input: 10,000 vmess links as base64, through the service.
    QString vmessBody;
    {
        QByteArray lines;
        for (int i = 0; i < 10000; ++i)
            lines += link(i * 7) + "\r\n";
        vmessBody = QString::fromLatin1(lines.toBase64());
    }
    std::vector<double> serviceMs, plainMs, ratios;
    qsizetype serviceNodes = 0, plainNodes = 0;
    // Pairs one after the other, so that both sides of each meet the same load; which side goes
    // first alternates, so that neither always finds the other's caches and heap.
    for (int run = 0; run < (quick ? 1 : 12); ++run) {
        // Each list is kept, as the program keeps it: its freeing is no part of the parse.
        ServerNodeList list;
        std::vector<Json> plain;
        const auto timeService = [&] {
            QElapsedTimer timer;
            timer.start();
            list = SubscriptionService::parseNodes(vmessBody);
            serviceMs.push_back(timer.nsecsElapsed() / 1e6);
        };
        const auto timePlain = [&] {
            QElapsedTimer timer;
            timer.start();
            plain = plainParse(vmessBody);
            plainMs.push_back(timer.nsecsElapsed() / 1e6);
        };
        if (run % 2 == 0) {
            timeService();
            timePlain();
        } else {
            timePlain();
            timeService();
        }
        serviceNodes = list.size();
        plainNodes = qsizetype(plain.size());
        ratios.push_back(serviceMs.back() / plainMs.back());
    }
    const double ratio = median(ratios);
    std::printf("SubscriptionService::parseNodes, all-vmess base64 (%lld bytes, %lld nodes): best %.1f ms, median "
                "%.1f ms\n",
        (long long)vmessBody.size(), (long long)serviceNodes, *std::min_element(serviceMs.begin(), serviceMs.end()),
        median(serviceMs));
    std::printf("plain base64 + JSON parse of the same body (%lld objects): best %.1f ms, median %.1f ms\n",
        (long long)plainNodes, *std::min_element(plainMs.begin(), plainMs.end()), median(plainMs));
    std::printf("paired ratio: median %.2fx, range %.2fx-%.2fx (target <= 0.9x: %s); load average %s\n", ratio,
        *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
        ratio <= 0.9 ? "met" : "NOT met", qPrintable(loadAverage()));

    tst::TempFolders folders;
    {
        QFile cache(SubscriptionService::cachePath());
        if (!cache.open(QIODevice::WriteOnly) || cache.write(vmessBody.toLatin1()) != vmessBody.size())
            return 1;
    }
    std::vector<double> fetchMs;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        SubscriptionService service;
        const qsizetype got = tst::await(service.fetchNodes()).size();
        fetchMs.push_back(timer.nsecsElapsed() / 1e6);
        if (got != serviceNodes)
            return 1;
    }
    std::printf("fetchNodes from the cache file: first %.1f ms, then %.2f ms and %.2f ms (the parsed list kept)\n",
        fetchMs[0], fetchMs[1], fetchMs[2]);
    return nodes == 10000 && serviceNodes == 10000 && plainNodes == 10000 && ratio <= 0.9 ? 0 : 1;
}
