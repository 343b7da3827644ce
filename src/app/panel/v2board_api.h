#pragma once

#include "core/async.h"
#include "core/json.h"
#include "panel/account_profile.h"
#include "panel/api_config.h"
#include "panel/checkout_result.h"
#include "panel/client_links.h"
#include "panel/comm_config.h"
#include "panel/http_attempt.h"
#include "panel/invite_records.h"
#include "panel/login_panel_data.h"
#include "panel/notice.h"
#include "panel/order_check.h"
#include "panel/panel_order.h"
#include "panel/payment_method.h"
#include "panel/plan.h"
#include "panel/sign_in_result.h"
#include "panel/subscribe_info.h"
#include "panel/tg_login_session.h"
#include "panel/tg_poll_result.h"
#include "panel/tv_login_scan.h"
#include "panel/user_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

// The panel client. One request pipeline: the address under the active origin's "/api/v1", the
// headers (the stored sign-in when asked for), a 20 s limit on every attempt, up to three attempts
// for failures to connect, one repeat of the whole request when the panel reports a lost token, and
// every answer turned into a JSON object or a V2BoardApiException. Instances are cheap and keep no
// state beyond their ApiConfig; every request stands alone.
//
// The endpoint operations read each answer once into a record; only the pipeline (get, post,
// guestStrictPost) hands out the JSON answer. Where a list or object must be of one kind, another
// kind fails the call with a TypeError.
//
// Repeats never run a change twice: a GET is repeated after any socket or TLS-handshake failure, a
// POST only after a failure before anything was sent (refused, host not found, TLS handshake).
class V2BoardApi final {
public:
    // An ordered list of query parameters (key, value), sent in this order.
    using Query = QList<std::pair<QString, QString>>;

    struct Transport {
        // The whole of one attempt.
        std::chrono::milliseconds attemptLimit {20000};
        // The wait before a repeated attempt (1 s, then 2 s); null waits on the event loop.
        async::Wait wait;
    };

    V2BoardApi();
    explicit V2BoardApi(ApiConfig config);
    V2BoardApi(ApiConfig config, Transport transport);

    ApiConfig config;

    // The pipeline; `path` begins with "/" and is relative to the API base.
    QCoro::Task<Json> get(QString path, std::optional<Query> query = std::nullopt, bool withAuth = true) const;
    QCoro::Task<Json> post(QString path, Json body, bool withAuth = true) const;
    // post() without the sign-in; an answer whose "status" is "fail" becomes a V2BoardApiException (400).
    QCoro::Task<Json> guestStrictPost(QString path, Json body) const;

    // ---- user, subscription, plans, notices ----
    // From "data" (missing or null: an empty object).
    QCoro::Task<UserInfo> getUserInfo() const;
    QCoro::Task<SubscribeInfo> getUserSubscribe() const;
    QCoro::Task<CommConfig> getUserCommonConfig() const;
    // Every element of a "data" list must be an object; any other "data" gives an empty list.
    QCoro::Task<QList<Notice>> fetchNotice() const;
    // The user route, or the guest route when the panel has no user route (404). Read as
    // fetchNotice reads.
    QCoro::Task<QList<Plan>> getPlans() const;

    // ---- orders and payment ----
    QCoro::Task<QList<PaymentMethod>> getPaymentMethods() const;
    // The new order's trade number (the text of "data").
    QCoro::Task<QString> saveOrder(
        qint64 planId, QString period, std::optional<QString> couponCode = std::nullopt) const;
    QCoro::Task<CheckoutResult> checkoutOrder(QString tradeNo, qint64 methodId) const;
    QCoro::Task<OrderCheck> checkOrder(QString tradeNo) const;
    QCoro::Task<> cancelOrder(QString tradeNo) const;
    // "data" must be a list or missing; elements that are not objects are skipped.
    QCoro::Task<QList<PanelOrder>> fetchOrders() const;

    // ---- invites, app address, gift cards ----
    // Throws TypeError when "data" is missing or not an object.
    QCoro::Task<InviteFetchData> fetchInviteData() const;
    // From "data" when it is a list, else from "data"'s own "data" list; else empty. Throws
    // TypeError for an element that is not an object.
    QCoro::Task<QList<InviteDetail>> fetchInviteDetails() const;
    QCoro::Task<> generateInviteCode() const;
    // The panel's app address; none when neither configuration route gives a usable one.
    QCoro::Task<std::optional<QString>> fetchPanelAppUrl() const;
    QCoro::Task<bool> redeemGiftCard(QString code) const;

    // ---- account management (sent with the sign-in) ----
    // Each gives the account's profile as the panel answers it (the updated one after a change).
    QCoro::Task<AccountProfile> fetchAccountProfile() const;
    QCoro::Task<AccountProfile> updateAccountPassword(
        QString newPassword, std::optional<QString> oldPassword = std::nullopt) const;
    QCoro::Task<AccountProfile> bindAccountEmail(QString email, QString code) const;
    QCoro::Task<> sendBindEmailCode(QString email) const;
    QCoro::Task<AccountProfile> updateUsername(QString name) const;
    QCoro::Task<> unbindTelegram() const;

    // ---- sign-in, registration, password reset ----
    QCoro::Task<SignInResult> loginByAccount(QString identifier, QString password) const;
    QCoro::Task<SignInResult> emailCodeLogin(QString email, QString code) const;
    QCoro::Task<> sendEmailLoginCode(QString email) const;
    // The code for registering and for resetting a password.
    QCoro::Task<> sendEmailVerify(QString email) const;
    QCoro::Task<SignInResult> registerAccount(
        QString email, QString password, QString emailCode, QString inviteCode) const;
    // A reset signs nobody in: its result carries neither token nor auth data.
    QCoro::Task<SignInResult> forgetPassword(QString email, QString emailCode, QString password) const;
    // FormatError when the answer has no usable session token or bot link.
    QCoro::Task<TgLoginSession> createTelegramLoginSession(QString platform) const;
    QCoro::Task<TgPollResult> pollTelegramLoginSession(QString token) const;
    // None when "data" is not an object.
    QCoro::Task<std::optional<LoginPanelAnswer>> getLoginPanel() const;

    // ---- edition links, channel report, TV sign-in ----
    QCoro::Task<> markChannel() const;
    // The decrypted link of "data"."video" / "data"."announcement" (none when missing or unreadable);
    // none at all when "data" is not an object.
    QCoro::Task<std::optional<RemoteLinks>> getLumenoLinks() const;
    QCoro::Task<std::optional<RemoteLinks>> getClientAnnouncement() const;
    QCoro::Task<TvLoginScan> tvLoginScan(QString code) const;
    QCoro::Task<> tvLoginConfirm(QString code) const;
    QCoro::Task<> tvLoginCancel(QString code) const;

    // The e-mail-verification parameters: base64 of the AES-128-ECB (PKCS7) cipher text of the
    // compact JSON {"email": …, "isforget": 0} under `key` (16 bytes; the panel's key, a build
    // setting). This only matches what the panel expects; it protects nothing beyond TLS.
    static QString emailVerifyParams(const QString& email, const QByteArray& key);

private:
    enum class Method { get, post };

    QCoro::Task<Json> send(
        Method method, QString path, std::optional<Query> query, Json body, bool withAuth, bool repeated) const;
    QCoro::Task<HttpHeaders> headers(bool withAuth, bool isPost) const;
    QCoro::Task<QUrl> buildUri(QString path, std::optional<Query> query) const;
    static Json handle(const HttpResponse& response);
    static std::optional<QString> extractErrorMessage(const QString& text);
    static QString decodeText(const HttpResponse& response);
    QCoro::Task<std::optional<QString>> appUrlFrom(QString path, bool withAuth) const;
    static bool giftCardSucceeded(const Json& answer);

    Transport transport_;
};
