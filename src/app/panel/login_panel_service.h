#pragma once

#include "panel/login_panel_data.h"

#include <QCoroTask>

#include <optional>

// The content of the sign-in page's information panel: fetched from the panel without a sign-in,
// kept in the preference "login_panel_cache_v1" (the panel's "data" as JSON text, as sent), and
// built-in sample content until anything was fetched. No operation fails.
class LoginPanelService final {
public:
    LoginPanelService() = delete;

    static constexpr const char* cacheKey = "login_panel_cache_v1";

    // The panel's content, which is then cached; none when the panel fails or sends no object
    // (the cache is then left as it was).
    static QCoro::Task<std::optional<LoginPanelData>> refresh();
    // The cached content, else the built-in one.
    static QCoro::Task<LoginPanelData> cached();
    // A notice and three sample promotions, in the interface language.
    static LoginPanelData builtIn();
};
