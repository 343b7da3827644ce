#include "support/fake_panel.h"

// The subscription download (SubscriptionService).

namespace tst {

void FakePanel::installSubscriptionRoutes()
{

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
