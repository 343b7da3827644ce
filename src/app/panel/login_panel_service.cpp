#include "panel/login_panel_service.h"

#include "core/errors.h"
#include "core/log.h"
#include "l10n/tr.h"
#include "panel/v2board_api.h"
#include "platform/preferences.h"

QCoro::Task<std::optional<LoginPanelData>> LoginPanelService::refresh()
{
    try {
        const V2BoardApi api;
        std::optional<LoginPanelAnswer> answer = co_await api.getLoginPanel();
        if (!answer)
            co_return std::nullopt;
        Preferences::instance().setString(QString::fromLatin1(cacheKey), json::dump(answer->data));
        co_return std::move(answer->content);
    } catch (...) {
        applog::line(u"[LoginPanel]", QStringLiteral("refresh failed: ") + failureLogText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<LoginPanelData> LoginPanelService::cached()
{
    if (const auto text = Preferences::instance().getString(QString::fromLatin1(cacheKey)))
        if (const auto data = json::parse(*text))
            if (auto parsed = LoginPanelData::fromJson(*data))
                co_return std::move(*parsed);
    co_return builtIn();
}

LoginPanelData LoginPanelService::builtIn()
{
    return LoginPanelData {
        l10n::tr(u"公告"),
        l10n::tr(u"欢迎使用曜禾云加速。公告将在联网后自动更新。"),
        {
            {l10n::tr(u"新用户福利（示例）"), l10n::tr(u"示例文案：新用户优惠活动说明将显示在这里。")},
            {l10n::tr(u"套餐优惠（示例）"), l10n::tr(u"示例文案：套餐折扣信息将显示在这里。")},
            {l10n::tr(u"邀请奖励（示例）"), l10n::tr(u"示例文案：邀请好友奖励说明将显示在这里。")},
        },
        true,
    };
}
