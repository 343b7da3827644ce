#pragma once

#include "core/json.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <utility>

class QTcpSocket;

namespace tst {

// One request as the fake panel received it.
struct PanelRequest {
    QString method; // "GET", "POST", …
    QString path; // the whole path, "/api/v1/user/info"
    QString route; // the path below "/api/v1" ("/user/info"); the whole path for other paths
    QString query; // the query as sent (encoded), without "?"
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString peer; // the client's address as the panel sees it ("127.0.0.1")

    // Header value by case-insensitive name; none when the header was not sent.
    std::optional<QByteArray> header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const { return header(name).has_value(); }
    QString queryValue(const QString& name) const;
    // The body as JSON; none when it is not JSON.
    std::optional<Json> json() const;
    // A member of a JSON body, else of a form body, else of the query (as the panel's input() does).
    std::optional<Json> input(const std::string& key) const;
    // input() as text (a string as it is, another value as JSON); empty when absent or null.
    QString text(const std::string& key) const;
    static std::optional<QString> textOf(const std::optional<Json>& value);
};

// What the fake panel does with one request.
struct PanelReply {
    enum class Action { Answer, Close, Hang };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    Action action = Action::Answer;

    static PanelReply json(int status, const Json& body);
    static PanelReply text(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    static PanelReply raw(int status, QByteArray body, QByteArray contentType);
    static PanelReply empty(int status);
    // Takes the whole request, then closes the connection without an answer.
    static PanelReply close();
    // Takes the whole request and never answers (the connection stays open).
    static PanelReply hang();

    PanelReply after(int ms) const;
    PanelReply withHeader(QByteArray name, QByteArray value) const;
};

// A v2board-style panel on 127.0.0.1 for tests and the demo panel. It starts with a route table that answers like a
// real panel (envelopes, 403 without a valid sign-in, 422 validation, business errors, the routes
// the client uses with their real shapes) and keeps a little state (account, orders, invite codes).
//
// Tests adjust it per route: on() replaces or adds a handler, reply() a fixed answer, script() a
// sequence of answers taken one per request before the route's handler answers again. Every request
// is recorded. A request that no route takes is answered 404 and goes to the unexpected-request
// reporter (in the tests it fails the running test function), unless allowUnexpected(true). The
// routes are installed by area, each in its own file beside the client it answers
// (fake_panel_<area>_routes.cpp).
//
// Flavours: V2Board answers {"data": …}, booleans as 0/1, prices in integer fen, business errors as
// HTTP 500 {"message"}; Xboard wraps every answer in {"status","message","data","error"}, sends
// booleans as true/false, prices as reals, business errors as HTTP 400 in its envelope and a
// "Bearer " auth_data.
class FakePanel final : public QAbstractHttpServer {
    Q_OBJECT

public:
    enum class Flavour { V2Board, Xboard };
    using Handler = std::function<PanelReply(const PanelRequest&)>;

    static constexpr const char* apiPrefix = "/api/v1";

    explicit FakePanel(Flavour flavour = Flavour::V2Board, QObject* parent = nullptr);
    ~FakePanel() override;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>"
    QString origin() const;
    // origin() + "/api/v1" + route
    QString apiUrl(const QString& route = QString()) const;

    Flavour flavour() const { return flavour_; }
    // Also resets the account's auth data to the flavour's form.
    void setFlavour(Flavour flavour);
    bool isXboard() const { return flavour_ == Flavour::Xboard; }

    // Routes. `route` is below "/api/v1" unless it is given by onPath(). Method "*" takes any.
    void on(const QString& method, const QString& route, Handler handler);
    void onPath(const QString& method, const QString& path, Handler handler);
    void reply(const QString& method, const QString& route, PanelReply reply);
    // The next requests of the route take these answers in turn; then the route answers as before.
    void script(const QString& method, const QString& route, QList<PanelReply> replies);
    void remove(const QString& method, const QString& route);
    // Back to the built-in route table (drops every override and script).
    void resetRoutes();
    void allowUnexpected(bool allow) { allowUnexpected_ = allow; }
    // Told "METHOD path" of each unexpected request, process-wide; none by default. Gives the one
    // it replaces.
    static std::function<void(const QString&)> setUnexpectedReporter(std::function<void(const QString&)> reporter);

    // Recorded requests, oldest first.
    const QList<PanelRequest>& requests() const { return requests_; }
    QList<PanelRequest> requestsTo(const QString& route) const;
    int count(const QString& method, const QString& route) const;
    const PanelRequest& last() const { return requests_.back(); }
    // "METHOD path" of each request that no route took.
    const QStringList& unexpected() const { return unexpected_; }
    void clearRequests();

    // Answers in the panel's flavour.
    PanelReply ok(const Json& data) const;
    PanelReply fail(const QString& message, int xboardStatus = 400) const;
    PanelReply validation(const std::string& field, const QString& message) const;
    PanelReply unauthenticated() const;
    // Laravel's answer for a route it does not have.
    PanelReply notFound() const;
    // Wraps a handler of an authorised route: 403 without a valid sign-in.
    Handler withAuth(Handler handler) const;
    // A truth value as the flavour sends it (0/1 or true/false).
    Json flag(bool value) const;
    // A price in fen as the flavour sends it (integer or real).
    Json price(qint64 fen) const;

    // The signed-in account and the panel's state; tests may change any of it.
    struct Account {
        QString email = QStringLiteral("user@example.com");
        QString username = QStringLiteral("lumeno_user");
        QString password = QStringLiteral("password123");
        QString token = QStringLiteral("4f3c2b1a0e9d8c7b6a5f4e3d2c1b0a99");
        QString authData;
        qint64 balance = 1250;
        qint64 commissionBalance = 3000;
        qint64 transferEnable = 107374182400;
        qint64 u = 1073741824;
        qint64 d = 5368709120;
        qint64 expiredAt = 1767225600;
        int planId = 1;
        bool signedIn = true;
        QString avatarUrl = QStringLiteral("https://cdn.example.invalid/avatar/0.png");
        // The bound Telegram account; 0: none.
        qint64 telegramId = 0;
    };
    Account account;
    // The key the panel deciphers "sendEmailVerify" parameters with.
    QByteArray emailVerifyKey = "MOSS_73LAMP_ELK!";
    // Whether the finance-centre module is installed (without it its routes answer 404).
    bool financeEnabled = true;
    // The subscription document served at "/client/subscribe".
    QByteArray subscriptionBody;

    struct Order {
        QString tradeNo;
        int planId = 0;
        QString period;
        qint64 totalAmount = 0;
        int status = 0; // 0 pending, 1 processing, 2 cancelled, 3 completed, 4 discounted
        qint64 createdAt = 0;
    };
    QList<Order> orders;
    // Marks a pending order as paid (what the payment provider's callback does) and applies it
    // to the account as the panel does: the plan with its traffic, the expiry moved on by the
    // period (from now for another plan or an expired one), a traffic reset for "reset_price";
    // the purchase joins the purchase history.
    void payOrder(const QString& tradeNo);
    // Coupon codes the panel takes, each with the share of the price it takes off (percent); an
    // order with any other code is refused.
    QHash<QString, int> coupons {{QStringLiteral("FREE"), 100}, {QStringLiteral("SPRING20"), 20}};

    // USDT top-ups of the finance centre, newest first. A new one lives `depositLifetime` seconds;
    // its USDT amount is the amount at `usdtRate` yuan to the USDT.
    struct Deposit {
        QString tradeNo;
        qint64 amount = 0;
        int status = 0; // 0 waiting, 1 credited
        qint64 createdAt = 0;
        qint64 expireAt = 0;
    };
    QList<Deposit> deposits;
    qint64 depositLifetime = 1800;
    double usdtRate = 7.0922;
    // Where a top-up is paid: "<page>?trade_no=<n>" as its payment_url; empty: none.
    QString depositPaymentPage;
    // Marks a waiting top-up as received: the balance grows by its amount and the ledger says so.
    void creditDeposit(const QString& tradeNo);

    // The balance ledger and the purchase history, newest first.
    struct LedgerEntry {
        QString type; // "deposit", "commission_transfer", …
        QString account; // "balance" or "commission"
        qint64 amount = 0;
        QString remark; // empty: none
        qint64 createdAt = 0;
    };
    QList<LedgerEntry> ledger {{QStringLiteral("deposit"), QStringLiteral("balance"), 5000, QString(), 1700000000},
        {QStringLiteral("commission_transfer"), QStringLiteral("commission"), -1000, QStringLiteral("划转到余额"),
            1700000100}};
    struct Purchase {
        QString planName;
        QString period; // as the panel words it: "月付", "年付", …
        QString type; // "新购", "续费", "重置流量"
        qint64 paidAmount = 0;
        qint64 balanceAmount = 0;
        qint64 createdAt = 0;
    };
    QList<Purchase> purchases {
        {QStringLiteral("基础套餐"), QStringLiteral("月付"), QStringLiteral("新购"), 1500, 0, 1700000000}};

    // The panel's time in Unix seconds, for what it makes or applies now; none: a fixed moment,
    // 1 700 000 000, the time of its stored records.
    std::function<qint64()> clock;
    qint64 now() const;
    // The last e-mail address whose verification parameters were deciphered.
    QString lastVerifiedEmail;

signals:
    // Each request as it arrives (before it is answered).
    void requested(const QString& method, const QString& path);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route {
        QString method;
        QString path;
        Handler handler;
        QList<PanelReply> script;
    };

    Route* findRoute(const QString& method, const QString& path);
    void installRoutes();
    void installSignInRoutes();
    void installAccountRoutes();
    void installOrderRoutes();
    void installInviteRoutes();
    void installEditionRoutes();
    void installFinanceRoutes();
    void installSubscriptionRoutes();
    static std::function<void(const QString&)>& unexpectedReporter();
    void deliver(QTcpSocket* socket, const PanelReply& reply);
    bool authorised(const PanelRequest& request) const;
    QString makeAuthData() const;
    Json planJson(int id) const;
    Json orderJson(const Order& order) const;
    PanelReply loginAnswer() const;
    PanelReply financeRoute(const PanelRequest& request, const std::function<PanelReply()>& answer) const;

    Flavour flavour_;
    quint16 port_ = 0;
    QList<Route> routes_;
    QList<PanelRequest> requests_;
    QStringList unexpected_;
    bool allowUnexpected_ = false;
    void completeOrder(Order& order);
    int nextTradeNo_ = 1;
    int nextDeposit_ = 2;
    int inviteCodes_ = 1;
};

} // namespace tst
