// The endpoint operations of V2BoardApi: thin layers over get/post/guestStrictPost.

#include "core/build_settings.h"
#include "core/errors.h"
#include "core/json_readers.h"
#include "panel/v2board_api.h"
#include "panel/v2board_api_exception.h"

#include <QUrl>

#include <openssl/evp.h>

#include <memory>

namespace {

std::string s(const QString& text)
{
    return text.toStdString();
}

} // namespace

// ---- user, subscription, plans, notices ----

QCoro::Task<Json> V2BoardApi::getUserInfo() const
{
    return get(QStringLiteral("/user/info"));
}

QCoro::Task<Json> V2BoardApi::getUserSubscribe() const
{
    return get(QStringLiteral("/user/getSubscribe"));
}

QCoro::Task<Json> V2BoardApi::getUserCommonConfig() const
{
    return get(QStringLiteral("/user/comm/config"));
}

QCoro::Task<Json> V2BoardApi::fetchNotice() const
{
    return get(QStringLiteral("/user/notice/fetch"));
}

QCoro::Task<Json> V2BoardApi::getPlans() const
{
    const V2BoardApi self = *this;
    bool missing = false;
    try {
        auto user = self.get(QStringLiteral("/user/plan/fetch"));
        co_return co_await std::move(user);
    } catch (const V2BoardApiException& e) {
        if (e.statusCode() != 404)
            throw;
        missing = true;
    }
    Q_ASSERT(missing);
    auto guest = self.get(QStringLiteral("/guest/plan/fetch"), std::nullopt, false);
    co_return co_await std::move(guest);
}

// ---- orders and payment ----

QCoro::Task<Json> V2BoardApi::getPaymentMethods() const
{
    return get(QStringLiteral("/user/order/getPaymentMethod"));
}

QCoro::Task<Json> V2BoardApi::saveOrder(qint64 planId, QString period, std::optional<QString> couponCode) const
{
    Json body {{"plan_id", s(QString::number(planId))}, {"period", s(period)}};
    if (couponCode && !couponCode->isEmpty())
        body["coupon_code"] = s(*couponCode);
    return post(QStringLiteral("/user/order/save"), std::move(body));
}

QCoro::Task<Json> V2BoardApi::checkoutOrder(QString tradeNo, qint64 methodId) const
{
    return post(QStringLiteral("/user/order/checkout"),
        Json {{"trade_no", s(tradeNo)}, {"method", s(QString::number(methodId))}});
}

QCoro::Task<Json> V2BoardApi::checkOrder(QString tradeNo) const
{
    return get(QStringLiteral("/user/order/check"), Query {{QStringLiteral("trade_no"), tradeNo}});
}

QCoro::Task<Json> V2BoardApi::cancelOrder(QString tradeNo) const
{
    return post(QStringLiteral("/user/order/cancel"), Json {{"trade_no", s(tradeNo)}});
}

QCoro::Task<Json> V2BoardApi::fetchOrders() const
{
    return get(QStringLiteral("/user/order/fetch"));
}

// ---- invites, app address, gift cards ----

QCoro::Task<InviteFetchData> V2BoardApi::fetchInviteData() const
{
    auto request = get(QStringLiteral("/user/invite/fetch"));
    const Json answer = co_await std::move(request);
    const Json* data = json::member(answer, "data");
    if (!data || !data->is_object())
        throw TypeError(QStringLiteral("the invite answer's data is not an object"));
    co_return InviteFetchData::fromJson(*data);
}

QCoro::Task<QList<InviteDetail>> V2BoardApi::fetchInviteDetails() const
{
    auto request = get(QStringLiteral("/user/invite/details"));
    const Json answer = co_await std::move(request);
    const Json* list = json::member(answer, "data");
    if (list && list->is_object())
        list = json::member(*list, "data");
    QList<InviteDetail> out;
    if (!list || !list->is_array())
        co_return out;
    for (const Json& element : *list) {
        if (!element.is_object())
            throw TypeError(QStringLiteral("an invite detail is not an object"));
        out.append(InviteDetail::fromJson(element));
    }
    co_return out;
}

QCoro::Task<> V2BoardApi::generateInviteCode() const
{
    auto request = get(QStringLiteral("/user/invite/save"));
    co_await std::move(request);
}

QCoro::Task<std::optional<QString>> V2BoardApi::appUrlFrom(QString path, bool withAuth) const
{
    auto request = get(path, std::nullopt, withAuth);
    const Json answer = co_await std::move(request);
    const Json* data = json::member(answer, "data");
    if (!data || !data->is_object())
        co_return std::nullopt;
    const auto value = json::asStringOrNull(json::member(*data, "app_url"));
    if (!value)
        co_return std::nullopt;
    const QString text = value->trimmed();
    if (text.isEmpty() || text == u"null")
        co_return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<QString>> V2BoardApi::fetchPanelAppUrl() const
{
    const V2BoardApi self = *this;
    auto guest = self.appUrlFrom(QStringLiteral("/guest/comm/config"), false);
    if (auto fromGuest = co_await std::move(guest))
        co_return fromGuest;
    try {
        auto user = self.appUrlFrom(QStringLiteral("/user/comm/config"), true);
        co_return co_await std::move(user);
    } catch (const V2BoardApiException&) {
        co_return std::nullopt;
    }
}

bool V2BoardApi::giftCardSucceeded(const Json& answer)
{
    const Json* data = json::member(answer, "data");
    if (data && data->is_boolean() && data->get<bool>())
        return true;
    const Json* status = json::member(answer, "status");
    if (status && !status->is_null() && json::asString(*status).toLower() == u"success")
        return true;
    return data && data->is_object() && !data->empty();
}

QCoro::Task<bool> V2BoardApi::redeemGiftCard(QString code) const
{
    const V2BoardApi self = *this;
    Json first = Json::object();
    first["code"] = s(code);
    try {
        auto redeeming = self.post(QStringLiteral("/user/gift-card/redeem"), std::move(first));
        const Json answer = co_await std::move(redeeming);
        if (giftCardSucceeded(answer))
            co_return true;
    } catch (const V2BoardApiException& e) {
        if (e.statusCode() != 404 && e.statusCode() != 405)
            throw;
    }
    Json second = Json::object();
    second["giftcard"] = s(code);
    auto redeeming = self.post(QStringLiteral("/user/redeemgiftcard"), std::move(second));
    const Json answer = co_await std::move(redeeming);
    const Json* data = json::member(answer, "data");
    co_return data && data->is_boolean() && data->get<bool>();
}

// ---- account management ----

QCoro::Task<Json> V2BoardApi::fetchAccountProfile() const
{
    return get(QStringLiteral("/guest/miniapp/account/profile"));
}

QCoro::Task<Json> V2BoardApi::updateAccountPassword(QString newPassword, std::optional<QString> oldPassword) const
{
    Json body = Json::object();
    if (oldPassword && !oldPassword->isEmpty())
        body["old_password"] = s(*oldPassword);
    body["new_password"] = s(newPassword);
    return post(QStringLiteral("/guest/miniapp/account/password"), std::move(body));
}

QCoro::Task<Json> V2BoardApi::bindAccountEmail(QString email, QString code) const
{
    return post(QStringLiteral("/guest/miniapp/account/email/bind"),
        Json {{"new_email", s(email.trimmed())}, {"code", s(code.trimmed())}});
}

QCoro::Task<Json> V2BoardApi::sendBindEmailCode(QString email) const
{
    return post(QStringLiteral("/guest/miniapp/account/email/send-code"), Json {{"new_email", s(email.trimmed())}});
}

QCoro::Task<Json> V2BoardApi::updateUsername(QString name) const
{
    return post(QStringLiteral("/guest/miniapp/account/username"), Json {{"username", s(name.trimmed())}});
}

QCoro::Task<Json> V2BoardApi::unbindTelegram() const
{
    return post(QStringLiteral("/guest/miniapp/tg/unbind"), Json::object());
}

// ---- sign-in, registration, password reset ----

QCoro::Task<Json> V2BoardApi::loginByAccount(QString identifier, QString password) const
{
    return guestStrictPost(QStringLiteral("/guest/miniapp/account/login"),
        Json {{"identifier", s(identifier.trimmed())}, {"password", s(password)}});
}

QCoro::Task<Json> V2BoardApi::emailCodeLogin(QString email, QString code) const
{
    return guestStrictPost(QStringLiteral("/guest/miniapp/email/login"),
        Json {{"email", s(email.trimmed())}, {"email_code", s(code.trimmed())}});
}

QCoro::Task<Json> V2BoardApi::sendEmailLoginCode(QString email) const
{
    return guestStrictPost(QStringLiteral("/guest/miniapp/email/send"), Json {{"email", s(email.trimmed())}});
}

QString V2BoardApi::emailVerifyParams(const QString& email, const QByteArray& key)
{
    const QByteArray plain = json::dumpBytes(Json {{"email", s(email)}, {"isforget", 0}});
    QByteArray cipher(plain.size() + 16, '\0');
    int n1 = 0;
    int n2 = 0;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const bool ok = ctx && key.size() == 16
        && EVP_EncryptInit_ex(
            ctx.get(), EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nullptr)
        && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &n1,
            reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()))
        && EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + n1, &n2);
    if (!ok)
        throw PlainException(QStringLiteral("AES-128-ECB is not available"));
    cipher.truncate(n1 + n2);
    return QString::fromLatin1(cipher.toBase64());
}

QCoro::Task<Json> V2BoardApi::sendEmailVerify(QString email) const
{
    static const QByteArray key = buildsettings::panelEmailVerifyKey.toUtf8();
    return post(
        QStringLiteral("/passport/comm/sendEmailVerify"), Json {{"params", s(emailVerifyParams(email, key))}}, false);
}

QCoro::Task<Json> V2BoardApi::registerAccount(
    QString email, QString password, QString emailCode, QString inviteCode) const
{
    Json body {{"email", s(email)}, {"password", s(password)}};
    if (!inviteCode.isEmpty())
        body["invite_code"] = s(inviteCode);
    if (!emailCode.isEmpty())
        body["email_code"] = s(emailCode);
    return post(QStringLiteral("/passport/auth/register"), std::move(body), false);
}

QCoro::Task<Json> V2BoardApi::forgetPassword(QString email, QString emailCode, QString password) const
{
    return post(QStringLiteral("/passport/auth/forget"),
        Json {{"email", s(email)}, {"email_code", s(emailCode)}, {"password", s(password)}}, false);
}

QCoro::Task<Json> V2BoardApi::createTelegramLoginSession(QString platform) const
{
    return guestStrictPost(QStringLiteral("/guest/miniapp/tg/auth/create"), Json {{"platform", s(platform)}});
}

QCoro::Task<Json> V2BoardApi::pollTelegramLoginSession(QString token) const
{
    return get(QStringLiteral("/guest/miniapp/tg/auth/poll"), Query {{QStringLiteral("token"), token}}, false);
}

QCoro::Task<Json> V2BoardApi::getLoginPanel() const
{
    return get(QStringLiteral("/guest/clientLinks/loginPanel"), std::nullopt, false);
}

// ---- edition links, channel report, TV sign-in ----

QCoro::Task<Json> V2BoardApi::markChannel() const
{
    return post(QStringLiteral("/user/miniapp/channel"), Json {{"channel", "lumeno"}});
}

QCoro::Task<Json> V2BoardApi::getLumenoLinks() const
{
    return get(QStringLiteral("/user/miniapp/edition/lumeno/links"));
}

QCoro::Task<Json> V2BoardApi::getClientAnnouncement() const
{
    return get(QStringLiteral("/user/clientLinks/announcement"));
}

QCoro::Task<Json> V2BoardApi::tvLoginScan(QString code) const
{
    return post(QStringLiteral("/user/tv-login/scan"), Json {{"code", s(code)}});
}

QCoro::Task<Json> V2BoardApi::tvLoginConfirm(QString code) const
{
    return post(QStringLiteral("/user/tv-login/confirm"), Json {{"code", s(code)}});
}

QCoro::Task<Json> V2BoardApi::tvLoginCancel(QString code) const
{
    return post(QStringLiteral("/user/tv-login/cancel"), Json {{"code", s(code)}});
}
