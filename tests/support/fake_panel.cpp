#include "support/fake_panel.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace tst {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QString methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("OTHER");
    }
}

} // namespace

// ---- PanelRequest ----

std::optional<QByteArray> PanelRequest::header(QByteArrayView name) const
{
    for (const auto& [k, v] : headers)
        if (QByteArrayView(k).compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

QString PanelRequest::queryValue(const QString& name) const
{
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
}

std::optional<Json> PanelRequest::json() const
{
    return json::parse(QByteArrayView(body));
}

std::optional<Json> PanelRequest::input(const std::string& key) const
{
    const QByteArray type = header("Content-Type").value_or(QByteArray());
    if (type.contains("json")) {
        if (auto doc = json(); doc && doc->is_object() && doc->contains(key))
            return (*doc)[key];
    } else if (type.contains("x-www-form-urlencoded")) {
        const QUrlQuery form(QString::fromUtf8(body));
        const QString k = json::fromStd(key);
        if (form.hasQueryItem(k))
            return Json(form.queryItemValue(k, QUrl::FullyDecoded).toStdString());
    }
    const QUrlQuery q(query);
    const QString k = json::fromStd(key);
    if (q.hasQueryItem(k))
        return Json(q.queryItemValue(k, QUrl::FullyDecoded).toStdString());
    return std::nullopt;
}

std::optional<QString> PanelRequest::textOf(const std::optional<Json>& v)
{
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_string())
        return json::fromStd(v->get<std::string>());
    return json::fromStd(v->dump());
}

QString PanelRequest::text(const std::string& key) const
{
    return textOf(input(key)).value_or(QString());
}

// ---- PanelReply ----

PanelReply PanelReply::json(int status, const Json& body)
{
    PanelReply r;
    r.status = status;
    r.body = json::dumpBytes(body);
    return r;
}

PanelReply PanelReply::text(int status, QByteArray body, QByteArray contentType)
{
    return raw(status, std::move(body), std::move(contentType));
}

PanelReply PanelReply::raw(int status, QByteArray body, QByteArray contentType)
{
    PanelReply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

PanelReply PanelReply::empty(int status)
{
    return raw(status, {}, {});
}

PanelReply PanelReply::close()
{
    PanelReply r;
    r.action = Action::Close;
    return r;
}

PanelReply PanelReply::hang()
{
    PanelReply r;
    r.action = Action::Hang;
    return r;
}

PanelReply PanelReply::after(int ms) const
{
    PanelReply r = *this;
    r.delayMs = ms;
    return r;
}

PanelReply PanelReply::withHeader(QByteArray name, QByteArray value) const
{
    PanelReply r = *this;
    r.headers.append({std::move(name), std::move(value)});
    return r;
}

// ---- FakePanel ----

FakePanel::FakePanel(Flavour flavour, QObject* parent)
    : QAbstractHttpServer(parent)
    , flavour_(flavour)
{
    account.authData = makeAuthData();
    port_ = listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(port_ != 0);
    const qint64 now = 1'700'000'000;
    orders.append(
        Order {QStringLiteral("2023111512000000000001"), 1, QStringLiteral("month_price"), 1500, 3, now - 86400});
    orders.append(
        Order {QStringLiteral("2023111612000000000002"), 2, QStringLiteral("year_price"), 30000, 2, now - 3600});
    deposits.append(Deposit {QStringLiteral("D202311150001"), 5000, 1, now, now + 1800});
    installRoutes();
}

FakePanel::~FakePanel() = default;

QString FakePanel::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString FakePanel::apiUrl(const QString& route) const
{
    return origin() + QLatin1String(apiPrefix) + route;
}

void FakePanel::setFlavour(Flavour flavour)
{
    flavour_ = flavour;
    account.authData = makeAuthData();
}

QString FakePanel::makeAuthData() const
{
    if (flavour_ == Flavour::Xboard)
        return QStringLiteral("Bearer 17|Qm9yZGVyMTIzNDU2Nzg5MGFiY2RlZmdoaWprbG1u");
    return QStringLiteral("eyJ0eXAiOiJKV1QiLCJhbGciOiJIUzI1NiJ9.eyJpZCI6MTcsInNlc3Npb24iOiI5ZjNjIn0."
                          "c2lnbmF0dXJlLW9mLXRoZS1wYW5lbA");
}

void FakePanel::on(const QString& method, const QString& route, Handler handler)
{
    onPath(method, QLatin1String(apiPrefix) + route, std::move(handler));
}

void FakePanel::onPath(const QString& method, const QString& path, Handler handler)
{
    for (Route& r : routes_) {
        if (r.method == method && r.path == path) {
            r.handler = std::move(handler);
            return;
        }
    }
    routes_.append(Route {method, path, std::move(handler), {}});
}

void FakePanel::reply(const QString& method, const QString& route, PanelReply reply)
{
    on(method, route, [reply](const PanelRequest&) { return reply; });
}

void FakePanel::script(const QString& method, const QString& route, QList<PanelReply> replies)
{
    const QString path = QLatin1String(apiPrefix) + route;
    Route* r = nullptr;
    for (Route& candidate : routes_)
        if (candidate.method == method && candidate.path == path)
            r = &candidate;
    if (!r) {
        routes_.append(Route {method, path, nullptr, {}});
        r = &routes_.back();
    }
    r->script = std::move(replies);
}

void FakePanel::remove(const QString& method, const QString& route)
{
    const QString path = QLatin1String(apiPrefix) + route;
    routes_.removeIf([&](const Route& r) { return r.method == method && r.path == path; });
}

void FakePanel::resetRoutes()
{
    routes_.clear();
    installRoutes();
}

QList<PanelRequest> FakePanel::requestsTo(const QString& route) const
{
    QList<PanelRequest> out;
    for (const PanelRequest& r : requests_)
        if (r.route == route)
            out.append(r);
    return out;
}

int FakePanel::count(const QString& method, const QString& route) const
{
    int n = 0;
    for (const PanelRequest& r : requests_)
        if (r.route == route && (method == u"*" || r.method == method))
            ++n;
    return n;
}

void FakePanel::clearRequests()
{
    requests_.clear();
    unexpected_.clear();
}

FakePanel::Route* FakePanel::findRoute(const QString& method, const QString& path)
{
    for (Route& r : routes_)
        if (r.path == path && r.method == method)
            return &r;
    for (Route& r : routes_)
        if (r.path == path && r.method == u"*")
            return &r;
    return nullptr;
}

bool FakePanel::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    PanelRequest rec;
    rec.method = methodName(request.method());
    rec.path = request.url().path(QUrl::FullyDecoded);
    rec.route
        = rec.path.startsWith(QLatin1String(apiPrefix) + u'/') ? rec.path.mid(qsizetype(strlen(apiPrefix))) : rec.path;
    rec.query = request.url().query(QUrl::FullyEncoded);
    rec.headers = request.headers();
    rec.body = request.body();
    rec.peer = socket->peerAddress().toString();
    requests_.append(rec);
    emit requested(rec.method, rec.path);

    PanelReply answer;
    Route* route = findRoute(rec.method, rec.path);
    if (route && !route->script.isEmpty()) {
        answer = route->script.takeFirst();
    } else if (route && route->handler) {
        answer = route->handler(rec);
    } else {
        const QString what = rec.method + u' ' + rec.path;
        unexpected_.append(what);
        if (!allowUnexpected_ && unexpectedReporter())
            unexpectedReporter()(what);
        answer = notFound();
    }

    if (answer.delayMs > 0) {
        QTimer::singleShot(answer.delayMs, this, [this, s = QPointer<QTcpSocket>(socket), answer] {
            if (s)
                deliver(s, answer);
        });
    } else {
        deliver(socket, answer);
    }
    return true;
}

void FakePanel::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    deliver(socket, notFound());
}

void FakePanel::deliver(QTcpSocket* socket, const PanelReply& reply)
{
    switch (reply.action) {
    case PanelReply::Action::Hang:
        return;
    case PanelReply::Action::Close:
        socket->abort();
        return;
    case PanelReply::Action::Answer:
        break;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [k, v] : reply.headers)
        out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    socket->disconnectFromHost();
}

// ---- answers in the flavour ----

PanelReply FakePanel::ok(const Json& data) const
{
    if (flavour_ == Flavour::Xboard)
        return PanelReply::json(
            200, Json {{"status", "success"}, {"message", "操作成功"}, {"data", data}, {"error", nullptr}});
    return PanelReply::json(200, Json {{"data", data}});
}

PanelReply FakePanel::fail(const QString& message, int xboardStatus) const
{
    if (flavour_ == Flavour::Xboard)
        return PanelReply::json(xboardStatus,
            Json {{"status", "fail"}, {"message", message.toStdString()}, {"data", nullptr}, {"error", nullptr}});
    return PanelReply::json(500, Json {{"message", message.toStdString()}});
}

PanelReply FakePanel::validation(const std::string& field, const QString& message) const
{
    Json errors = Json::object();
    errors[field] = Json::array({message.toStdString()});
    const std::string summary
        = flavour_ == Flavour::Xboard ? message.toStdString() : std::string("The given data was invalid.");
    return PanelReply::json(422, Json {{"message", summary}, {"errors", errors}});
}

PanelReply FakePanel::unauthenticated() const
{
    if (flavour_ == Flavour::Xboard)
        return PanelReply::json(
            403, Json {{"status", "fail"}, {"message", "未登录或登陆已过期"}, {"data", nullptr}, {"error", nullptr}});
    return PanelReply::json(403, Json {{"message", "未登录或登陆已过期"}});
}

PanelReply FakePanel::notFound() const
{
    if (flavour_ == Flavour::Xboard)
        return PanelReply::json(404, Json {{"message", "The route could not be found."}});
    return PanelReply::json(404, Json {{"message", ""}});
}

Json FakePanel::flag(bool value) const
{
    if (flavour_ == Flavour::Xboard)
        return Json(value);
    return Json(value ? 1 : 0);
}

Json FakePanel::price(qint64 fen) const
{
    if (flavour_ == Flavour::Xboard)
        return Json(double(fen));
    return Json(fen);
}

bool FakePanel::authorised(const PanelRequest& request) const
{
    if (!account.signedIn || account.authData.isEmpty())
        return false;
    const QByteArray expected = account.authData.toUtf8();
    if (request.header("Authorization") == expected)
        return true;
    // v2board also takes the auth data as an input field.
    if (flavour_ == Flavour::V2Board)
        return PanelRequest::textOf(request.input("auth_data")) == account.authData;
    return false;
}

FakePanel::Handler FakePanel::withAuth(Handler handler) const
{
    return [this, handler = std::move(handler)](const PanelRequest& r) {
        if (!authorised(r))
            return unauthenticated();
        return handler(r);
    };
}

qint64 FakePanel::now() const
{
    return clock ? clock() : 1'700'000'000;
}

void FakePanel::payOrder(const QString& tradeNo)
{
    for (Order& o : orders)
        if (o.tradeNo == tradeNo && o.status == 0)
            completeOrder(o);
}

void FakePanel::completeOrder(Order& order)
{
    order.status = 3;
    const Json plan = planJson(order.planId);
    if (plan.is_null())
        return;
    static const QHash<QString, QString> periodNames {{QStringLiteral("month_price"), QStringLiteral("月付")},
        {QStringLiteral("quarter_price"), QStringLiteral("季付")},
        {QStringLiteral("half_year_price"), QStringLiteral("半年付")},
        {QStringLiteral("year_price"), QStringLiteral("年付")},
        {QStringLiteral("two_year_price"), QStringLiteral("两年付")},
        {QStringLiteral("three_year_price"), QStringLiteral("三年付")},
        {QStringLiteral("onetime_price"), QStringLiteral("一次性")},
        {QStringLiteral("reset_price"), QStringLiteral("流量重置包")}};
    const qint64 moment = now();
    // The same plan, still running, is renewed; anything else starts afresh from now.
    const bool renewal = account.planId == order.planId && account.expiredAt > moment;
    const QString kind = order.period == u"reset_price" ? QStringLiteral("重置流量")
        : renewal                                       ? QStringLiteral("续费")
                                                        : QStringLiteral("新购");
    purchases.prepend({QString::fromStdString(plan["name"].get<std::string>()), periodNames.value(order.period), kind,
        order.totalAmount, 0, moment});
    if (order.period == u"reset_price") {
        account.u = 0;
        account.d = 0;
        return;
    }
    static const QHash<QString, int> months {{QStringLiteral("month_price"), 1}, {QStringLiteral("quarter_price"), 3},
        {QStringLiteral("half_year_price"), 6}, {QStringLiteral("year_price"), 12},
        {QStringLiteral("two_year_price"), 24}, {QStringLiteral("three_year_price"), 36}};
    if (!renewal) {
        account.u = 0;
        account.d = 0;
    }
    account.planId = order.planId;
    account.transferEnable = plan["transfer_enable"].get<qint64>() * 1073741824LL;
    // A one-time plan keeps the expiry it finds (the panel stores none for it).
    if (months.contains(order.period)) {
        const qint64 from = renewal ? account.expiredAt : moment;
        account.expiredAt
            = QDateTime::fromSecsSinceEpoch(from, Qt::UTC).addMonths(months.value(order.period)).toSecsSinceEpoch();
    }
}

Json FakePanel::planJson(int id) const
{
    struct P {
        int id;
        const char* name;
        qint64 gb;
        std::optional<qint64> month, quarter, half, year, two, three, once, reset;
    };
    static const P plans[] = {
        {1, "基础套餐", 100, 1500, 4000, std::nullopt, 15000, std::nullopt, std::nullopt, std::nullopt, 500},
        {2, "高级套餐", 300, 3000, std::nullopt, 16000, 30000, 56000, std::nullopt, std::nullopt, 1000},
        {3, "流量包", 50, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 990,
            std::nullopt},
    };
    const P* p = nullptr;
    for (const P& candidate : plans)
        if (candidate.id == id)
            p = &candidate;
    if (!p)
        return nullptr;
    auto pr = [this](const std::optional<qint64>& v) { return v ? price(*v) : Json(nullptr); };
    Json j = Json::object();
    j["id"] = p->id;
    j["group_id"] = 1;
    if (flavour_ == Flavour::V2Board)
        j["transfer_enable"] = p->gb;
    j["name"] = p->name;
    if (flavour_ == Flavour::Xboard)
        j["tags"] = Json::array({"推荐"});
    j["speed_limit"] = nullptr;
    j["show"] = flag(true);
    j["sort"] = p->id;
    j["renew"] = flag(true);
    j["content"] = "<p>高速节点</p><ul><li>流媒体解锁</li></ul>";
    j["month_price"] = pr(p->month);
    j["quarter_price"] = pr(p->quarter);
    j["half_year_price"] = pr(p->half);
    j["year_price"] = pr(p->year);
    j["two_year_price"] = pr(p->two);
    j["three_year_price"] = pr(p->three);
    j["onetime_price"] = pr(p->once);
    j["reset_price"] = pr(p->reset);
    j["reset_traffic_method"] = nullptr;
    if (flavour_ == Flavour::Xboard) {
        j["capacity_limit"] = p->id == 3 ? Json("Sold out") : Json(nullptr);
        j["transfer_enable"] = p->gb;
        j["device_limit"] = nullptr;
        j["sell"] = flag(true);
    } else {
        j["capacity_limit"] = nullptr;
    }
    j["created_at"] = 1690000000;
    j["updated_at"] = 1690000000;
    return j;
}

Json FakePanel::orderJson(const Order& o) const
{
    Json j = Json::object();
    j["invite_user_id"] = nullptr;
    j["plan_id"] = o.planId;
    j["coupon_id"] = nullptr;
    j["payment_id"] = nullptr;
    j["type"] = 1;
    j["period"] = o.period.toStdString();
    j["trade_no"] = o.tradeNo.toStdString();
    j["callback_no"] = nullptr;
    j["total_amount"] = o.totalAmount;
    j["handling_amount"] = nullptr;
    j["discount_amount"] = nullptr;
    j["surplus_amount"] = nullptr;
    j["refund_amount"] = nullptr;
    j["balance_amount"] = nullptr;
    j["surplus_order_ids"] = nullptr;
    j["status"] = o.status;
    j["commission_status"] = 0;
    j["commission_balance"] = 0;
    j["actual_commission_balance"] = nullptr;
    j["paid_at"] = o.status == 3 ? Json(o.createdAt + 60) : Json(nullptr);
    j["created_at"] = o.createdAt;
    j["updated_at"] = o.createdAt;
    j["plan"] = planJson(o.planId);
    return j;
}

PanelReply FakePanel::loginAnswer() const
{
    return ok(Json {{"token", account.token.toStdString()}, {"is_admin", flag(false)},
        {"auth_data", account.authData.toStdString()}});
}

PanelReply FakePanel::financeRoute(const PanelRequest&, const std::function<PanelReply()>& answer) const
{
    if (!financeEnabled)
        return notFound();
    return answer();
}

std::function<void(const QString&)>& FakePanel::unexpectedReporter()
{
    static std::function<void(const QString&)> reporter;
    return reporter;
}

std::function<void(const QString&)> FakePanel::setUnexpectedReporter(std::function<void(const QString&)> reporter)
{
    return std::exchange(unexpectedReporter(), std::move(reporter));
}

void FakePanel::installRoutes()
{
    installSignInRoutes();
    installAccountRoutes();
    installOrderRoutes();
    installInviteRoutes();
    installEditionRoutes();
    installFinanceRoutes();
    installSubscriptionRoutes();
}

} // namespace tst
