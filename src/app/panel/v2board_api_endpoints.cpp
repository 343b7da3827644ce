// The endpoint operations of V2BoardApi: thin layers over get/post/guestStrictPost.

#include "core/build_settings.h"
#include "core/errors.h"
#include "core/json_readers.h"
#include "panel/link_cipher.h"
#include "panel/v2board_api.h"
#include "panel/v2board_api_exception.h"

#include <QUrl>

#include <openssl/evp.h>

#include <memory>

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Awaits the request and reads its answer once.
template <typename Read>
QCoro::Task<std::invoke_result_t<Read, const Json&>> readAnswer(QCoro::Task<Json> request, Read read)
{
    const Json answer = co_await std::move(request);
    co_return read(answer);
}

QCoro::Task<> ignoreAnswer(QCoro::Task<Json> request)
{
    co_await std::move(request);
}

// "data" missing or null gives an empty object; another kind than an object is a TypeError.
Json objectData(const Json& answer)
{
    const Json* data = json::member(answer, "data");
    if (!data || data->is_null())
        return Json::object();
    if (!data->is_object())
        throw TypeError(QStringLiteral("the answer's data is not an object"));
    return *data;
}

// A "data" list must hold objects only; any other "data" gives an empty list.
template <typename T>
QList<T> listData(const Json& answer)
{
    QList<T> out;
    const Json* data = json::member(answer, "data");
    if (!data || !data->is_array())
        return out;
    for (const Json& element : *data) {
        if (!element.is_object())
            throw TypeError(QStringLiteral("an element of the answer's list is not an object"));
        out.append(T::fromJson(element));
    }
    return out;
}

QCoro::Task<SignInResult> signIn(QCoro::Task<Json> request)
{
    return readAnswer(std::move(request), &SignInResult::fromAnswer);
}

QCoro::Task<AccountProfile> profile(QCoro::Task<Json> request)
{
    return readAnswer(std::move(request), &AccountProfile::fromJson);
}

QCoro::Task<std::optional<RemoteLinks>> link(QCoro::Task<Json> request, const char* key)
{
    return readAnswer(std::move(request), [key](const Json& answer) -> std::optional<RemoteLinks> {
        const Json* data = json::member(answer, "data");
        if (!data || !data->is_object())
            return std::nullopt;
        const Json* value = json::member(*data, key);
        std::optional<QString> decrypted = value ? decryptLink(*value) : std::nullopt;
        return std::string_view(key) == "video" ? RemoteLinks {decrypted, std::nullopt}
                                                : RemoteLinks {std::nullopt, decrypted};
    });
}

} // namespace

// ---- user, subscription, plans, notices ----

QCoro::Task<UserInfo> V2BoardApi::getUserInfo() const
{
    return readAnswer(
        get(QStringLiteral("/user/info")), [](const Json& a) { return UserInfo::fromJson(objectData(a)); });
}

QCoro::Task<SubscribeInfo> V2BoardApi::getUserSubscribe() const
{
    return readAnswer(get(QStringLiteral("/user/getSubscribe")),
        [](const Json& a) { return SubscribeInfo::fromJson(objectData(a)); });
}

QCoro::Task<CommConfig> V2BoardApi::getUserCommonConfig() const
{
    return readAnswer(
        get(QStringLiteral("/user/comm/config")), [](const Json& a) { return CommConfig::fromJson(objectData(a)); });
}

QCoro::Task<QList<Notice>> V2BoardApi::fetchNotice() const
{
    return readAnswer(get(QStringLiteral("/user/notice/fetch")), &listData<Notice>);
}

QCoro::Task<QList<Plan>> V2BoardApi::getPlans() const
{
    const V2BoardApi self = *this;
    std::optional<Json> answer;
    try {
        answer = co_await self.get(QStringLiteral("/user/plan/fetch"));
    } catch (const V2BoardApiException& e) {
        if (e.statusCode() != 404)
            throw;
    }
    if (!answer)
        answer = co_await self.get(QStringLiteral("/guest/plan/fetch"), std::nullopt, false);
    co_return listData<Plan>(*answer);
}

// ---- orders and payment ----

QCoro::Task<QList<PaymentMethod>> V2BoardApi::getPaymentMethods() const
{
    return readAnswer(get(QStringLiteral("/user/order/getPaymentMethod")), &listData<PaymentMethod>);
}

QCoro::Task<QString> V2BoardApi::saveOrder(qint64 planId, QString period, std::optional<QString> couponCode) const
{
    Json body {{"plan_id", utf8(QString::number(planId))}, {"period", utf8(period)}};
    if (couponCode && !couponCode->isEmpty())
        body["coupon_code"] = utf8(*couponCode);
    return readAnswer(post(QStringLiteral("/user/order/save"), std::move(body)),
        [](const Json& a) { return json::asString(json::member(a, "data")); });
}

QCoro::Task<CheckoutResult> V2BoardApi::checkoutOrder(QString tradeNo, qint64 methodId) const
{
    return readAnswer(post(QStringLiteral("/user/order/checkout"),
                          Json {{"trade_no", utf8(tradeNo)}, {"method", utf8(QString::number(methodId))}}),
        &CheckoutResult::fromAnswer);
}

QCoro::Task<OrderCheck> V2BoardApi::checkOrder(QString tradeNo) const
{
    return readAnswer(get(QStringLiteral("/user/order/check"), Query {{QStringLiteral("trade_no"), tradeNo}}),
        &OrderCheck::fromAnswer);
}

QCoro::Task<> V2BoardApi::cancelOrder(QString tradeNo) const
{
    return ignoreAnswer(post(QStringLiteral("/user/order/cancel"), Json {{"trade_no", utf8(tradeNo)}}));
}

QCoro::Task<QList<PanelOrder>> V2BoardApi::fetchOrders() const
{
    return readAnswer(get(QStringLiteral("/user/order/fetch")), [](const Json& answer) {
        QList<PanelOrder> orders;
        const Json* list = json::arrayOrNull(answer, "data");
        if (!list)
            return orders;
        for (const Json& element : *list)
            if (element.is_object())
                orders.append(PanelOrder::fromJson(element));
        return orders;
    });
}

// ---- invites, app address, gift cards ----

QCoro::Task<InviteFetchData> V2BoardApi::fetchInviteData() const
{
    const Json answer = co_await get(QStringLiteral("/user/invite/fetch"));
    const Json* data = json::member(answer, "data");
    if (!data || !data->is_object())
        throw TypeError(QStringLiteral("the invite answer's data is not an object"));
    // A panel always sends both; an answer with neither is no invite answer (and would show an
    // empty page).
    if (!json::member(*data, "codes") && !json::member(*data, "stat"))
        throw TypeError(QStringLiteral("the invite answer holds neither codes nor figures"));
    co_return InviteFetchData::fromJson(*data);
}

QCoro::Task<QList<InviteDetail>> V2BoardApi::fetchInviteDetails() const
{
    const Json answer = co_await get(QStringLiteral("/user/invite/details"));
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
    co_await get(QStringLiteral("/user/invite/save"));
}

QCoro::Task<std::optional<QString>> V2BoardApi::appUrlFrom(QString path, bool withAuth) const
{
    const Json answer = co_await get(path, std::nullopt, withAuth);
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
        co_return co_await self.appUrlFrom(QStringLiteral("/user/comm/config"), true);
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
    first["code"] = utf8(code);
    try {
        const Json answer = co_await self.post(QStringLiteral("/user/gift-card/redeem"), std::move(first));
        if (giftCardSucceeded(answer))
            co_return true;
    } catch (const V2BoardApiException& e) {
        if (e.statusCode() != 404 && e.statusCode() != 405)
            throw;
    }
    Json second = Json::object();
    second["giftcard"] = utf8(code);
    const Json answer = co_await self.post(QStringLiteral("/user/redeemgiftcard"), std::move(second));
    const Json* data = json::member(answer, "data");
    co_return data && data->is_boolean() && data->get<bool>();
}

// ---- account management ----

QCoro::Task<AccountProfile> V2BoardApi::fetchAccountProfile() const
{
    return profile(get(QStringLiteral("/guest/miniapp/account/profile")));
}

QCoro::Task<AccountProfile> V2BoardApi::updateAccountPassword(
    QString newPassword, std::optional<QString> oldPassword) const
{
    Json body = Json::object();
    if (oldPassword && !oldPassword->isEmpty())
        body["old_password"] = utf8(*oldPassword);
    body["new_password"] = utf8(newPassword);
    return profile(post(QStringLiteral("/guest/miniapp/account/password"), std::move(body)));
}

QCoro::Task<AccountProfile> V2BoardApi::bindAccountEmail(QString email, QString code) const
{
    return profile(post(QStringLiteral("/guest/miniapp/account/email/bind"),
        Json {{"new_email", utf8(email.trimmed())}, {"code", utf8(code.trimmed())}}));
}

QCoro::Task<> V2BoardApi::sendBindEmailCode(QString email) const
{
    return ignoreAnswer(
        post(QStringLiteral("/guest/miniapp/account/email/send-code"), Json {{"new_email", utf8(email.trimmed())}}));
}

QCoro::Task<AccountProfile> V2BoardApi::updateUsername(QString name) const
{
    return profile(post(QStringLiteral("/guest/miniapp/account/username"), Json {{"username", utf8(name.trimmed())}}));
}

QCoro::Task<> V2BoardApi::unbindTelegram() const
{
    return ignoreAnswer(post(QStringLiteral("/guest/miniapp/tg/unbind"), Json::object()));
}

// ---- sign-in, registration, password reset ----

QCoro::Task<SignInResult> V2BoardApi::loginByAccount(QString identifier, QString password) const
{
    return signIn(guestStrictPost(QStringLiteral("/guest/miniapp/account/login"),
        Json {{"identifier", utf8(identifier.trimmed())}, {"password", utf8(password)}}));
}

QCoro::Task<SignInResult> V2BoardApi::emailCodeLogin(QString email, QString code) const
{
    return signIn(guestStrictPost(QStringLiteral("/guest/miniapp/email/login"),
        Json {{"email", utf8(email.trimmed())}, {"email_code", utf8(code.trimmed())}}));
}

QCoro::Task<> V2BoardApi::sendEmailLoginCode(QString email) const
{
    return ignoreAnswer(
        guestStrictPost(QStringLiteral("/guest/miniapp/email/send"), Json {{"email", utf8(email.trimmed())}}));
}

QString V2BoardApi::emailVerifyParams(const QString& email, const QByteArray& key)
{
    const QByteArray plain = json::dumpBytes(Json {{"email", utf8(email)}, {"isforget", 0}});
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

QCoro::Task<> V2BoardApi::sendEmailVerify(QString email) const
{
    static const QByteArray key = buildsettings::panelEmailVerifyKey.toUtf8();
    return ignoreAnswer(post(QStringLiteral("/passport/comm/sendEmailVerify"),
        Json {{"params", utf8(emailVerifyParams(email, key))}}, false));
}

QCoro::Task<SignInResult> V2BoardApi::registerAccount(
    QString email, QString password, QString emailCode, QString inviteCode) const
{
    Json body {{"email", utf8(email)}, {"password", utf8(password)}};
    if (!inviteCode.isEmpty())
        body["invite_code"] = utf8(inviteCode);
    if (!emailCode.isEmpty())
        body["email_code"] = utf8(emailCode);
    return signIn(post(QStringLiteral("/passport/auth/register"), std::move(body), false));
}

QCoro::Task<SignInResult> V2BoardApi::forgetPassword(QString email, QString emailCode, QString password) const
{
    return signIn(post(QStringLiteral("/passport/auth/forget"),
        Json {{"email", utf8(email)}, {"email_code", utf8(emailCode)}, {"password", utf8(password)}}, false));
}

QCoro::Task<TgLoginSession> V2BoardApi::createTelegramLoginSession(QString platform) const
{
    return readAnswer(
        guestStrictPost(QStringLiteral("/guest/miniapp/tg/auth/create"), Json {{"platform", utf8(platform)}}),
        &TgLoginSession::parse);
}

QCoro::Task<TgPollResult> V2BoardApi::pollTelegramLoginSession(QString token) const
{
    return readAnswer(
        get(QStringLiteral("/guest/miniapp/tg/auth/poll"), Query {{QStringLiteral("token"), token}}, false),
        &TgPollResult::parse);
}

QCoro::Task<std::optional<LoginPanelAnswer>> V2BoardApi::getLoginPanel() const
{
    return readAnswer(get(QStringLiteral("/guest/clientLinks/loginPanel"), std::nullopt, false),
        [](const Json& answer) -> std::optional<LoginPanelAnswer> {
            const Json* data = json::member(answer, "data");
            std::optional<LoginPanelData> content = data ? LoginPanelData::fromJson(*data) : std::nullopt;
            if (!content)
                return std::nullopt;
            return LoginPanelAnswer {std::move(*content), *data};
        });
}

// ---- edition links, channel report, TV sign-in ----

QCoro::Task<> V2BoardApi::markChannel() const
{
    return ignoreAnswer(post(QStringLiteral("/user/miniapp/channel"), Json {{"channel", "lumeno"}}));
}

QCoro::Task<std::optional<RemoteLinks>> V2BoardApi::getLumenoLinks() const
{
    return link(get(QStringLiteral("/user/miniapp/edition/lumeno/links")), "video");
}

QCoro::Task<std::optional<RemoteLinks>> V2BoardApi::getClientAnnouncement() const
{
    return link(get(QStringLiteral("/user/clientLinks/announcement")), "announcement");
}

QCoro::Task<TvLoginScan> V2BoardApi::tvLoginScan(QString code) const
{
    return readAnswer(
        post(QStringLiteral("/user/tv-login/scan"), Json {{"code", utf8(code)}}), &TvLoginScan::fromAnswer);
}

QCoro::Task<> V2BoardApi::tvLoginConfirm(QString code) const
{
    return ignoreAnswer(post(QStringLiteral("/user/tv-login/confirm"), Json {{"code", utf8(code)}}));
}

QCoro::Task<> V2BoardApi::tvLoginCancel(QString code) const
{
    return ignoreAnswer(post(QStringLiteral("/user/tv-login/cancel"), Json {{"code", utf8(code)}}));
}
