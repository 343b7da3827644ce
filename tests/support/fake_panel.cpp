#include "support/fake_panel.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <openssl/evp.h>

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

std::optional<QString> textOf(const std::optional<Json>& v)
{
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_string())
        return json::fromStd(v->get<std::string>());
    return json::fromStd(v->dump());
}

std::optional<QString> decipherEmailVerify(const QByteArray& key, const QString& params)
{
    const auto result = QByteArray::fromBase64Encoding(params.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray* decoded = &result.decoded;
    if (!result || decoded->isEmpty() || key.size() != 16)
        return std::nullopt;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(decoded->size() + 16, '\0');
    int n1 = 0;
    int n2 = 0;
    const bool okay = EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.constData()), nullptr)
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
            reinterpret_cast<const unsigned char*>(decoded->constData()), int(decoded->size()))
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    if (!okay)
        return std::nullopt;
    out.truncate(n1 + n2);
    auto parsed = json::parse(QByteArrayView(out));
    if (!parsed || !parsed->is_object() || !parsed->contains("email"))
        return std::nullopt;
    return textOf((*parsed)["email"]);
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
    requests_.append(rec);

    PanelReply answer;
    Route* route = findRoute(rec.method, rec.path);
    if (route && !route->script.isEmpty()) {
        answer = route->script.takeFirst();
    } else if (route && route->handler) {
        answer = route->handler(rec);
    } else {
        const QString what = rec.method + u' ' + rec.path;
        unexpected_.append(what);
        if (!allowUnexpected_ && QTest::currentTestFunction())
            QTest::qFail(qPrintable(QStringLiteral("fake panel: unexpected request ") + what), __FILE__, __LINE__);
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
        return textOf(request.input("auth_data")) == account.authData;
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

void FakePanel::payOrder(const QString& tradeNo)
{
    for (Order& o : orders)
        if (o.tradeNo == tradeNo)
            o.status = 3;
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

void FakePanel::installRoutes()
{
    auto text = [](const PanelRequest& r, const char* key) { return textOf(r.input(key)).value_or(QString()); };
    auto profile = [this] {
        return Json {{"account_id", "100017"}, {"username", account.username.toStdString()},
            {"email", account.email.toStdString()}, {"is_placeholder_email", flag(false)},
            {"has_password", flag(!account.password.isEmpty())}, {"telegram_bound", flag(false)},
            {"telegram_id", nullptr}};
    };

    // The web interface at the origin (what a domain test reaches).
    onPath(QStringLiteral("GET"), QStringLiteral("/"), [](const PanelRequest&) {
        return PanelReply::text(200, "<!doctype html><title>Panel</title>", "text/html; charset=utf-8");
    });

    // ---- sign-in, registration, password reset ----
    auto checkCredentials = [this](const QString& identifier, const QString& password) -> std::optional<PanelReply> {
        if (identifier.isEmpty())
            return validation("email", QStringLiteral("邮箱不能为空"));
        if (password.size() < 8)
            return validation("password", QStringLiteral("密码必须大于8个字符"));
        if ((identifier != account.email && identifier != account.username) || password != account.password)
            return fail(QStringLiteral("邮箱或密码错误"));
        return std::nullopt;
    };
    on(QStringLiteral("POST"), QStringLiteral("/passport/auth/login"), [=, this](const PanelRequest& r) {
        if (auto refused = checkCredentials(text(r, "email"), text(r, "password")))
            return *refused;
        return loginAnswer();
    });
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/account/login"), [=, this](const PanelRequest& r) {
        if (auto refused = checkCredentials(text(r, "identifier"), text(r, "password")))
            return *refused;
        return loginAnswer();
    });
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/email/login"), [=, this](const PanelRequest& r) {
        if (text(r, "email") != account.email || text(r, "email_code") != u"123456")
            return fail(QStringLiteral("邮箱验证码有误"));
        return loginAnswer();
    });
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/email/send"), [=, this](const PanelRequest& r) {
        if (!text(r, "email").contains(u'@'))
            return validation("email", QStringLiteral("邮箱格式不正确"));
        return ok(true);
    });
    on(QStringLiteral("POST"), QStringLiteral("/passport/comm/sendEmailVerify"), [=, this](const PanelRequest& r) {
        const auto email = decipherEmailVerify(emailVerifyKey, text(r, "params"));
        if (!email)
            return fail(QStringLiteral("参数错误"));
        lastVerifiedEmail = *email;
        return ok(true);
    });
    on(QStringLiteral("POST"), QStringLiteral("/passport/auth/register"), [=, this](const PanelRequest& r) {
        const QString email = text(r, "email");
        if (!email.contains(u'@'))
            return validation("email", QStringLiteral("邮箱格式不正确"));
        if (text(r, "password").size() < 8)
            return validation("password", QStringLiteral("密码必须大于8个字符"));
        if (email == account.email)
            return fail(QStringLiteral("邮箱已在系统中存在"));
        return loginAnswer();
    });
    on(QStringLiteral("POST"), QStringLiteral("/passport/auth/forget"), [=, this](const PanelRequest& r) {
        if (text(r, "email_code").isEmpty())
            return validation("email_code", QStringLiteral("邮箱验证码不能为空"));
        if (text(r, "password").size() < 8)
            return validation("password", QStringLiteral("密码必须大于8个字符"));
        return ok(true);
    });
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/tg/auth/create"), [this](const PanelRequest&) {
        return ok(Json {{"token", "tgsess_8f1e2d3c4b5a69788796"}, {"bot_username", "QuorviLoginBot"},
            {"bot_url", "https://t.me/QuorviLoginBot?start=login_tgsess_8f1e2d3c4b5a69788796"}, {"expires_in", 300}});
    });
    on(QStringLiteral("GET"), QStringLiteral("/guest/miniapp/tg/auth/poll"), [this](const PanelRequest&) {
        return ok(Json {{"status", "pending"}});
    });
    on(QStringLiteral("GET"), QStringLiteral("/guest/clientLinks/loginPanel"), [this](const PanelRequest&) {
        return ok(Json {{"notice", {{"title", "公告"}, {"text", "春节期间客服时间调整。"}}},
            {"promos",
                Json::array({Json {{"title", "新用户福利"}, {"text", "首月五折"}},
                    Json {{"title", "邀请奖励"}, {"text", "邀请好友得佣金"}}})}});
    });

    // ---- guest information ----
    on(QStringLiteral("GET"), QStringLiteral("/guest/comm/config"), [this](const PanelRequest&) {
        return ok(Json {{"tos_url", nullptr}, {"is_email_verify", flag(true)}, {"is_invite_force", flag(false)},
            {"email_whitelist_suffix", 0}, {"is_recaptcha", flag(false)}, {"recaptcha_site_key", nullptr},
            {"app_description", "曜禾云加速"}, {"app_url", origin().toStdString()}, {"logo", nullptr}});
    });
    on(QStringLiteral("GET"), QStringLiteral("/guest/plan/fetch"), [this](const PanelRequest&) {
        return ok(Json::array({planJson(1), planJson(2)}));
    });

    // ---- account management (sent with the sign-in) ----
    on(QStringLiteral("GET"), QStringLiteral("/guest/miniapp/account/profile"),
        withAuth([=, this](const PanelRequest&) { return ok(profile()); }));
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/account/password"),
        withAuth([=, this](const PanelRequest& r) {
            const QString next = text(r, "new_password");
            if (next.size() < 8)
                return validation("new_password", QStringLiteral("密码必须大于8个字符"));
            if (r.input("old_password") && text(r, "old_password") != account.password)
                return fail(QStringLiteral("旧密码有误"));
            account.password = next;
            return ok(profile());
        }));
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/account/email/bind"),
        withAuth([=, this](const PanelRequest& r) {
            if (text(r, "code") != u"123456")
                return fail(QStringLiteral("邮箱验证码有误"));
            account.email = text(r, "new_email");
            return ok(profile());
        }));
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/account/email/send-code"),
        withAuth([this](const PanelRequest&) { return ok(true); }));
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/account/username"),
        withAuth([=, this](const PanelRequest& r) {
            account.username = text(r, "username");
            return ok(profile());
        }));
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/tg/unbind"),
        withAuth([this](const PanelRequest&) { return ok(true); }));

    // ---- user, subscription, plans, notices ----
    on(QStringLiteral("GET"), QStringLiteral("/user/info"), withAuth([this](const PanelRequest&) {
        return ok(Json {{"email", account.email.toStdString()}, {"transfer_enable", account.transferEnable},
            {"last_login_at", 1700000000}, {"created_at", 1690000000}, {"banned", flag(false)},
            {"remind_expire", flag(true)}, {"remind_traffic", flag(true)}, {"expired_at", account.expiredAt},
            {"balance", account.balance}, {"commission_balance", account.commissionBalance},
            {"plan_id", account.planId}, {"discount", nullptr}, {"commission_rate", nullptr}, {"telegram_id", nullptr},
            {"uuid", "3b1f2c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d"},
            {"avatar_url", "https://cdn.example.invalid/avatar/0.png"}});
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/getSubscribe"), withAuth([this](const PanelRequest&) {
        Json plan = planJson(account.planId);
        if (flavour_ == Flavour::Xboard) {
            // Xboard embeds the raw plan model: prices in yuan under "prices".
            plan = Json {{"id", account.planId}, {"name", plan["name"]},
                {"prices", {{"monthly", 15.0}, {"quarterly", 40.0}, {"yearly", 150.0}}}, {"show", true},
                {"renew", true}};
        }
        const std::string url = flavour_ == Flavour::Xboard
            ? (origin() + QStringLiteral("/s/") + account.token).toStdString()
            : (apiUrl(QStringLiteral("/client/subscribe?token=")) + account.token).toStdString();
        Json data = Json {{"plan_id", account.planId}, {"token", account.token.toStdString()},
            {"expired_at", account.expiredAt}, {"u", account.u}, {"d", account.d},
            {"transfer_enable", account.transferEnable}, {"email", account.email.toStdString()},
            {"uuid", "3b1f2c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d"}, {"plan", plan}, {"subscribe_url", url},
            {"reset_day", 12}};
        if (flavour_ == Flavour::Xboard) {
            data["device_limit"] = nullptr;
            data["speed_limit"] = nullptr;
            data["next_reset_at"] = 1701000000;
        }
        return ok(data);
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/comm/config"), withAuth([this](const PanelRequest&) {
        return ok(Json {{"is_telegram", flag(false)}, {"telegram_discuss_link", nullptr}, {"stripe_pk", nullptr},
            {"withdraw_methods", Json::array({"USDT-TRC20", "支付宝"})}, {"withdraw_close", flag(false)},
            {"currency", "CNY"}, {"currency_symbol", "¥"}, {"commission_distribution_enable", flag(false)},
            {"commission_distribution_l1", nullptr}, {"commission_distribution_l2", nullptr},
            {"commission_distribution_l3", nullptr}});
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/notice/fetch"), withAuth([this](const PanelRequest&) {
        Json list = Json::array();
        list.push_back(Json {{"id", 2}, {"title", "维护通知"}, {"content", "<p>本周六 02:00 维护。</p>"},
            {"show", flag(true)}, {"img_url", nullptr}, {"tags", Json::array({"弹窗"})}, {"created_at", 1700000000},
            {"updated_at", 1700000000}});
        list.push_back(Json {{"id", 1}, {"title", "欢迎"}, {"content", "<p>欢迎使用。</p>"}, {"show", flag(true)},
            {"img_url", nullptr}, {"tags", nullptr}, {"created_at", 1690000000}, {"updated_at", 1690000000}});
        if (flavour_ == Flavour::Xboard)
            for (auto& n : list)
                n["sort"] = nullptr;
        // Not wrapped in the envelope on either panel.
        return PanelReply::json(200, Json {{"data", list}, {"total", 2}});
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/plan/fetch"), withAuth([this](const PanelRequest& r) {
        const QString id = r.queryValue(QStringLiteral("id"));
        if (!id.isEmpty()) {
            Json p = planJson(id.toInt());
            return p.is_null() ? fail(QStringLiteral("订阅计划不存在")) : ok(p);
        }
        Json list = Json::array({planJson(1), planJson(2)});
        if (flavour_ == Flavour::Xboard)
            list.push_back(planJson(3));
        return ok(list);
    }));

    // ---- orders and payment ----
    on(QStringLiteral("GET"), QStringLiteral("/user/order/getPaymentMethod"), withAuth([this](const PanelRequest&) {
        return ok(Json::array({Json {{"id", 1}, {"name", "支付宝"}, {"payment", "AlipayF2F"}, {"icon", nullptr},
                                   {"handling_fee_fixed", nullptr}, {"handling_fee_percent", "1.50"}},
            Json {{"id", 2}, {"name", "USDT"}, {"payment", "EPay"}, {"icon", nullptr}, {"handling_fee_fixed", 100},
                {"handling_fee_percent", nullptr}}}));
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/order/save"), withAuth([=, this](const PanelRequest& r) {
        const QString planId = text(r, "plan_id");
        const QString period = text(r, "period");
        if (planId.isEmpty())
            return validation("plan_id", QStringLiteral("套餐ID不能为空"));
        static const QStringList periods = {"month_price", "quarter_price", "half_year_price", "year_price",
            "two_year_price", "three_year_price", "onetime_price", "reset_price"};
        if (!periods.contains(period))
            return validation("period", QStringLiteral("周期格式有误"));
        for (const Order& o : orders)
            if (o.status == 0 || o.status == 1)
                return fail(QStringLiteral("您有未付款或开通中的订单，请稍后再试或将其取消"));
        const Json plan = planJson(planId.toInt());
        if (plan.is_null())
            return fail(QStringLiteral("该订阅不存在"));
        const Json& p = plan[period.toStdString()];
        if (p.is_null())
            return fail(QStringLiteral("该订阅周期无法进行购买，请选择其他周期"));
        Order o;
        o.tradeNo = QStringLiteral("20240615120615123456%1").arg(nextTradeNo_++, 5, 10, QLatin1Char('0'));
        o.planId = planId.toInt();
        o.period = period;
        o.totalAmount = p.is_number_float() ? qint64(p.get<double>()) : p.get<qint64>();
        if (text(r, "coupon_code") == u"FREE")
            o.totalAmount = 0;
        o.status = 0;
        o.createdAt = 1700000000 + nextTradeNo_;
        orders.prepend(o);
        return ok(o.tradeNo.toStdString());
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/order/checkout"), withAuth([=, this](const PanelRequest& r) {
        const QString tradeNo = text(r, "trade_no");
        Order* order = nullptr;
        for (Order& o : orders)
            if (o.tradeNo == tradeNo)
                order = &o;
        if (!order || order->status != 0)
            return fail(QStringLiteral("订单不存在或已支付"));
        // The checkout answer is not wrapped in the envelope on either panel.
        if (order->totalAmount == 0) {
            order->status = 3;
            return PanelReply::json(200, Json {{"type", -1}, {"data", true}});
        }
        const QString method = text(r, "method");
        if (method == u"1")
            return PanelReply::json(
                200, Json {{"type", 0}, {"data", "https://qr.alipay.example/bax0" + tradeNo.toStdString()}});
        if (method == u"2")
            return PanelReply::json(
                200, Json {{"type", 1}, {"data", "https://pay.example.invalid/submit?trade=" + tradeNo.toStdString()}});
        return fail(QStringLiteral("支付方式不可用"));
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/order/check"), withAuth([this](const PanelRequest& r) {
        const QString tradeNo = r.queryValue(QStringLiteral("trade_no"));
        for (const Order& o : orders)
            if (o.tradeNo == tradeNo)
                return ok(o.status);
        return fail(QStringLiteral("订单不存在"));
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/order/cancel"), withAuth([=, this](const PanelRequest& r) {
        const QString tradeNo = text(r, "trade_no");
        if (tradeNo.isEmpty())
            return fail(QStringLiteral("参数有误"), 422);
        for (Order& o : orders) {
            if (o.tradeNo != tradeNo)
                continue;
            if (o.status != 0)
                return fail(QStringLiteral("只可以取消待支付订单"));
            o.status = 2;
            return ok(true);
        }
        return fail(QStringLiteral("订单不存在"));
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/order/fetch"), withAuth([this](const PanelRequest&) {
        Json list = Json::array();
        for (const Order& o : orders)
            list.push_back(orderJson(o));
        return ok(list);
    }));

    // ---- invites and gift cards ----
    on(QStringLiteral("GET"), QStringLiteral("/user/invite/fetch"), withAuth([this](const PanelRequest&) {
        Json codes = Json::array();
        for (int i = 1; i <= inviteCodes_; ++i) {
            Json c = Json::object();
            if (flavour_ == Flavour::V2Board)
                c["id"] = i;
            c["user_id"] = 17;
            c["code"] = QStringLiteral("Ab3dE%1fG").arg(i).toStdString();
            c["pv"] = 3 * i;
            c["status"] = flag(false);
            c["created_at"] = 1690000000 + i;
            c["updated_at"] = 1690000000 + i;
            codes.push_back(c);
        }
        return ok(Json {{"codes", codes}, {"stat", Json::array({3, 4500, 1200, 10, 3300})}});
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/invite/details"), withAuth([](const PanelRequest&) {
        // Not wrapped in the envelope on either panel.
        return PanelReply::json(200,
            Json {{"data",
                      Json::array({Json {{"id", 9}, {"trade_no", "2023111512000000000009"}, {"order_amount", 1500},
                          {"get_amount", 150}, {"created_at", 1700000000}}})},
                {"total", 1}});
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/invite/save"), withAuth([this](const PanelRequest&) {
        if (inviteCodes_ >= 5)
            return fail(QStringLiteral("已达到创建数量上限"));
        ++inviteCodes_;
        return ok(true);
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/gift-card/redeem"), withAuth([=, this](const PanelRequest& r) {
        if (flavour_ != Flavour::Xboard)
            return notFound();
        if (text(r, "code").size() < 8)
            return validation("code", QStringLiteral("兑换码格式不正确"));
        if (text(r, "code") == u"INVALIDCODE")
            return fail(QStringLiteral("兑换码无效"));
        return ok(Json {{"message", "兑换成功！"}, {"rewards", {{"balance", 1000}}}, {"invite_rewards", nullptr},
            {"template_name", "充值卡"}});
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/redeemgiftcard"), withAuth([=, this](const PanelRequest& r) {
        if (flavour_ != Flavour::V2Board)
            return notFound();
        if (text(r, "giftcard") == u"INVALIDCODE")
            return fail(QStringLiteral("兑换码无效"));
        account.balance += 1000;
        return PanelReply::json(200, Json {{"data", true}, {"type", 1}, {"value", 1000}});
    }));

    // ---- edition links, channel report, TV sign-in ----
    on(QStringLiteral("POST"), QStringLiteral("/user/miniapp/channel"),
        withAuth([this](const PanelRequest&) { return ok(true); }));
    on(QStringLiteral("GET"), QStringLiteral("/user/miniapp/edition/lumeno/links"),
        withAuth([this](const PanelRequest&) {
            return ok(Json {{"video", nullptr}});
        }));
    on(QStringLiteral("GET"), QStringLiteral("/user/clientLinks/announcement"), withAuth([this](const PanelRequest&) {
        return ok(Json {{"announcement", nullptr}});
    }));
    auto tvCode = [=](const PanelRequest& r) {
        const QString code = text(r, "code");
        return code.size() == 8 && code.toLongLong() > 0;
    };
    on(QStringLiteral("POST"), QStringLiteral("/user/tv-login/scan"), withAuth([=, this](const PanelRequest& r) {
        if (!tvCode(r))
            return fail(QStringLiteral("二维码已失效"));
        return ok(Json {{"code", text(r, "code").toStdString()}, {"device_name", "客厅电视"}, {"expires_in", 120}});
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/tv-login/confirm"), withAuth([=, this](const PanelRequest& r) {
        return tvCode(r) ? ok(true) : fail(QStringLiteral("二维码已失效"));
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/tv-login/cancel"), withAuth([=, this](const PanelRequest& r) {
        return tvCode(r) ? ok(true) : fail(QStringLiteral("二维码已失效"));
    }));

    // ---- commission transfer and the finance centre ----
    on(QStringLiteral("POST"), QStringLiteral("/user/transfer"), withAuth([=, this](const PanelRequest& r) {
        const auto amount = r.input("transfer_amount");
        if (!amount || !amount->is_number_integer() || amount->get<qint64>() < 1)
            return validation("transfer_amount", QStringLiteral("划转金额格式有误"));
        if (amount->get<qint64>() > account.commissionBalance)
            return fail(QStringLiteral("推广佣金余额不足"));
        account.commissionBalance -= amount->get<qint64>();
        account.balance += amount->get<qint64>();
        return ok(true);
    }));
    auto finance
        = [this](const QString& method, const QString& route, std::function<PanelReply(const PanelRequest&)> f) {
              on(method, QStringLiteral("/user/finance") + route,
                  withAuth([this, f](const PanelRequest& r) { return financeRoute(r, [&] { return f(r); }); }));
          };
    auto page = [this](Json list) {
        const auto total = list.size();
        return ok(Json {{"list", std::move(list)}, {"total", total}});
    };
    finance(QStringLiteral("GET"), QStringLiteral("/overview"), [this](const PanelRequest&) {
        return ok(Json {{"balance", account.balance}, {"commission_balance", account.commissionBalance},
            {"withdraw_frozen", 0},
            {"deposit",
                {{"enable", flag(true)}, {"min", 1000}, {"max", 500000},
                    {"presets", Json::array({5000, 10000, 20000})}}},
            {"withdraw", {{"enable", flag(true)}, {"min", 10000}, {"methods", Json::array({"USDT-TRC20"})}}}});
    });
    finance(QStringLiteral("GET"), QStringLiteral("/promo/overview"), [this](const PanelRequest&) {
        return ok(Json {{"counts", {{"l1", 3}, {"l2", 1}, {"l3", 0}}}, {"earned", {{"total", 4500}}},
            {"pending_commission", 1200}, {"commission_balance", account.commissionBalance}, {"user_rate", nullptr},
            {"rates",
                {{"total_rate", 10}, {"distribution_enable", flag(false)}, {"split", Json::array({100, 0, 0})},
                    {"first_time_only", flag(true)}, {"confirm_days", 3}}}});
    });
    finance(QStringLiteral("GET"), QStringLiteral("/ledger/fetch"), [=](const PanelRequest&) {
        return page(Json::array({Json {{"type", "deposit"}, {"account", "balance"}, {"amount", 5000},
                                     {"remark", nullptr}, {"created_at", 1700000000}},
            Json {{"type", "commission_transfer"}, {"account", "commission"}, {"amount", -1000},
                {"remark", "划转到余额"}, {"created_at", 1700000100}}}));
    });
    finance(QStringLiteral("GET"), QStringLiteral("/consume/fetch"), [=](const PanelRequest&) {
        return page(Json::array({Json {{"plan_name", "基础套餐"}, {"period", "月付"}, {"type", "新购"},
            {"paid_amount", 1500}, {"balance_amount", 0}, {"created_at", 1700000000}}}));
    });
    auto deposit = [](const QString& tradeNo, qint64 amount, int status) {
        return Json {{"trade_no", tradeNo.toStdString()}, {"amount", amount}, {"usdt_amount", "7.05"},
            {"receive_address", "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"}, {"payment_url", nullptr}, {"status", status},
            {"expire_at", 1700001800}, {"created_at", 1700000000}};
    };
    finance(QStringLiteral("GET"), QStringLiteral("/deposit/fetch"),
        [=](const PanelRequest&) { return page(Json::array({deposit(QStringLiteral("D202311150001"), 5000, 1)})); });
    finance(QStringLiteral("GET"), QStringLiteral("/deposit/check"), [=, this](const PanelRequest& r) {
        const QString tradeNo = r.queryValue(QStringLiteral("trade_no"));
        if (!tradeNo.startsWith(u'D'))
            return PanelReply::json(404, Json {{"message", "充值订单不存在"}});
        return ok(deposit(tradeNo, 5000, 0));
    });
    finance(QStringLiteral("POST"), QStringLiteral("/deposit/create"), [=, this](const PanelRequest& r) {
        const auto amount = r.input("amount");
        if (!amount || !amount->is_string() || QString::fromStdString(amount->get<std::string>()).toDouble() < 10)
            return validation("amount", QStringLiteral("充值金额不能低于最小金额"));
        const qint64 fen = qRound64(QString::fromStdString(amount->get<std::string>()).toDouble() * 100);
        return ok(deposit(QStringLiteral("D202311150002"), fen, 0));
    });
    finance(QStringLiteral("GET"), QStringLiteral("/withdraw/fetch"), [=](const PanelRequest&) {
        return page(Json::array(
            {Json {{"amount", 10000}, {"method", "USDT-TRC20"}, {"account", "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"},
                {"status", 0}, {"remark", nullptr}, {"created_at", 1700000000}}}));
    });
    finance(QStringLiteral("POST"), QStringLiteral("/withdraw/apply"), [=, this](const PanelRequest& r) {
        if (text(r, "account").isEmpty())
            return validation("account", QStringLiteral("提现账号不能为空"));
        return ok(true);
    });
    finance(QStringLiteral("GET"), QStringLiteral("/promo/records"), [=](const PanelRequest&) {
        return page(Json::array({Json {{"level", 1}, {"from", "a***@example.com"}, {"order_amount", 1500},
            {"amount", 150}, {"status", 1}, {"created_at", 1700000000}}}));
    });
    finance(QStringLiteral("GET"), QStringLiteral("/promo/invitees"), [=](const PanelRequest& r) {
        return page(Json::array({Json {{"email", "b***@example.com"},
            {"level", r.queryValue(QStringLiteral("level")).toInt()}, {"created_at", 1700000000}}}));
    });

    // ---- subscription download ----
    on(QStringLiteral("GET"), QStringLiteral("/client/subscribe"), [this](const PanelRequest& r) {
        const QString token = r.queryValue(QStringLiteral("token"));
        if (token.isEmpty())
            return PanelReply::json(403, Json {{"message", "token is null"}});
        if (token != account.token)
            return PanelReply::json(403, Json {{"message", "token is error"}});
        return PanelReply::text(200, subscriptionBody);
    });
}

} // namespace tst
