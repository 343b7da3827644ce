#include "demo/demo_service.h"

#include "core/build_settings.h"
#include "support/fake_mirror.h"
#include "support/link_sealer.h"
#include "support/local_ports.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>

using tst::PanelReply;
using tst::PanelRequest;

namespace {

const char* const nodeUuid = "5f0c3b2a-9d8e-4c7b-a6f5-e4d3c2b1a098";
const char* const nodeNames[] = {"演示节点 A · 本机", "演示节点 B · 本机"};

bool save(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        QTextStream(stderr) << "demo panel: cannot write " << path << ": " << file.errorString() << '\n';
        return false;
    }
    return true;
}

QByteArray vmessLink(const char* name, int port)
{
    const Json share {{"v", "2"}, {"ps", name}, {"add", "127.0.0.1"}, {"port", std::to_string(port)}, {"id", nodeUuid},
        {"aid", "0"}, {"net", "tcp"}, {"type", "none"}, {"host", ""}, {"path", ""}, {"tls", ""}};
    return "vmess://" + json::dumpBytes(share).toBase64();
}

PanelReply page(const QString& title, const QString& text)
{
    const QString html = QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>%1</title><h1>%1</h1><p>%2</p>")
                             .arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    return PanelReply::text(200, html.toUtf8(), "text/html; charset=utf-8");
}

} // namespace

DemoService::DemoService(QString folder, QString rulesFolder, QObject* parent)
    : QObject(parent)
    , folder_(std::move(folder))
    , rulesFolder_(std::move(rulesFolder))
{
    // The demo answers whatever it is asked; what it has no route for gets the panel's 404.
    panel_.allowUnexpected(true);
    // What it makes or applies (top-ups, paid plans) is dated now, as on a real panel.
    panel_.clock = [] { return QDateTime::currentSecsSinceEpoch(); };
    QObject::connect(&panel_, &tst::FakePanel::requested, this, [](const QString& method, const QString& path) {
        QTextStream(stdout) << "[Demo] " << method << ' ' << path << Qt::endl;
    });
    setUpAccount();
    setUpNodes();
    setUpServiceRoutes();
    setUpPayment();
}

void DemoService::setUpAccount()
{
    auto& a = panel_.account;
    a.email = QString::fromLatin1(email);
    a.username = QStringLiteral("demo");
    a.password = QString::fromLatin1(password);
    a.balance = 8800;
    a.commissionBalance = 2350;
    a.avatarUrl = origin() + QStringLiteral("/demo/avatar.png");
    // A year of the basic plan, bought with a top-up at the demo's start: the ledger and the
    // purchase history say so, dated today.
    const QDateTime start = QDateTime::currentDateTimeUtc();
    a.expiredAt = start.addYears(1).toSecsSinceEpoch();
    panel_.ledger = {{QStringLiteral("order"), QStringLiteral("balance"), -15000, QStringLiteral("基础套餐 年付"),
                         start.toSecsSinceEpoch()},
        {QStringLiteral("deposit"), QStringLiteral("balance"), 23800, QString(), start.toSecsSinceEpoch() - 60}};
    panel_.purchases = {{QStringLiteral("基础套餐"), QStringLiteral("年付"), QStringLiteral("新购"), 15000, 15000,
        start.toSecsSinceEpoch()}};
    panel_.emailVerifyKey = buildsettings::panelEmailVerifyKey.toUtf8();

    panel_.on(QStringLiteral("GET"), QStringLiteral("/user/notice/fetch"), panel_.withAuth([](const PanelRequest&) {
        Json list = Json::array();
        list.push_back(Json {{"id", 3}, {"title", "欢迎体验演示版"},
            {"content",
                "<p>这是本机上的演示面板：账户、套餐、订单、财务记录和两个节点都在这台电脑上，不连接真实服务。</p>"},
            {"show", 1}, {"img_url", nullptr}, {"tags", Json::array({"弹窗"})}, {"created_at", 1700000300},
            {"updated_at", 1700000300}});
        list.push_back(Json {{"id", 2}, {"title", "维护通知"}, {"content", "<p>本周六 02:00 维护。</p>"}, {"show", 1},
            {"img_url", nullptr}, {"tags", nullptr}, {"created_at", 1700000000}, {"updated_at", 1700000000}});
        list.push_back(Json {{"id", 1}, {"title", "欢迎"}, {"content", "<p>欢迎使用。</p>"}, {"show", 1},
            {"img_url", nullptr}, {"tags", nullptr}, {"created_at", 1690000000}, {"updated_at", 1690000000}});
        return PanelReply::json(200, Json {{"data", list}, {"total", 3}});
    }));
    // A Telegram sign-in is approved by itself a few seconds after its link was asked for. The
    // bot link is a page of the demo, and it names no bot, so the program offers no messenger link
    // either.
    panel_.on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/tg/auth/create"), [this](const PanelRequest&) {
        const QString token
            = QStringLiteral("tgsess_demo_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
        telegramSessions_.insert(token, QDateTime::currentMSecsSinceEpoch());
        // At the origin's root: a first path segment would be taken for the bot's name.
        const QString link = origin() + QStringLiteral("/?start=login_") + token;
        return panel_.ok(Json {{"token", token.toStdString()}, {"bot_username", ""}, {"bot_url", link.toStdString()},
            {"expires_in", 300}});
    });
    panel_.on(QStringLiteral("GET"), QStringLiteral("/guest/miniapp/tg/auth/poll"), [this](const PanelRequest& r) {
        const auto asked = telegramSessions_.constFind(r.queryValue(QStringLiteral("token")));
        if (asked == telegramSessions_.constEnd())
            return PanelReply::json(404, Json {{"message", "登录会话不存在"}});
        if (QDateTime::currentMSecsSinceEpoch() - *asked < telegramApprovalMs)
            return panel_.ok(Json {{"status", "pending"}});
        return panel_.ok(Json {{"status", "approved"}, {"token", panel_.account.token.toStdString()},
            {"auth_data", panel_.account.authData.toStdString()}});
    });
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/demo/avatar.png"),
        [](const PanelRequest&) { return PanelReply::empty(404); });
    // The web interface at the origin, which the Telegram link leads to as well.
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/"), [](const PanelRequest& r) {
        if (r.queryValue(QStringLiteral("start")).isEmpty())
            return page(QStringLiteral("演示面板"), QStringLiteral("这是本机上的演示面板。"));
        return page(QStringLiteral("Telegram 登录"), QStringLiteral("演示面板几秒后自动确认这次登录，请回到程序。"));
    });
}

void DemoService::setUpNodes()
{
    QByteArray links;
    for (const char* name : nodeNames) {
        const int port = tst::localPort();
        nodePorts_ << port;
        links += vmessLink(name, port) + '\n';
    }
    panel_.subscriptionBody = links.toBase64();
}

QByteArray DemoService::nodeConfig(int port) const
{
    // The node reaches nothing but loopback: anything else goes to the blackhole.
    const Json inbound {{"listen", "127.0.0.1"}, {"port", port}, {"protocol", "vmess"},
        {"settings", {{"clients", Json::array({Json {{"id", nodeUuid}, {"alterId", 0}}})}}}};
    Json config = Json::object();
    config["log"] = Json {{"loglevel", "warning"}};
    config["inbounds"] = Json::array({inbound});
    config["outbounds"] = Json::array(
        {Json {{"tag", "nowhere"}, {"protocol", "blackhole"}}, Json {{"tag", "loopback"}, {"protocol", "freedom"}}});
    config["routing"] = Json {{"domainStrategy", "AsIs"},
        {"rules",
            Json::array(
                {Json {{"type", "field"}, {"ip", Json::array({"127.0.0.0/8", "::1"})}, {"outboundTag", "loopback"}}})}};
    return json::dumpBytes(config);
}

void DemoService::setUpServiceRoutes()
{
    // The remote configuration names the demo as the only domain.
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/config.json"), [this](const PanelRequest&) {
        return PanelReply::json(200,
            Json {{"config_version", 1}, {"domains", Json::array({origin().toStdString()})},
                {"contact", {{"crisp_website_id", supportChatId}}}});
    });
    // The edition's links, sealed as the panel seals them, and the pages they lead to. The support
    // chat's page is where the program puts it for a local origin.
    const std::string video = tst::sealLink((origin() + QStringLiteral("/video/")).toUtf8()).toStdString();
    const std::string announcement
        = tst::sealLink((origin() + QStringLiteral("/demo/announcement")).toUtf8()).toStdString();
    panel_.on(QStringLiteral("GET"), QStringLiteral("/user/miniapp/edition/lumeno/links"),
        panel_.withAuth([this, video](const PanelRequest&) {
            return panel_.ok(Json {{"video", video}});
        }));
    panel_.on(QStringLiteral("GET"), QStringLiteral("/user/clientLinks/announcement"),
        panel_.withAuth([this, announcement](const PanelRequest&) {
            return panel_.ok(Json {{"announcement", announcement}});
        }));
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/video/"), [](const PanelRequest&) {
        return page(
            QStringLiteral("溪棠专版 · 视频"), QStringLiteral("演示版的视频页：这里没有视频，也不连接外部网站。"));
    });
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/demo/announcement"), [](const PanelRequest&) {
        return page(QStringLiteral("公告"), QStringLiteral("演示面板的公告页：账户、套餐和节点都在这台电脑上。"));
    });
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/chat/embed/"), [](const PanelRequest&) {
        return page(QStringLiteral("客服"), QStringLiteral("演示版没有在线客服，这个页面在本机上。"));
    });

    // The exit-address echo: the address the request came from.
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/ip"),
        [](const PanelRequest& r) { return PanelReply::text(200, r.peer.toUtf8() + '\n'); });

    // The rule-data mirror: the rule files the program ships, under a manifest signed with the
    // tests' mirror key. A program built with the release key refuses it and keeps its own files.
    Json files = Json::object();
    const QDir rules(rulesFolder_);
    for (const QString& name : rules.entryList(QDir::Files, QDir::Name)) {
        QFile file(rules.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        files[name.toStdString()]
            = Json {{"sha256", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()},
                {"size", bytes.size()}, {"version", "demo"}};
        panel_.onPath(QStringLiteral("GET"), QStringLiteral("/rules/") + name,
            [bytes](const PanelRequest&) { return PanelReply::raw(200, bytes, "application/octet-stream"); });
    }
    const QByteArray manifest = QByteArray::fromStdString(Json {{"version", "demo"}, {"files", files}}.dump(2)) + '\n';
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/rules/manifest.json"),
        [manifest](const PanelRequest&) { return PanelReply::raw(200, manifest, "application/json"); });
    const QByteArray signature = tst::FakeMirror::sign(manifest).toLatin1();
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/rules/manifest.json.sig"),
        [signature](const PanelRequest&) { return PanelReply::text(200, signature); });
}

void DemoService::setUpPayment()
{
    // A top-up lives as long as the finance page's footnote says, and its payment page pays it.
    panel_.depositLifetime = 10 * 60;
    panel_.depositPaymentPage = origin() + QStringLiteral("/demo/deposit");
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/demo/deposit"), [this](const PanelRequest& r) {
        const QString tradeNo = r.queryValue(QStringLiteral("trade_no"));
        for (const auto& d : panel_.deposits) {
            if (d.tradeNo == tradeNo && d.status == 0 && d.expireAt > panel_.now()) {
                panel_.creditDeposit(tradeNo);
                return page(
                    QStringLiteral("充值完成"), QStringLiteral("演示充值 %1 已到账，可以回到程序。").arg(tradeNo));
            }
        }
        return page(QStringLiteral("没有待支付的充值"), QStringLiteral("这笔演示充值不存在、已到账或已过期。"));
    });

    // Checkout leads to a payment page on the demo itself; opening it pays the order.
    panel_.on(
        QStringLiteral("POST"), QStringLiteral("/user/order/checkout"), panel_.withAuth([this](const PanelRequest& r) {
            const QString tradeNo = r.text("trade_no");
            tst::FakePanel::Order* order = nullptr;
            for (auto& o : panel_.orders)
                if (o.tradeNo == tradeNo)
                    order = &o;
            if (!order || order->status != 0)
                return panel_.fail(QStringLiteral("订单不存在或已支付"));
            if (order->totalAmount == 0) {
                panel_.payOrder(tradeNo);
                return PanelReply::json(200, Json {{"type", -1}, {"data", true}});
            }
            const std::string payPage = (origin() + QStringLiteral("/demo/pay?trade_no=")
                + QString::fromLatin1(QUrl::toPercentEncoding(tradeNo)))
                                            .toStdString();
            const QString method = r.text("method");
            if (method == u"1")
                return PanelReply::json(200, Json {{"type", 0}, {"data", payPage}});
            if (method == u"2")
                return PanelReply::json(200, Json {{"type", 1}, {"data", payPage}});
            return panel_.fail(QStringLiteral("支付方式不可用"));
        }));
    panel_.onPath(QStringLiteral("GET"), QStringLiteral("/demo/pay"), [this](const PanelRequest& r) {
        const QString tradeNo = r.queryValue(QStringLiteral("trade_no"));
        for (const auto& o : panel_.orders) {
            if (o.tradeNo == tradeNo && o.status == 0) {
                panel_.payOrder(tradeNo);
                return page(
                    QStringLiteral("支付完成"), QStringLiteral("演示订单 %1 已支付，可以回到程序。").arg(tradeNo));
            }
        }
        return page(QStringLiteral("没有待支付的订单"), QStringLiteral("这笔演示订单不存在或已经处理。"));
    });
}

bool DemoService::writeFiles() const
{
    const QDir dir(folder_);
    for (int i = 0; i < nodePorts_.size(); ++i)
        if (!save(dir.filePath(QStringLiteral("node-%1.json").arg(i + 1)), nodeConfig(nodePorts_[i])))
            return false;
    // Last: its presence tells the starter that everything is in place.
    return save(dir.filePath(QStringLiteral("origin")), origin().toUtf8() + '\n');
}
