#include "support/fake_panel.h"

#include <openssl/evp.h>

// Sign-in, registration, password reset and guest information (V2BoardApi's passport and guest
// calls, LoginPanelService, TgLoginController).

namespace tst {

namespace {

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
    return PanelRequest::textOf((*parsed)["email"]);
}

} // namespace

void FakePanel::installSignInRoutes()
{
    auto text = [](const PanelRequest& r, const char* key) { return r.text(key); };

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
        // The panel holds one account: the new one takes its place, signed in, with nothing on it yet.
        account.email = email;
        account.username = email.section(u'@', 0, 0);
        account.password = text(r, "password");
        account.balance = 0;
        account.commissionBalance = 0;
        account.telegramId = 0;
        ledger.clear();
        purchases.clear();
        orders.clear();
        deposits.clear();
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
}

} // namespace tst
