/*
 * Answers the edition's channel, link, announcement and TV sign-in requests behind withAuth(). The
 * handlers change no panel state: their answers are fixed or depend on the code in the request.
 * The three TV routes share one code check, so they accept and refuse the same codes.
 */
#include "support/fake_panel.h"

// The edition's own routes: channel report, edition links, announcement and TV sign-in
// (ChannelService, ClientLinksService, TV pairing).

namespace tst {

void FakePanel::installEditionRoutes()
{
    auto text = [](const PanelRequest& r, const char* key) { return r.text(key); };

    // ---- edition links, channel report, TV sign-in ----
    on(QStringLiteral("POST"), QStringLiteral("/user/miniapp/channel"),
        withAuth([this](const PanelRequest&) { return ok(true); }));
    on(QStringLiteral("GET"), QStringLiteral("/user/miniapp/edition/lumeno/links"),
        withAuth([this](const PanelRequest&) {
            // A null video keeps the key present while offering no link.
            return ok(Json {{"video", nullptr}});
        }));
    on(QStringLiteral("GET"), QStringLiteral("/user/clientLinks/announcement"), withAuth([this](const PanelRequest&) {
        return ok(Json {{"announcement", nullptr}});
    }));
    // The code must be eight characters that parse to a positive number. "12345678" passes;
    // "1234567a" does not parse and gives 0, and "00000000" is 0 itself, so both are refused.
    auto tvCode = [=](const PanelRequest& r) {
        const QString code = text(r, "code");
        return code.size() == 8 && code.toLongLong() > 0;
    };
    on(QStringLiteral("POST"), QStringLiteral("/user/tv-login/scan"), withAuth([=, this](const PanelRequest& r) {
        if (!tvCode(r))
            return fail(QStringLiteral("二维码已失效"));
        // The code is echoed as text, which keeps leading zeros: "00000042" comes back unchanged.
        return ok(Json {{"code", text(r, "code").toStdString()}, {"device_name", "客厅电视"}, {"expires_in", 120}});
    }));
    // No scan is remembered, so confirm and cancel work without one before them and may be
    // repeated with the same code.
    on(QStringLiteral("POST"), QStringLiteral("/user/tv-login/confirm"), withAuth([=, this](const PanelRequest& r) {
        return tvCode(r) ? ok(true) : fail(QStringLiteral("二维码已失效"));
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/tv-login/cancel"), withAuth([=, this](const PanelRequest& r) {
        return tvCode(r) ? ok(true) : fail(QStringLiteral("二维码已失效"));
    }));
}

} // namespace tst
